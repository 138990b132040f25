// "NPCA + Metric" recognition of every test image of a large database, as `zarvik-cli
// experiment` recognises and then reports: a synthetic database of 1,000 persons x 20 images
// (written once into the system's temporary directory and kept there for later runs), loaded
// at scale "1/4" as far as the loader takes it (the counters say how many persons and images
// it took), raw input, split "100/50", NPCA 644-20-644 trained for 5 loops, "Recognize all" on
// "test". Two ways on the same main components:
//   reference  the pairwise loop: every test image recognised by itself, each of its distances
//              by the metric's own function and its list sorted, and then the reports' scores
//              (VisitScores, as the JSON summary takes them) measured again pair by pair, as the
//              program did before the run kept them;
//   ours       the recognition run (distances a block of images at a time, lists sorted only
//              where they are read, every comparison's score kept), then the same scores taken
//              from the run.
// Counters (thread CPU seconds, best of the repetitions): reference_run_s, reference_scores_s,
// run_s, scores_s; run_speedup = reference_run_s / run_s; speedup = the same of run and scores
// together (the goal: at least 3 on 1,000 x 20); same_bits = 1 when the two ways give the same
// records, counters and scores bit for bit; persons, images, probes.
// Run it alone on one core: taskset -c 3 build/bench/bench_recognition
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "experiments/run_scores.h"
#include "workbench/workbench.h"

namespace {


bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameRecords(const RecognitionRecords& a, const RecognitionRecords& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].Class != b[k].Class || a[k].Sample != b[k].Sample || a[k].Winner != b[k].Winner ||
            a[k].WinnerSample != b[k].WinnerSample || !SameBits(a[k].Distance, b[k].Distance))
            return false;
    return true;
}

// Every comparison's score in the order the reports visit them.
bool AllScores(Workbench& wb, const ScoreOptions& options, std::vector<float>* scores) {
    scores->clear();
    std::string why;
    return VisitScores(wb, options, true, &why, [&](const ProbeComparisons& p) {
        scores->insert(scores->end(), p.Scores.begin(), p.Scores.end());
    });
}

void BM_RecognitionNpcaMetric(benchmark::State& state) {
    const int persons = static_cast<int>(state.range(0)), images = static_cast<int>(state.range(1));
    const int metric = static_cast<int>(state.range(2));
    std::string error;
    const std::string path = SyntheticDatabase(persons, images, &error);
    if (path.empty()) {
        state.SkipWithError(("cannot write the database: " + error).c_str());
        return;
    }
    QuietHost host;
    auto wb = std::make_unique<Workbench>(host);
    wb->Ctl.NNMethod = MethodNpcaMetric;
    wb->Ctl.Metric = metric;
    wb->Ctl.NPCANeurons = "20";
    wb->Ctl.SRand = "1";
    wb->SRandChange();
    wb->OpenFaceDatabase(KindOrlFaces, 2, path);
    wb->ApplyParameterPanel();
    wb->Ctl.NNList = 0;
    wb->NNListChange();
    wb->Ctl.LearnLoops = "5";
    wb->LearnLoopsChange();
    if (wb->FaceDB.ClassCount <= 0 || !wb->InitNNClick() || !wb->LearnAllClick() || !wb->ComputeMainComponents()) {
        state.SkipWithError("NPCA could not be trained");
        return;
    }
    const CFaceDB& db = wb->FaceDB;
    int probes = 0;
    for (int c = 0; c < db.ClassCount; ++c)
        for (int s = 0; s < db.Classes[c].SampleCount; ++s) probes += db.Classes[c].Samples[s].Training ? 0 : 1;
    const ScoreOptions options{ScoredImages::Test, true};

    const double none = std::numeric_limits<double>::infinity();
    double referenceRun = none, referenceScores = none, run = none, scores = none;
    bool same = true;
    for (auto _ : state) {
        // Reference: image by image, then every score measured again.
        wb->TestedCount = wb->AuthorizedTestedCount = wb->MisclassifiedCount = 0;
        wb->Records.clear();
        double t0 = CpuNow();
        for (int c = 0; c < db.ClassCount; ++c)
            for (int s = 0; s < db.Classes[c].SampleCount; ++s)
                if (!db.Classes[c].Samples[s].Training) wb->RecognizeImage(c, s, false);
        referenceRun = std::min(referenceRun, Since(t0));
        const RecognitionRecords referenceRecords = wb->Records;
        const int referenceTested = wb->TestedCount, referenceMisclassified = wb->MisclassifiedCount;
        wb->Kept.Clear();
        std::vector<float> fresh, kept;
        t0 = CpuNow();
        same = AllScores(*wb, options, &fresh) && same;
        referenceScores = std::min(referenceScores, Since(t0));

        // Ours: the recognition run, then the scores it kept.
        wb->Tree.Select(wb->Tree.TestNode);
        t0 = CpuNow();
        wb->RecognizeAllButtonClick();
        run = std::min(run, Since(t0));
        t0 = CpuNow();
        same = AllScores(*wb, options, &kept) && same;
        scores = std::min(scores, Since(t0));

        same = same && wb->Kept.Holds(ScoreBasisOf(*wb)) && SameRecords(wb->Records, referenceRecords) &&
               wb->TestedCount == referenceTested && wb->MisclassifiedCount == referenceMisclassified &&
               kept.size() == fresh.size() && std::memcmp(kept.data(), fresh.data(), kept.size() * sizeof(float)) == 0;
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["reference_run_s"] = referenceRun;
    state.counters["reference_scores_s"] = referenceScores;
    state.counters["run_s"] = run;
    state.counters["scores_s"] = scores;
    state.counters["run_speedup"] = referenceRun / run;
    state.counters["speedup"] = (referenceRun + referenceScores) / (run + scores);
    state.counters["same_bits"] = same ? 1 : 0;
    state.counters["persons"] = db.ClassCount;
    state.counters["images"] = db.ImageCount;
    state.counters["probes"] = probes;
}

}  // namespace

BENCHMARK(BM_RecognitionNpcaMetric)
    ->ArgNames({"persons", "images", "metric"})
    ->Args({1000, 20, MetricEuclidian})
    ->Args({1000, 20, 8})   // "Cosine"
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
