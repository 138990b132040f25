// zarvik-cli results that say what ran, parameter grids, per-run files and the command lines
// of a sweep.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixtures.h"
#include "json_fields.h"
#include "test_support.h"
#include "workbench/json_text.h"

namespace {

namespace fs = std::filesystem;
using zarvik_test::Fields;
using zarvik_test::Items;
using zarvik_test::Number;
using zarvik_test::RunCli;
using zarvik_test::TempDir;

// Runs one experiment with chosen options and checks that the JSON alone is enough to repeat it:
// the program version, the options given here and one that was left at its default.
TEST(CliGrid, ExperimentJsonSaysWhatRanAndWhichVersion) {
    TempDir dir("zarvik-cli-what-ran");
    const std::string db = SyntheticDatabase(dir);
    const auto version = RunCli({"--version"});
    ASSERT_EQ(version.ExitCode, 0) << version.Err;
    const auto r = RunCli({"experiment", "--db", db, "--seed", "6", "--loops", "9", "--npca-hidden", "7", "--mirror",
                           "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto fields = Fields(r.Out);
    // The --version output ends in a line break and the JSON string does not, so the break is
    // added before comparing.
    EXPECT_EQ(FlatJsonString(fields, "version") + "\n", version.Out);
    // Fields keeps each value as raw JSON text, so a nested object has to be passed through Fields
    // again before its members can be looked up.
    const auto settings = Fields(fields.at("settings"));
    EXPECT_EQ(settings.at("loops"), "9");
    EXPECT_EQ(settings.at("npca-hidden"), "7");
    EXPECT_EQ(settings.at("mirror"), "true");
    EXPECT_EQ(settings.at("seed"), "6");
    // The split was not passed above, so this checks that a default is reported as well. The
    // expected text carries its own quotes because the value is still raw JSON: a number reads 9,
    // a string reads "100/50" with the quotes.
    EXPECT_EQ(settings.at("split"), "\"100/50\"");
    // The comparison is exact, with no tolerance: the two printed numbers must read back as
    // doubles that differ by just this one multiplication.
    EXPECT_EQ(Number(fields, "eer_percent"), Number(fields, "eer") * 100.0);
}

// Two hidden sizes times two metrics make four settings, each run with seeds 1 and 2. The test
// takes the ranked entries one by one and repeats both runs of each as single experiments, so the
// sweep's eight runs on two jobs are checked against eight runs started separately.
TEST(CliGrid, SettingsAreRankedAndEachMeanIsThatOfItsSingleRuns) {
    TempDir dir("zarvik-cli-grid");
    const std::string db = SyntheticDatabase(dir, 5, 6);
    const auto sweep = RunCli({"sweep", "--db", db, "--seeds", "1,2", "--jobs", "2", "--method", "NPCA + Metric",
                               "--npca-loops", "8", "--grid", "npca-hidden=6,8 metric=Euclidian,Chess", "--json"});
    ASSERT_EQ(sweep.ExitCode, 0) << sweep.Err;
    const auto all = Fields(sweep.Out);
    const std::vector<std::string> grid = Items(all.at("grid"));
    ASSERT_EQ(grid.size(), 4u);
    // Starts below any possible percentage, so the first entry passes the ranking check.
    double previous = -1;
    for (const std::string& entry : grid) {
        const auto e = Fields(entry);
        const auto settings = Fields(e.at("settings"));
        const double mean = Number(Fields(Fields(e.at("statistics")).at("error_percent")), "mean");
        // Equal means are allowed, since two settings can tie; a mean smaller than the one before
        // it fails.
        EXPECT_GE(mean, previous) << "not ranked";
        previous = mean;
        double sum = 0;
        for (const char* seed : {"1", "2"}) {
            // The options that the sweep held fixed are repeated and the two grid values come from
            // the entry's own settings. The hidden size is a number, so its raw JSON text serves
            // as the argument, while the metric is a string and must lose its quotes first.
            const auto alone = RunCli({"experiment", "--db", db, "--seed", seed, "--method", "NPCA + Metric",
                                       "--npca-loops", "8", "--npca-hidden", settings.at("npca-hidden"), "--metric",
                                       FlatJsonString(settings, "metric"), "--json"});
            ASSERT_EQ(alone.ExitCode, 0) << alone.Err;
            sum += Number(Fields(alone.Out), "error_percent");
        }
        // Exact again: the mean must equal the sum of the two single results divided by 2, so
        // neither the parallel jobs nor rounding in the JSON may change a digit.
        EXPECT_EQ(mean, sum / 2) << entry;
    }
    // The text ends with the ranked table.
    const auto text = RunCli({"sweep", "--db", db, "--seeds", "1,2", "--method", "NPCA + Metric", "--npca-loops", "8",
                              "--grid", "npca-hidden=6,8 metric=Euclidian,Chess"});
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_NE(text.Out.find("settings ranked by mean test error_percent (the test images order them"), std::string::npos)
        << text.Out;
    // Ranks 1 and 4 are the first and last rows expected for four settings.
    EXPECT_NE(text.Out.find("   1 "), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("   4 "), std::string::npos) << text.Out;
}

// One case of a sweep over seeds 1 and 2: the options added to it and the file names it must
// leave. An empty Files list also means that the sweep must be refused with exit code 2.
struct PerRunCase {
    const char* Name;
    // A word that begins with FILE stands for a path in the output directory; other words are
    // passed as they are.
    std::vector<std::string> Extra;
    std::vector<std::string> Files;   // written, in the directory; none when refused
};

class CliPerRunFiles : public ::testing::TestWithParam<PerRunCase> {};

TEST_P(CliPerRunFiles, OneFilePerRunOrRefusedBeforeAnyRun) {
    TempDir dir("zarvik-cli-per-run");
    const std::string db = SyntheticDatabase(dir);
    const fs::path out = dir.MakeDir("out");
    std::vector<std::string> args = {"sweep", "--db", db, "--seeds", "1,2", "--loops", "3"};
    // The four letters FILE are cut off and the rest is joined to the output directory:
    // FILEr-{seed}.csv becomes r-{seed}.csv inside it. The braces reach the program untouched,
    // because filling them in is what is being tested.
    for (const std::string& word : GetParam().Extra)
        args.push_back(word.find("FILE") == 0 ? (out / word.substr(4)).string() : word);
    const auto r = RunCli(args);
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(out)) written.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted; the Files list of a case
    // must therefore be written in sorted order too.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, GetParam().Files);
    if (GetParam().Files.empty()) {
        EXPECT_EQ(r.ExitCode, 2) << r.Out;
        EXPECT_EQ(r.Out, "");   // no run started
        // The message has to name the placeholder, so that the user learns how to give each run
        // its own file.
        EXPECT_NE(r.Err.find("{seed}"), std::string::npos) << r.Err;
    } else {
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
    }
}

// A name pattern is accepted when no two runs share a file. In FilePerSeedInAGrid two reject
// values and two seeds make four runs but only two names, so it is refused even though {seed} is
// there. Adding {setting}, which counts the settings from 0, gives the four names r-0-1.csv to
// r-1-2.csv. The case names become test names, so they must be unique and free of spaces and
// dashes.
INSTANTIATE_TEST_SUITE_P(
    Sweep, CliPerRunFiles,
    ::testing::Values(PerRunCase{"OneFileForAllSeeds", {"--results", "FILEr.csv"}, {}},
                      PerRunCase{"OneNetworkForAllSeeds", {"--save-net", "FILEn.zvn"}, {}},
                      PerRunCase{"FilePerSeed", {"--results", "FILEr-{seed}.csv"}, {"r-1.csv", "r-2.csv"}},
                      PerRunCase{"FilePerSeedInAGrid", {"--results", "FILEr-{seed}.csv", "--grid", "reject=0.5,1"}, {}},
                      PerRunCase{"FilePerSettingAndSeed",
                                 {"--results", "FILEr-{setting}-{seed}.csv", "--grid", "reject=0.5,1"},
                                 {"r-0-1.csv", "r-0-2.csv", "r-1-1.csv", "r-1-2.csv"}}),
    [](const ::testing::TestParamInfo<PerRunCase>& info) { return std::string(info.param.Name); });

// A per-run file that cannot be written (here the second seed's is a FIFO) refuses the whole
// sweep before its first run: no file of another seed is left behind, no figure is printed.
TEST(CliPerRunFilesChecked, AnUnwritableFileOfALaterRunRefusesTheSweepAtOnce) {
    TempDir dir("zarvik-cli-per-run-fifo");
    const std::string db = SyntheticDatabase(dir);
    const fs::path out = dir.MakeDir("out");
    // This is the name that r-{seed}.csv takes for seed 2. Seed 1 comes first and its file could
    // be written, so a check made run by run would leave r-1.csv behind.
    ASSERT_EQ(mkfifo((out / "r-2.csv").c_str(), 0600), 0);
    const auto r = RunCli({"sweep", "--db", db, "--seeds", "1,2", "--loops", "3", "--results",
                           (out / "r-{seed}.csv").string()});
    EXPECT_EQ(r.ExitCode, 2) << r.Out << r.Err;
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("FIFO"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(out / "r-1.csv"));
    // The refused sweep must also leave the FIFO itself in place, neither removed nor replaced by
    // an ordinary file.
    EXPECT_TRUE(fs::is_fifo(out / "r-2.csv"));
}

// Every printed command, run by a shell, gives the result the sweep gives for that run.
TEST(CliGrid, PrintedCommandsRunAsTheSweepRuns) {
    TempDir dir("zarvik-cli-commands");
    const std::string db = SyntheticDatabase(dir);
    // Both calls below get these same options, so the printed commands and the JSON results
    // describe the same four runs. The method name holds spaces, and a space also separates the
    // parts of a grid, hence the inner quotes.
    const std::vector<std::string> options = {"--db", db, "--seeds", "2,3", "--loops", "4",
                                              "--grid", "method=\"NPCA + MLP\",MLP"};
    std::vector<std::string> print = {"sweep", "--print-commands"};
    print.insert(print.end(), options.begin(), options.end());
    const auto commands = RunCli(print);
    ASSERT_EQ(commands.ExitCode, 0) << commands.Err;
    std::vector<std::string> sweepArgs = {"sweep", "--json"};
    sweepArgs.insert(sweepArgs.end(), options.begin(), options.end());
    const auto sweep = RunCli(sweepArgs);
    ASSERT_EQ(sweep.ExitCode, 0) << sweep.Err;
    // The sweep's summary of each (setting, seed).
    std::map<std::pair<std::string, std::string>, std::string> summaries;
    for (const std::string& entry : Items(Fields(sweep.Out).at("grid")))
        for (const std::string& run : Items(Fields(entry).at("runs")))
            summaries[{Fields(entry).at("setting"), Fields(run).at("seed")}] =
                FlatJsonString(Fields(Fields(run).at("result")), "summary");
    // Two runs with the same setting and seed would share a key and make the map smaller, so a
    // size of 4 also shows that the pairs are distinct.
    ASSERT_EQ(summaries.size(), 4u);
    // The lines come setting by setting, seed by seed.
    const std::pair<std::string, std::string> order[4] = {{"0", "2"}, {"0", "3"}, {"1", "2"}, {"1", "3"}};
    std::istringstream lines(commands.Out);
    int count = 0;
    // The bound on count keeps order[count] inside its four entries; a shortage of lines is caught
    // by the check after the loop.
    for (std::string line; std::getline(lines, line) && count < 4; ++count) {
        EXPECT_NE(line.find(" experiment "), std::string::npos) << line;
        // popen hands the line to the shell, so the quoting in the printed command is tested as
        // well. Only standard output is read back, and messages on standard error are dropped.
        std::FILE* pipe = popen((line + " 2>/dev/null").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[4096];
        // The output is read to its end before pclose, since closing early could break the command
        // while it still writes. The length n is passed on because the buffer has no terminating
        // zero.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0) << line;
        EXPECT_EQ(FlatJsonString(Fields(out), "summary"), summaries[order[count]]) << line;
    }
    EXPECT_EQ(count, 4);
}

// A database path with a line break in it: each run is still one line, and the line, piped
// into bash as the job-array recipe does, runs that experiment on that database.
TEST(CliGrid, PrintedCommandsAreOneLineEachWhateverThePathHolds) {
    TempDir dir("zarvik-cli-commands-newline");
    // The line break, the tab and the single quotes each break a command that is quoted
    // carelessly, and the line break would also split it in two.
    const fs::path parent = dir.MakeDir("two\nlines\tand 'quotes'");
    const std::string db = SyntheticDatabaseIn(parent, 3, 4);
    const auto commands = RunCli({"sweep", "--print-commands", "--db", db, "--seeds", "4,2", "--loops", "2",
                                  "--results", (parent / "r-{seed}.csv").string()});
    ASSERT_EQ(commands.ExitCode, 0) << commands.Err;
    // Two seeds give two line breaks in all; one printed raw from the path would raise the count.
    ASSERT_EQ(std::count(commands.Out.begin(), commands.Out.end(), '\n'), 2) << commands.Out;
    const std::string first = commands.Out.substr(0, commands.Out.find('\n'));
    // ShellQuote makes the whole command a single argument of printf, so the outer shell does not
    // interpret it, and bash then reads it as a line of its input. The status of the pipeline is
    // that of bash, its last part.
    std::FILE* pipe = popen(("printf '%s\\n' " + zarvik_test::ShellQuote(first) + " | bash 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << first;
    const auto settings = Fields(Fields(out).at("settings"));
    EXPECT_EQ(FlatJsonString(settings, "db"), db);
    // The seeds were given as 4,2 and the first line is for 4, so the order given is kept and not
    // sorted.
    EXPECT_EQ(settings.at("seed"), "4");
    // The results option is carried into the printed command with {seed} already filled in.
    EXPECT_TRUE(fs::exists(parent / "r-4.csv"));
}

}  // namespace
