#pragma once
// The lane-parallel kernels of the network core: several neurons' sums side by side, one lane
// per neuron, each lane adding its own terms in ascending order, so that every lane gives
// exactly the scalar sum of the formulas; plain multiply and add (the build forbids fused
// multiply-add). The same kernels are compiled for 16, 8 and 1 lane(s) at a time; every lane
// does the same float operations in the same order, so all widths give the same bits and only
// their speed differs.
//
// Storage: a layer's neurons occupy PadLanes(n) lanes, the padding lanes hold 0; a matrix is a
// block of `count` lines of `stride` floats, m[k * stride + j] weighing input k of neuron j
// (the column copy) or, for the error terms, output k of neuron j of the layer below (rows).
// Blocks start on a 64-byte boundary.

#include <cstddef>

// Neurons are padded to a multiple of this many lanes.
constexpr int KernelPad = 16;

// n rounded up to the padding.
inline int PadLanes(int n) { return (n + KernelPad - 1) / KernelPad * KernelPad; }

// Offset of line k in a block of lines `stride` floats apart.
inline std::size_t At(int k, int stride) { return static_cast<std::size_t>(k) * static_cast<std::size_t>(stride); }

// The kernels run 16, 8 or 1 neuron(s) side by side; all give the same bits. 0 picks the
// widest this build has (16 with 512-bit vectors, else 8). Returns false for other values.
bool SetKernelLanes(int lanes);
int CurrentKernelLanes();

// What a sweep does besides the sums.
enum SweepMode : int {
    ReadOnly = 0,    // the sums
    ApplyOne = 1,    // one pending update, then the sums; the weights are stored back
    ApplyHeld = 2,   // one pending update, then the sums; memory keeps the weights without it
    ApplyTwo = 3,    // two pending updates in their order, then the sums; stored back
    FollowUp = 4,    // the sums, then this step's update; stored back
};

// The matrix, the sums, and the updates a sweep applies.
struct SweepArgs {
    float* M = nullptr;          // m[k * Stride + j] weighs input k of neuron j
    int Stride = 0;
    const float* In = nullptr;   // the inputs, Count of them
    int Count = 0;
    float* Out = nullptr;        // the sums
    const float* E = nullptr;    // first pending update: m[k][j] -= E[j] * Xp[k]
    const float* Xp = nullptr;
    const float* E2 = nullptr;   // second pending update: m[k][j] -= E2[j] * Xq[k]
    const float* Xq = nullptr;
    const float* F = nullptr;    // FollowUp: m[k][j] -= F[k] * Y[j]
    const float* Y = nullptr;
    float* Norm = nullptr;       // *Norm = sum_k In[k]^2, when not null
};

// One sweep over neurons 0..width-1 (width a multiple of KernelPad), k ascending:
//   the pending update(s): m[k][j] -= e[j] * xp[k] (then -= e2[j] * xq[k]);
//   out[j] = sum_k in[k] * m[k][j] with the weights as they are after that;
//   FollowUp: afterwards m[k][j] -= f[k] * y[j] (this step's update of a matrix the sum reads
//             before the update, as the error terms read the weights of the next layer);
//   Norm:     *norm = sum_k in[k]^2, a scalar chain beside the lanes.
// ApplyHeld computes the updated weights for the sums only: the next sweep applies the same
// update again, with the same operations, before its own, so memory is written every other
// sample and the weights read are bit for bit those of the online algorithm.
void SweepNeurons(int mode, const SweepArgs& g, int width);

// m[k * stride + j] -= e[j] * x[k] for k < count, j < width (a multiple of KernelPad).
void UpdateColumns(float* m, int stride, int count, int width, const float* e, const float* x);

// The terms of the adaptive step over the n error terms d and outputs y of a layer, for
// j < PadLanes(n): q[j] = d_j^2 / (1 - y_j^2) where d_j^2 > 0, squares[j] = d_j^2; both 0 for
// the other lanes and beyond n. d and y are read up to PadLanes(n).
void StepTerms(const float* d, const float* y, int n, float* q, float* squares);

// e[j] = eta * d[j] for j < n, 0 for n <= j < PadLanes(n); d is read up to PadLanes(n).
void ScaleErrors(float eta, const float* d, int n, float* e);
