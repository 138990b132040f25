// zarvik-cli experiment --plots DIR: refused before any work where the pictures could not be
// written (their drawing is tested with the Python module, which draws them).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "cli_fixtures.h"
#include "test_support.h"

namespace {

using zarvik_test::RunCli;
using zarvik_test::TempDir;

struct PlotsCase {
    const char* Name;
    // Prepares dir (a fresh directory holding the database "db") and returns the option's words.
    std::vector<std::string> (*Prepare)(const TempDir& dir);
    const char* Says;
};

std::vector<std::string> AFile(const TempDir& dir) {
    std::ofstream(dir / "plots") << "not a directory";
    return {"--plots", (dir / "plots").string()};
}
std::vector<std::string> AFifoAmongThePictures(const TempDir& dir) {
    const auto plots = dir.MakeDir("plots");
    ::mkfifo((plots / "det.svg").c_str(), 0600);
    return {"--plots=" + plots.string()};
}
std::vector<std::string> ADirectoryAmongThePictures(const TempDir& dir) {
    const auto plots = dir.MakeDir("plots");
    std::filesystem::create_directory(plots / "cmc.png");
    return {"--plots", plots.string()};
}
std::vector<std::string> NoParent(const TempDir& dir) { return {"--plots", (dir / "none" / "plots").string()}; }
std::vector<std::string> NoValue(const TempDir&) { return {"--plots"}; }
std::vector<std::string> Empty(const TempDir&) { return {"--plots="}; }

const PlotsCase PlotsCases[] = {
    {"DirectoryIsAFile", AFile, "is not a directory"},
    {"PictureIsAFifo", AFifoAmongThePictures, "det.svg\": it is a FIFO"},
    {"PictureIsADirectory", ADirectoryAmongThePictures, "cmc.png\""},
    {"ParentMissing", NoParent, "its parent is not a directory"},
    {"NoValue", NoValue, "option --plots needs a value"},
    {"EmptyValue", Empty, "option --plots: give a directory"},
};

class CliPlots : public ::testing::TestWithParam<PlotsCase> {};

TEST_P(CliPlots, AreRefusedBeforeTheRun) {
    TempDir dir("zarvik-cli-plots");
    const std::string db = SyntheticDatabase(dir, 3, 4);
    std::vector<std::string> args = {"experiment", "--db", db, "--loops", "3"};
    for (const std::string& word : GetParam().Prepare(dir)) args.push_back(word);
    const auto r = RunCli(args);
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_NE(r.Err.find(GetParam().Says), std::string::npos) << r.Err;
    // Nothing ran: no status text of a training.
    EXPECT_EQ(r.Out.find("Learning all loop"), std::string::npos) << r.Out;
}
INSTANTIATE_TEST_SUITE_P(Refusals, CliPlots, ::testing::ValuesIn(PlotsCases), zarvik_test::ByName());

TEST(CliPlots, RefusedRunMakesNoDirectory) {
    TempDir dir("zarvik-cli-plots-refused");
    const std::string db = SyntheticDatabase(dir, 3, 4);
    // The metric network's pair of 6000 components cannot fit its input layer: refused.
    const auto r = RunCli({"experiment", "--db", db, "--method", "NPCA + Metric", "--metric", "NN only",
                           "--npca-hidden", "6000", "--plots", (dir / "plots").string()});
    EXPECT_EQ(r.ExitCode, 3) << r.Err;
    EXPECT_FALSE(std::filesystem::exists(dir / "plots"));
}

}  // namespace
