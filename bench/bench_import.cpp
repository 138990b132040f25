// Importing ORL's 400 pictures with alignment, against the normalization command on the same
// faces as BMP files.
//
//   BM_ImportOrl/jobs:J    zarvik-cli import's run (the default framing: placed and turned by
//                          the eyes, sized by the face box) over ORL into a fresh folder, with J
//                          threads; run it on as many quiet cores.
//   BM_NormalizeOrlBmp     zarvik-cli normalize's run over a BMP copy of ORL (one picture after
//                          the other, through the library's file entry point), with the framing
//                          of the import.
//
// Counters: pictures, eyes (aligned by both eyes), face_box (by the face box only), no_face
// (cropped; for the normalization, centred) and refused; the time is wall-clock time.
// The goal: BM_ImportOrl/jobs:2 under 20 s on two cores, finding as many eyes as
// BM_NormalizeOrlBmp. Without the ORL database the benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "facedb/normalization.h"
#include "pictures/import_run.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

bool OrlHere(benchmark::State& state) {
    if (zarvik_test::OrlPresent()) return true;
    state.SkipWithError(("ORL database not found at " + zarvik_test::OrlDir()).c_str());
    return false;
}

ImportRequest OrlRequest(const std::string& destination, int jobs) {
    ImportRequest r;
    r.Source = zarvik_test::OrlDir();
    r.Destination = destination;
    r.Jobs = jobs;
    r.Library = TRELVANE_PATH;
    return r;
}

void BM_ImportOrl(benchmark::State& state) {
    if (!OrlHere(state)) return;
    zarvik_test::TempDir dir("zarvik-bench-import");
    const ImportRequest request = OrlRequest((dir / "db").string(), static_cast<int>(state.range(0)));
    const ImportPlan plan = PlanImport(request);
    const std::unique_ptr<FaceAligner> aligner = LoadAligner(request);
    ImportReport report;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir / "db");
        state.ResumeTiming();
        report = RunImport(plan, aligner.get());
    }
    state.counters["pictures"] = report.Pictures;
    state.counters["eyes"] = report.Eyes;
    state.counters["face_box"] = report.FaceBox;
    state.counters["no_face"] = report.Cropped + report.Skipped;
    state.counters["refused"] = static_cast<double>(report.Refused.size());
}
BENCHMARK(BM_ImportOrl)->ArgName("jobs")->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The normalization library as zarvik-cli normalize loads it.
struct Library {
    Library() {
        handle = dlopen(TRELVANE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        calls.InitParams = reinterpret_cast<NormLibraryCalls::InitParamsFn>(dlsym(handle, "InitParams"));
        calls.GetNormFace = reinterpret_cast<NormLibraryCalls::GetNormFaceFn>(dlsym(handle, "GetNormFace"));
    }
    ~Library() {
        if (handle != nullptr) dlclose(handle);
    }
    void* handle = nullptr;
    NormLibraryCalls calls;
};

void BM_NormalizeOrlBmp(benchmark::State& state) {
    if (!OrlHere(state)) return;
    Library library;
    if (!library.calls.Loaded()) {
        state.SkipWithError("cannot load " TRELVANE_PATH);
        return;
    }
    // ORL as 24-bit BMP files, as "zarvik-cli normalize" reads them.
    zarvik_test::TempDir dir("zarvik-bench-normalize");
    for (const auto& person : fs::directory_iterator(zarvik_test::OrlDir())) {
        if (!person.is_directory()) continue;
        const fs::path to = dir.MakeDir(person.path().filename().string());
        for (const auto& file : fs::directory_iterator(person.path())) {
            int width = 0, height = 0;
            std::vector<unsigned char> grey;
            if (!zarvik_test::ReadPgm(file.path(), width, height, grey)) continue;
            zarvik_test::WriteBmp(to / (file.path().stem().string() + ".bmp"), width, height,
                                  zarvik_test::GrayToRgb(grey));
        }
    }
    float params[NormParamCount];
    FramingParams(AlignMode::Box, DefaultFraming(92, 112), params);
    library.calls.InitParams(params);
    NormRunCounts counts;
    for (auto _ : state) {
        state.PauseTiming();
        for (const NormJob& job : DatabaseBitmaps(dir.Str())) fs::remove(NormalizedName(job.Path, params));
        state.ResumeTiming();
        counts = NormalizeDatabase(dir.Str(), params, library.calls, {});
    }
    state.counters["pictures"] = counts.Total;
    state.counters["eyes"] = counts.Eyes;
    state.counters["face_box"] = counts.FaceBox;
    state.counters["no_face"] = counts.Centred;
    state.counters["refused"] = counts.Refused + counts.WriteFailed;
}
BENCHMARK(BM_NormalizeOrlBmp)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
