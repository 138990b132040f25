// The whole Fourier and cosine transforms of every image of a database (all four Fourier arrays,
// as the views show them): the fast kernels against the plain per-term reference, in the same
// run and on the same images.
// Uses the ORL database at scale "1" (400 images of 92 x 112) when present, else 400
// generated images of that size. The last line printed is "speedup_vs_reference X":
// the reference's processor time over the fast kernels' for both transforms of every image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "facedb/face_db.h"
#include "features/spectral_transforms.h"
#include "features/transform_reference.h"

namespace {

struct Database {
    int Width = 92, Height = 112;
    std::vector<std::vector<unsigned char>> Images;
    std::string Source;
};

Database LoadImages() {
    Database db;
    CClassSet<unsigned char> raw;
    CFaceDB faceDb(&raw);
    faceDb.ImageType = KindOrlFaces;
    faceDb.ScaleShift = 0;
    faceDb.LoadDatabase(ZARVIK_ORL_DIR);
    if (faceDb.ImageCount > 0) {
        db.Width = faceDb.Width;
        db.Height = faceDb.Height;
        for (int c = 0; c < faceDb.ClassCount; ++c)
            for (int s = 0; s < faceDb.Classes[c].SampleCount; ++s)
                db.Images.emplace_back(raw.Vectors[c][s], raw.Vectors[c][s] + faceDb.SampleSize);
        db.Source = "ORL at scale 1";
        return db;
    }
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> grey(0, 255);
    for (int k = 0; k < 400; ++k) {
        std::vector<unsigned char> image(static_cast<std::size_t>(db.Width) * db.Height);
        for (unsigned char& p : image) p = static_cast<unsigned char>(grey(gen));
        db.Images.push_back(std::move(image));
    }
    db.Source = "400 generated images (ORL not found)";
    return db;
}

// Per image: re, im, modulus, argument (4N) then the cosine coefficients (N).
using Outputs = std::vector<std::vector<float>>;

template <bool Fast>
void ComputeAll(const Database& db, Outputs& out, bool fourier, bool cosine) {
    const int a = db.Width, b = db.Height, n = a * b;
    for (std::size_t k = 0; k < db.Images.size(); ++k) {
        float* v = out[k].data();
        const unsigned char* p = db.Images[k].data();
        if (fourier) {
            if constexpr (Fast)
                FourierTransform2D(a, b, p, v, v + n, v + 2 * n, v + 3 * n);
            else
                reference::FourierTransform2D(a, b, p, v, v + n, v + 2 * n, v + 3 * n);
        }
        if (cosine) {
            if constexpr (Fast)
                CosineTransform2D(a, b, p, v + 4 * n, false);
            else
                reference::CosineTransform2D(a, b, p, v + 4 * n, false);
        }
    }
}

// Records the processor time of every benchmark (steadier than wall time on a shared
// machine) while printing as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> Seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                Seconds[run.run_name.function_name] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

}   // namespace

int main(int argc, char** argv) {
    const Database db = LoadImages();
    const std::size_t length = static_cast<std::size_t>(db.Width) * db.Height * 5;
    Outputs fast(db.Images.size(), std::vector<float>(length)), slow(fast);

    benchmark::RegisterBenchmark("fast/fourier", [&](benchmark::State& state) {
        for (auto _ : state) ComputeAll<true>(db, fast, true, false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("fast/cosine", [&](benchmark::State& state) {
        for (auto _ : state) ComputeAll<true>(db, fast, false, true);
    })->Unit(benchmark::kMillisecond);
    // The reference takes tens of seconds per database: one pass each.
    benchmark::RegisterBenchmark("reference/fourier",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) ComputeAll<false>(db, slow, true, false);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("reference/cosine",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) ComputeAll<false>(db, slow, false, true);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);

    benchmark::Initialize(&argc, argv);
    std::printf("images: %zu of %d x %d (%s)\n", db.Images.size(), db.Width, db.Height, db.Source.c_str());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool identical = true;
    for (std::size_t k = 0; k < fast.size(); ++k)
        identical = identical && std::memcmp(fast[k].data(), slow[k].data(), length * sizeof(float)) == 0;
    auto& t = reporter.Seconds;
    const double fastTime = t["fast/fourier"] + t["fast/cosine"];
    const double referenceTime = t["reference/fourier"] + t["reference/cosine"];
    std::printf("fourier: fast %.1f ms, reference %.1f ms per database\n", t["fast/fourier"] * 1e3,
                t["reference/fourier"] * 1e3);
    std::printf("cosine: fast %.1f ms, reference %.1f ms per database\n", t["fast/cosine"] * 1e3,
                t["reference/cosine"] * 1e3);
    std::printf("outputs_bit_identical %s\n", identical ? "yes" : "no");
    std::printf("speedup_vs_reference %.1f\n", fastTime > 0.0 ? referenceTime / fastTime : 0.0);
    return identical ? 0 : 1;
}
