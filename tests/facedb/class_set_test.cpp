#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "facedb/class_set.h"
#include "facedb/face_db.h"

namespace {

int CountAllocated(const CClassSet<float>& set) {
    int n = 0;
    for (int c = 0; c < MaxClasses; ++c)
        for (int s = 0; s < MaxSamples; ++s) n += set.Vectors[c][s] != nullptr ? 1 : 0;
    return n;
}

}  // namespace

TEST(ClassSet, AllocateForDatabaseFollowsTheDatabaseShape) {
    auto raw = std::make_unique<CClassSet<unsigned char>>();
    auto db = std::make_unique<CFaceDB>(raw.get());
    db->ClassCount = 40;
    db->SampleSize = 644;
    for (int c = 0; c < 40; ++c) db->Classes[c].SampleCount = c == 7 ? 3 : 10;
    CClassSet<float> set;
    EXPECT_EQ(set.AllocateForDatabase(*db, -1), 40);
    EXPECT_EQ(set.Empty, 0);
    EXPECT_EQ(set.VectorLength, 644);
    EXPECT_EQ(CountAllocated(set), 39 * 10 + 3);
    EXPECT_EQ(set.Row(40)[0], nullptr);
    EXPECT_EQ(set.Row(7)[3], nullptr);
    set.Row(39)[9][643] = 1.0f;   // the last element of the last vector is there
    set.Clear();
    EXPECT_EQ(set.Empty, 1);
    EXPECT_EQ(CountAllocated(set), 0);
    set.Clear();   // clearing an empty set changes nothing
    EXPECT_EQ(set.Empty, 1);
}

TEST(ClassSet, ReallocationReplacesEveryVector) {
    CClassSet<float> set(100, 3, 3);   // the counts are not used
    EXPECT_EQ(CountAllocated(set), MaxClasses * MaxSamples);
    set.AllocateAll(7);
    EXPECT_EQ(set.VectorLength, 7);
    EXPECT_EQ(CountAllocated(set), MaxClasses * MaxSamples);
    set.Row(MaxClasses - 1)[MaxSamples - 1][6] = 2.0f;
    set.AllocateAll(0);   // zero-length vectors still make a non-empty set
    EXPECT_EQ(set.Empty, 0);
    EXPECT_EQ(set.VectorLength, 0);
}

namespace {

struct ReuseCase {
    int First, Second;
    bool SameStorage;   // the second allocation keeps the block of the first
};

class ClassSetStorage : public ::testing::TestWithParam<ReuseCase> {};

// Re-scaling a set (same or smaller length) keeps its storage; a longer one or a much
// shorter one (more than eight times the memory it needs) takes a new block.
TEST_P(ClassSetStorage, ReallocationReusesTheBlockWhenItFits) {
    const ReuseCase& p = GetParam();
    CClassSet<float> set;
    set.AllocateAll(p.First);
    const float* before = set.Vectors[0][0];
    set.Vectors[MaxClasses - 1][MaxSamples - 1][p.First - 1] = 1.0f;
    set.AllocateAll(p.Second);
    if (p.SameStorage) {
        EXPECT_EQ(set.Vectors[0][0], before);
    }
    // One block, vectors one after another, the last one fully writable.
    for (int c = 0; c < MaxClasses; ++c)
        for (int s = 0; s < MaxSamples; ++s)
            ASSERT_EQ(set.Vectors[c][s], set.Vectors[0][0] + (c * MaxSamples + s) * p.Second);
    set.Vectors[MaxClasses - 1][MaxSamples - 1][p.Second - 1] = 2.0f;
    EXPECT_EQ(set.VectorLength, p.Second);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ClassSetStorage,
                         ::testing::Values(ReuseCase{644, 644, true}, ReuseCase{10304, 644, false},
                                           ReuseCase{644, 300, true}, ReuseCase{45, 45, true}, ReuseCase{7, 9, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.First) + "_then_" + std::to_string(info.param.Second);
                         });

// The outside image's extra slot lives outside the block and is freed with the set; a class
// with a sample count beyond the limit or below zero never makes the block too small.
TEST(ClassSetStorage, ExtraSlotAndOddCounts) {
    auto raw = std::make_unique<CClassSet<unsigned char>>();
    auto db = std::make_unique<CFaceDB>(raw.get());
    db->ClassCount = 3;
    db->Classes[0].SampleCount = 2;
    db->Classes[1].SampleCount = -4;
    db->Classes[2].SampleCount = MaxSamples + 5;
    CClassSet<float> set;
    set.AllocateForDatabase(*db, 16);
    EXPECT_EQ(CountAllocated(set), 2 + MaxSamples);
    EXPECT_EQ(set.Vectors[2][0], set.Vectors[0][0] + 2 * 16);
    set.Vectors[2][MaxSamples - 1][15] = 1.0f;
    float* extra = set.AllocateSlot(3, 0);
    ASSERT_NE(extra, nullptr);
    extra[15] = 3.0f;
    EXPECT_EQ(CountAllocated(set), 3 + MaxSamples);
    set.AllocateForDatabase(*db, 16);   // the extra slot is freed, the block kept
    EXPECT_EQ(set.Vectors[3][0], nullptr);
    set.Clear();
    EXPECT_EQ(CountAllocated(set), 0);
}

}  // namespace
