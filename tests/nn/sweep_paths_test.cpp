// Every way the networks can run gives the same bits as the scalar reference: kernels 16, 8
// or 1 neuron(s) wide, each tanh path the processor has, one or two threads, updates applied
// in the next sweep over the weights (inside Learn) or at once (single steps). Also what a
// progress hook sees in the middle of learning, signed zeros, and the layer tanh on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "facedb/random.h"
#include "nn/mlp1.h"
#include "nn/mlp_reference.h"
#include "nn/nn_test_db.h"
#include "nn/npca.h"
#include "nn/vector_tanh.h"

namespace {

std::vector<float> Bits(const CMLP& net) { return AllWeights(net); }

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

std::vector<float> ReferenceWeights(const ReferenceMLP& ref) {
    std::vector<float> all;
    for (int l = 1; l < ref.LayerCount; ++l)
        for (int j = 0; j < ref.Sizes[l]; ++j) all.insert(all.end(), ref.W[l][j].begin(), ref.W[l][j].end());
    return all;
}

// A classifier with one hidden layer of `hidden` neurons on db's inputs, initialised from `seed`.
std::unique_ptr<CMLP1> OneHiddenLayer(NnTestDb& db, int hidden, unsigned seed) {
    auto net = std::make_unique<CMLP1>();
    net->Inputs = &db.Inputs;
    net->LayerCount = 3;
    net->PendingSizes[1] = hidden;
    SeedRandom(seed);
    net->Init();
    return net;
}

// Runs train() on net (learning `loops` loops in all), then as many loops of the reference
// from where net started (weights, random state, training order): the classifier's targets, or
// the input for the recirculation network. Returns the reference.
template <typename Train>
ReferenceMLP TrainBesideTheReference(CMLP& net, NnTestDb& db, int loops, Train train) {
    ReferenceMLP ref;
    ref.CopyFrom(net);
    const std::uint64_t state = RandomState();
    train();
    SetRandomState(state);
    db.Db.ResetTrainingOrder();
    if (dynamic_cast<const CNPCA*>(&net) != nullptr)
        ReferenceLearnReconstruction(ref, db.Inputs, db.Db, loops, net.StepFrom, net.StepTo, net.UseMirrorImages,
                                     net.UseNegativeClasses);
    else
        ReferenceLearnClassifier(ref, db.Inputs, db.Db, loops, net.StepFrom, net.StepTo, net.UseMirrorImages,
                                 net.UseNegativeClasses);
    return ref;
}

ReferenceMLP LearnBesideTheReference(CMLP& net, NnTestDb& db, int loops) {
    return TrainBesideTheReference(net, db, loops, [&] { net.Learn(loops); });
}

// After learning the column copies followed the rows: the outputs for image (c, s) are the
// reference's (its outputs of the last layer, bit for bit).
bool SameOutputsAsTheReference(CMLP& net, ReferenceMLP& ref, NnTestDb& db, int c, int s) {
    net.SetInput(c, s);
    net.Forward();
    ref.Forward(db.Inputs.Vectors[c][s]);
    const std::vector<float>& out = ref.Out[static_cast<std::size_t>(net.LastLayer)];
    return std::memcmp(net.Outputs[net.LastLayer], out.data(), sizeof(float) * out.size()) == 0;
}

// Runs with the given kernel width, tanh path and holding of updates inside Learn, and
// restores the defaults afterwards.
struct PathScope {
    PathScope(int lanes, TanhPath tanh, bool held = false) {
        Usable = SetKernelLanes(lanes) && ForceTanhPath(tanh) && SetHeldUpdates(held ? 1 : 0);
    }
    ~PathScope() {
        SetKernelLanes(0);
        ResetTanhPath();
        SetHeldUpdates(-1);
    }
    bool Usable = false;
};

struct PathCase {
    int Lanes;
    TanhPath Tanh;
    std::vector<int> Sizes;   // input, hidden..., outputs (= classes)
    bool Held = false;
};

std::string TanhName(TanhPath path) {
    switch (path) {
        case TanhPath::Scalar: return "ScalarTanh";
        case TanhPath::Lanes4: return "Lanes4Tanh";
        case TanhPath::Lanes8: return "Lanes8Tanh";
        case TanhPath::Guarded: return "GuardedTanh";
    }
    return "Tanh" + std::to_string(static_cast<int>(path));
}

std::string PathName(const ::testing::TestParamInfo<PathCase>& info) {
    std::string name = "lanes" + std::to_string(info.param.Lanes) + "_" + TanhName(info.param.Tanh);
    for (int s : info.param.Sizes) {
        name += '_';
        name += std::to_string(s);
    }
    return name + (info.param.Held ? "_held" : "");
}

class EveryPath : public ::testing::TestWithParam<PathCase> {};

// Whole learning runs (shuffles, adaptive step, schedule) through CMLP1::Learn, where every
// update waits for the next sweep over its weights, against the reference.
TEST_P(EveryPath, LearningMatchesTheReference) {
    const PathCase& p = GetParam();
    PathScope scope(p.Lanes, p.Tanh, p.Held);
    if (!scope.Usable) GTEST_SKIP() << "this processor lacks the path";
    const int classes = p.Sizes.back();
    auto db = std::make_unique<NnTestDb>(classes, 3, p.Sizes.front(), 2, 77);
    db->Db.Classes[0].Samples[1].Mirrored = 1;
    auto net = std::make_unique<CMLP1>();
    net->Inputs = &db->Inputs;
    net->LayerCount = static_cast<int>(p.Sizes.size());
    for (std::size_t i = 1; i + 1 < p.Sizes.size(); ++i) net->PendingSizes[i] = p.Sizes[i];
    net->ConstStep = 0;
    net->StepFrom = 0.5f;
    net->InitRange = 0.3f;
    SeedRandom(5);
    net->Init();
    ReferenceMLP ref = LearnBesideTheReference(*net, *db, 3);
    EXPECT_TRUE(SameBits(Bits(*net), ReferenceWeights(ref)));
    for (int c = 0; c < classes; ++c) ASSERT_TRUE(SameOutputsAsTheReference(*net, ref, *db, c, 2)) << "class " << c;
}

// The recirculation network (reconstruction error, wide output layer) one step at a time,
// where the updates land at once.
TEST_P(EveryPath, NpcaStepsMatchTheReference) {
    const PathCase& p = GetParam();
    PathScope scope(p.Lanes, p.Tanh, p.Held);
    if (!scope.Usable) GTEST_SKIP() << "this processor lacks the path";
    auto db = std::make_unique<NnTestDb>(2, 3, p.Sizes.front(), 3, 9);
    auto npca = std::make_unique<CNPCA>();
    npca->Inputs = &db->Inputs;
    npca->HiddenCount = p.Sizes[1];
    npca->InitRange = 0.2f;
    SeedRandom(11);
    npca->Init();
    ReferenceMLP ref;
    ref.CopyFrom(*npca);
    for (int round = 0; round < 2; ++round)
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 3; ++s) {
                npca->SetInput(c, s);
                npca->Forward();
                npca->UpdateWeights();
                ref.Forward(db->Inputs.Vectors[c][s]);
                ref.UpdateWeights(db->Inputs.Vectors[c][s]);
                ASSERT_TRUE(SameBits(Bits(*npca), ReferenceWeights(ref))) << "round " << round << " image " << c << "/" << s;
            }
}

std::vector<PathCase> PathCases() {
    std::vector<PathCase> cases;
    // The last: a wide second layer, which holds its updates in both copies.
    const std::vector<std::vector<int>> shapes = {{644, 30, 40}, {37, 11, 9}, {23, 17, 5, 3}, {5, 40, 33, 9, 6},
                                                  {60, 100, 120, 7}};
    for (int lanes : {16, 8, 1})
        for (TanhPath tanh : {TanhPath::Scalar, TanhPath::Lanes4, TanhPath::Lanes8, TanhPath::Guarded})
            for (const auto& s : shapes) cases.push_back({lanes, tanh, s});
    // Updates held inside Learn (written every other step), each kernel width.
    for (int lanes : {16, 8, 1})
        for (const auto& s : shapes) cases.push_back({lanes, TanhPath::Guarded, s, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath, ::testing::ValuesIn(PathCases()), PathName);

// The recirculation network through CMLP::Learn (updates waiting for the next sweeps, the
// backward sweep summing the step's terms of the output layer) against the reference, for
// hidden layers that fill 8, 16 and 24 lanes and one that fills none of them exactly; with
// 644 and 300 inputs the output layer is wide enough to hold its updates in both copies.
struct NpcaCase {
    int Lanes;
    int Inputs, Hidden;
    bool Held;
};

std::string NpcaName(const ::testing::TestParamInfo<NpcaCase>& info) {
    return "lanes" + std::to_string(info.param.Lanes) + "_" + std::to_string(info.param.Inputs) + "_" +
           std::to_string(info.param.Hidden) + (info.param.Held ? "_held" : "");
}

class NpcaLearning : public ::testing::TestWithParam<NpcaCase> {};

TEST_P(NpcaLearning, MatchesTheReference) {
    const NpcaCase& p = GetParam();
    PathScope scope(p.Lanes, TanhPath::Guarded, p.Held);
    ASSERT_TRUE(scope.Usable);
    auto db = std::make_unique<NnTestDb>(3, 3, p.Inputs, 2, 13);
    db->Db.Classes[1].Samples[0].Mirrored = 1;
    auto npca = std::make_unique<CNPCA>();
    npca->Inputs = &db->Inputs;
    npca->HiddenCount = p.Hidden;
    npca->InitRange = 0.2f;
    npca->ConstStep = 0;
    SeedRandom(17);
    npca->Init();
    ReferenceMLP ref = LearnBesideTheReference(*npca, *db, 3);
    EXPECT_TRUE(SameBits(Bits(*npca), ReferenceWeights(ref)));
    EXPECT_TRUE(SameOutputsAsTheReference(*npca, ref, *db, 2, 2));
}

std::vector<NpcaCase> NpcaCases() {
    std::vector<NpcaCase> cases;
    for (bool held : {false, true})
        for (int lanes : {16, 8, 1})
            for (const auto& shape :
                 std::vector<std::pair<int, int>>{{50, 20}, {37, 11}, {64, 8}, {30, 16}, {21, 24}, {644, 20}, {300, 20}})
                cases.push_back({lanes, shape.first, shape.second, held});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, NpcaLearning, ::testing::ValuesIn(NpcaCases()), NpcaName);

// A first layer large enough to be split between two threads: with Threads 2 the training
// splits it and ends with the reference's weights, as it does with one thread; for the
// classifier and the recirculation network, every kernel width.
struct SplitCase {
    int Lanes;
    bool Npca;
    bool Held = false;
};

std::string SplitName(const ::testing::TestParamInfo<SplitCase>& info) {
    return std::string(info.param.Npca ? "npca" : "classifier") + "_lanes" + std::to_string(info.param.Lanes) +
           (info.param.Held ? "_held" : "");
}

class TwoThreads : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TwoThreads, SplitTheFirstLayerAndMatchTheReference) {
    const SplitCase& p = GetParam();
    PathScope scope(p.Lanes, TanhPath::Guarded, p.Held);
    ASSERT_TRUE(scope.Usable);
    // 4200 inputs x 32 lanes: above the size from which the split pays.
    auto db = std::make_unique<NnTestDb>(3, 3, 4200, 2, 29);
    std::vector<float> weights[2];
    for (int threads : {1, 2}) {
        std::unique_ptr<CMLP> net;
        if (p.Npca) {
            auto npca = std::make_unique<CNPCA>();
            npca->HiddenCount = 30;
            net = std::move(npca);
        } else {
            auto classifier = std::make_unique<CMLP1>();
            classifier->LayerCount = 3;
            classifier->PendingSizes[1] = 30;
            net = std::move(classifier);
        }
        net->Inputs = &db->Inputs;
        net->InitRange = 0.05f;
        net->Threads = threads;
        SeedRandom(3);
        net->Init();
        const ReferenceMLP ref = LearnBesideTheReference(*net, *db, 2);
        EXPECT_EQ(net->LastSplit(), threads == 2 ? 16 : 0) << threads << " thread(s)";
        weights[threads - 1] = Bits(*net);
        EXPECT_TRUE(SameBits(weights[threads - 1], ReferenceWeights(ref))) << threads << " thread(s)";
    }
    EXPECT_TRUE(SameBits(weights[0], weights[1]));
}

INSTANTIATE_TEST_SUITE_P(Paths, TwoThreads,
                         ::testing::Values(SplitCase{16, false}, SplitCase{8, false}, SplitCase{1, false},
                                           SplitCase{16, true}, SplitCase{8, true}, SplitCase{16, false, true},
                                           SplitCase{16, true, true}),
                         SplitName);

// Threads changed between trainings of one network (the first layer laid out again for the
// next training): the same weights as the reference after all of them.
TEST(TwoThreadsBetweenTrainings, ChangingThreadsKeepsTheReferenceWeights) {
    auto db = std::make_unique<NnTestDb>(3, 3, 4200, 2, 31);
    auto net = OneHiddenLayer(*db, 30, 5);
    int splits = 0;
    ReferenceMLP ref = TrainBesideTheReference(*net, *db, 5, [&] {
        for (int threads : {2, 1, 2, 2, 1}) {
            net->Threads = threads;
            net->Learn(1);
            splits += net->LastSplit() > 0 ? 1 : 0;
        }
    });
    EXPECT_EQ(splits, 3);
    EXPECT_TRUE(SameBits(Bits(*net), ReferenceWeights(ref)));
    EXPECT_TRUE(SameOutputsAsTheReference(*net, ref, *db, 1, 2));
}

// A first layer below that size stays on one thread whatever Threads says.
TEST(TwoThreadsSmallLayer, StaysOnOneThread) {
    auto db = std::make_unique<NnTestDb>(3, 3, 644, 2, 29);
    auto net = OneHiddenLayer(*db, 30, 3);
    net->Threads = 2;
    net->Learn(1);
    EXPECT_EQ(net->LastSplit(), 0);
}

// A hook that runs the network in the middle of learning (as the demonstration's views do)
// sees what the reference has after the same loops, and does not change the training.
TEST(SweepDuringLearning, HookSeesTheReferenceAndChangesNothing) {
    auto db = std::make_unique<NnTestDb>(5, 3, 50, 2, 21);
    std::vector<std::vector<float>> seen;   // outputs of image (1, 2) at the start of each loop
    std::vector<float> withHook, withoutHook;
    for (int run = 0; run < 2; ++run) {
        auto net = OneHiddenLayer(*db, 7, 4);
        db->Db.ResetTrainingOrder();
        if (run == 0) {
            net->TrainingProgressHook = [&](int, int) {
                net->SetInput(1, 2);
                net->Forward();
                seen.emplace_back(net->Outputs[2], net->Outputs[2] + 5);
            };
        }
        net->Learn(4);
        (run == 0 ? withHook : withoutHook) = Bits(*net);
    }
    EXPECT_TRUE(SameBits(withHook, withoutHook));

    // The reference after n loops gives the outputs the hook saw at the start of loop n + 1.
    auto net = OneHiddenLayer(*db, 7, 4);
    db->Db.ResetTrainingOrder();
    ReferenceMLP ref;
    ref.CopyFrom(*net);
    ASSERT_EQ(seen.size(), 4u);
    for (int n = 0; n < 4; ++n) {
        ref.Forward(db->Inputs.Vectors[1][2]);
        EXPECT_TRUE(SameBits(seen[static_cast<std::size_t>(n)], ref.Out[2])) << "start of loop " << n + 1;
        ReferenceLearnClassifier(ref, db->Inputs, db->Db, 1, net->StepFrom, net->StepTo, net->UseMirrorImages,
                                 net->UseNegativeClasses);
    }
}

// A hook that gives the network an image in the middle of learning finds that image's input
// in Outputs[0], as a view drawing the input layer reads it.
TEST(SweepDuringLearning, HookFindsItsInputInTheInputLayer) {
    auto db = std::make_unique<NnTestDb>(3, 3, 30, 2, 5);
    auto net = OneHiddenLayer(*db, 5, 6);
    const int n = db->Inputs.VectorLength;
    int hooks = 0;
    net->TrainingProgressHook = [&](int, int) {
        net->SetInput(2, 1);
        net->Forward();
        EXPECT_EQ(std::memcmp(net->Outputs[0], db->Inputs.Vectors[2][1], sizeof(float) * static_cast<std::size_t>(n)), 0);
        ++hooks;
    };
    net->Learn(3);
    EXPECT_EQ(hooks, 3);
}

// Learn keeps each image's sum of squared inputs across loops; a hook that rewrites the input
// set between loops (and says so) makes it sum them again: the weights are the reference's,
// which reads the new values in the later loops.
TEST(SweepDuringLearning, InputsRewrittenBetweenLoopsAreSummedAgain) {
    auto db = std::make_unique<NnTestDb>(4, 3, 40, 2, 33);
    std::vector<float> original;
    const int n = db->Inputs.VectorLength;
    auto forEachVector = [&](auto visit) {
        for (int c = 0; c < db->Db.ClassCount; ++c)
            for (int s = 0; s < db->Db.Classes[c].SampleCount; ++s) visit(db->Inputs.Vectors[c][s]);
    };
    forEachVector([&](float* v) { original.insert(original.end(), v, v + n); });
    auto rewrite = [&] {
        forEachVector([&](float* v) {
            for (int k = 0; k < n; ++k) v[k] = 3.0f * v[k];
        });
        db->Inputs.Changed();
    };

    auto net = OneHiddenLayer(*db, 6, 8);
    db->Db.ResetTrainingOrder();
    ReferenceMLP ref;
    ref.CopyFrom(*net);
    const std::uint64_t state = RandomState();
    net->TrainingProgressHook = [&](int loop, int) {
        if (loop == 2) rewrite();
    };
    net->Learn(4);

    std::size_t at = 0;
    forEachVector([&](float* v) {
        std::memcpy(v, original.data() + at, sizeof(float) * static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
    });
    SetRandomState(state);
    db->Db.ResetTrainingOrder();
    for (int loop = 0; loop < 4; ++loop) {
        if (loop == 2) rewrite();
        ReferenceLearnClassifier(ref, db->Inputs, db->Db, 1, net->StepFrom, net->StepTo, net->UseMirrorImages,
                                 net->UseNegativeClasses);
    }
    EXPECT_TRUE(SameBits(Bits(*net), ReferenceWeights(ref)));
}

// Negative zeros among the weights and the inputs: -0 - e * (-0) is +0 for e > 0, so a
// broadcast that turned the input -0 into +0 would keep -0. One loop over two images, so
// that the last updates decide the signs that remain; both images of one class, so that
// their updates of a weight have the same sign.
TEST(SweepSignedZeros, KeepTheSignsOfTheReference) {
    for (int lanes : {16, 8, 1}) {
        ASSERT_TRUE(SetKernelLanes(lanes));
        auto db = std::make_unique<NnTestDb>(1, 2, 20, 2, 3);
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 20; k += 2) db->Inputs.Vectors[0][s][k] = -0.0f;
        auto net = OneHiddenLayer(*db, 12, 2);
        for (int j = 0; j < net->Sizes[1]; ++j)
            for (int k = 0; k < net->Sizes[0]; ++k) net->Weights[1][j][k] = -0.0f;
        net->WeightsChanged();
        const ReferenceMLP ref = LearnBesideTheReference(*net, *db, 1);
        EXPECT_TRUE(SameBits(Bits(*net), ReferenceWeights(ref))) << lanes << " lanes";
    }
    SetKernelLanes(0);
}

// The layer tanh equals the scalar call on every path, for every tail length, and leaves the
// values beyond the layer alone.
class TanhPaths : public ::testing::TestWithParam<TanhPath> {};

TEST_P(TanhPaths, LayerEqualsScalarAndStopsAtItsEnd) {
    if (!TanhPathAvailable(GetParam())) GTEST_SKIP() << "this processor lacks the path";
    std::vector<float> values(4096);
    values.resize(TanhCheckValues(values.data(), values.size()));
    EXPECT_EQ(TanhDifferences(GetParam(), values.data(), values.size(), nullptr), 0u);
    ASSERT_TRUE(ForceTanhPath(GetParam()));
    for (int n = 0; n <= 19; ++n) {
        std::vector<float> v(24, 7.0f);
        for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = 0.37f * static_cast<float>(i) - 2.5f;
        TanhLayer(v.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(v[static_cast<std::size_t>(i)],
                      static_cast<float>(std::tanh(static_cast<double>(0.37f * static_cast<float>(i) - 2.5f))));
        for (int i = n; i < 24; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i)], 7.0f) << "n = " << n;
    }
    ResetTanhPath();
}

INSTANTIATE_TEST_SUITE_P(Paths, TanhPaths,
                         ::testing::Values(TanhPath::Scalar, TanhPath::Lanes4, TanhPath::Lanes8, TanhPath::Guarded),
                         [](const auto& info) { return TanhName(info.param); });

// Inputs where the guarded path's own evaluation must not decide the float: signed zeros,
// subnormals, the smallest normals, where tanh(x) rounds to x, where the table index and the
// power of two change (2x * 16/ln2 near a half-integer), the floats around 9.0109 where
// float(tanh) reaches 1, 20 and beyond, the largest float, infinity, NaNs with payloads (quiet
// and signalling), and inputs whose tanh lies within 9e-14 (relative) of a midpoint between
// two floats: the four nearest ones of a search over all floats (7.3e-16, 1.2e-15, 1.5e-15,
// 1.7e-15) and the four floats around 9.0109, where tanh passes 1 - 2^-25 (8.3e-14, 2.7e-14,
// 3.0e-14, 8.7e-14; the next ones out, 1.4e-13 away, are ordinary).
constexpr std::uint32_t NearMidpointBits[] = {0x3ac37de2u, 0x3eee0566u, 0x40acb4d0u, 0x3cd41b91u,
                                              0x41102cb2u, 0x41102cb3u, 0x41102cb4u, 0x41102cb5u};
constexpr std::uint32_t EdgeBits[] = {
    0x00000000u, 0x00000001u, 0x00000123u, 0x007fffffu, 0x00800000u, 0x00800001u,   // zero .. smallest normals
    0x1e3ce508u, 0x32800000u, 0x39000000u, 0x39800000u,                            // 1e-20, 2^-26, 2^-13, 2^-12
    0x3c317217u, 0x3c317218u, 0x3c317219u, 0x3eabe687u, 0x3eb6fda9u,                // ln2/64, 15.5 and 16.5 ln2/32
    0x3f800000u, 0x41100000u, 0x41102cb1u, 0x41102cb6u, 0x411ff197u,                // 1, 9, around 9.0109, 10
    0x41a00000u, 0x41a00001u, 0x501502f9u, 0x7f7fffffu, 0x7f800000u,                // 20, above, 1e10, max, inf
    0x7fc00000u, 0x7fc12345u, 0x7f812345u, 0x7fffffffu};                             // NaNs

std::vector<float> GuardedEdgeValues() {
    std::vector<float> values;
    auto add = [&](std::uint32_t bits) {
        for (std::uint32_t sign : {0u, 0x80000000u}) {
            float x;
            const std::uint32_t b = bits | sign;
            std::memcpy(&x, &b, sizeof x);
            values.push_back(x);
        }
    };
    for (std::uint32_t b : EdgeBits) add(b);
    for (std::uint32_t b : NearMidpointBits) add(b);
    return values;
}

bool SameFloatBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every edge value in every lane of layers of 1 to 24 values, in place: the scalar result bit
// for bit (NaN payloads included), and nothing written beyond the layer.
TEST(GuardedTanh, EdgeValuesGiveTheScalarResultInEveryLane) {
    const std::vector<float> table = GuardedEdgeValues();
    const std::size_t count = table.size();
    ASSERT_TRUE(ForceTanhPath(TanhPath::Guarded));
    for (int n = 1; n <= 24; ++n)
        for (std::size_t rotation = 0; rotation < count; ++rotation) {
            const std::size_t size = static_cast<std::size_t>(n);
            std::vector<float> v(32, 7.0f);
            for (std::size_t i = 0; i < size; ++i) v[i] = table[(i + rotation) % count];
            TanhLayer(v.data(), n);
            for (std::size_t i = 0; i < size; ++i) {
                const float x = table[(i + rotation) % count];
                const float expected = static_cast<float>(std::tanh(static_cast<double>(x)));
                ASSERT_TRUE(SameFloatBits(v[i], expected)) << "x = " << std::hexfloat << x << ", lane " << i << " of "
                                                           << n << ": got " << v[i] << ", scalar " << expected;
            }
            for (std::size_t i = size; i < v.size(); ++i) ASSERT_EQ(v[i], 7.0f) << "n = " << n;
        }
    ResetTanhPath();
}

// The guard hands over exactly the values it must: the near-midpoint inputs and NaNs, and
// none of the ordinary edge values; an infinity is clamped like any large value and gives
// the scalar call's +-1 itself.
TEST(GuardedTanh, HandsNearMidpointAndNanValuesToTheScalarCall) {
    for (std::uint32_t bits : NearMidpointBits)
        for (std::uint32_t sign : {0u, 0x80000000u}) {
            float x;
            const std::uint32_t b = bits | sign;
            std::memcpy(&x, &b, sizeof x);
            EXPECT_EQ(TanhGuardFallbacks(&x, 1), 1u) << std::hexfloat << x;
        }
    for (std::uint32_t bits : EdgeBits) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        const std::size_t expected = std::isnan(x) ? 1u : 0u;
        EXPECT_EQ(TanhGuardFallbacks(&x, 1), expected) << std::hexfloat << x;
        float y = 0.0f;
        TanhWith(TanhPath::Guarded, &x, &y, 1);
        const float scalar = static_cast<float>(std::tanh(static_cast<double>(x)));
        if (!std::isnan(x)) {
            EXPECT_EQ(std::memcmp(&y, &scalar, sizeof y), 0) << std::hexfloat << x;
        }
    }
}

// Where the processor has them, the guarded path is the first choice: it cannot differ.
TEST(TanhChoice, PrefersTheGuardedPath) {
    ResetTanhPath();
    EXPECT_EQ(ActiveTanhPath(), TanhPath::Guarded);
}

// The checked choice on this processor passes its own check.
TEST(TanhChoice, ActivePathAgreesWithTheScalarCall) {
    ResetTanhPath();
    std::vector<float> values(1 << 16);
    values.resize(TanhCheckValues(values.data(), values.size()));
    EXPECT_EQ(TanhDifferences(ActiveTanhPath(), values.data(), values.size(), nullptr), 0u);
}

}  // namespace
