#include "experiments/methods.h"

#include "experiments/lab.h"
#include "experiments/metrics.h"
#include "facedb/item_table.h"

namespace {

// The networks of the row's Trains flags, each with its own Init NN and Learn All.
bool TrainNetworks(const MethodRow& row, MethodTraining& training) {
    for (NetworkRole role : MethodNetworks(row, training.Metric()))
        if (!training.TrainNetwork(role)) return false;
    return true;
}

// Every qualifying image, the image itself included, at its distance under the chosen metric.
// Within a recognition run a plain metric's distances come from the run's blocks; otherwise a
// plain metric runs its function over all candidates, and the metric network goes through
// MetricDistance, which also answers 0 for an image without components or an unknown metric.
int NearestImages(Lab& lab, int c, int s, bool trainingOnly) {
    if (const float* row = lab.Distances.Row(c, s, trainingOnly)) {
        const std::vector<ImageRef>& candidates = lab.Distances.Candidates();
        const int n = static_cast<int>(candidates.size());
        if (lab.CandidateListWanted())
            for (int k = 0; k < n; ++k) lab.CandidateList[k] = Candidate{row[k], candidates[k].Class, candidates[k].Sample, 0};
        return n;
    }
    const CFaceDB& db = lab.FaceDB;
    const float* x = lab.NetInput.At(c, s);
    const int m = lab.NetInput.VectorLength;
    const MetricRow* metric = FindMetric(lab.MetricIndex);
    const PlainDistanceFunction distance = metric != nullptr && x != nullptr ? metric->Distance : nullptr;
    int n = 0;
    for (int i = 0; i < db.ClassCount; ++i)
        for (int j = 0; j < db.Classes[i].SampleCount; ++j) {
            if (trainingOnly && !db.Classes[i].Samples[j].Training) continue;
            float value;
            if (distance != nullptr) {
                const float* y = lab.NetInput.At(i, j);
                value = y != nullptr ? distance(x, y, m, lab.L0Threshold) : 0.0f;
            } else {
                value = lab.MetricDistance(c, s, i, j);
            }
            lab.CandidateList[n++] = Candidate{value, i, j, 0};
        }
    return n;
}

// Every class at minus the classifier's output for it, all carrying its decision.
int RankedClasses(Lab& lab, int c, int s, bool) {
    CMLP1& mlp = lab.MLP;
    mlp.SetInput(c, s);
    mlp.Forward();
    mlp.Decide();
    int n = 0;
    for (int i = 0; i < lab.FaceDB.ClassCount; ++i)
        lab.CandidateList[n++] = Candidate{-mlp.Outputs[mlp.LastLayer][i], i, 0, mlp.Rejected};
    return n;
}

// A baseline learns as Learn All teaches it in the window: from the training pictures at once.
bool TrainBaseline(const MethodRow&, MethodTraining& training) { return training.Session().LearnAllClick(); }

// Every picture the baseline was trained on, at its distance.
int BaselineCandidates(Lab& lab, int c, int s, bool) { return lab.FillBaselineCandidates(c, s); }

using K = CandidateKind;

// Columns: text, index, trains NPCA, the classifier, the metric network; candidates, label,
// help, train, fill candidates, baseline.
constexpr MethodRow Rows[] = {
    {"NPCA + Metric", MethodNpcaMetric, true, false, true, K::Images, "(NPCA + %s metric)",
     "NPCA's main components compared by the metric with every\ncandidate image; nothing is rejected", TrainNetworks,
     NearestImages, NoBaseline},
    {"NPCA + MLP", MethodNpcaMlp, true, true, false, K::Classes, "(NPCA + MLP)",
     "NPCA's main components classified by the classifier (MLP),\nwith rejection", TrainNetworks, RankedClasses,
     NoBaseline},
    {"MLP", MethodMlp, false, true, false, K::Classes, "(MLP)",
     "the input vectors classified by the classifier, with rejection", TrainNetworks, RankedClasses, NoBaseline},
    {"Eigenfaces", MethodEigenfaces, false, false, false, K::TrainedImages, "(Eigenfaces)",
     "OpenCV's Eigenfaces of the pictures at the loaded scale: the\n"
     "nearest training picture in the space of their principal\ncomponents",
     TrainBaseline, BaselineCandidates, BaselineEigenfaces},
    {"Fisherfaces", MethodFisherfaces, false, false, false, K::TrainedImages, "(Fisherfaces)",
     "OpenCV's Fisherfaces of the pictures at the loaded scale: the\n"
     "nearest training picture along the persons' linear\ndiscriminants",
     TrainBaseline, BaselineCandidates, BaselineFisherfaces},
    {"LBPH", MethodLbph, false, false, false, K::TrainedImages, "(LBPH)",
     "OpenCV's local binary pattern histograms of the pictures at\n"
     "the loaded scale: the nearest training picture by the\nchi-square distance",
     TrainBaseline, BaselineCandidates, BaselineLbph},
};

constexpr bool EveryRowHasItsFunctions() {
    for (const MethodRow& row : Rows)
        if (row.Train == nullptr || row.FillCandidates == nullptr) return false;
    return true;
}

// A baseline trains no network of the workbench, and compares with the pictures it learned.
constexpr bool BaselinesAreApart() {
    for (const MethodRow& row : Rows) {
        const bool trainsNetwork = row.TrainsNpca || row.TrainsClassifier || row.TrainsMetricNetwork;
        if ((row.Baseline != NoBaseline) != (row.Candidates == CandidateKind::TrainedImages)) return false;
        if (row.Baseline != NoBaseline && trainsNetwork) return false;
    }
    return true;
}
static_assert(IndexesInOrder<MethodRow>(Rows), "row i of the methods must have index i");
static_assert(EveryRowHasItsFunctions(), "a method needs its Train and FillCandidates");
static_assert(BaselinesAreApart(), "a baseline trains no network and compares with its trained pictures");

}  // namespace

std::span<const MethodRow> MethodTable() { return Rows; }

const MethodRow* FindMethod(int index) { return RowAt<MethodRow>(Rows, index); }

const MethodRow& MethodOf(int index) {
    const MethodRow* row = FindMethod(index);
    return row != nullptr ? *row : Rows[0];
}

const std::vector<const char*>& MethodTexts() {
    static const std::vector<const char*> texts = RowTexts<MethodRow>(Rows);
    return texts;
}

std::string MethodUnavailableText(const MethodRow& row) {
    return IsBaseline(row) ? BaselineUnavailableText() : std::string();
}

std::vector<NetworkRole> MethodNetworks(const MethodRow& row, int metric) {
    std::vector<NetworkRole> roles;
    if (row.TrainsNpca) roles.push_back(RoleRecirculation);
    if (row.TrainsClassifier) roles.push_back(RoleClassifier);
    if (row.TrainsMetricNetwork && IsNetworkMetric(metric)) roles.push_back(RoleMetric);
    return roles;
}
