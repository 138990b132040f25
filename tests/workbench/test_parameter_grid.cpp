// Parameter grids: reading, the Cartesian product, per-run file names and shell quoting.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"
#include "workbench/option_text.h"
#include "workbench/parameter_grid.h"
#include "workbench/sweep_groups.h"

namespace {

// One grid text that must be refused. Name ends up as the suffix of the test's name, so it has to
// be unique and keep to letters, digits and underscores; Says is matched as a substring, so the
// rest of the message may be reworded freely.
struct BadGrid {
    const char* Name;
    const char* Text;
    const char* Says;   // a part of the error text
};

class GridRefusal : public ::testing::TestWithParam<BadGrid> {};

TEST_P(GridRefusal, SaysWhatIsWrong) {
    // The message is checked as well as the type, which EXPECT_THROW alone would not do. FAIL()
    // returns from the test body, so a grid that is accepted never reaches the catch, and an
    // exception of another type is reported by gtest as a failure.
    try {
        ParseGrid(GetParam().Text);
        FAIL() << "accepted " << GetParam().Text;
    } catch (const OptionError& e) {
        EXPECT_NE(e.Message.find(GetParam().Says), std::string::npos) << e.Message;
    }
}

// Each text breaks one rule. "hidden" is refused although npca-hidden exists, so names are not
// completed from a part. Output files and the seed are real options that a grid may not vary, and
// a text of blanks counts as no options at all.
INSTANTIATE_TEST_SUITE_P(
    Grid, GridRefusal,
    ::testing::Values(BadGrid{"NoEquals", "npca-hidden", "expected NAME=VALUE"},
                      BadGrid{"UnknownOption", "hidden=1,2", "unknown option \"hidden\""},
                      BadGrid{"OutputFile", "results=a.csv,b.csv", "cannot vary"},
                      BadGrid{"Seed", "seed=1,2", "cannot vary"},
                      BadGrid{"Twice", "loops=1 loops=2", "listed twice"},
                      BadGrid{"FlagValue", "mirror=yes", "takes on or off"},
                      BadGrid{"Empty", "   ", "no options"},
                      BadGrid{"OpenQuote", "method=\"NPCA + MLP", "not closed"},
                      // 11 x 10 x 10: refused from the lists' lengths, before any product is made
                      BadGrid{"TooManySettings",
                              "loops=1,2,3,4,5,6,7,8,9,10,11 npca-hidden=1,2,3,4,5,6,7,8,9,10 "
                              "layer1=1,2,3,4,5,6,7,8,9,10",
                              "at most 1000 settings"}),
    [](const ::testing::TestParamInfo<BadGrid>& info) { return std::string(info.param.Name); });

// A sweep's plan is bounded: too many settings x seeds is refused before a run is planned.
TEST(Grid, SweepOfTooManyRunsIsRefusedBeforePlanning) {
    const std::vector<SettingValues> settings(MaxGridSettings, SettingValues{{"db", "d"}});
    std::vector<unsigned int> seeds;
    // Whole division rounds down, so one seed more than the quotient takes the product just past
    // the limit whatever the two constants are. With the limits the messages state, 100000 / 1000
    // + 1 gives 101 seeds and 101000 runs.
    for (unsigned int seed = 1; seed <= MaxSweepRuns / MaxGridSettings + 1; ++seed) seeds.push_back(seed);
    try {
        PlanSweep(settings, seeds);
        FAIL() << "planned " << settings.size() * seeds.size() << " runs";
    } catch (const OptionError& e) {
        EXPECT_NE(e.Message.find("at most 100000 experiments"), std::string::npos) << e.Message;
    }
}

TEST(Grid, ProductVariesTheLastAxisFastest) {
    // Quoting lets a value hold blanks and a plus sign, and the comma after the closing quote
    // still separates values. Three axes of two values each make the 8 points checked below.
    const std::vector<GridAxis> axes = ParseGrid("npca-hidden=40,45 method=\"NPCA + MLP\",\"NPCA + Metric\" mirror=on,off");
    ASSERT_EQ(axes.size(), 3u);
    EXPECT_EQ(axes[1].Values, (std::vector<std::string>{"NPCA + MLP", "NPCA + Metric"}));
    // The axes count like digits, the last one fastest: the index is 4 x hidden + 2 x method +
    // mirror. Point 1 is therefore 40, MLP, off; point 2 moves on to the second method, and point
    // 4 to 45.
    const std::vector<SettingValues> points = ExpandGrid({{"db", "d"}, {"loops", "5"}}, axes);
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(points[0].at("npca-hidden"), "40");
    EXPECT_EQ(points[0].at("method"), "NPCA + MLP");
    EXPECT_EQ(points[0].count("mirror"), 1u);
    EXPECT_EQ(points[1].count("mirror"), 0u);   // "off" clears the flag
    EXPECT_EQ(points[2].at("method"), "NPCA + Metric");
    EXPECT_EQ(points[4].at("npca-hidden"), "45");
    for (const SettingValues& p : points) EXPECT_EQ(p.at("loops"), "5");
    // The JSON holds the axes only, in the order of the grid text, so loops from the base settings
    // is not in it. The number goes unquoted, and the flag that is off appears as false although
    // the point itself has no such key.
    EXPECT_EQ(GridPointJson(axes, points[1]), "{\"npca-hidden\":40,\"method\":\"NPCA + MLP\",\"mirror\":false}");
}

TEST(Grid, AnOptionGivenAloneAndInTheGridIsRefused) {
    // Neither the fixed 5 nor the list 1,2 quietly wins: naming one option in both places is an
    // error.
    EXPECT_THROW(ExpandGrid({{"loops", "5"}}, ParseGrid("loops=1,2")), OptionError);
}

// Folds has a default, so the rows without folds can leave it out; 0 stands for a sweep that is
// not divided into folds.
struct OutputCase {
    const char* Name;
    const char* Results;
    int Settings;
    bool Accepted;
    int Folds = 0;
};

class PerRunOutputs : public ::testing::TestWithParam<OutputCase> {};

TEST_P(PerRunOutputs, EveryRunWritesItsOwnFile) {
    // A file name must tell apart everything that varies. With two settings, "r-{seed}.csv" would
    // give seed 1 of both settings the same r-1.csv, and with five folds the same happens between
    // the folds. {seed} is needed even for a single setting.
    const SettingValues base = {{"db", "d"}, {"results", GetParam().Results}};
    if (GetParam().Accepted)
        EXPECT_NO_THROW(CheckPerRunOutputs(base, GetParam().Settings, GetParam().Folds));
    else
        EXPECT_THROW(CheckPerRunOutputs(base, GetParam().Settings, GetParam().Folds), OptionError);
}

INSTANTIATE_TEST_SUITE_P(
    Grid, PerRunOutputs,
    ::testing::Values(OutputCase{"OneFileForAllSeeds", "r.csv", 1, false},
                      OutputCase{"FilePerSeed", "r-{seed}.csv", 1, true},
                      OutputCase{"FilePerSeedOfSeveralSettings", "r-{seed}.csv", 2, false},
                      OutputCase{"FilePerSettingAndSeed", "r-{setting}-{seed}.csv", 2, true},
                      OutputCase{"FilePerSeedOfSeveralFolds", "r-{seed}.csv", 1, false, 5},
                      OutputCase{"FilePerSeedAndFold", "r-{seed}-{fold}.csv", 1, true, 5}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.Name); });

TEST(Grid, RunSettingsFillTheFileNamesAndTheSeed) {
    // The numbers are the seed, then the setting. Each placeholder is replaced wherever it occurs,
    // also in a directory name and also when it is repeated.
    const SettingValues run = RunSettings({{"results", "out/{setting}/r-{seed}-{seed}.csv"}, {"db", "{seed}"}}, 17, 3);
    EXPECT_EQ(run.at("results"), "out/3/r-17-17.csv");
    EXPECT_EQ(RunSettings({{"results", "r-{seed}-{fold}.csv"}}, 2, 0, 4).at("results"), "r-2-4.csv");
    EXPECT_EQ(run.at("db"), "{seed}");   // only file options are patterns
    // The base settings had no seed: the run's own is added to them.
    EXPECT_EQ(run.at("seed"), "17");
}

TEST(Grid, RankingPutsTheLowestMeanFirstAndFailuresLast) {
    // Builds a run from its error figure, given as text because it is pasted into the JSON as a
    // number. A null error makes a failed run: a nonzero exit code and no JSON to read a figure
    // from.
    auto run = [](int setting, const char* error) {
        SweepRun r;
        r.Setting = setting;
        r.ExitCode = error ? 0 : 3;
        if (error) r.Json = std::string("{\"summary\":\"s\",\"error_percent\":") + error + "}";
        return r;
    };
    // Setting 0: mean 3; setting 1: failed; setting 2: mean 1.5; setting 3: mean 3 (ties keep order).
    const std::vector<SweepRun> runs = {run(0, "2"), run(0, "4"), run(1, nullptr), run(2, "1"),
                                        run(2, "2"), run(3, "3")};
    EXPECT_EQ(RankSettings(runs, 4), (std::vector<int>{2, 0, 3, 1}));
}

// What command prints on its standard output under /bin/sh.
std::string ShellOutput(const std::string& command) {
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    // An ASSERT cannot be used in a function that returns a value, and EXPECT does not stop it, so
    // the null pipe needs its own return before fread.
    EXPECT_NE(pipe, nullptr) << command;
    if (pipe == nullptr) return out;
    char buffer[256];
    // Appending by byte count keeps every byte, trailing newlines included. The tests compare
    // whole outputs, so a reader that trimmed the end would spoil the "trailing\n" word below.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// What a POSIX shell makes of a quoted word is the word itself.
TEST(Grid, ShellQuotedWordsReadBackWhole) {
    for (const std::string word : {"NPCA + Metric", "it's", "r-{seed}.csv", "$(touch x)", "a\"b", "", "1/8"}) {
        // printf with '%s' adds no newline and does not interpret the word, so any difference in
        // the output comes from the quoting. An unquoted $(touch x) would be run instead of
        // printed.
        const std::string command = "printf '%s' " + ShellQuoted(word);
        const std::string out = ShellOutput(command);
        EXPECT_EQ(out, word) << command;
    }
}

// A word with control characters stays on one line, and bash (the shell the per-line recipes
// pipe into) reads it back byte for byte.
TEST(Grid, ShellQuotedControlCharactersStayOnOneLine) {
    // The literal before "9" is split because a hex escape takes every hex digit that follows, and
    // \x7f9 would be read as one character. The length 4 counts the three control characters and
    // the 9.
    const std::string words[] = {"a\nb", "line\r\n", "tab\there", "bell\a'quote'\\", std::string("\x01\x1f\x7f" "9", 4),
                                 "trailing\n"};
    for (const std::string& word : words) {
        const std::string quoted = ShellQuoted(word);
        EXPECT_EQ(quoted.find_first_of("\n\r"), std::string::npos) << quoted;
        // There are two shells, so there are two quotings: popen's /bin/sh removes the outer one
        // and hands bash the command, in which bash then reads the inner one.
        const std::string command = "bash -c " + ShellQuoted("printf '%s' " + quoted);
        const std::string out = ShellOutput(command);
        EXPECT_EQ(out, word) << quoted;
    }
}

struct SeedsCase {
    const char* What;
    const char* Text;
    std::vector<unsigned int> Seeds;   // empty: refused
    const char* Says;
};

// gtest finds this by argument-dependent lookup and prints the case's name in its messages instead
// of the bytes of the struct.
void PrintTo(const SeedsCase& c, std::ostream* os) { *os << c.What; }

class SeedList : public ::testing::TestWithParam<SeedsCase> {};

// Seeds run in the order given, each once.
TEST_P(SeedList, IsReadInTheOrderGivenOrRefused) {
    const SeedsCase& c = GetParam();
    if (c.Seeds.empty()) {
        try {
            ParseSeeds(c.Text);
            FAIL() << c.Text << " was taken";
        } catch (const OptionError& e) {
            EXPECT_NE(e.Message.find(c.Says), std::string::npos) << e.Message;
        }
        return;
    }
    // Comparing vectors checks the order too: "7-9,1,3-4" must give 7, 8, 9, 1, 3, 4, not a sorted
    // list.
    EXPECT_EQ(ParseSeeds(c.Text), c.Seeds);
}

// 4294967295 is the largest 32-bit value, so one more is refused, and so is -1 instead of wrapping
// round to it. The limit of 1000 holds for the whole list: 1-500 and 1001-1501 are 500 + 501 =
// 1001 seeds, though each range is short enough alone.
INSTANTIATE_TEST_SUITE_P(
    Texts, SeedList,
    ::testing::Values(SeedsCase{"ListKeepsItsOrder", "9,2,5", {9, 2, 5}, ""},
                      SeedsCase{"RangesAndSingles", "7-9,1,3-4", {7, 8, 9, 1, 3, 4}, ""},
                      SeedsCase{"LargestSeed", "4294967295", {4294967295u}, ""},
                      SeedsCase{"SameSeedTwice", "1,1", {}, "seed 1 is given twice in \"1,1\""},
                      SeedsCase{"SeedInsideARange", "1-3,2", {}, "seed 2 is given twice"},
                      SeedsCase{"OverlappingRanges", "5-9,1-5", {}, "seed 5 is given twice"},
                      SeedsCase{"Negative", "-1", {}, "option --seeds"},
                      SeedsCase{"BeyondThirtyTwoBits", "4294967296", {}, "option --seeds"},
                      SeedsCase{"ThousandAndOne", "1-1001", {}, "at most 1000 seeds"},
                      SeedsCase{"ThousandAndOneInPieces", "1-500,1001-1501", {}, "at most 1000 seeds"}),
    [](const auto& info) { return std::string(info.param.What); });

}  // namespace
