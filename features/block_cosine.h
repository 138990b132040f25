#pragma once
// Block-wise cosine features: the band of the orthonormal cosine transform of every B x B
// block of an image, and their inverse.
//
// Blocks: the horizontal origin X0 = 0, B, 2B, ... is the outer loop, the vertical origin Y0
// the inner one; an origin whose block would reach or pass the edge is set to size - B, so the
// last block of a row or column ends at the edge and overlaps its neighbour when B does not
// divide the size. That gives ceil(a/B) block columns of ceil(b/B) blocks each, visited column
// by column, top to bottom. Each block contributes its band with v outside and u inside
// (the transpose of SelectBand's order): BandCount(B, B, begin, end) values.
//
// Requires: 1 <= B <= MaxBlockSide, B <= a, B <= b (BlockSizeValid); arrays of a*b pixels and
// BlockSampleSize values. Ensures: otherwise nothing is written and the call returns false;
// results agree bit for bit with the per-term reference in transform_reference.h.

// Largest block side (a block's pixels and coefficients fit 1,024 entries).
constexpr int MaxBlockSide = 32;

// True when 1 <= B <= MaxBlockSide and B fits the a x b image.
bool BlockSizeValid(int a, int b, int blockSize);

// Number of blocks along a side of `size` pixels: ceil(size / B); 0 when B < 1.
int BlockCount(int size, int blockSize);

// Origin of block k (0-based) along a side: min(k B, size - B).
int BlockOrigin(int k, int size, int blockSize);

// ceil(a/B) * ceil(b/B) * BandCount(B, B, begin, end); 0 when the block size is not valid.
int BlockSampleSize(int a, int b, int blockSize, int begin, int end);

// Writes BlockSampleSize(a, b, B, begin, end) values: every block's band in block order,
// each block's coefficients compressed with LogCompress when compress is set.
bool BlockCosineFeatures(int a, int b, const unsigned char* pixels, float* features, int blockSize, int begin, int end,
                         bool compress);

// Puts every block's band back into a B x B grid (other coefficients 0), inverts it and writes
// the block's pixels at its origin; where blocks overlap the later block wins. Fills all a*b
// floats of image.
bool InverseBlockCosine(int a, int b, const float* features, float* image, int blockSize, int begin, int end);
