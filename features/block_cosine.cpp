/*
 * Cuts an a by b picture into square blocks, keeps from each block's cosine transform the
 * coefficients whose u + v lies in begin..end, and can rebuild a picture from them. Forward and
 * inverse share one block walk and one v, u scan, so the feature order agrees only while both
 * change together.
 */
#include "features/block_cosine.h"

#include <algorithm>

#include "features/cosine_band.h"
#include "features/spectral_transforms.h"
#include "features/transform_kernels.h"

// Passing this check keeps the fixed grid arrays large enough and the block origins from going
// negative.
bool BlockSizeValid(int a, int b, int blockSize) {
    return blockSize >= 1 && blockSize <= MaxBlockSide && blockSize <= a && blockSize <= b;
}

int BlockCount(int size, int blockSize) {
    if (blockSize < 1 || size < 1) return 0;
    // Rounds up, so a partial block at the edge counts: size 92 with blocks of 8 gives 99 / 8 =
    // 12.
    return (size + blockSize - 1) / blockSize;
}

// Pulls the last block back inside the picture: for size 92 and blocks of 8, k = 11 gives min(88,
// 84) = 84, overlapping the previous block by four pixels.
int BlockOrigin(int k, int size, int blockSize) { return std::min(k * blockSize, size - blockSize); }

int BlockSampleSize(int a, int b, int blockSize, int begin, int end) {
    if (!BlockSizeValid(a, b, blockSize)) return 0;
    return BlockCount(a, blockSize) * BlockCount(b, blockSize) * BandCount(blockSize, blockSize, begin, end);
}

namespace {

// Visits the blocks column by column (x outside, y inside) with the pixel offset of each
// block's origin; the last block of a row or column overlaps its neighbour at the edge.
template <typename Visit>
void ForEachBlock(int a, int b, int bs, Visit visit) {
    const int columns = BlockCount(a, bs);
    const int rows = BlockCount(b, bs);
    for (int bx = 0; bx < columns; ++bx) {
        const int x0 = BlockOrigin(bx, a, bs);
        for (int by = 0; by < rows; ++by) visit(x0 + a * BlockOrigin(by, b, bs));
    }
}

}  // namespace

bool BlockCosineFeatures(int a, int b, const unsigned char* pixels, float* features, int blockSize, int begin, int end,
                         bool compress) {
    if (!BlockSizeValid(a, b, blockSize) || !pixels || !features) return false;
    const int bs = blockSize;
    float grid[MaxBlockSide * MaxBlockSide];
    // Runs on across blocks and is not checked against a length, so features must have room for
    // the band of every block.
    int n = 0;
    ForEachBlock(a, b, bs, [&](int origin) {
        transform_kernels::Cosine(bs, bs, pixels + origin, a, grid, bs, compress);
        // The block's band, v outside and u inside.
        for (int v = 0; v < bs; ++v)
            for (int u = 0; u < bs; ++u)
                if (begin <= u + v && u + v <= end) features[n++] = grid[u + bs * v];
    });
    return true;
}

bool InverseBlockCosine(int a, int b, const float* features, float* image, int blockSize, int begin, int end) {
    if (!BlockSizeValid(a, b, blockSize) || !features || !image) return false;
    const int bs = blockSize;
    float grid[MaxBlockSide * MaxBlockSide];
    int n = 0;
    ForEachBlock(a, b, bs, [&](int origin) {
        // Coefficients outside the band were not stored; they become zero and consume no feature.
        for (int v = 0; v < bs; ++v)
            for (int u = 0; u < bs; ++u) grid[u + bs * v] = (begin <= u + v && u + v <= end) ? features[n++] : 0.0f;
        transform_kernels::InverseCosine(bs, bs, grid, bs, image + origin, a);
    });
    return true;
}
