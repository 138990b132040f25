// Bands of cosine coefficients and block cosine features: counts, walk orders, block origins,
// the fast block kernels against the per-term reference, and the inverse round trip.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "case_names.h"
#include "features/block_cosine.h"
#include "features/cosine_band.h"
#include "features/transform_reference.h"
#include "test_support.h"

namespace {

using zarvik_test::RandomImage;

// "8x8_band_0_to_8": the image size and the band of a case.
std::string SizeAndBand(int a, int b, int begin, int end) {
    // A and b are printed directly, so a case needs sizes of 0 or more; begin and end may be
    // negative, as in the case -100 to 100, and a minus sign is not allowed in a gtest case name,
    // so they go through NumberName.
    return std::to_string(a) + "x" + std::to_string(b) + "_band_" + zarvik_test::NumberName(begin) + "_to_" +
           zarvik_test::NumberName(end);
}

// Expected is the number of cells (u, v) with 0 <= u < W, 0 <= v < H and Begin <= u + v <= End,
// both ends included. For 8 x 8 and 0..8 the diagonals 0 to 7 hold 1 + 2 + ... + 8 = 36 cells and
// diagonal 8 holds 7, since the corners are cut off: 43.
struct BandCase {
    int W, H, Begin, End, Expected;
};

class BandCounts : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandCounts, CountsTheDiagonalBandAndSelectWritesThatMany) {
    const BandCase c = GetParam();
    EXPECT_EQ(BandCount(c.W, c.H, c.Begin, c.End), c.Expected);
    // The grid's values do not matter here, just how many are copied. The band has one element
    // more than the whole grid, so that even a case that selects everything (64 of 8 x 8) leaves a
    // -7 behind the last value written.
    std::vector<float> grid(static_cast<std::size_t>(c.W) * c.H, 1.0f);
    std::vector<float> band(grid.size() + 1, -7.0f);
    EXPECT_EQ(SelectBand(grid.data(), c.W, c.H, c.Begin, c.End, band.data()), c.Expected);
    EXPECT_EQ(band[static_cast<std::size_t>(c.Expected)], -7.0f);   // nothing written past the band
}

// The cases go round the edges of the band. 5..2 is backwards and gives 0; 14..14 is the single
// corner (7, 7), and 15..40 lies past it; 0 x 8 has no cells. The 3 x 5 case passes the smallest
// and the largest int, so the count must not overflow when it works with the limits. The smallest
// int is written as a difference because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(Cases, BandCounts,
                         ::testing::Values(BandCase{8, 8, 0, 8, 43}, BandCase{8, 8, 0, 0, 1}, BandCase{8, 8, 1, 3, 9},
                                           BandCase{8, 8, 5, 2, 0}, BandCase{92, 112, 0, 8, 45},
                                           BandCase{8, 8, -100, 100, 64}, BandCase{8, 8, 15, 40, 0},
                                           BandCase{8, 8, 14, 14, 1}, BandCase{3, 5, -2147483647 - 1, 2147483647, 15},
                                           BandCase{0, 8, 0, 8, 0}),
                         [](const auto& info) {
                             const BandCase& c = info.param;
                             return SizeAndBand(c.W, c.H, c.Begin, c.End);
                         });

// Each grid value is its own index, so the selected values spell out the walk: u is the outer
// loop, v the inner one, and the cell (1, 1) shows up as 1 + 5 * 1 = 6.
TEST(SelectBand, ListsTheBandColumnByColumnAndScatterPutsItBack) {
    const int w = 5, h = 4;
    std::vector<float> grid(w * h);
    for (int k = 0; k < w * h; ++k) grid[k] = static_cast<float>(k);   // value = u + w v
    std::vector<float> band(w * h);
    ASSERT_EQ(SelectBand(grid.data(), w, h, 1, 2, band.data()), 5);
    // u = 0: v = 1, 2; u = 1: v = 0, 1; u = 2: v = 0.
    const float expected[] = {5, 10, 1, 6, 2};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(band[k], expected[k]) << k;

    // Filling with 99 first shows that ScatterBand itself writes the zeros outside the band; the
    // caller need not clear the grid.
    std::vector<float> back(w * h, 99.0f);
    ScatterBand(band.data(), w, h, 1, 2, back.data());
    for (int u = 0; u < w; ++u)
        for (int v = 0; v < h; ++v) {
            const bool in = u + v >= 1 && u + v <= 2;
            EXPECT_EQ(back[u + w * v], in ? grid[u + w * v] : 0.0f) << u << "," << v;
        }
}

// Expected is the number of blocks across A, times the number down B, times the band count of one
// Block x Block square. Both block counts round up: 23 x 28 with blocks of 8 gives 3 * 4.
struct SampleSizeCase {
    int A, B, Block, Begin, End, Expected;
};

class BlockSampleSizes : public ::testing::TestWithParam<SampleSizeCase> {};

TEST_P(BlockSampleSizes, AreBlockCountTimesBand) {
    const SampleSizeCase c = GetParam();
    EXPECT_EQ(BlockSampleSize(c.A, c.B, c.Block, c.Begin, c.End), c.Expected);
}

// The refused sizes cover both limits: 33 is above the largest block, 32, although it fits 92 x
// 112, and 21 is below 32 but wider than the 20 pixels of the image.
INSTANTIATE_TEST_SUITE_P(Cases, BlockSampleSizes,
                         ::testing::Values(SampleSizeCase{92, 112, 8, 0, 8, 7224},   // 12 * 14 * 43
                                           SampleSizeCase{46, 56, 8, 0, 8, 1806},    // 6 * 7 * 43
                                           SampleSizeCase{23, 28, 8, 0, 0, 12},      // 3 * 4 * 1
                                           SampleSizeCase{8, 8, 8, 0, 14, 64}, SampleSizeCase{92, 112, 1, 0, 0, 10304},
                                           // block sizes the features cannot use give 0
                                           SampleSizeCase{92, 112, 0, 0, 8, 0}, SampleSizeCase{92, 112, -8, 0, 8, 0},
                                           SampleSizeCase{92, 112, 33, 0, 8, 0}, SampleSizeCase{20, 30, 21, 0, 8, 0}),
                         [](const auto& info) {
                             const SampleSizeCase& c = info.param;
                             return "block" + zarvik_test::NumberName(c.Block) + "_of_" + SizeAndBand(c.A, c.B, c.Begin, c.End);
                         });

TEST(BlockOrigins, LastBlockEndsAtTheEdgeAndOverlapsItsNeighbour) {
    // 92 / 8 is 11.5, rounded up to 12 blocks. The twelfth would start at 88 and run past the
    // edge, so it is moved back to 92 - 8 = 84 and shares the pixels 84 to 87 with the block at
    // 80.
    ASSERT_EQ(BlockCount(92, 8), 12);
    std::vector<int> origins;
    for (int k = 0; k < BlockCount(92, 8); ++k) origins.push_back(BlockOrigin(k, 92, 8));
    EXPECT_EQ(origins, (std::vector<int>{0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 84}));
    // A size the block divides has no overlap; a block as large as the image has one origin.
    EXPECT_EQ(BlockCount(96, 8), 12);
    EXPECT_EQ(BlockOrigin(11, 96, 8), 88);
    EXPECT_EQ(BlockCount(28, 28), 1);
    EXPECT_EQ(BlockOrigin(0, 28, 28), 0);
}

TEST(BlockOrigins, FeaturesFollowTheBlockOrderWithTheOverlappingBlockLast) {
    // With begin = end = 0 each block gives its (0, 0) coefficient: B times the block's mean.
    // Image 12 x 8, B = 8: block columns at x0 = 0 and x0 = 4 (overlapping), one block row.
    const int a = 12, b = 8;
    std::vector<unsigned char> pixels(a * b);
    // Three stripes, each 4 pixels wide, give the two blocks different means, so swapped blocks or
    // a wrong second origin would change the features: 8 * 40 = 320 and 8 * 120 = 960 are
    // expected.
    for (int y = 0; y < b; ++y)
        for (int x = 0; x < a; ++x) pixels[x + a * y] = static_cast<unsigned char>(x < 4 ? 0 : (x < 8 ? 80 : 160));
    std::vector<float> features(2);
    ASSERT_TRUE(BlockCosineFeatures(a, b, pixels.data(), features.data(), 8, 0, 0, false));
    EXPECT_NEAR(features[0], 8 * 40.0, 1e-3);    // x 0..7: mean of 0 and 80
    EXPECT_NEAR(features[1], 8 * 120.0, 1e-3);   // x 4..11: mean of 80 and 160
}

struct BlockCase {
    int A, B, Block, Begin, End;
};

class BlockKernels : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockKernels, MatchTheReferenceBitForBit) {
    const BlockCase c = GetParam();
    // The seed comes from the sizes, so a case gets the same image on every run and a failure can
    // be repeated.
    const auto pixels = RandomImage(c.A, c.B, static_cast<unsigned>(c.A * 31 + c.B + c.Block));
    const int n = BlockSampleSize(c.A, c.B, c.Block, c.Begin, c.End);
    for (bool compress : {false, true}) {
        // Both arrays end in one spare -1, and the memcmp below includes it. Comparing bytes is
        // stricter than comparing floats, since 0.0 and -0.0 differ, so a change to the fast
        // kernel's order of rounding can fail here.
        std::vector<float> fast(static_cast<std::size_t>(n) + 1, -1.0f), slow(fast);
        ASSERT_TRUE(BlockCosineFeatures(c.A, c.B, pixels.data(), fast.data(), c.Block, c.Begin, c.End, compress));
        reference::BlockCosineFeatures(c.A, c.B, pixels.data(), slow.data(), c.Block, c.Begin, c.End, compress);
        EXPECT_EQ(std::memcmp(fast.data(), slow.data(), fast.size() * sizeof(float)), 0) << "compress " << compress;
        EXPECT_EQ(fast[static_cast<std::size_t>(n)], -1.0f);   // exactly BlockSampleSize values written

        // The inverse takes no compress flag. In the second pass it gets compressed features and
        // does not give the image back, so the two inverses are compared with each other and not
        // with the pixels.
        std::vector<float> image(pixels.size()), image0(pixels.size());
        ASSERT_TRUE(InverseBlockCosine(c.A, c.B, fast.data(), image.data(), c.Block, c.Begin, c.End));
        reference::InverseBlockCosine(c.A, c.B, slow.data(), image0.data(), c.Block, c.Begin, c.End);
        EXPECT_EQ(std::memcmp(image.data(), image0.data(), image.size() * sizeof(float)), 0);
    }
}

TEST_P(BlockKernels, InverseOfTheFullBandGivesTheImageBack) {
    const BlockCase c = GetParam();
    const auto pixels = RandomImage(c.A, c.B, 99u);
    // The case's own band is ignored. The last diagonal of a B x B block is (B - 1) + (B - 1), 62
    // for B = 32, so this band keeps every coefficient and nothing is lost but rounding. Pixels
    // covered by two overlapping blocks must come back as well.
    const int begin = 0, end = 2 * c.Block - 2;
    std::vector<float> features(static_cast<std::size_t>(BlockSampleSize(c.A, c.B, c.Block, begin, end)));
    ASSERT_TRUE(BlockCosineFeatures(c.A, c.B, pixels.data(), features.data(), c.Block, begin, end, false));
    std::vector<float> image(pixels.size(), -1.0f);
    ASSERT_TRUE(InverseBlockCosine(c.A, c.B, features.data(), image.data(), c.Block, begin, end));
    for (std::size_t k = 0; k < pixels.size(); ++k) ASSERT_NEAR(image[k], pixels[k], 0.01) << "pixel " << k;
}

// 23 x 28 with blocks of 5 overlaps in both directions, and 33 x 40 with blocks of 32 has its
// second block column just one pixel after the first. The bands 2..20 and -3..4 reach beyond the
// diagonals of their blocks, and 1..3 leaves out the (0, 0) coefficient.
INSTANTIATE_TEST_SUITE_P(Cases, BlockKernels,
                         ::testing::Values(BlockCase{92, 112, 8, 0, 8}, BlockCase{46, 56, 8, 1, 3},
                                           BlockCase{23, 28, 5, 0, 8}, BlockCase{11, 14, 1, 0, 0},
                                           BlockCase{33, 40, 32, 0, 62}, BlockCase{13, 9, 9, 2, 20},
                                           BlockCase{7, 7, 7, -3, 4}),
                         [](const auto& info) {
                             const BlockCase& c = info.param;
                             return "block" + zarvik_test::NumberName(c.Block) + "_of_" + SizeAndBand(c.A, c.B, c.Begin, c.End);
                         });

TEST(BlockLimits, UnusableBlockSizesWriteNothing) {
    const int a = 20, b = 30;
    const auto pixels = RandomImage(a, b, 5u);
    // 0 and -1 are no sizes at all, 21 is wider than the image, 33 and 100 are above 32.
    for (int block : {0, -1, 21, 33, 100}) {
        std::vector<float> out(4096, 42.0f);
        EXPECT_FALSE(BlockSizeValid(a, b, block));
        EXPECT_FALSE(BlockCosineFeatures(a, b, pixels.data(), out.data(), block, 0, 8, false)) << block;
        // The same array is input and output here. That works because a refused call must return
        // before it writes, which the loop below checks on all 4096 values.
        EXPECT_FALSE(InverseBlockCosine(a, b, out.data(), out.data(), block, 0, 8)) << block;
        for (float v : out) ASSERT_EQ(v, 42.0f);
    }
}

}   // namespace
