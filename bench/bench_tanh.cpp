// The layer tanh: the scalar call against the C library's vector variants, per layer of 70
// and 664 values (a classifier's and a 644-20-644 network's tanh calls per sample), and
// which path the first-use check chose.
//
//   bench_tanh --all-floats   compares every path this processor has with the scalar call
//                             for all 2^32 float inputs, bit for bit, and prints the number
//                             of differing values per path (exit status 1 when any differ).
#include <benchmark/benchmark.h>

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

BENCHMARK_CAPTURE(BM_Layer, scalar, TanhPath::Scalar)->Arg(70)->Arg(664);
BENCHMARK_CAPTURE(BM_Layer, lanes4, TanhPath::Lanes4)->Arg(70)->Arg(664);
BENCHMARK_CAPTURE(BM_Layer, lanes8, TanhPath::Lanes8)->Arg(70)->Arg(664);

int CheckAllFloats() {
    int status = 0;
    for (TanhPath path : {TanhPath::Lanes8, TanhPath::Lanes4}) {
        const int lanes = static_cast<int>(path);
        if (!TanhPathAvailable(path)) {
            std::printf("lanes%d: not available on this processor\n", lanes);
            continue;
        }
        constexpr std::size_t Chunk = 1 << 20;
        std::vector<float> values(Chunk);
        std::uint64_t differences = 0;
        float first = 0.0f;
        for (std::uint64_t base = 0; base < (std::uint64_t{1} << 32); base += Chunk) {
            for (std::size_t i = 0; i < Chunk; ++i) {
                const std::uint32_t bits = static_cast<std::uint32_t>(base + i);
                std::memcpy(&values[i], &bits, sizeof bits);
            }
            float firstHere = 0.0f;
            const std::size_t d = TanhDifferences(path, values.data(), Chunk, &firstHere);
            if (d > 0 && differences == 0) first = firstHere;
            differences += d;
        }
        std::printf("lanes%d: %llu of 4294967296 floats differ from the scalar tanh", lanes,
                    static_cast<unsigned long long>(differences));
        if (differences > 0) std::printf(" (first %a)", static_cast<double>(first));
        std::printf("\n");
        if (differences > 0) status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--all-floats") == 0) return CheckAllFloats();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const TanhPath active = ActiveTanhPath();
    if (active == TanhPath::Scalar)
        std::printf("active_path scalar\n");
    else
        std::printf("active_path lanes%d\n", static_cast<int>(active));
    return 0;
}
