#pragma once
// Learning curves: the mean errors on training and test images recorded every k loops while a
// network learns. Recording only measures: MeanError changes no weight, no step and draws no
// random number, so a run with a curve ends with the same weights as one without.
//
// Points are taken before loop 1 (loop 0), after every k-th loop and after the last loop. The
// classifier and the recirculation network report every loop; the metric network reports no
// loops, so its curve holds only the first and the last point.

#include <functional>
#include <string>
#include <vector>

#include "nn/mlp.h"

struct CurvePoint {
    int Loop = 0;                 // loops learned when the point was taken
    float RmseTraining = 0.0f;    // MeanError(1)
    float RmseTest = 0.0f;        // MeanError(0)
    bool HasTraining = false;     // there were training images to average
    bool HasTest = false;         // there were test images to average
};

struct LearningCurve {
    std::vector<CurvePoint> Points;
    int Every = 1;
};

// k for a run of `loops` loops so that about 50 points are recorded.
int DefaultCurveEvery(int loops);

// net.Learn(loops) while recording curve (cleared first) every `every` loops (<= 0: the
// default); returns what Learn returns. pointAdded, when given, is called after each new point
// (a live view). The network's own progress hook keeps running as before. A refused Learn
// leaves no curve: its points would describe nothing learned.
bool LearnRecordingCurve(CMLP& net, int loops, int every, LearningCurve& curve,
                         const std::function<void(const CurvePoint&)>& pointAdded = {});

// "loop,rmse_training,rmse_test" and a row per point (an error over no image is left empty).
std::string LearningCurveCsv(const LearningCurve& curve);
