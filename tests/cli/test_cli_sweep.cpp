// zarvik-cli sweep: the same numbers as one experiment per seed, and their spread.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "workbench/json_text.h"
#include "facedb/synthetic_faces.h"
#include "cli_fixtures.h"
#include "test_support.h"

namespace {

using zarvik_test::RunCli;
using zarvik_test::TempDir;

std::string SummaryOf(const std::string& json) {
    std::map<std::string, std::string> fields;
    EXPECT_TRUE(ParseFlatJson(json, fields)) << json;
    return FlatJsonString(fields, "summary");
}

TEST(CliSweep, EachSeedGivesWhatExperimentGivesAlone) {
    TempDir dir("zarvik-sweep");
    const std::string db = SyntheticDatabase(dir);
    const auto sweep = RunCli({"sweep", "--db", db, "--seeds", "3-4", "--jobs", "2", "--loops", "20"});
    ASSERT_EQ(sweep.ExitCode, 0) << sweep.Err;
    for (const char* seed : {"3", "4"}) {
        const auto alone = RunCli({"experiment", "--db", db, "--seed", seed, "--loops", "20", "--json"});
        ASSERT_EQ(alone.ExitCode, 0) << alone.Err;
        const std::string line = std::string("seed ") + seed + ": " + SummaryOf(alone.Out) + "\n";
        EXPECT_NE(sweep.Out.find(line), std::string::npos) << sweep.Out << "\nmissing: " << line;
    }
    EXPECT_NE(sweep.Out.find("error_percent: mean "), std::string::npos) << sweep.Out;
    EXPECT_NE(sweep.Out.find("(2 seeds)"), std::string::npos) << sweep.Out;
}

TEST(CliSweep, SpreadOfOneSeedIsThatSeed) {
    TempDir dir("zarvik-sweep-one");
    const std::string db = SyntheticDatabase(dir);
    const auto alone = RunCli({"experiment", "--db", db, "--seed", "7", "--loops", "10", "--json"});
    ASSERT_EQ(alone.ExitCode, 0) << alone.Err;
    std::map<std::string, std::string> single;
    ASSERT_TRUE(ParseFlatJson(alone.Out, single));

    const auto sweep = RunCli({"sweep", "--db", db, "--seeds", "7", "--loops", "10", "--json"});
    ASSERT_EQ(sweep.ExitCode, 0) << sweep.Err;
    std::map<std::string, std::string> all;
    ASSERT_TRUE(ParseFlatJson(sweep.Out, all)) << sweep.Out;
    EXPECT_EQ(all["succeeded"], "1");
    EXPECT_EQ(all["failed"], "0");
    std::map<std::string, std::string> stats, error;
    ASSERT_TRUE(ParseFlatJson(all["statistics"], stats));
    ASSERT_TRUE(ParseFlatJson(stats["misclassified"], error));
    EXPECT_EQ(error["mean"], single["misclassified"]);
    EXPECT_EQ(error["min"], single["misclassified"]);
    EXPECT_EQ(error["sd"], "0");
}

TEST(CliSweep, CsvHasAHeaderAndARowPerSeed) {
    TempDir dir("zarvik-sweep-csv");
    const std::string db = SyntheticDatabase(dir);
    const std::string statistics = (dir / "stats.csv").string();
    const auto sweep =
        RunCli({"sweep", "--db", db, "--seeds", "1,2", "--loops", "5", "--csv", "--statistics", statistics});
    ASSERT_EQ(sweep.ExitCode, 0) << sweep.Err;
    EXPECT_EQ(sweep.Out.rfind("seed,status,error_percent,tested,", 0), 0u) << sweep.Out;
    EXPECT_NE(sweep.Out.find("\n1,ok,"), std::string::npos);
    EXPECT_NE(sweep.Out.find("\n2,ok,"), std::string::npos);
    // The per-run rows stand alone: the statistics are a table of their own.
    EXPECT_EQ(std::count(sweep.Out.begin(), sweep.Out.end(), '\n'), 3) << sweep.Out;
    const std::string stats = zarvik_test::ReadWholeFile(statistics);
    EXPECT_EQ(stats.rfind("setting,figure,count,mean,sd,min,max,candidates\n0,error_percent,2,", 0), 0u) << stats;
}

struct CliResultCase {
    zarvik_test::CliResult Result;
    const char* Mentions;
};

TEST(CliSweep, BadOptionsExitTwo) {
    TempDir dir("zarvik-sweep-bad");
    const std::string db = SyntheticDatabase(dir);
    const CliResultCase cases[] = {
        {RunCli({"sweep", "--db", db}), "--seeds"},
        {RunCli({"sweep", "--db", db, "--seeds", "9-2"}), "--seeds"},
        {RunCli({"sweep", "--db", db, "--seeds", "x"}), "--seeds"},
        {RunCli({"sweep", "--db", db, "--seeds", "1", "--seed", "4"}), "--seed"},
        {RunCli({"sweep", "--db", db, "--seeds", "1", "--jobs", "0"}), "--jobs"},
        {RunCli({"sweep", "--db", db, "--seeds", "1", "--jobs="}), "option --jobs: expected an integer, got \"\""},
        // The experiment's own refusal of an option, said once.
        {RunCli({"sweep", "--db", db, "--seeds", "1-3", "--loops", "abc"}), "--loops"},
    };
    for (const CliResultCase& c : cases) {
        EXPECT_EQ(c.Result.ExitCode, 2) << c.Result.Out << c.Result.Err;
        EXPECT_NE(c.Result.Err.find(c.Mentions), std::string::npos) << c.Result.Err;
    }
}

}  // namespace
