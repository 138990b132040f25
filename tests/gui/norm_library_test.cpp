// Loading the normalization library: both entry points or nothing, and the parameter block
// handed over once at load.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <iterator>

#include "app/norm_library.h"
#include "test_support.h"

namespace {

TEST(NormLibrary, MissingLibraryLeavesNothingLoaded) {
    TNormLibrary lib;
    EXPECT_FALSE(lib.Load("libzarvik-no-such-library.so"));
    EXPECT_FALSE(lib.Loaded());
    EXPECT_EQ(lib.InitParams, nullptr);
    EXPECT_EQ(lib.GetNormFace, nullptr);
    EXPECT_FALSE(lib.LastError().empty());
}

TEST(NormLibrary, LibraryWithoutTheEntryPointsIsRefused) {
    TNormLibrary lib;
    EXPECT_FALSE(lib.Load(FAKE_NO_ENTRY_PATH));
    EXPECT_FALSE(lib.Loaded());
    EXPECT_EQ(lib.GetNormFace, nullptr);
}

TEST(NormLibrary, LoadingHandsTheDefaultBlockToInitParamsOnce) {
    TNormLibrary lib;
    ASSERT_TRUE(lib.Load(FAKE_TRELVANE_PATH)) << lib.LastError();
    ASSERT_TRUE(lib.Loaded());
    void* probe = dlopen(FAKE_TRELVANE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    auto received = reinterpret_cast<float (*)(int)>(dlsym(probe, "FakeReceived"));
    auto initCalls = reinterpret_cast<int (*)()>(dlsym(probe, "FakeInitCalls"));
    auto lastPath = reinterpret_cast<const char* (*)()>(dlsym(probe, "FakeLastPath"));
    ASSERT_TRUE(received && initCalls && lastPath);
    EXPECT_EQ(initCalls(), 1);
    const float expected[14] = {0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.32f, 0.5f, 0.4f, 0.0f, 40.0f, 100.0f, 100.0f, 30.0f, 30.0f};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(received(i), expected[i]) << "parameter " << i;
    lib.GetNormFace("/faces/s1/1.bmp", 1);
    EXPECT_STREQ(lastPath(), "/faces/s1/1.bmp");
    dlclose(probe);
    lib.Release();
    EXPECT_FALSE(lib.Loaded());
}

}  // namespace

namespace {

struct SuffixCase {
    const char* Name;
    int Index[2];
    float Value[2];
    const char* Expected;
};

class NormSuffixTest : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(NormSuffixTest, NamesTheParameters) {
    TNormLibrary defaults;
    float p[TNormLibrary::ParamCount];
    std::copy(std::begin(defaults.NormParams), std::end(defaults.NormParams), p);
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
                      SuffixCase{"Truncated", {2, 9}, {2.9f, -40.7f}, "HB0_00S2ed-40sz_100le30_30"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(NormJobs, SkipOutputsDoneImagesTopLevelFilesAndHiddenDirectories) {
    zarvik_test::TempDir root("zarvik-gui-norm");
    TNormLibrary lib;
    const float* p = lib.NormParams;
    root.MakeDir("s1");
    root.MakeDir("s2");
    root.MakeDir(".hidden");
    for (const char* name : {"s1/2.bmp", "s1/1.BMP", "s1/3HB0_00S0ed40sz_100le30_30.bmp", "s1/notes.txt",
                             "s2/1.bmp", "s2/1HB0_00S0ed40sz_100le30_30.bmp", "top.bmp", ".hidden/1.bmp"})
        zarvik_test::WriteText(root / name, "x");
    const std::vector<NormJob> jobs = DatabaseNormJobs(root.Str(), p);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].ClassName, "s1");
    EXPECT_EQ(jobs[0].FileName, "1.BMP");
    EXPECT_EQ(jobs[1].FileName, "2.bmp");
    EXPECT_EQ(jobs[1].Path, (root / "s1" / "2.bmp").string());
    // s2/1.bmp already has its output.
    EXPECT_TRUE(NormalizedExists((root / "s2" / "1.bmp").string(), p));
    EXPECT_FALSE(NeedsNormalizing((root / "s2" / "1.bmp").string(), p));
    EXPECT_TRUE(DatabaseNormJobs((root / "missing").string(), p).empty());
    EXPECT_EQ(NormalizedName("a.b", p), "");
}

}  // namespace
