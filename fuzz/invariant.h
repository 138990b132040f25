#pragma once
// What a fuzz target requires of the code it feeds: a broken invariant aborts, so that the
// fuzzer reports it like a crash and keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

inline void Invariant(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
