// The default experiment end to end, as zarvik-cli experiment runs it: ORL at scale "1/4",
// raw input, split "100/50", then
//   MLP             the classifier 644-30-40, 100 learning loops, "Recognize all" on "test";
//   NPCA + Metric   NPCA with 20 hidden neurons, 100 loops, "Euclidian", "Recognize all".
// Reports per phase the seconds spent loading the database (with the split), computing the
// inputs, training and recognising, and recognise_share = recognising / whole experiment
// (recognising the 200 test images against all 400 candidates is meant to stay under 1 %).
// Without the ORL database the benchmark is skipped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "workbench/workbench.h"

namespace {

class QuietHost : public Host {
public:
    void SetStatus(const std::string&) override {}
    void SetTitle(const std::string&) override {}
};

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void RunExperiment(benchmark::State& state, int method) {
    const std::string orl = ZARVIK_ORL_DIR;
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::path(orl) / "s1", ec)) {
        state.SkipWithError("ORL database not found");
        return;
    }
    double load = 0, input = 0, train = 0, recognise = 0;
    for (auto _ : state) {
        QuietHost host;
        auto wb = std::make_unique<Workbench>(host);
        wb->Ctl.NNMethod = method;
        wb->Ctl.SRand.assign(1, '1');
        wb->SRandChange();

        auto t0 = std::chrono::steady_clock::now();
        wb->OpenFaceDatabase(KindOrlFaces, 2, orl);
        const double open = Since(t0);
        t0 = std::chrono::steady_clock::now();
        wb->ComputeNetworkInput();   // the same work as the computation inside the opening
        const double inputOnce = Since(t0);
        load += open - inputOnce;
        input += inputOnce;

        wb->ApplyParameterPanel();
        auto trainNet = [&](int item) {
            wb->Ctl.NNList = item;
            wb->NNListChange();
            wb->InitNNClick();
            wb->LearnAllClick();
            train += wb->TrainingWallSeconds;
        };
        trainNet(method == MethodMlp ? 1 : 0);

        wb->Tree.Select(wb->Tree.TestNode);
        t0 = std::chrono::steady_clock::now();
        wb->RecognizeAllButtonClick();
        recognise += Since(t0);
        benchmark::DoNotOptimize(wb->TestedCount);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_s"] = load / n;
    state.counters["input_s"] = input / n;
    state.counters["train_s"] = train / n;
    state.counters["recognise_s"] = recognise / n;
    state.counters["recognise_share"] = recognise / (load + input + train + recognise);
}

void BM_ExperimentMlp(benchmark::State& state) { RunExperiment(state, MethodMlp); }
void BM_ExperimentNpcaMetric(benchmark::State& state) { RunExperiment(state, MethodNpcaMetric); }

BENCHMARK(BM_ExperimentMlp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExperimentNpcaMetric)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
