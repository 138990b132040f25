#pragma once
// The metrics of "NPCA + Metric": the items of "Metric", one row each. A row gives the
// item's text and index, its kind (a plain distance between two component vectors, or the
// metric network in one of its pair layouts), its help text, a warning where a user must know
// something before choosing it, and for a plain metric the function that measures it. Every
// list of metrics (the window's box, the command line's items and help, the Python module,
// saved networks' messages) and every "is this the metric network" question is read from
// this table; Lab::MetricDistance and the recognition runs measure through it.
//
// Adding a plain metric is one row in metrics.cpp and its function beside the others there;
// its lane form in distance_kernels.cpp lets a recognition run measure it a block at a time
// (without one, the run measures it pair by pair through Distance).
// Saved networks and scripts hold metrics by index: a row is appended, never inserted.
//
// Requires: a row's Distance gets x and y of m values each (m >= 0).
// Ensures: the same float for the same vectors on every machine (every sum in ascending i with
// a float accumulator, no sum reordered); row i of MetricTable() has Index i.

#include <span>
#include <vector>

#include "experiments/distance_kernels.h"

// Indexes of the items the code names.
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

enum class MetricKind {
    Plain,     // a distance of the two component vectors alone
    Network,   // minus the metric network's output for the pair
};

// Distance of two component vectors of m values; d_i = x_i - y_i in single precision.
using PlainDistanceFunction = float (*)(const float* x, const float* y, int m, float l0Threshold);

// CNNMetric::PairMode while a metric without a pair layout is chosen (or none is).
constexpr int NoPairLayout = -5;

struct MetricRow {
    const char* Text;   // the item text
    int Index;
    MetricKind Kind;
    // CNNMetric::PairMode while the item is chosen: the pair layout 0..3 of a network metric;
    // negative for a plain one (item - 4 for the first four, as the panel has always set it).
    int PairMode;
    const char* Help;
    const char* Warning;   // what a user must know before choosing it, or nullptr
    PlainDistanceFunction Distance;   // plain metrics; nullptr for network ones
    // Distance of many pairs at once, bit for bit (plain metrics; may be nullptr).
    BlockDistanceFunction BlockDistances;
};

std::span<const MetricRow> MetricTable();
// The row of an index; nullptr outside the table.
const MetricRow* FindMetric(int index);
// The item texts in index order.
const std::vector<const char*>& MetricTexts();
// Whether metric is an item of the metric network.
bool IsNetworkMetric(int metric);
// CNNMetric::PairMode for the item (NoPairLayout outside the table).
int MetricPairMode(int metric);
