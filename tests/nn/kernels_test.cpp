// The fast kernels (several neurons side by side) against the scalar reference written
// straight from the formulas: outputs, error terms and weights equal bit for bit, for layer
// sizes around and between the lane width, every step-flag combination, and whole learning
// runs with shuffles, schedule and skip rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "facedb/random.h"
#include "nn/mlp1.h"
#include "nn/mlp_reference.h"
#include "nn/nn_test_db.h"
#include "nn/npca.h"

namespace {

bool SameBits(const float* a, const std::vector<float>& b) {
    return b.empty() || std::memcmp(a, b.data(), sizeof(float) * b.size()) == 0;
}

struct KernelCase {
    std::vector<int> Sizes;   // input, hidden..., outputs (= classes)
    bool AdaptStep, ConstStep;
};

std::string CaseName(const ::testing::TestParamInfo<KernelCase>& info) {
    std::string name;
    for (int s : info.param.Sizes) name += std::to_string(s) + "_";
    name += info.param.AdaptStep ? "adapt" : "plain";
    name += info.param.ConstStep ? "_const" : "_sched";
    return name;
}

class FastEqualsReference : public ::testing::TestWithParam<KernelCase> {
protected:
    void SetUp() override {
        const KernelCase& p = GetParam();
        const int classes = p.Sizes.back();
        Db = std::make_unique<NnTestDb>(classes, 3, p.Sizes.front(), 2, 1000 + classes);
        // Some mirrored and negative images so that the skip rules matter.
        Db->Db.Classes[0].Samples[1].Mirrored = 1;
        if (classes > 2) Db->Db.Classes[classes - 1].Negative = 1;
        Net = std::make_unique<CMLP1>();
        Net->Inputs = &Db->Inputs;
        Net->LayerCount = static_cast<int>(p.Sizes.size());
        for (std::size_t i = 1; i + 1 < p.Sizes.size(); ++i) Net->PendingSizes[i] = p.Sizes[i];
        Net->AdaptStep = p.AdaptStep;
        Net->ConstStep = p.ConstStep;
        Net->StepFrom = 0.3f;
        Net->StepTo = 0.01f;
        Net->InitRange = 0.4f;   // large enough for hidden outputs far from 0
        SeedRandom(31);
        Net->Init();
        Ref.CopyFrom(*Net);
    }
    std::unique_ptr<NnTestDb> Db;
    std::unique_ptr<CMLP1> Net;
    ReferenceMLP Ref;
};

TEST_P(FastEqualsReference, OneStepBitForBit) {
    const int last = Net->LastLayer;
    std::vector<float> target(static_cast<std::size_t>(Net->Sizes[last]));
    for (int c = 0; c < Db->Db.ClassCount; ++c) {
        Net->Step = Ref.Step = 0.25f;
        Net->SetInput(c, 0);
        Net->Forward();
        Ref.Forward(Db->Inputs.Vectors[c][0]);
        for (int l = 1; l <= last; ++l)
            ASSERT_TRUE(SameBits(Net->Outputs[l], Ref.Out[l])) << "outputs of layer " << l;
        for (int j = 0; j < Net->Sizes[last]; ++j) target[j] = j == c ? 1.0f : -1.0f;
        Net->UpdateWeights();
        Ref.UpdateWeights(target.data());
        for (int l = 1; l <= last; ++l)
            ASSERT_TRUE(SameBits(Net->Delta[l], Ref.Delta[l])) << "error terms of layer " << l;
        ASSERT_TRUE(Ref.SameWeights(*Net)) << "after the update for class " << c;
    }
}

TEST_P(FastEqualsReference, LearningRunBitForBit) {
    const std::uint64_t state = RandomState();
    Net->Learn(4);
    SetRandomState(state);
    Db->Db.ResetTrainingOrder();   // as Init left it for the network
    ReferenceLearnClassifier(Ref, Db->Inputs, Db->Db, 4, Net->StepFrom, Net->StepTo, Net->UseMirrorImages,
                             Net->UseNegativeClasses);
    EXPECT_TRUE(Ref.SameWeights(*Net));
    EXPECT_EQ(Net->Step, Ref.Step);
    // The forward copy followed every update: the outputs still agree.
    Net->SetInput(0, 2);
    Net->Forward();
    Ref.Forward(Db->Inputs.Vectors[0][2]);
    const int last = Net->LastLayer;
    EXPECT_TRUE(SameBits(Net->Outputs[last], Ref.Out[last]));
}

std::vector<KernelCase> Cases() {
    const std::vector<std::vector<int>> shapes = {
        {1, 1},      {7, 3},          {8, 8},          {9, 17},        {33, 5, 4},   {16, 1, 2},
        {100, 31, 7}, {13, 9, 10, 3}, {5, 40, 33, 9, 6}, {257, 0, 5},   {0, 3, 2},    {644, 30, 40},
    };
    std::vector<KernelCase> cases;
    for (const auto& s : shapes)
        for (int flags = 0; flags < 4; ++flags) cases.push_back({s, (flags & 1) != 0, (flags & 2) != 0});
    // A few random shapes as well, fixed by the generator's seed.
    std::mt19937 gen(2024);
    for (int i = 0; i < 6; ++i) {
        std::vector<int> s = {1 + static_cast<int>(gen() % 300)};
        const int hidden = static_cast<int>(gen() % 3);
        for (int h = 0; h < hidden; ++h) s.push_back(1 + static_cast<int>(gen() % 70));
        s.push_back(2 + static_cast<int>(gen() % 48));
        cases.push_back({s, (i & 1) != 0, (i & 2) != 0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, FastEqualsReference, ::testing::ValuesIn(Cases()), CaseName);

// The recirculation network's symmetric start goes through the forward copy as well.
TEST(FastEqualsReferenceNpca, SymmetricInitThenTraining) {
    auto db = std::make_unique<NnTestDb>(3, 2, 37, 2);
    auto npca = std::make_unique<CNPCA>();
    npca->Inputs = &db->Inputs;
    npca->HiddenCount = 11;
    npca->SymmetricInit = 1;
    npca->InitRange = 0.3f;
    npca->Init();
    ReferenceMLP ref;
    ref.CopyFrom(*npca);
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 2; ++s) {
            npca->SetInput(c, s);
            npca->Forward();
            npca->UpdateWeights();
            ref.Forward(db->Inputs.Vectors[c][s]);
            ref.UpdateWeights(db->Inputs.Vectors[c][s]);
            ASSERT_TRUE(ref.SameWeights(*npca));
        }
}

}  // namespace

namespace {

// The rows shown by grids and painters are current whenever a progress hook runs: the
// snapshot taken at the start of loop 3 equals the weights after two whole loops.
TEST(RowsDuringLearning, CurrentWhenTheHooksRun) {
    auto db = std::make_unique<NnTestDb>(4, 3, 29, 2);
    std::vector<float> atHook, afterTwo;
    for (int run = 0; run < 2; ++run) {
        auto net = std::make_unique<CMLP1>();
        net->Inputs = &db->Inputs;
        net->LayerCount = 3;
        net->PendingSizes[1] = 6;
        SeedRandom(8);
        net->Init();
        if (run == 0) {
            net->TrainingProgressHook = [&](int n, int) {
                if (n == 2) atHook = AllWeights(*net);
            };
            net->Learn(3);
        } else {
            net->Learn(2);
            afterTwo = AllWeights(*net);
        }
    }
    ASSERT_FALSE(atHook.empty());
    EXPECT_EQ(atHook, afterTwo);
}

}  // namespace
