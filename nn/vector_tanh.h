#pragma once
// Layer tanh: v[i] = float(tanh(double(v[i]))) for a whole layer of outputs.
//
// The C library's vector tanh (libmvec: 8 doubles per call with 512-bit vectors, 4 with
// 256-bit ones) is used only where it gives the same float as the scalar call on the
// processor that runs: the first use checks it over a fixed set of values (edges, the range
// where tanh bends, fixed pseudo-random floats) and falls back to the scalar call on any
// difference. The result never depends on which path ran.

#include <cstddef>
#include <cstdint>

enum class TanhPath : int {
    Scalar = 0,   // std::tanh one value at a time
    Lanes4 = 4,   // libmvec, 4 doubles (AVX2)
    Lanes8 = 8,   // libmvec, 8 doubles (AVX-512)
};

// v[i] = float(tanh(double(v[i]))) for i < n; nothing else is touched.
void TanhLayer(float* v, int n);

// The path TanhLayer uses: the widest one this processor has that passed the check at first
// use (or the one forced by ForceTanhPath).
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

// The fixed values of the first-use check.
std::size_t TanhCheckValues(float* out, std::size_t capacity);
