// Inverse-transform inspection: the truncation rules, the exact round trip on a full band,
// and the limits of the working arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "features/cosine_band.h"
#include "features/inverse_inspection.h"

namespace {

// A fixed pattern, so failures repeat. The x * y term keeps it from being a plain sum of a row
// part and a column part, and & 255 wraps the value into a byte. At x = 3, y = 2 it is 21 + 22 + 6
// = 49.
std::vector<unsigned char> Ramp(int a, int b) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(a * b));
    for (int y = 0; y < b; ++y)
        for (int x = 0; x < a; ++x) pixels[static_cast<std::size_t>(x + a * y)] = static_cast<unsigned char>((7 * x + 11 * y + (x * y) % 13) & 255);
    return pixels;
}

TEST(InverseInspection, FullBandReconstructsTheImageAndTheDifferenceIsFlat) {
    // Odd sizes as well as the ORL size at 1/4.
    for (auto [a, b] : {std::pair{23, 28}, std::pair{9, 5}, std::pair{16, 16}}) {
        const auto pixels = Ramp(a, b);
        // The highest diagonal of an a x b transform is (a - 1) + (b - 1), so 0..a + b - 2 cuts
        // nothing: 0..49 for 23 x 28. No raw input is passed, so the difference is taken from the
        // pixels.
        const InspectionResult r =
            InverseCosineInspection(a, b, pixels.data(), nullptr, 1.0f, CosineTruncation::OutsideBand, 0, a + b - 2);
        ASSERT_TRUE(r.Done);
        EXPECT_TRUE(r.SignedModes);
        EXPECT_EQ(r.Status, "Sample size = " + std::to_string(a * b));
        for (int i = 0; i < a * b; ++i) {
            EXPECT_NEAR(r.Reconstruction[static_cast<std::size_t>(i)], pixels[static_cast<std::size_t>(i)], 0.01f);
            // Drawn in mode -1 the difference is 128 + f - p: mid-grey.
            EXPECT_NEAR(-r.Difference[static_cast<std::size_t>(i)], 128.0f, 0.01f);
        }
    }
}

// Zeroed answers which coefficients the held keys must clear; b is the image height, which the
// ctrl rule needs. It is a plain function pointer, so the lambdas given for it cannot capture
// anything.
struct TruncationCase {
    const char* Name;
    bool Shift, Ctrl;
    bool (*Zeroed)(int u, int v, int b);
};

// Without this, gtest would print a failing parameter as raw bytes.
void PrintTo(const TruncationCase& c, std::ostream* os) { *os << c.Name; }

class TruncationTest : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(TruncationTest, ZeroesExactlyItsCoefficientsAndReportsTheBandSize) {
    const TruncationCase& tc = GetParam();
    const int a = 12, b = 10, begin = 2, end = 7;
    const auto pixels = Ramp(a, b);
    // The end a + b = 22 lies past the last diagonal, 20, so this run clears nothing and supplies
    // the untouched coefficients. The comparison below is exact: truncation may set a value to 0
    // but must not alter the ones it keeps.
    const InspectionResult full =
        InverseCosineInspection(a, b, pixels.data(), nullptr, 1.0f, CosineTruncation::OutsideBand, 0, a + b);
    const InspectionResult r = InverseCosineInspection(a, b, pixels.data(), nullptr, 1.0f,
                                                       TruncationForKeys(tc.Shift, tc.Ctrl), begin, end);
    ASSERT_TRUE(r.Done);
    // The status reports the band of begin..end whatever keys were held.
    EXPECT_EQ(r.Status, "Sample size = " + std::to_string(BandCount(a, b, begin, end)));
    // The band 2..7 of 12 x 10 holds 3 + 4 + 5 + 6 + 7 + 8 = 33 coefficients, so the four cases
    // share the text "Sample size = 33" although they clear different sets.
    EXPECT_FALSE(r.SignedModes);
    for (int v = 0; v < b; ++v)
        for (int u = 0; u < a; ++u) {
            const float kept = full.Coefficients[static_cast<std::size_t>(u + a * v)];
            EXPECT_EQ(r.Coefficients[static_cast<std::size_t>(u + a * v)], tc.Zeroed(u, v, b) ? 0.0f : kept)
                << "u " << u << " v " << v;
            // C before truncation is kept whole beside it.
            EXPECT_EQ(r.Transform[static_cast<std::size_t>(u + a * v)], kept) << "u " << u << " v " << v;
        }
}

// With no key the band itself decides. The other three ignore begin and end: shift with ctrl keeps
// u > v, shift alone keeps u < v, so both clear the diagonal u = v, and ctrl keeps what lies
// beyond u + v = b.
INSTANTIATE_TEST_SUITE_P(
    Keys, TruncationTest,
    ::testing::Values(TruncationCase{"no_key", false, false, [](int u, int v, int) { return u + v < 2 || u + v > 7; }},
                      TruncationCase{"shift_and_ctrl", true, true, [](int u, int v, int) { return u <= v; }},
                      TruncationCase{"shift", true, false, [](int u, int v, int) { return u >= v; }},
                      TruncationCase{"ctrl", false, true, [](int u, int v, int b) { return u + v <= b; }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(InverseInspection, DifferenceUsesTheRawInputTimesItsScale) {
    const int a = 6, b = 4;
    const auto pixels = Ramp(a, b);
    std::vector<float> raw(static_cast<std::size_t>(a * b));
    // This is the scaling of a raw network input: a black pixel becomes -128 / 1280 = -0.1, and
    // multiplying by the same 1280 brings back p - 128.
    for (int i = 0; i < a * b; ++i) raw[static_cast<std::size_t>(i)] = (pixels[static_cast<std::size_t>(i)] - 128.0f) / 1280.0f;
    const InspectionResult r = BlockCosineInspection(a, b, pixels.data(), raw.data(), 1280.0f, 2, 0, 2);
    ASSERT_TRUE(r.Done);
    // "Block size" in the status counts the coefficients kept per block, not its side. Blocks of 2
    // x 2 with the band 0..2 keep all 4, and 3 x 2 blocks make 24.
    EXPECT_EQ(r.Status, "Block size = 4  Sample size = 24  Image size = 24");
    for (int i = 0; i < a * b; ++i)
        EXPECT_FLOAT_EQ(r.Difference[static_cast<std::size_t>(i)],
                        raw[static_cast<std::size_t>(i)] * 1280.0f - r.Reconstruction[static_cast<std::size_t>(i)]);
}

TEST(InverseInspection, RefusesWhatDoesNotFitTheWorkingArrays) {
    const auto big = Ramp(128, 128);
    // 5 x 5 blocks of 30 x 30 with their whole band: 22,500 features, 16,384 fit.
    InspectionResult r = BlockCosineInspection(128, 128, big.data(), nullptr, 1.0f, 30, 0, 58);
    EXPECT_FALSE(r.Done);
    EXPECT_NE(r.Status.find("22500 block features"), std::string::npos) << r.Status;
    EXPECT_TRUE(r.Reconstruction.empty());
    // 4 x 4 blocks of 32 with the whole band fill the arrays exactly.
    r = BlockCosineInspection(128, 128, big.data(), nullptr, 1.0f, 32, 0, 62);
    EXPECT_TRUE(r.Done) << r.Status;
    // A block size outside 1..32 or larger than the image, and images over 128 x 128.
    EXPECT_FALSE(BlockCosineInspection(6, 4, big.data(), nullptr, 1.0f, 5, 0, 8).Done);
    EXPECT_FALSE(BlockCosineInspection(6, 4, big.data(), nullptr, 1.0f, 0, 0, 8).Done);
    // The image has just 260 pixels, so it is refused for its width and not for its total size.
    const std::vector<unsigned char> wide(130 * 2, 100);
    r = InverseCosineInspection(130, 2, wide.data(), nullptr, 1.0f, CosineTruncation::OutsideBand, 0, 8);
    EXPECT_FALSE(r.Done);
    EXPECT_NE(r.Status.find("found 130 x 2"), std::string::npos) << r.Status;
}

}  // namespace
