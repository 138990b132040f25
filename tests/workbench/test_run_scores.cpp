// Comparison scores of whole experiments, run as the window runs them: the scores rank the
// persons as the recognition run ranked them, so rank 1 of the CMC is the run's share of right
// answers, and a score file read back gives the same figures as the scores in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "experiments/per_person.h"
#include "experiments/run_reports.h"
#include "experiments/run_scores.h"
#include "experiments/score_file.h"
#include "facedb/memory_budget.h"
#include "facedb/synthetic_faces.h"
#include "fake_host.h"
#include "test_support.h"
#include "workbench/workbench.h"

namespace {

using zarvik_test::TempDir;

std::string WriteDatabase(const TempDir& dir, int persons, int images) {
    SynthOptions options;
    options.Persons = persons;
    options.Images = images;
    options.Seed = 11;
    const std::string path = (dir / "db").string();
    std::string error;
    EXPECT_TRUE(WriteSyntheticDatabase(path, options, &error)) << error;
    return path;
}

struct MethodSetup {
    const char* Name;
    int Method;
    int Metric;
    int Loops;
    bool TrainingCandidates;   // "Recognize training": the metric's candidates are training images
    int Split = -1;            // a TrainingPercent item, -1 for the start-up split
    const char* Reject = "1";  // the rejection threshold's text
};

void PrintTo(const MethodSetup& s, std::ostream* os) { *os << s.Name; }

struct Experiment {
    FakeHost host;
    std::unique_ptr<Workbench> wb = std::make_unique<Workbench>(host);

    // The window's steps: seed, open, train what the method needs, select "test", recognise.
    void Run(const std::string& db, int scale, const MethodSetup& s) {
        Workbench& w = *wb;
        w.Ctl.NNMethod = s.Method;
        w.Ctl.Metric = s.Metric;
        w.Ctl.SRand = "3";
        w.SRandChange();
        w.OpenFaceDatabase(KindOrlFaces, scale, db);
        if (s.Split >= 0) {
            w.Ctl.TrainingPercent = s.Split;
            w.TrainingPercentChange();
        }
        w.ApplyParameterPanel();
        w.Ctl.NNRejectRateEdit = s.Reject;
        w.NNRejectRateEditExit();
        w.Ctl.LearnLoops = std::to_string(s.Loops);
        w.LearnLoopsChange();
        auto train = [&](int net) {
            w.Ctl.NNList = net;
            w.NNListChange();
            ASSERT_TRUE(w.InitNNClick());
            ASSERT_TRUE(w.LearnAllClick());
        };
        if (s.Method != MethodMlp) train(0);
        if (s.Method == MethodNpcaMetric && IsNetworkMetric(s.Metric)) train(2);
        if (s.Method != MethodNpcaMetric) train(1);
        w.Tree.Select(w.Tree.TestNode);
        ASSERT_TRUE(s.TrainingCandidates ? w.RecognizeTrainingButtonClick() : w.RecognizeAllButtonClick());
    }

    ScoreRecords Scores() {
        ScoreRecords records;
        std::string why;
        EXPECT_TRUE(ExtractScores(*wb, ScoreOptions{}, &records, &why)) << why;
        return records;
    }
};

const MethodSetup MethodSetups[] = {
    {"mlp", MethodMlp, MetricEuclidian, 6, false},
    {"npca_mlp", MethodNpcaMlp, MetricEuclidian, 6, false},
    {"npca_euclidian", MethodNpcaMetric, MetricEuclidian, 6, true},
    {"npca_chess", MethodNpcaMetric, MetricChess, 6, true},
    {"npca_nn_abs", MethodNpcaMetric, MetricNNAbs, 6, true},
};

class RunScoresTest : public ::testing::TestWithParam<MethodSetup> {
protected:
    // The method's run on 6 persons x 6 images at scale "1/8".
    Workbench& Run() {
        db = WriteDatabase(dir, 6, 6);
        e.Run(db, 3, GetParam());
        return *e.wb;
    }
    TempDir dir{"zarvik-run-scores"};
    std::string db;
    Experiment e;
};

TEST_P(RunScoresTest, ScoresRankThePersonsAsTheRunDid) {
    Workbench& wb = Run();
    const RecognitionCounts counts = wb.Counts();
    ASSERT_EQ(counts.Tested, 18);   // 6 persons x 3 test images, every person taught
    ASSERT_EQ(counts.Rejected, 0);
    const RecognitionRecords run = wb.Records;

    const ScoreRecords records = e.Scores();
    ASSERT_EQ(records.size(), 18u * 6u);   // one per test image and taught person
    // Comparing changes nothing the run reported, and comparing again gives the same scores.
    const RecognitionCounts after = wb.Counts();
    EXPECT_EQ(std::memcmp(&counts, &after, sizeof counts), 0);
    const ScoreRecords again = e.Scores();
    for (std::size_t k = 0; k < records.size(); ++k)
        EXPECT_EQ(std::memcmp(&records[k].Score, &again[k].Score, sizeof(float)), 0) << k;

    const std::vector<ProbeScores> probes = ProbesOf(records);
    ASSERT_EQ(probes.size(), run.size());
    for (std::size_t k = 0; k < probes.size(); ++k) {
        const RecognitionRecord& r = run[k];
        const std::vector<float>& scores = probes[k].Scores;
        std::size_t best = 0;
        for (std::size_t j = 1; j < scores.size(); ++j)
            if (scores[j] > scores[best]) best = j;
        EXPECT_EQ(static_cast<int>(best), r.Winner) << k;
        EXPECT_EQ(ProbeRank(probes[k]) == 1, r.Correct()) << k;
        // The very value the run decided by, bit for bit.
        const float decided = r.Classifier ? r.MaxResponse : -r.Distance;
        EXPECT_EQ(std::memcmp(&scores[best], &decided, sizeof(float)), 0) << k;
    }
    const std::vector<double> cmc = Cmc(probes);
    ASSERT_EQ(cmc.size(), 6u);
    EXPECT_DOUBLE_EQ(cmc[0], 1.0 - static_cast<double>(counts.Misclassified) / counts.Tested);
    EXPECT_EQ(cmc.back(), 1.0);

    // The per-person table adds up to the run's counters.
    int tested = 0, errors = 0;
    for (const PersonResult& p : PerPersonResults(run, wb.FaceDB)) {
        tested += p.Tested;
        errors += p.Errors;
    }
    EXPECT_EQ(tested, counts.AuthorizedTested);
    EXPECT_EQ(errors, counts.Misclassified + counts.AuthorizedRejected);

    // The file holds a line per comparison and gives the same equal-error rate back.
    const std::string path = (dir / "scores.txt").string();
    std::string error;
    ASSERT_TRUE(WriteScoreFile(path, records, &error)) << error;
    std::ifstream in(path);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(lines, 18 * 6);
    ScoreRecords back;
    ASSERT_TRUE(ReadScoreFile(path, &back, &error)) << error;
    const GenuineImpostor memory = SplitScores(records), file = SplitScores(back);
    ASSERT_EQ(memory.Genuine.size(), 18u);
    ASSERT_TRUE(Eer(memory.Genuine, memory.Impostor).has_value());
    EXPECT_EQ(Eer(file.Genuine, file.Impostor), Eer(memory.Genuine, memory.Impostor));
    EXPECT_EQ(EerThreshold(file.Genuine, file.Impostor), EerThreshold(memory.Genuine, memory.Impostor));
    EXPECT_EQ(Cmc(ProbesOf(back)), cmc);
}

INSTANTIATE_TEST_SUITE_P(Methods, RunScoresTest, ::testing::ValuesIn(MethodSetups),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every figure of a report, exactly (floats in hexadecimal).
std::string ReportText(const RunReport& r) {
    std::string t;
    auto add = [&t](const char* name, double v) {
        char text[64];
        std::snprintf(text, sizeof text, " %s=%a", name, v);
        t += text;
    };
    auto optional = [&](const char* name, const auto& v) {
        if (v) add(name, static_cast<double>(*v));
        else t += std::string(" ") + name + "=none";
    };
    for (const ScoreRecord& x : r.Scores) {
        t += "\n" + x.ClaimedId + " " + x.RealId + " " + x.SampleName;
        add("score", x.Score);
    }
    for (double v : r.Cmc) add("cmc", v);
    for (const DetPoint& p : r.Det) {
        add("det", p.Threshold);
        add("far", p.Far);
        add("frr", p.Frr);
    }
    for (const RocPoint& p : r.Roc) {
        add("roc", p.Threshold);
        add("tar", p.Tar);
    }
    optional("eer", r.Eer);
    optional("eer_threshold", r.EerThreshold);
    for (const auto& d : r.DirAtFar) optional("dir", d);
    optional("hter", r.AtThreshold.Hter);
    optional("d_prime", r.DPrime);
    add("low", r.Histogram.Low);
    add("high", r.Histogram.High);
    for (int n : r.Histogram.Genuine) t += " g" + std::to_string(n);
    for (int n : r.Histogram.Impostor) t += " i" + std::to_string(n);
    for (const PersonResult& p : r.PerPerson) t += " " + p.Name + ":" + std::to_string(p.Errors);
    return t;
}

// The reports of a run come from the scores the run kept: equal, bit for bit, to the reports
// computed the old way, every distance or network output of the scores computed again.
TEST_P(RunScoresTest, ReportsEqualThoseComputedAgain) {
    Workbench& wb = Run();
    ASSERT_TRUE(wb.Kept.Holds(ScoreBasisOf(wb)));
    RunReport kept, again;
    std::string why;
    ASSERT_TRUE(ComputeRunReport(wb, ScoreOptions{}, &kept, &why)) << why;
    wb.Kept.Clear();
    ASSERT_TRUE(ComputeRunReport(wb, ScoreOptions{}, &again, &why)) << why;
    ASSERT_EQ(kept.Scores.size(), 18u * 6u);
    EXPECT_EQ(ReportText(kept), ReportText(again));
}

// An outside image recognised after the run has vectors of its own: the run's scores stand
// for the database's images, and the outside image's are computed as before.
TEST_P(RunScoresTest, AnOutsideImageLeavesTheRunsScoresStanding) {
    Workbench& wb = Run();
    wb.RecognizeImageFile(db + "/s2/4.pgm");
    ASSERT_NE(wb.Tree.UnknownNode, nullptr);
    EXPECT_TRUE(wb.Kept.Holds(ScoreBasisOf(wb)));
    RunReport kept, again;
    std::string why;
    ASSERT_TRUE(ComputeRunReport(wb, ScoreOptions{}, &kept, &why)) << why;
    wb.Kept.Clear();
    ASSERT_TRUE(ComputeRunReport(wb, ScoreOptions{}, &again, &why)) << why;
    ASSERT_EQ(kept.Scores.size(), 19u * 6u);
    EXPECT_EQ(kept.Scores.back().RealId, "unknown");
    EXPECT_EQ(ReportText(kept), ReportText(again));
}

// The decisions behind the half total error rate are the run's own at the threshold in force:
// over the same images they give the rates the run's counters give. Half the persons are
// untaught ("50/50"), and a low threshold makes the classifier reject some images.
const MethodSetup DecisionSetups[] = {
    {"mlp_rejecting", MethodMlp, MetricEuclidian, 6, false, 3, "0.3"},
    {"npca_mlp", MethodNpcaMlp, MetricEuclidian, 6, false, 3, "1"},
    {"npca_euclidian", MethodNpcaMetric, MetricEuclidian, 6, true, 3, "1"},
};

class RunDecisionsTest : public ::testing::TestWithParam<MethodSetup> {};

TEST_P(RunDecisionsTest, OpenSetRatesAreTheRunsCounters) {
    TempDir dir("zarvik-run-scores");
    const std::string db = WriteDatabase(dir, 6, 6);
    Experiment e;
    e.Run(db, 3, GetParam());
    const RecognitionCounts k = e.wb->Counts();
    ASSERT_GT(k.AuthorizedTested, 0);
    ASSERT_GT(k.Tested, k.AuthorizedTested);
    if (GetParam().Method == MethodMlp) {
        ASSERT_GT(k.Rejected, 0);
    }
    RunReport r;
    std::string why;
    ASSERT_TRUE(ComputeRunReport(*e.wb, ScoreOptions{}, &r, &why)) << why;
    EXPECT_EQ(r.AtThreshold.Known, k.AuthorizedTested);
    EXPECT_EQ(r.AtThreshold.Strangers, k.Tested - k.AuthorizedTested);
    EXPECT_EQ(r.AtThreshold.Frr, static_cast<double>(k.Misclassified + k.AuthorizedRejected) / k.AuthorizedTested);
    EXPECT_EQ(r.AtThreshold.Far, static_cast<double>(k.UnauthorizedAccepted) / (k.Tested - k.AuthorizedTested));
    EXPECT_EQ(r.PerPerson.size(), 3u);
}

// The JSON's figures computed one probe at a time are the full report's, bit for bit.
TEST_P(RunDecisionsTest, SummaryFiguresAreTheReportsFigures) {
    TempDir dir("zarvik-run-scores");
    const std::string db = WriteDatabase(dir, 6, 6);
    Experiment e;
    e.Run(db, 3, GetParam());
    RunReport report;
    RunSummary summary;
    std::string why;
    ASSERT_TRUE(ComputeRunReport(*e.wb, ScoreOptions{}, &report, &why)) << why;
    ASSERT_TRUE(ComputeRunSummary(*e.wb, ScoreOptions{}, &summary, &why)) << why;
    EXPECT_EQ(summary.Cmc, report.Cmc);
    EXPECT_EQ(summary.DirAtFar, report.DirAtFar);
    EXPECT_EQ(summary.AtThreshold.Far, report.AtThreshold.Far);
    EXPECT_EQ(summary.AtThreshold.Frr, report.AtThreshold.Frr);
    EXPECT_EQ(summary.AtThreshold.Hter, report.AtThreshold.Hter);
    ASSERT_TRUE(report.DPrime.has_value());
    EXPECT_EQ(summary.DPrime, report.DPrime);
    ASSERT_TRUE(report.DirAtFar[1].has_value() || GetParam().Method == MethodNpcaMetric);
    // The verification figures of the scores sorted in place are those of the span functions.
    ASSERT_TRUE(summary.Verification.has_value());
    const VerificationFigures& v = *summary.Verification;
    const GenuineImpostor& split = report.Split;
    ASSERT_TRUE(report.Eer.has_value());
    EXPECT_EQ(v.Eer, report.Eer);
    EXPECT_EQ(v.EerThreshold, report.EerThreshold);
    EXPECT_EQ(v.TarAtFar1Percent, TarAtFar(split.Genuine, split.Impostor, 0.01));
    EXPECT_EQ(v.TarAtFar01Percent, TarAtFar(split.Genuine, split.Impostor, 0.001));
    EXPECT_EQ(v.Auc, Auc(split.Genuine, split.Impostor));
    EXPECT_EQ(v.GenuinePairs, split.Genuine.size());
    EXPECT_EQ(v.ImpostorPairs, split.Impostor.size());
}

// The full report keeps every comparison: one that would not fit the memory is refused with
// the count, and nothing is computed.
TEST(RunReportMemory, AReportBeyondTheMemoryIsRefused) {
    TempDir dir("zarvik-run-scores");
    const std::string db = WriteDatabase(dir, 6, 6);
    Experiment e;
    e.Run(db, 3, DecisionSetups[0]);
    RunReport report;
    std::string why;
    SetAvailableMemoryForTesting(1000);
    const bool computed = ComputeRunReport(*e.wb, ScoreOptions{}, &report, &why);
    SetAvailableMemoryForTesting(0);
    EXPECT_FALSE(computed);
    EXPECT_EQ(why.rfind("Cannot compute the reports: the reports of " +
                            std::to_string(ComparisonCount(*e.wb, ScoreOptions{})) + " comparisons need ",
                        0),
              0u)
        << why;
    EXPECT_TRUE(report.Scores.empty());
}

INSTANTIATE_TEST_SUITE_P(Methods, RunDecisionsTest, ::testing::ValuesIn(DecisionSetups),
                         [](const auto& info) { return std::string(info.param.Name); });

// A negative class and an outside image are strangers: compared with every taught person under
// their own real ids, never claimed themselves.
TEST(RunScores, NegativeClassAndOutsideImageAreStrangers) {
    TempDir dir("zarvik-run-scores");
    const std::string db = WriteDatabase(dir, 4, 6);
    Experiment e;
    Workbench& wb = *e.wb;
    wb.Ctl.SRand = "3";
    wb.SRandChange();
    wb.OpenFaceDatabase(KindOrlFaces, 3, db);
    wb.Tree.Select(wb.Tree.AllNode->Child(1));   // s2
    wb.NegativeToggle();
    ASSERT_TRUE(wb.FaceDB.Classes[1].Negative);
    wb.ApplyParameterPanel();
    wb.Ctl.LearnLoops = "5";
    wb.LearnLoopsChange();
    ASSERT_TRUE(wb.InitNNClick());
    ASSERT_TRUE(wb.LearnAllClick());
    wb.Tree.Select(wb.Tree.AllNode);
    ASSERT_TRUE(wb.RecognizeAllButtonClick());
    const std::string outside = db + "/s3/2.pgm";
    wb.RecognizeImageFile(outside);
    ASSERT_NE(wb.Tree.UnknownNode, nullptr);

    ScoreRecords records;
    std::string why;
    ASSERT_TRUE(ExtractScores(wb, ScoreOptions{ScoredImages::All, true}, &records, &why)) << why;
    ASSERT_EQ(records.size(), (24u + 1u) * 3u);   // every image and the outside one, three taught
    for (const ScoreRecord& r : records) EXPECT_NE(r.ClaimedId, "s2");
    EXPECT_EQ(records[6 * 3].RealId, "s2");   // s2/1.pgm, after s1's six images
    const ScoreRecord& last = records.back();
    EXPECT_EQ(last.RealId, "unknown");
    EXPECT_EQ(last.SampleName, outside);
    // The outside image is the database's s3/2.pgm: the same outputs, claimed against s4.
    EXPECT_EQ(last.Score, records[(2 * 6 + 1) * 3 + 2].Score);

    const std::vector<ProbeScores> probes = ProbesOf(records);
    int strangers = 0;
    for (const ProbeScores& p : probes) strangers += ProbeRank(p) == 0 ? 1 : 0;
    EXPECT_EQ(strangers, 6 + 1);
    EXPECT_TRUE(DirAtFar(probes, 0.1).has_value());
    ScoreRecords without;
    ASSERT_TRUE(ExtractScores(wb, ScoreOptions{ScoredImages::All, false}, &without, &why)) << why;
    EXPECT_EQ(without.size(), 24u * 3u);
}

// The real database with the default classifier: rank 1 of the CMC is 1 - error of the run
// (nothing is rejected at the default threshold), and the 200 x 40 comparisons survive their file.
TEST(RunScores, OrlDefaultClassifierRankOneIsOneMinusTheError) {
    ZARVIK_REQUIRE_ORL();
    Experiment e;
    e.Run(zarvik_test::OrlDir(), 2, MethodSetup{"orl", MethodMlp, MetricEuclidian, 100, false});
    const RecognitionCounts k = e.wb->Counts();
    ASSERT_EQ(k.Tested, 200);
    ASSERT_EQ(k.Rejected, 0);
    const ScoreRecords records = e.Scores();
    ASSERT_EQ(records.size(), 200u * 40u);
    const std::vector<double> cmc = Cmc(ProbesOf(records));
    ASSERT_EQ(cmc.size(), 40u);
    const int errors = k.Misclassified + k.AuthorizedRejected + k.UnauthorizedAccepted;
    EXPECT_GT(errors, 0);
    EXPECT_DOUBLE_EQ(cmc[0], 1.0 - errors / 200.0);

    TempDir dir("zarvik-run-scores");
    const std::string path = (dir / "orl.scores").string();
    std::string error;
    ASSERT_TRUE(WriteScoreFile(path, records, &error)) << error;
    ScoreRecords back;
    ASSERT_TRUE(ReadScoreFile(path, &back, &error)) << error;
    ASSERT_EQ(back.size(), records.size());
    const GenuineImpostor memory = SplitScores(records), file = SplitScores(back);
    EXPECT_EQ(file.Genuine.size(), 200u);
    EXPECT_EQ(Eer(file.Genuine, file.Impostor), Eer(memory.Genuine, memory.Impostor));

    // The report of the same run: rank 1 again, and the DET curve of the file's scores has its
    // equal-error point at the report's rate.
    RunReport report;
    std::string why;
    ASSERT_TRUE(ComputeRunReport(*e.wb, ScoreOptions{}, &report, &why)) << why;
    EXPECT_DOUBLE_EQ(report.Cmc[0], 1.0 - errors / 200.0);
    const std::vector<DetPoint> det = Det(file.Genuine, file.Impostor);
    const auto eer = EqualErrorIndex(det, [](const DetPoint& p) { return std::make_pair(p.Far, p.Frr); });
    ASSERT_TRUE(eer.has_value());
    ASSERT_TRUE(report.Eer.has_value());
    EXPECT_EQ(EqualErrorRate(det[*eer].Far, det[*eer].Frr), *report.Eer);
    EXPECT_GT(*report.Eer, 0.0);
    EXPECT_LT(*report.Eer, 0.1);
    EXPECT_FALSE(report.AtThreshold.Hter.has_value());   // every person taught: no strangers
    EXPECT_FALSE(report.DirAtFar[0].has_value());
    ASSERT_TRUE(report.DPrime.has_value());
    EXPECT_GT(*report.DPrime, 2.0);
}

}  // namespace
