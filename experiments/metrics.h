#pragma once
// The distances between the main components of two images: the items of "Metric" and the
// plain metrics' kernels. Items 4..7 use the metric network in PairMode item - 4
// (Lab::MetricDistance); the plain ones need nothing but the two vectors.
//
// Requires: x and y hold m values each (m >= 0).
// Ensures: the same float for the same vectors on every machine (no sum is reordered), and
// the same kernel for a whole recognition run as for one distance.

#include <cmath>

enum MetricId : int {
    MetricEuclidian = 0,
    MetricL0 = 1,
    MetricHamming = 2,
    MetricChess = 3,
    MetricNNOnly = 4,
    MetricNNDiff = 5,
    MetricNNAbs = 6,
    MetricNNAbsOnly = 7,
};
extern const char* const MetricItemNames[8];   // "Euclidian" ... "NN - abs only"

// Whether metric is one of the metric network's items.
constexpr bool IsNetworkMetric(int metric) { return metric >= MetricNNOnly && metric <= MetricNNAbsOnly; }

// The plain metrics between two component vectors of m values, d_i = x_i - y_i in single
// precision, every sum in ascending i with a float accumulator.
template <int Metric>
float PlainDistance(const float* x, const float* y, int m, float l0Threshold) {
    if constexpr (Metric == MetricEuclidian) {
        // sqrt(sum_i d_i^2)
        float sum = 0.0f;
        for (int i = 0; i < m; ++i) {
            const float d = x[i] - y[i];
            sum += d * d;
        }
        return static_cast<float>(std::sqrt(static_cast<double>(sum)));
    } else if constexpr (Metric == MetricL0) {
        // #{i : |d_i| > L0Threshold}
        float count = 0.0f;
        for (int i = 0; i < m; ++i)
            if (std::fabs(x[i] - y[i]) > l0Threshold) count += 1.0f;
        return count;
    } else if constexpr (Metric == MetricHamming) {
        // sum_i |d_i|
        float sum = 0.0f;
        for (int i = 0; i < m; ++i) sum += std::fabs(x[i] - y[i]);
        return sum;
    } else {
        // max_i |d_i|, 0 for m = 0
        float largest = 0.0f;
        for (int i = 0; i < m; ++i) {
            const float d = std::fabs(x[i] - y[i]);
            if (d > largest) largest = d;
        }
        return largest;
    }
}

// Calls f with the plain-distance kernel of metric (0..3); false for any other metric.
template <class F>
bool WithPlainMetric(int metric, F&& f) {
    switch (metric) {
        case MetricEuclidian: f(PlainDistance<MetricEuclidian>); return true;
        case MetricL0: f(PlainDistance<MetricL0>); return true;
        case MetricHamming: f(PlainDistance<MetricHamming>); return true;
        case MetricChess: f(PlainDistance<MetricChess>); return true;
        default: return false;
    }
}
