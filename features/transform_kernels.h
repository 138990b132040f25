#pragma once
// The fast kernels behind the spectral transforms (internal to features/).
//
// Each kernel keeps the separable two-pass structure and every sum's ascending order, takes
// its cosines and sines from tables holding exactly the per-term values of transform_terms.h,
// and computes independent outputs (frequencies or rows) side by side in SIMD lanes. Tables
// and working arrays live in one workspace per thread, allocated on first use; a table is
// rebuilt only when a new length is asked for.
//
// Strides let the block transforms work on a block inside an image without copying:
// pixel (x, y) is pixels[x + pixelStride * y], coefficient (u, v) is out[u + outStride * v].
//
// Requires: 1 <= a, b <= MaxTransformSide; strides >= a. Ensures: results bit-identical to
// the reference kernels in transform_reference.h.

namespace transform_kernels {

// re and im may be null: they are then not stored (their compression is a good part of the work).
void Fourier(int a, int b, const unsigned char* pixels, int pixelStride, float* re, float* im, float* modulus,
             float* argument, int outStride);

void Cosine(int a, int b, const unsigned char* pixels, int pixelStride, float* coefficients, int outStride,
            bool compress);

void InverseCosine(int a, int b, const float* coefficients, int coefficientStride, float* image, int imageStride);

}   // namespace transform_kernels
