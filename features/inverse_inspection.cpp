/*
 * Takes one image through a cosine transform, a cut of its coefficients and the inverse, and
 * returns every stage in an InspectionResult for drawing. The whole-image path transforms, zeroes
 * coefficients by the chosen rule and inverts; the block path computes only the band's features
 * and inverts those. Both end in FillDifference, which needs the reconstruction finished. A
 * refused input returns early with a status text, Done false and empty vectors.
 */
#include "features/inverse_inspection.h"

#include "features/block_cosine.h"
#include "features/cosine_band.h"
#include "features/network_input.h"
#include "features/spectral_transforms.h"

namespace {
// d = (p - 128) - f, from the raw input times its scale where there is one.
void FillDifference(int n, const unsigned char* pixels, const float* raw, float rawScale, InspectionResult& result) {
    result.Difference.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // With raw = (p - 128) / rawScale, the product restores the centred grey: p = 200 at scale
        // 1280 gives 0.05625, then 72, and f = 70 leaves d = 2. Without raw, rawScale is not used.
        const float centred = raw != nullptr ? raw[i] * rawScale : static_cast<float>(pixels[i]) - 128.0f;
        result.Difference[static_cast<std::size_t>(i)] = centred - result.Reconstruction[static_cast<std::size_t>(i)];
    }
}
}  // namespace

CosineTruncation TruncationForKeys(bool shift, bool ctrl) {
    // Both keys must be tested first, since either single-key test would also match them.
    if (shift && ctrl) return CosineTruncation::UpToDiagonal;
    if (shift) return CosineTruncation::FromDiagonal;
    if (ctrl) return CosineTruncation::LowFrequencies;
    return CosineTruncation::OutsideBand;
}

InspectionResult InverseCosineInspection(int a, int b, const unsigned char* pixels, const float* raw, float rawScale,
                                         CosineTruncation truncation, int bandBegin, int bandEnd) {
    InspectionResult result;
    if (!TransformSizeValid(a, b) || pixels == nullptr) {
        result.Status = "Inverse cosine transform not shown: the transform takes images of at most " +
                        std::to_string(MaxTransformSide) + " x " + std::to_string(MaxTransformSide) +
                        " pixels, found " + std::to_string(a) + " x " + std::to_string(b);
        return result;
    }
    // The size check above bounds both sides, so this product cannot overflow an int.
    const int n = a * b;
    result.Transform.resize(static_cast<std::size_t>(n));
    CosineTransform2D(a, b, pixels, result.Transform.data(), false);
    // The truncation works on a copy, so Transform still holds the full spectrum.
    result.Coefficients = result.Transform;
    // zero C(u, v) at u + a v by the truncation rule
    for (int v = 0; v < b; ++v)
        for (int u = 0; u < a; ++u) {
            bool zero = false;
            // The diagonal u = v falls to both diagonal rules, so they are not complements: C(3,
            // 3) is zeroed by either. For a band 0..8, C(5, 4) goes because 9 > 8, while C(5, 3)
            // stays.
            switch (truncation) {
                case CosineTruncation::UpToDiagonal: zero = u <= v; break;
                case CosineTruncation::FromDiagonal: zero = u >= v; break;
                case CosineTruncation::LowFrequencies: zero = u + v <= b; break;
                case CosineTruncation::OutsideBand: zero = u + v < bandBegin || u + v > bandEnd; break;
            }
            if (zero) result.Coefficients[static_cast<std::size_t>(u + a * v)] = 0.0f;
        }
    result.Status = "Sample size = " + std::to_string(BandCount(a, b, bandBegin, bandEnd));
    result.Reconstruction.resize(static_cast<std::size_t>(n));
    InverseCosineTransform2D(a, b, result.Coefficients.data(), result.Reconstruction.data());
    FillDifference(n, pixels, raw, rawScale, result);
    // Each key rule zeroes C(0, 0), as 0 <= 0 and 0 <= b, so f loses the image's mean level; a
    // band from 0 keeps it.
    result.SignedModes = truncation == CosineTruncation::OutsideBand && bandBegin == 0;
    result.Done = true;
    return result;
}

InspectionResult BlockCosineInspection(int a, int b, const unsigned char* pixels, const float* raw, float rawScale,
                                       int blockSize, int bandBegin, int bandEnd) {
    InspectionResult result;
    if (pixels == nullptr || a <= 0 || b <= 0 || !BlockSizeValid(a, b, blockSize)) {
        result.Status = "Block inverse cosine transform not shown: block size " + std::to_string(blockSize) +
                        " must lie within 1.." + std::to_string(MaxBlockSide) + " and fit the " + std::to_string(a) +
                        " x " + std::to_string(b) + " image";
        return result;
    }
    const long long n = static_cast<long long>(a) * b;
    const int count = BlockSampleSize(a, b, blockSize, bandBegin, bandEnd);
    // The pixel count stays in long long until this test; past it, the narrowing to int for
    // FillDifference is lossless.
    if (n > InspectionCapacity || count > InspectionCapacity) {
        result.Status = "Block inverse cosine transform not shown: " + std::to_string(count) + " block features of a " +
                        std::to_string(a) + " x " + std::to_string(b) + " image, at most " +
                        std::to_string(InspectionCapacity) + " fit";
        return result;
    }
    result.Status = BlockStatusText(a, b, blockSize, bandBegin, bandEnd);
    std::vector<float>& features = result.Features;
    // An empty band still gets one element, so data() points at real storage; the second resize
    // trims it to the true count.
    features.resize(static_cast<std::size_t>(count > 0 ? count : 1));
    result.Reconstruction.resize(static_cast<std::size_t>(n));
    BlockCosineFeatures(a, b, pixels, features.data(), blockSize, bandBegin, bandEnd, false);
    // Block size and band must equal those of the forward call, since they determine how the
    // features are laid out.
    InverseBlockCosine(a, b, features.data(), result.Reconstruction.data(), blockSize, bandBegin, bandEnd);
    features.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    FillDifference(static_cast<int>(n), pixels, raw, rawScale, result);
    result.SignedModes = bandBegin == 0;
    result.Done = true;
    return result;
}
