#pragma once
// A subset chosen by a stated, seeded rule, for the places that can show only some of many
// images (a row of faces on a slide): k of the indexes 0..n-1, ascending, drawn by a partial
// Fisher-Yates shuffle with a generator of their own (the program's 64-bit linear
// congruential step, started from `seed`). Taking a subset never draws from the program's
// generator, and the same n, k and seed give the same subset; all n indexes when k >= n.

#include <cstdint>
#include <vector>

std::vector<int> SeededSubset(int n, int k, std::uint64_t seed);

// A seed for one use of SeededSubset: the run's seed and what the subset is of (a class index).
std::uint64_t SubsetSeed(unsigned int runSeed, int what);
