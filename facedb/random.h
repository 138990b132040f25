#pragma once
// The program's random generator: a linear congruential generator with a 64-bit state S
// whose low half is L. The same seed and the same actions repeat a run exactly. Each thread
// has its own state (0 until seeded): the window, the command line and a run in a worker
// thread each draw from the generator of the thread they run on.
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
