// zarvik-cli experiment's reports for a paper: the score file, the CMC, DET and per-person
// files and the JSON figures, checked against the run's own counters and against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "workbench/json_text.h"
#include "cli_fixtures.h"
#include "experiments/measures.h"
#include "experiments/score_file.h"
#include "test_support.h"

namespace {

using zarvik_test::ReadWholeFile;
using zarvik_test::RunCli;
using zarvik_test::TempDir;

std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        rows.push_back(fields);
    }
    return rows;
}

std::vector<double> JsonNumbers(const std::string& array) {
    std::vector<double> v;
    std::string text = array;
    std::replace(text.begin(), text.end(), ',', ' ');
    std::istringstream in(text.substr(1, text.size() - 2));
    for (double x; in >> x;) v.push_back(x);
    return v;
}

double Number(const std::map<std::string, std::string>& json, const std::string& key) {
    double v = NAN;
    EXPECT_TRUE(FlatJsonNumber(json, key, &v)) << key;
    return v;
}

// 5 persons x 4 images, split "100/50": 10 test images, each compared with 5 taught persons.
TEST(CliReports, FilesAndFiguresOfOneRun) {
    TempDir dir("zarvik-cli-reports");
    const std::string db = SyntheticDatabase(dir, 5, 4);
    const auto file = [&](const char* name) { return (dir / name).string(); };
    const auto r = RunCli({"experiment", "--db", db, "--loops", "20", "--json", "--scores", file("run.scores"), "--cmc",
                           file("cmc.csv"), "--det", file("det.csv"), "--per-person", file("persons.csv")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::map<std::string, std::string> json;
    ASSERT_TRUE(ParseFlatJson(r.Out, json)) << r.Out;
    ASSERT_EQ(Number(json, "tested"), 10.0);
    ASSERT_EQ(Number(json, "rejected"), 0.0);

    // Rank 1 is the run's share of right answers; the JSON carries ranks 1 to 5, the file all.
    const std::vector<double> cmc = JsonNumbers(json["cmc"]);
    ASSERT_EQ(cmc.size(), 5u) << json["cmc"];
    EXPECT_DOUBLE_EQ(cmc[0], 1.0 - Number(json, "misclassified") / 10.0);
    EXPECT_EQ(cmc[4], 1.0);
    const auto cmcRows = CsvRows(ReadWholeFile(dir / "cmc.csv"));
    ASSERT_EQ(cmcRows.size(), 1u + 5u);
    EXPECT_EQ(cmcRows[0], (std::vector<std::string>{"rank", "identification_rate"}));
    EXPECT_DOUBLE_EQ(std::stod(cmcRows[1][1]), cmc[0]);

    // One line per test image and taught person; its genuine lines, through the DET
    // computation, give the equal-error rate of the DET file back.
    ScoreRecords records;
    std::string error;
    ASSERT_TRUE(ReadScoreFile(file("run.scores"), &records, &error)) << error;
    ASSERT_EQ(records.size(), 10u * 5u);
    const GenuineImpostor split = SplitScores(records);
    EXPECT_EQ(split.Genuine.size(), 10u);
    const auto detRows = CsvRows(ReadWholeFile(dir / "det.csv"));
    ASSERT_GT(detRows.size(), 2u);
    EXPECT_EQ(detRows[0], (std::vector<std::string>{"threshold", "far", "frr", "far_probit", "frr_probit"}));
    std::size_t best = 1;
    auto gap = [&](std::size_t i) { return std::fabs(std::stod(detRows[i][1]) - std::stod(detRows[i][2])); };
    for (std::size_t i = 2; i < detRows.size(); ++i)
        if (gap(i) < gap(best)) best = i;
    const std::optional<double> eer = Eer(split.Genuine, split.Impostor);
    ASSERT_TRUE(eer.has_value());
    EXPECT_NEAR((std::stod(detRows[best][1]) + std::stod(detRows[best][2])) / 2.0, *eer, 1e-8);

    EXPECT_EQ(CsvRows(ReadWholeFile(dir / "persons.csv")).size(), 1u + 5u);
    // Every person is taught: no strangers, so no open-set figure; d' is there.
    EXPECT_EQ(json["dir_at_far"], "{\"0.01\":null,\"0.1\":null}");
    EXPECT_EQ(json["hter"], "null");
    EXPECT_GT(Number(json, "d_prime"), 0.0);
}

// Strangers: a negative class and the outside image are compared with every taught person
// under their own real ids, never claimed, and count as strangers of the open-set figures.
// Every image of a negative class is a training image, so it is scored when all are.
TEST(CliReports, StrangersKeepTheirRealIds) {
    TempDir dir("zarvik-cli-reports");
    const std::string db = SyntheticDatabase(dir, 6, 4);
    const std::string outside = db + "/s6/1.pgm";
    const auto r = RunCli({"experiment", "--db", db, "--loops", "20", "--negative", "s2", "--unknown", outside,
                           "--recognize", "all", "--json", "--scores", (dir / "s.txt").string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::map<std::string, std::string> json;
    ASSERT_TRUE(ParseFlatJson(r.Out, json)) << r.Out;
    ScoreRecords records;
    std::string error;
    ASSERT_TRUE(ReadScoreFile((dir / "s.txt").string(), &records, &error)) << error;
    std::map<std::string, int> claimed, real;
    for (const ScoreRecord& s : records) {
        ++claimed[s.ClaimedId];
        ++real[s.RealId];
    }
    EXPECT_EQ(claimed.size(), 5u);
    EXPECT_EQ(claimed.count("s2"), 0u);   // the negative class is no one's claim
    EXPECT_EQ(real["s2"], 4 * 5);         // its four images against the five taught persons
    EXPECT_EQ(real["unknown"], 5);        // the outside image, once per taught person
    EXPECT_EQ(records.back().SampleName, outside);
    std::map<std::string, std::string> dir01;
    ASSERT_TRUE(ParseFlatJson(json["dir_at_far"], dir01)) << json["dir_at_far"];
    EXPECT_GE(Number(dir01, "0.1"), 0.0);
    EXPECT_GE(Number(json, "hter"), 0.0);
}

// With untaught persons as the only strangers, the open-set HTER at the threshold in force is
// made of the run's own counters: FAR = accepted aliens / aliens tested, FRR = (misclass + rej
// own) / own tested. A low threshold makes the classifier reject some images.
TEST(CliReports, OpenSetHterIsTheRunsOwn) {
    TempDir dir("zarvik-cli-reports");
    const std::string db = SyntheticDatabase(dir, 6, 4);
    const auto r = RunCli({"experiment", "--db", db, "--loops", "20", "--split", "50/50", "--reject", "0.3", "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::map<std::string, std::string> json;
    ASSERT_TRUE(ParseFlatJson(r.Out, json)) << r.Out;
    const double tested = Number(json, "tested"), own = Number(json, "authorized_tested");
    ASSERT_GT(tested, own);
    ASSERT_GT(Number(json, "rejected"), 0.0);
    const double far = Number(json, "unauthorized_accepted") / (tested - own);
    const double frr = (Number(json, "misclassified") + Number(json, "authorized_rejected")) / own;
    EXPECT_DOUBLE_EQ(Number(json, "hter"), (far + frr) / 2.0);
}

// One meaning per figure: for every method, eer is the verification equal-error rate of the
// run's own score file (recomputed here from the file), present without --roc; a classifier's
// rejection curve has its own acceptance_eer; and every result names the protocol its figures
// were measured under.
struct EerCase {
    const char* What;
    std::vector<std::string> Args;
    bool Classifier;
    const char* Candidates;
};

void PrintTo(const EerCase& c, std::ostream* os) { *os << c.What; }

class CliEerOfTheScores : public ::testing::TestWithParam<EerCase> {};

TEST_P(CliEerOfTheScores, IsTheVerificationEerOfTheScoreFile) {
    const EerCase& c = GetParam();
    TempDir dir("zarvik-cli-eer");
    const std::string db = SyntheticDatabase(dir, 5, 4);
    const std::string scores = (dir / "s.txt").string();
    std::vector<std::string> args = {"experiment", "--db", db, "--loops", "20", "--npca-loops", "20", "--json",
                                     "--scores", scores};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const auto r = RunCli(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::map<std::string, std::string> json, settings;
    ASSERT_TRUE(ParseFlatJson(r.Out, json)) << r.Out;
    ScoreRecords records;
    std::string error;
    ASSERT_TRUE(ReadScoreFile(scores, &records, &error)) << error;
    const GenuineImpostor split = SplitScores(records);
    const std::optional<double> eer = Eer(split.Genuine, split.Impostor);
    const std::optional<float> threshold = EerThreshold(split.Genuine, split.Impostor);
    ASSERT_TRUE(eer && threshold);
    EXPECT_DOUBLE_EQ(Number(json, "eer"), *eer);
    EXPECT_DOUBLE_EQ(Number(json, "eer_percent"), *eer * 100.0);
    EXPECT_FLOAT_EQ(static_cast<float>(Number(json, "eer_threshold")), *threshold);
    EXPECT_EQ(Number(json, "genuine_pairs"), static_cast<double>(split.Genuine.size()));
    EXPECT_EQ(json.count("acceptance_eer"), c.Classifier ? 1u : 0u);
    if (c.Classifier) {
        EXPECT_GE(Number(json, "acceptance_eer"), 0.0);
    } else {
        EXPECT_FLOAT_EQ(static_cast<float>(Number(json, "eer_distance")), -*threshold);
    }
    EXPECT_EQ(FlatJsonString(json, "candidates"), c.Candidates);
    ASSERT_TRUE(ParseFlatJson(json["settings"], settings));
    EXPECT_EQ(FlatJsonString(settings, "candidates"), c.Candidates);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, CliEerOfTheScores,
    ::testing::Values(EerCase{"Mlp", {}, true, "training"},
                      EerCase{"MlpGivenAllCandidates", {"--candidates", "all"}, true, "training"},
                      EerCase{"NpcaMlp", {"--method", "NPCA + MLP"}, true, "training"},
                      EerCase{"MetricAllCandidates", {"--method", "NPCA + Metric"}, false, "all"},
                      EerCase{"MetricTrainingCandidates", {"--method", "NPCA + Metric", "--candidates", "training"},
                              false, "training"}),
    [](const auto& info) { return std::string(info.param.What); });

// A split that tests no taught person ("50/100": the test images are all strangers') has no
// genuine comparison and no false-reject rate: every figure that needs them is null, not 0,
// and the acceptance curve's false-reject column is empty.
TEST(CliReports, FiguresWithoutTrialsAreNull) {
    TempDir dir("zarvik-cli-no-trials");
    const std::string db = SyntheticDatabase(dir, 6, 4);
    const std::string roc = (dir / "roc.csv").string();
    const auto r = RunCli({"experiment", "--db", db, "--loops", "5", "--split", "50/100", "--json", "--roc", roc});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::map<std::string, std::string> json;
    ASSERT_TRUE(ParseFlatJson(r.Out, json)) << r.Out;
    ASSERT_EQ(json["authorized_tested"], "0");
    for (const char* key : {"eer", "eer_percent", "eer_threshold", "acceptance_eer", "acceptance_eer_percent",
                            "acceptance_eer_threshold", "tar_at_far_1_percent", "auc", "cmc", "d_prime"})
        EXPECT_EQ(json[key], "null") << key;
    EXPECT_EQ(json["genuine_pairs"], "0");
    const auto rows = CsvRows(ReadWholeFile(roc));
    ASSERT_GT(rows.size(), 1u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 5u) << i;
        EXPECT_EQ(rows[i][2], "") << "false_reject_rate of row " << i;
    }
}

// The help warns of the two metrics that cannot form a distance, beside the option that
// chooses them, with the figure measured.
TEST(CliReports, HelpWarnsOfTheMetricsThatCannotWork) {
    const auto r = RunCli({"experiment", "--help"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::size_t metric = r.Out.find("  --metric ITEM");
    ASSERT_NE(metric, std::string::npos) << r.Out;
    const std::size_t warning = r.Out.find("\"NN only\" and \"NN + diff\" cannot work", metric);
    EXPECT_LT(warning, r.Out.find("  --layers N", metric)) << r.Out;
    EXPECT_NE(r.Out.find("97.5-98%", metric), std::string::npos);
}

}  // namespace
