// The classifier: its decision with rejection, and the error terms of own, other and
// negative classes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "nn/mlp1.h"
#include "nn/nn_test_db.h"

namespace {

// Uncertainty is the distance between the outputs and the ideal answer (1 for the winner, -1
// elsewhere), divided by sqrt(4 * classes). Rejected expects true only when that value exceeds
// Threshold, so equality is accepted.
struct DecideCase {
    const char* Name;
    std::vector<float> Outputs;
    float Threshold;
    int Winner;
    float Uncertainty;
    bool Rejected;
};

class MlpDecide : public ::testing::TestWithParam<DecideCase> {};

TEST_P(MlpDecide, WinnerUncertaintyAndRejection) {
    const DecideCase& p = GetParam();
    const int classes = static_cast<int>(p.Outputs.size());
    // The class count fixes the size of the output layer, so each case gets a database with as
    // many classes as it lists outputs. Declared before the network, it also outlives the pointer
    // stored in Inputs.
    auto t = std::make_unique<NnTestDb>(classes, 1, 3, 1);
    auto net = std::make_unique<CMLP1>();
    net->Inputs = &t->Inputs;
    net->Init();
    // Writing the outputs directly, with no Forward, makes the decision independent of the random
    // weights that Init drew.
    for (int i = 0; i < classes; ++i) net->Outputs[net->LastLayer][i] = p.Outputs[i];
    net->RejectThreshold = p.Threshold;
    EXPECT_EQ(net->Decide(), p.Rejected);
    EXPECT_EQ(net->Rejected, p.Rejected);
    EXPECT_EQ(net->Winner, p.Winner);
    EXPECT_NEAR(net->Uncertainty, p.Uncertainty, 1e-6);
}

// In clear_answer each output misses its ideal by 0.1, giving sqrt(0.03) / sqrt(12) = 0.05, well
// under 0.5. With four outputs at -1 only the winner is wrong, by 2, giving 2 / sqrt(16) = 0.5:
// rejected at 0.4, accepted at 0.5. On a tie the lowest index wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, MlpDecide,
    ::testing::Values(
        DecideCase{"clear_answer", {0.9f, -0.9f, -0.9f}, 0.5f, 0, std::sqrt(0.03f) / std::sqrt(12.0f), false},
        DecideCase{"perfect_answer", {-1.0f, 1.0f, -1.0f}, 0.0f, 1, 0.0f, false},
        DecideCase{"ties_go_to_class_0", {0.3f, 0.3f, 0.3f}, 1.0f, 0, std::sqrt(0.49f + 2 * 1.69f) / std::sqrt(12.0f), false},
        DecideCase{"tie_for_the_lead", {-0.5f, 0.7f, 0.7f}, 1.0f, 1, std::sqrt(0.25f + 0.09f + 2.89f) / std::sqrt(12.0f), false},
        DecideCase{"all_minus_one_rejected", {-1.0f, -1.0f, -1.0f, -1.0f}, 0.4f, 0, 0.5f, true},
        DecideCase{"all_minus_one_accepted_at_equal", {-1.0f, -1.0f, -1.0f, -1.0f}, 0.5f, 0, 0.5f, false},
        DecideCase{"single_class", {-1.0f}, 0.99f, 0, 1.0f, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// No classes: nothing can be recognised; a defined answer instead of 0 / 0.
TEST(MlpDecideEmpty, NoClassesGiveARejectionNotNaN) {
    auto t = std::make_unique<NnTestDb>(0, 0, 3, 0);
    auto net = std::make_unique<CMLP1>();
    net->Inputs = &t->Inputs;
    net->Init();
    EXPECT_TRUE(net->Ready);
    EXPECT_EQ(net->Sizes[net->LastLayer], 0);
    EXPECT_TRUE(net->Decide());
    EXPECT_EQ(net->Winner, 0);
    EXPECT_EQ(net->Uncertainty, 1.0f);
    // Even without a current database, Decide must still reject and leave a real number in
    // Uncertainty.
    TheFaceDB = nullptr;
    EXPECT_TRUE(net->Decide());
    EXPECT_FALSE(std::isnan(net->Uncertainty));
}

struct TargetCase {
    const char* Name;
    bool Negative, UseNegative;
    std::vector<float> Targets;   // for CurClass = 1 of three classes
};

class MlpOutputError : public ::testing::TestWithParam<TargetCase> {};

TEST_P(MlpOutputError, ErrorTermsAgainstTheTargets) {
    const TargetCase& p = GetParam();
    auto t = std::make_unique<NnTestDb>(3, 1, 2, 1);
    t->Db.Classes[1].Negative = p.Negative;
    auto net = std::make_unique<CMLP1>();
    net->Inputs = &t->Inputs;
    net->UseNegativeClasses = p.UseNegative;
    net->Init();
    net->CurClass = 1;
    // These values and their products with the targets are exact in binary, so the checks below
    // can compare with EXPECT_EQ.
    const float y[3] = {0.25f, -0.5f, 0.75f};
    for (int i = 0; i < 3; ++i) net->Outputs[1][i] = y[i];
    net->OutputError();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(net->Delta[1][i], y[i] - p.Targets[i]) << "output " << i;
    // Backward leaves the output terms scaled by the tanh derivative 1 - y * y. For own_class,
    // output 0 goes from 0.25 + 1 = 1.25 to 1.25 * 0.9375 = 1.171875.
    net->Backward();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(net->Delta[1][i], (y[i] - p.Targets[i]) * (1.0f - y[i] * y[i]));
}

// The target of class 1 drops to -1 only when the class is negative and the network uses negative
// classes; its raw error is then 0.5 instead of -1.5.
INSTANTIATE_TEST_SUITE_P(Cases, MlpOutputError,
                         ::testing::Values(TargetCase{"own_class", false, false, {-1.0f, 1.0f, -1.0f}},
                                           TargetCase{"negative_class_taught", true, true, {-1.0f, -1.0f, -1.0f}},
                                           TargetCase{"negative_flag_not_used", true, false, {-1.0f, 1.0f, -1.0f}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MlpInitSizes, LayersFromInputPanelAndClassCount) {
    auto t = std::make_unique<NnTestDb>(6, 2, 17, 1);
    auto net = std::make_unique<CMLP1>();
    EXPECT_EQ(net->LayerCount, 2);
    net->Inputs = &t->Inputs;
    net->LayerCount = 4;
    // Only hidden layers take their size from PendingSizes; Init sets the first layer from the
    // input length and the last from the class count.
    net->PendingSizes[1] = 30;
    net->PendingSizes[2] = 20;
    net->PendingSizes[4] = 99999;   // beyond the layer count: not used, not refused
    net->Init();
    ASSERT_TRUE(net->Ready);
    EXPECT_EQ(net->LastLayer, 3);
    EXPECT_EQ(net->Sizes[0], 17);
    EXPECT_EQ(net->Sizes[1], 30);
    EXPECT_EQ(net->Sizes[2], 20);
    EXPECT_EQ(net->Sizes[3], 6);
    EXPECT_EQ(net->Sizes[4], 0);
    // Weights between neighbouring layers only, with no bias terms: 510 + 600 + 120 = 1230.
    EXPECT_EQ(net->ConnectionCount(), 17 * 30 + 30 * 20 + 20 * 6);
}

}  // namespace
