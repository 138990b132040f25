// The layer tanh: the scalar call against the C library's vector variants and the guarded
// path, per layer of 30, 40, 70 and 664 values (a 644-30-40 classifier's layers and tanh calls
// per sample, a 644-20-644 network's), and which path the first-use check chose.
//
//   bench_tanh --all-floats   compares every path this processor has with the scalar call
//                             for all 2^32 float inputs, bit for bit, and prints the number
//                             of differing values and the time per value of each path, and
//                             how many values the guarded path handed to the scalar call
//                             (exit status 1 when any differ). Minutes, on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "nn/vector_tanh.h"

namespace {

void BM_Layer(benchmark::State& state, TanhPath path) {
    if (!TanhPathAvailable(path)) {
        state.SkipWithError("path not available on this processor");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    std::vector<float> in(static_cast<std::size_t>(n)), out(in.size());
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (float& x : in) x = value(gen);
    for (auto _ : state) {
        TanhWith(path, in.data(), out.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK_CAPTURE(BM_Layer, scalar, TanhPath::Scalar)->Arg(30)->Arg(40)->Arg(70)->Arg(664);
BENCHMARK_CAPTURE(BM_Layer, lanes4, TanhPath::Lanes4)->Arg(30)->Arg(40)->Arg(70)->Arg(664);
BENCHMARK_CAPTURE(BM_Layer, lanes8, TanhPath::Lanes8)->Arg(30)->Arg(40)->Arg(70)->Arg(664);
BENCHMARK_CAPTURE(BM_Layer, guarded, TanhPath::Guarded)->Arg(30)->Arg(40)->Arg(70)->Arg(664);

const char* PathName(TanhPath path) {
    switch (path) {
        case TanhPath::Scalar: return "scalar";
        case TanhPath::Lanes4: return "lanes4";
        case TanhPath::Lanes8: return "lanes8";
        case TanhPath::Guarded: return "guarded";
    }
    return "?";
}

// Every float, chunk by chunk: the scalar call once, then each path, timed apart from the
// comparison; the guarded path's hand-overs to the scalar call are counted in a separate run.
int CheckAllFloats() {
    struct Tally {
        TanhPath Path;
        bool Available;
        std::uint64_t Differences = 0;
        float First = 0.0f;
        double Seconds = 0.0;
    };
    std::vector<Tally> tallies;
    for (TanhPath path : {TanhPath::Guarded, TanhPath::Lanes8, TanhPath::Lanes4})
        tallies.push_back({path, TanhPathAvailable(path)});
    constexpr std::size_t Chunk = 1 << 20;
    std::vector<float> values(Chunk), reference(Chunk), fast(Chunk);
    double scalarSeconds = 0.0;
    std::uint64_t fallbacks = 0, nans = 0;
    using Clock = std::chrono::steady_clock;
    for (std::uint64_t base = 0; base < (std::uint64_t{1} << 32); base += Chunk) {
        for (std::size_t i = 0; i < Chunk; ++i) {
            const std::uint32_t bits = static_cast<std::uint32_t>(base + i);
            std::memcpy(&values[i], &bits, sizeof bits);
        }
        auto start = Clock::now();
        TanhWith(TanhPath::Scalar, values.data(), reference.data(), Chunk);
        scalarSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        for (Tally& t : tallies) {
            if (!t.Available) continue;
            start = Clock::now();
            TanhWith(t.Path, values.data(), fast.data(), Chunk);
            t.Seconds += std::chrono::duration<double>(Clock::now() - start).count();
            for (std::size_t i = 0; i < Chunk; ++i)
                if (std::memcmp(&fast[i], &reference[i], sizeof(float)) != 0) {
                    if (t.Differences == 0) t.First = values[i];
                    ++t.Differences;
                }
        }
        fallbacks += TanhGuardFallbacks(values.data(), Chunk);
        for (float x : values) nans += std::isnan(x) ? 1 : 0;
    }
    constexpr double All = 4294967296.0;
    std::printf("all 4294967296 floats against the scalar call float(tanh(double(x))):\n");
    std::printf("  scalar: %.2f ns per value\n", scalarSeconds * 1e9 / All);
    int status = 0;
    for (const Tally& t : tallies) {
        if (!t.Available) {
            std::printf("  %s: not available on this processor\n", PathName(t.Path));
            continue;
        }
        std::printf("  %s: %llu differ", PathName(t.Path), static_cast<unsigned long long>(t.Differences));
        if (t.Differences > 0) std::printf(" (first %a)", static_cast<double>(t.First));
        std::printf(", %.2f ns per value", t.Seconds * 1e9 / All);
        if (t.Path == TanhPath::Guarded) {
            const std::uint64_t others = (std::uint64_t{1} << 32) - nans;
            std::printf(",\n    handed to the scalar call: the %llu NaNs and %llu of the %llu other values"
                        " (%.2g)",
                        static_cast<unsigned long long>(nans), static_cast<unsigned long long>(fallbacks - nans),
                        static_cast<unsigned long long>(others),
                        static_cast<double>(fallbacks - nans) / static_cast<double>(others));
        }
        std::printf("\n");
        if (t.Differences > 0) status = 1;
    }
    return status;
}

// Google Benchmark's own options, then ours.
void PrintHelp() {
    benchmark::PrintDefaultHelp();
    std::printf("\n"
                "bench_tanh's own option:\n"
                "  --all-floats   compare every tanh path this processor has with the scalar call for\n"
                "                 all 2^32 float inputs, bit for bit; prints the differing values and\n"
                "                 the time per value of each path (exit status 1 when any differ).\n"
                "                 Minutes, on one core; no benchmark runs.\n");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--all-floats") == 0) return CheckAllFloats();
    benchmark::Initialize(&argc, argv, PrintHelp);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("active_path %s\n", PathName(ActiveTanhPath()));
    return 0;
}
