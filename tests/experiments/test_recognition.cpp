// Recognition runs, counters, summary lines, the "match" listing and single-image verdicts,
// on small databases built in memory with hand-made vectors, so that every distance and every
// classifier output is known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "experiments/acceptance.h"
#include "experiments/lab.h"
#include "facedb/split.h"
#include "fake_lab_io.h"

namespace {

// A Lab with a database of `classes` persons ("s1", ...) of `samples` images ("1.pgm", ...)
// of 2 x 1 pixels, every image a test image of an authorized person unless marked otherwise.
struct Fixture {
    // The order of these two members matters: members are initialised top to bottom and destroyed
    // bottom to top, so `io` exists before the Lab that is built on it and is still there when the
    // Lab goes.
    FakeLabIo io;
    std::unique_ptr<Lab> lab = std::make_unique<Lab>(io);

    void MakeDatabase(int classes, int samples) {
        CFaceDB& db = lab->FaceDB;
        db.SetShape(std::vector<int>(static_cast<std::size_t>(classes), samples));
        db.Width = 2;
        db.Height = 1;
        db.SampleSize = 2;
        for (int c = 0; c < classes; ++c) {
            ClassRecord& cls = db.Classes[c];
            std::snprintf(cls.Name, sizeof cls.Name, "s%d", c + 1);
            cls.Authorized = 1;
            cls.Negative = 0;
            for (int s = 0; s < samples; ++s) {
                std::snprintf(cls.Samples[s].Name, sizeof cls.Samples[s].Name, "%d.pgm", s + 1);
                cls.Samples[s].Training = 0;
                cls.Samples[s].Mirrored = 0;
            }
        }
        lab->RawImages.AllocateForDatabase(db, -1);
        for (int c = 0; c < classes; ++c)
            for (int s = 0; s < samples; ++s) {
                lab->RawImages.Vectors[c][s][0] = static_cast<unsigned char>(c);
                lab->RawImages.Vectors[c][s][1] = static_cast<unsigned char>(s);
            }
    }
    void Train(int c, int s) { lab->FaceDB.Classes[c].Samples[s].Training = 1; }
    // Rebuilds the tree from the marks as they are ("custom" keeps them).
    void BuildTree() { SplitTrainingTest(lab->FaceDB, lab->Tree, TrainingPercentCustom, false); }

    // Metric method on one-dimensional main components.
    void SetComponents(const std::vector<std::vector<float>>& values) {
        // One component per image turns the Euclidian distance into a plain difference: 0.125
        // against 0.5 is 0.375. The outer index of `values` is the class, the inner one the
        // sample.
        lab->NetInput.AllocateAll(1);
        for (std::size_t c = 0; c < values.size(); ++c)
            for (std::size_t s = 0; s < values[c].size(); ++s) lab->NetInput.Vectors[c][s][0] = values[c][s];
        // The method is switched here as well, so whichever of SetComponents and
        // SetClassifierOutputs is called last decides how a run recognises.
        lab->MethodIndex = MethodNpcaMetric;
        lab->MetricIndex = MetricEuclidian;
    }

    // Classifier method whose outputs for every image are exactly tanh of its input vector:
    // a two-layer MLP with identity weights. outputs(c, s) gives the wanted output vector.
    template <class F>
    void SetClassifierOutputs(F outputs) {
        // One output per class, so the input vectors are n long too and the weight matrix is
        // square. MakeDatabase must have run, or n is 0.
        const int n = lab->FaceDB.ClassCount;
        lab->TransformInput.AllocateAll(n);
        for (int c = 0; c < n; ++c)
            for (int s = 0; s < lab->FaceDB.Classes[c].SampleCount; ++s) {
                // The wanted output passes through atanh here and through the network's tanh
                // later: 0.9 is stored as about 1.472 and comes out as 0.9 again, up to rounding.
                // Values must lie strictly between -1 and 1, since atanh of 1 is infinite.
                const std::vector<float> y = outputs(c, s);
                for (int i = 0; i < n; ++i) lab->TransformInput.Vectors[c][s][i] = std::atanh(y[i]);
            }
        CMLP1& mlp = lab->MLP;
        // The inputs and the layer count are in place before Init, and the weights are written
        // after it, so that the identity is what the network ends up with.
        mlp.Inputs = &lab->TransformInput;
        mlp.LayerCount = 2;
        mlp.Init();
        // With the identity matrix output j sees input j alone; a weight off the diagonal would
        // mix the classes' outputs. Weights[1] belongs to the second of the two layers, the first
        // being the input.
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) mlp.Weights[1][j][k] = j == k ? 1.0f : 0.0f;
        // The weights were written directly into the array, so the network has to be told before
        // it is next asked for outputs.
        mlp.WeightsChanged();
        lab->MethodIndex = MethodMlp;
        io.Statuses.clear();   // the set-up's own texts ("MLP Init Done") are not under test
    }

    FaceTreeNode* FindChild(FaceTreeNode* parent, const std::string& text) {
        for (int i = 0; i < parent->ChildCount(); ++i)
            if (parent->Child(i)->Text == text) return parent->Child(i);
        return nullptr;
    }
};

// `winner` is an unchecked index and must lie in 0..n-1. The gap between `high` and `low` steers
// the verdict: with a reject threshold of 0.3, the tests below get 0.9 against -0.9 accepted and
// 0.1 against 0 rejected.
std::vector<float> OneHot(int n, int winner, float high, float low) {
    std::vector<float> y(static_cast<std::size_t>(n), low);
    y[static_cast<std::size_t>(winner)] = high;
    return y;
}

// ---- Summary lines ----

struct SummaryCase {
    // Becomes the last part of the test's name, so it has to be unique in the suite and may hold
    // only characters that googletest allows there.
    const char* Name;
    // Filled by position in the cases below: tested, own tested, misclassified, rejected, own
    // rejected, rejected with a wrong class, aliens accepted.
    RecognitionCounts Counts;
    const char* Expected;
};

class SummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryTest, FormatsTheCounters) {
    EXPECT_EQ(RecognitionSummary("(MLP)", GetParam().Counts), GetParam().Expected);
}

// Total errors are misclassified + own rejected + accepted aliens; a rejected alien is no error.
// WithAliens: 1 + 1 + 1 = 3 of 10, though 2 were rejected. The layout depends on whether aliens
// were tested: if tested equals own tested, the rejections are split into correct and misclass,
// otherwise "rej own" and "accepted aliens" appear, the latter out of 10 - 8 = 2. A share of zero
// images reads "n/a" instead of dividing by zero.
INSTANTIATE_TEST_SUITE_P(
    Formats, SummaryTest,
    ::testing::Values(
        SummaryCase{"OwnOnly", {200, 200, 3, 3, 3, 1, 0},
                    "(MLP) total err  3.0% (6/200); misclass  1.5% (3); rejected  1.5% (3), rej correct  1.0% (2), "
                    "rej misclass  0.5% (1)"},
        SummaryCase{"WithAliens", {10, 8, 1, 2, 1, 0, 1},
                    "(MLP) total err 30.0% (3/10); misclass 10.0% (1); rejected 20.0% (2), rej own 12.5% (1/8), "
                    "accepted aliens 50.0% (1/2)"},
        SummaryCase{"NothingTested", {0, 0, 0, 0, 0, 0, 0},
                    "(MLP) total err  n/a (0/0); misclass  n/a (0); rejected  n/a (0), rej correct  n/a (0), "
                    "rej misclass  n/a (0)"},
        SummaryCase{"OnlyAliens", {4, 0, 0, 1, 0, 0, 3},
                    "(MLP) total err 75.0% (3/4); misclass  0.0% (0); rejected 25.0% (1), rej own  n/a (0/0), "
                    "accepted aliens 75.0% (3/4)"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- Counting on a constructed classifier case ----

TEST(RecognitionRun, ClassifierCaseGivesTheDocumentedSummary) {
    // 40 own persons, 5 training and 5 test images each; of the 200 test images 3 are
    // misclassified, 2 rejected with the right class and 1 rejected with a wrong class.
    Fixture f;
    f.MakeDatabase(40, 10);
    // Samples 0 to 4 become training images, so the special cases below, at samples 5, 6 and 7,
    // all fall among the test images.
    for (int c = 0; c < 40; ++c)
        for (int s = 0; s < 5; ++s) f.Train(c, s);
    f.BuildTree();
    // The three conditions hit 3, 2 and 1 images. Every other image gets a clear, right answer, so
    // no counter can pick up anything else.
    f.SetClassifierOutputs([](int c, int s) {
        const int n = 40;
        const int other = (c + 1) % n;
        if (s == 5 && c < 3) return OneHot(n, other, 0.9f, -0.9f);   // misclassified, accepted
        if (s == 6 && c < 2) return OneHot(n, c, 0.1f, 0.0f);        // uncertain, right class
        if (s == 7 && c == 0) return OneHot(n, other, 0.1f, 0.0f);   // uncertain, wrong class
        return OneHot(n, c, 0.9f, -0.9f);
    });
    f.lab->MLP.RejectThreshold = 0.3f;
    // TestNode limits the run to the 40 x 5 = 200 test images; the training images do not enter
    // the counters.
    f.lab->Tree.Select(f.lab->Tree.TestNode);
    f.lab->RecognizeSelection(false);

    // Errors are 3 misclassified + 3 rejected own images = 6 of 200, or 3.0%.
    EXPECT_EQ(f.io.LastStatus(),
              "(MLP) total err  3.0% (6/200); misclass  1.5% (3); rejected  1.5% (3), rej correct  1.0% (2), "
              "rej misclass  0.5% (1)");
    EXPECT_EQ(f.lab->TestedCount, 200);
    EXPECT_EQ(f.lab->AuthorizedTestedCount, 200);
    // An image with a wrong class that is also rejected does not count here but in
    // MisclassifiedRejectedCount, so no image enters the error total twice.
    EXPECT_EQ(f.lab->MisclassifiedCount, 3);
    EXPECT_EQ(f.lab->RejectedCount, 3);
    EXPECT_EQ(f.lab->AuthorizedRejectedCount, 3);
    EXPECT_EQ(f.lab->MisclassifiedRejectedCount, 1);
    EXPECT_EQ(f.lab->UnauthorizedAcceptedCount, 0);
    // The status line announced the run with its label first.
    ASSERT_GE(f.io.Statuses.size(), 2u);
    // The summary is the last text of a run, which leaves the announcement as the one before it.
    EXPECT_EQ(f.io.Statuses[f.io.Statuses.size() - 2], "Recognizing...   (MLP)");
}

TEST(RecognitionRun, AliensCountAcceptedOrOnlyRejected) {
    // s3 has no training image, so the split leaves it unauthorized: an alien.
    Fixture f;
    f.MakeDatabase(3, 2);
    f.Train(0, 0);
    f.Train(1, 0);
    f.BuildTree();
    // The rest of the test relies on this outcome of the split, so it stops here if s3 is still
    // authorized.
    ASSERT_FALSE(f.lab->FaceDB.Classes[2].Authorized);
    f.SetClassifierOutputs([](int c, int s) {
        if (c == 2 && s == 0) return OneHot(3, 0, 0.9f, -0.9f);   // alien accepted as s1
        // All three outputs are 0, so no class stands out and the answer is as uncertain as the
        // tests here make it.
        if (c == 2 && s == 1) return OneHot(3, 1, 0.0f, 0.0f);    // alien, uncertain: rejected
        return OneHot(3, c, 0.9f, -0.9f);
    });
    f.lab->MLP.RejectThreshold = 0.3f;
    // AllNode takes in training and test images alike: 3 x 2 = 6 tested, 4 of them own.
    f.lab->Tree.Select(f.lab->Tree.AllNode);
    f.lab->RecognizeSelection(false);

    EXPECT_EQ(f.lab->TestedCount, 6);
    EXPECT_EQ(f.lab->AuthorizedTestedCount, 4);
    EXPECT_EQ(f.lab->UnauthorizedAcceptedCount, 1);
    EXPECT_EQ(f.lab->RejectedCount, 1);
    EXPECT_EQ(f.lab->AuthorizedRejectedCount, 0);
    EXPECT_EQ(f.lab->MisclassifiedCount, 0);
    // The accepted alien is the one error, 1 of 6 = 16.7%. The rejected alien raises "rejected"
    // but not the error, and "accepted aliens" is 1 of the 6 - 4 = 2 aliens.
    EXPECT_EQ(f.io.LastStatus(),
              "(MLP) total err 16.7% (1/6); misclass  0.0% (0); rejected 16.7% (1), rej own  0.0% (0/4), "
              "accepted aliens 50.0% (1/2)");
}

// ---- Metric method ----

// The index of the metric item `text` (-1 when there is none).
int MetricNamed(const char* text) {
    for (const MetricRow& row : MetricTable())
        if (std::string(row.Text) == text) return row.Index;
    return -1;
}

struct MetricCase {
    const char* Name;
    int Metric;
    float Expected;
};

class MetricDistanceTest : public ::testing::TestWithParam<MetricCase> {};

// MetricDistance is called directly, as (class, sample, class, sample). It needs only the
// component vectors, so there is no tree and no run here.
TEST_P(MetricDistanceTest, PlainMetrics) {
    Fixture f;
    f.MakeDatabase(2, 1);
    f.lab->NetInput.AllocateAll(3);
    // These values are exact in binary, so the third difference equals the 0.25 threshold to the
    // last bit and the L0 case really tests equality.
    const float x[3] = {3.0f, 0.0f, 1.25f}, y[3] = {0.0f, 4.0f, 1.0f};   // d = (3, -4, 0.25)
    std::copy(x, x + 3, f.lab->NetInput.Vectors[0][0]);
    std::copy(y, y + 3, f.lab->NetInput.Vectors[1][0]);
    f.lab->MetricIndex = GetParam().Metric;
    f.lab->L0Threshold = 0.25f;   // |d| = 0.25 exactly: not more than the threshold
    EXPECT_FLOAT_EQ(f.lab->MetricDistance(0, 0, 1, 0), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Metrics, MetricDistanceTest,
                         ::testing::Values(MetricCase{"Euclidian", MetricEuclidian, std::sqrt(25.0625f)},
                                           MetricCase{"L0IsStrict", MetricL0, 2.0f},
                                           MetricCase{"Hamming", MetricHamming, 7.25f},
                                           MetricCase{"Chess", MetricChess, 4.0f},
                                           // x.y = 1.25, |x| = 3.25, |y| = sqrt(17)
                                           MetricCase{"Cosine", MetricNamed("Cosine"),
                                                      1.0f - 1.25f / (3.25f * std::sqrt(17.0f))},
                                           MetricCase{"NetworkNotReady", MetricNNAbs, 0.0f}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Saved networks and scripts hold methods and metrics by index: the items keep their texts
// and places, and the metric network's items their pair layouts.
TEST(ItemTables, MethodsAndMetricsKeepTheirIndexes) {
    const char* const methods[] = {"NPCA + Metric", "NPCA + MLP", "MLP"};
    ASSERT_GE(MethodTable().size(), std::size(methods));
    for (std::size_t i = 0; i < std::size(methods); ++i) EXPECT_STREQ(MethodTable()[i].Text, methods[i]);
    const struct {
        const char* Text;
        int PairMode;
    } metrics[] = {{"Euclidian", -4}, {"L0", -3},       {"Hamming", -2}, {"Chess", -1},
                   {"NN only", 0},    {"NN + diff", 1}, {"NN + abs", 2}, {"NN - abs only", 3}};
    ASSERT_GE(MetricTable().size(), std::size(metrics));
    for (std::size_t i = 0; i < std::size(metrics); ++i) {
        EXPECT_STREQ(MetricTable()[i].Text, metrics[i].Text);
        EXPECT_EQ(MetricPairMode(static_cast<int>(i)), metrics[i].PairMode) << metrics[i].Text;
        EXPECT_EQ(IsNetworkMetric(static_cast<int>(i)), metrics[i].PairMode >= 0) << metrics[i].Text;
    }
    for (const MethodRow& row : MethodTable()) EXPECT_EQ(FindMethod(row.Index), &row) << row.Text;
    for (const MetricRow& row : MetricTable()) EXPECT_EQ(FindMetric(row.Index), &row) << row.Text;
    // No item chosen: no pair layout and no metric network.
    EXPECT_EQ(MetricPairMode(-1), NoPairLayout);
    EXPECT_FALSE(IsNetworkMetric(-1));
    EXPECT_FALSE(IsNetworkMetric(static_cast<int>(MetricTable().size())));
}

struct MethodCase {
    const char* Name;
    int Method, Metric;
    std::vector<NetworkRole> Networks;   // trained in this order and saved
    const char* Label;                   // of the summary line
};

class MethodNetworksTest : public ::testing::TestWithParam<MethodCase> {};

TEST_P(MethodNetworksTest, TrainsAndLabelsAsTheMethodSays) {
    const MethodCase& c = GetParam();
    EXPECT_EQ(MethodNetworks(*FindMethod(c.Method), c.Metric), c.Networks);
    Fixture f;
    f.lab->MethodIndex = c.Method;
    f.lab->MetricIndex = c.Metric;
    EXPECT_EQ(f.lab->MethodLabel(), c.Label);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, MethodNetworksTest,
    ::testing::Values(MethodCase{"MetricPlain", MethodNpcaMetric, MetricEuclidian, {RoleRecirculation},
                                 "(NPCA + Euclidian metric)"},
                      MethodCase{"MetricNetwork", MethodNpcaMetric, MetricNNAbs, {RoleRecirculation, RoleMetric},
                                 "(NPCA + NN + abs metric)"},
                      MethodCase{"MetricNone", MethodNpcaMetric, -1, {RoleRecirculation}, "(NPCA +  metric)"},
                      MethodCase{"NpcaMlp", MethodNpcaMlp, MetricNNOnly, {RoleRecirculation, RoleClassifier},
                                 "(NPCA + MLP)"},
                      MethodCase{"Mlp", MethodMlp, MetricNNAbs, {RoleClassifier}, "(MLP)"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct KernelCase {
    const char* Name;
    std::vector<float> X, Y;
    float Expected;
};

class CosineDistanceTest : public ::testing::TestWithParam<KernelCase> {};

// 1 - cos of the angle between the two vectors, whatever their lengths, the same both ways.
TEST_P(CosineDistanceTest, OneMinusTheCosineOfTheAngle) {
    const MetricRow* cosine = FindMetric(MetricNamed("Cosine"));
    ASSERT_NE(cosine, nullptr);
    ASSERT_EQ(cosine->Kind, MetricKind::Plain);
    const KernelCase& c = GetParam();
    const int m = static_cast<int>(c.X.size());
    const float d = cosine->Distance(c.X.data(), c.Y.data(), m, 0.07f);
    EXPECT_FLOAT_EQ(d, c.Expected);
    EXPECT_EQ(cosine->Distance(c.Y.data(), c.X.data(), m, 0.07f), d);
}

INSTANTIATE_TEST_SUITE_P(
    Metrics, CosineDistanceTest,
    ::testing::Values(KernelCase{"SameDirection", {1.0f, 2.0f, 3.0f}, {2.0f, 4.0f, 6.0f}, 0.0f},
                      KernelCase{"Identical", {0.3f, -0.7f, 0.1f}, {0.3f, -0.7f, 0.1f}, 0.0f},
                      KernelCase{"Opposite", {1.0f, -2.0f}, {-3.0f, 6.0f}, 2.0f},
                      KernelCase{"Orthogonal", {1.0f, 0.0f}, {0.0f, 5.0f}, 1.0f},
                      KernelCase{"FortyFiveDegrees", {1.0f, 0.0f}, {3.0f, 3.0f}, 1.0f - 1.0f / std::sqrt(2.0f)},
                      // A vector of zeros has no direction: as far as an orthogonal one.
                      KernelCase{"ZeroVector", {0.0f, 0.0f}, {1.0f, 2.0f}, 1.0f},
                      KernelCase{"NoComponents", {}, {}, 1.0f}),
    [](const auto& info) { return std::string(info.param.Name); });

// The recognition run measures with the chosen row's distance: by the angle, the long vector
// along the image's direction is nearer than the short one beside it; by length the opposite.
TEST(RecognitionRun, NearestImageByTheChosenPlainMetric) {
    Fixture f;
    f.MakeDatabase(3, 1);
    f.lab->NetInput.AllocateAll(2);
    const float components[3][2] = {{1.0f, 0.0f}, {10.0f, 1.0f}, {0.6f, 0.6f}};
    for (int c = 0; c < 3; ++c) std::copy(components[c], components[c] + 2, f.lab->NetInput.Vectors[c][0]);
    f.lab->MethodIndex = MethodNpcaMetric;
    for (const auto& [metric, nearest] : {std::pair{MetricNamed("Cosine"), 1}, std::pair{int(MetricEuclidian), 2}}) {
        f.lab->MetricIndex = metric;
        f.lab->RecognizeImage(0, 0, false);
        ASSERT_EQ(f.lab->CandidateCount, 3);
        EXPECT_EQ(f.lab->CandidateList[0].Class, 0);   // the image itself, at distance 0
        EXPECT_EQ(f.lab->CandidateList[1].Class, nearest) << MetricTable()[metric].Text;
        EXPECT_EQ(f.lab->Records.back().Winner, nearest);
    }
}

TEST(RecognitionRun, L0ThresholdIsStrict) {
    Fixture f;
    f.MakeDatabase(2, 1);
    f.lab->NetInput.AllocateAll(1);
    f.lab->NetInput.Vectors[0][0][0] = 0.5f;
    f.lab->NetInput.Vectors[1][0][0] = 0.75f;
    f.lab->MetricIndex = MetricL0;
    f.lab->L0Threshold = 0.25f;
    // The difference is exactly 0.25. A threshold of 0.25 does not count it, and one slightly
    // lower does.
    EXPECT_EQ(f.lab->MetricDistance(0, 0, 1, 0), 0.0f);
    f.lab->L0Threshold = 0.2499f;
    EXPECT_EQ(f.lab->MetricDistance(0, 0, 1, 0), 1.0f);
}

TEST(RecognitionRun, MetricSkipsTheImageItselfAndListsTheMatch) {
    Fixture f;
    f.MakeDatabase(2, 2);
    f.Train(0, 0);
    f.Train(1, 0);
    f.BuildTree();
    // Multiples of 1/8, so the differences are exact and the four-decimal texts below carry no
    // rounding.
    f.SetComponents({{0.0f, 0.125f}, {0.625f, 0.5f}});
    f.io.Shift = true;   // list the results under "match"
    // Only the test images are recognised, but with `false` below the test images also serve as
    // candidates, which is why s2/2.pgm turns up in the lists.
    f.lab->Tree.Select(f.lab->Tree.TestNode);
    f.lab->RecognizeSelection(false);

    // s1/2.pgm: itself 0, s1/1.pgm 0.125, s2/2.pgm 0.375, s2/1.pgm 0.5;
    // s2/2.pgm: itself 0, s2/1.pgm 0.125, s1/2.pgm 0.375, s1/1.pgm 0.5.
    EXPECT_EQ(f.lab->TestedCount, 2);
    EXPECT_EQ(f.lab->MisclassifiedCount, 0);
    FaceTreeNode* match = f.lab->Tree.MatchNode;
    ASSERT_NE(match, nullptr);
    ASSERT_EQ(match->ChildCount(), 2);
    FaceTreeNode* first = match->Child(0);
    // The second number is the margin: nearest image of another class minus nearest image of the
    // own class, 0.375 - 0.125 = +0.25. It is positive when the answer is right.
    EXPECT_EQ(first->Text, "s1/2.pgm ~ s1/1.pgm = 0.1250 / +0.2500");
    // Data holds a class or sample index on nodes that stand for one; -1 marks a node that names
    // no image.
    EXPECT_EQ(first->Data, -1);
    ASSERT_EQ(first->ChildCount(), 3);
    // The first child repeats the recognised image as a class node with a sample node below it,
    // Data 0 and 1, in the same form as the tree's own branches.
    EXPECT_EQ(first->Child(0)->Text, "s1");
    EXPECT_EQ(first->Child(0)->Data, 0);
    EXPECT_EQ(first->Child(0)->Child(0)->Text, "2.pgm");
    EXPECT_EQ(first->Child(0)->Child(0)->Data, 1);
    FaceTreeNode* all = first->Child(1);
    EXPECT_EQ(all->Text, "best from all");
    ASSERT_EQ(all->ChildCount(), 3);   // the image itself is left out
    // In the candidate lists "*" marks a training image and "!" one of another class. The order is
    // by ascending distance.
    EXPECT_EQ(all->Child(0)->Text, "s1/1.pgm = 0.1250 *");
    EXPECT_EQ(all->Child(1)->Text, "!s2/2.pgm = 0.3750");
    EXPECT_EQ(all->Child(2)->Text, "!s2/1.pgm = 0.5000 *");
    EXPECT_EQ(all->Child(1)->Data, 1);
    EXPECT_EQ(all->Child(1)->Child(0)->Text, "2.pgm");
    EXPECT_EQ(all->Child(1)->Child(0)->Data, 1);
    FaceTreeNode* own = first->Child(2);
    EXPECT_EQ(own->Text, "best from s1");
    // This group's Data is the class index, so its children need only carry the sample index.
    EXPECT_EQ(own->Data, 0);
    ASSERT_EQ(own->ChildCount(), 1);
    EXPECT_EQ(own->Child(0)->Text, "1.pgm = 0.1250 *");
    EXPECT_EQ(own->Child(0)->Data, 0);
    // The last image listed becomes the selection.
    EXPECT_EQ(f.lab->Tree.Selected(), match->Child(1));
    // rfind with position 0 tests whether the text starts with the given prefix; the rest of the
    // summary is left open.
    EXPECT_EQ(f.io.LastStatus().rfind("(NPCA + Euclidian metric) total err  0.0% (0/2)", 0), 0u);
}

TEST(RecognitionRun, ListingMarksWrongAndRejectedAnswers) {
    Fixture f;
    f.MakeDatabase(2, 2);
    f.Train(0, 0);
    f.Train(1, 0);
    f.BuildTree();
    f.SetClassifierOutputs([](int c, int s) {
        if (c == 0 && s == 1) return OneHot(2, 1, 0.9f, -0.9f);   // wrong, accepted: "! "
        if (c == 1 && s == 1) return OneHot(2, 0, 0.1f, 0.0f);    // wrong, rejected: "#! "
        return OneHot(2, c, 0.9f, -0.9f);
    });
    f.lab->MLP.RejectThreshold = 0.3f;
    f.io.Shift = true;
    f.lab->Tree.Select(f.lab->Tree.TestNode);
    f.lab->RecognizeSelection(false);
    FaceTreeNode* match = f.lab->Tree.MatchNode;
    ASSERT_EQ(match->ChildCount(), 2);
    // The listed value is the negated output, so smaller is better for classifiers as it is for
    // distances. The winner has -0.9 and the own class +0.9, which gives the margin -0.9 - 0.9 =
    // -1.8. A classifier's answer is shown as sample 0 of its class, hence "s2/1.pgm".
    EXPECT_EQ(match->Child(0)->Text, "! s1/2.pgm ~ s2/1.pgm = -0.9000 / -1.8000");
    EXPECT_EQ(match->Child(1)->Text, "#! s2/2.pgm ~ s1/1.pgm = -0.1000 / -0.1000");

    // Results accumulate; Clear removes them and keeps the "match" node. (The run selected
    // its last result, a node that names no images: select "test" again.)
    f.lab->Tree.Select(f.lab->Tree.TestNode);
    f.lab->RecognizeSelection(false);
    EXPECT_EQ(match->ChildCount(), 4);
    f.lab->ClearButtonClick();
    // The same pointer as before: clearing drops the children and leaves the node itself in the
    // tree.
    EXPECT_EQ(f.lab->Tree.MatchNode, match);
    EXPECT_EQ(match->ChildCount(), 0);
}

TEST(RecognitionRun, MirroredTestImagesAreSkippedMirroredTrainingImagesCounted) {
    Fixture f;
    f.MakeDatabase(2, 4);
    for (int c = 0; c < 2; ++c) {
        f.Train(c, 0);
        f.Train(c, 1);
        // The mirror marks, like the training marks, are set before BuildTree so that the split
        // sees them.
        f.lab->FaceDB.Classes[c].Samples[1].Mirrored = 1;   // a training mirror
        f.lab->FaceDB.Classes[c].Samples[3].Mirrored = 1;   // a test mirror
    }
    f.BuildTree();
    // Each mirror shares its component with the sample before it; only the marks tell them apart.
    f.SetComponents({{0.0f, 0.0f, 0.1f, 0.1f}, {1.0f, 1.0f, 1.1f, 1.1f}});
    f.lab->Tree.Select(f.lab->Tree.AllNode);
    f.lab->RecognizeSelection(false);
    EXPECT_EQ(f.lab->TestedCount, 6);   // 8 images less the 2 mirrored test images
}

TEST(RecognitionRun, NegativeClassesAreRecognisedButNotCounted) {
    Fixture f;
    f.MakeDatabase(2, 2);
    for (int c = 0; c < 2; ++c) f.Train(c, 0);
    // Set before the split. The class keeps its training image, so it still supplies candidates to
    // the images of s1.
    f.lab->FaceDB.Classes[1].Negative = 1;
    f.BuildTree();
    f.SetComponents({{0.0f, 0.1f}, {1.0f, 1.1f}});
    f.io.Shift = true;
    f.lab->Tree.Select(f.lab->Tree.AllNode);
    f.lab->RecognizeSelection(false);
    EXPECT_EQ(f.lab->TestedCount, 2);                      // the two images of s1 only
    EXPECT_EQ(f.lab->Tree.MatchNode->ChildCount(), 2);     // and only they are listed
    // The last image, s2/2.pgm, was recognised all the same: its candidates are sorted.
    EXPECT_EQ(f.lab->CandidateCount, 4);
    // For s2/2.pgm at 1.1 the distances are 0 to itself, then 0.1 to s2/1.pgm, 1.0 and 1.1 to the
    // images of s1. The image itself stays in CandidateList at entry 0, so the best real match is
    // entry 1.
    EXPECT_EQ(f.lab->CandidateList[1].Class, 1);
    EXPECT_EQ(f.lab->CandidateList[1].Sample, 0);
}

TEST(RecognitionRun, ImageWithoutCandidateIsNeitherCountedNorListedAndTheRunSaysSo) {
    Fixture f;
    f.MakeDatabase(2, 2);
    f.Train(0, 0);
    f.BuildTree();   // s2 has no training image
    f.SetComponents({{0.0f, 0.1f}, {1.0f, 1.1f}});
    f.io.Shift = true;
    // Only s1/1.pgm is a candidate: for s1/1.pgm itself no candidate remains.
    f.lab->Tree.Select(f.lab->Tree.AllNode);
    // Unlike RecognizeSelection(false), this command admits training images alone as candidates.
    f.lab->RecognizeTrainingButtonClick();
    // Four images are selected and one is left without a candidate. It is reported apart and stays
    // out of the tested images, so the percentages rest on 3.
    EXPECT_EQ(f.lab->TestedCount, 3);
    EXPECT_EQ(f.lab->NoCandidateCount, 1);
    EXPECT_EQ(f.lab->Tree.MatchNode->ChildCount(), 3);
    const std::string status = f.io.LastStatus();
    EXPECT_NE(status.find("; 1 not recognized (no candidate left)"), std::string::npos) << status;
    // An image without an answer must not leave an undefined number in the summary.
    EXPECT_EQ(status.find("nan"), std::string::npos);
}

TEST(RecognitionRun, NoSelectionDoesNothing) {
    Fixture f;
    f.MakeDatabase(2, 2);
    f.BuildTree();
    f.lab->Tree.Select(nullptr);
    f.lab->RecognizeSelection(false);
    // Not even the "Recognizing..." text may appear, as the run ends before it is announced.
    EXPECT_TRUE(f.io.Statuses.empty());
}

TEST(RecognitionRun, MethodLabels) {
    Fixture f;
    f.lab->MethodIndex = MethodMlp;
    EXPECT_EQ(f.lab->MethodLabel(), "(MLP)");
    f.lab->MethodIndex = MethodNpcaMlp;
    EXPECT_EQ(f.lab->MethodLabel(), "(NPCA + MLP)");
    f.lab->MethodIndex = MethodNpcaMetric;
    // The metric is part of the label only for the metric method; the two classifier labels above
    // do not name one.
    f.lab->MetricIndex = MetricNNAbs;
    EXPECT_EQ(f.lab->MethodLabel(), "(NPCA + NN + abs metric)");
}

TEST(RecognitionRun, CompareCandidatesBySinglePrecisionDifference) {
    EXPECT_EQ(Lab::CompareCandidates({1.0f, 0, 0, 0}, {2.0f, 0, 0, 0}), -1);
    EXPECT_EQ(Lab::CompareCandidates({2.0f, 0, 0, 0}, {1.0f, 0, 0, 0}), 1);
    // The fields are value, class, sample and rejected flag. Only the value counts: equal values
    // give 0 although the other three differ, so a stable sort keeps such entries in their
    // incoming order.
    EXPECT_EQ(Lab::CompareCandidates({1.0f, 0, 0, 0}, {1.0f, 5, 5, 1}), 0);
}

// ---- Single-image verdicts ----

TEST(Verdict, ClassifierVerdictTexts) {
    Fixture f;
    f.MakeDatabase(3, 2);
    for (int c = 0; c < 3; ++c) f.Train(c, 0);
    f.BuildTree();
    f.SetClassifierOutputs([](int c, int s) {
        // Sample 1 of s1 gets a clear answer for the wrong person, and sample 1 of s2 a weak one
        // for the right person, so class and acceptance are tested independently of each other.
        if (s == 1 && c == 0) return OneHot(3, 2, 0.87f, -0.9f);
        if (s == 1 && c == 1) return OneHot(3, 1, 0.1f, 0.0f);
        return OneHot(3, c, 0.9f, -0.9f);
    });
    f.lab->CurrentNet = &f.lab->MLP;
    f.lab->MLP.RejectThreshold = 0.3f;
    FaceTreeNode* all = f.lab->Tree.AllNode;

    // Child indexes under AllNode follow the class and sample indexes, so Child(0)->Child(1) is
    // s1/2.pgm.
    f.lab->FaceTreeChange(all->Child(0)->Child(1));
    // ACCEPTED or REJECTED compares the uncertainty with the threshold 0.3: 0.06 here and 0.05 for
    // s3 pass, 0.48 for s2/2.pgm does not. CORRECT or WRONG is decided separately, by the class.
    EXPECT_EQ(f.io.LastStatus(),
              "Sample s1/2.pgm recognized as s3, maximum response 0.87, WRONG, ACCEPTED, uncertainty = 0.06");
    EXPECT_EQ(f.lab->OutputWinner, 2);
    f.lab->FaceTreeChange(all->Child(1)->Child(1));
    EXPECT_EQ(f.io.LastStatus(),
              "Sample s2/2.pgm recognized as s2, maximum response 0.10, CORRECT, REJECTED, uncertainty = 0.48");
    // A class node selects its first image.
    f.lab->FaceTreeChange(all->Child(2));
    EXPECT_EQ(f.io.LastStatus(),
              "Sample s3/1.pgm recognized as s3, maximum response 0.90, CORRECT, ACCEPTED, uncertainty = 0.05");
    EXPECT_EQ(f.lab->CurrentClass, 2);
    EXPECT_EQ(f.lab->CurrentSample, 0);

    // The image already shown is not recognised again.
    const std::size_t before = f.io.Statuses.size();
    // The class node chosen above already showed this same image, class 2, sample 0.
    f.lab->FaceTreeChange(all->Child(2)->Child(0));
    EXPECT_EQ(f.io.Statuses.size(), before);
    // Group nodes and a tree being updated are ignored.
    f.lab->ShownImage = nullptr;
    f.lab->FaceTreeChange(all);
    // TreeUpdating is a counter, so each increment needs its decrement; left raised, it would keep
    // later selections ignored.
    ++f.lab->Tree.TreeUpdating;
    f.lab->FaceTreeChange(all->Child(0)->Child(0));
    --f.lab->Tree.TreeUpdating;
    EXPECT_EQ(f.io.Statuses.size(), before);
}

TEST(Verdict, MetricMethodWritesNoText) {
    Fixture f;
    f.MakeDatabase(2, 2);
    for (int c = 0; c < 2; ++c) f.Train(c, 0);
    f.BuildTree();
    f.SetClassifierOutputs([](int c, int) { return OneHot(2, c, 0.9f, -0.9f); });
    f.lab->CurrentNet = &f.lab->MLP;
    // Must follow SetClassifierOutputs, which selects the MLP method. The network is ready and is
    // the current one, so the missing text is due to the method alone.
    f.lab->MethodIndex = MethodNpcaMetric;
    // Only the change matters, so repaints during the set-up do no harm.
    const int repaints = f.io.FaceViewRepaints;
    f.lab->FaceTreeChange(f.lab->Tree.AllNode->Child(0)->Child(1));
    EXPECT_TRUE(f.io.Statuses.empty());
    EXPECT_EQ(f.io.FaceViewRepaints, repaints + 1);
}

// ---- Training commands ----

TEST(TrainingCommands, LearnAllReportsWholeSecondsAndWithShiftBothErrors) {
    Fixture f;
    f.MakeDatabase(2, 2);
    for (int c = 0; c < 2; ++c) f.Train(c, 0);
    f.BuildTree();
    // The outputs stop well short of +1 and -1, so training has an error left to work on.
    f.SetClassifierOutputs([](int c, int) { return OneHot(2, c, 0.5f, -0.5f); });
    f.lab->CurrentNet = &f.lab->MLP;
    f.lab->LearnLoopCount = 3;
    f.io.Tick = 2;   // the clock moves 2 s between its two readings
    f.lab->LearnAllClick();
    EXPECT_EQ(f.io.LastStatus(), "Done in 2 sec");
    EXPECT_EQ(f.lab->TrainingSeconds, 2);
    EXPECT_EQ(f.io.Titles.front(), "1/3 - Zarvik");
    // The loop counter shows in the title only while learning; the plain title is back at the end.
    EXPECT_EQ(f.io.Titles.back(), "Zarvik");
    EXPECT_EQ(f.io.LearningLoops, 3);

    f.io.Tick = 0;
    f.io.Shift = true;
    f.lab->LearnAllClick();
    char expected[128];
    // The expected errors are read from the network after the command, because learning has
    // changed the weights. MeanError(1) is over the training images and MeanError(0) over the test
    // images.
    std::snprintf(expected, sizeof expected, "Done in 0 sec, rmse(training) = %7.4f, rmse(test) = %7.4f",
                  static_cast<double>(f.lab->MLP.MeanError(1)), static_cast<double>(f.lab->MLP.MeanError(0)));
    EXPECT_EQ(f.io.LastStatus(), expected);
}

TEST(TrainingCommands, LearnAllOfZeroLoopsSetsTheStepOnly) {
    Fixture f;
    f.MakeDatabase(2, 2);
    f.SetClassifierOutputs([](int c, int) { return OneHot(2, c, 0.5f, -0.5f); });
    f.lab->CurrentNet = &f.lab->MLP;
    f.lab->MLP.StepFrom = 0.25f;
    // Deliberately different from StepFrom, so that the check below can pass only if the command
    // has set the step.
    f.lab->MLP.Step = 3.0f;
    f.lab->LearnLoopCount = 0;
    f.lab->LearnAllClick();
    EXPECT_EQ(f.lab->MLP.Step, 0.25f);
    EXPECT_EQ(f.io.LastStatus(), "Done in 0 sec");
}

TEST(TrainingCommands, LearnSelectedNeedsASelectionAndTrainsItLoopCountTimes) {
    Fixture f;
    f.MakeDatabase(2, 2);
    f.BuildTree();
    f.SetClassifierOutputs([](int c, int) { return OneHot(2, c, 0.5f, -0.5f); });
    f.lab->CurrentNet = &f.lab->MLP;
    f.lab->LearnLoopCount = 10;
    // Nothing has been chosen in the tree yet, so the command must return without a text and
    // without training.
    f.lab->LearnSelectedClick();
    EXPECT_TRUE(f.io.Statuses.empty());

    f.lab->FaceTreeChange(f.lab->Tree.AllNode->Child(1)->Child(1));
    // This weight links input 1 to output 1, the output that belongs to the selected image's
    // class. It starts at 1, and since the output is 0.5, training has reason to move it.
    const float before = f.lab->MLP.Weights[1][1][1];
    f.lab->LearnSelectedClick();
    ASSERT_GE(f.io.Statuses.size(), 2u);
    // The progress text names the loop reached, so with 10 loops its last form says 10.
    EXPECT_EQ(f.io.Statuses[f.io.Statuses.size() - 2], "Learning selected loop 10 ...");
    EXPECT_EQ(f.io.LastStatus(), "Done");
    EXPECT_NE(f.lab->MLP.Weights[1][1][1], before);
}

TEST(TrainingCommands, RmseTexts) {
    Fixture f;
    f.MakeDatabase(2, 2);
    for (int c = 0; c < 2; ++c) f.Train(c, 0);
    f.BuildTree();
    f.SetClassifierOutputs([](int c, int) { return OneHot(2, c, 0.5f, -0.5f); });
    f.lab->CurrentNet = &f.lab->MLP;
    // Every image has the same two errors of 0.5, so the training set, the test set and, further
    // down, a single image all give 0.2500.
    f.lab->rmseSBClick();
    // Outputs 0.5 and -0.5 against targets +1 and -1: 0.5 * (0.25 + 0.25) = 0.25 per image.
    EXPECT_EQ(f.io.LastStatus(), "rmse(training) =  0.2500, rmse(test) =  0.2500");
    // Shift turns the command from the two sets to the selected image.
    f.io.Shift = true;
    const std::size_t before = f.io.Statuses.size();
    f.lab->rmseSBClick();   // no selection: nothing
    EXPECT_EQ(f.io.Statuses.size(), before);
    f.lab->FaceTreeChange(f.lab->Tree.AllNode->Child(1)->Child(1));
    f.lab->rmseSBClick();
    EXPECT_EQ(f.io.LastStatus(), "rmse(s2/2.pgm) =  0.2500");
}

TEST(TrainingCommands, InitNNOfNPCAMarksComponentsPending) {
    Fixture f;
    f.MakeDatabase(2, 2);
    f.lab->TransformInput.AllocateAll(2);
    f.lab->NPCA.Inputs = &f.lab->TransformInput;
    f.lab->NPCA.HiddenCount = 1;
    f.lab->CurrentNet = &f.lab->NPCA;
    // Cleared first, so that the true value below can only come from InitNNClick.
    f.lab->ComponentsPending = false;
    f.lab->InitNNClick();
    EXPECT_TRUE(f.lab->ComponentsPending);
    EXPECT_EQ(f.io.LastStatus(), "NPCA Init Done");
}

}  // namespace

namespace {

TEST(RecognitionRun, CandidateListSortedAscendingWithTiesInClassOrder) {
    // 40 classes whose outputs take only a few values, many of them equal, of both signs:
    // the list must equal a stable sort of (-output, class) by CompareCandidates.
    Fixture f;
    f.MakeDatabase(40, 2);
    f.BuildTree();
    const float levels[5] = {-0.75f, -0.25f, 0.0f, 0.25f, 0.5f};
    f.SetClassifierOutputs([&](int c, int s) {
        std::vector<float> y(40);
        // Since 7 leaves 2 when divided by 5, the index walks through all five levels and each
        // occurs 8 times in 40 classes. For c = 0, s = 1, classes 0 and 5 both get index 1, the
        // level -0.25; `c` and `s` shift the pattern from image to image.
        for (int i = 0; i < 40; ++i) y[static_cast<std::size_t>(i)] = levels[(i * 7 + c * 3 + s) % 5];
        return y;
    });
    for (int c = 0; c < 40; ++c) {
        // Recognises one image directly, without selection or counters; sample 1 has no special
        // role.
        f.lab->RecognizeImage(c, 1, false);
        ASSERT_EQ(f.lab->CandidateCount, 40);
        std::vector<Candidate> expected;
        for (int i = 0; i < 40; ++i)
            expected.push_back(Candidate{-f.lab->MLP.Outputs[f.lab->MLP.LastLayer][i], i, 0, f.lab->MLP.Rejected});
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Candidate& a, const Candidate& b) { return Lab::CompareCandidates(a, b) < 0; });
        for (int k = 0; k < 40; ++k) {
            // Comparing values alone would miss swapped ties; the class at each place shows them.
            EXPECT_EQ(f.lab->CandidateList[k].Class, expected[static_cast<std::size_t>(k)].Class) << "image " << c << " entry " << k;
            EXPECT_EQ(f.lab->CandidateList[k].Value, expected[static_cast<std::size_t>(k)].Value);
        }
    }
}

}  // namespace

namespace {

TEST(RecognitionRun, ListingOfRightAnswersAndTrainingImages) {
    // "Recognize training" on the training images, listed: a right answer has no prefix, a
    // right but rejected one "# "; a training image ends in " *". The classifier's candidates
    // are classes with sample 0, so for an image of sample 0 its own class's entry counts as
    // the image itself: "best from all" leaves it out and "best from s1" stays empty.
    Fixture f;
    f.MakeDatabase(2, 2);
    f.Train(0, 0);
    f.Train(1, 0);
    f.BuildTree();
    f.SetClassifierOutputs([](int c, int s) {
        if (c == 1 && s == 0) return OneHot(2, 1, 0.1f, 0.0f);   // right class, uncertain: rejected
        return OneHot(2, c, 0.9f, -0.9f);
    });
    f.lab->MLP.RejectThreshold = 0.3f;
    f.io.Shift = true;
    f.lab->Tree.Select(f.lab->Tree.TrainingNode);
    f.lab->RecognizeTrainingButtonClick();
    EXPECT_EQ(f.lab->TestedCount, 2);
    EXPECT_EQ(f.lab->AuthorizedRejectedCount, 1);
    EXPECT_EQ(f.lab->MisclassifiedRejectedCount, 0);
    FaceTreeNode* match = f.lab->Tree.MatchNode;
    ASSERT_EQ(match->ChildCount(), 2);
    // The margin is the other class's value minus the own one: 0.9 - (-0.9) = +1.8 here and 0 -
    // (-0.1) = +0.1 in the next line.
    EXPECT_EQ(match->Child(0)->Text, "s1/1.pgm ~ s1/1.pgm = -0.9000 / +1.8000 *");
    EXPECT_EQ(match->Child(1)->Text, "# s2/1.pgm ~ s2/1.pgm = -0.1000 / +0.1000 *");
    FaceTreeNode* first = match->Child(0);
    // Two children instead of three: the "best from s1" group has nothing to show and gets no
    // node.
    ASSERT_EQ(first->ChildCount(), 2);
    EXPECT_EQ(first->Child(1)->Text, "best from all");
    ASSERT_EQ(first->Child(1)->ChildCount(), 1);
    EXPECT_EQ(first->Child(1)->Child(0)->Text, "!s2/1.pgm = 0.9000 *");
    // The rejected image is an own one, so it counts as an error although its class was right: 1
    // of 2.
    EXPECT_EQ(f.io.LastStatus(),
              "(MLP) total err 50.0% (1/2); misclass  0.0% (0); rejected 50.0% (1), rej correct 50.0% (1), "
              "rej misclass  0.0% (0)");
}

// A Lab whose outside-image slot a test can fill by hand.
struct OutsideLab : Lab {
    using Lab::Lab;
    using Lab::UnknownLoaded;
};

TEST(Verdict, OutsideImageVerdictText) {
    Fixture f;
    // Replaces the fixture's Lab before anything is built, because the database, tree and networks
    // live inside it. The cast further down is valid only because this object really is an
    // OutsideLab.
    f.lab = std::make_unique<OutsideLab>(f.io);
    f.MakeDatabase(3, 2);
    for (int c = 0; c < 3; ++c) f.Train(c, 0);
    f.BuildTree();
    // Class 3, one past the last, holds the outside image; the classifier answers s3 with 0.87.
    f.SetClassifierOutputs([](int c, int) { return OneHot(3, c, 0.9f, -0.9f); });
    const std::vector<float> answer = OneHot(3, 2, 0.87f, -0.9f);
    // SetClassifierOutputs stops at ClassCount, which stays 3, so the input vector of class 3 has
    // to be written by hand.
    for (int i = 0; i < 3; ++i) f.lab->TransformInput.Vectors[3][0][i] = std::atanh(answer[static_cast<std::size_t>(i)]);
    f.lab->RawImages.AllocateSlot(3, 0);
    ClassRecord& unknown = f.lab->FaceDB.Classes[3];
    std::snprintf(unknown.Name, sizeof unknown.Name, "unknown");
    std::snprintf(unknown.Samples[0].Name, sizeof unknown.Samples[0].Name, "/faces/x.bmp");
    unknown.SampleCount = 1;
    unknown.Authorized = 0;
    unknown.Samples[0].Training = 0;
    static_cast<OutsideLab&>(*f.lab).UnknownLoaded = true;
    f.lab->CurrentNet = &f.lab->MLP;
    // Set high enough for the answer to be accepted.
    f.lab->MLP.RejectThreshold = 1.0f;
    // The nodes are added by hand, with the class index 3 and the sample index 0 as their Data;
    // FaceTreeChange finds the image through these.
    FaceTreeNode* node = f.lab->Tree.Add(nullptr, "unknown", 3);
    f.lab->Tree.Add(node, "/faces/x.bmp", 0);
    f.lab->FaceTreeChange(node);
    // The true person is unknown, so the text says neither CORRECT nor WRONG.
    EXPECT_EQ(f.io.LastStatus(), "Unknown sample recognized as s3, max response 0.87, ACCEPTED, ");
    EXPECT_EQ(f.lab->CurrentClass, 3);
    EXPECT_EQ(f.lab->OutputWinner, 2);
}

}  // namespace

namespace {

TEST(RecognitionRun, MetricDistanceOutsideTheTableIsZero) {
    // The demonstration calls MetricDistance with indexes of its own: one outside the
    // components' table reads nothing.
    Fixture f;
    f.MakeDatabase(2, 1);
    f.lab->NetInput.AllocateAll(1);
    f.lab->NetInput.Vectors[0][0][0] = 1.0f;
    for (int metric : {int(MetricEuclidian), int(MetricNNOnly)}) {
        f.lab->MetricIndex = metric;
        EXPECT_EQ(f.lab->MetricDistance(0, 0, DefaultTableClasses, 0), 0.0f);
        EXPECT_EQ(f.lab->MetricDistance(-1, 0, 0, 0), 0.0f);
        EXPECT_EQ(f.lab->MetricDistance(0, DefaultTableSamples, 0, 0), 0.0f);
    }
}

// ---- Records of a run ----

TEST(RecognitionRun, AcceptanceCurvePointsEqualTheCountersOfRunsAtTheirThresholds) {
    // 6 persons, 4 own (with training images) and 2 aliens, outputs of every confidence.
    Fixture f;
    f.MakeDatabase(6, 4);
    for (int c = 0; c < 4; ++c) f.Train(c, 0);
    for (int c = 0; c < 6; ++c) f.lab->FaceDB.Classes[c].Authorized = c < 4 ? 1 : 0;
    f.BuildTree();
    f.SetClassifierOutputs([](int c, int s) {
        // Every third combination answers with the next class. For c = 1, s = 2 the sum is 3, so
        // class 2 wins with 0.6 against -0.1. Right and wrong answers thus occur at several
        // strengths, and all values stay inside tanh's open range.
        const int winner = (c + s) % 3 == 0 ? (c + 1) % 6 : c % 6;
        const float high = 0.2f + 0.2f * static_cast<float>(s), low = -0.1f * static_cast<float>(c % 3);
        return OneHot(6, winner, high, low);
    });
    f.lab->Tree.Select(f.lab->Tree.AllNode);
    f.lab->RecognizeSelection(false);
    // A copy, because the runs in the loop below work on the same Lab while the curve must stay
    // that of the first run.
    const RecognitionRecords records = f.lab->Records;
    ASSERT_EQ(static_cast<int>(records.size()), f.lab->TestedCount);
    const AcceptanceCurve curve = ComputeAcceptanceCurve(records);
    ASSERT_GT(curve.Points.size(), 3u);
    for (const AcceptancePoint& p : curve.Points) {
        // Each point's threshold is put into the classifier and the whole run repeated, so the
        // curve computed from records is checked against real counting. False accepts are own
        // images accepted as someone else plus accepted aliens; false rejects are own images only.
        f.lab->MLP.RejectThreshold = p.Threshold;
        f.lab->RecognizeSelection(false);
        EXPECT_EQ(p.FalseAccepts, f.lab->MisclassifiedCount + f.lab->UnauthorizedAcceptedCount) << p.Threshold;
        EXPECT_EQ(p.FalseRejects, f.lab->AuthorizedRejectedCount) << p.Threshold;
        // The threshold changes verdicts but not which images are tested, so one pair of totals
        // serves the whole curve.
        EXPECT_EQ(curve.Tested, f.lab->TestedCount);
        EXPECT_EQ(curve.AuthorizedTested, f.lab->AuthorizedTestedCount);
    }
}

}  // namespace
