#pragma once
// Whole-image spectral transforms: the two-dimensional discrete Fourier transform (real part,
// imaginary part, modulus, argument) and the orthonormal two-dimensional cosine transform of
// type II with its inverse, plus the dynamic-range compression applied to their outputs.
//
// Layout: an image of width a and height b holds pixel (x, y) at x + a*y; a coefficient array
// holds coefficient (u, v) at u + a*v, u the horizontal and v the vertical frequency.
//
// Numbers: every sum runs in ascending index order in a float accumulator. Each term's
// cosine or sine is the float of the C library's double result; the Fourier transform rounds
// its angle to float before taking them, the cosine transforms keep their angles in double
// (see transform_terms.h). The fast kernels here take those values from tables and compute
// independent outputs side by side; they agree bit for bit with the per-term reference in
// transform_reference.h.
//
// Requires: 1 <= a, b <= MaxTransformSide for the whole-image transforms; arrays of a*b
// elements. Ensures: outside the limits (or with null arrays) nothing is written and the
// function returns false. Nothing is allocated per call once a size has been seen.

// Largest width and height a whole-image transform accepts (its working arrays are 128 x 128).
constexpr int MaxTransformSide = 128;

// 0 when |x| < 0.001, ln x when x >= 0.001, -ln(-x) when x <= -0.001. Not monotonic: values
// with 0.001 <= |x| < 1 come out with the opposite sign.
float LogCompress(float x);

// The argument atan(I / R) in (-pi/2, pi/2). Where R is zero: pi/2 with the sign of I, and 0
// when I is zero too.
float FourierArgument(float r, float i);

// True when a x b lies within 1..MaxTransformSide in both directions.
bool TransformSizeValid(int a, int b);

// F(u, v) = (1/N) sum_x sum_y p(x, y) (cos t + i sin t), t = 2 pi (x u / a + y v / b), N = a b.
// Stores re = LogCompress(R), im = LogCompress(I), modulus = LogCompress(sqrt(R^2 + I^2)),
// argument = FourierArgument(R, I) (never compressed) at u + a v.
bool FourierTransform2D(int a, int b, const unsigned char* pixels, float* re, float* im, float* modulus,
                        float* argument);

// The modulus and argument of FourierTransform2D alone, bit for bit the values it stores
// there: what the input types read, without the compression of re and im.
bool FourierModulusArgument2D(int a, int b, const unsigned char* pixels, float* modulus, float* argument);

// C(u, v) = 2/sqrt(a b) c(u) c(v) sum_x sum_y p(x, y) cos((2x+1) u pi / 2a) cos((2y+1) v pi / 2b),
// c(0) = 1/sqrt 2, c(k > 0) = 1. Stores LogCompress(C) when compress is set, else C.
bool CosineTransform2D(int a, int b, const unsigned char* pixels, float* coefficients, bool compress);

// The exact inverse of the uncompressed CosineTransform2D: fills the float image (no rounding
// or clamping). Compressed coefficients are not expanded first.
bool InverseCosineTransform2D(int a, int b, const float* coefficients, float* image);
