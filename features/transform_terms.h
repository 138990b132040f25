#pragma once
// The per-term values of the spectral transforms, shared by the fast kernels (which keep them
// in tables) and by the per-term reference, so that both use exactly the same numbers.
//
//   Fourier:  angle 2 pi k f / n computed in double and rounded to float; the term's cosine or
//             sine is the double-precision function of that float, rounded to float.
//   Cosine:   angle (2k + 1) f pi / (2n) kept in double; the cosine rounded to float.
//   Weights:  the orthonormal factors, float: 2 / sqrt(a b) and 1 / sqrt 2.
//
// k is the sample index (x or y), f the frequency (u or v), n the length of the dimension.
//
// Requires: 0 <= k, f < n <= 128 (a, b >= 1 for the weights). Ensures: the same float for the
// same arguments on every call and every machine (no fused or reordered arithmetic).

#include <cmath>

namespace transform_terms {

constexpr double Pi = 3.14159265358979323846;
constexpr double TwoPi = 2.0 * Pi;

// float(2 pi k f / n), evaluated as ((2 pi k) f) / n in double.
inline float FourierAngle(int k, int f, int n) { return static_cast<float>(TwoPi * k * f / n); }
inline float FourierCos(int k, int f, int n) {
    return static_cast<float>(std::cos(static_cast<double>(FourierAngle(k, f, n))));
}
inline float FourierSin(int k, int f, int n) {
    return static_cast<float>(std::sin(static_cast<double>(FourierAngle(k, f, n))));
}

// float(cos((2k + 1) f pi / (2n))), the angle evaluated as ((2k + 1) f pi) / (2n) in double.
inline float CosineCos(int k, int f, int n) {
    return static_cast<float>(std::cos((2.0 * k + 1.0) * f * Pi / (2.0 * n)));
}

// float(sqrt 2), the divisor of the forward transform's zero-frequency rows and columns.
inline float Sqrt2() { return static_cast<float>(std::sqrt(2.0)); }
// float(1 / sqrt 2), the factor c(0) of the inverse transform.
inline float InvSqrt2() { return static_cast<float>(1.0 / std::sqrt(2.0)); }
// float(2 / sqrt(a b)), the orthonormal scale.
inline float CosineNorm(int a, int b) { return static_cast<float>(2.0 / std::sqrt(static_cast<double>(a) * b)); }
// Weight of coefficient (u, v) in the inverse: (norm c(u)) c(v) in float.
inline float InverseWeight(int u, int v, float norm) {
    float w = norm;
    if (u == 0) w = w * InvSqrt2();
    if (v == 0) w = w * InvSqrt2();
    return w;
}

}   // namespace transform_terms
