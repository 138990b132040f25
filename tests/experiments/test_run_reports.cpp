// The reports of a recognition set-up: score histograms, open-set rates at the threshold in
// force, and the report of a hand-made metric database whose every distance is known, with its
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "experiments/metric_lab.h"
#include "experiments/run_reports.h"
#include "test_support.h"

namespace {

using zarvik_test::MetricLab;
using zarvik_test::TempDir;

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

struct HistogramCase {
    const char* Name;
    std::vector<float> Genuine, Impostor;
    int Bins;
    double Low, High;
    std::vector<int> GenuineCounts, ImpostorCounts;
    int Unplotted;
};

void PrintTo(const HistogramCase& c, std::ostream* os) { *os << c.Name; }

const HistogramCase HistogramCases[] = {
    // Bins of width 1 over [0, 4]: a score on a bin's edge belongs to the bin above, the
    // largest score to the last bin.
    {"edges_and_the_top", {0.0f, 1.0f, 4.0f}, {0.5f, 3.999f, 2.0f, 3.0f}, 4, 0.0, 4.0, {1, 1, 0, 1}, {1, 0, 1, 2}, 0},
    // Non-finite scores have no bin; they neither stretch the range nor land at its ends.
    {"non_finite_left_out", {1.0f, Inf, NaN}, {-Inf, 3.0f}, 2, 1.0, 3.0, {1, 0}, {0, 1}, 3},
    // One value: a range of width 1 around it, so that the bins still have a width.
    {"one_value", {-2.0f}, {-2.0f}, 2, -2.5, -1.5, {0, 1}, {0, 1}, 0},
    // Nothing finite: the range 0..1 with empty bins.
    {"nothing_finite", {NaN}, {}, 3, 0.0, 1.0, {0, 0, 0}, {0, 0, 0}, 1},
};

class ScoreHistogramTest : public ::testing::TestWithParam<HistogramCase> {};

TEST_P(ScoreHistogramTest, CountsEveryFiniteScoreOnceInItsBin) {
    const HistogramCase& c = GetParam();
    const ScoreHistogram h = HistogramOf(c.Genuine, c.Impostor, c.Bins);
    EXPECT_EQ(h.Low, c.Low);
    EXPECT_EQ(h.High, c.High);
    EXPECT_EQ(h.Genuine, c.GenuineCounts);
    EXPECT_EQ(h.Impostor, c.ImpostorCounts);
    EXPECT_EQ(h.Unplotted, c.Unplotted);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScoreHistogramTest, ::testing::ValuesIn(HistogramCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct OpenSetCase {
    const char* Name;
    std::vector<ProbeDecision> Decisions;   // {Known, Accepted, Identified}
    std::optional<double> Far, Frr, Hter;
};

void PrintTo(const OpenSetCase& c, std::ostream* os) { *os << c.Name; }

const OpenSetCase OpenSetCases[] = {
    // A taught image named as someone else is a miss although it was accepted; a rejected
    // stranger is no false alarm.
    {"miss_and_false_alarm",
     {{true, true, true}, {true, true, false}, {true, false, false}, {true, true, true}, {false, true, false},
      {false, false, false}},
     0.5, 0.5, 0.5},
    // Without strangers there is no false-alarm rate, and so no half total error rate.
    {"no_strangers", {{true, true, true}, {true, false, false}}, std::nullopt, 0.5, std::nullopt},
    {"no_taught_images", {{false, true, false}}, 1.0, std::nullopt, std::nullopt},
    {"nothing", {}, std::nullopt, std::nullopt, std::nullopt},
};

class OpenSetRatesTest : public ::testing::TestWithParam<OpenSetCase> {};

TEST_P(OpenSetRatesTest, RatesOverTheirOwnImages) {
    const OpenSetCase& c = GetParam();
    const OpenSetRates r = OpenSetRatesOf(c.Decisions);
    EXPECT_EQ(r.Far, c.Far);
    EXPECT_EQ(r.Frr, c.Frr);
    EXPECT_EQ(r.Hter, c.Hter);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenSetRatesTest, ::testing::ValuesIn(OpenSetCases),
                         [](const auto& info) { return std::string(info.param.Name); });

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test images against s1 and s2 (see metric_lab.h):
//   s1/3: -0.25 -2.75 (named s1)   s2/3: -0.75 -1.25 (named s1: a miss at rank 2)
//   s3/1: -9 -5   s3/2: -10 -6   s3/3: -0.5 -1.5   (strangers, every one accepted by a metric)
TEST(RunReport, MetricDatabaseWhoseEveryDistanceIsKnown) {
    MetricLab m;
    m.lab->Tree.Select(m.lab->Tree.TestNode);
    ASSERT_TRUE(m.lab->RecognizeTrainingButtonClick());
    RunReport r;
    std::string why;
    ASSERT_TRUE(ComputeRunReport(*m.lab, ScoreOptions{}, &r, &why)) << why;
    EXPECT_EQ(r.Scores.size(), 10u);
    EXPECT_EQ(r.Split.Genuine, (std::vector<float>{-0.25f, -1.25f}));
    EXPECT_EQ(r.Cmc, (std::vector<double>{0.5, 1.0}));
    // The strangers' best scores are -5, -6 and -0.5: a false-alarm rate of 1 % or 10 % must
    // reject all three, which only s1/3 (-0.25, rank 1) survives.
    EXPECT_EQ(r.DirAtFar[0], 0.5);
    EXPECT_EQ(r.DirAtFar[1], 0.5);
    EXPECT_EQ(r.AtThreshold.Strangers, 3);
    EXPECT_EQ(r.AtThreshold.Known, 2);
    EXPECT_EQ(r.AtThreshold.Far, 1.0);
    EXPECT_EQ(r.AtThreshold.Frr, 0.5);
    EXPECT_EQ(r.AtThreshold.Hter, 0.75);
    EXPECT_EQ(r.Histogram.Low, -10.0);
    EXPECT_EQ(r.Histogram.High, -0.25);
    int genuine = 0, impostor = 0;
    for (std::size_t b = 0; b < r.Histogram.Genuine.size(); ++b) {
        genuine += r.Histogram.Genuine[b];
        impostor += r.Histogram.Impostor[b];
    }
    EXPECT_EQ(genuine, 2);
    EXPECT_EQ(impostor, 8);
    EXPECT_EQ(r.Histogram.Genuine.back(), 1);   // -0.25, the largest score
    EXPECT_TRUE(r.DPrime.has_value());
    // The per-person table is the run's: s2's test image was named s1.
    ASSERT_EQ(r.PerPerson.size(), 2u);
    EXPECT_EQ(r.PerPerson[1].Name, "s2");
    EXPECT_EQ(r.PerPerson[1].Errors, 1);
    EXPECT_EQ(r.PerPerson[1].ConfusedName, "s1");

    TempDir dir("zarvik-run-reports");
    ReportFiles files;
    files.Scores = (dir / "run.scores").string();
    files.Cmc = (dir / "cmc.csv").string();
    files.Det = (dir / "det.csv").string();
    files.PerPerson = (dir / "persons.csv").string();
    std::string error;
    ASSERT_TRUE(WriteReportFiles(r, files, &error)) << error;
    EXPECT_EQ(ReadAll(*files.Cmc), "rank,identification_rate\n1,0.5\n2,1\n");
    EXPECT_EQ(ReadAll(*files.Scores).substr(0, 36), "s1 s1 3.pgm -0.25\ns2 s1 3.pgm -2.75\n");
    const std::string det = ReadAll(*files.Det);
    EXPECT_EQ(det.substr(0, det.find('\n')), "threshold,far,frr,far_probit,frr_probit");
    EXPECT_NE(ReadAll(*files.PerPerson).find("\ns2,1,1,100,0,0,s1,1\n"), std::string::npos);
}

// A file that cannot be written stops the writing with its name; the files before it are
// written, the one refused keeps what it held.
TEST(RunReport, AFileThatCannotBeWrittenIsNamed) {
    MetricLab m;
    RunReport r;
    std::string why;
    ASSERT_TRUE(ComputeRunReport(*m.lab, ScoreOptions{}, &r, &why)) << why;
    TempDir dir("zarvik-run-reports");
    ReportFiles files;
    files.Scores = (dir / "run.scores").string();
    files.Cmc = dir.Path().string();   // a directory
    files.Det = (dir / "det.csv").string();
    std::string error;
    EXPECT_FALSE(WriteReportFiles(r, files, &error));
    EXPECT_NE(error.find(*files.Cmc), std::string::npos) << error;
    EXPECT_FALSE(ReadAll(*files.Scores).empty());
    EXPECT_FALSE(std::filesystem::exists(*files.Det));
}

}  // namespace
