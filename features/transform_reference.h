#pragma once
// Plain per-term reference kernels of the spectral transforms: every cosine and sine is
// evaluated for its term (transform_terms.h), every sum is one float accumulator in ascending
// order. The fast kernels must agree with these bit for bit; tests and the benchmark compare
// them. They allocate their working arrays per call and are slow on purpose.
//
// Requires: the limits of spectral_transforms.h and block_cosine.h (not checked here).
// Ensures: the outputs of each transform written straight from its formula.

#include <cmath>
#include <vector>

#include "features/block_cosine.h"
#include "features/spectral_transforms.h"
#include "features/transform_terms.h"

namespace reference {

inline void FourierTransform2D(int a, int b, const unsigned char* pixels, float* re, float* im, float* modulus,
                               float* argument) {
    using namespace transform_terms;
    std::vector<float> c(static_cast<std::size_t>(a) * b), s(c.size());
    // C(x, v) = sum_y p(x, y) cos(2 pi y v / b), S(x, v) = sum_y p(x, y) sin(2 pi y v / b)
    for (int x = 0; x < a; ++x)
        for (int v = 0; v < b; ++v) {
            float sc = 0.0f, ss = 0.0f;
            for (int y = 0; y < b; ++y) {
                const float p = static_cast<float>(pixels[x + a * y]);
                sc = sc + p * FourierCos(y, v, b);
                ss = ss + p * FourierSin(y, v, b);
            }
            c[x * b + v] = sc;
            s[x * b + v] = ss;
        }
    // R = sum_x (cos a C - sin a S), I = sum_x (cos a S + sin a C), a = 2 pi x u / a; then / N
    const float count = static_cast<float>(a * b);
    for (int u = 0; u < a; ++u)
        for (int v = 0; v < b; ++v) {
            float r = 0.0f, i = 0.0f;
            for (int x = 0; x < a; ++x) {
                const float ca = FourierCos(x, u, a);
                const float sa = FourierSin(x, u, a);
                const float cv = c[x * b + v], sv = s[x * b + v];
                r = r + (ca * cv - sa * sv);
                i = i + (ca * sv + sa * cv);
            }
            r = r / count;
            i = i / count;
            const int at = u + a * v;
            re[at] = LogCompress(r);
            im[at] = LogCompress(i);
            modulus[at] = LogCompress(static_cast<float>(std::sqrt(static_cast<double>(r * r + i * i))));
            argument[at] = FourierArgument(r, i);
        }
}

inline void CosineTransform2D(int a, int b, const unsigned char* pixels, float* coefficients, bool compress) {
    using namespace transform_terms;
    std::vector<float> t(static_cast<std::size_t>(a) * b);
    // T(x, v) = sum_y p(x, y) cos((2y+1) v pi / 2b)
    for (int x = 0; x < a; ++x)
        for (int v = 0; v < b; ++v) {
            float sum = 0.0f;
            for (int y = 0; y < b; ++y) sum = sum + static_cast<float>(pixels[x + a * y]) * CosineCos(y, v, b);
            t[x * b + v] = sum;
        }
    // C(u, v) = 2/sqrt(ab) c(u) c(v) sum_x cos((2x+1) u pi / 2a) T(x, v)
    const float sqrt2 = Sqrt2();
    const float norm = CosineNorm(a, b);
    for (int u = 0; u < a; ++u)
        for (int v = 0; v < b; ++v) {
            float sum = 0.0f;
            for (int x = 0; x < a; ++x) sum = sum + CosineCos(x, u, a) * t[x * b + v];
            if (u == 0) sum = sum / sqrt2;
            if (v == 0) sum = sum / sqrt2;
            sum = sum * norm;
            coefficients[u + a * v] = compress ? LogCompress(sum) : sum;
        }
}

inline void InverseCosineTransform2D(int a, int b, const float* coefficients, float* image) {
    using namespace transform_terms;
    std::vector<float> g(static_cast<std::size_t>(a) * b);
    const float norm = CosineNorm(a, b);
    // G(u, y) = sum_v (C(u, v) 2/sqrt(ab) c(u) c(v)) cos((2y+1) v pi / 2b)
    for (int u = 0; u < a; ++u)
        for (int y = 0; y < b; ++y) {
            float sum = 0.0f;
            for (int v = 0; v < b; ++v)
                sum = sum + (coefficients[u + a * v] * InverseWeight(u, v, norm)) * CosineCos(y, v, b);
            g[u * b + y] = sum;
        }
    // f(x, y) = sum_u cos((2x+1) u pi / 2a) G(u, y)
    for (int x = 0; x < a; ++x)
        for (int y = 0; y < b; ++y) {
            float sum = 0.0f;
            for (int u = 0; u < a; ++u) sum = sum + CosineCos(x, u, a) * g[u * b + y];
            image[x + a * y] = sum;
        }
}

// Calls visit(x0, y0) for the top-left corner of every bs x bs block, columns of blocks left
// to right and each column top to bottom; the last block of a row or column is moved back to
// end at the image's edge, so it overlaps its neighbour instead of leaving the image.
template <class Visit>
void ForEachBlock(int a, int b, int bs, Visit&& visit) {
    for (int x0 = 0;; x0 += bs) {
        const bool lastColumn = x0 + bs >= a;
        if (lastColumn) x0 = a - bs;
        for (int y0 = 0;; y0 += bs) {
            const bool lastRow = y0 + bs >= b;
            if (lastRow) y0 = b - bs;
            visit(x0, y0);
            if (lastRow) break;
        }
        if (lastColumn) break;
    }
}

// Each block's cosine coefficients (u, v) with begin <= u + v <= end, v outer and u inner,
// block after block in the order of ForEachBlock.
inline void BlockCosineFeatures(int a, int b, const unsigned char* pixels, float* features, int bs, int begin, int end,
                                bool compress) {
    std::vector<unsigned char> block(static_cast<std::size_t>(bs) * bs);
    std::vector<float> grid(block.size());
    int n = 0;
    ForEachBlock(a, b, bs, [&](int x0, int y0) {
        for (int y = 0; y < bs; ++y)
            for (int x = 0; x < bs; ++x) block[x + bs * y] = pixels[(x0 + x) + a * (y0 + y)];
        CosineTransform2D(bs, bs, block.data(), grid.data(), compress);
        for (int v = 0; v < bs; ++v)
            for (int u = 0; u < bs; ++u)
                if (begin <= u + v && u + v <= end) features[n++] = grid[u + bs * v];
    });
}

// The blocks again from their kept coefficients (the others 0), each written where it was
// taken; an overlapping last block overwrites its neighbour's shared pixels.
inline void InverseBlockCosine(int a, int b, const float* features, float* image, int bs, int begin, int end) {
    std::vector<float> grid(static_cast<std::size_t>(bs) * bs), block(grid.size());
    int n = 0;
    ForEachBlock(a, b, bs, [&](int x0, int y0) {
        for (int v = 0; v < bs; ++v)
            for (int u = 0; u < bs; ++u) grid[u + bs * v] = (begin <= u + v && u + v <= end) ? features[n++] : 0.0f;
        InverseCosineTransform2D(bs, bs, grid.data(), block.data());
        for (int y = 0; y < bs; ++y)
            for (int x = 0; x < bs; ++x) image[(x0 + x) + a * (y0 + y)] = block[x + bs * y];
    });
}

}   // namespace reference
