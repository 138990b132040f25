// Scores of a recognition set-up on a hand-made database whose main components are set by
// hand, so that every distance is known: which images and persons are compared, the nearest
// training image, the image never its own reference, strangers, and the run's own answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "experiments/metric_lab.h"

namespace {

using zarvik_test::MetricLab;

std::string Text(const ScoreRecords& records) {
    std::string text;
    for (const ScoreRecord& r : records) {
        char line[160];
        std::snprintf(line, sizeof line, "%s %s %s %g\n", r.ClaimedId.c_str(), r.RealId.c_str(),
                      r.SampleName.c_str(), static_cast<double>(r.Score));
        text += line;
    }
    return text;
}

TEST(RunScores, TestImagesAgainstTheNearestTrainingImageOfEveryTaughtPerson) {
    MetricLab m;
    EXPECT_EQ(Text(m.Scores(ScoredImages::Test)),
              "s1 s1 3.pgm -0.25\ns2 s1 3.pgm -2.75\n"
              "s1 s2 3.pgm -0.75\ns2 s2 3.pgm -1.25\n"   // nearer to s1's image 1 than to its own
              "s1 s3 1.pgm -9\ns2 s3 1.pgm -5\n"
              "s1 s3 2.pgm -10\ns2 s3 2.pgm -6\n"
              "s1 s3 3.pgm -0.5\ns2 s3 3.pgm -1.5\n");
}

TEST(RunScores, ATrainingImageIsNeverItsOwnReference) {
    MetricLab m;
    // s2 keeps one training image: compared with s2, that image has no other reference.
    m.lab->FaceDB.Classes[1].Samples[1].Training = 0;
    EXPECT_EQ(Text(m.Scores(ScoredImages::Training)),
              "s1 s1 1.pgm -1\ns2 s1 1.pgm -3\n"
              "s1 s1 2.pgm -1\ns2 s1 2.pgm -2\n"
              "s1 s2 1.pgm -2\ns2 s2 1.pgm -inf\n");
}

TEST(RunScores, NegativeClassesAreNeverClaimedButKeepTheirRealId) {
    MetricLab m;
    CFaceDB& db = m.lab->FaceDB;
    db.Classes[0].Negative = 1;   // as NegativeToggle leaves it: Authorized, every image training
    db.Classes[0].Samples[2].Training = 1;
    const ScoreRecords records = m.Scores(ScoredImages::All);
    ASSERT_EQ(records.size(), 9u);   // every image against s2 alone
    for (const ScoreRecord& r : records) EXPECT_EQ(r.ClaimedId, "s2");
    EXPECT_EQ(records[0].RealId, "s1");
    EXPECT_EQ(records[0].Score, -3.0f);
}

// "Recognize training" ranks the training images by the same distances: an image's best score
// belongs to the run's answer, and the share of rank 1 among taught persons' images is the
// run's 1 - misclassified / own images tested (nothing is rejected by a metric).
TEST(RunScores, RankOneIsTheAnswerOfARunAgainstTrainingImages) {
    MetricLab m;
    m.lab->Tree.Select(m.lab->Tree.TestNode);
    ASSERT_TRUE(m.lab->RecognizeTrainingButtonClick());
    const RecognitionCounts counts = m.lab->Counts();
    ASSERT_EQ(counts.Tested, 5);
    ASSERT_EQ(counts.AuthorizedTested, 2);
    ASSERT_EQ(counts.Misclassified, 1);

    const std::vector<ProbeScores> probes = ProbesOf(m.Scores(ScoredImages::Test));
    ASSERT_EQ(probes.size(), m.lab->Records.size());
    for (std::size_t k = 0; k < probes.size(); ++k) {
        const RecognitionRecord& r = m.lab->Records[k];
        if (r.Authorized) {
            EXPECT_EQ(ProbeRank(probes[k]) == 1, r.Correct()) << k;
        }
        // The run's answer is the person with the best score (the lower class among equals).
        std::size_t best = 0;
        for (std::size_t j = 1; j < probes[k].Scores.size(); ++j)
            if (probes[k].Scores[j] > probes[k].Scores[best]) best = j;
        EXPECT_EQ(static_cast<int>(best), r.Winner) << k;
        EXPECT_EQ(-probes[k].Scores[best], r.Distance) << k;
    }
    const std::vector<double> cmc = Cmc(probes);
    ASSERT_EQ(cmc.size(), 2u);
    EXPECT_EQ(cmc[0], 1.0 - static_cast<double>(counts.Misclassified) / counts.AuthorizedTested);
    EXPECT_EQ(cmc[1], 1.0);
    // The untaught person's three images are the strangers of open-set identification.
    EXPECT_EQ(DirAtFar(probes, 0.0), 0.5);   // s1/3 at -0.25 beats every stranger's best, -0.5
}

TEST(RunScores, RefusedWhileTheComponentsAreStaleOrTheNetworkNotReady) {
    MetricLab m;
    ScoreRecords records = {{"kept", "kept", "kept", 1.0f}};
    std::string why;
    m.lab->ComponentsPending = true;
    EXPECT_FALSE(ExtractScores(*m.lab, ScoreOptions{}, &records, &why));
    EXPECT_EQ(why, "Cannot compare scores: the main components are not up to date");
    m.lab->ComponentsPending = false;
    // A metric network never initialised: every distance would be 0.
    m.lab->MetricIndex = MetricNNDiff;
    EXPECT_FALSE(ExtractScores(*m.lab, ScoreOptions{}, &records, &why));
    EXPECT_NE(why.find("press Init NN"), std::string::npos) << why;
    m.lab->MetricIndex = MetricEuclidian;
    m.lab->MethodIndex = MethodMlp;   // the classifier was never initialised for this data
    EXPECT_FALSE(ExtractScores(*m.lab, ScoreOptions{}, &records, &why));
    EXPECT_NE(why.find("press Init NN"), std::string::npos) << why;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ClaimedId, "kept");
}

}  // namespace
