// The recirculation network with its main components, and the metric network with its pair
// layouts, targets and random-pair learning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "facedb/random.h"
#include "nn/mlp_reference.h"
#include "nn/nn_metric.h"
#include "nn/nn_test_db.h"
#include "nn/npca.h"

namespace {

std::unique_ptr<CNPCA> MakeNpca(NnTestDb& t, int hidden) {
    auto npca = std::make_unique<CNPCA>();
    npca->Inputs = &t.Inputs;
    npca->HiddenCount = hidden;
    return npca;
}

TEST(Npca, SymmetricInitTransposesUntilTheFirstUpdate) {
    auto t = std::make_unique<NnTestDb>(2, 2, 644, 2);
    auto npca = MakeNpca(*t, 20);
    npca->SymmetricInit = 1;
    StatusLog log;
    log.Attach(*npca);
    npca->Init();
    ASSERT_TRUE(npca->Ready);
    EXPECT_EQ(npca->LayerCount, 3);
    EXPECT_EQ(npca->Sizes[0], 644);
    EXPECT_EQ(npca->Sizes[1], 20);
    EXPECT_EQ(npca->Sizes[2], 644);
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"Initializing NPCA...", "NPCA Init Done"}));
    for (int i = 0; i < 644; ++i)
        for (int j = 0; j < 20; ++j) ASSERT_EQ(npca->Weights[2][i][j], npca->Weights[1][j][i]);
    npca->SetInput(0, 0);
    npca->Forward();
    npca->UpdateWeights();
    int differing = 0;
    for (int i = 0; i < 644; ++i)
        for (int j = 0; j < 20; ++j) differing += npca->Weights[2][i][j] != npca->Weights[1][j][i];
    EXPECT_GT(differing, 0);
}

TEST(Npca, ErrorIsReconstructionMinusInput) {
    auto t = std::make_unique<NnTestDb>(1, 1, 9, 1);
    auto npca = MakeNpca(*t, 3);
    npca->InitRange = 0.5f;
    const float e = npca->SampleError(0, 0);
    float sum = 0.0f;
    for (int i = 0; i < 9; ++i) {
        const float d = npca->Outputs[2][i] - t->Inputs.Vectors[0][0][i];
        EXPECT_EQ(npca->Delta[2][i], d);
        sum += d * d;
    }
    EXPECT_EQ(e, 0.5f * sum);
}

TEST(MainComponents, ComputedOnceWhilePending) {
    auto t = std::make_unique<NnTestDb>(3, 4, 12, 2);
    auto npca = MakeNpca(*t, 5);
    StatusLog log;
    log.Attach(*npca);
    CClassSet<float> netInput(100);
    bool pending = true;
    EXPECT_TRUE(ComputeMainComponents(*npca, &t->Inputs, netInput, pending));
    EXPECT_FALSE(pending);
    EXPECT_FALSE(ComputeMainComponents(*npca, &t->Inputs, netInput, pending));
    EXPECT_EQ(log.Count("Calculating main components..."), 1);
    EXPECT_EQ(log.Lines.back(), "Calculating main components done");
    EXPECT_TRUE(log.Contains("NPCA Init Done")) << "a fresh network is initialised by its first Forward";
    EXPECT_EQ(netInput.VectorLength, 5);
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 4; ++s) {   // test images too
            npca->SetInput(c, s);
            npca->Forward();
            EXPECT_EQ(std::memcmp(netInput.Vectors[c][s], npca->Outputs[1], 5 * sizeof(float)), 0);
        }
}

// A hidden count changed on the panel after Init takes effect at the next Init: until then
// the components are the hidden outputs the network has, never values beyond its hidden layer.
TEST(MainComponents, FollowTheHiddenLayerOfTheLastInit) {
    auto t = std::make_unique<NnTestDb>(2, 2, 6, 2);
    auto npca = MakeNpca(*t, 3);
    npca->Init();
    npca->Outputs[1][3] = 0.75f;   // left over beyond the hidden layer
    npca->HiddenCount = 5;
    CClassSet<float> netInput(100);
    bool pending = true;
    ASSERT_TRUE(ComputeMainComponents(*npca, &t->Inputs, netInput, pending));
    EXPECT_EQ(netInput.VectorLength, 3);
    npca->SetInput(1, 1);
    npca->Forward();
    EXPECT_EQ(std::memcmp(netInput.Vectors[1][1], npca->Outputs[1], 3 * sizeof(float)), 0);
}

TEST(MainComponents, ZeroInputGivesZeroComponentsAndReconstruction) {
    auto t = std::make_unique<NnTestDb>(1, 2, 8, 2);
    std::memset(t->Inputs.Vectors[0][1], 0, 8 * sizeof(float));
    auto npca = MakeNpca(*t, 4);
    CClassSet<float> netInput(100);
    bool pending = true;
    ComputeMainComponents(*npca, &t->Inputs, netInput, pending);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(netInput.Vectors[0][1][j], 0.0f);
    npca->SetInput(0, 1);
    npca->Forward();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(npca->Outputs[2][i], 0.0f);
}

// Refusals keep the components as they were and the work pending.
TEST(MainComponents, RefusesWhatCannotWork) {
    auto t = std::make_unique<NnTestDb>(2, 2, 8, 2);
    CClassSet<float> netInput(7);
    netInput.Vectors[1][1][0] = 42.0f;
    struct Case {
        int Hidden;
        bool ReadItself;
        const char* Text;
    };
    for (const Case& c : {Case{4, true, "Cannot calculate main components"},
                          Case{MaxNeurons + 1, false, "Cannot initialize NPCA: layer 1 of 10305 neurons"}}) {
        auto npca = MakeNpca(*t, c.Hidden);
        StatusLog log;
        log.Attach(*npca);
        bool pending = true;
        EXPECT_FALSE(ComputeMainComponents(*npca, c.ReadItself ? &netInput : &t->Inputs, netInput, pending));
        EXPECT_TRUE(pending);
        EXPECT_TRUE(log.Contains(c.Text));
        EXPECT_EQ(netInput.VectorLength, 7);
        EXPECT_EQ(netInput.Vectors[1][1][0], 42.0f);
    }
}

// Pair layouts: x = (0.5, -0.2), y = (0.1, 0.3).
struct PairCase {
    int Mode;
    int Width;
    std::vector<float> Layer;   // Outputs[0] positions 0 .. 2n-1 or 3n-1
};

class MetricPairs : public ::testing::TestWithParam<PairCase> {};

// The pair layouts as the "Metric" box names them ("NN only" ... "NN - abs only").
std::string PairModeName(int mode) {
    static const char* const names[4] = {"NN_only", "NN_plus_diff", "NN_plus_abs", "NN_minus_abs_only"};
    return names[mode];
}

TEST_P(MetricPairs, InputLayerOfThePair) {
    const PairCase& p = GetParam();
    auto t = std::make_unique<NnTestDb>(2, 1, 2, 1);
    const float x[2] = {0.5f, -0.2f}, y[2] = {0.1f, 0.3f};
    std::memcpy(t->Inputs.Vectors[0][0], x, sizeof x);
    std::memcpy(t->Inputs.Vectors[1][0], y, sizeof y);
    auto net = std::make_unique<CNNMetric>();
    net->Inputs = &t->Inputs;
    net->PairMode = p.Mode;
    StatusLog log;
    log.Attach(*net);
    net->Init();
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"Initializing NNMetric...", "NNMetric Init Done"}));
    EXPECT_EQ(net->Sizes[0], p.Width);
    EXPECT_EQ(net->Sizes[net->LastLayer], 1);
    net->SetSecondInput(1, 0);
    net->SetInput(0, 0);
    for (std::size_t i = 0; i < p.Layer.size(); ++i) EXPECT_FLOAT_EQ(net->Outputs[0][i], p.Layer[i]) << "position " << i;
}

INSTANTIATE_TEST_SUITE_P(Modes, MetricPairs,
                         ::testing::Values(PairCase{0, 4, {0.5f, -0.2f, 0.1f, 0.3f}},
                                           PairCase{1, 6, {0.5f, -0.2f, 0.1f, 0.3f, 0.4f, -0.5f}},
                                           PairCase{2, 6, {0.5f, -0.2f, 0.1f, 0.3f, 0.4f, 0.5f}},
                                           PairCase{3, 2, {0.4f, 0.5f, 0.1f, 0.3f}}),
                         [](const auto& info) { return PairModeName(info.param.Mode); });

TEST(Metric, PlainMetricKeepsTheInputWidth) {
    auto t = std::make_unique<NnTestDb>(2, 1, 3, 1);
    auto net = std::make_unique<CNNMetric>();
    net->Inputs = &t->Inputs;
    net->PairMode = -2;
    net->PendingSizes[0] = 5;
    net->Init();
    EXPECT_EQ(net->Sizes[0], 5);
}

TEST(Metric, PairOfSameClassIsTaughtPlusOne) {
    auto t = std::make_unique<NnTestDb>(3, 2, 4, 2);
    auto net = std::make_unique<CNNMetric>();
    net->Inputs = &t->Inputs;
    net->Init();
    for (int second : {0, 1}) {   // the image itself, and another image of the person
        net->SetSecondInput(2, second);
        const float e = net->SampleError(2, 0);
        const float y = net->Outputs[1][0];
        EXPECT_FLOAT_EQ(e, 0.5f * (y - 1.0f) * (y - 1.0f));
    }
    net->SetSecondInput(1, 0);
    const float e = net->SampleError(2, 0);
    const float y = net->Outputs[1][0];
    EXPECT_FLOAT_EQ(e, 0.5f * (y + 1.0f) * (y + 1.0f));
}

TEST(Metric, InitRefusesALayoutBeyondTheInputArray) {
    auto t = std::make_unique<NnTestDb>(2, 1, 4000, 1);   // 3 x 4000 > 10304, 2 x 4000 fits
    auto net = std::make_unique<CNNMetric>();
    net->Inputs = &t->Inputs;
    net->PairMode = 1;
    StatusLog log;
    log.Attach(*net);
    net->Init();
    EXPECT_FALSE(net->Ready);
    EXPECT_TRUE(log.Contains("Cannot initialize NNMetric: a pair of 4000-value vectors needs 12000 input positions"));
    net->SetSecondInput(1, 0);   // the copies stop inside the array
    net->SetInput(0, 0);
    net->PairMode = 0;
    net->Init();
    EXPECT_TRUE(net->Ready);
    EXPECT_EQ(net->Sizes[0], 8000);
}

TEST(Metric, LearnTrainsOnRandomPairs) {
    auto t = std::make_unique<NnTestDb>(3, 3, 5, 2);
    auto net = std::make_unique<CNNMetric>();
    net->Inputs = &t->Inputs;
    net->StepFrom = 0.3f;
    SeedRandom(3);
    net->Init();
    const auto before = AllWeights(*net);
    StatusLog log;
    log.Attach(*net);
    net->Learn(2);
    EXPECT_NE(AllWeights(*net), before);
    EXPECT_EQ(net->Step, 1.0f) << "no schedule";
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"Learning all loop 1 ...", "Learning all loop 2 ..."}));
}

// Learn replayed on the scalar reference from the same generator state: per loop one pair per
// image of the database; each image a class drawn until it is Authorized, then a sample of it
// drawn until it is a training image, the first image's draws before the second's; the pair
// laid out by PairMode and taught +1 for one person, -1 otherwise; the step left at 1 (no
// schedule); mirrored images and Negative classes taken like any other.
class MetricLearnReplay : public ::testing::TestWithParam<int> {};

TEST_P(MetricLearnReplay, DrawsTheDocumentedPairsInOrder) {
    const int mode = GetParam();
    const int classes = 4, samples = 4, length = 3;
    auto t = std::make_unique<NnTestDb>(classes, samples, length, 2, 77);
    t->Db.Classes[1].Authorized = 0;          // never drawn
    t->Db.Classes[2].Negative = 1;            // drawn all the same
    t->Db.Classes[0].Samples[1].Mirrored = 1;
    t->Db.Classes[3].Samples[3].Training = 1;   // a training image after a test image
    auto net = std::make_unique<CNNMetric>();
    net->Inputs = &t->Inputs;
    net->PairMode = mode;
    net->LayerCount = 3;
    net->PendingSizes[1] = 4;
    net->InitRange = 0.5f;
    net->ConstStep = 0;   // the adaptive step times Step, which Learn leaves at 1
    net->StepFrom = 0.3f;
    net->StepTo = 0.1f;
    net->UseMirrorImages = 0;
    net->UseNegativeClasses = 0;
    SeedRandom(11);
    net->Init();
    ReferenceMLP ref;
    ref.CopyFrom(*net);
    const std::uint64_t state = RandomState();
    const int loops = 3;
    net->Learn(loops);
    const std::uint64_t after = RandomState();

    SetRandomState(state);
    const CFaceDB& db = t->Db;
    const int n = length;
    std::vector<float> input(static_cast<std::size_t>(mode == 1 || mode == 2 ? 3 * n : mode == 3 ? n : 2 * n));
    int positive = 0;
    for (int loop = 0; loop < loops; ++loop)
        for (int i = 0; i < classes * samples; ++i) {
            int c1, s1, c2, s2;
            do c1 = RandomIndex(classes);
            while (!db.Classes[c1].Authorized);
            do s1 = RandomIndex(samples);
            while (!db.Classes[c1].Samples[s1].Training);
            do c2 = RandomIndex(classes);
            while (!db.Classes[c2].Authorized);
            do s2 = RandomIndex(samples);
            while (!db.Classes[c2].Samples[s2].Training);
            const float* x = t->Inputs.Vectors[c1][s1];
            const float* y = t->Inputs.Vectors[c2][s2];
            for (int k = 0; k < n; ++k) {
                const float d = x[k] - y[k];
                if (mode == 3) {
                    input[k] = std::fabs(d);
                    continue;
                }
                input[k] = x[k];
                input[n + k] = y[k];
                if (mode == 1) input[2 * n + k] = d;
                if (mode == 2) input[2 * n + k] = std::fabs(d);
            }
            const std::vector<float> target(1, c1 == c2 ? 1.0f : -1.0f);
            positive += c1 == c2 ? 1 : 0;
            ref.Forward(input.data());
            ref.UpdateWeights(target.data());
        }
    EXPECT_EQ(RandomState(), after) << "the same number of draws";
    EXPECT_GT(positive, 0) << "the replay taught some pairs of one person";
    EXPECT_EQ(net->Step, 1.0f);
    EXPECT_TRUE(ref.SameWeights(*net));
}

INSTANTIATE_TEST_SUITE_P(PairModes, MetricLearnReplay, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return PairModeName(info.param); });

// On persons whose images lie close together, the "NN + abs" layout learns a usable distance:
// every test image is nearest to a training image of its own person. With "NN only" and
// "NN + diff" a network without hidden layers computes tanh(a.x + b.y) of the pair, so the
// ranking of the candidates y is the same for every query x: one person wins every query.
TEST(Metric, AbsLayoutLearnsADistanceWhileLinearLayoutsRankCandidatesAlike) {
    const int classes = 5, samples = 4, length = 4;
    auto t = std::make_unique<NnTestDb>(classes, samples, length, 3, 5);
    std::mt19937 gen(8);
    std::uniform_real_distribution<float> centre(-0.5f, 0.5f), noise(-0.03f, 0.03f);
    for (int c = 0; c < classes; ++c) {
        float middle[length];
        for (float& m : middle) m = centre(gen);
        for (int s = 0; s < samples; ++s)
            for (int k = 0; k < length; ++k) t->Inputs.Vectors[c][s][k] = middle[k] + noise(gen);
    }
    for (int mode : {2, 0, 1}) {
        auto net = std::make_unique<CNNMetric>();
        net->Inputs = &t->Inputs;
        net->PairMode = mode;
        SeedRandom(21);
        net->Init();
        net->Learn(300);
        int correct = 0;
        std::vector<int> winners;
        for (int c = 0; c < classes; ++c) {
            int best = -1;
            float bestOutput = -2.0f;
            for (int c2 = 0; c2 < classes; ++c2)
                for (int s2 = 0; s2 < 3; ++s2) {
                    net->SetSecondInput(c2, s2);
                    net->SetInput(c, 3);
                    net->Forward();
                    if (net->Outputs[1][0] > bestOutput) {
                        bestOutput = net->Outputs[1][0];
                        best = c2;
                    }
                }
            correct += best == c ? 1 : 0;
            winners.push_back(best);
        }
        if (mode == 2) {
            EXPECT_EQ(correct, classes) << "NN + abs";
        } else {
            EXPECT_EQ(std::count(winners.begin(), winners.end(), winners[0]), classes) << "mode " << mode;
        }
    }
}

// A database no pair can be drawn from is refused instead of drawing for ever.
struct RefuseCase {
    const char* Name;
    bool NoneAuthorized;
    const char* Text;
};

class MetricLearnRefuses : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(MetricLearnRefuses, WithAStatusTextAndNoChange) {
    const RefuseCase& p = GetParam();
    auto t = std::make_unique<NnTestDb>(3, 3, 5, 2);
    if (p.NoneAuthorized)
        for (int c = 0; c < 3; ++c) t->Db.Classes[c].Authorized = 0;
    else
        for (int s = 0; s < 3; ++s) t->Db.Classes[1].Samples[s].Training = 0;
    auto net = std::make_unique<CNNMetric>();
    net->Inputs = &t->Inputs;
    net->Init();
    const auto before = AllWeights(*net);
    StatusLog log;
    log.Attach(*net);
    net->Learn(3);
    EXPECT_EQ(AllWeights(*net), before);
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(log.Lines[0], p.Text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MetricLearnRefuses,
    ::testing::Values(RefuseCase{"no_class_authorized", true, "Cannot learn NNMetric: no class is authorized"},
                      RefuseCase{"authorized_without_training", false,
                                 "Cannot learn NNMetric: authorized class s2 has no training image"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
