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
// A plain metric runs its function over all candidates; the metric network goes through
// MetricDistance, which also answers 0 for an image without components or an unknown metric.
int NearestImages(Lab& lab, int c, int s, bool trainingOnly) {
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

using K = CandidateKind;

// Columns: text, index, trains NPCA, the classifier, the metric network; candidates, label,
// help, train, fill candidates.
constexpr MethodRow Rows[] = {
    {"NPCA + Metric", MethodNpcaMetric, true, false, true, K::Images, "(NPCA + %s metric)",
     "NPCA's main components compared by the metric with every\ncandidate image; nothing is rejected", TrainNetworks,
     NearestImages},
    {"NPCA + MLP", MethodNpcaMlp, true, true, false, K::Classes, "(NPCA + MLP)",
     "NPCA's main components classified by the classifier (MLP),\nwith rejection", TrainNetworks, RankedClasses},
    {"MLP", MethodMlp, false, true, false, K::Classes, "(MLP)",
     "the input vectors classified by the classifier, with rejection", TrainNetworks, RankedClasses},
};

constexpr bool EveryRowHasItsFunctions() {
    for (const MethodRow& row : Rows)
        if (row.Train == nullptr || row.FillCandidates == nullptr) return false;
    return true;
}
static_assert(IndexesInOrder<MethodRow>(Rows), "row i of the methods must have index i");
static_assert(EveryRowHasItsFunctions(), "a method needs its Train and FillCandidates");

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

std::vector<NetworkRole> MethodNetworks(const MethodRow& row, int metric) {
    std::vector<NetworkRole> roles;
    if (row.TrainsNpca) roles.push_back(RoleRecirculation);
    if (row.TrainsClassifier) roles.push_back(RoleClassifier);
    if (row.TrainsMetricNetwork && IsNetworkMetric(metric)) roles.push_back(RoleMetric);
    return roles;
}
