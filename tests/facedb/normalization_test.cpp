// Normalization runs: the output names, which images are sent, and what a run counts.
// A stand-in library records the calls and writes the output the real one would.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "facedb/normalization.h"
#include "test_support.h"

namespace {

// One row changes up to two entries of the default parameters. Index holds the positions in the
// parameter array and Value the numbers put there; a negative index leaves that slot unused.
struct SuffixCase {
    const char* Name;
    int Index[2];
    float Value[2];
    const char* Expected;
};

class NormSuffixTest : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(NormSuffixTest, NamesTheParameters) {
    // Works on a copy, so a case's changes don't reach the shared defaults or the next case.
    float p[NormParamCount];
    std::copy(std::begin(DefaultNormParams), std::end(DefaultNormParams), p);
    const SuffixCase& c = GetParam();
    for (int i = 0; i < 2; ++i)
        if (c.Index[i] >= 0) p[c.Index[i]] = c.Value[i];
    EXPECT_EQ(NormSuffix(p), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, NormSuffixTest,
    ::testing::Values(SuffixCase{"Defaults", {-1, -1}, {0, 0}, "HB0_00S0ed40sz_100le30_30"},
                      SuffixCase{"TwoSizes", {10, 11}, {100.0f, 120.0f}, "HB0_00S0ed40sz100_120le30_30"},
                      SuffixCase{"DForm", {0, 3}, {1.0f, 3.0f}, "D3_00ed40sz_100le30_30"},
                      SuffixCase{"DFormTruncated", {0, 3}, {1.9f, 2.5f}, "D2_50ed40sz_100le30_30"},
                      SuffixCase{"Truncated", {2, 9}, {2.9f, -40.7f}, "HB0_00S2ed-40sz_100le30_30"},
                      SuffixCase{"HBWeight", {1, 12}, {0.5f, 31.9f}, "HB0_50S0ed40sz_100le31_30"},
                      SuffixCase{"ScaledByTheBox", {8, -1}, {1.0f, 0}, "HB0_00S0ed40sz_100le30_30bx"},
                      SuffixCase{"ScaledByTheEyes", {8, -1}, {2.0f, 0}, "HB0_00S0ed40sz_100le30_30"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The stand-in library: records every path and writes the output file, or refuses paths
// holding "bad" and reports a fallback for paths holding "blank".
std::vector<std::string> Sent;
// The path is recorded before the refusal, so refused images show up in Sent too. A refusal
// returns before any output is written, which leaves the image to be sent again by a later run; a
// fallback does write its output and so counts as done. The output is named from the default
// parameters, so a run has to use those same parameters to find it.
int FakeGetNormFace(const char* path, int mode) {
    EXPECT_EQ(mode, 1);
    Sent.push_back(path);
    const std::string p = path;
    if (p.find("bad") != std::string::npos) return NormUnreadable;
    zarvik_test::WriteText(NormalizedName(p, DefaultNormParams), "normalized");
    return p.find("blank") != std::string::npos ? NormFaceBox : NormEyes;
}
void FakeInitParams(float*) {}
const NormLibraryCalls FakeCalls{FakeInitParams, FakeGetNormFace};

class NormRunTest : public ::testing::Test {
protected:
    // Sent is shared by all tests here and must be emptied first. The tree holds five class
    // bitmaps, one of them with an upper-case extension. Only s3/1.bmp already has its output
    // beside it; the output in s1 has no source image.
    void SetUp() override {
        Sent.clear();
        for (const char* dir : {"s1", "s2", ".hidden", "s3"}) Root.MakeDir(dir);
        for (const char* name : {"s1/2.bmp", "s1/1.BMP", "s1/3HB0_00S0ed40sz_100le30_30.bmp", "s1/notes.txt",
                                 "s2/blank.bmp", "s2/bad.bmp", "top.bmp", ".hidden/1.bmp", "s3/1.bmp",
                                 "s3/1HB0_00S0ed40sz_100le30_30.bmp"})
            zarvik_test::WriteText(Root / name, "x");
    }
    std::string Path(const char* name) const { return (Root / name).string(); }
    zarvik_test::TempDir Root{"zarvik-normrun"};
};

TEST_F(NormRunTest, SendsClassBitmapsNotDoneInNameOrderAndCountsResults) {
    std::vector<std::string> statuses;
    std::vector<int> progress;
    NormRunHooks hooks;
    hooks.Status = [&](const std::string& text) { statuses.push_back(text); };
    // Packs both numbers into one: 3 done of 5 becomes 305.
    hooks.Progress = [&](int done, int total) { progress.push_back(done * 100 + total); };
    const NormRunCounts counts = NormalizeDatabase(Root.Str(), DefaultNormParams, FakeCalls, hooks);
    // Outputs ("HB0_0"), done images (s3/1.bmp), top-level files and hidden directories stay out.
    EXPECT_EQ(Sent, (std::vector<std::string>{Path("s1/1.BMP"), Path("s1/2.bmp"), Path("s2/bad.bmp"),
                                              Path("s2/blank.bmp")}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"s1 - 1.BMP", "s1 - 2.bmp", "s2 - bad.bmp", "s2 - blank.bmp"}));
    // The total of 5 includes the image that is skipped, so progress still reaches 5 of 5 although
    // only four images are sent.
    EXPECT_EQ(progress, (std::vector<int>{105, 205, 305, 405, 505}));
    // Each image falls under one count: 2 normalized, 1 fallback, 1 failed and 1 skipped make the
    // total of 5.
    EXPECT_EQ(counts.Normalized, 2);
    EXPECT_EQ(counts.Fallback, 1);
    EXPECT_EQ(counts.Failed, 1);
    EXPECT_EQ(counts.Skipped, 1);
    EXPECT_EQ(counts.Total, 5);
    EXPECT_FALSE(counts.Stopped);

    // A second run sends only the image the library refused.
    Sent.clear();
    const NormRunCounts again = NormalizeDatabase(Root.Str(), DefaultNormParams, FakeCalls, {});
    EXPECT_EQ(Sent, std::vector<std::string>{Path("s2/bad.bmp")});
    // The three outputs written by the first run join s3/1.bmp. The output files themselves are
    // not counted as skipped.
    EXPECT_EQ(again.Skipped, 4);
}

TEST_F(NormRunTest, StopBetweenImagesLeavesTheRestForTheNextRun) {
    NormRunHooks hooks;
    // Turns true once s1/1.BMP and s1/2.bmp have been sent, so the run ends before the third
    // image.
    hooks.StopRequested = [] { return Sent.size() == 2; };
    const NormRunCounts counts = NormalizeDatabase(Root.Str(), DefaultNormParams, FakeCalls, hooks);
    EXPECT_TRUE(counts.Stopped);
    EXPECT_EQ(Sent.size(), 2u);
    // Without this the list would still hold the first run's two paths.
    Sent.clear();
    NormalizeDatabase(Root.Str(), DefaultNormParams, FakeCalls, {});
    EXPECT_EQ(Sent, (std::vector<std::string>{Path("s2/bad.bmp"), Path("s2/blank.bmp")}));
}

TEST_F(NormRunTest, ChosenFilesSkipOutputsAndDoneImages) {
    std::vector<std::string> statuses;
    NormRunHooks hooks;
    hooks.Status = [&](const std::string& text) { statuses.push_back(text); };
    const NormRunCounts counts =
        NormalizeFiles({Path("top.bmp"), Path("s1/3HB0_00S0ed40sz_100le30_30.bmp"), Path("s3/1.bmp")},
                       DefaultNormParams, FakeCalls, hooks);
    // A top-level image, which a database run passes over, is accepted when it is chosen by path.
    EXPECT_EQ(Sent, std::vector<std::string>{Path("top.bmp")});
    // The status text is the full path here, not the "class - file" form of a database run.
    EXPECT_EQ(statuses, std::vector<std::string>{Path("top.bmp")});
    // One is an output and one is already done. Unlike in a database run, a chosen output does
    // count as skipped.
    EXPECT_EQ(counts.Skipped, 2);
    EXPECT_TRUE(NormalizedExists(Path("top.bmp"), DefaultNormParams));
}

// A chosen file is taken for an output when "HB0_0" stands anywhere in its path; a database
// run looks at file names only, so a tree kept under such a directory is still normalized.
TEST_F(NormRunTest, OutputMarkCountsAnywhereInAChosenPathButOnlyInDatabaseFileNames) {
    const std::filesystem::path db = Root.MakeDir("ownHB0_00S0/s1");
    zarvik_test::WriteText(db / "1.bmp", "x");
    const std::string source = (db / "1.bmp").string();
    const NormRunCounts chosen = NormalizeFiles({source}, DefaultNormParams, FakeCalls, {});
    EXPECT_TRUE(Sent.empty());
    EXPECT_EQ(chosen.Skipped, 1);
    // The parent is passed so that s1 is the class directory, while the mark stands in the name of
    // the root itself.
    const NormRunCounts tree = NormalizeDatabase(db.parent_path().string(), DefaultNormParams, FakeCalls, {});
    EXPECT_EQ(Sent, std::vector<std::string>{source});
    EXPECT_EQ(tree.Normalized, 1);
}

TEST(NormNames, OutputNameAndMissingTree) {
    EXPECT_EQ(NormalizedName("/db/s1/1.bmp", DefaultNormParams), "/db/s1/1HB0_00S0ed40sz_100le30_30.bmp");
    // A name that gets no suffix yields an empty output name, and the existence check then answers
    // false.
    EXPECT_EQ(NormalizedName("a.b", DefaultNormParams), "");
    EXPECT_FALSE(NormalizedExists("a.b", DefaultNormParams));
    // A missing directory gives an empty list instead of an exception.
    EXPECT_TRUE(DatabaseBitmaps("/nonexistent-zarvik-tree").empty());
}

}  // namespace
