#include "experiments/metric_notes.h"

#include "experiments/metrics.h"

bool MetricCannotFormDistance(int metricIndex) {
    const MetricRow* row = FindMetric(metricIndex);
    return row != nullptr && row->Warning != nullptr;
}

// Measured with zarvik-cli experiment on ORL (40 persons, scale 1/4, split 100/50, default
// networks), seeds 1 to 3: 195 or 196 of 200 test images wrong, 199 or 200 of them named as
// one and the same person; "NN + abs" on the same runs: 3.5 to 5.5 % (candidates "all").
const char ConcatenatedMetricWarning[] =
    "\"NN only\" and \"NN + diff\" cannot work: a metric network fed two\n"
    "concatenated images cannot form a distance between them, so nearly\n"
    "every test image is named as one and the same person. On the ORL\n"
    "database (40 persons, 200 test images) the error is 97.5-98%, chance\n"
    "level. They are kept for comparison; \"NN + abs\" (3.5-5.5% on the same\n"
    "runs) and the fixed metrics work.";
