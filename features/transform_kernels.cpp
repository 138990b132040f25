#include "features/transform_kernels.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "features/spectral_transforms.h"
#include "features/transform_terms.h"

namespace transform_kernels {
namespace {

// Independent outputs computed side by side. Each lane keeps its own ascending sum, so the
// lane count changes the speed only, never a result.
#if defined(__AVX__)
constexpr int LaneCount = 8;
#else
constexpr int LaneCount = 4;
#endif
typedef float Lanes __attribute__((vector_size(LaneCount * sizeof(float))));

// Working arrays and tables are indexed row * Stride + column, padded to Stride columns.
constexpr int Stride = MaxTransformSide;
constexpr int TableSize = Stride * Stride;
// Vectors of lanes kept in registers at once by the accumulation loops.
constexpr int MaxChunk = 4;

inline int PaddedLength(int n) { return (n + LaneCount - 1) / LaneCount * LaneCount; }

inline Lanes Load(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store(float* p, const Lanes& v) { std::memcpy(p, &v, sizeof v); }

// Fourier terms of one length n: Cos[k * Stride + f] = FourierCos(k, f, n), zero beyond n.
struct FourierTable {
    int Length = 0;
    unsigned LastUse = 0;
    alignas(64) float Cos[TableSize];
    alignas(64) float Sin[TableSize];
};

// Cosine terms of one length n, sample-major (SampleRows[k * Stride + f]) and
// frequency-major (FrequencyRows[f * Stride + k]), both CosineCos(k, f, n), zero beyond n.
struct CosineTable {
    int Length = 0;
    unsigned LastUse = 0;
    alignas(64) float SampleRows[TableSize];
    alignas(64) float FrequencyRows[TableSize];
};

struct Workspace {
    FourierTable Fourier[2];   // the two lengths of a whole image
    CosineTable Cosine[3];     // width, height and block side
    unsigned Clock = 0;
    alignas(64) float First[TableSize];    // pass 1 results: C, T or G
    alignas(64) float Second[TableSize];   // pass 1 results: S
    alignas(64) float Column[Stride];      // one column of pixels as floats
};

Workspace& TheWorkspace() {
    thread_local std::unique_ptr<Workspace> workspace;
    if (!workspace) workspace = std::make_unique<Workspace>();
    return *workspace;
}

void Fill(FourierTable& t, int n) {
    std::memset(t.Cos, 0, sizeof t.Cos);
    std::memset(t.Sin, 0, sizeof t.Sin);
    for (int k = 0; k < n; ++k)
        for (int f = 0; f < n; ++f) {
            t.Cos[k * Stride + f] = transform_terms::FourierCos(k, f, n);
            t.Sin[k * Stride + f] = transform_terms::FourierSin(k, f, n);
        }
    t.Length = n;
}

void Fill(CosineTable& t, int n) {
    std::memset(t.SampleRows, 0, sizeof t.SampleRows);
    std::memset(t.FrequencyRows, 0, sizeof t.FrequencyRows);
    for (int k = 0; k < n; ++k)
        for (int f = 0; f < n; ++f) {
            const float c = transform_terms::CosineCos(k, f, n);
            t.SampleRows[k * Stride + f] = c;
            t.FrequencyRows[f * Stride + k] = c;
        }
    t.Length = n;
}

// The table of length n from a small least-recently-used cache.
template <typename Table, int Slots>
const Table& Lookup(Table (&slots)[Slots], unsigned& clock, int n) {
    Table* victim = &slots[0];
    for (Table& t : slots) {
        if (t.Length == n) {
            t.LastUse = ++clock;
            return t;
        }
        if (t.LastUse < victim->LastUse) victim = &t;
    }
    Fill(*victim, n);
    victim->LastUse = ++clock;
    return *victim;
}

// out[j] = sum_k scalars[k] * table[k * Stride + j] over k = 0..count-1, for the K vectors of
// lanes starting at column `first` (one independent ascending sum per lane).
template <int K>
void WeightedRows(const float* scalars, int count, const float* table, int first, float* out) {
    Lanes acc[K] = {};
    for (int k = 0; k < count; ++k) {
        const float w = scalars[k];
        const float* row = table + k * Stride + first;
        for (int j = 0; j < K; ++j) acc[j] = acc[j] + w * Load(row + j * LaneCount);
    }
    for (int j = 0; j < K; ++j) Store(out + first + j * LaneCount, acc[j]);
}

// out[j] = sum_k scalars[k] * table[k * Stride + j] for every column j < padded (all lanes).
void WeightedRowsAll(const float* scalars, int count, const float* table, int padded, float* out) {
    int first = 0;
    for (; first + MaxChunk * LaneCount <= padded; first += MaxChunk * LaneCount)
        WeightedRows<MaxChunk>(scalars, count, table, first, out);
    switch ((padded - first) / LaneCount) {
        case 3: WeightedRows<3>(scalars, count, table, first, out); break;
        case 2: WeightedRows<2>(scalars, count, table, first, out); break;
        case 1: WeightedRows<1>(scalars, count, table, first, out); break;
        default: break;
    }
}

// Pass 2 of the Fourier transform for one horizontal frequency u and K vectors of vertical
// frequencies from `first`:
//   R = sum_x (cos a * C(x, v) - sin a * S(x, v)),  I = sum_x (cos a * S(x, v) + sin a * C(x, v)).
template <int K>
void FourierRows(const FourierTable& ta, int a, int u, const float* c, const float* s, int first, float* r, float* i) {
    Lanes accR[K] = {};
    Lanes accI[K] = {};
    for (int x = 0; x < a; ++x) {
        const float ca = ta.Cos[x * Stride + u];
        const float sa = ta.Sin[x * Stride + u];
        const float* cx = c + x * Stride + first;
        const float* sx = s + x * Stride + first;
        for (int j = 0; j < K; ++j) {
            const Lanes cv = Load(cx + j * LaneCount);
            const Lanes sv = Load(sx + j * LaneCount);
            accR[j] = accR[j] + (ca * cv - sa * sv);
            accI[j] = accI[j] + (ca * sv + sa * cv);
        }
    }
    for (int j = 0; j < K; ++j) {
        Store(r + first + j * LaneCount, accR[j]);
        Store(i + first + j * LaneCount, accI[j]);
    }
}

void FourierRowsAll(const FourierTable& ta, int a, int u, const float* c, const float* s, int padded, float* r,
                    float* i) {
    int first = 0;
    for (; first + MaxChunk * LaneCount <= padded; first += MaxChunk * LaneCount)
        FourierRows<MaxChunk>(ta, a, u, c, s, first, r, i);
    switch ((padded - first) / LaneCount) {
        case 3: FourierRows<3>(ta, a, u, c, s, first, r, i); break;
        case 2: FourierRows<2>(ta, a, u, c, s, first, r, i); break;
        case 1: FourierRows<1>(ta, a, u, c, s, first, r, i); break;
        default: break;
    }
}

// out[j] = sum_k table[k * Stride + index] * rows[k * Stride + j] for every column j < padded:
// the scalar weight of row k is element (k, index) of the table.
template <int K>
void TableWeightedRows(const float* table, int index, const float* rows, int count, int first, float* out) {
    Lanes acc[K] = {};
    for (int k = 0; k < count; ++k) {
        const float w = table[k * Stride + index];
        const float* row = rows + k * Stride + first;
        for (int j = 0; j < K; ++j) acc[j] = acc[j] + w * Load(row + j * LaneCount);
    }
    for (int j = 0; j < K; ++j) Store(out + first + j * LaneCount, acc[j]);
}

void TableWeightedRowsAll(const float* table, int index, const float* rows, int count, int padded, float* out) {
    int first = 0;
    for (; first + MaxChunk * LaneCount <= padded; first += MaxChunk * LaneCount)
        TableWeightedRows<MaxChunk>(table, index, rows, count, first, out);
    switch ((padded - first) / LaneCount) {
        case 3: TableWeightedRows<3>(table, index, rows, count, first, out); break;
        case 2: TableWeightedRows<2>(table, index, rows, count, first, out); break;
        case 1: TableWeightedRows<1>(table, index, rows, count, first, out); break;
        default: break;
    }
}

// Column x of the image as floats.
void LoadColumn(const unsigned char* pixels, int pixelStride, int x, int b, float* column) {
    for (int y = 0; y < b; ++y) column[y] = static_cast<float>(pixels[x + pixelStride * y]);
}

}   // namespace

void Fourier(int a, int b, const unsigned char* pixels, int pixelStride, float* re, float* im, float* modulus,
             float* argument, int outStride) {
    Workspace& w = TheWorkspace();
    const FourierTable& ta = Lookup(w.Fourier, w.Clock, a);
    const FourierTable& tb = Lookup(w.Fourier, w.Clock, b);
    const int paddedB = PaddedLength(b);
    float* c = w.First;
    float* s = w.Second;
    // Pass 1: C(x, v) = sum_y p(x, y) cos(2 pi y v / b), S(x, v) = sum_y p(x, y) sin(2 pi y v / b).
    for (int x = 0; x < a; ++x) {
        LoadColumn(pixels, pixelStride, x, b, w.Column);
        WeightedRowsAll(w.Column, b, tb.Cos, paddedB, c + x * Stride);
        WeightedRowsAll(w.Column, b, tb.Sin, paddedB, s + x * Stride);
    }
    // Pass 2 for every u, all v at once; then R, I divided by N and stored at u + outStride v.
    const float count = static_cast<float>(a * b);
    alignas(64) float r[Stride];
    alignas(64) float i[Stride];
    for (int u = 0; u < a; ++u) {
        FourierRowsAll(ta, a, u, c, s, paddedB, r, i);
        for (int v = 0; v < b; ++v) {
            const float rv = r[v] / count;
            const float iv = i[v] / count;
            const int at = u + outStride * v;
            if (re != nullptr) re[at] = LogCompress(rv);
            if (im != nullptr) im[at] = LogCompress(iv);
            modulus[at] = LogCompress(static_cast<float>(std::sqrt(static_cast<double>(rv * rv + iv * iv))));
            argument[at] = FourierArgument(rv, iv);
        }
    }
}

void Cosine(int a, int b, const unsigned char* pixels, int pixelStride, float* coefficients, int outStride,
            bool compress) {
    Workspace& w = TheWorkspace();
    const CosineTable& ta = Lookup(w.Cosine, w.Clock, a);
    const CosineTable& tb = Lookup(w.Cosine, w.Clock, b);
    const int paddedB = PaddedLength(b);
    float* t = w.First;
    // Pass 1: T(x, v) = sum_y p(x, y) cos((2y+1) v pi / 2b).
    for (int x = 0; x < a; ++x) {
        LoadColumn(pixels, pixelStride, x, b, w.Column);
        WeightedRowsAll(w.Column, b, tb.SampleRows, paddedB, t + x * Stride);
    }
    // Pass 2: s(u, v) = sum_x cos((2x+1) u pi / 2a) T(x, v); then / sqrt 2 for u = 0 and for
    // v = 0, times 2 / sqrt(a b).
    const float sqrt2 = transform_terms::Sqrt2();
    const float norm = transform_terms::CosineNorm(a, b);
    alignas(64) float sums[Stride];
    for (int u = 0; u < a; ++u) {
        TableWeightedRowsAll(ta.SampleRows, u, t, a, paddedB, sums);
        for (int v = 0; v < b; ++v) {
            float value = sums[v];
            if (u == 0) value = value / sqrt2;
            if (v == 0) value = value / sqrt2;
            value = value * norm;
            coefficients[u + outStride * v] = compress ? LogCompress(value) : value;
        }
    }
}

void InverseCosine(int a, int b, const float* coefficients, int coefficientStride, float* image, int imageStride) {
    Workspace& w = TheWorkspace();
    const CosineTable& ta = Lookup(w.Cosine, w.Clock, a);
    const CosineTable& tb = Lookup(w.Cosine, w.Clock, b);
    const int paddedB = PaddedLength(b);
    const float norm = transform_terms::CosineNorm(a, b);
    float* g = w.First;
    // Pass 1: G(u, y) = sum_v (C(u, v) w(u, v)) cos((2y+1) v pi / 2b), w = 2/sqrt(ab) c(u) c(v).
    for (int u = 0; u < a; ++u) {
        for (int v = 0; v < b; ++v)
            w.Column[v] = coefficients[u + coefficientStride * v] * transform_terms::InverseWeight(u, v, norm);
        WeightedRowsAll(w.Column, b, tb.FrequencyRows, paddedB, g + u * Stride);
    }
    // Pass 2: f(x, y) = sum_u cos((2x+1) u pi / 2a) G(u, y).
    alignas(64) float values[Stride];
    for (int x = 0; x < a; ++x) {
        TableWeightedRowsAll(ta.FrequencyRows, x, g, a, paddedB, values);
        for (int y = 0; y < b; ++y) image[x + imageStride * y] = values[y];
    }
}

}   // namespace transform_kernels
