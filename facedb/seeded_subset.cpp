/*
 * Draws a repeatable subset of indexes: a shuffle that stops after k swaps, then a sort, with all
 * state local to the call.
 */
#include "facedb/seeded_subset.h"

#include <algorithm>
#include <numeric>
#include <utility>

std::vector<int> SeededSubset(int n, int k, std::uint64_t seed) {
    std::vector<int> all(static_cast<std::size_t>(std::max(n, 0)));
    std::iota(all.begin(), all.end(), 0);
    if (k >= n) return all;
    const int take = std::max(k, 0);
    std::uint64_t state = seed;
    // Position i takes one of the indexes from i on: S = S * 22695477 + 1, r = (S >> 33) mod (n - i).
    for (int i = 0; i < take; ++i) {
        state = state * 22695477u + 1u;
        const int r = i + static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n - i));
        std::swap(all[static_cast<std::size_t>(i)], all[static_cast<std::size_t>(r)]);
    }
    all.resize(static_cast<std::size_t>(take));
    std::sort(all.begin(), all.end());
    return all;
}

// The run's seed fills the high half and what the low half: 1 and 2 give 0x100000002. The cast
// keeps a negative what from spreading into the high half.
std::uint64_t SubsetSeed(unsigned int runSeed, int what) {
    return (static_cast<std::uint64_t>(runSeed) << 32) ^ static_cast<std::uint32_t>(what);
}
