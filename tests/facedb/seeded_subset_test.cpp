#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "facedb/random.h"
#include "facedb/seeded_subset.h"

namespace {

// k distinct indexes of 0..n-1 in ascending order; all of them when k >= n; none when k <= 0.
TEST(SeededSubset, TakesKDistinctIndexesAscending) {
    struct Case {
        int N, K;
        std::size_t Size;
    } cases[] = {{10, 3, 3}, {64, 16, 16}, {5, 5, 5}, {5, 9, 5}, {7, 0, 0}, {0, 3, 0}, {500, 499, 499}};
    for (const Case& c : cases) {
        const std::vector<int> subset = SeededSubset(c.N, c.K, 42);
        ASSERT_EQ(subset.size(), c.Size) << c.N << " " << c.K;
        EXPECT_TRUE(std::is_sorted(subset.begin(), subset.end()));
        EXPECT_EQ(std::set<int>(subset.begin(), subset.end()).size(), subset.size());
        for (int i : subset) EXPECT_TRUE(i >= 0 && i < c.N);
    }
}

// The same seed gives the same subset, and taking it leaves the program's generator alone; a
// subset is not the first indexes (by name) but spread over the list.
TEST(SeededSubset, RepeatsWithItsSeedAndDrawsNothingFromTheProgram) {
    SeedRandom(9);
    const std::uint64_t before = RandomState();
    const std::vector<int> a = SeededSubset(64, 16, SubsetSeed(1, 7));
    EXPECT_EQ(RandomState(), before);
    EXPECT_EQ(SeededSubset(64, 16, SubsetSeed(1, 7)), a);
    EXPECT_NE(SeededSubset(64, 16, SubsetSeed(2, 7)), a);
    EXPECT_NE(SeededSubset(64, 16, SubsetSeed(1, 8)), a);
    std::vector<int> first(16);
    for (int i = 0; i < 16; ++i) first[static_cast<std::size_t>(i)] = i;
    EXPECT_NE(a, first);
    EXPECT_GT(a.back(), 32);
}

// Every index is about as likely as any other: over many seeds each of 10 is taken by 3 of 10
// draws about 30 % of the time.
TEST(SeededSubset, EveryIndexIsAsLikely) {
    std::vector<int> taken(10, 0);
    for (int seed = 0; seed < 3000; ++seed)
        for (int i : SeededSubset(10, 3, SubsetSeed(static_cast<unsigned>(seed), 0))) ++taken[static_cast<std::size_t>(i)];
    for (int n : taken) {
        EXPECT_GT(n, 800);
        EXPECT_LT(n, 1000);
    }
}

}  // namespace
