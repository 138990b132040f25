/*
 * Pins the generator's output for fixed seeds, so a change in its arithmetic or in the steps per
 * draw shows as other numbers. All draws advance one shared state; therefore each test seeds
 * first, and the order of its calls matters.
 */
#include <gtest/gtest.h>

#include "facedb/random.h"

// Known answers worked out by hand from the generator's two recurrences.
TEST(Random, Random15StepsOnlyTheLowHalf) {
    SeedRandom(12345);
    EXPECT_EQ(Random15(), 15301);
    EXPECT_EQ(Random15(), 24996);
    EXPECT_EQ(Random15(), 10921);
    EXPECT_EQ(RandomState() >> 32, 0u);
}

TEST(Random, Random31StepsTheWholeState) {
    SeedRandom(12345);
    EXPECT_EQ(Random31(), 65);
    EXPECT_EQ(Random31(), 1480504946);
    EXPECT_EQ(Random31(), 2010627756);
}

TEST(Random, MixedDrawsRepeatFromTheSameSeed) {
    SeedRandom(1);
    EXPECT_EQ(Random15(), 346);
    EXPECT_EQ(Random31(), 119927);
    EXPECT_EQ(Random15(), 10982);
    EXPECT_EQ(Random31(), 953839208);
    EXPECT_EQ(RandomState(), 0xb8da6e680442c2edull);
}

TEST(Random, RandomIndexIsRandom31ModN) {
    SeedRandom(12345);
    // The first three follow from the Random31 draws above: 65, 1480504946 and 2010627756 leave 5,
    // 6 and 6 modulo 10.
    const int expected[] = {5, 6, 6, 5, 9};
    for (int e : expected) EXPECT_EQ(RandomIndex(10), e);
}

TEST(Random, RandomIndexOfZeroDrawsNothing) {
    SeedRandom(77);
    const auto before = RandomState();
    EXPECT_EQ(RandomIndex(0), 0);
    EXPECT_EQ(RandomIndex(-3), 0);
    EXPECT_EQ(RandomState(), before);
}
