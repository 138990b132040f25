#include "nn/sweep.h"

#include <cstring>

namespace {

// Without 512-bit (or 256-bit) registers the compiler notes that returning such vectors
// changes the calling convention; these helpers are internal and inlined, so it never matters.
#pragma GCC diagnostic ignored "-Wpsabi"

template <int W>
struct VecOf {
    typedef float Type __attribute__((vector_size(W * sizeof(float))));
};
template <int W>
using Vec = typename VecOf<W>::Type;
static_assert(sizeof(Vec<16>) == 16 * sizeof(float) && sizeof(Vec<8>) == 8 * sizeof(float) &&
              sizeof(Vec<1>) == sizeof(float));

template <int W>
inline Vec<W> Load(const float* p) {
    Vec<W> v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <int W>
inline void Store(float* p, Vec<W> v) {
    std::memcpy(p, &v, sizeof v);
}
// x in every lane. (x - 0 is x for every float, -0 included; x + 0 would turn -0 into +0.)
template <int W>
inline Vec<W> Splat(float x) {
    return x - Vec<W>{};
}

// Lane masks of Vec<KernelPad> comparisons, and each lane's index.
typedef int Lanes __attribute__((vector_size(KernelPad * sizeof(int))));
inline Lanes LaneIndex() { return Lanes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}; }
static_assert(KernelPad == 16);

int DefaultLanes() {
#if defined(__AVX512F__)
    return 16;
#else
    return 8;
#endif
}
int ChosenLanes = 0;   // 0: DefaultLanes()

// One sweep over B * W neurons starting at neuron j, k ascending:
//   the pending update(s): m[k][j] -= e[j] * xp[k] (then -= e2[j] * xq[k]);
//   out[j] = sum_k in[k] * m[k][j] with the weights as they are after that;
//   FollowUp: afterwards m[k][j] -= f[k] * y[j] (this step's update of a matrix the sum reads
//             before the update, as the error terms read the weights of the next layer);
//   Norm:     *norm = sum_k in[k]^2, a scalar chain beside the lanes.
// ApplyHeld computes the updated weights for the sums only: the next sweep applies the same
// update again, with the same operations, before its own, so memory is written every other
// sample and the weights read are bit for bit those of the online algorithm.
// The accumulators are named so that they stay in registers.
template <int W, int B, int Mode, bool Norm>
void Sweep(const SweepArgs& g, int j) {
    static_assert(B >= 1 && B <= 4);
    constexpr bool Apply = Mode == ApplyOne || Mode == ApplyHeld || Mode == ApplyTwo;
    constexpr bool Second = Mode == ApplyTwo;
    constexpr bool Follow = Mode == FollowUp;
    constexpr bool Write = Mode == ApplyOne || Mode == ApplyTwo || Mode == FollowUp;
    using V = Vec<W>;
    float* const m = g.M + j;
    const int stride = g.Stride;
    const float* const in = g.In;
    const float* const xp = g.Xp;
    const float* const xq = g.Xq;
    const float* const f = g.F;
    V a0 = {}, a1 = {}, a2 = {}, a3 = {};
    V e0 = {}, e1 = {}, e2 = {}, e3 = {};
    V q0 = {}, q1 = {}, q2 = {}, q3 = {};
    V y0 = {}, y1 = {}, y2 = {}, y3 = {};
    auto load = [](const float* p, V& v0, V& v1, V& v2, V& v3) {
        v0 = Load<W>(p);
        if constexpr (B > 1) v1 = Load<W>(p + W);
        if constexpr (B > 2) v2 = Load<W>(p + 2 * W);
        if constexpr (B > 3) v3 = Load<W>(p + 3 * W);
    };
    if constexpr (Apply) load(g.E + j, e0, e1, e2, e3);
    if constexpr (Second) load(g.E2 + j, q0, q1, q2, q3);
    if constexpr (Follow) load(g.Y + j, y0, y1, y2, y3);
    float b = 0.0f;
    // m[k][j] -= e[j] xp[k] (-= e2[j] xq[k]); a[j] += in[k] m[k][j]; (m[k][j] -= y[j] f[k]), k ascending
    for (int k = 0; k < g.Count; ++k) {
        float* col = m + At(k, stride);
        const V x = Splat<W>(in[k]);
        V w0 = {}, w1 = {}, w2 = {}, w3 = {};
        load(col, w0, w1, w2, w3);
        // w_i -= c_i * s for the blocks in use (products of one lane each, so c * s = s * c)
        auto subtract = [&](const V& c0, const V& c1, const V& c2, const V& c3, const V& s) {
            w0 = w0 - c0 * s;
            if constexpr (B > 1) w1 = w1 - c1 * s;
            if constexpr (B > 2) w2 = w2 - c2 * s;
            if constexpr (B > 3) w3 = w3 - c3 * s;
        };
        if constexpr (Apply) subtract(e0, e1, e2, e3, Splat<W>(xp[k]));
        if constexpr (Second) subtract(q0, q1, q2, q3, Splat<W>(xq[k]));
        a0 = a0 + x * w0;
        if constexpr (B > 1) a1 = a1 + x * w1;
        if constexpr (B > 2) a2 = a2 + x * w2;
        if constexpr (B > 3) a3 = a3 + x * w3;
        if constexpr (Follow) subtract(y0, y1, y2, y3, Splat<W>(f[k]));
        if constexpr (Write) {
            Store<W>(col, w0);
            if constexpr (B > 1) Store<W>(col + W, w1);
            if constexpr (B > 2) Store<W>(col + 2 * W, w2);
            if constexpr (B > 3) Store<W>(col + 3 * W, w3);
        }
        if constexpr (Norm) b = b + in[k] * in[k];
    }
    float* out = g.Out + j;
    Store<W>(out, a0);
    if constexpr (B > 1) Store<W>(out + W, a1);
    if constexpr (B > 2) Store<W>(out + 2 * W, a2);
    if constexpr (B > 3) Store<W>(out + 3 * W, a3);
    if constexpr (Norm) *g.Norm = b;
}

template <int W, int B, int Mode>
void SweepGroup(const SweepArgs& g, int j) {
    if (j == 0 && g.Norm != nullptr)
        Sweep<W, B, Mode, true>(g, j);
    else
        Sweep<W, B, Mode, false>(g, j);
}

// Sweep over neurons 0..width-1 (width a multiple of KernelPad), four blocks of W lanes at a time.
template <int W, int Mode>
void SweepAll(const SweepArgs& g, int width) {
    int j = 0;
    for (; j + 4 * W <= width; j += 4 * W) SweepGroup<W, 4, Mode>(g, j);
    switch ((width - j) / W) {
        case 3: SweepGroup<W, 3, Mode>(g, j); break;
        case 2: SweepGroup<W, 2, Mode>(g, j); break;
        case 1: SweepGroup<W, 1, Mode>(g, j); break;
        default: break;
    }
}

template <int Mode>
void SweepLanes(const SweepArgs& g, int width) {
    switch (CurrentKernelLanes()) {
        case 16: SweepAll<16, Mode>(g, width); break;
        case 8: SweepAll<8, Mode>(g, width); break;
        default: SweepAll<1, Mode>(g, width); break;
    }
}

template <int W>
void UpdateAll(float* m, int stride, int count, int width, const float* e, const float* x) {
    // m[k * stride + j] -= e[j] * x[k], k < count, j < width
    for (int k = 0; k < count; ++k) {
        float* col = m + At(k, stride);
        const Vec<W> xk = Splat<W>(x[k]);
        for (int j = 0; j < width; j += W) Store<W>(col + j, Load<W>(col + j) - Load<W>(e + j) * xk);
    }
}

}  // namespace

int CurrentKernelLanes() { return ChosenLanes != 0 ? ChosenLanes : DefaultLanes(); }

bool SetKernelLanes(int lanes) {
    if (lanes != 0 && lanes != 16 && lanes != 8 && lanes != 1) return false;
    ChosenLanes = lanes;
    return true;
}

void SweepNeurons(int mode, const SweepArgs& g, int width) {
    switch (mode) {
        case ApplyOne: SweepLanes<ApplyOne>(g, width); break;
        case ApplyHeld: SweepLanes<ApplyHeld>(g, width); break;
        case ApplyTwo: SweepLanes<ApplyTwo>(g, width); break;
        case FollowUp: SweepLanes<FollowUp>(g, width); break;
        default: SweepLanes<ReadOnly>(g, width); break;
    }
}

void UpdateColumns(float* m, int stride, int count, int width, const float* e, const float* x) {
    switch (CurrentKernelLanes()) {
        case 16: UpdateAll<16>(m, stride, count, width, e, x); break;
        case 8: UpdateAll<8>(m, stride, count, width, e, x); break;
        default: UpdateAll<1>(m, stride, count, width, e, x); break;
    }
}

void StepTerms(const float* d, const float* y, int n, float* q, float* squares) {
    // q_j = d_j^2 / (1 - y_j^2) where d_j^2 > 0, squares_j = d_j^2; 0 beyond n
    for (int j = 0; j < n; j += KernelPad) {
        const Vec<KernelPad> dj = Load<KernelPad>(d + j);
        const Vec<KernelPad> yj = Load<KernelPad>(y + j);
        const Vec<KernelPad> d2 = dj * dj;
        const Vec<KernelPad> quotient = d2 / (1.0f - yj * yj);
        const Lanes inside = LaneIndex() + j < n;
        Store<KernelPad>(q + j, (inside & (d2 > 0.0f)) ? quotient : Vec<KernelPad>{});
        Store<KernelPad>(squares + j, inside ? d2 : Vec<KernelPad>{});
    }
}

void ScaleErrors(float eta, const float* d, int n, float* e) {
    // e_j = eta * d_j, 0 beyond n
    for (int j = 0; j < n; j += KernelPad) {
        const Vec<KernelPad> scaled = eta * Load<KernelPad>(d + j);
        Store<KernelPad>(e + j, LaneIndex() + j < n ? scaled : Vec<KernelPad>{});
    }
}
