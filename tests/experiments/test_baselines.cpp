// A classical baseline as the core runs it, with a stand-in engine whose distances are known:
// which pictures it learns, what the learning panel's commands do for it, its candidates and
// their order, its rejection, its comparison scores and verdicts, and when it must be trained
// again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"
#include "experiments/lab.h"
#include "experiments/pair_scores.h"
#include "experiments/run_scores.h"
#include "facedb/split.h"
#include "fake_baseline_engine.h"
#include "fake_lab_io.h"
#include "metric_lab.h"

namespace {

using zarvik_test::FakeBaselineEngine;
using zarvik_test::ScopedBaselineEngine;

// A failing case names itself rather than printing its bytes.
template <class Case>
    requires requires(const Case& c) { c.Name; }
// The requires clause limits this to types with a Name member, so gtest prints other types in its
// usual way.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

// The three persons of metric_lab.h, each picture (v, 0), so that the stand-in's distance
// |v - w| is known:
//   s1: 10, 20, 14     s2: 40, 60, 30     s3: 100, 110, 26
// Trained, in order: s1/1 (10), s1/2 (20), s2/1 (40), s2/2 (60).
struct BaselineLab {
    // The order of these members matters. The lab is built with a reference to io and the
    // registration with a pointer to engine, so both targets come first; on destruction the lab
    // goes first, then the registration, then the engine.
    FakeLabIo io;
    FakeBaselineEngine engine;
    ScopedBaselineEngine registered{&engine};
    std::unique_ptr<Lab> lab = std::make_unique<Lab>(io);

    // The pixels can be written only after MakeThreePersons has allocated them, and the tree is
    // built once persons and pictures are complete.
    BaselineLab() {
        const int values[3][3] = {{10, 20, 14}, {40, 60, 30}, {100, 110, 26}};
        zarvik_test::MakeThreePersons(*lab);
        for (int c = 0; c < 3; ++c)
            for (int s = 0; s < 3; ++s) {
                lab->RawImages.Vectors[c][s][0] = static_cast<unsigned char>(values[c][s]);
                // The allocated pixels are not set, so the second one must be cleared: any
                // difference there would spoil the distances worked out from the first.
                lab->RawImages.Vectors[c][s][1] = 0;
            }
        zarvik_test::BuildThreePersonsTree(*lab);
        lab->MethodIndex = MethodEigenfaces;
    }

    // A failed assertion here leaves only Train, not the test that called it. The last status is
    // printed because it holds the reason for a refusal.
    void Train() { ASSERT_TRUE(lab->LearnAllClick()) << io.Statuses.back(); }
    // Selects the test group itself, so it does not matter what a test had selected before. The
    // outcome is returned and not asserted, because some tests expect the run to be refused.
    bool RecognizeTest() {
        lab->Tree.Select(lab->Tree.TestNode);
        return lab->RecognizeAllButtonClick();
    }
    // The node of image (c, s) under the test or training group.
    FaceTreeNode* ImageNode(FaceTreeNode* group, int c, int s) {
        // Nodes are matched by their Data, not by their position: s1/3 is sample 2 but the only
        // child of s1 in the test group. The result is null when the group does not hold the
        // image.
        for (const auto& cls : group->Children)
            if (cls->Data == c)
                for (const auto& image : cls->Children)
                    if (image->Data == s) return image.get();
        return nullptr;
    }
};

TEST(Baseline, LearnAllTrainsOnTheTaughtPersonsTrainingPicturesInOrder) {
    BaselineLab f;
    f.Train();
    EXPECT_EQ(f.engine.Baseline, BaselineEigenfaces);
    // A label is the index of the person's class. s3 is not authorized, so none of its pictures
    // reaches the engine and no label 2 appears.
    EXPECT_EQ(f.engine.Labels, (std::vector<int>{0, 0, 1, 1}));
    ASSERT_EQ(f.engine.Pictures.size(), 4u);
    EXPECT_EQ(f.engine.Pictures[1], (std::vector<unsigned char>{20, 0}));
    EXPECT_EQ(f.engine.Pictures[3], (std::vector<unsigned char>{60, 0}));
    EXPECT_EQ(f.io.Statuses.back(), "Done in 0 sec: Eigenfaces trained on 4 pictures of 2 persons, fake");
    // No network was touched.
    EXPECT_FALSE(f.lab->MLP.Ready);
    EXPECT_FALSE(f.lab->NPCA.Ready);
}

// Labels is what the engine should receive, so its length tells how many pictures were learned and
// its values whose they were.
struct PictureCase {
    const char* Name;
    bool MirroredSecond;     // s1/2 is a mirrored copy
    bool UseMirrors;         // "Use mirrored images"
    bool NegativeS2;         // s2 is a negative class (trains the classifier only with "Use negative examples")
    std::vector<int> Labels;
};

class BaselinePictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(BaselinePictures, MirroredCopiesOnlyWhenUsedAndNeverNegativeClasses) {
    const PictureCase& c = GetParam();
    BaselineLab f;
    f.lab->FaceDB.Classes[0].Samples[1].Mirrored = c.MirroredSecond;
    f.lab->MLP.UseMirrorImages = c.UseMirrors;
    // Switched on in all cases, so that "NegativeLeftOut" shows a baseline leaving a negative
    // class out even when the networks would use it.
    f.lab->MLP.UseNegativeClasses = 1;
    f.lab->FaceDB.Classes[1].Negative = c.NegativeS2;
    // The flags have to be set before this, because the pictures are picked during training.
    f.Train();
    EXPECT_EQ(f.engine.Labels, c.Labels);
}

INSTANTIATE_TEST_SUITE_P(Baseline, BaselinePictures,
                         ::testing::Values(PictureCase{"Plain", false, true, false, {0, 0, 1, 1}},
                                           PictureCase{"MirrorUsed", true, true, false, {0, 0, 1, 1}},
                                           PictureCase{"MirrorSkipped", true, false, false, {0, 1, 1}},
                                           PictureCase{"NegativeLeftOut", false, true, true, {0, 0}}),
                         zarvik_test::ByName());

// The distances follow from the pixel values: s1/3 (14) lies 4, 6, 26 and 46 from the trained
// pictures, so s1/1 wins; s3/3 (26) lies 16, 6, 14 and 34 from them, so s1/2 wins.
TEST(Baseline, RunNamesTheNearestTrainedPictureTheFirstOfEqualDistances) {
    BaselineLab f;
    f.Train();
    ASSERT_TRUE(f.RecognizeTest());
    struct Expected {
        int Class, Sample, Winner, WinnerSample;
        float Distance;
    };
    // s2/3 (30) lies 10 from s1/2 and from s2/1: the first trained of them answers.
    const Expected expected[] = {
        {0, 2, 0, 0, 4.0f}, {1, 2, 0, 1, 10.0f}, {2, 0, 1, 1, 40.0f}, {2, 1, 1, 1, 50.0f}, {2, 2, 0, 1, 6.0f}};
    // Must stop the test on a mismatch, as the loop indexes Records by the length of the expected
    // list.
    ASSERT_EQ(f.lab->Records.size(), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        const RecognitionRecord& r = f.lab->Records[k];
        EXPECT_EQ(r.Class, expected[k].Class);
        EXPECT_EQ(r.Sample, expected[k].Sample);
        EXPECT_EQ(r.Winner, expected[k].Winner) << k;
        EXPECT_EQ(r.WinnerSample, expected[k].WinnerSample) << k;
        EXPECT_EQ(r.Distance, expected[k].Distance) << k;
        EXPECT_FALSE(r.Classifier);
        EXPECT_FALSE(r.Rejected);
    }
    // Of the two authorized pictures only s2/3 is named wrongly. No threshold was set, so the
    // three pictures of s3 are accepted.
    const RecognitionCounts k = f.lab->Counts();
    EXPECT_EQ(k.Tested, 5);
    EXPECT_EQ(k.AuthorizedTested, 2);
    EXPECT_EQ(k.Misclassified, 1);
    EXPECT_EQ(k.UnauthorizedAccepted, 3);
    // The total error adds both kinds of mistake: 1 misclassified and 3 accepted strangers are 4
    // of 5, or 80.0%.
    EXPECT_EQ(f.lab->LastSummary.rfind("(Eigenfaces) total err 80.0% (4/5)", 0), 0u) << f.lab->LastSummary;
}

TEST(Baseline, DistancesThatRoundToOneFloatKeepTheOrderOfTheDistancesThemselves) {
    // s2/1 is nearer than s1/1 by less than a float can tell: OpenCV's answer is s2/1, though
    // s1/1 comes first and both distances are the float 1.
    BaselineLab f;
    // Near 1 a float has steps of 2^-23 and a double steps of 2^-52. Adding 2^-40 is therefore
    // lost in the float but kept in the double, and the choice has to be made on the doubles.
    f.engine.Distance = [](const unsigned char*, const unsigned char* trained, int) {
        if (trained[0] == 10) return 1.0 + std::ldexp(1.0, -40);
        if (trained[0] == 40) return 1.0;
        return 5.0;
    };
    f.Train();
    ASSERT_TRUE(f.RecognizeTest());
    ASSERT_FALSE(f.lab->Records.empty());
    EXPECT_EQ(f.lab->Records[0].Distance, 1.0f);
    EXPECT_EQ(f.lab->Records[0].Winner, 1);
    EXPECT_EQ(f.lab->Records[0].WinnerSample, 0);
    // The result counts the trained pictures in training order: s1/1 is 0, s1/2 is 1, and s2/1 is
    // 2.
    EXPECT_EQ(f.lab->NearestBaselinePicture(0, 2), 2);
}

// The three counts overlap on purpose: a rejected picture of s2 that was also named wrongly counts
// in RejectedOwn and again in MisclassifiedRejected.
struct ThresholdCase {
    const char* Name;
    double Threshold;
    std::vector<bool> Rejected;   // per test image, in the run's order
    int RejectedOwn, MisclassifiedRejected, AliensAccepted;
};

class BaselineThreshold : public ::testing::TestWithParam<ThresholdCase> {};

// The comparison is strict. At threshold 4.0 the picture at distance 4 is rejected, at 4.5 it is
// accepted. At 10.0 the pictures at 4 and 6 pass and the one at exactly 10 does not, which leaves
// one accepted stranger.
TEST_P(BaselineThreshold, RejectsUnlessTheNearestDistanceIsBelowIt) {
    const ThresholdCase& c = GetParam();
    BaselineLab f;
    f.Train();
    // Read at every recognition: no new training is needed.
    f.lab->Baseline.Threshold = c.Threshold;
    ASSERT_TRUE(f.RecognizeTest()) << f.io.Statuses.back();
    // Checked first because the loop reads Records by the index of the expected flags.
    ASSERT_EQ(f.lab->Records.size(), c.Rejected.size());
    for (std::size_t k = 0; k < c.Rejected.size(); ++k) EXPECT_EQ(f.lab->Records[k].Rejected, c.Rejected[k]) << k;
    const RecognitionCounts k = f.lab->Counts();
    EXPECT_EQ(k.AuthorizedRejected, c.RejectedOwn);
    EXPECT_EQ(k.MisclassifiedRejected, c.MisclassifiedRejected);
    EXPECT_EQ(k.UnauthorizedAccepted, c.AliensAccepted);
}

// Nearest distances of the test images: 4 (own), 10 (wrong), 40, 50, 6 (aliens).
INSTANTIATE_TEST_SUITE_P(
    Baseline, BaselineThreshold,
    ::testing::Values(
        ThresholdCase{"None", std::numeric_limits<double>::max(), {false, false, false, false, false}, 0, 0, 3},
        ThresholdCase{"AtTheNearestIsRejected", 4.0, {true, true, true, true, true}, 2, 1, 0},
        ThresholdCase{"JustAboveTheNearest", 4.5, {false, true, true, true, true}, 1, 1, 0},
        ThresholdCase{"Ten", 10.0, {false, true, true, true, false}, 1, 1, 1}),
    zarvik_test::ByName());

// A person's score comes from the nearer of the two pictures. For s3/1 (100) these are min(90, 80)
// = 80 for s1 and min(60, 40) = 40 for s2, negated so that a higher score means a better match.
TEST(Baseline, ScoresAreMinusTheNearestDistanceOfEachTaughtPerson) {
    BaselineLab f;
    f.Train();
    ScoreRecords records;
    std::string why;
    std::vector<ProbeDecision> decisions;
    // The threshold affects the decisions only. Scores beyond it, such as -26, are still given in
    // full.
    f.lab->Baseline.Threshold = 10.0;
    ASSERT_TRUE(ExtractScores(*f.lab, ScoreOptions{ScoredImages::Test, true}, &records, &why, &decisions)) << why;
    // Five test pictures against s1 and s2.
    const float expected[5][2] = {{-4, -26}, {-10, -10}, {-80, -40}, {-90, -50}, {-6, -14}};
    ASSERT_EQ(records.size(), 10u);
    for (int i = 0; i < 5; ++i)
        for (int p = 0; p < 2; ++p) {
            // The records run picture by picture and, within a picture, person by person: s3/1 is
            // picture 2 and so has records 4 and 5.
            const ScoreRecord& r = records[static_cast<std::size_t>(2 * i + p)];
            EXPECT_EQ(r.ClaimedId, p == 0 ? "s1" : "s2");
            EXPECT_EQ(r.Score, expected[i][p]) << i << " " << p;
        }
    // As the run decides at the threshold 10: only s1/3 (4) and s3/3 (6) are accepted.
    ASSERT_EQ(decisions.size(), 5u);
    const bool accepted[5] = {true, false, false, false, true};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(decisions[static_cast<std::size_t>(i)].Accepted, accepted[i]) << i;
    EXPECT_TRUE(decisions[0].Identified);
    // The last picture is accepted at distance 6, but it shows s3, who was not taught, so
    // accepting it does not identify anyone.
    EXPECT_FALSE(decisions[4].Identified);
}

TEST(Baseline, DistancesBeyondTheKeptBudgetAreComputedAgainAlike) {
    // A run and its scores, counting the distances computed.
    auto run = [](std::size_t budget, int& calls) {
        // Each call builds its own lab, so no distance kept by the first run can help the second.
        BaselineLab f;
        // Set before the recognition run, which is where distances are first computed and may be
        // kept.
        f.lab->BaselineDistanceBudget = budget;
        // The counter is taken by reference and outlives the lab, so the count can be read after
        // the run has returned.
        f.engine.Distance = [&calls](const unsigned char* p, const unsigned char* q, int) {
            ++calls;
            return static_cast<double>(std::abs(p[0] - q[0]));
        };
        f.Train();
        // The lambda returns the records, so it has to use EXPECT here; ASSERT would need a void
        // function.
        EXPECT_TRUE(f.RecognizeTest());
        ScoreRecords records;
        std::string why;
        EXPECT_TRUE(ExtractScores(*f.lab, ScoreOptions{ScoredImages::Test, true}, &records, &why)) << why;
        return records;
    };
    int keptCalls = 0, computedCalls = 0;
    // Room for 2^20 against the 20 distances needed here, so nothing has to be computed twice. The
    // budget of 0 in the next call is the opposite end.
    const ScoreRecords kept = run(std::size_t{1} << 20, keptCalls);
    const ScoreRecords computed = run(0, computedCalls);
    ASSERT_EQ(kept.size(), computed.size());
    for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k].Score, computed[k].Score) << k;
    // Kept: each of the five test pictures against the four trained ones once.
    EXPECT_EQ(keptCalls, 5 * 4);
    // Only "more" is required, so the way distances are computed again may change without breaking
    // this test.
    EXPECT_GT(computedCalls, keptCalls);
}

// Pairs are scored straight from the two pictures, with no search for a nearest one, yet the
// method must still have been trained.
TEST(Baseline, PairsScoreMinusTheDistanceFromTheFirstToTheSecond) {
    BaselineLab f;
    // Each picture is given as class and sample counted from 0, so {1, 2} is s2/3.
    const std::vector<ImagePair> pairs = {{{0, 2}, {0, 0}}, {{1, 2}, {2, 0}}, {{2, 1}, {2, 2}}};
    std::vector<float> scores;
    std::string why;
    // Asked before training on purpose: the refusal must return false and put its reason in why.
    EXPECT_FALSE(ScorePairs(*f.lab, pairs, &scores, &why));
    EXPECT_EQ(why, "Cannot score pairs with Eigenfaces: it is not trained; press Learn All");
    f.Train();
    ASSERT_TRUE(ScorePairs(*f.lab, pairs, &scores, &why)) << why;
    // 14 against 10, 30 against 100, 110 against 26: the pictures of any person, taught or not.
    EXPECT_EQ(scores, (std::vector<float>{-4.0f, -70.0f, -84.0f}));
}

TEST(Baseline, ATrainingPictureIsNeverItsOwnReference) {
    BaselineLab f;
    // s2 taught by one picture only.
    f.lab->FaceDB.Classes[1].Samples[1].Training = 0;
    // The fixture built the tree with the old flags, so it has to be split again before training,
    // or it would still list s2/2 as a training picture.
    SplitTrainingTest(f.lab->FaceDB, f.lab->Tree, TrainingPercentCustom, false);
    f.Train();
    ScoreRecords records;
    std::string why;
    ASSERT_TRUE(ExtractScores(*f.lab, ScoreOptions{ScoredImages::Training, true}, &records, &why)) << why;
    // s1/1, s1/2, s2/1 against s1 and s2.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].Score, -10.0f);   // s1/1 -> s1/2
    EXPECT_EQ(records[1].Score, -30.0f);   // s1/1 -> s2/1
    // With no reference left the score is minus infinity, which ranks below any finite score and
    // cannot pass for a real distance.
    EXPECT_EQ(records[5].Score, -std::numeric_limits<float>::infinity());   // s2/1: no other picture of s2
    // A run on the training pictures skips the picture itself as the nearest-image methods do.
    f.lab->Tree.Select(f.lab->Tree.TrainingNode);
    // Runs over the training group, which is why it is selected first and RecognizeTest is not
    // used here.
    ASSERT_TRUE(f.lab->RecognizeTrainingButtonClick());
    ASSERT_EQ(f.lab->Records.size(), 3u);
    EXPECT_EQ(f.lab->Records[0].WinnerSample, 1);
    EXPECT_EQ(f.lab->Records[2].Winner, 0);    // s2/1 (40): nearest other picture s1/2 (20)
    // Its distance to itself would be 0; leaving that out gives 40 - 20 = 20, and the person named
    // is then s1, which is wrong.
    EXPECT_EQ(f.lab->Records[2].Distance, 20.0f);
}

// Winner is the class index shown as the answer, and Status the complete text, compared as a
// whole.
struct VerdictCase {
    const char* Name;
    bool Training;   // the picture's node under "training", else under "test"
    int Class, Sample;
    double Threshold;
    int Winner;
    const char* Status;
};

class BaselineVerdict : public ::testing::TestWithParam<VerdictCase> {};

// Checks the verdict on a single picture chosen in the tree after a full run. The two must agree
// in their rules while the run's own candidate list is left alone.
TEST_P(BaselineVerdict, NamesTheNearestPictureItsDistanceAndTheDecision) {
    const VerdictCase& c = GetParam();
    BaselineLab f;
    f.Train();
    ASSERT_TRUE(f.RecognizeTest());
    // Taken by value, so that a later change of the list would show when the two are compared.
    const Candidate first = f.lab->CandidateList[0];
    // Set after the run, so the verdict has to read the threshold when the picture is chosen.
    f.lab->Baseline.Threshold = c.Threshold;
    FaceTreeNode* node = f.ImageNode(c.Training ? f.lab->Tree.TrainingNode : f.lab->Tree.TestNode, c.Class, c.Sample);
    // ImageNode gives null for a picture that is not in the group, and the next line needs a real
    // node.
    ASSERT_NE(node, nullptr);
    f.lab->FaceTreeChange(node);
    EXPECT_EQ(f.io.Statuses.back(), c.Status);
    // The nearest person is named even when the picture is rejected: the second case expects
    // winner 0 together with REJECTED.
    EXPECT_EQ(f.lab->OutputWinner, c.Winner);
    // The last run's candidates stay as the run left them.
    EXPECT_EQ(f.lab->CandidateList[0].Value, first.Value);
    EXPECT_EQ(f.lab->CandidateList[0].Class, first.Class);
}

// The first two cases use the same picture, s2/3 (30), which lies 10 from both s1/2 and s2/1. In
// the third, s2/2 (60) must pass over itself at distance 0 and take s2/1 at 20, ahead of s1/2 at
// 40.
INSTANTIATE_TEST_SUITE_P(
    Baseline, BaselineVerdict,
    ::testing::Values(
        VerdictCase{"WrongOfEquals", false, 1, 2, std::numeric_limits<double>::max(), 0,
                    "Sample s2/3.pgm recognized as s1 (nearest s1/2.pgm), distance 10.00, WRONG, ACCEPTED"},
        VerdictCase{"RejectedAtTheThreshold", false, 1, 2, 10.0, 0,
                    "Sample s2/3.pgm recognized as s1 (nearest s1/2.pgm), distance 10.00, WRONG, REJECTED"},
        VerdictCase{"TrainingPictureNotItself", true, 1, 1, std::numeric_limits<double>::max(), 1,
                    "Sample s2/2.pgm recognized as s2 (nearest s2/1.pgm), distance 20.00, CORRECT, ACCEPTED"}),
    zarvik_test::ByName());

// What the learning panel's commands do while the method is a baseline.
struct CommandCase {
    const char* Name;
    // A plain function pointer, so the lambdas in the cases must not capture anything.
    bool (*Command)(Lab& lab);
    bool Done;
    const char* Status;         // the command's text
    bool StillTrained;          // a recognition run works afterwards
};

class BaselineCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(BaselineCommand, ActsOnTheBaselineNotOnTheNetworks) {
    const CommandCase& c = GetParam();
    BaselineLab f;
    f.Train();
    // One picture is selected so that "LearnSelectedRefused" has something to learn; the refusal
    // then comes from the method and not from an empty selection.
    f.lab->Tree.Select(f.ImageNode(f.lab->Tree.TestNode, 0, 2));
    f.lab->FaceTreeChange(f.lab->Tree.Selected());
    // Read after the setup, so only refusals by the command itself are counted.
    const int refusals = f.lab->RefusalCount;
    EXPECT_EQ(c.Command(*f.lab), c.Done);
    EXPECT_EQ(f.io.Statuses.back(), c.Status);
    // A refused command adds exactly one to the count; one that was carried out adds nothing.
    EXPECT_EQ(f.lab->RefusalCount, refusals + (c.Done ? 0 : 1));
    EXPECT_FALSE(f.lab->MLP.Ready);
    // Comes after the status checks, because this run writes statuses of its own.
    EXPECT_EQ(f.RecognizeTest(), c.StillTrained);
    if (!c.StillTrained) {
        EXPECT_EQ(f.io.Statuses.back(), "Cannot recognize with Eigenfaces: it is not trained; press Learn All");
    }
}

// Only InitNN drops the training. The two refused commands must leave the baseline able to
// recognize.
INSTANTIATE_TEST_SUITE_P(
    Baseline, BaselineCommand,
    ::testing::Values(
        CommandCase{"InitNNForgets", [](Lab& lab) { return lab.InitNNClick(); }, true,
                    "Eigenfaces forgot its training: Learn All trains it on the training pictures", false},
        CommandCase{"LearnSelectedRefused", [](Lab& lab) { return lab.LearnSelectedClick(); }, false,
                    "Cannot learn the selected image with Eigenfaces: it learns from all training pictures at once; "
                    "press Learn All",
                    true},
        CommandCase{"RmseRefused", [](Lab& lab) { return lab.rmseSBClick(); }, false,
                    "Cannot compute rmse with Eigenfaces: it has no network outputs; its error is the recognition "
                    "run's",
                    true}),
    zarvik_test::ByName());

// After a training, what makes the baseline ask for Learn All again.
struct StaleCase {
    const char* Name;
    void (*Change)(Lab& lab);
    // Searched for inside the message, so a case may give just the telling part of it, as
    // "PicturesChanged" does.
    const char* Why;   // "" when it still serves
};

class BaselineStale : public ::testing::TestWithParam<StaleCase> {};

// Asks for the reason directly and then starts a run. Both have to agree: an empty reason means
// the run works, and any other text must turn up unchanged as the run's status.
TEST_P(BaselineStale, IsTrainedAgainOnlyWhenWhatItLearnedChanged) {
    const StaleCase& c = GetParam();
    BaselineLab f;
    f.Train();
    c.Change(*f.lab);
    const std::string why = f.lab->BaselineNotReadyText("recognize");
    if (c.Why[0] == '\0') {
        EXPECT_EQ(why, "");
        EXPECT_TRUE(f.RecognizeTest());
    } else {
        EXPECT_NE(why.find(c.Why), std::string::npos) << why;
        EXPECT_FALSE(f.RecognizeTest());
        EXPECT_EQ(f.io.Statuses.back(), why);
    }
}

// A parameter matters only to the baseline that uses it, so Radius leaves Eigenfaces ready.
// "OtherBaseline" expects "not trained" and not "changed", since Fisherfaces had no training at
// all. "PicturesChanged" writes no pixel itself: reporting a change is enough to ask for a new
// training.
INSTANTIATE_TEST_SUITE_P(
    Baseline, BaselineStale,
    ::testing::Values(
        StaleCase{"ComponentsChanged", [](Lab& lab) { lab.Baseline.Components = 3; },
                  "Cannot recognize with Eigenfaces: its parameters changed since it was trained; press Learn All"},
        StaleCase{"RadiusIsNotEigenfaces", [](Lab& lab) { lab.Baseline.Radius = 2; }, ""},
        StaleCase{"ThresholdReadAtRecognition", [](Lab& lab) { lab.Baseline.Threshold = 7.0; }, ""},
        StaleCase{"OtherBaseline", [](Lab& lab) { lab.MethodIndex = MethodFisherfaces; },
                  "Cannot recognize with Fisherfaces: it is not trained; press Learn All"},
        StaleCase{"PicturesChanged", [](Lab& lab) { lab.RawImages.Changed(); },
                  "the pictures changed since it was trained"},
        StaleCase{"SplitChangedKeepsWhatItLearned",
                  [](Lab& lab) {
                      // Marks s1/3 as a training picture and splits again. What the engine learned
                      // earlier has not changed, so it still serves, without the new picture.
                      lab.FaceDB.Classes[0].Samples[2].Training = 1;
                      SplitTrainingTest(lab.FaceDB, lab.Tree, TrainingPercentCustom, false);
                  },
                  ""}),
    zarvik_test::ByName());

TEST(Baseline, LbphParametersAskForANewTraining) {
    BaselineLab f;
    f.lab->MethodIndex = MethodLbph;
    // The method must be chosen before training, as the training belongs to the method selected at
    // that moment.
    f.Train();
    EXPECT_EQ(f.lab->BaselineNotReadyText("recognize"), "");
    // Stays at 5 for the rest of the test, so the refusal further down can come only from GridY.
    f.lab->Baseline.Components = 5;   // not LBPH's
    EXPECT_EQ(f.lab->BaselineNotReadyText("recognize"), "");
    f.lab->Baseline.GridY = 4;
    EXPECT_EQ(f.lab->BaselineNotReadyText("recognize"),
              "Cannot recognize with LBPH: its parameters changed since it was trained; press Learn All");
}

TEST(Baseline, ARefusedTrainingKeepsTheBaselineTrainedBefore) {
    BaselineLab f;
    f.Train();
    f.engine.Refusal = "it needs training pictures of 2 persons or more, 1 found";
    const int refusals = f.lab->RefusalCount;
    EXPECT_FALSE(f.lab->LearnAllClick());
    EXPECT_EQ(f.io.Statuses.back(), "Cannot train Eigenfaces: " + f.engine.Refusal);
    EXPECT_EQ(f.lab->RefusalCount, refusals + 1);
    // The earlier training must outlive the failed one, so a new training may replace it only once
    // it has succeeded.
    EXPECT_EQ(f.lab->BaselineNotReadyText("recognize"), "");
    EXPECT_TRUE(f.RecognizeTest());
}

TEST(Baseline, NothingToTrainOnIsRefused) {
    BaselineLab f;
    // Only the flags are cleared and the tree is not split again, so the flags alone have to bring
    // about the refusal.
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 3; ++s) f.lab->FaceDB.Classes[c].Samples[s].Training = 0;
    EXPECT_FALSE(f.lab->LearnAllClick());
    EXPECT_EQ(f.io.Statuses.back(), "Cannot train Eigenfaces: the split marks no training picture of a taught person");
    // The refusal has to come before the engine is called at all.
    EXPECT_EQ(f.engine.Trainings, 0);
}

TEST(Baseline, WithoutAnEngineItIsListedAsUnavailableAndRefused) {
    FakeLabIo io;
    // Registers "no engine" for the length of this test. It is declared before the lab, so it is
    // in force when the lab is built and until after the lab is gone.
    ScopedBaselineEngine none(nullptr);
    Lab lab(io);
    lab.MethodIndex = MethodLbph;
    const std::string why = MethodUnavailableText(*FindMethod(MethodLbph));
    // The text must name the package to install, so that a user can act on it.
    EXPECT_NE(why.find("libopencv-contrib-dev"), std::string::npos) << why;
    // An empty text means the method can be used; the MLP does not depend on a baseline engine.
    EXPECT_EQ(MethodUnavailableText(*FindMethod(MethodMlp)), "");
    EXPECT_FALSE(lab.LearnAllClick());
    EXPECT_EQ(io.Statuses.back(), "Cannot train LBPH: " + why);
    // The missing engine is reported ahead of the missing training, because advice to press Learn
    // All would not help here.
    EXPECT_EQ(lab.BaselineNotReadyText("recognize"), "Cannot recognize with LBPH: " + why);
}

}  // namespace
