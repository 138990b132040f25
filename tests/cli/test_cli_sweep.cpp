// zarvik-cli sweep: the same numbers as one experiment per seed, and their spread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "workbench/json_text.h"
#include "facedb/synthetic_faces.h"
#include "cli_fixtures.h"
#include "json_fields.h"
#include "cli_process.h"
#include "test_support.h"

namespace {

using zarvik_test::Fields;
using zarvik_test::Items;
using zarvik_test::RunCli;
using zarvik_test::TempDir;

// Returns a value, so it can only use EXPECT_TRUE: gtest's ASSERT macros need a void function. On
// a bad parse the test is marked failed with the JSON shown, and the caller goes on with whatever
// was read.
std::string SummaryOf(const std::string& json) {
    std::map<std::string, std::string> fields;
    EXPECT_TRUE(ParseFlatJson(json, fields)) << json;
    return FlatJsonString(fields, "summary");
}

// The single experiments get the same database and loop count as the sweep, so the seed is all
// that tells the runs apart. Two jobs are asked for, which must not alter a seed's numbers.
TEST(CliSweep, EachSeedGivesWhatExperimentGivesAlone) {
    TempDir dir("zarvik-sweep");
    const std::string db = SyntheticDatabase(dir);
    // "3-4" is a range with both ends included: the loop below looks for a line of seed 3 and one
    // of seed 4.
    const auto sweep = RunCli({"sweep", "--db", db, "--seeds", "3-4", "--jobs", "2", "--loops", "20"});
    ASSERT_EQ(sweep.ExitCode, 0) << sweep.Err;
    for (const char* seed : {"3", "4"}) {
        const auto alone = RunCli({"experiment", "--db", db, "--seed", seed, "--loops", "20", "--json"});
        ASSERT_EQ(alone.ExitCode, 0) << alone.Err;
        // The closing newline is part of the match, so the sweep may add nothing after the summary
        // on that line.
        const std::string line = std::string("seed ") + seed + ": " + SummaryOf(alone.Out) + "\n";
        EXPECT_NE(sweep.Out.find(line), std::string::npos) << sweep.Out << "\nmissing: " << line;
    }
    EXPECT_NE(sweep.Out.find("error_percent: mean "), std::string::npos) << sweep.Out;
    EXPECT_NE(sweep.Out.find("(2 seeds)"), std::string::npos) << sweep.Out;
}

// With one value, mean and min must be the value itself. A sample deviation would divide by n - 1
// = 0 here, so the expected "0" also pins down that no nan is printed.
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
    // The parser reads one level at a time and leaves a nested object as text, so the figures are
    // reached in three steps: whole output, then "statistics", then "misclassified".
    ASSERT_TRUE(ParseFlatJson(all["statistics"], stats));
    ASSERT_TRUE(ParseFlatJson(stats["misclassified"], error));
    // Both sides are compared as text, so the sweep must also write the number in the form the
    // experiment uses.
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
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // check.
    EXPECT_EQ(sweep.Out.rfind("seed,status,error_percent,tested,", 0), 0u) << sweep.Out;
    // The leading newline ties the match to the start of a row; without it a "1,ok," at the end of
    // a longer field would do.
    EXPECT_NE(sweep.Out.find("\n1,ok,"), std::string::npos);
    EXPECT_NE(sweep.Out.find("\n2,ok,"), std::string::npos);
    // The per-run rows stand alone: the statistics are a table of their own.
    EXPECT_EQ(std::count(sweep.Out.begin(), sweep.Out.end(), '\n'), 3) << sweep.Out;
    const std::string stats = zarvik_test::ReadWholeFile(statistics);
    // The first data row reads: setting 0, figure error_percent, count 2, because two seeds were
    // run.
    EXPECT_EQ(stats.rfind("setting,figure,count,mean,sd,min,max,candidates\n0,error_percent,2,", 0), 0u) << stats;
}

// Holds the result of a finished run, not its arguments; Mentions is text that its error output
// must contain.
struct CliResultCase {
    zarvik_test::CliResult Result;
    const char* Mentions;
};

TEST(CliSweep, BadOptionsExitTwo) {
    TempDir dir("zarvik-sweep-bad");
    const std::string db = SyntheticDatabase(dir);
    // The commands run while this array is being filled, so the database has to exist before it.
    // "9-2" stands for a range that runs backwards, and "--jobs=" for a value that is present but
    // empty.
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


// Runs that fail in different ways within one sweep: each run's exit_code says how, the others
// still count, and the sweep exits 3 (2 only when every run refused its options).
struct SweepExitCase {
    // Also becomes the gtest case name, so it may hold only letters, digits and underscores.
    const char* What;
    std::vector<std::string> Args;        // after --db DIR --seeds 1 --loops 2 --npca-loops 2 --scale 1/8 --json
    std::vector<std::string> Env;         // a fault preloaded into every worker
    int SweepExit;
    // Not looked at when SweepExit is 2, since the test then returns before reading any run.
    std::vector<int> RunExits;            // by setting
};

// gtest finds this by argument type, so it must stay in the namespace of SweepExitCase.
void PrintTo(const SweepExitCase& c, std::ostream* os) { *os << c.What; }

class CliSweepExits : public ::testing::TestWithParam<SweepExitCase> {};

TEST_P(CliSweepExits, EachRunSaysHowItEnded) {
    const SweepExitCase& c = GetParam();
    TempDir dir("zarvik-sweep-exits");
    const std::string db = SyntheticDatabase(dir, 4, 4);
    std::vector<std::string> args = {"sweep", "--db", db, "--seeds", "1", "--loops", "2", "--npca-loops", "2",
                                     "--scale", "1/8", "--json"};
    // The cases are written before the temporary directory exists, so "@results" stands in for a
    // path inside it. The braces are passed on as they are, which gives the runs a pattern and not
    // one shared file name.
    for (const std::string& a : c.Args) args.push_back(a == "@results" ? (dir / "r-{setting}-{seed}.csv").string() : a);
    const zarvik_test::CliEnd end = zarvik_test::RunCliWithEnv(args, c.Env);
    EXPECT_EQ(end.ExitCode, c.SweepExit) << end.Err;
    // When all runs refused their options there is no JSON to parse, so stdout must be empty and
    // the checks below do not apply.
    if (c.SweepExit == 2) {
        EXPECT_EQ(end.Out, "");
        return;
    }
    // -1 marks a setting that was not reported; it equals none of the expected codes and so shows
    // up in the comparison at the end.
    std::vector<int> exits(c.RunExits.size(), -1);
    for (const std::string& entry : Items(Fields(end.Out).at("grid"))) {
        const auto e = Fields(entry);
        const std::size_t setting = std::stoul(e.at("setting"));
        // Stops the test before a setting number out of range could write past the vector.
        ASSERT_LT(setting, exits.size());
        for (const std::string& run : Items(e.at("runs"))) {
            const auto r = Fields(run);
            exits[setting] = std::stoi(r.at("exit_code"));
            EXPECT_EQ(r.at("ok"), exits[setting] == 0 ? "true" : "false") << run;
            // A run has an "error" field exactly when its exit code is not 0.
            EXPECT_EQ(r.count("error"), exits[setting] == 0 ? 0u : 1u) << run;
        }
    }
    EXPECT_EQ(exits, c.RunExits) << end.Out;
    // Each failure is also said on stderr, by its setting and seed.
    for (std::size_t i = 0; i < exits.size(); ++i)
        if (exits[i] != 0) {
            // The space after the seed keeps "seed 1" from also matching a seed such as 10.
            EXPECT_NE(end.Err.find("setting " + std::to_string(i) + " seed 1 "), std::string::npos) << end.Err;
        }
}

// In the last case two values of each option make settings 0 to 3. Setting 3 takes the last of
// both, 6000 and "NN only", and is refused; setting 0 writes the first results file, so the fault
// on the second call hits setting 1.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, CliSweepExits,
    ::testing::Values(
        // A class the database lacks is found only when a run reads it: that run exits 2.
        SweepExitCase{"UnknownClassInOneSetting", {"--grid", "negative=s2,s9"}, {}, 3, {0, 2}},
        SweepExitCase{"UnknownClassInEverySetting", {"--grid", "negative=s8,s9"}, {}, 2, {2, 2}},
        // A metric network whose pair of components cannot fit is refused (3); the second
        // results file of a worker meets a full disk (4); the others succeed.
        SweepExitCase{"RefusedAndUnwritableRuns",
                      {"--method", "NPCA + Metric", "--grid", "npca-hidden=5,6000 metric=Euclidian,\"NN only\"",
                       "--results", "@results"},
                      zarvik_test::FailureEnv("linkat", ENOSPC, 2),
                      3,
                      {0, 4, 0, 3}}),
    [](const auto& info) { return std::string(info.param.What); });

// Seeds run and are reported in the order given, in the text, the JSON and the CSV.
TEST(CliSweep, SeedsAreReportedInTheOrderGiven) {
    TempDir dir("zarvik-sweep-order");
    const std::string db = SyntheticDatabase(dir);
    // 5, 2, 9 is neither rising nor falling, so sorted output would fail. Three jobs let the runs
    // overlap, so the order of finishing must not show either.
    const std::vector<std::string> base = {"sweep", "--db", db, "--seeds", "5,2,9", "--loops", "2", "--jobs", "3"};
    auto with = [&](const char* flag) {
        std::vector<std::string> args = base;
        // An empty flag is left out, as it would otherwise reach the command as an empty argument.
        if (*flag) args.push_back(flag);
        return RunCli(args);
    };
    const auto text = with(""), json = with("--json"), csv = with("--csv");
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    // A seed that is missing gives npos, the largest value. The two comparisons below therefore
    // also prove that 5 and 2 were found, and only 9 needs a check of its own.
    const std::size_t five = text.Out.find("seed 5: "), two = text.Out.find("seed 2: "), nine = text.Out.find("seed 9: ");
    EXPECT_LT(five, two);
    EXPECT_LT(two, nine);
    EXPECT_NE(nine, std::string::npos);
    std::vector<std::string> seeds;
    for (const std::string& run : Items(Fields(json.Out).at("runs"))) seeds.push_back(Fields(run).at("seed"));
    EXPECT_EQ(seeds, (std::vector<std::string>{"5", "2", "9"}));
    std::vector<char> firsts;
    // Takes the first character after each newline, which skips the header. The newline that
    // closes the output has nothing after it and ends the loop. One character is enough because
    // the seeds have one digit.
    for (std::size_t at = csv.Out.find('\n'); at + 1 < csv.Out.size(); at = csv.Out.find('\n', at + 1))
        firsts.push_back(csv.Out[at + 1]);
    EXPECT_EQ(firsts, (std::vector<char>{'5', '2', '9'})) << csv.Out;
}

}  // namespace
