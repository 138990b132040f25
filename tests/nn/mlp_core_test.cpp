// The layered network core: initialisation (draw order, constant layers, limits), the
// adaptive step, the learning schedule and the skip rules, measured through the classifier.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "facedb/random.h"
#include "nn/mlp1.h"
#include "nn/nn_test_db.h"

namespace {

std::unique_ptr<CMLP1> MakeClassifier(NnTestDb& t, int layerCount, int hidden1 = 0, int hidden2 = 0) {
    auto net = std::make_unique<CMLP1>();
    net->Inputs = &t.Inputs;
    net->LayerCount = layerCount;
    net->PendingSizes[1] = hidden1;
    net->PendingSizes[2] = hidden2;
    return net;
}

class InitDrawOrder : public ::testing::TestWithParam<bool> {};

// The first weights of a seed follow the documented draws: uniform = sign then magnitude,
// bell-shaped = magnitude then sign; row by row, then input by input.
TEST_P(InitDrawOrder, FirstWeightsFollowTheDraws) {
    auto t = std::make_unique<NnTestDb>(3, 2, 5, 1);
    auto net = MakeClassifier(*t, 2);
    net->GaussInit = GetParam();
    net->InitRange = 0.5f;
    net->InitWidth = 0.25f;
    SeedRandom(42);
    net->Init();
    ASSERT_TRUE(net->Ready);
    const std::uint64_t afterInit = RandomState();

    SeedRandom(42);
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 5; ++k) {
            float expected;
            if (GetParam()) {
                const int r = Random15();
                const float s = (Random15() & 1) ? 1.0f : -1.0f;
                expected = static_cast<float>(s * 0.5f * std::exp(-0.5 * std::sqrt(r / (32767.0 * 0.25))));
            } else {
                const float s = (Random15() & 1) ? 1.0f : -1.0f;
                expected = Random15() * (s * 0.5f) / 32767.0f;
            }
            EXPECT_FLOAT_EQ(net->Weights[1][j][k], expected) << "j=" << j << " k=" << k;
        }
    EXPECT_EQ(RandomState(), afterInit) << "two draws per weight, nothing else";
}

INSTANTIATE_TEST_SUITE_P(UniformAndGauss, InitDrawOrder, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Gauss" : "Uniform"); });

TEST(MlpInit, SameSeedSameWeightsBitForBit) {
    auto t = std::make_unique<NnTestDb>(4, 3, 11, 2);
    auto a = MakeClassifier(*t, 4, 7, 5);
    auto b = MakeClassifier(*t, 4, 7, 5);
    a->GaussInit = b->GaussInit = 1;
    SeedRandom(123);
    a->Init();
    SeedRandom(123);
    b->Init();
    EXPECT_EQ(AllWeights(*a), AllWeights(*b));
    SeedRandom(124);
    b->Init();
    EXPECT_NE(AllWeights(*a), AllWeights(*b));
}

// Two layers with ConstFirstLayer: layer 1 is the output layer; all weights start at 0 and
// no random number is drawn; the first update moves weight (j, k) by -eta * (0 - t_j) * x_k.
TEST(MlpInit, ConstFirstLayerOnTwoLayers) {
    auto t = std::make_unique<NnTestDb>(3, 2, 6, 2);
    auto net = MakeClassifier(*t, 2);
    net->ConstFirstLayer = 1;
    SeedRandom(5);
    net->Init();
    EXPECT_EQ(RandomState(), 5u) << "a constant layer draws nothing";
    for (float w : AllWeights(*net)) EXPECT_EQ(w, 0.0f);

    net->SetInput(1, 0);
    net->Forward();
    for (int j = 0; j < 3; ++j) EXPECT_EQ(net->Outputs[1][j], 0.0f);
    net->UpdateWeights();
    const float* x = t->Inputs.Vectors[1][0];
    float b = 0.0f;
    for (int k = 0; k < 6; ++k) b += x[k] * x[k];
    const float eta = 1.0f / (1.0f + b);   // A = C = 3 with every delta of size 1
    for (int j = 0; j < 3; ++j) {
        const float target = j == 1 ? 1.0f : -1.0f;
        for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(net->Weights[1][j][k], eta * target * x[k]);
    }
}

TEST(MlpInit, BothConstantLayersMakeTrainingWithoutEffect) {
    auto t = std::make_unique<NnTestDb>(3, 4, 8, 3);
    auto net = MakeClassifier(*t, 3, 5);
    net->ConstFirstLayer = net->ConstLastLayer = 1;
    net->ConstStep = 0;
    net->AdaptStep = 0;   // a plain step would move any weight that received an error term
    net->StepFrom = 0.7f;
    SeedRandom(9);
    net->Init();
    net->Learn(5);
    for (float w : AllWeights(*net)) EXPECT_EQ(w, 0.0f);
    net->SetInput(0, 0);
    net->Forward();
    for (int j = 0; j < 5; ++j) EXPECT_EQ(net->Outputs[1][j], 0.0f);
}

// Saturated outputs (exactly +1 or -1) have error term 0: they add nothing to the adaptive
// sums (no 0/0), and a layer whose error terms are all 0 gets step 0.
TEST(MlpUpdate, SaturatedOutputsGiveZeroStep) {
    auto t = std::make_unique<NnTestDb>(3, 1, 1, 1);
    auto net = MakeClassifier(*t, 2);
    net->Init();
    t->Inputs.Vectors[0][0][0] = 1.0f;
    net->Weights[1][0][0] = 20.0f;    // tanh(20) rounds to 1: the right answer
    net->Weights[1][1][0] = 20.0f;    // +1 where -1 is taught: wrong, but saturated
    net->Weights[1][2][0] = -20.0f;
    net->WeightsChanged();
    net->SetInput(0, 0);
    net->Forward();
    ASSERT_EQ(net->Outputs[1][0], 1.0f);
    ASSERT_EQ(net->Outputs[1][1], 1.0f);
    net->UpdateWeights();
    for (int j = 0; j < 3; ++j) EXPECT_EQ(net->Delta[1][j], 0.0f);
    EXPECT_EQ(net->Weights[1][0][0], 20.0f);
    EXPECT_EQ(net->Weights[1][1][0], 20.0f);
    EXPECT_EQ(net->Weights[1][2][0], -20.0f);

    // One unsaturated output: only its weight moves, and nothing becomes NaN.
    net->Weights[1][2][0] = 0.5f;
    net->WeightsChanged();
    net->Forward();
    net->UpdateWeights();
    EXPECT_EQ(net->Weights[1][0][0], 20.0f);
    EXPECT_EQ(net->Weights[1][1][0], 20.0f);
    EXPECT_LT(net->Weights[1][2][0], 0.5f);
    EXPECT_FALSE(std::isnan(net->Weights[1][2][0]));
}

TEST(MlpLearn, ZeroOrNegativeLoopsOnlySetTheStep) {
    auto t = std::make_unique<NnTestDb>(3, 2, 4, 2);
    auto net = MakeClassifier(*t, 2);
    net->Init();
    const auto before = AllWeights(*net);
    for (int loops : {0, -3}) {
        net->Step = 0.123f;
        net->StepFrom = 0.7f;
        const std::uint64_t state = RandomState();
        StatusLog log;
        log.Attach(*net);
        net->Learn(loops);
        EXPECT_EQ(net->Step, 0.7f);
        EXPECT_EQ(RandomState(), state) << "no shuffle";
        EXPECT_TRUE(log.Lines.empty());
        EXPECT_EQ(AllWeights(*net), before);
    }
}

// ConstStep 0, From 0.7, To 0.01, 100 loops: loop 1 trains with 0.69, loop 100 with 0.0069.
TEST(MlpLearn, StepScheduleFallsLinearly) {
    auto t = std::make_unique<NnTestDb>(2, 2, 3, 1);
    auto net = MakeClassifier(*t, 2);
    net->ConstStep = 0;
    net->StepFrom = 0.7f;
    net->StepTo = 0.01f;
    net->Init();
    std::vector<float> steps;   // the step of the previous loop, seen at the start of the next
    std::vector<std::string> titles;
    net->TitleHook = [&](const std::string& text) {
        titles.push_back(text);
        steps.push_back(net->Step);
    };
    StatusLog log;
    log.Attach(*net);
    net->Learn(100);
    ASSERT_EQ(steps.size(), 100u);
    EXPECT_NEAR(steps[1], 0.69f, 1e-6f);
    EXPECT_NEAR(net->Step, 0.0069f, 1e-7f);
    EXPECT_EQ(titles.front(), "1/100");
    EXPECT_EQ(titles.back(), "100/100");
    EXPECT_EQ(log.Lines.front(), "Learning all loop 1 ...");
    EXPECT_EQ(log.Lines.back(), "Learning all loop 100 ...");
}

// Learn trains on training images only, and on mirrored or negative ones only when asked:
// every trained image leaves its pattern in a constant-output network's weights.
struct SkipCase {
    const char* Name;
    bool Mirrored, Negative, UseMirrors, UseNegative, Trains;
};

class MlpSkipRules : public ::testing::TestWithParam<SkipCase> {};

TEST_P(MlpSkipRules, TrainsOnlyWhatTheFlagsAllow) {
    const SkipCase& p = GetParam();
    auto t = std::make_unique<NnTestDb>(2, 2, 3, 0);
    // The one training image: class 1, sample 0.
    t->Db.Classes[1].Samples[0].Training = 1;
    t->Db.Classes[1].Samples[0].Mirrored = p.Mirrored;
    t->Db.Classes[1].Negative = p.Negative;
    auto net = MakeClassifier(*t, 2);
    net->ConstFirstLayer = 1;
    net->UseMirrorImages = p.UseMirrors;
    net->UseNegativeClasses = p.UseNegative;
    net->Init();
    net->Learn(1);
    bool changed = false;
    for (float w : AllWeights(*net)) changed = changed || w != 0.0f;
    EXPECT_EQ(changed, p.Trains);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MlpSkipRules,
    ::testing::Values(SkipCase{"plain", false, false, false, false, true},
                      SkipCase{"mirrored_skipped", true, false, false, false, false},
                      SkipCase{"mirrored_used", true, false, true, false, true},
                      SkipCase{"negative_skipped", false, true, true, false, false},
                      SkipCase{"negative_used", false, true, true, true, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MlpForward, FreshNetworkInitialisesAndResetsTheOrder) {
    auto t = std::make_unique<NnTestDb>(5, 4, 6, 2);
    SeedRandom(77);
    t->Db.ShuffleTrainingOrder();
    auto net = MakeClassifier(*t, 3, 4);
    StatusLog log;
    log.Attach(*net);
    net->SetInput(2, 1);
    net->Forward();
    EXPECT_TRUE(net->Ready);
    EXPECT_EQ(net->Sizes[0], 6);
    EXPECT_EQ(net->Sizes[1], 4);
    EXPECT_EQ(net->Sizes[2], 5);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(t->Db.TrainingOrder[i].Class, i / 4);
        EXPECT_EQ(t->Db.TrainingOrder[i].Sample, i % 4);
    }
    ASSERT_EQ(log.Lines.size(), 2u);
    EXPECT_EQ(log.Lines[0], "Initializing MLP...");
    EXPECT_EQ(log.Lines[1], "MLP Init Done");
    // The outputs are those of the drawn weights.
    for (int j = 0; j < 5; ++j) EXPECT_NE(net->Outputs[2][j], 0.0f);
}

// A layer count changed since Init: the next Forward initialises again with matching sizes.
TEST(MlpForward, ChangedLayerCountInitialisesAgain) {
    auto t = std::make_unique<NnTestDb>(3, 2, 6, 2);
    auto net = MakeClassifier(*t, 3, 4);
    net->Init();
    net->LayerCount = 2;
    net->SetInput(0, 0);
    net->Forward();
    EXPECT_TRUE(net->Ready);
    EXPECT_EQ(net->LastLayer, 1);
    EXPECT_EQ(net->Sizes[1], 3);
    EXPECT_EQ(net->Weights[2][0], nullptr);
    net->UpdateWeights();   // runs on the new sizes only
    EXPECT_EQ(net->Sizes[2], 0);
}

struct LimitCase {
    const char* Name;
    int LayerCount, Hidden, InputLength;
    const char* Text;
};

class MlpLimits : public ::testing::TestWithParam<LimitCase> {};

// Sizes beyond the fixed arrays are refused with a status text; the network stays not ready
// and every later operation runs without touching memory it does not own.
TEST_P(MlpLimits, InitRefusesAndStaysNotReady) {
    const LimitCase& p = GetParam();
    auto t = std::make_unique<NnTestDb>(3, 2, p.InputLength, 2);
    auto net = MakeClassifier(*t, 3, 4);
    net->Init();
    ASSERT_EQ(net->Ready, p.InputLength <= MaxNeurons);
    net->LayerCount = p.LayerCount;
    net->PendingSizes[1] = p.Hidden;
    StatusLog log;
    log.Attach(*net);
    net->Init();
    EXPECT_FALSE(net->Ready);
    EXPECT_TRUE(log.Contains(std::string("Cannot initialize MLP: ") + p.Text)) << log.Lines.back();
    EXPECT_FALSE(log.Contains("MLP Init Done"));
    net->SetInput(0, 0);
    net->Forward();
    net->UpdateWeights();
    net->Learn(2);
    EXPECT_FALSE(net->Ready);
    EXPECT_EQ(net->SampleError(0, 0), 0.0f);
    net->Decide();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MlpLimits,
    ::testing::Values(LimitCase{"six_layers", 6, 4, 5, "6 layers requested, 2 to 5 allowed"},
                      LimitCase{"one_layer", 1, 4, 5, "1 layers requested"},
                      LimitCase{"negative_layers", -2, 4, 5, "-2 layers requested"},
                      LimitCase{"huge_hidden", 3, 10305, 5, "layer 1 of 10305 neurons requested"},
                      LimitCase{"negative_hidden", 3, -1, 5, "layer 1 of -1 neurons requested"},
                      LimitCase{"huge_input", 3, 4, 10305, "input layer of 10305 neurons requested"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MlpLimits, LargestSizesAreAccepted) {
    auto t = std::make_unique<NnTestDb>(2, 1, MaxNeurons, 1);
    auto net = MakeClassifier(*t, 5, 3, 2);
    net->PendingSizes[3] = 2;
    net->Init();
    EXPECT_TRUE(net->Ready);
    EXPECT_EQ(net->Sizes[0], MaxNeurons);
    net->SetInput(1, 0);
    net->Forward();
    net->UpdateWeights();
}

TEST(MlpMeanError, AveragesTheMarkedImagesAndIsZeroWithoutAny) {
    auto t = std::make_unique<NnTestDb>(3, 4, 5, 0);   // no training image at all
    auto net = MakeClassifier(*t, 2);
    net->Init();
    EXPECT_EQ(net->MeanError(1), 0.0f);
    float total = 0.0f;
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 4; ++s) total += net->SampleError(c, s);
    EXPECT_FLOAT_EQ(net->MeanError(0), total / 12.0f);
    TheFaceDB = nullptr;
    EXPECT_EQ(net->MeanError(0), 0.0f);
}

// SampleError is half the squared output error, before the derivative is applied.
TEST(MlpSampleError, HalfTheSquaredOutputError) {
    auto t = std::make_unique<NnTestDb>(3, 1, 4, 1);
    auto net = MakeClassifier(*t, 2);
    net->Init();
    const float e = net->SampleError(1, 0);
    float expected = 0.0f;
    for (int j = 0; j < 3; ++j) {
        const float d = net->Outputs[1][j] - (j == 1 ? 1.0f : -1.0f);
        EXPECT_EQ(net->Delta[1][j], d);
        expected += d * d;
    }
    EXPECT_EQ(e, 0.5f * expected);
}

}  // namespace

namespace {

class InitialWeightDraw : public ::testing::TestWithParam<bool> {};

// The weight-noise plot's draws are the network's: the same seed gives Init's weights bit
// for bit, row by row.
TEST_P(InitialWeightDraw, MatchesInitBitForBit) {
    auto t = std::make_unique<NnTestDb>(3, 2, 5, 1);
    auto net = MakeClassifier(*t, 2);
    net->GaussInit = GetParam();
    net->InitRange = 0.3f;
    net->InitWidth = 0.07f;
    SeedRandom(7);
    net->Init();
    ASSERT_TRUE(net->Ready);
    SeedRandom(7);
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 5; ++k) {
            const float w = DrawInitialWeight(GetParam(), 0.3f, 0.07f);
            EXPECT_EQ(std::memcmp(&w, &net->Weights[1][j][k], sizeof w), 0) << "j=" << j << " k=" << k;
        }
}

INSTANTIATE_TEST_SUITE_P(UniformAndGauss, InitialWeightDraw, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Gauss" : "Uniform"); });

}  // namespace
