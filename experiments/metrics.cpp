// The distance between two images by the chosen metric.
#include "experiments/lab.h"

const char* const MetricItemNames[8] = {"Euclidian", "L0",        "Hamming",  "Chess",
                                        "NN only",   "NN + diff", "NN + abs", "NN - abs only"};

float Lab::MetricDistance(int c1, int s1, int c2, int s2) {
    const float* x = NetInput.At(c1, s1);
    const float* y = NetInput.At(c2, s2);
    if (x == nullptr || y == nullptr) return 0.0f;
    if (IsNetworkMetric(MetricIndex)) {
        // A metric network that is not ready for these components gives 0 rather than
        // initialising itself in the middle of a run; the runs refuse before asking it.
        if (!NotReadyText(NNMetric, "measure distances").empty()) return 0.0f;
        NNMetric.SetSecondInput(c2, s2);
        NNMetric.SetInput(c1, s1);
        NNMetric.Forward();
        return -NNMetric.Outputs[NNMetric.LastLayer][0];
    }
    float value = 0.0f;
    WithPlainMetric(MetricIndex, [&](auto distance) { value = distance(x, y, NetInput.VectorLength, L0Threshold); });
    return value;
}
