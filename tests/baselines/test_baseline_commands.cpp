// The baselines through zarvik-cli: the numbers the window gives for the same seed, a second
// run repeating the first, refusals of what OpenCV's recognisers cannot take (exit 3, no
// figures), a sweep over the three, and the comparison scores as minus the distances.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "baselines/opencv_baselines.h"
#include "case_names.h"
#include "cli/cli_fixtures.h"
#include "experiments/methods.h"
#include "experiments/score_file.h"
#include "fake_host.h"
#include "test_support.h"
#include "workbench/json_text.h"
#include "workbench/workbench.h"

namespace {

using zarvik_test::RunCli;
using zarvik_test::TempDir;

// The result without the wall time, which no two runs share.
std::string WithoutTime(std::string json) {
    const std::size_t at = json.find("\"training_seconds\":");
    if (at == std::string::npos) return json;
    // The value is cut up to the next comma or brace and that separator stays, so
    // {"a":1,"training_seconds":0.8,"b":2} becomes {"a":1,,"b":2}. The result is no longer JSON,
    // but two runs treated alike can still be compared as text.
    return json.erase(at, json.find_first_of(",}", at) - at);
}

// The window's steps for a baseline: choose it, seed, open the database, leave the parameter
// sheet, Learn All, select "test" and press "Recognize all".
std::string SummaryInTheWindow(const std::string& db, int method, const std::string& seed) {
    // The engine is registered before the window is made, so that the baseline is available when
    // it is chosen.
    RegisterOpenCvBaselines();
    FakeHost host;
    auto wb = std::make_unique<Workbench>(host);
    // Each control's value is set before its handler is called, as when a user changes it.
    wb->Ctl.NNMethod = method;
    wb->NNMethodClick();
    wb->Ctl.SRand = seed;
    wb->SRandChange();
    wb->OpenFaceDatabase(KindOrlFaces, 2, db);
    wb->LeaveParameterSheet();
    // EXPECT rather than ASSERT here: gtest's fatal assertions return without a value, which a
    // function returning a string does not allow.
    EXPECT_TRUE(wb->LearnAllClick()) << host.Statuses.back();
    // rfind with position 0 can match only at the start, so this asks whether the status begins
    // with "Done in ".
    EXPECT_EQ(host.Statuses.back().rfind("Done in ", 0), 0u) << host.Statuses.back();
    wb->Tree.Select(wb->Tree.TestNode);
    EXPECT_TRUE(wb->RecognizeAllButtonClick());
    return wb->LastSummary;
}

// The parameter is the method number. The parameterised tests run under "Baselines/BaselineCli",
// so the plain TESTs of this name further down form a suite of their own.
class BaselineCli : public ::testing::TestWithParam<int> {};

TEST_P(BaselineCli, GivesTheWindowsNumbersAndRepeatsThem) {
    TempDir dir("zarvik-baseline-cli");
    const std::string db = SyntheticDatabase(dir);
    const char* method = MethodOf(GetParam()).Text;
    const std::string summary = SummaryInTheWindow(db, GetParam(), "7");
    EXPECT_EQ(summary.rfind(std::string("(") + method + ") total err", 0), 0u) << summary;
    std::string first;
    for (int run = 0; run < 2; ++run) {
        const auto r = RunCli({"experiment", "--db", db, "--method", method, "--seed", "7", "--json"});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        // The window's summary is encoded as JSON before the search, and the comma after it pins
        // its end: a longer summary with the same beginning does not match.
        EXPECT_NE(r.Out.find("\"summary\":" + JsonString(summary) + ","), std::string::npos) << r.Out;
        // The first run is kept as the reference and the second must equal it in every character
        // but the training time.
        if (run == 0) first = WithoutTime(r.Out);
        else EXPECT_EQ(WithoutTime(r.Out), first);
    }
}

INSTANTIATE_TEST_SUITE_P(Baselines, BaselineCli, ::testing::Values(MethodEigenfaces, MethodFisherfaces, MethodLbph),
                         [](const auto& info) { return std::string(MethodOf(info.param).Text); });

struct RefusedCase {
    const char* Name;
    std::vector<std::string> Args;   // after --db DIR
    const char* Refusal;
};

// gtest prints a parameter through this overload. Without it the struct would be shown as raw
// bytes, pointers included, which differ between builds.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }

class BaselineCliRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(BaselineCliRefused, ExitsThreeWithTheRefusalAndNoFigures) {
    TempDir dir("zarvik-baseline-cli-refused");
    std::vector<std::string> args = {"experiment", "--db", SyntheticDatabase(dir), "--json"};
    args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
    const auto r = RunCli(args);
    EXPECT_EQ(r.ExitCode, 3) << r.Out << r.Err;
    // Even with --json nothing may reach stdout: a script reading it must not mistake a refused
    // run for a result.
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find(std::string("refused: ") + GetParam().Refusal), std::string::npos) << r.Err;
}

// LBPH loses the radius on both sides of the picture. Of 23 columns a radius of 11 leaves 23 - 22
// = 1, while 20 leaves none. In the last case the 8 rows of cells fit into 12 rows of patterns,
// but 10 columns do not fit into 9, and one direction is enough to refuse.
INSTANTIATE_TEST_SUITE_P(
    Baselines, BaselineCliRefused,
    ::testing::Values(
        // The negative classes are no persons to learn: one is left.
        RefusedCase{"FisherfacesOfOnePerson",
                    {"--method", "Fisherfaces", "--negative", "s2,s3,s4"},
                    "Cannot train Fisherfaces: it needs training pictures of 2 persons or more, 1 found"},
        RefusedCase{"LbphRadiusBeyondThePicture",
                    {"--method", "LBPH", "--radius", "20"},
                    "Cannot train LBPH: a radius of 20 leaves no pattern in a 23 x 28 picture (at most 11)"},
        RefusedCase{"LbphGridAtScaleOneEighth",
                    {"--method", "LBPH", "--scale", "1/8", "--grid-x", "10"},
                    "Cannot train LBPH: a grid of 10 x 8 cells is finer than the 9 x 12 patterns of the picture"}),
    zarvik_test::ByName());

TEST(BaselineCli, SweepsTheThreeOverSeeds) {
    TempDir dir("zarvik-baseline-sweep");
    const auto r = RunCli({"sweep", "--db", SyntheticDatabase(dir), "--seeds", "1-2", "--grid",
                           "method=Eigenfaces,Fisherfaces,LBPH", "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Two seeds times three methods make the 6 runs.
    EXPECT_NE(r.Out.find("\"succeeded\":6,\"failed\":0"), std::string::npos) << r.Out.substr(0, 200);
    // The brace right after the method's name shows that the settings listed hold the method
    // alone, without the seed.
    for (const char* method : {"Eigenfaces", "Fisherfaces", "LBPH"})
        EXPECT_NE(r.Out.find(std::string("\"settings\":{\"method\":\"") + method + "\"},\"candidates\":\"training\""),
                  std::string::npos)
            << method;
}

TEST(BaselineCli, VerifiesPairsFoldByFold) {
    TempDir dir("zarvik-baseline-pairs");
    const std::string db = SyntheticDatabase(dir, 6, 4), pairs = (dir / "pairs.txt").string();
    // The pairs file written here is the input of the experiment below, so a failure must stop the
    // test first.
    const auto made = RunCli({"pairs", "--db", db, "--folds", "2", "--per-fold", "4", "--out", pairs});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    const auto r = RunCli({"experiment", "--db", db, "--pairs", pairs, "--method", "Eigenfaces", "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("\"summary\":\"(Eigenfaces) pairs 2-fold: accuracy "), std::string::npos) << r.Out;
    // Two folds of 4 pairs of each kind give 2 x 4 = 8 genuine and 8 impostor pairs.
    EXPECT_NE(r.Out.find("\"genuine_pairs\":8,\"impostor_pairs\":8"), std::string::npos) << r.Out;
}

TEST(BaselineCli, ScoresAreMinusTheDistancesOfTheNearestPictures) {
    TempDir dir("zarvik-baseline-scores");
    const std::string scores = (dir / "scores.txt").string(), results = (dir / "results.csv").string();
    const auto r = RunCli({"experiment", "--db", SyntheticDatabase(dir), "--method", "LBPH", "--scores", scores, "--results",
                           results, "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    ScoreRecords records;
    std::string error;
    ASSERT_TRUE(ReadScoreFile(scores, &records, &error)) << error;
    // 8 test pictures against 4 persons.
    ASSERT_EQ(records.size(), 32u);
    // Of the 32 scores each picture has one against its own person, 8 in all, and 3 against the
    // others, 24 in all.
    EXPECT_NE(r.Out.find("\"genuine_pairs\":8,\"impostor_pairs\":24"), std::string::npos) << r.Out;
    // Each recognised picture's highest score is its answer's, at minus the answer's distance.
    std::ifstream in(results);
    std::string line;
    // The first line holds the column names and is dropped.
    std::getline(in, line);
    int rows = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        for (std::size_t from = 0;;) {
            const std::size_t comma = line.find(',', from);
            // At the last field comma is npos, and substr cuts the huge length down to the rest of
            // the line. Empty fields are kept, so the positions used below do not shift.
            f.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        ASSERT_EQ(f.size(), 9u) << line;
        // Fields 0 and 1 name the person and the picture, 2 is the answer and 8 its distance. Of
        // equal scores the first in the file stays the best.
        const ScoreRecord* best = nullptr;
        for (const ScoreRecord& record : records)
            if (record.RealId == f[0] && record.SampleName == f[1] && (best == nullptr || record.Score > best->Score))
                best = &record;
        ASSERT_NE(best, nullptr) << line;
        EXPECT_EQ(best->ClaimedId, f[2]) << line;
        // Compared without a tolerance: the distance and the score must agree after both have gone
        // through text.
        EXPECT_EQ(best->Score, -std::stof(f[8])) << line;
        ++rows;
    }
    // A results file with no rows would pass the loop unchecked, so the rows are counted too.
    EXPECT_EQ(rows, 8);
}

}  // namespace
