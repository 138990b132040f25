// Normalization runs: the output names, which images are sent, and what a run counts.
// A stand-in library records the calls and writes the output the real one would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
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
                      SuffixCase{"ScaledByTheEyes", {8, -1}, {2.0f, 0}, "HB0_00S0ed40sz_100le30_30"},
                      // Not a number truncates to 0 (a cast of NaN to int is undefined), an
                      // infinity to the int range's end.
                      SuffixCase{"NanTruncatesToZero", {9, 12}, {NAN, NAN}, "HB0_00S0ed0sz_100le0_30"},
                      SuffixCase{"InfinityTruncatesToTheEnd", {10, 13}, {INFINITY, -INFINITY},
                                 "HB0_00S0ed40sz2147483647_100le30_-2147483648"}),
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
    hooks.Progress = [&](int done, int total) { progress.push_back(done * 100 + total); };
    const NormRunCounts counts = NormalizeDatabase(Root.Str(), DefaultNormParams, FakeCalls, hooks);
    // Outputs ("HB0_0"), done images (s3/1.bmp), top-level files and hidden directories stay out.
    EXPECT_EQ(Sent, (std::vector<std::string>{Path("s1/1.BMP"), Path("s1/2.bmp"), Path("s2/bad.bmp"),
                                              Path("s2/blank.bmp")}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"s1 - 1.BMP", "s1 - 2.bmp", "s2 - bad.bmp", "s2 - blank.bmp"}));
    EXPECT_EQ(progress, (std::vector<int>{105, 205, 305, 405, 505}));
    EXPECT_EQ(counts.Eyes, 2);
    EXPECT_EQ(counts.FaceBox, 1);
    EXPECT_EQ(counts.Refused, 1);
    EXPECT_EQ(counts.Skipped, 1);
    EXPECT_EQ(counts.Total, 5);
    EXPECT_FALSE(counts.Stopped);

    // A second run sends only the image the library refused.
    Sent.clear();
    const NormRunCounts again = NormalizeDatabase(Root.Str(), DefaultNormParams, FakeCalls, {});
    EXPECT_EQ(Sent, std::vector<std::string>{Path("s2/bad.bmp")});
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
    const NormRunCounts tree = NormalizeDatabase(db.parent_path().string(), DefaultNormParams, FakeCalls, {});
    EXPECT_EQ(Sent, std::vector<std::string>{source});
    EXPECT_EQ(tree.Eyes, 1);
}

// Something other than a file at an output's name: never taken for a normalized picture,
// never opened (a FIFO would block the run for good), not sent, and said.
struct OutputCase {
    const char* What;
    // Makes what stands at `output` (the normalized name of s1/1.bmp).
    void (*Make)(const std::filesystem::path& output);
    NormOutputState State;
    const char* Problem;   // part of NormOutputProblem, "" when there is none
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.What; }

const OutputCase OutputCases[] = {
    {"Nothing", [](const std::filesystem::path&) {}, NormOutputState::Missing, ""},
    {"RegularFile", [](const std::filesystem::path& o) { zarvik_test::WriteText(o, "done"); }, NormOutputState::Present,
     ""},
    {"LinkToARegularFile",
     [](const std::filesystem::path& o) {
         zarvik_test::WriteText(o.parent_path() / "real.txt", "done");
         std::filesystem::create_symlink("real.txt", o);
     },
     NormOutputState::Present, ""},
    {"DanglingLink", [](const std::filesystem::path& o) { std::filesystem::create_symlink("nowhere.bmp", o); },
     NormOutputState::Missing, ""},
    {"Fifo", [](const std::filesystem::path& o) { ASSERT_EQ(::mkfifo(o.c_str(), 0600), 0); }, NormOutputState::Blocked,
     "is a FIFO, not a regular file"},
    {"LinkToAFifo",
     [](const std::filesystem::path& o) {
         ASSERT_EQ(::mkfifo((o.parent_path() / "pipe").c_str(), 0600), 0);
         std::filesystem::create_symlink("pipe", o);
     },
     NormOutputState::Blocked, "is a FIFO"},
    {"Directory", [](const std::filesystem::path& o) { std::filesystem::create_directory(o); }, NormOutputState::Blocked,
     "is a directory, not a regular file"},
    {"Device", [](const std::filesystem::path& o) { std::filesystem::create_symlink("/dev/null", o); },
     NormOutputState::Blocked, "is a device, not a regular file"},
    {"Socket",
     [](const std::filesystem::path& o) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = o.string();
         ASSERT_LT(path.size(), sizeof address.sun_path);
         std::copy(path.begin(), path.end(), address.sun_path);
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
     },
     NormOutputState::Blocked, "is a socket"},
};

class NormOutputAtName : public ::testing::TestWithParam<OutputCase> {};

TEST_P(NormOutputAtName, IsSeenWithoutOpeningIt) {
    const OutputCase& c = GetParam();
    zarvik_test::TempDir root("zarvik-normout");
    root.MakeDir("s1");
    const std::string source = (root / "s1" / "1.bmp").string();
    zarvik_test::WriteText(source, "x");
    const std::filesystem::path output = NormalizedName(source, DefaultNormParams);
    c.Make(output);
    // In a child process that is ended if it hangs: a blocking open would never return.
    const pid_t child = ::fork();
    if (child == 0) {
        Sent.clear();
        std::vector<int> results;
        NormRunHooks hooks;
        hooks.Sent = [&](const NormJob&, int result) { results.push_back(result); };
        const NormOutputState state = NormalizedOutputState(source, DefaultNormParams);
        const NormRunCounts counts = NormalizeDatabase(root.Str(), DefaultNormParams, FakeCalls, hooks);
        const bool blocked = state == NormOutputState::Blocked;
        const bool counted = blocked ? counts.Blocked == 1 && Sent.empty() && results == std::vector<int>{NormOutputBlocked}
                             : state == NormOutputState::Present ? counts.Skipped == 1 && Sent.empty()
                                                                 : counts.Eyes == 1 && Sent.size() == 1;
        ::_exit(static_cast<int>(state) * 10 + (counted ? 0 : 1));
    }
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the run hung on what stands at " << output;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.State) * 10) << "state * 10, + 1 when counted wrong";
    const std::string problem = NormOutputProblem(source, DefaultNormParams);
    if (*c.Problem == '\0') {
        EXPECT_EQ(problem, "");
    } else {
        EXPECT_NE(problem.find(c.Problem), std::string::npos) << problem;
        // Whatever stood there still does.
        EXPECT_FALSE(std::filesystem::is_regular_file(output));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NormOutputAtName, ::testing::ValuesIn(OutputCases),
                         [](const auto& info) { return std::string(info.param.What); });

struct SummaryCase {
    const char* What;
    NormRunCounts Counts;
    const char* Text;
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.What; }

NormRunCounts Counts(int eyes, int box, int centred, int refused, int writeFailed, int blocked, int skipped) {
    NormRunCounts c;
    c.Eyes = eyes;
    c.FaceBox = box;
    c.Centred = centred;
    c.Refused = refused;
    c.WriteFailed = writeFailed;
    c.Blocked = blocked;
    c.Skipped = skipped;
    c.Total = eyes + box + centred + refused + writeFailed + blocked + skipped;
    return c;
}

class NormSummary : public ::testing::TestWithParam<SummaryCase> {};

// "Done" only when pictures were written and nothing went wrong; zero is never "Done".
TEST_P(NormSummary, SaysWhatWasDone) { EXPECT_EQ(NormRunSummary(GetParam().Counts), GetParam().Text); }

INSTANTIATE_TEST_SUITE_P(
    Runs, NormSummary,
    ::testing::Values(
        SummaryCase{"NoBitmaps", Counts(0, 0, 0, 0, 0, 0, 0),
                    "Nothing to normalize: no bitmap (\"*.bmp\") in a class directory"},
        SummaryCase{"AllDoneBefore", Counts(0, 0, 0, 0, 0, 0, 6),
                    "Nothing to normalize: all 6 pictures are normalized already"},
        SummaryCase{"AllWritten", Counts(4, 1, 1, 0, 0, 0, 2),
                    "Done: 6 of 8 pictures normalized (4 by the eyes, 1 by the face box only, 1 on a centred crop "
                    "without a face); 0 refused, 0 could not be written, 2 normalized already"},
        SummaryCase{"EveryFileRefused", Counts(0, 0, 0, 3, 0, 0, 0),
                    "Nothing normalized: 0 of 3 pictures normalized (0 by the eyes, 0 by the face box only, 0 on a "
                    "centred crop without a face); 3 refused, 0 could not be written, 0 normalized already"},
        SummaryCase{"SomeRefused", Counts(2, 0, 0, 1, 0, 0, 0),
                    "Not all normalized: 2 of 3 pictures normalized (2 by the eyes, 0 by the face box only, 0 on a "
                    "centred crop without a face); 1 refused, 0 could not be written, 0 normalized already"},
        SummaryCase{"FullDiskAndAFifo", Counts(0, 1, 0, 0, 2, 1, 0),
                    "Not all normalized: 1 of 4 pictures normalized (0 by the eyes, 1 by the face box only, 0 on a "
                    "centred crop without a face); 0 refused, 3 could not be written, 0 normalized already"}),
    [](const auto& info) { return std::string(info.param.What); });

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
