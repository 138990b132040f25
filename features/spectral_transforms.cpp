/*
 * Guards the whole-image transforms: each entry point checks the size and pointers, then passes a
 * tightly packed image, its width serving as both strides, to kernels that check neither and work
 * in fixed 128 x 128 arrays. The forward kernels call back into LogCompress and FourierArgument
 * here, so a change to either alters the stored spectra.
 */
#include "features/spectral_transforms.h"

#include <cmath>

#include "features/transform_kernels.h"
#include "features/transform_terms.h"

float LogCompress(float x) {
    // 0.5 gives about -0.693 and -0.5 about 0.693; a NaN fails both comparisons and gives 0.
    if (x >= 0.001) return static_cast<float>(std::log(static_cast<double>(x)));
    if (x <= -0.001) return static_cast<float>(-std::log(-static_cast<double>(x)));
    return 0.0f;
}

float FourierArgument(float r, float i) {
    if (r == 0.0f) {
        if (i > 0.0f) return static_cast<float>(transform_terms::Pi / 2.0);
        if (i < 0.0f) return static_cast<float>(-transform_terms::Pi / 2.0);
        return 0.0f;
    }
    // The quotient loses the quadrant: (1, 1) and (-1, -1) both give pi/4.
    return static_cast<float>(std::atan(static_cast<double>(i / r)));
}

bool TransformSizeValid(int a, int b) { return a >= 1 && b >= 1 && a <= MaxTransformSide && b <= MaxTransformSide; }

bool FourierTransform2D(int a, int b, const unsigned char* pixels, float* re, float* im, float* modulus,
                        float* argument) {
    if (!TransformSizeValid(a, b) || !pixels || !re || !im || !modulus || !argument) return false;
    transform_kernels::Fourier(a, b, pixels, a, re, im, modulus, argument, a);
    return true;
}

bool FourierModulusArgument2D(int a, int b, const unsigned char* pixels, float* modulus, float* argument) {
    if (!TransformSizeValid(a, b) || !pixels || !modulus || !argument) return false;
    transform_kernels::Fourier(a, b, pixels, a, nullptr, nullptr, modulus, argument, a);
    return true;
}

bool CosineTransform2D(int a, int b, const unsigned char* pixels, float* coefficients, bool compress) {
    if (!TransformSizeValid(a, b) || !pixels || !coefficients) return false;
    transform_kernels::Cosine(a, b, pixels, a, coefficients, a, compress);
    return true;
}

bool InverseCosineTransform2D(int a, int b, const float* coefficients, float* image) {
    if (!TransformSizeValid(a, b) || !coefficients || !image) return false;
    // The kernel reads every coefficient in its first pass before writing any pixel, so both
    // pointers may name the same array.
    transform_kernels::InverseCosine(a, b, coefficients, a, image, a);
    return true;
}
