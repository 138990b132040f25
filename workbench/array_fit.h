#pragma once
// Networks trained on the rows of an array instead of a database directory, and run on rows:
// what the Python module's estimators are made of.
//
// The rows of a training become a database in memory: row i is an image of class Class[i],
// marked for training where Training[i] is set; the images of a class keep their row order
// and the classes come in ascending order, so rows given in a database's order (persons, then
// their images) make that database again. A class with a training row is authorized. The
// workbench then trains as it does once a database is open: the panel set from the settings
// (workbench/experiment_panel.h), the network chosen in the list, Init NN and Learn All, all
// drawing from the generator state given. Rows, marks, settings and state taken from a run of
// the workbench give that run's weights bit for bit, and the state it continues with.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "experiments/network_file.h"
#include "workbench/experiment_settings.h"

// Rows x Columns floats, row by row (not owned).
struct RowMatrix {
    const float* Values = nullptr;
    int Rows = 0;
    int Columns = 0;
    const float* Row(int i) const { return Values + static_cast<std::size_t>(i) * static_cast<std::size_t>(Columns); }
};

struct LabelledRows {
    RowMatrix X;
    std::vector<int> Class;                 // per row, 0 .. ClassCount - 1
    int ClassCount = 0;
    std::vector<unsigned char> Training;    // per row; empty: every row trains
};

// The network a fit trains: the classifier (MLP, one output per class), the recirculation
// network (NPCA: the rows through their main components and back) or the metric network
// (NNMetric, on rows that are main components, for the metric of the settings).
enum class RowNetwork { Classifier, Recirculation, Metric };

// The options a fit of each network takes (names as in the settings table).
const std::vector<std::string>& RowNetworkOptions(RowNetwork which);

struct RowFit {
    bool Done = false;
    bool Interrupted = false;     // stop stopped the training; Error says after which loop
    std::string Error;            // why not Done: the refusal of Init NN or Learn All
    SavedNetwork Network;         // the trained network (Extra: NPCA's hidden count, NNMetric's pair mode)
    std::uint64_t StateAfter = 0; // the generator's state after the training
    std::optional<float> RmseTraining;   // the network's mean error over the training rows
};

// Trains `which` on rows from the generator state `state`. stop, when given, is asked between
// two learning loops, as the window asks after Esc.
// Requires nothing. Ensures: OptionError, nothing trained, for an option the network does not
// take or a value ReadSettingsWithoutDatabase refuses, a metric that trains no network, and
// rows that cannot be trained on (no row, no class, no training row, a class outside
// 0..ClassCount-1, rows of more than MaxNeurons values or holding a value that is not
// finite); otherwise the fit (Done), the refusal, or Interrupted.
RowFit FitNetworkOnRows(RowNetwork which, const SettingValues& settings, const LabelledRows& rows,
                        std::uint64_t state, const std::function<bool()>& stop = {});

// Checks a network made outside a fit (weights from Python): sizes within the limits, as many
// weights as they need, every value finite. "" when it can be run; otherwise what is wrong.
std::string SavedNetworkProblem(const SavedNetwork& net);

// The outputs of layer `layer` (1 .. LayerCount - 1) of net for every row: Rows x Sizes[layer],
// as the network's Forward computes them. Requires: SavedNetworkProblem(net) empty, Columns ==
// Sizes[0] (OptionError otherwise).
std::vector<float> LayerOutputsOfRows(const SavedNetwork& net, const RowMatrix& x, int layer);

// The classifier's answer for every row: its output layer and Decide's verdict over
// classCount classes with rejectThreshold.
struct RowDecisions {
    std::vector<float> Outputs;   // Rows x classCount
    std::vector<int> Winner;
    std::vector<float> Uncertainty;
    std::vector<unsigned char> Rejected;
};
// Requires: as LayerOutputsOfRows, and an output layer of classCount neurons (OptionError otherwise).
RowDecisions DecisionsOfRows(const SavedNetwork& net, const RowMatrix& x, int classCount, float rejectThreshold);

// The distance of every query row to every fitted row by `metric` (an item index of
// "Metric"), as a recognition run measures an image against a candidate: Rows(query) x
// Rows(fitted). The metric network's items need metricNet (the distance is minus its output
// with the query as first and the fitted row as second image). Requires: rows of one length
// (and the layout metricNet was trained for); OptionError otherwise.
std::vector<float> DistancesOfRows(int metric, float l0Threshold, const RowMatrix& query, const RowMatrix& fitted,
                               const SavedNetwork* metricNet);
