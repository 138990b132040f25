#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "facedb/class_set.h"
#include "facedb/face_db.h"

namespace {

int CountAllocated(const CClassSet<float>& set) {
    int n = 0;
    for (int c = 0; c < set.ClassSlots(); ++c)
        for (int s = 0; s < set.SampleSlots(c); ++s) n += set.Vectors[c][s] != nullptr ? 1 : 0;
    return n;
}

}  // namespace

TEST(ClassSet, AllocateForDatabaseFollowsTheDatabaseShape) {
    auto raw = std::make_unique<CClassSet<unsigned char>>();
    auto db = std::make_unique<CFaceDB>(raw.get());
    std::vector<int> counts(40, 10);
    counts[7] = 3;
    db->SetShape(counts);
    db->SampleSize = 644;
    CClassSet<float> set;
    EXPECT_EQ(set.AllocateForDatabase(*db, -1), 40);
    EXPECT_EQ(set.Empty, 0);
    EXPECT_EQ(set.VectorLength, 644);
    EXPECT_EQ(CountAllocated(set), 39 * 10 + 3);
    EXPECT_EQ(set.ClassSlots(), 40);
    EXPECT_EQ(set.SampleSlots(7), 3);
    EXPECT_EQ(set.At(40, 0), nullptr);
    EXPECT_EQ(set.At(7, 3), nullptr);
    set.Row(39)[9][643] = 1.0f;   // the last element of the last vector is there
    set.Clear();
    EXPECT_EQ(set.Empty, 1);
    EXPECT_EQ(CountAllocated(set), 0);
    set.Clear();   // clearing an empty set changes nothing
    EXPECT_EQ(set.Empty, 1);
}

TEST(ClassSet, ReallocationReplacesEveryVector) {
    CClassSet<float> set(100, 3, 4);
    EXPECT_EQ(CountAllocated(set), 3 * 4);
    set.AllocateAll(7);   // the table of a set without a database
    EXPECT_EQ(set.VectorLength, 7);
    EXPECT_EQ(CountAllocated(set), DefaultTableClasses * DefaultTableSamples);
    set.Row(DefaultTableClasses - 1)[DefaultTableSamples - 1][6] = 2.0f;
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
    set.Vectors[DefaultTableClasses - 1][DefaultTableSamples - 1][p.First - 1] = 1.0f;
    set.AllocateAll(p.Second);
    if (p.SameStorage) {
        EXPECT_EQ(set.Vectors[0][0], before);
    }
    // One block, vectors one after another, the last one fully writable.
    for (int c = 0; c < DefaultTableClasses; ++c)
        for (int s = 0; s < DefaultTableSamples; ++s)
            ASSERT_EQ(set.Vectors[c][s], set.Vectors[0][0] + (c * DefaultTableSamples + s) * p.Second);
    set.Vectors[DefaultTableClasses - 1][DefaultTableSamples - 1][p.Second - 1] = 2.0f;
    EXPECT_EQ(set.VectorLength, p.Second);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ClassSetStorage,
                         ::testing::Values(ReuseCase{644, 644, true}, ReuseCase{10304, 644, false},
                                           ReuseCase{644, 300, true}, ReuseCase{45, 45, true}, ReuseCase{7, 9, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.First) + "_then_" + std::to_string(info.param.Second);
                         });

// The outside image's extra slot lives outside the block and is freed with the set; a class
// of many samples or a count below zero never makes the block too small.
TEST(ClassSetStorage, ExtraSlotAndOddCounts) {
    auto raw = std::make_unique<CClassSet<unsigned char>>();
    auto db = std::make_unique<CFaceDB>(raw.get());
    db->SetShape({2, 0, 500});
    db->Classes[1].SampleCount = -4;
    CClassSet<float> set;
    set.AllocateForDatabase(*db, 16);
    EXPECT_EQ(CountAllocated(set), 2 + 500);
    EXPECT_EQ(set.Vectors[2][0], set.Vectors[0][0] + 2 * 16);
    set.Vectors[2][499][15] = 1.0f;
    float* extra = set.AllocateSlot(3, 0);
    ASSERT_NE(extra, nullptr);
    extra[15] = 3.0f;
    EXPECT_EQ(set.At(3, 0), extra);
    EXPECT_EQ(set.Vectors[2][499][15], 1.0f);   // the table grew, every vector stayed
    EXPECT_EQ(CountAllocated(set), 3 + 500);
    set.AllocateForDatabase(*db, 16);   // the extra slot is freed, the block kept
    EXPECT_EQ(set.At(3, 0), nullptr);
    set.Clear();
    EXPECT_EQ(CountAllocated(set), 0);
}

}  // namespace
