#pragma once
// The program's one random generator: a linear congruential generator with a 64-bit state
// S whose low half is L. The same seed and the same actions repeat a run exactly.
#include <cstdint>

// L = seed, high half = 0.
void SeedRandom(unsigned int seed);
// Steps the low half only: L = L * 22695477 + 1 (mod 2^32); returns (L >> 16) & 32767.
int Random15();
// Steps the whole state: S = S * 22695477 + 1 (mod 2^64); returns the high half, top bit cleared.
int Random31();
// Random31() mod n; 0 without a draw when n <= 0.
int RandomIndex(int n);
// The whole state, for tests and for saving/restoring around a demonstration.
std::uint64_t RandomState();
void SetRandomState(std::uint64_t state);
