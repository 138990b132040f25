/*
 * Counts, extracts and restores the coefficients of a diagonal band. Selecting and scattering walk
 * the grid in the same order with the same test, so the n-th value packed is the n-th one put
 * back.
 */
#include "features/cosine_band.h"

#include <algorithm>

int BandCount(int w, int h, int begin, int end) {
    // For every column u, the v in [max(0, begin - u), min(h - 1, end - u)] (64-bit: any bounds).
    long long count = 0;
    for (int u = 0; u < w; ++u) {
        // For an 8 x 8 grid and band 0..8 the columns hold 8, 8, 7, 6, 5, 4, 3 and 2 positions, 43
        // in all.
        const long long low = std::max(0LL, static_cast<long long>(begin) - u);
        const long long high = std::min(static_cast<long long>(h) - 1, static_cast<long long>(end) - u);
        if (high >= low) count += high - low + 1;
    }
    return static_cast<int>(count);
}

int SelectBand(const float* coefficients, int w, int h, int begin, int end, float* band) {
    int n = 0;
    for (int u = 0; u < w; ++u)
        for (int v = 0; v < h; ++v)
            if (begin <= u + v && u + v <= end) band[n++] = coefficients[u + w * v];
    return n;
}

void ScatterBand(const float* band, int w, int h, int begin, int end, float* coefficients) {
    int n = 0;
    for (int u = 0; u < w; ++u)
        for (int v = 0; v < h; ++v) coefficients[u + w * v] = (begin <= u + v && u + v <= end) ? band[n++] : 0.0f;
}
