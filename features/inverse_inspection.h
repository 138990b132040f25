#pragma once
// Inverse-transform inspection: how much of a face survives a truncated cosine
// representation. The whole-image transform keeps a diagonal band (or one of three fixed
// triangular truncations) of its coefficients; the block transform keeps the band of every
// block. Both transform without log compression, so the inverse is exact on what was kept.
//
// The difference is d = (p - 128) - f per pixel, with p - 128 taken from the raw input
// vector times its scale where the caller has one; drawn with mode -1 it is 128 + f - p, the
// error around mid-grey.

#include <string>
#include <vector>

// Which coefficients the whole-image inspection zeroes (u horizontal, v vertical frequency).
enum class CosineTruncation {
    OutsideBand,     // neither key: every coefficient outside begin <= u + v <= end
    UpToDiagonal,    // Shift and Ctrl: every coefficient with u <= v
    FromDiagonal,    // Shift only: every coefficient with u >= v
    LowFrequencies,  // Ctrl only: every coefficient with u + v <= b (the image height)
};
CosineTruncation TruncationForKeys(bool shift, bool ctrl);

// Working arrays hold this many values (128 x 128): the image and the block features must fit.
constexpr int InspectionCapacity = 16384;

struct InspectionResult {
    std::vector<float> Transform;        // C, the coefficients before truncation (whole image only)
    std::vector<float> Coefficients;     // the truncated coefficients (whole image only)
    std::vector<float> Features;         // F, the block features (block only)
    std::vector<float> Reconstruction;   // f, a*b values
    std::vector<float> Difference;       // d, a*b values
    // f drawn in mode +1 and d in mode -1 (band from 0, no key): the band-limited face in its
    // own grey levels and the error around mid-grey; otherwise both in mode 0.
    bool SignedModes = false;
    std::string Status;                  // the status text (a refusal says why)
    bool Done = false;
};

// Whole-image inspection of an a x b image. raw: its raw input vector (a*b values) and
// rawScale, or null to use p - 128.
// Requires: pixels holds a*b values. Ensures: Done is false, with a status text naming the
// limit, when a x b is outside the transforms' 128 x 128; nothing is read past a*b values.
// Status on success: "Sample size = " + BandCount(a, b, begin, end), whatever keys were held.
InspectionResult InverseCosineInspection(int a, int b, const unsigned char* pixels, const float* raw, float rawScale,
                                         CosineTruncation truncation, int bandBegin, int bandEnd);

// Block inspection with block size B and band begin..end: features F, f = their inverse.
// Ensures: refused (Done false, status text) when the block size does not fit the image or
// 1..32, or the features would not fit InspectionCapacity values. Status text on success:
// the block input's "Block size = ...  Sample size = ...  Image size = ...".
InspectionResult BlockCosineInspection(int a, int b, const unsigned char* pixels, const float* raw, float rawScale,
                                       int blockSize, int bandBegin, int bandEnd);
