/*
 * Trains a network while sampling its mean errors through a temporary wrapper around its progress
 * hook, and turns the samples into CSV text. Each sample first looks in the global database for
 * images of a mark, so no mean is asked for over an empty set. The caller's curve grows during the
 * run, and its callback sees each point once stored.
 */
#include "experiments/learning_curve.h"

#include <cstdio>
#include <utility>

#include "facedb/face_db.h"

namespace {

bool HasImagesMarked(int mark) {
    const CFaceDB* db = TheFaceDB;
    if (db == nullptr) return false;
    for (int c = 0; c < db->ClassCount; ++c)
        for (int s = 0; s < db->Classes[c].SampleCount; ++s)
            if (db->Classes[c].Samples[s].Training == mark) return true;
    return false;
}

CurvePoint Measure(CMLP& net, int loop) {
    CurvePoint p;
    p.Loop = loop;
    p.HasTraining = HasImagesMarked(1);
    p.HasTest = HasImagesMarked(0);
    // The test value first, as the rmse command measures.
    if (p.HasTest) p.RmseTest = net.MeanError(0);
    if (p.HasTraining) p.RmseTraining = net.MeanError(1);
    return p;
}

}  // namespace

// Rounds up, so the count stays within about 50: 120 loops give 169 / 50 = 3, hence 40 steps.
int DefaultCurveEvery(int loops) { return loops > 50 ? (loops + 49) / 50 : 1; }

bool LearnRecordingCurve(CMLP& net, int loops, int every, LearningCurve& curve,
                         const std::function<void(const CurvePoint&)>& pointAdded) {
    curve.Points.clear();
    curve.Every = every > 0 ? every : DefaultCurveEvery(loops);
    auto add = [&](int loop) {
        curve.Points.push_back(Measure(net, loop));
        if (pointAdded) pointAdded(curve.Points.back());
    };
    // Read once before learning: a network that still needs Init here gets no points at all,
    // though Learn runs.
    const bool measurable = !net.NeedsInit();
    std::function<void(int, int)> original = net.TrainingProgressHook;
    net.TrainingProgressHook = [&](int n, int total) {
        // n loops are done when loop n + 1 starts.
        if (measurable && n > 0 && n % curve.Every == 0) add(n);
        if (original) original(n, total);
    };
    if (measurable) add(0);
    const bool learnt = net.Learn(loops);
    // The wrapper refers to locals of this call, so it must not outlive it.
    net.TrainingProgressHook = std::move(original);
    if (!learnt) {
        curve.Points.clear();
        return false;
    }
    // A stopped run ends at the loops it completed.
    const int done = net.StoppedAfterLoop > 0 ? net.StoppedAfterLoop : loops;
    // The hook fires as a loop starts, so the final loop is added here unless already recorded.
    if (measurable && !net.NeedsInit() && done > 0 && (curve.Points.empty() || curve.Points.back().Loop != done))
        add(done);
    return true;
}

std::string LearningCurveCsv(const LearningCurve& curve) {
    std::string csv = "loop,rmse_training,rmse_test\n";
    char line[96];
    for (const CurvePoint& p : curve.Points) {
        char training[32] = "", test[32] = "";
        if (p.HasTraining) std::snprintf(training, sizeof training, "%.9g", p.RmseTraining);
        if (p.HasTest) std::snprintf(test, sizeof test, "%.9g", p.RmseTest);
        std::snprintf(line, sizeof line, "%d,%s,%s\n", p.Loop, training, test);
        csv += line;
    }
    return csv;
}
