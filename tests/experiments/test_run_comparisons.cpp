// A recognition run compares each image once: its plain-metric distances come from blocks of
// images measured together, its lists are sorted only where they are read, and the scores of
// its comparisons are kept for the reports. Each of these must change nothing a user sees: on
// databases of random main components (ties and NaN included), the run's counters, records
// and last candidate list equal those of recognising its images one by one with the metric's
// own function, and the reports' scores equal those computed afresh, unless something they
// rest on changed after the run, when they are computed afresh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "case_names.h"
#include "experiments/lab.h"
#include "experiments/run_scores.h"
#include "facedb/memory_budget.h"
#include "facedb/random.h"
#include "facedb/split.h"
#include "fake_lab_io.h"

namespace {

std::uint32_t Bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Persons s1..sN of `samples` images with `length` random components each. The last person
// but one is untaught (all test images), the last one negative (as NegativeToggle leaves it:
// taught, every image a training image); of the others the first half of the images are
// training images. Image 2 of s1 is a mirrored test image, image 1 of s2 a mirrored training
// image. With ties the components are 0, 0.5 or 1 (many equal distances) and one image of s3
// has a NaN component.
struct RandomLab {
    FakeLabIo io;
    std::unique_ptr<Lab> lab = std::make_unique<Lab>(io);

    RandomLab(int classes, int samples, int length, bool ties) {
        CFaceDB& db = lab->FaceDB;
        db.SetShape(std::vector<int>(static_cast<std::size_t>(classes), samples));
        db.Width = 2;
        db.Height = 1;
        db.SampleSize = 2;
        for (int c = 0; c < classes; ++c) {
            ClassRecord& cls = db.Classes[c];
            std::snprintf(cls.Name, sizeof cls.Name, "s%d", c + 1);
            const bool alien = c == classes - 2, negative = c == classes - 1;
            cls.Authorized = alien ? 0 : 1;
            cls.Negative = negative ? 1 : 0;
            for (int s = 0; s < samples; ++s) {
                std::snprintf(cls.Samples[s].Name, sizeof cls.Samples[s].Name, "%d.pgm", s + 1);
                cls.Samples[s].Training = negative || (!alien && s < samples / 2) ? 1 : 0;
                cls.Samples[s].Mirrored = 0;
            }
        }
        db.Classes[0].Samples[samples - 1].Mirrored = 1;   // a test image
        db.Classes[1].Samples[1].Mirrored = 1;             // a training image
        lab->RawImages.AllocateForDatabase(db, -1);
        lab->NetInput.AllocateForDatabase(db, length);
        std::mt19937 gen(static_cast<unsigned>(classes * 100 + samples * 10 + length));
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::uniform_int_distribution<int> level(0, 2);
        for (int c = 0; c < classes; ++c)
            for (int s = 0; s < samples; ++s)
                for (int i = 0; i < length; ++i)
                    lab->NetInput.Vectors[c][s][i] = ties ? 0.5f * static_cast<float>(level(gen)) : uniform(gen);
        if (ties && length > 0) lab->NetInput.Vectors[2][1][0] = std::numeric_limits<float>::quiet_NaN();
        SplitTrainingTest(db, lab->Tree, TrainingPercentCustom, false);
        lab->MethodIndex = MethodNpcaMetric;
        lab->MetricIndex = MetricEuclidian;
    }

    // Method and metric, with the network they need ready: the metric network on a metric of it,
    // the classifier (reading the components) for a method of classes. Random weights from a
    // fixed seed.
    void Use(int method, int metric) {
        lab->MethodIndex = method;
        lab->MetricIndex = metric;
        SeedRandom(5);
        if (IsNetworkMetric(metric) && method == MethodNpcaMetric) {
            CNNMetric& net = lab->NNMetric;
            net.Inputs = &lab->NetInput;
            net.PairMode = MetricPairMode(metric);
            net.LayerCount = 3;
            net.PendingSizes[1] = 4;
            net.InitRange = 1.0f;
            net.Init();
            ASSERT_TRUE(lab->NotReadyText(net, "").empty()) << lab->NotReadyText(net, "");
        }
        if (method != MethodNpcaMetric) {
            CMLP1& mlp = lab->MLP;
            mlp.Inputs = &lab->NetInput;
            mlp.LayerCount = 3;
            mlp.PendingSizes[1] = 5;
            mlp.InitRange = 1.0f;
            mlp.RejectThreshold = 0.9f;
            mlp.Init();
            ASSERT_TRUE(lab->NotReadyText(mlp, "").empty()) << lab->NotReadyText(mlp, "");
        }
    }

    FaceTreeNode* Node(int which) const {
        return which == 0 ? lab->Tree.TestNode : which == 1 ? lab->Tree.AllNode : lab->Tree.TrainingNode;
    }
    // The images a run on the node recognises, in its order.
    std::vector<std::pair<int, int>> ImagesOf(int which) const {
        const CFaceDB& db = lab->FaceDB;
        std::vector<std::pair<int, int>> images;
        for (int c = 0; c < db.ClassCount; ++c)
            for (int s = 0; s < db.Classes[c].SampleCount; ++s) {
                const bool training = db.Classes[c].Samples[s].Training != 0;
                if (which == 1 || (which == 0 && !training) || (which == 2 && training && db.Classes[c].Authorized))
                    images.emplace_back(c, s);
            }
        return images;
    }
};

struct Outcome {
    RecognitionCounts Counts;
    int NoCandidate = 0;
    RecognitionRecords Records;
    std::vector<Candidate> Last;
};

Outcome Capture(const Lab& lab) {
    Outcome o;
    o.Counts = lab.Counts();
    o.NoCandidate = lab.NoCandidateCount;
    o.Records = lab.Records;
    o.Last.assign(lab.CandidateList.begin(), lab.CandidateList.begin() + lab.CandidateCount);
    return o;
}

void ExpectSame(const Outcome& run, const Outcome& reference) {
    EXPECT_EQ(std::memcmp(&run.Counts, &reference.Counts, sizeof run.Counts), 0);
    EXPECT_EQ(run.NoCandidate, reference.NoCandidate);
    ASSERT_EQ(run.Records.size(), reference.Records.size());
    for (std::size_t k = 0; k < run.Records.size(); ++k) {
        const RecognitionRecord &a = run.Records[k], &b = reference.Records[k];
        EXPECT_EQ(a.Class, b.Class) << k;
        EXPECT_EQ(a.Sample, b.Sample) << k;
        EXPECT_EQ(a.Winner, b.Winner) << k;
        EXPECT_EQ(a.WinnerSample, b.WinnerSample) << k;
        EXPECT_EQ(a.Rejected, b.Rejected) << k;
        EXPECT_EQ(Bits(a.Distance), Bits(b.Distance)) << k;
        EXPECT_EQ(Bits(a.MaxResponse), Bits(b.MaxResponse)) << k;
        EXPECT_EQ(Bits(a.Uncertainty), Bits(b.Uncertainty)) << k;
    }
    ASSERT_EQ(run.Last.size(), reference.Last.size());
    for (std::size_t k = 0; k < run.Last.size(); ++k) {
        EXPECT_EQ(Bits(run.Last[k].Value), Bits(reference.Last[k].Value)) << k;
        EXPECT_EQ(run.Last[k].Class, reference.Last[k].Class) << k;
        EXPECT_EQ(run.Last[k].Sample, reference.Last[k].Sample) << k;
        EXPECT_EQ(run.Last[k].Rejected, reference.Last[k].Rejected) << k;
    }
}

// The old way: every image of the node by itself, each list measured pair by pair and sorted.
Outcome ImageByImage(RandomLab& f, int node, bool trainingOnly) {
    Lab& lab = *f.lab;
    lab.TestedCount = lab.AuthorizedTestedCount = lab.MisclassifiedCount = lab.RejectedCount = 0;
    lab.AuthorizedRejectedCount = lab.MisclassifiedRejectedCount = lab.UnauthorizedAcceptedCount = 0;
    lab.NoCandidateCount = 0;
    lab.Records.clear();
    for (const auto& [c, s] : f.ImagesOf(node)) lab.RecognizeImage(c, s, trainingOnly);
    return Capture(lab);
}

// What the reference left in the list is no help to the run that follows it.
void Forget(Lab& lab) {
    std::fill(lab.CandidateList.begin(), lab.CandidateList.end(), Candidate{-1.0f, -1, -1, 1});
    lab.CandidateCount = 0;
}

struct RunCase {
    const char* Name;
    int Method, Metric;
    int Length;
    bool Ties;
};

const char* const NodeNames[] = {"test", "all", "training"};

const RunCase RunCases[] = {
    {"euclidian", MethodNpcaMetric, MetricEuclidian, 9, false},
    {"euclidian_ties_and_nan", MethodNpcaMetric, MetricEuclidian, 5, true},
    {"l0_ties", MethodNpcaMetric, MetricL0, 7, true},
    {"hamming", MethodNpcaMetric, MetricHamming, 17, false},
    {"chess_ties", MethodNpcaMetric, MetricChess, 3, true},
    {"cosine", MethodNpcaMetric, 8, 20, false},
    {"nn_abs", MethodNpcaMetric, MetricNNAbs, 6, false},
    {"npca_mlp", MethodNpcaMlp, MetricEuclidian, 6, false},
};

class RunComparisonsTest : public ::testing::TestWithParam<std::tuple<RunCase, int, bool>> {
protected:
    void SetUp() override {
        const RunCase& c = std::get<0>(GetParam());
        f = std::make_unique<RandomLab>(7, 6, c.Length, c.Ties);
        f->Use(c.Method, c.Metric);
        // The L0 threshold on one of the tie levels' differences: equal differences do not count.
        f->lab->L0Threshold = 0.5f;
    }
    std::unique_ptr<RandomLab> f;
};

TEST_P(RunComparisonsTest, RunEqualsRecognisingImageByImage) {
    const auto& [c, node, trainingOnly] = GetParam();
    (void)c;
    const Outcome reference = ImageByImage(*f, node, trainingOnly);
    ASSERT_GT(reference.Counts.Tested, 0);
    Forget(*f->lab);
    f->lab->Tree.Select(f->Node(node));
    ASSERT_TRUE(f->lab->RecognizeSelection(trainingOnly));
    ExpectSame(Capture(*f->lab), reference);
}

TEST_P(RunComparisonsTest, ReportsTakeTheRunsScoresWhichAreThoseComputedAfresh) {
    const auto& [c, node, trainingOnly] = GetParam();
    (void)c;
    Lab& lab = *f->lab;
    lab.Tree.Select(f->Node(node));
    ASSERT_TRUE(lab.RecognizeSelection(trainingOnly));
    ASSERT_TRUE(lab.Kept.Holds(ScoreBasisOf(lab)));
    const ScoreOptions options{node == 0 ? ScoredImages::Test : node == 1 ? ScoredImages::All : ScoredImages::Training,
                               true};
    ScoreRecords kept, fresh;
    std::vector<ProbeDecision> keptDecisions, freshDecisions;
    std::string why;
    ASSERT_TRUE(ExtractScores(lab, options, &kept, &why, &keptDecisions)) << why;
    lab.Kept.Clear();
    ASSERT_TRUE(ExtractScores(lab, options, &fresh, &why, &freshDecisions)) << why;
    ASSERT_EQ(kept.size(), fresh.size());
    ASSERT_FALSE(kept.empty());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(kept[k].ClaimedId, fresh[k].ClaimedId) << k;
        EXPECT_EQ(kept[k].RealId, fresh[k].RealId) << k;
        EXPECT_EQ(kept[k].SampleName, fresh[k].SampleName) << k;
        EXPECT_EQ(Bits(kept[k].Score), Bits(fresh[k].Score)) << k << ": " << kept[k].Score << " / " << fresh[k].Score;
    }
    ASSERT_EQ(keptDecisions.size(), freshDecisions.size());
    for (std::size_t k = 0; k < keptDecisions.size(); ++k) {
        EXPECT_EQ(keptDecisions[k].Known, freshDecisions[k].Known) << k;
        EXPECT_EQ(keptDecisions[k].Accepted, freshDecisions[k].Accepted) << k;
        EXPECT_EQ(keptDecisions[k].Identified, freshDecisions[k].Identified) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, RunComparisonsTest,
                         ::testing::Combine(::testing::ValuesIn(RunCases), ::testing::Values(0, 1, 2),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "__" + NodeNames[std::get<1>(info.param)] +
                                    (std::get<2>(info.param) ? "__training_candidates" : "__all_candidates");
                         });

// Listing the results (Shift held) sorts every list, as recognising image by image does.
TEST(RunComparisons, ListingRunEqualsRecognisingImageByImage) {
    RandomLab f(6, 6, 4, true);
    f.lab->ReportToTree = true;   // RecognizeImage lists as a run with Shift held does
    const Outcome reference = ImageByImage(f, 1, false);
    Forget(*f.lab);
    f.io.Shift = true;
    f.lab->Tree.Select(f.lab->Tree.AllNode);
    ASSERT_TRUE(f.lab->RecognizeSelection(false));
    ExpectSame(Capture(*f.lab), reference);
}

// After the run something its scores rest on changes: the reports compute them afresh and
// see the change.
struct ChangeCase {
    const char* Name;
    int Method, Metric;
    std::function<void(Lab&)> Change;
};

const ChangeCase ChangeCases[] = {
    {"components_rewritten", MethodNpcaMetric, MetricEuclidian,
     [](Lab& lab) {
         lab.NetInput.Vectors[0][0][0] += 3.0f;
         lab.NetInput.Changed();
     }},
    {"training_mark", MethodNpcaMetric, MetricEuclidian,
     [](Lab& lab) { lab.FaceDB.Classes[0].Samples[0].Training = 0; }},
    {"metric", MethodNpcaMetric, MetricEuclidian, [](Lab& lab) { lab.MetricIndex = MetricHamming; }},
    {"l0_threshold", MethodNpcaMetric, MetricL0, [](Lab& lab) { lab.L0Threshold = 0.01f; }},
    {"negative_class", MethodNpcaMetric, MetricEuclidian, [](Lab& lab) { lab.FaceDB.Classes[1].Negative = 1; }},
    {"metric_network_weight", MethodNpcaMetric, MetricNNAbs,
     [](Lab& lab) {
         lab.NNMetric.Weights[1][0][0] += 2.0f;
         lab.NNMetric.WeightsChanged();
     }},
    {"classifier_weight", MethodNpcaMlp, MetricEuclidian,
     [](Lab& lab) {
         lab.MLP.Weights[2][1][0] += 2.0f;
         lab.MLP.WeightsChanged();
     }},
    {"reject_threshold", MethodNpcaMlp, MetricEuclidian, [](Lab& lab) { lab.MLP.RejectThreshold = 0.0f; }},
};

class ChangeAfterRunTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeAfterRunTest, ReportsComputeTheScoresAfresh) {
    const ChangeCase& c = GetParam();
    RandomLab f(6, 6, 5, false);
    f.Use(c.Method, c.Metric);
    Lab& lab = *f.lab;
    lab.Tree.Select(lab.Tree.AllNode);
    ASSERT_TRUE(lab.RecognizeSelection(false));
    const ScoreOptions options{ScoredImages::All, true};
    ScoreRecords before, after, fresh;
    std::vector<ProbeDecision> decidedBefore, decidedAfter, decidedFresh;
    std::string why;
    ASSERT_TRUE(ExtractScores(lab, options, &before, &why, &decidedBefore)) << why;

    c.Change(lab);
    EXPECT_FALSE(lab.Kept.Holds(ScoreBasisOf(lab)));
    ASSERT_TRUE(ExtractScores(lab, options, &after, &why, &decidedAfter)) << why;
    lab.Kept.Clear();
    ASSERT_TRUE(ExtractScores(lab, options, &fresh, &why, &decidedFresh)) << why;

    auto text = [](const ScoreRecords& records, const std::vector<ProbeDecision>& decisions) {
        std::string t;
        for (const ScoreRecord& r : records) t += r.ClaimedId + " " + r.RealId + " " + r.SampleName + " " + std::to_string(Bits(r.Score)) + "\n";
        for (const ProbeDecision& d : decisions) t += std::to_string(d.Known) + std::to_string(d.Accepted) + std::to_string(d.Identified);
        return t;
    };
    // The change shows in the scores or decisions, so the test would see kept ones.
    ASSERT_NE(text(after, decidedAfter), text(before, decidedBefore));
    EXPECT_EQ(text(after, decidedAfter), text(fresh, decidedFresh));
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangeAfterRunTest, ::testing::ValuesIn(ChangeCases), zarvik_test::ByName{});

}  // namespace

namespace {

// Where the memory would not hold the run's scores and the reports' own copy of them, the run
// keeps none and the reports compute them, with the same figures.
TEST(RunComparisons, WithoutMemoryForThemTheRunKeepsNoScores) {
    struct Restore {
        ~Restore() { SetAvailableMemoryForTesting(0); }
    } restore;
    for (const bool tight : {false, true}) {
        // 900 taught persons of a training and a test image: 900 x 900 comparisons, 3.2 MB of
        // scores: with 5 MB available they fit once, not with the reports' copy beside them.
        RandomLab f(900, 2, 1, false);
        for (int c = 0; c < 900; ++c) {
            f.lab->FaceDB.Classes[c].Authorized = 1;
            f.lab->FaceDB.Classes[c].Negative = 0;
            f.lab->FaceDB.Classes[c].Samples[0].Training = 1;
            f.lab->FaceDB.Classes[c].Samples[1].Training = 0;
            f.lab->FaceDB.Classes[c].Samples[1].Mirrored = 0;
        }
        SetAvailableMemoryForTesting(tight ? 5u << 20 : 0);
        f.lab->Tree.Select(f.lab->Tree.TestNode);
        ASSERT_TRUE(f.lab->RecognizeSelection(false));
        EXPECT_EQ(f.lab->Kept.Holds(ScoreBasisOf(*f.lab)), !tight);
        SetAvailableMemoryForTesting(0);
        ScoreRecords records;
        std::string why;
        ASSERT_TRUE(ExtractScores(*f.lab, ScoreOptions{ScoredImages::Test, true}, &records, &why)) << why;
        ASSERT_EQ(records.size(), 900u * 900u);
        // s1's test image: its own training image is the nearest of s1 (one component each).
        EXPECT_EQ(records[0].Score, -std::fabs(f.lab->NetInput.Vectors[0][1][0] - f.lab->NetInput.Vectors[0][0][0]));
    }
}

}  // namespace
