// Loading the normalization library: both entry points or nothing, and the parameter block
// handed over once at load.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <iterator>

#include "app/norm_library.h"
#include "test_support.h"

namespace {

// Load reports failure through its return value and LastError, and both entry pointers stay null,
// so a caller can test either pointer as well as Loaded.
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
    // RTLD_NOLOAD gives a handle only when the library is already in the process, so probe reaches
    // the very instance that Load opened and reads its counters. It takes its own reference, which
    // dlclose gives back below.
    void* probe = dlopen(FAKE_TRELVANE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    auto received = reinterpret_cast<float (*)(int)>(dlsym(probe, "FakeReceived"));
    auto initCalls = reinterpret_cast<int (*)()>(dlsym(probe, "FakeInitCalls"));
    auto lastPath = reinterpret_cast<const char* (*)()>(dlsym(probe, "FakeLastPath"));
    ASSERT_TRUE(received && initCalls && lastPath);
    // Checked before the test calls any entry point itself, so the one counted call came from
    // Load.
    EXPECT_EQ(initCalls(), 1);
    const float expected[14] = {0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.32f, 0.5f, 0.4f, 0.0f, 40.0f, 100.0f, 100.0f, 30.0f, 30.0f};
    // Compared exactly, since both sides are floats and no arithmetic lies between them.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(received(i), expected[i]) << "parameter " << i;
    lib.GetNormFace("/faces/s1/1.bmp", 1);
    EXPECT_STREQ(lastPath(), "/faces/s1/1.bmp");
    dlclose(probe);
    lib.Release();
    EXPECT_FALSE(lib.Loaded());
}

}  // namespace
