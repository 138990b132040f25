#pragma once
// The lane-parallel kernels of the network core: several neurons' sums side by side, one lane
// per neuron, each lane adding its own terms in ascending order, so that every lane gives
// exactly the scalar sum of the formulas; plain multiply and add (the build forbids fused
// multiply-add). The same kernels are compiled for 16, 8 and 1 lane(s) at a time; every lane
// does the same float operations in the same order, so all widths give the same bits and only
// their speed differs.
//
// Storage: a layer of n neurons occupies PadLanes(n) lanes, the padding lanes hold 0. A matrix
// is a block of `count` lines of `stride` floats (its padded lanes), starting on a 64-byte
// boundary; m[k * stride + j] is the weight that line k (an input, or for the error terms an
// output of the layer above) gives lane j.

#include <cstddef>
#include <new>
#include <vector>

// Float storage that starts on a 64-byte boundary: a vector register of sixteen lanes loaded
// from a padded row never straddles two cache lines.
template <typename T>
struct CacheLineAllocator {
    using value_type = T;
    CacheLineAllocator() = default;
    template <typename U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64})); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t{64}); }
    template <typename U>
    bool operator==(const CacheLineAllocator<U>&) const { return true; }
};
using AlignedFloats = std::vector<float, CacheLineAllocator<float>>;

// W floats side by side in one vector register (GCC's vector extension). A struct carries the
// attribute: on an alias template GCC would give every width the same type.
template <int W>
struct LaneVectorOf {
    typedef float Type __attribute__((vector_size(W * sizeof(float))));
};
template <int W>
using LaneVector = typename LaneVectorOf<W>::Type;

// Lanes are padded to a multiple of WidePad where the build has 512-bit vectors: 16 lanes are
// one vector and one operation, as 8 are, so 20 neurons take two vectors in 32 lanes where
// 24 lanes would take three of 8 (or a 16-lane load across two cache lines in every other
// line), and the lines keep every 16-lane load within one cache line. Without them, to a
// multiple of KernelPad, or of WidePad where that costs less than an eighth more lanes (a
// layer of 20 neurons in 24 lanes reads less than in 32).
constexpr int KernelPad = 8;
constexpr int WidePad = 16;
inline int PadWide(int n) { return (n + WidePad - 1) / WidePad * WidePad; }
inline int PadLanes(int n) {
#if defined(__AVX512F__)
    return PadWide(n);
#else
    const int narrow = (n + KernelPad - 1) / KernelPad * KernelPad;
    const int wide = PadWide(n);
    return 8 * (wide - narrow) >= wide ? narrow : wide;
#endif
}

// Offset of line k in a block of lines `stride` floats apart.
inline std::size_t At(int k, int stride) { return static_cast<std::size_t>(k) * static_cast<std::size_t>(stride); }

// The kernels run 16, 8 or 1 neuron(s) side by side; all give the same bits. 0 picks the
// widest this build has (16 with 512-bit vectors, else 8). Returns false for other values.
bool SetKernelLanes(int lanes);
int CurrentKernelLanes();

// Whether a training holds updates (see CMLP: a sweep uses the last update without storing
// it, the next applies it again with its own and stores both, so that the weights are
// written every other step). That trades a store for a multiply and a subtract: it pays
// where the stores set the pace (a layer whose writes go back to a cache level shared with
// its reads, a processor with few vector pipes), and costs where they do not. Both give the
// same bits. 1 holds, 0 writes every step, -1 (the default) decides for each size of sweep
// (lines x lanes, one thread's share) at its first use, by timing both on a block of that
// size on the processor that runs. Returns false for other values.
bool SetHeldUpdates(int mode);
bool HeldUpdates(int lines, int lanes);

// What a sweep does besides the sums.
enum SweepMode : int {
    ReadOnly = 0,    // the sums
    ApplyOne = 1,    // one pending update, then the sums; the weights are stored back
    ApplyHeld = 2,   // one pending update, then the sums; memory keeps the weights without it
    ApplyTwo = 3,    // two pending updates in their order, then the sums; stored back
};

// The matrix, the sums, the updates a sweep applies and the scalar sums it runs beside.
struct SweepArgs {
    float* M = nullptr;          // m[k * Stride + j]: line k, lane j
    int Stride = 0;
    const float* In = nullptr;   // the inputs, one per line, Count of them
    int Count = 0;
    float* Out = nullptr;        // the sums, one per lane
    const float* E = nullptr;    // first pending update: m[k][j] -= E[j] * Xp[k]
    const float* Xp = nullptr;
    const float* E2 = nullptr;   // second pending update: m[k][j] -= E2[j] * Xq[k]
    const float* Xq = nullptr;
    float* Norm = nullptr;       // *Norm = sum_k In[k]^2, when not null
    // Pairs (a_k, c_k) at Terms[2k], Terms[2k + 1]: *SumA = sum_k a_k, *SumC = sum_k c_k, when
    // Terms is not null (side by side in two lanes: one load and one add a line for both).
    const float* Terms = nullptr;
    float* SumA = nullptr;
    float* SumC = nullptr;
};

// One sweep over lanes from..to-1 (multiples of KernelPad), k ascending:
//   the pending update(s): m[k][j] -= e[j] * xp[k] (then -= e2[j] * xq[k]);
//   out[j] = sum_k in[k] * m[k][j] with the weights as they are after that;
//   beside the lanes, in the part that holds lane 0: *norm = sum_k in[k]^2, or
//   *sumA = sum_k terms[2k] and *sumC = sum_k terms[2k + 1], chains k ascending.
// ApplyHeld computes the updated weights for the sums only: the next sweep applies the same
// update again, with the same operations, before its own, so memory is written every other
// sample and the weights read are bit for bit those of the online algorithm.
// Two threads may sweep at the same time matrices that share no cache line.
void SweepNeurons(int mode, const SweepArgs& g, int from, int to);

// m[k * stride + j] -= e[j] * x[k] for k < count, j < width (a multiple of KernelPad).
void UpdateLines(float* m, int stride, int count, int width, const float* e, const float* x);

// Brings a column copy up to date and copies it into the rows, in one pass: m[k][j] -= e1[j] *
// x1[k] (when e1 is not null), then -= e2[j] * x2[k] (when e2 is not null), for k < count and
// j < width (a multiple of KernelPad); then rows[(from + j) * rowStride + k] = m[k][j] for
// from + j < neurons. The rows hold at least count floats each.
void LandAndTranspose(float* m, int stride, int count, int width, const float* e1, const float* x1, const float* e2,
                      const float* x2, float* rows, int rowStride, int neurons, int from);

// The terms of the adaptive step over the n error terms d and outputs y of a layer, in pairs
// for j < PadLanes(n): pairs[2j] = d_j^2 / (1 - y_j^2) where d_j^2 > 0, pairs[2j + 1] = d_j^2;
// both 0 for the other lanes and beyond n. d and y are read up to PadLanes(n).
void StepTerms(const float* d, const float* y, int n, float* pairs);

// ApplySlope(d, y, n), then StepTerms(d, y, n, pairs), in one pass (the same bits).
void SlopeAndTerms(float* d, const float* y, int n, float* pairs);

// e[j] = eta * d[j] for j < n, 0 for n <= j < PadLanes(n); d is read up to PadLanes(n).
void ScaleErrors(float eta, const float* d, int n, float* e);

// d[j] = d[j] * (1 - y_j^2) for j < PadLanes(n): the error terms through the slope of tanh
// (padding lanes, where y and d are 0, stay 0).
void ApplySlope(float* d, const float* y, int n);

// d[j] = y[j] - t[j] for j < n; t is read only up to n.
void Differences(const float* y, const float* t, int n, float* d);
// d[j] = y[j] - t for j < n.
void Differences(const float* y, float t, int n, float* d);
