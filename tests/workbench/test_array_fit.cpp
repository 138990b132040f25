// Networks trained on rows: the rows, marks and generator state a run of the workbench has
// after opening its database give that run's networks bit for bit, and its recognitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "case_names.h"
#include "facedb/random.h"
#include "cli/cli_fixtures.h"
#include "test_support.h"
#include "workbench/array_fit.h"
#include "workbench/experiment_run.h"
#include "workbench/image_vectors.h"
#include "workbench/option_text.h"

namespace {

using zarvik_test::TempDir;

std::string SyntheticDb(const TempDir& dir) { return SyntheticDatabase(dir, 5, 6); }

// The rows of a matrix with the classes and marks of the database they came from.
struct Rows {
    ImageMatrix M;
    int ClassCount = 0;
    // The matrix is built from a pointer into M.Values, so this Rows must stay alive, with Values
    // not resized, while the result's X is in use. Class and Training are assigned as whole
    // vectors.
    LabelledRows Labelled() const {
        LabelledRows r;
        r.X = RowMatrix{M.Values.data(), M.Rows, M.Columns};
        r.Class = M.ClassIndex;
        r.ClassCount = ClassCount;
        r.Training = M.Training;
        return r;
    }
};

// What a run opened: every image's input, and the generator's state before any training.
struct Opened {
    Rows Input;
    std::uint64_t State = 0;
};

// Runs the experiment with InputsOnly set and takes the inputs and the generator state in the
// Inspect callback. The tests that compare with a run call this first and RunToTheEnd afterwards
// with the same settings; their fixed seed is what lets the second run start from the state
// captured here.
Opened OpenAsARun(SettingValues values) {
    Opened o;
    RunRequest request;
    request.InputsOnly = true;
    request.Inspect = [&](Workbench& wb) {
        o.Input.M = VectorsOf(wb.FaceDB, *wb.ChosenInput());
        o.Input.ClassCount = wb.FaceDB.ClassCount;
        // Read inside the callback because the function takes no workbench: it tells where the
        // generator stands at the moment of the call, and later draws would move it.
        o.State = RandomState();
    };
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so do not
    // compile in a function that returns one.
    EXPECT_EQ(RunExperiment(ReadExperimentSettings(values), request).Status, RunStatus::Done);
    return o;
}

// What a whole run trained and recognised.
struct Trained {
    SavedNetwork Mlp, Npca, Metric;
    Rows Components;
    RecognitionRecords Records;
};

// Goes through the complete run and copies what the tests compare out of the workbench while the
// callback still has it. The three networks are told apart by the role given to
// SavedNetwork::From.
Trained RunToTheEnd(const SettingValues& values) {
    Trained t;
    RunRequest request;
    request.Inspect = [&](Workbench& wb) {
        // A method trains only some of the networks, so each is saved only when Ready; the others
        // stay default-constructed and a test must not compare them.
        if (wb.MLP.Ready) t.Mlp = SavedNetwork::From(wb.MLP, RoleClassifier, 0);
        if (wb.NPCA.Ready) t.Npca = SavedNetwork::From(wb.NPCA, RoleRecirculation, wb.NPCA.HiddenCount);
        if (wb.NNMetric.Ready) t.Metric = SavedNetwork::From(wb.NNMetric, RoleMetric, wb.NNMetric.PairMode);
        // Taken from NetInput, not from ChosenInput as in OpenAsARun. For the NPCA methods these
        // are expected to be the hidden outputs, which the fitted network has to reproduce.
        t.Components.M = VectorsOf(wb.FaceDB, wb.NetInput);
        t.Components.ClassCount = wb.FaceDB.ClassCount;
        t.Records = wb.Records;
    };
    const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), request);
    EXPECT_EQ(outcome.Status, RunStatus::Done) << outcome.Error;
    return t;
}

// Compares shape first, then bits. A failed ASSERT leaves only this helper, so the calling test
// goes on to its next line.
void ExpectSameNetwork(const SavedNetwork& fitted, const SavedNetwork& run) {
    ASSERT_EQ(fitted.LayerCount, run.LayerCount);
    for (int l = 0; l < run.LayerCount; ++l) EXPECT_EQ(fitted.Sizes[l], run.Sizes[l]) << "layer " << l;
    // Must hold before the memcmp below, which reads run.Weights.size() floats from both buffers.
    ASSERT_EQ(fitted.Weights.size(), run.Weights.size());
    // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different, and a
    // NaN with the same bits counts as equal.
    EXPECT_EQ(std::memcmp(fitted.Weights.data(), run.Weights.data(), sizeof(float) * run.Weights.size()), 0)
        << "the weights differ in their bits";
    EXPECT_EQ(fitted.Step, run.Step);
}

SettingValues With(SettingValues base, const std::string& db) {
    base["db"] = db;
    return base;
}

RowFit Fit(RowNetwork which, const SettingValues& options, const LabelledRows& rows, std::uint64_t state) {
    const RowFit fit = FitNetworkOnRows(which, options, rows, state);
    EXPECT_TRUE(fit.Done) << fit.Error;
    return fit;
}

// Run configures the whole experiment, Options the fit alone. Settings that act before training,
// such as seed, mirror, scale and split, belong in Run only, because their effect is already in
// the rows, the marks or the state. A network option has to stand in both with the same value, or
// the two trainings differ.
struct SameAsRunCase {
    const char* Name;
    SettingValues Run;        // the run's settings besides the database
    RowNetwork Which;
    SettingValues Options;    // the same network options for the fit
};

class FitOnRows : public ::testing::TestWithParam<SameAsRunCase> {};

// Opens the database once for the inputs and once for the complete run, then trains from the
// captured rows and state without a workbench. Any extra or missing random draw on either side
// shows up as different weights.
TEST_P(FitOnRows, GivesTheRunsNetworkAndItsState) {
    TempDir dir("zarvik-array-fit");
    const std::string db = SyntheticDb(dir);
    const SameAsRunCase& c = GetParam();
    const Opened opened = OpenAsARun(With(c.Run, db));
    const Trained run = RunToTheEnd(With(c.Run, db));
    const LabelledRows rows = opened.Input.Labelled();
    const RowFit fit = Fit(c.Which, c.Options, rows, opened.State);
    ExpectSameNetwork(fit.Network, c.Which == RowNetwork::Classifier ? run.Mlp : run.Npca);
    ASSERT_TRUE(fit.RmseTraining.has_value());
    if (c.Which == RowNetwork::Recirculation) {
        // The main components the run recognised with are the hidden outputs of the rows.
        const std::vector<float> components = LayerOutputsOfRows(fit.Network, rows.X, 1);
        // Guards the memcmp, which would otherwise read past the shorter buffer.
        ASSERT_EQ(components.size(), run.Components.M.Values.size());
        EXPECT_EQ(std::memcmp(components.data(), run.Components.M.Values.data(), sizeof(float) * components.size()), 0);
    }
}

// In the mirrored case, reject is repeated in the options while mirror and scale are not, since
// those two only shape the rows. Every case gives a seed, so that both openings of the database
// reach the same generator state.
const SameAsRunCase SameAsRunCases[] = {
    {"Classifier", {{"seed", "3"}, {"loops", "12"}}, RowNetwork::Classifier, {{"loops", "12"}}},
    {"ClassifierMirroredRejecting",
     {{"seed", "5"}, {"loops", "8"}, {"mirror", "on"}, {"reject", "0.4"}, {"scale", "1/8"}},
     RowNetwork::Classifier,
     {{"loops", "8"}, {"reject", "0.4"}}},
    {"ClassifierTwoHiddenLayersGauss",
     {{"seed", "9"}, {"loops", "6"}, {"layers", "3"}, {"layer1", "9"}, {"layer2", "4"}, {"gauss", "on"},
      {"width", "0.3"}, {"no-constant-step", "on"}, {"split", "50/50"}},
     RowNetwork::Classifier,
     {{"loops", "6"}, {"layers", "3"}, {"layer1", "9"}, {"layer2", "4"}, {"gauss", "on"}, {"width", "0.3"},
      {"no-constant-step", "on"}}},
    {"Recirculation",
     {{"seed", "2"}, {"method", "NPCA + Metric"}, {"npca-hidden", "7"}, {"npca-loops", "9"}},
     RowNetwork::Recirculation,
     {{"npca-hidden", "7"}, {"npca-loops", "9"}}},
    {"RecirculationOwnSteps",
     {{"seed", "11"}, {"method", "NPCA + Metric"}, {"npca-hidden", "5"}, {"npca-loops", "6"}, {"step-from", "0.5"},
      {"range", "0.05"}, {"no-adaptive-step", "on"}},
     RowNetwork::Recirculation,
     {{"npca-hidden", "5"}, {"npca-loops", "6"}, {"step-from", "0.5"}, {"range", "0.05"}, {"no-adaptive-step", "on"}}},
};
INSTANTIATE_TEST_SUITE_P(Networks, FitOnRows, ::testing::ValuesIn(SameAsRunCases), zarvik_test::ByName());

// The fit gets no reject option here; the threshold is given to DecisionsOfRows instead. The
// comparison with a run that had reject 0.3 therefore also requires that the threshold leaves the
// trained weights alone.
TEST(FitOnRows, DecisionsAreTheRunsVerdicts) {
    TempDir dir("zarvik-array-decide");
    const SettingValues settings = {{"db", SyntheticDb(dir)}, {"seed", "6"}, {"loops", "10"}, {"reject", "0.3"}};
    const Opened opened = OpenAsARun(settings);
    const Trained run = RunToTheEnd(settings);
    const LabelledRows rows = opened.Input.Labelled();
    const RowFit fit = Fit(RowNetwork::Classifier, {{"loops", "10"}}, rows, opened.State);
    const RowDecisions d = DecisionsOfRows(fit.Network, rows.X, rows.ClassCount, 0.3f);
    ASSERT_FALSE(run.Records.empty());
    int rejected = 0;
    for (const RecognitionRecord& r : run.Records) {
        // Row of image (class, sample): the rows are in the database's order.
        int row = 0;
        while (opened.Input.M.ClassIndex[static_cast<std::size_t>(row)] != r.Class) ++row;
        // The loop stopped at the first row of the class, so adding the sample number reaches the
        // image. This needs the rows of a class to be adjacent and in sample order: if class 2
        // starts at row 12, its sample 4 is row 16.
        row += r.Sample;
        const auto i = static_cast<std::size_t>(row);
        EXPECT_EQ(d.Winner[i], r.Winner);
        EXPECT_EQ(d.Uncertainty[i], r.Uncertainty);
        EXPECT_EQ(d.Rejected[i] != 0, r.Rejected);
        // Outputs holds ClassCount values per row, one row after another: with 5 classes, row 7
        // and winner 2 give index 37.
        EXPECT_EQ(d.Outputs[i * static_cast<std::size_t>(rows.ClassCount) + static_cast<std::size_t>(r.Winner)],
                  r.MaxResponse);
        rejected += r.Rejected ? 1 : 0;
    }
    EXPECT_GT(rejected, 0) << "a threshold that rejects nothing tests no rejection";
}

// The metric method recognising against training images only: the nearest training row by
// the metric, through the recirculation network (and the metric network) trained on rows.
struct MetricCase {
    const char* Name;
    const char* Metric;
    // Has to denote the same metric as the text above, since the run is configured by the text and
    // DistancesOfRows by this number.
    int Index;
    SettingValues Extra;   // for the run and for the metric network's fit
};

class MetricOnRows : public ::testing::TestWithParam<MetricCase> {};

// Repeats the run in stages: recirculation network, components, metric network where the metric
// has one, then distances to the training rows. Each stage takes the result of the one before, so
// a mismatch in the weights points to training and a mismatch in the distances alone to measuring.
TEST_P(MetricOnRows, NearestTrainingRowIsTheRunsAnswer) {
    TempDir dir("zarvik-array-metric");
    const MetricCase& c = GetParam();
    SettingValues settings = {{"db", SyntheticDb(dir)},   {"seed", "4"},           {"method", "NPCA + Metric"},
                              {"metric", c.Metric},       {"npca-hidden", "6"},    {"npca-loops", "8"},
                              {"candidates", "training"}, {"l0", "0.02"}};
    for (const auto& [k, v] : c.Extra) settings[k] = v;
    const Opened opened = OpenAsARun(settings);
    const Trained run = RunToTheEnd(settings);
    // The options repeat npca-hidden and npca-loops from the settings above and must change
    // together with them, as must the literal 6 used below as the row width.
    const RowFit npca = Fit(RowNetwork::Recirculation, {{"npca-hidden", "6"}, {"npca-loops", "8"}},
                            opened.Input.Labelled(), opened.State);
    const std::vector<float> components = LayerOutputsOfRows(npca.Network, opened.Input.Labelled().X, 1);
    LabelledRows rows = opened.Input.Labelled();
    // Only the values are replaced. Classes and marks still fit because the components keep the
    // row order, and the components vector has to outlive this view.
    rows.X = RowMatrix{components.data(), rows.X.Rows, 6};

    const SavedNetwork* metricNet = nullptr;
    // Declared outside the if because metricNet may point into it until the distances are
    // computed.
    RowFit metric;
    if (IsNetworkMetric(c.Index)) {
        SettingValues options = {{"metric", c.Metric}};
        for (const auto& [k, v] : c.Extra) options[k] = v;
        // Training starts from the state the recirculation fit left behind, as the run trains the
        // two networks one after the other. Starting from opened.State would repeat random numbers
        // already used.
        metric = Fit(RowNetwork::Metric, options, rows, npca.StateAfter);
        ExpectSameNetwork(metric.Network, run.Metric);
        metricNet = &metric.Network;
    }
    // The training rows are the candidates, in the database's order.
    std::vector<float> fitted;
    std::vector<int> fittedClass;
    for (int i = 0; i < rows.X.Rows; ++i)
        if (rows.Training[static_cast<std::size_t>(i)]) {
            // Candidates are packed 6 floats each, and fittedClass grows in step, so candidate k
            // has its class at index k.
            fitted.insert(fitted.end(), rows.X.Row(i), rows.X.Row(i) + 6);
            fittedClass.push_back(rows.Class[static_cast<std::size_t>(i)]);
        }
    const RowMatrix candidates{fitted.data(), static_cast<int>(fittedClass.size()), 6};
    // The 0.02 has to equal the l0 setting above. The last argument stays null for metrics that
    // use no network.
    const std::vector<float> d = DistancesOfRows(c.Index, 0.02f, rows.X, candidates, metricNet);
    ASSERT_FALSE(run.Records.empty());
    for (const RecognitionRecord& r : run.Records) {
        int row = 0;
        while (rows.Class[static_cast<std::size_t>(row)] != r.Class) ++row;
        row += r.Sample;
        // One distance per candidate for each row: with 15 candidates, row 4 starts at index 60.
        const float* di = d.data() + static_cast<std::size_t>(row) * fittedClass.size();
        // The first of the smallest, as the run's ordering of equal values leaves it.
        const auto best = std::min_element(di, di + fittedClass.size()) - di;
        EXPECT_EQ(di[best], r.Distance) << c.Metric << " row " << row;
        EXPECT_EQ(fittedClass[static_cast<std::size_t>(best)], r.Winner) << c.Metric << " row " << row;
    }
}

const MetricCase MetricCases[] = {
    {"Euclidian", "Euclidian", MetricEuclidian, {}},
    {"L0", "L0", MetricL0, {}},
    {"Hamming", "Hamming", MetricHamming, {}},
    {"Chess", "Chess", MetricChess, {}},
    {"Cosine", "Cosine", 8, {}},
    {"NetworkWithDifference", "NN + diff", MetricNNDiff, {{"layers", "2"}, {"layer1", "5"}, {"loops", "4"}}},
    {"NetworkOnAbsoluteDifference", "NN - abs only", MetricNNAbsOnly, {{"loops", "3"}}},
};
INSTANTIATE_TEST_SUITE_P(Metrics, MetricOnRows, ::testing::ValuesIn(MetricCases), zarvik_test::ByName());

// Splits a trained network at its hidden layer and checks that the second half, fed with the
// components, gives the same bits as the whole. No second run is compared, so the settings need no
// seed.
TEST(FitOnRows, LayerOfTwoGivesTheReconstructionFromComponents) {
    TempDir dir("zarvik-array-inverse");
    const SettingValues settings = {{"db", SyntheticDb(dir)}, {"method", "NPCA + Metric"}, {"npca-loops", "4"}};
    const Opened opened = OpenAsARun(settings);
    const LabelledRows rows = opened.Input.Labelled();
    const RowFit npca = Fit(RowNetwork::Recirculation, {{"npca-loops", "4"}}, rows, opened.State);
    const std::vector<float> components = LayerOutputsOfRows(npca.Network, rows.X, 1);
    const std::vector<float> reconstruction = LayerOutputsOfRows(npca.Network, rows.X, 2);
    // The output layer alone, run on the components.
    SavedNetwork back;
    back.LayerCount = 2;
    back.Sizes[0] = npca.Network.Sizes[1];
    back.Sizes[1] = npca.Network.Sizes[2];
    // The weights of the first layer come first, one for each pair of input and hidden neuron: 3
    // inputs and 2 hidden neurons would put the output layer's weights at index 6.
    const std::size_t first = static_cast<std::size_t>(npca.Network.Sizes[0]) * static_cast<std::size_t>(back.Sizes[0]);
    back.Weights.assign(npca.Network.Weights.begin() + static_cast<std::ptrdiff_t>(first), npca.Network.Weights.end());
    const std::vector<float> again =
        LayerOutputsOfRows(back, RowMatrix{components.data(), rows.X.Rows, back.Sizes[0]}, 1);
    ASSERT_EQ(again.size(), reconstruction.size());
    EXPECT_EQ(std::memcmp(again.data(), reconstruction.data(), sizeof(float) * again.size()), 0);
}

TEST(FitOnRows, StopEndsTheTrainingAtTheNextLoop) {
    const std::vector<float> x = {0.1f, 0.2f, -0.3f, 0.4f, 0.0f, -0.1f};
    LabelledRows rows;
    rows.X = RowMatrix{x.data(), 3, 2};
    rows.Class = {0, 1, 1};
    rows.ClassCount = 2;
    int asked = 0;
    // The callback answers true at its third call, and the expected message names loop 3, so it is
    // asked once per loop, after the loop's work. The marks are left empty, which the complete fit
    // below shows to be accepted.
    const RowFit stopped =
        FitNetworkOnRows(RowNetwork::Classifier, {{"loops", "50"}}, rows, 1, [&] { return ++asked >= 3; });
    EXPECT_FALSE(stopped.Done);
    EXPECT_TRUE(stopped.Interrupted);
    EXPECT_EQ(stopped.Error, "MLP stopped after loop 3 of 50");
    const RowFit whole = FitNetworkOnRows(RowNetwork::Classifier, {{"loops", "50"}}, rows, 1, [] { return false; });
    EXPECT_TRUE(whole.Done) << whole.Error;
}

struct BadRowsCase {
    const char* Name;
    RowNetwork Which;
    SettingValues Options;
    int Rows, Columns;
    // Empty means class 0 for every row; a case that fills it gives one value per row.
    std::vector<int> Class;
    int ClassCount;
    std::vector<unsigned char> Training;
    float Poison;   // written into value 0 of row 0 when not 0
    const char* Says;
};

class BadRows : public ::testing::TestWithParam<BadRowsCase> {};

TEST_P(BadRows, AreRefusedBeforeAnythingIsTrained) {
    const BadRowsCase& c = GetParam();
    std::vector<float> x(static_cast<std::size_t>(c.Rows) * static_cast<std::size_t>(std::max(c.Columns, 1)), 0.25f);
    // NaN compares unequal to zero, so it is written as well. A poisoned case needs at least one
    // row for x[0] to exist.
    if (c.Poison != 0.0f) x[0] = c.Poison;
    LabelledRows rows;
    rows.X = RowMatrix{x.data(), c.Rows, c.Columns};
    rows.Class = c.Class.empty() ? std::vector<int>(static_cast<std::size_t>(c.Rows), 0) : c.Class;
    rows.ClassCount = c.ClassCount;
    rows.Training = c.Training;
    try {
        // OptionError is the expected way out. FAIL records a failure when the call returns
        // normally.
        FitNetworkOnRows(c.Which, c.Options, rows, 1);
        FAIL() << "not refused";
    } catch (const OptionError& e) {
        EXPECT_NE(e.Message.find(c.Says), std::string::npos) << e.Message;
    }
}

// Each case spoils one thing and keeps the rest acceptable, so the message can only come from that
// thing. The too wide case uses a single row to keep its buffer small. In ClassOutsideTheCount,
// class 2 is one past the last of two classes, and row 1 is the one named.
const BadRowsCase BadRowsCases[] = {
    {"OptionOfAnotherNetwork", RowNetwork::Classifier, {{"npca-hidden", "4"}}, 2, 3, {}, 1, {}, 0.0f,
     "option --npca-hidden does not apply to this network"},
    {"OptionOfNoNetwork", RowNetwork::Recirculation, {{"seed", "4"}}, 2, 3, {}, 1, {}, 0.0f,
     "option --seed does not apply"},
    {"BadValue", RowNetwork::Classifier, {{"loops", "many"}}, 2, 3, {}, 1, {}, 0.0f,
     "option --loops: expected an integer"},
    {"PlainMetricTrainsNothing", RowNetwork::Metric, {{"metric", "Chess"}}, 2, 3, {}, 1, {}, 0.0f,
     "measures without a network"},
    {"NoRows", RowNetwork::Classifier, {}, 0, 3, {}, 1, {}, 0.0f, "the rows hold no values"},
    {"ClassOutsideTheCount", RowNetwork::Classifier, {}, 2, 3, {0, 2}, 2, {}, 0.0f, "row 1: class 2 outside 0..1"},
    {"NoClass", RowNetwork::Classifier, {}, 2, 3, {}, 0, {}, 0.0f, "no class"},
    {"RowsWiderThanALayer", RowNetwork::Recirculation, {}, 1, MaxNeurons + 1, {}, 1, {}, 0.0f,
     "a network layer takes at most"},
    {"NotANumber", RowNetwork::Classifier, {}, 2, 3, {}, 1, {}, std::numeric_limits<float>::quiet_NaN(),
     "row 0, value 0 is not a finite number"},
    {"Infinite", RowNetwork::Recirculation, {}, 2, 3, {}, 1, {}, std::numeric_limits<float>::infinity(),
     "is not a finite number"},
    {"NoTrainingRow", RowNetwork::Classifier, {}, 2, 3, {}, 1, {0, 0}, 0.0f, "no row is marked for training"},
    {"MarksOfAnotherLength", RowNetwork::Classifier, {}, 2, 3, {}, 1, {1}, 0.0f, "one value per row"},
};
INSTANTIATE_TEST_SUITE_P(Refusals, BadRows, ::testing::ValuesIn(BadRowsCases), zarvik_test::ByName());

TEST(FitOnRows, RunsRefuseNetworksThatDoNotFit) {
    SavedNetwork net;
    net.LayerCount = 2;
    net.Sizes[0] = 3;
    net.Sizes[1] = 2;
    net.Weights.assign(5, 0.1f);
    // Three inputs and two outputs need 3 * 2 = 6 weights, with none added for a bias.
    EXPECT_EQ(SavedNetworkProblem(net), "5 weights, the layers need 6");
    net.Weights.assign(6, 0.1f);
    net.Weights[4] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(SavedNetworkProblem(net), "weight 4 is not a finite number");
    // Makes the network valid again, so the exceptions below come from the rows or the class
    // count.
    net.Weights[4] = 0.0f;
    EXPECT_EQ(SavedNetworkProblem(net), "");
    const std::vector<float> x(8, 0.5f);
    // Rows of 4 values do not fit 3 inputs; in the next line the width fits but 3 classes do not
    // match 2 outputs. The last call fits and gives 2 rows of 2 outputs, 4 values.
    EXPECT_THROW(LayerOutputsOfRows(net, RowMatrix{x.data(), 2, 4}, 1), OptionError);
    EXPECT_THROW(DecisionsOfRows(net, RowMatrix{x.data(), 2, 3}, 3, 1.0f), OptionError);
    EXPECT_EQ(LayerOutputsOfRows(net, RowMatrix{x.data(), 2, 3}, 1).size(), 4u);
}

}  // namespace
