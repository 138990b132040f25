/*
 * Computes distances between two component vectors and keeps the table that describes each
 * selectable metric. Plain metrics carry a distance function here, which NearestImages calls
 * through the row FindMetric returns; network metrics carry null there, which sends that caller to
 * Lab::MetricDistance instead. The lookups at the end all read the one constant table, whose order
 * and function pointers are checked at compile time, so no set-up call is needed.
 */
#include "experiments/metrics.h"

#include <algorithm>
#include <cmath>

#include "experiments/metric_notes.h"
#include "facedb/item_table.h"

namespace {

// sqrt(sum_i d_i^2)
float Euclidian(const float* x, const float* y, int m, float) {
    float sum = 0.0f;
    for (int i = 0; i < m; ++i) {
        const float d = x[i] - y[i];
        sum += d * d;
    }
    return OneNaN(static_cast<float>(std::sqrt(static_cast<double>(sum))));
}

// #{i : |d_i| > L0Threshold}
float L0(const float* x, const float* y, int m, float l0Threshold) {
    // The comparison is strict: with threshold 0.5, differences of 0.5 and 0.75 count as 1. A NaN
    // difference compares false and is not counted.
    float count = 0.0f;
    for (int i = 0; i < m; ++i)
        if (std::fabs(x[i] - y[i]) > l0Threshold) count += 1.0f;
    return count;
}

// sum_i |d_i|
float Hamming(const float* x, const float* y, int m, float) {
    float sum = 0.0f;
    for (int i = 0; i < m; ++i) sum += std::fabs(x[i] - y[i]);
    return OneNaN(sum);
}

// max_i |d_i|, 0 for m = 0
float Chess(const float* x, const float* y, int m, float) {
    float largest = 0.0f;
    for (int i = 0; i < m; ++i) {
        const float d = std::fabs(x[i] - y[i]);
        // A NaN difference fails this test and is skipped, so the result is never NaN, unlike the
        // sums above, which carry a NaN through.
        if (d > largest) largest = d;
    }
    return largest;
}

// 1 - cos of the angle between x and y: 1 - sum_i x_i y_i / sqrt(sum_i x_i^2 sum_i y_i^2), in
// [0, 2] (rounding can carry the quotient a little past +-1). A vector of zeros has no
// direction: 1, as for orthogonal vectors.
float Cosine(const float* x, const float* y, int m, float) {
    float dot = 0.0f, xx = 0.0f, yy = 0.0f;
    for (int i = 0; i < m; ++i) {
        dot += x[i] * y[i];
        xx += x[i] * x[i];
        yy += y[i] * y[i];
    }
    // Must precede the division, which would otherwise be by zero. Components so small that their
    // squares underflow to 0 also end here.
    if (xx == 0.0f || yy == 0.0f) return 1.0f;
    // Multiplied as doubles, since the product of two large float sums could overflow a float. For
    // x = (1, 0) and y = (1, 1): dot 1, lengths sqrt(2), distance about 0.293.
    const double lengths = std::sqrt(static_cast<double>(xx) * static_cast<double>(yy));
    const double distance = 1.0 - static_cast<double>(dot) / lengths;
    // A NaN passes through the clamp unchanged, as both of its comparisons are false.
    return OneNaN(static_cast<float>(std::clamp(distance, 0.0, 2.0)));
}

// Columns: text, index, kind, pair mode, help, warning, distance, its lane form.
namespace k = distance_kernels;
constexpr MetricRow Rows[] = {
    {"Euclidian", MetricEuclidian, MetricKind::Plain, -4, "sqrt of the sum of the squared differences", nullptr,
     Euclidian, k::Euclidian},
    {"L0", MetricL0, MetricKind::Plain, -3, "number of components differing by more than the L0 threshold",
     nullptr, L0, k::L0},
    {"Hamming", MetricHamming, MetricKind::Plain, -2, "sum of the absolute differences", nullptr, Hamming,
     k::Hamming},
    {"Chess", MetricChess, MetricKind::Plain, -1, "largest absolute difference", nullptr, Chess, k::Chess},
    {"NN only", MetricNNOnly, MetricKind::Network, 0, "the metric network fed (x, y)", ConcatenatedMetricWarning,
     nullptr, nullptr},
    {"NN + diff", MetricNNDiff, MetricKind::Network, 1, "the metric network fed (x, y, x - y)",
     ConcatenatedMetricWarning, nullptr, nullptr},
    {"NN + abs", MetricNNAbs, MetricKind::Network, 2, "the metric network fed (x, y, |x - y|)", nullptr, nullptr,
     nullptr},
    {"NN - abs only", MetricNNAbsOnly, MetricKind::Network, 3, "the metric network fed |x - y|", nullptr, nullptr,
     nullptr},
    {"Cosine", 8, MetricKind::Plain, NoPairLayout, "1 - cos of the angle between the two vectors", nullptr, Cosine,
     k::Cosine},
};

constexpr bool PlainRowsHaveTheirDistance() {
    // A network row must have neither function; a plain row may leave its lane form null, but not
    // its distance.
    for (const MetricRow& row : Rows) {
        if ((row.Kind == MetricKind::Plain) != (row.Distance != nullptr)) return false;
        if (row.Kind != MetricKind::Plain && row.BlockDistances != nullptr) return false;
    }
    return true;
}
static_assert(IndexesInOrder<MetricRow>(Rows), "row i of the metrics must have index i");
static_assert(PlainRowsHaveTheirDistance(), "a plain metric needs its distance, a network metric none");

}  // namespace

std::span<const MetricRow> MetricTable() { return Rows; }

const MetricRow* FindMetric(int index) { return RowAt<MetricRow>(Rows, index); }

const std::vector<const char*>& MetricTexts() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<const char*> texts = RowTexts<MetricRow>(Rows);
    return texts;
}

bool IsNetworkMetric(int metric) {
    const MetricRow* row = FindMetric(metric);
    return row != nullptr && row->Kind == MetricKind::Network;
}

int MetricPairMode(int metric) {
    const MetricRow* row = FindMetric(metric);
    // An unknown index and Cosine both give NoPairLayout, so this result alone does not tell
    // whether a metric exists.
    return row != nullptr ? row->PairMode : NoPairLayout;
}
