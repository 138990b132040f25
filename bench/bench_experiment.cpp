// The default experiment end to end, as zarvik-cli experiment runs it: ORL at scale "1/4",
// raw input, split "100/50", then
//   MLP             the classifier 644-30-40, 100 learning loops, "Recognize all" on "test";
//   NPCA + Metric   NPCA with 20 hidden neurons, 100 loops, "Euclidian", "Recognize all".
// Reports per phase the seconds spent loading the database (with the split), computing the
// inputs, training (with the main components computed after NPCA's training) and recognising, and recognise_share = recognising / whole experiment
// (recognising the 200 test images against all 400 candidates is meant to stay under 1 %), and
// total_s, the whole iteration as one number: constructing and destroying the workbench, the
// seeding, the panel and everything between the phases included (so is the second input
// computation that times the input phase). After the run, reports_s is what the command line
// spends on the run's reports (ComputeRunReport: the comparison scores, which the run has
// kept, and every curve and rate of them); it is not part of the experiment's phases.
// The phases are measured in thread CPU time, so that a busy machine does not skew them.
// Without the ORL database the benchmark is skipped.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "experiments/run_reports.h"
#include "workbench/workbench.h"

namespace {

void RunExperiment(benchmark::State& state, int method) {
    const std::string orl = ZARVIK_ORL_DIR;
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::path(orl) / "s1", ec)) {
        state.SkipWithError("ORL database not found");
        return;
    }
    double load = 0, input = 0, train = 0, recognise = 0, reports = 0, total = 0;
    for (auto _ : state) {
        const double start = CpuNow();
        QuietHost host;
        auto wb = std::make_unique<Workbench>(host);
        wb->Ctl.NNMethod = method;
        wb->Ctl.SRand.assign(1, '1');
        wb->SRandChange();

        auto t0 = CpuNow();
        wb->OpenFaceDatabase(KindOrlFaces, 2, orl);
        const double open = Since(t0);
        t0 = CpuNow();
        wb->ComputeNetworkInput();   // the same work as the computation inside the opening
        const double inputOnce = Since(t0);
        load += open - inputOnce;
        input += inputOnce;

        wb->ApplyParameterPanel();
        auto trainNet = [&](int item) {
            wb->Ctl.NNList = item;
            wb->NNListChange();
            wb->InitNNClick();
            const double t = CpuNow();
            wb->LearnAllClick();
            train += Since(t);
        };
        trainNet(method == MethodMlp ? 1 : 0);

        // The main components are part of training NPCA; computing them is timed with it.
        t0 = CpuNow();
        wb->ComputeMainComponents();
        train += Since(t0);

        wb->Tree.Select(wb->Tree.TestNode);
        t0 = CpuNow();
        wb->RecognizeAllButtonClick();
        recognise += Since(t0);
        benchmark::DoNotOptimize(wb->TestedCount);
        const double r0 = CpuNow();
        RunReport report;
        std::string why;
        if (!ComputeRunReport(*wb, ScoreOptions{}, &report, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        const double reportOnce = Since(r0);
        reports += reportOnce;
        benchmark::DoNotOptimize(report.Eer);
        wb.reset();
        total += Since(start) - reportOnce;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_s"] = load / n;
    state.counters["input_s"] = input / n;
    state.counters["train_s"] = train / n;
    state.counters["recognise_s"] = recognise / n;
    state.counters["recognise_share"] = recognise / (load + input + train + recognise);
    state.counters["reports_s"] = reports / n;
    state.counters["total_s"] = total / n;
}

void BM_ExperimentMlp(benchmark::State& state) { RunExperiment(state, MethodMlp); }
void BM_ExperimentNpcaMetric(benchmark::State& state) { RunExperiment(state, MethodNpcaMetric); }

BENCHMARK(BM_ExperimentMlp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExperimentNpcaMetric)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
