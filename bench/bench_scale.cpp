// Databases of real size: synthetic databases of 6,000 persons x 3 images and 1,000 persons x
// 20 images (92 x 112 PGM), written once by the synthetic faces into the system's temporary
// directory and kept there for later runs (writing them takes a minute).
//
//   BM_Load/persons:P/images:I      CFaceDB::LoadDatabase at "1/4" with a status hook, as the
//                                   workbench loads; the files are in the page cache.
//   BM_Experiment/.../method:M      one run as `zarvik-cli experiment --db DIR --json` runs it
//                                   (M: 2 = "MLP", the default experiment; 0 = "NPCA + Metric").
//
// Counters:
//   load_s, run_s        seconds of this thread's CPU time for the step (a run that splits a
//                        large first layer between two threads does not: its layers are small)
//   images_per_s         images loaded a second
//   peak_mb              the resident set's high-water mark during the step less the resident
//                        set before it (with the memory freed before given back to the
//                        system): what the step itself held at its peak
//   pixels_mb, inputs_mb the database's pixels at "1/4" and its raw input vectors (4 bytes a value)
//   peak_over_goal       peak_mb / (2 pixels_mb + inputs_mb): the goal is below 1. A run's
//                        verification figures (eer, auc, ...) sort every comparison's score,
//                        4 bytes each, and the recognition run keeps them once more for the
//                        reports: at 6,000 x 3 the 36 million comparisons of the 6,000 test
//                        images with the 6,000 persons outweigh the pixels and the inputs.
// The high-water mark is reset before each step (/proc/self/clear_refs); where that cannot be
// done the counter reads the process's peak so far and says so through peak_reset = 0.
// Run it alone on one core to compare with the goals: taskset -c 3 build/bench/bench_scale
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "experiments/methods.h"
#include "facedb/face_db.h"
#include "workbench/experiment_run.h"

namespace {

// Resident set size and its high-water mark, in bytes (/proc/self/status).
long long StatusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(name);
    while (std::getline(status, line))
        if (line.compare(0, length, name) == 0) return std::stoll(line.substr(length + 1)) * 1024;
    return 0;
}

// Starts a step: memory freed before it back to the system (so that the step's own memory
// shows), the high-water mark down to the resident set now. False when it cannot be.
bool ResetPeak() {
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

constexpr double Mb = 1024.0 * 1024.0;

void SetMemoryCounters(benchmark::State& state, double peak, bool reset, long long images) {
    const double pixels = static_cast<double>(images) * 23 * 28 / Mb;
    const double inputs = static_cast<double>(images) * 23 * 28 * 4 / Mb;
    state.counters["peak_mb"] = peak / Mb;
    state.counters["peak_reset"] = reset ? 1 : 0;
    state.counters["pixels_mb"] = pixels;
    state.counters["inputs_mb"] = inputs;
    state.counters["peak_over_goal"] = peak / Mb / (2 * pixels + inputs);
}

void BM_Load(benchmark::State& state) {
    const int persons = static_cast<int>(state.range(0)), images = static_cast<int>(state.range(1));
    std::string error;
    const std::string path = SyntheticDatabase(persons, images, &error);
    if (path.empty()) {
        state.SkipWithError(("cannot write the database: " + error).c_str());
        return;
    }
    double seconds = 0, peak = 0;
    bool reset = true;
    long long loaded = 0;
    for (auto _ : state) {
        auto raw = std::make_unique<CClassSet<unsigned char>>();
        auto db = std::make_unique<CFaceDB>(raw.get());
        long long statuses = 0;
        db->StatusHook = [&statuses](const std::string&) { ++statuses; };
        db->ImageType = KindOrlFaces;
        db->ScaleShift = 2;
        reset = ResetPeak() && reset;
        const long long before = StatusField("VmRSS:");
        const double t0 = CpuNow();
        db->LoadDatabase(path);
        seconds += Since(t0);
        peak = std::max(peak, static_cast<double>(StatusField("VmHWM:") - before));
        loaded = db->ImageCount;
        benchmark::DoNotOptimize(statuses);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_s"] = seconds / n;
    state.counters["images_per_s"] = static_cast<double>(loaded) * n / seconds;
    state.counters["images"] = static_cast<double>(loaded);
    SetMemoryCounters(state, peak, reset, loaded);
}

void BM_Experiment(benchmark::State& state) {
    const int persons = static_cast<int>(state.range(0)), images = static_cast<int>(state.range(1));
    const int method = static_cast<int>(state.range(2));
    std::string error;
    const std::string path = SyntheticDatabase(persons, images, &error);
    if (path.empty()) {
        state.SkipWithError(("cannot write the database: " + error).c_str());
        return;
    }
    const SettingValues values = {{"db", path}, {"method", MethodOf(method).Text}, {"seed", "1"}, {"threads", "1"}};
    const ExperimentSettings settings = ReadExperimentSettings(values);
    double seconds = 0, peak = 0;
    bool reset = true;
    for (auto _ : state) {
        reset = ResetPeak() && reset;
        const long long before = StatusField("VmRSS:");
        const double t0 = CpuNow();
        const ExperimentOutcome outcome = RunExperiment(settings, RunRequest{});
        seconds += Since(t0);
        peak = std::max(peak, static_cast<double>(StatusField("VmHWM:") - before));
        if (outcome.Status != RunStatus::Done) {
            state.SkipWithError(outcome.Error.c_str());
            return;
        }
        benchmark::DoNotOptimize(outcome.Json.size());
    }
    state.counters["run_s"] = seconds / static_cast<double>(state.iterations());
    SetMemoryCounters(state, peak, reset, static_cast<long long>(persons) * images);
}

}  // namespace

BENCHMARK(BM_Load)
    ->ArgNames({"persons", "images"})
    ->Args({6000, 3})
    ->Args({1000, 20})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Experiment)
    ->ArgNames({"persons", "images", "method"})
    ->Args({6000, 3, MethodMlp})
    ->Args({6000, 3, MethodNpcaMetric})
    ->Args({1000, 20, MethodMlp})
    ->Args({1000, 20, MethodNpcaMetric})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
