// Whole-image transforms: the fast kernels against the per-term reference, and the properties
// every size must keep (round trip, uniform image), odd sizes included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "case_names.h"
#include "features/spectral_transforms.h"
#include "features/transform_reference.h"
#include "test_support.h"

namespace {

using zarvik_test::RandomImage;

// Compares the bytes, which is stricter than ==: +0 and -0 count as different, while two NaNs of
// the same pattern count as equal. The size test comes first so that memcmp never reads past the
// shorter vector.
bool SameBits(const std::vector<float>& x, const std::vector<float>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
}

// A is the row length and B the number of rows: pixel (x, y) lies at x + A * y, and coefficient
// (u, v) at u + A * v.
struct Size {
    int A, B;
};

class TransformSizes : public ::testing::TestWithParam<Size> {};

TEST_P(TransformSizes, FourierMatchesReferenceBitForBit) {
    const auto [a, b] = GetParam();
    // The seed depends on the size alone, so a size asks for the same image on each run: 23 x 28
    // gives 23028.
    const auto pixels = RandomImage(a, b, static_cast<unsigned>(a * 1000 + b));
    const std::size_t n = pixels.size();
    std::vector<float> re(n), im(n), mod(n), arg(n), re0(n), im0(n), mod0(n), arg0(n);
    // ASSERT rather than EXPECT, since after a refusal the comparisons below would say nothing
    // about the kernel.
    ASSERT_TRUE(FourierTransform2D(a, b, pixels.data(), re.data(), im.data(), mod.data(), arg.data()));
    reference::FourierTransform2D(a, b, pixels.data(), re0.data(), im0.data(), mod0.data(), arg0.data());
    EXPECT_TRUE(SameBits(re, re0));
    EXPECT_TRUE(SameBits(im, im0));
    EXPECT_TRUE(SameBits(mod, mod0));
    EXPECT_TRUE(SameBits(arg, arg0));
    // The modulus and argument alone are those of the whole transform.
    std::vector<float> modOnly(n, -7.0f), argOnly(n, -7.0f);
    // The -7 the buffers start with cannot be a real result: the lowest compressed modulus is ln
    // 0.001 = -6.908 and the argument stays within pi/2 of 0. An element the call left unwritten
    // would therefore differ from the reference.
    ASSERT_TRUE(FourierModulusArgument2D(a, b, pixels.data(), modOnly.data(), argOnly.data()));
    EXPECT_TRUE(SameBits(modOnly, mod0));
    EXPECT_TRUE(SameBits(argOnly, arg0));
}

TEST_P(TransformSizes, CosineAndInverseMatchReferenceBitForBit) {
    const auto [a, b] = GetParam();
    const auto pixels = RandomImage(a, b, static_cast<unsigned>(a * 7 + b * 13));
    const std::size_t n = pixels.size();
    for (bool compress : {false, true}) {
        std::vector<float> fast(n), slow(n);
        ASSERT_TRUE(CosineTransform2D(a, b, pixels.data(), fast.data(), compress));
        reference::CosineTransform2D(a, b, pixels.data(), slow.data(), compress);
        EXPECT_TRUE(SameBits(fast, slow)) << "compress " << compress;
        std::vector<float> back(n), back0(n);
        // Each inverse reads the coefficients of its own forward transform, so a difference
        // reported above can show up here again. With compress on, the result is not expected to
        // be the pixels; just the two inverses are compared.
        ASSERT_TRUE(InverseCosineTransform2D(a, b, fast.data(), back.data()));
        reference::InverseCosineTransform2D(a, b, slow.data(), back0.data());
        EXPECT_TRUE(SameBits(back, back0)) << "compress " << compress;
    }
}

TEST_P(TransformSizes, InverseCosineGivesThePixelsBack) {
    const auto [a, b] = GetParam();
    const auto pixels = RandomImage(a, b, static_cast<unsigned>(a + b));
    std::vector<float> coefficients(pixels.size()), back(pixels.size());
    ASSERT_TRUE(CosineTransform2D(a, b, pixels.data(), coefficients.data(), false));
    ASSERT_TRUE(InverseCosineTransform2D(a, b, coefficients.data(), back.data()));
    // An error of 0.02 is far below half a grey level, so rounding would still give back the exact
    // pixel. ASSERT stops at the first bad pixel instead of reporting up to 16384 of them.
    for (std::size_t k = 0; k < pixels.size(); ++k) ASSERT_NEAR(back[k], pixels[k], 0.02) << "pixel " << k;
}

TEST_P(TransformSizes, UniformImageHasOnlyTheZeroFrequency) {
    const auto [a, b] = GetParam();
    const int g = 77;
    const std::vector<unsigned char> pixels(static_cast<std::size_t>(a) * b, static_cast<unsigned char>(g));
    const std::size_t n = pixels.size();
    std::vector<float> c(n);
    ASSERT_TRUE(CosineTransform2D(a, b, pixels.data(), c.data(), false));
    // The cosine transform is orthonormal: the sum g * a * b is scaled by 1 / sqrt(a * b). For 8 x
    // 8 that is 77 * 64 / 8 = 616, and the tolerance below becomes about 0.006, growing with the
    // sums.
    const double dc = g * std::sqrt(static_cast<double>(a) * b);
    EXPECT_NEAR(c[0], dc, dc * 1e-5);
    for (std::size_t k = 1; k < n; ++k) ASSERT_NEAR(c[k], 0.0, dc * 1e-5) << "coefficient " << k;

    std::vector<float> re(n), im(n), mod(n), arg(n);
    ASSERT_TRUE(FourierTransform2D(a, b, pixels.data(), re.data(), im.data(), mod.data(), arg.data()));
    // The Fourier transform divides by a * b instead, so its zero frequency is the mean grey
    // level, 77 at any size, stored as ln 77 = 4.344.
    EXPECT_NEAR(re[0], std::log(g), 1e-5);
    EXPECT_NEAR(mod[0], std::log(g), 1e-5);
    // Exact zero is required: at frequency 0 each sine term is 0, so no rounding can build up.
    EXPECT_EQ(im[0], 0.0f);
    EXPECT_EQ(arg[0], 0.0f);
}

// 1 x 1 has no frequency but zero, and 128 x 128 is the largest size accepted, as 129 is refused
// in TransformLimits. The primes 13, 17 and 127 cannot be split into smaller factors.
INSTANTIATE_TEST_SUITE_P(Sizes, TransformSizes,
                         ::testing::Values(Size{1, 1}, Size{1, 7}, Size{2, 3}, Size{5, 9}, Size{8, 8}, Size{13, 17},
                                           Size{23, 28}, Size{33, 31}, Size{46, 56}, Size{92, 112}, Size{127, 3},
                                           Size{128, 128}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.A) + "x" + std::to_string(info.param.B);
                         });

struct CompressCase {
    float X;
    double Expected;
};

class LogCompressValues : public ::testing::TestWithParam<CompressCase> {};

// The ranges are: 0 while |x| is below 0.001, ln x from 0.001 up, and -ln |x| from -0.001 down.
// The limit itself belongs to the logarithms, so 0.001 gives -6.908 and -0.001 gives +6.908.
TEST_P(LogCompressValues, FollowsTheThreeRanges) {
    const auto [x, expected] = GetParam();
    EXPECT_FLOAT_EQ(LogCompress(x), static_cast<float>(expected)) << "x = " << x;
}

INSTANTIATE_TEST_SUITE_P(Values, LogCompressValues,
                         ::testing::Values(CompressCase{0.0005f, 0.0}, CompressCase{-0.0005f, 0.0},
                                           CompressCase{0.0f, 0.0}, CompressCase{0.001f, std::log(0.001)},
                                           CompressCase{-0.001f, -std::log(0.001)},
                                           // not monotonic: 0.5 and -2 both map to -0.693...
                                           CompressCase{0.5f, std::log(0.5)}, CompressCase{-2.0f, -std::log(2.0)},
                                           CompressCase{100.0f, std::log(100.0)}),
                         [](const auto& info) { return "x_" + zarvik_test::NumberName(info.param.X); });

struct ArgumentCase {
    float R, I;
    double Expected;
};

class FourierArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(FourierArguments, IsDefinedEverywhere) {
    const auto [r, i, expected] = GetParam();
    const float value = FourierArgument(r, i);
    EXPECT_FALSE(std::isnan(value));
    EXPECT_FLOAT_EQ(value, static_cast<float>(expected));
}

INSTANTIATE_TEST_SUITE_P(Values, FourierArguments,
                         ::testing::Values(ArgumentCase{0.0f, 2.0f, M_PI / 2}, ArgumentCase{0.0f, -2.0f, -M_PI / 2},
                                           ArgumentCase{-0.0f, 3.0f, M_PI / 2}, ArgumentCase{0.0f, 0.0f, 0.0},
                                           ArgumentCase{1.0f, 1.0f, M_PI / 4},
                                           // principal value only: the left half plane folds over
                                           ArgumentCase{-1.0f, 1.0f, -M_PI / 4}),
                         [](const auto& info) {
                             // Both parts go into the name because GoogleTest needs unique names
                             // and several cases share the real part 0.
                             return "re_" + zarvik_test::NumberName(info.param.R) + "_im_" +
                                    zarvik_test::NumberName(info.param.I);
                         });

TEST(TransformLimits, OversizedOrEmptyImagesAreRefusedAndNothingIsWritten) {
    const Size bad[] = {{129, 10}, {10, 129}, {0, 5}, {5, 0}, {-1, 4}};
    for (const Size& s : bad) {
        // The buffers hold 129 * 129 elements, more than any size in the list needs, so a call
        // that wrongly accepted 129 x 10 would fail the expectation without leaving the memory.
        const std::vector<unsigned char> pixels(129 * 129, 9);
        std::vector<float> out(129 * 129, 42.0f), out2(out), out3(out), out4(out);
        EXPECT_FALSE(FourierTransform2D(s.A, s.B, pixels.data(), out.data(), out2.data(), out3.data(), out4.data()));
        EXPECT_FALSE(FourierModulusArgument2D(s.A, s.B, pixels.data(), out.data(), out3.data()));
        EXPECT_FALSE(CosineTransform2D(s.A, s.B, pixels.data(), out.data(), false));
        EXPECT_FALSE(InverseCosineTransform2D(s.A, s.B, out2.data(), out3.data()));
        // out is a target of the first three calls and out3 of both Fourier calls and the inverse,
        // so these two buffers cover all four functions.
        for (float v : out) ASSERT_EQ(v, 42.0f);
        for (float v : out3) ASSERT_EQ(v, 42.0f);
    }
}

TEST(FourierTransform, SingleCosineWaveLandsOnItsFrequency) {
    // p(x, y) = 100 + 50 cos(2 pi 3 x / 16): R(3, 0) = R(13, 0) = 25, R(0, 0) = 100, the rest 0.
    const int a = 16, b = 8;
    std::vector<unsigned char> pixels(a * b);
    for (int y = 0; y < b; ++y)
        for (int x = 0; x < a; ++x)
            pixels[x + a * y] = static_cast<unsigned char>(std::lround(100 + 50 * std::cos(2 * M_PI * 3 * x / a)));
    std::vector<float> re(a * b), im(a * b), mod(a * b), arg(a * b);
    ASSERT_TRUE(FourierTransform2D(a, b, pixels.data(), re.data(), im.data(), mod.data(), arg.data()));
    // A tolerance of 0.01 on the logarithm is about 1% of the amplitude, 0.25 in 25, which leaves
    // room for the rounding of the pixels to whole grey levels.
    EXPECT_NEAR(re[3], std::log(25.0), 0.01);
    EXPECT_NEAR(re[13], std::log(25.0), 0.01);
    EXPECT_NEAR(mod[0], std::log(100.0), 0.01);
    // Elsewhere the modulus is below 0.01, which compresses to 0 or to a value below ln 0.01.
    const float elsewhere = mod[5 + a * 2];
    EXPECT_TRUE(elsewhere == 0.0f || elsewhere < std::log(0.01)) << elsewhere;
}

}   // namespace

namespace {

// Waves whose transforms are known in closed form, along either image direction: they pin
// the sign of the Fourier exponent and which index of a coefficient is the horizontal
// frequency, neither of which a comparison with the per-term kernels can see.
struct WaveCase {
    const char* Name;
    bool Horizontal;   // the wave runs along x (else along y)
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.Name; }

class KnownWaves : public ::testing::TestWithParam<WaveCase> {};

// p = 100 + 40 cos(2 pi f t / 16) + 40 sin(2 pi f t / 16) with f = 4 takes only the values
// 60, 100, 140: R = I = 20 at frequency 4 and R = 20, I = -20 at frequency 12 (the exponent is
// positive), so the arguments there are pi/4 and -pi/4.
TEST_P(KnownWaves, FourierPutsTheWaveOnItsFrequencyWithAPositiveExponent) {
    const bool horizontal = GetParam().Horizontal;
    // Frequency 4 over 16 pixels repeats every 4 pixels and needs no rounding, hence the tight
    // tolerances below. The sides differ, so mixing up row length and row count would move the
    // peak.
    const int a = horizontal ? 16 : 6, b = horizontal ? 6 : 16;
    const int wave[4] = {140, 140, 60, 60};   // 100 + 40 cos + 40 sin at t = 0, 1, 2, 3 (mod 4)
    std::vector<unsigned char> pixels(static_cast<std::size_t>(a) * b);
    for (int y = 0; y < b; ++y)
        for (int x = 0; x < a; ++x) pixels[x + a * y] = static_cast<unsigned char>(wave[(horizontal ? x : y) % 4]);
    const std::size_t n = pixels.size();
    std::vector<float> re(n), im(n), mod(n), arg(n);
    ASSERT_TRUE(FourierTransform2D(a, b, pixels.data(), re.data(), im.data(), mod.data(), arg.data()));
    // Index of frequency f along the wave: f = 4 is element 4 in the 16 x 6 image and 6 * 4 = 24
    // in the 6 x 16 one.
    const auto at = [&](int f) { return horizontal ? f : a * f; };
    const float ln20 = static_cast<float>(std::log(20.0));
    const float lnModulus = static_cast<float>(std::log(20.0 * std::sqrt(2.0)));
    EXPECT_NEAR(re[at(4)], ln20, 1e-4);
    EXPECT_NEAR(im[at(4)], ln20, 1e-4);
    EXPECT_NEAR(arg[at(4)], M_PI / 4, 1e-5);
    EXPECT_NEAR(re[at(12)], ln20, 1e-4);
    // The compression keeps the two signs apart: I = -20 is stored as -ln 20 = -2.996.
    EXPECT_NEAR(im[at(12)], -ln20, 1e-4);
    EXPECT_NEAR(arg[at(12)], -M_PI / 4, 1e-5);
    EXPECT_NEAR(mod[at(4)], lnModulus, 1e-4);
    EXPECT_NEAR(mod[0], std::log(100.0), 1e-5);
    // The other direction holds no wave: frequency (4, 1) or (1, 4) has modulus ~0.
    EXPECT_EQ(mod[horizontal ? 4 + a : 1 + a * 4], 0.0f);
}

// p = 100 + 50 cos((2t + 1) 3 pi / 32) along one direction of a 16 x 8 or 8 x 16 image: the
// coefficient (3, 0) or (0, 3) is 50 sqrt(a b) / sqrt 2 (up to the pixels' rounding) and
// every coefficient of the other direction's frequencies 1.. is 0.
TEST_P(KnownWaves, CosineTransformPutsTheWaveOnItsFrequency) {
    const bool horizontal = GetParam().Horizontal;
    const int a = horizontal ? 16 : 8, b = horizontal ? 8 : 16;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(a) * b);
    for (int y = 0; y < b; ++y)
        for (int x = 0; x < a; ++x) {
            const int t = horizontal ? x : y;
            // The wave is sampled at the points of the cosine transform's own basis function 3 for
            // length 16. At t = 0 it is 100 + 50 * 0.957 = 147.8, stored as 148.
            pixels[x + a * y] = static_cast<unsigned char>(std::lround(100 + 50 * std::cos((2 * t + 1) * 3 * M_PI / 32)));
        }
    std::vector<float> c(pixels.size());
    ASSERT_TRUE(CosineTransform2D(a, b, pixels.data(), c.data(), false));
    // Both orientations have 128 pixels, so the value is 50 * 11.314 / 1.414 = 400, with a
    // tolerance of 4. The zero frequency is 1131.4.
    const double expected = 50 * std::sqrt(static_cast<double>(a) * b) / std::sqrt(2.0);
    EXPECT_NEAR(c[horizontal ? 3 : 3 * a], expected, 0.01 * expected);
    EXPECT_NEAR(c[0], 100 * std::sqrt(static_cast<double>(a) * b), 1.0);
    for (int v = 0; v < b; ++v)
        for (int u = 0; u < a; ++u) {
            // Frequencies along the wave are skipped, since rounding the pixels leaves small
            // values there. Across it the pixels are constant, so those coefficients cancel; they
            // are not compressed here and need a tolerance rather than an exact 0.
            const bool otherDirection = horizontal ? v > 0 : u > 0;
            if (!otherDirection) continue;
            ASSERT_NEAR(c[u + a * v], 0.0, 1e-3) << "(" << u << ", " << v << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(Directions, KnownWaves,
                         ::testing::Values(WaveCase{"along_x", true}, WaveCase{"along_y", false}),
                         [](const ::testing::TestParamInfo<WaveCase>& info) { return std::string(info.param.Name); });

}   // namespace
