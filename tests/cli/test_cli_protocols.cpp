// zarvik-cli protocols as a paper runs them: every fold of cross-validation and leave-one-out on
// ORL testing each image once a seed, a generated pairs file over ten folds, a setting chosen
// on validation, the paired comparison of a grid, and the lists info writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "cli_fixtures.h"
#include "json_fields.h"
#include "experiments/paired_tests.h"
#include "test_support.h"
#include "workbench/json_text.h"

namespace {

namespace fs = std::filesystem;
using zarvik_test::ByName;
using zarvik_test::Fields;
using zarvik_test::Items;
using zarvik_test::Number;
using zarvik_test::RunCli;
using zarvik_test::TempDir;

// Drops the first and last character, the brackets, and splits the rest at the commas:
// "[0.5,0.75]" gives 0.5 and 0.75, and "[]" gives no values. An item that is not a number, such as
// null, makes std::stod throw and so fails the test.
std::vector<double> Numbers(const std::string& array) {
    std::vector<double> values;
    std::stringstream in(array.substr(1, array.size() - 2));
    for (std::string item; std::getline(in, item, ',');) values.push_back(std::stod(item));
    return values;
}

// "person/file" of every row of a --results file.
std::vector<std::string> ResultRows(const fs::path& file) {
    std::vector<std::string> rows;
    std::stringstream in(zarvik_test::ReadWholeFile(file));
    std::string line;
    // The header row is read and dropped; counted as a row it would look like one more image.
    std::getline(in, line);
    while (std::getline(in, line)) {
        // A row "s1,2.pgm,..." becomes "s1/2.pgm". In a line without a comma first is npos, first
        // + 1 wraps round to 0 and the second search finds nothing either, so the line is skipped
        // instead of cut wrongly.
        const std::size_t first = line.find(','), second = line.find(',', first + 1);
        if (second != std::string::npos) rows.push_back(line.substr(0, first) + "/" + line.substr(first + 1, second - first - 1));
    }
    return rows;
}

// One protocol of the sweep. Protocol holds the words added to the command line, and Folds must be
// the number of runs those words make for one seed, because the test derives the file names and
// the run count from it.
struct FoldCase {
    const char* Name;
    std::vector<std::string> Protocol;
    int Folds;
};

class CliEveryFold : public ::testing::TestWithParam<FoldCase> {};

// On ORL, five folds and leave-one-out over two seeds: each seed tests every one of the 400
// images exactly once, and every fold of a seed writes its own results file.
TEST_P(CliEveryFold, TestsEachOrlImageOnceASeed) {
    ZARVIK_REQUIRE_ORL();
    TempDir dir("zarvik-cli-folds");
    // One loop at 1/8 scale is enough here: the test asks which images were tested, not how well
    // they were recognised.
    std::vector<std::string> args = {"sweep", "--db", zarvik_test::OrlDir(), "--seeds", "3,4", "--loops", "1",
                                     "--scale", "1/8", "--results", (dir / "r-{seed}-{fold}.csv").string(), "--json"};
    args.insert(args.end(), GetParam().Protocol.begin(), GetParam().Protocol.end());
    const auto r = RunCli(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto runs = Items(Fields(r.Out).at("runs"));
    // Two seeds times the folds: 10 runs for five folds, 20 for leave-one-out.
    ASSERT_EQ(runs.size(), 2u * static_cast<std::size_t>(GetParam().Folds));
    // Folds are numbered from 1, so the last run carries the number of folds itself. The file
    // names read below count the same way.
    EXPECT_EQ(Number(Fields(runs.back()), "fold"), GetParam().Folds);
    for (int seed : {3, 4}) {
        // Counted afresh for each seed, since the same image is tested again under the other one.
        std::map<std::string, int> times;
        for (int fold = 1; fold <= GetParam().Folds; ++fold)
            for (const auto& row : ResultRows(dir / ("r-" + std::to_string(seed) + "-" + std::to_string(fold) + ".csv")))
                ++times[row];
        // Both checks are needed: 400 distinct names show that no image was left out, and a count
        // of 1 for each shows that no two folds share one.
        EXPECT_EQ(times.size(), 400u) << "seed " << seed;
        for (const auto& [image, n] : times) EXPECT_EQ(n, 1) << image;
    }
}

// ORL has ten images of each of its 40 persons, so leaving one out makes ten folds.
INSTANTIATE_TEST_SUITE_P(Orl, CliEveryFold,
                         ::testing::Values(FoldCase{"five_folds", {"--folds", "5"}, 5},
                                           FoldCase{"leave_one_out", {"--leave-one-out"}, 10}),
                         ByName());

// A pairs file made for ORL runs ten folds: the accuracy's mean and sd are those of the folds.
TEST(CliProtocols, GeneratedOrlPairsRunTenFolds) {
    ZARVIK_REQUIRE_ORL();
    TempDir dir("zarvik-cli-pairs");
    const std::string pairs = (dir / "pairs.txt").string();
    // The repeats expected below: 40 persons over ten folds are four a fold, ten images of a
    // person make 45 pairs, and 4 x 45 = 180. Asking for 300 repeats 120 in each fold, 1200 in
    // all. Impostor pairs do not run out: six pairs of persons with 10 x 10 images each give 600.
    const auto made = RunCli({"pairs", "--db", zarvik_test::OrlDir(), "--folds", "10", "--per-fold", "300", "--seed", "5",
                              "--out", pairs});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    // Four persons a fold hold 180 distinct genuine pairs: the rest repeat, and that is said.
    EXPECT_NE(made.Err.find("1200 genuine and 0 impostor pairs repeat"), std::string::npos) << made.Err;
    // The file opens with the number of folds and the pairs of each kind per fold, parted by a
    // tab; that line is seven characters long with its newline.
    EXPECT_EQ(zarvik_test::ReadWholeFile(pairs).substr(0, 7), "10\t300\n");
    const auto r = RunCli({"experiment", "--db", zarvik_test::OrlDir(), "--pairs", pairs, "--loops", "5", "--scale", "1/8",
                           "--roc", (dir / "roc.csv").string(), "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto f = Fields(r.Out);
    const std::vector<double> accuracy = Numbers(f.at("fold_accuracy"));
    // Must hold before the sums below, which divide by a fixed 10 and 9.
    ASSERT_EQ(accuracy.size(), 10u);
    double mean = 0, squares = 0;
    for (double a : accuracy) mean += a / 10;
    for (double a : accuracy) squares += (a - mean) * (a - mean);
    EXPECT_NEAR(Number(f, "pairs_accuracy"), mean, 1e-12);
    // The sample standard deviation: the squares are divided by 9, one less than the ten folds.
    // Dividing by 10 would give a smaller figure and fail. The tolerance leaves room for rounding
    // in a different order of summing.
    EXPECT_NEAR(Number(f, "pairs_accuracy_sd"), std::sqrt(squares / 9), 1e-12);
    // Ten folds of 300, the repeated pairs counted each time.
    EXPECT_EQ(Number(f, "genuine_pairs"), 3000);
    EXPECT_GT(mean, 0.6);   // far from chance: the folds learn something of faces
    char expected[64];
    // The summary shows percentages with two decimals while the JSON fields hold fractions: a mean
    // of 0.715 and an sd of 0.042 read "accuracy 71.50% +- 4.20%".
    std::snprintf(expected, sizeof expected, "accuracy %.2f%% +- %.2f%%", mean * 100, std::sqrt(squares / 9) * 100);
    EXPECT_NE(FlatJsonString(f, "summary").find(expected), std::string::npos) << FlatJsonString(f, "summary");
    EXPECT_EQ(zarvik_test::ReadWholeFile(dir / "roc.csv").rfind("threshold,far,tar\n", 0), 0u);
}

// The grid's JSON compares each setting with the first ranked over the seeds both ran, and
// summarises every figure the runs report.
TEST(CliProtocols, GridGivesPairedDifferencesAndEveryFigure) {
    TempDir dir("zarvik-cli-paired");
    const std::string db = SyntheticDatabase(dir, 6, 6);
    const auto r = RunCli({"sweep", "--db", db, "--seeds", "1-5", "--split", "50/50", "--grid", "loops=2,10,20",
                           "--dev-threshold", "eer", "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto all = Fields(r.Out);
    EXPECT_NE(FlatJsonString(all, "ranked_by").find("test images"), std::string::npos);
    const auto grid = Items(all.at("grid"));
    ASSERT_EQ(grid.size(), 3u);
    // Maps each seed of a grid entry to its error. Keying by seed lets the settings be paired
    // without relying on the order in which their runs are listed.
    auto errors = [](const std::string& entry) {
        std::map<int, double> bySeed;
        for (const std::string& run : Items(Fields(entry).at("runs")))
            bySeed[static_cast<int>(Number(Fields(run), "seed"))] = Number(Fields(Fields(run).at("result")), "error_percent");
        return bySeed;
    };
    const auto first = errors(grid[0]);
    // The first entry is the one the others are compared with, so it has no comparison of its own.
    EXPECT_EQ(Fields(grid[0]).at("paired"), "null");
    for (std::size_t k = 1; k < grid.size(); ++k) {
        const auto mine = errors(grid[k]);
        std::vector<double> d;
        // The setting's error less that of the first ranked, so a positive difference means this
        // setting did worse with that seed. A seed missing from the first entry makes at() throw.
        for (const auto& [seed, error] : mine) d.push_back(error - first.at(seed));
        const auto paired = Fields(Fields(grid[k]).at("paired"));
        // The entries stand in order of rank, so the reference is named by the setting number of
        // the first entry, which need not be 0.
        EXPECT_EQ(Number(paired, "against"), Number(Fields(grid[0]), "setting"));
        EXPECT_EQ(Number(paired, "pairs"), 5);
        // The expected figures come from the library functions, fed with differences recomputed
        // from the JSON. This checks which runs were paired and in which direction, not the
        // statistics themselves.
        const MeanInterval m = MeanDifferenceInterval(d, 0.95);
        EXPECT_DOUBLE_EQ(Number(paired, "mean_difference"), m.Mean);
        EXPECT_DOUBLE_EQ(Number(paired, "ci95_low"), *m.Low);
        EXPECT_DOUBLE_EQ(Number(paired, "ci95_high"), *m.High);
        const WilcoxonResult w = WilcoxonSignedRank(d);
        // The signed-rank test may yield no p value; the JSON must then say null and not give a
        // number.
        if (w.P) {
            EXPECT_DOUBLE_EQ(Number(paired, "wilcoxon_p"), *w.P);
        } else {
            EXPECT_EQ(paired.at("wilcoxon_p"), "null");
        }
        EXPECT_EQ(FlatJsonString(paired, "interval"), "t over the paired differences");
    }
    // "50/50" leaves strangers out of training: the open-set figures exist and are summarised.
    const auto statistics = Fields(Fields(grid[0]).at("statistics"));
    for (const char* figure : {"error_percent", "eer", "auc", "tar_at_far_1_percent", "acceptance_eer", "hter", "d_prime",
                               "cmc_rank_1", "cmc_rank_3", "dir_at_far_10_percent", "eval_hter", "dev_threshold"}) {
        // Stops the test here if the figure is missing, as the at() below would throw without
        // naming it.
        ASSERT_EQ(statistics.count(figure), 1u) << figure;
        const auto spread = Fields(statistics.at(figure));
        for (const char* key : {"mean", "sd", "min", "max", "count"}) EXPECT_EQ(spread.count(key), 1u) << figure << key;
    }
}

// The text of a selection names, per seed, the setting chosen on validation and its test
// error, and the mean test error of the settings so chosen.
TEST(CliProtocols, SelectionByValidationReportsTheChosenSettingsTestError) {
    TempDir dir("zarvik-cli-select");
    const std::string db = SyntheticDatabase(dir, 6, 6);
    // Kept in one list so that the text run and the JSON run below are the same sweep and differ
    // in --json alone.
    const std::vector<std::string> args = {"sweep", "--db", db, "--seeds", "1,2", "--grid", "loops=1,15",
                                           "--select", "validation", "--inner-folds", "3"};
    const auto text = RunCli(args);
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_NE(text.Out.find("chosen without the test images (lowest error over 3 inner folds of the training images):"),
              std::string::npos)
        << text.Out;
    // The leading newline ties the match to the start of a line.
    EXPECT_NE(text.Out.find("\nseed 2: setting "), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("test error of the settings so chosen: "), std::string::npos) << text.Out;
    std::vector<std::string> json = args;
    json.push_back("--json");
    const auto r = RunCli(json);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const auto selection = Fields(Fields(r.Out).at("selection"));
    const auto repetitions = Items(selection.at("repetitions"));
    ASSERT_EQ(repetitions.size(), 2u);
    double sum = 0;
    for (const std::string& rep : repetitions) {
        const auto f = Fields(rep);
        const int chosen = static_cast<int>(Number(f, "setting"));
        const std::vector<double> validation = Numbers(f.at("validation"));
        // Two values, one for each setting of the grid "loops=1,15"; the lines below index this
        // list and rely on that length.
        ASSERT_EQ(validation.size(), 2u);
        // The setting number counts from 0 and serves directly as the index into the validation
        // errors.
        EXPECT_EQ(Number(f, "validation_error_percent"), validation[static_cast<std::size_t>(chosen)]);
        // With two settings 1 - chosen is the other one: for chosen = 1 it is 0. Equal errors
        // pass, so the test does not prescribe how a tie is broken.
        EXPECT_LE(validation[static_cast<std::size_t>(chosen)], validation[static_cast<std::size_t>(1 - chosen)]);
        sum += Number(f, "test_error_percent");
    }
    // Two seeds, hence two repetitions: the reported mean is over the test errors of the chosen
    // settings, which may differ from seed to seed.
    EXPECT_DOUBLE_EQ(Number(Fields(selection.at("test_error_percent")), "mean"), sum / 2);
}

// A command line that must be refused. In Args a word "{db}" stands for the database and "{dir}"
// for the temporary directory; Says is a part of the error text expected.
struct SweepRefusal {
    const char* Name;
    std::vector<std::string> Args;
    const char* Says;
};

class CliProtocolRefusals : public ::testing::TestWithParam<SweepRefusal> {};

TEST_P(CliProtocolRefusals, ExitTwoBeforeAnyRun) {
    // Static, so the database is written once and shared by the cases run in this process. The
    // directory has to be declared first, because the database is made inside it.
    static TempDir dir("zarvik-cli-protocol-refused");
    static const std::string db = SyntheticDatabase(dir, 3, 3);
    std::vector<std::string> args = GetParam().Args;
    for (std::string& a : args) {
        // "{db}" is replaced only as a whole word, "{dir}" also inside a longer one, once per
        // word. "{seed}" is left as it is, for the program to read.
        if (a == "{db}") a = db;
        if (a.find("{dir}") != std::string::npos) a.replace(a.find("{dir}"), 5, dir.Str());
    }
    const auto r = RunCli(args);
    EXPECT_EQ(r.ExitCode, 2) << r.Out;
    EXPECT_NE(r.Err.find(GetParam().Says), std::string::npos) << r.Err;
}

// The shared database has three persons with three images each, which is why two folds of pairs,
// needing four persons, are refused.
INSTANTIATE_TEST_SUITE_P(
    Protocols, CliProtocolRefusals,
    ::testing::Values(
        SweepRefusal{"fold_file_without_fold",
                     {"sweep", "--db", "{db}", "--seeds", "1", "--folds", "3", "--results", "{dir}/r-{seed}.csv"},
                     "put {fold} in the name too"},
        SweepRefusal{"fold_given_to_a_sweep", {"sweep", "--db", "{db}", "--seeds", "1", "--folds", "3", "--fold", "2"},
                     "option --fold: the sweep runs every fold"},
        SweepRefusal{"select_without_a_grid", {"sweep", "--db", "{db}", "--seeds", "1", "--select", "validation"},
                     "option --select: give --grid too"},
        SweepRefusal{"select_something_else", {"sweep", "--db", "{db}", "--seeds", "1", "--select", "best"},
                     "option --select: expected \"validation\" or \"test\""},
        SweepRefusal{"folds_in_a_grid", {"sweep", "--db", "{db}", "--seeds", "1", "--grid", "fold=1,2"},
                     "\"fold\" cannot vary in a grid"},
        SweepRefusal{"folds_and_leave_one_out", {"sweep", "--db", "{db}", "--seeds", "1", "--folds", "3", "--leave-one-out"},
                     "give one of --folds and --leave-one-out"},
        SweepRefusal{"pairs_more_folds_than_persons", {"pairs", "--db", "{db}", "--folds", "2"},
                     "2 folds need 2 persons with two images or more and 4 persons in all"},
        SweepRefusal{"pairs_file_missing", {"experiment", "--db", "{db}", "--pairs", "{dir}/none.txt"},
                     "option --pairs: cannot read \"" },
        SweepRefusal{"save_list_into_a_directory", {"info", "--db", "{db}", "--save-train-list", "{dir}"},
                     "option --save-train-list: cannot write"}),
    ByName());

// info writes the split as lists; the experiment that follows them tests exactly the images of
// the test list.
TEST(CliProtocols, InfoListsAreFollowedByTheExperiment) {
    TempDir dir("zarvik-cli-lists");
    const std::string db = SyntheticDatabase(dir, 4, 5);
    const std::string train = (dir / "train.txt").string(), test = (dir / "test.txt").string();
    // Four persons with five images are 20 originals; one fold of five tests 4 and trains on 16,
    // and --mirror doubles both, to 8 and 32.
    const auto info = RunCli({"info", "--db", db, "--seed", "8", "--folds", "5", "--fold", "3", "--mirror",
                              "--save-train-list", train, "--save-test-list", test});
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    EXPECT_NE(info.Out.find("5-fold cross-validation, fold 3, seed 8: 32 training images, 8 test images"),
              std::string::npos)
        << info.Out;
    // A set, so a name listed twice would count once and the size below would fall short of 4.
    std::set<std::string> listed;
    std::stringstream in(zarvik_test::ReadWholeFile(test));
    for (std::string line; std::getline(in, line);) listed.insert(line);
    ASSERT_EQ(listed.size(), 4u);   // originals only: their mirrored copies follow them
    const auto r = RunCli({"experiment", "--db", db, "--train-list", train, "--test-list", test, "--loops", "2",
                           "--results", (dir / "r.csv").string(), "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // This run gives no --mirror, so the four listed originals are tested without copies.
    EXPECT_EQ(Number(Fields(r.Out), "tested"), 4);
    EXPECT_EQ(ResultRows(dir / "r.csv").size(), 4u);
}

}  // namespace
