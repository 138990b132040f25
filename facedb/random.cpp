#include "facedb/random.h"

namespace {
// One generator per thread: runs on two threads (two Python threads, two workers) draw
// from their own and give each the numbers it would give alone.
thread_local std::uint64_t State = 0;
constexpr std::uint64_t Multiplier = 22695477u;
}  // namespace

void SeedRandom(unsigned int seed) { State = seed; }

int Random15() {
    std::uint32_t low = static_cast<std::uint32_t>(State);
    low = low * static_cast<std::uint32_t>(Multiplier) + 1u;
    // The high half, from which Random31 takes its results, is kept.
    State = (State & 0xFFFFFFFF00000000ull) | low;
    return static_cast<int>((low >> 16) & 32767u);
}

int Random31() {
    State = State * Multiplier + 1u;
    return static_cast<int>((State >> 32) & 0x7FFFFFFFu);
}

int RandomIndex(int n) {
    if (n <= 0) return 0;
    return Random31() % n;
}

std::uint64_t RandomState() { return State; }
void SetRandomState(std::uint64_t state) { State = state; }
