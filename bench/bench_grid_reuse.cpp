// A grid whose settings differ only downstream of the recirculation network, on ORL: four
// settings of one seed ("NPCA + Metric" with the Euclidian, L0 and chessboard metrics, and
// "NPCA + MLP" with 50 loops; NPCA 20 hidden neurons, 100 loops), run as separate runs and as
// one group that trains NPCA once. Reports both in thread CPU seconds and
// speedup_vs_separate = separate / shared; the figures of both are the same (tests check it).
// Without the ORL database the benchmark is skipped.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "workbench/sweep_groups.h"

namespace {

void GridReuse(benchmark::State& state) {
    const std::string orl = ZARVIK_ORL_DIR;
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::path(orl) / "s1", ec)) {
        state.SkipWithError("ORL database not found");
        return;
    }
    const SettingValues base = {{"db", orl}, {"method", "NPCA + Metric"}};
    const std::vector<SettingValues> settings =
        ExpandGrid(base, ParseGrid("metric=Euclidian,L0,Chess"));
    std::vector<SettingValues> all = settings;
    SettingValues mlp = base;
    mlp["method"] = "NPCA + MLP";
    mlp["loops"] = "50";
    all.push_back(mlp);
    const std::vector<PlannedRun> group = PlanSweep(all, {1}).front();
    if (group.size() != all.size()) {
        state.SkipWithError("the settings did not form one group");
        return;
    }
    double separate = 0, shared = 0;
    for (auto _ : state) {
        double t0 = CpuNow();
        for (const PlannedRun& run : group) benchmark::DoNotOptimize(RunGroup({run}));
        separate += Since(t0);
        t0 = CpuNow();
        benchmark::DoNotOptimize(RunGroup(group));
        shared += Since(t0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["separate_s"] = separate / n;
    state.counters["shared_s"] = shared / n;
    state.counters["speedup_vs_separate"] = shared > 0 ? separate / shared : 0.0;
}

BENCHMARK(GridReuse)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
