#pragma once
// Layer tanh: v[i] = float(tanh(double(v[i]))) for a whole layer of outputs.
//
// The preferred path evaluates tanh in double for 8 lanes at once with its own range
// reduction, table and polynomial (error below 1.1e-15), and keeps its float only where every
// value within 1.1e-13 of its double rounds to that same float, the C library's scalar result
// among them; the few lanes whose value lies that close to a midpoint between two floats
// (about 3 in a million where tanh bends), NaNs and infinities take the scalar call. It gives
// the scalar result for every float by construction, on any processor (the argument is in
// vector_tanh.cpp; bench_tanh --all-floats confirms it over all 2^32 floats).
//
// The C library's vector tanh (libmvec: 8 doubles per call with 512-bit vectors, 4 with
// 256-bit ones) stays available; it carries no such guarantee and is used only where it gives
// the same float as the scalar call on the processor that runs.
//
// Every path other than the scalar one is used only after a check at first use over a fixed
// set of values (edges, the range where tanh bends, fixed pseudo-random floats); any
// difference rules it out. The result never depends on which path ran.

#include <cstddef>
#include <cstdint>

enum class TanhPath : int {
    Scalar = 0,   // std::tanh one value at a time
    Lanes4 = 4,   // libmvec, 4 doubles (AVX2)
    Lanes8 = 8,   // libmvec, 8 doubles (AVX-512)
    Guarded = 16, // own double evaluation, 8 lanes at a time, rounding guarded (any processor)
};

// v[i] = float(tanh(double(v[i]))) for i < n; nothing else is touched.
void TanhLayer(float* v, int n);

// The path TanhLayer uses: the guarded one, else the widest libmvec one this processor has,
// whichever first passes the check at first use (or the one forced by ForceTanhPath).
TanhPath ActiveTanhPath();

// Tests and benchmarks: use `path` from now on when the processor has it (returns false and
// changes nothing otherwise); ResetTanhPath goes back to the checked choice.
bool ForceTanhPath(TanhPath path);
void ResetTanhPath();

// Whether the processor can run `path`.
bool TanhPathAvailable(TanhPath path);

// Runs `path` over in[0..n) into out[0..n) (the path must be available).
void TanhWith(TanhPath path, const float* in, float* out, std::size_t n);

// Compares `path` with the scalar call bit for bit over in[0..n); returns the number of
// differing values and the first one in *firstDifference (when not null).
std::size_t TanhDifferences(TanhPath path, const float* in, std::size_t n, float* firstDifference);

// Runs the guarded path over in[0..n) and returns how many of the values it handed to the
// scalar call (benchmarks and tests; the layer tanh itself counts nothing).
std::size_t TanhGuardFallbacks(const float* in, std::size_t n);

// The fixed values of the first-use check.
std::size_t TanhCheckValues(float* out, std::size_t capacity);
