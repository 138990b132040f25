#pragma once
// The recognition methods: the items of "Method", one row each. A row gives the item's text
// and index, what the method trains (the recirculation network whose main components the rest
// reads, the classifier, the metric network when a metric of it is chosen), how it names its
// candidates, the label of its summary line, its help text, and the two functions that do its
// work: Train (what an experiment run does to train it) and FillCandidates (the recognition of
// one image). Every list of methods (the window's radio group, the command line's items and
// help, the Python module, saved networks' messages) and every question of the kind "does this
// method read main components" is read from this table.
//
// A method need not be one of the networks: a row with none of the Trains flags, its own Train
// and its own FillCandidates is recognised by every run as the network methods are. The
// classical baselines are such rows: their work is done by the engine a program registers
// (experiments/baseline_engine.h), and without one they are listed as unavailable.
// Saved networks and scripts hold methods by index: a row is appended, never inserted.
//
// Requires: nothing. Ensures: row i of MethodTable() has Index i.

#include <span>
#include <vector>

#include <string>

#include "experiments/baseline_engine.h"
#include "experiments/network_file.h"

class Lab;

// Indexes of the items the code names.
enum MethodId : int {
    MethodNpcaMetric = 0,
    MethodNpcaMlp = 1,
    MethodMlp = 2,
    MethodEigenfaces = 3,
    MethodFisherfaces = 4,
    MethodLbph = 5,
};

// What a method's candidates for an image are.
enum class CandidateKind {
    Images,    // every qualifying image with its distance, the image itself among them; nothing is rejected
    Classes,   // every class with minus its score, all carrying the method's rejection of the image
    // every image the method was trained on with its distance, the image itself among them when
    // it was; each rejected unless its distance is below the method's threshold
    TrainedImages,
};

// What a method's training asks of the run that trains it.
class MethodTraining {
public:
    virtual ~MethodTraining() = default;
    // Init NN and Learn All of the network of `role`, as a user would in the window; false when
    // a step was refused (its text is the run's refusal).
    virtual bool TrainNetwork(NetworkRole role) = 0;
    // The metric item chosen.
    virtual int Metric() const = 0;
    // The session the method trains in.
    virtual Lab& Session() = 0;
};

struct MethodRow {
    const char* Text;            // the item text
    int Index;
    bool TrainsNpca;             // NPCA first; what follows reads its main components (NetInput)
    bool TrainsClassifier;       // MLP ranks the classes and rejects
    bool TrainsMetricNetwork;    // the metric network, when the chosen metric is one of its items
    CandidateKind Candidates;
    const char* Label;           // of the summary line; "%s" stands for the chosen metric's item text
    const char* Help;
    // Trains what the method recognises with; false when a step was refused.
    bool (*Train)(const MethodRow& row, MethodTraining& training);
    // Fills lab.CandidateList for image (c, s) (only training images with trainingOnly) and
    // returns how many it wrote. Requires: what the method reads is ready. (A method whose
    // distances come from the run's own rows, lab.Distances, leaves the list to the run when
    // lab.CandidateListWanted() is false: its entries are then the row's.)
    int (*FillCandidates)(Lab& lab, int c, int s, bool trainingOnly);
    int Baseline;                // the classical baseline the row runs (BaselineId), or NoBaseline
};

std::span<const MethodRow> MethodTable();
// The row of an index; nullptr outside the table.
const MethodRow* FindMethod(int index);
// The row of an index, the first row for an index outside the table.
const MethodRow& MethodOf(int index);
// The item texts in index order.
const std::vector<const char*>& MethodTexts();

// The networks the method recognises with under `metric`, in the order they are trained
// (what a saved network file holds for it).
std::vector<NetworkRole> MethodNetworks(const MethodRow& row, int metric);
// Whether the method's candidates are classes, ranked with a rejection.
inline bool RanksClasses(const MethodRow& row) { return row.Candidates == CandidateKind::Classes; }
// Whether the method's candidates are images (its answer names the nearest one).
inline bool ComparesImages(const MethodRow& row) { return row.Candidates != CandidateKind::Classes; }
// Whether the method is a classical baseline.
inline bool IsBaseline(const MethodRow& row) { return row.Baseline != NoBaseline; }
// "" when the method can run in this program; otherwise why not (a baseline without an engine).
std::string MethodUnavailableText(const MethodRow& row);
// Whether the classifier reads the input vectors themselves (its first layer is image-sized).
inline bool ClassifiesInputs(const MethodRow& row) { return row.TrainsClassifier && !row.TrainsNpca; }
