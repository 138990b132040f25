#include <gtest/gtest.h>

#include <memory>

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
