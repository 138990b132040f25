#include "nn/mlp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "facedb/face_db.h"
#include "facedb/random.h"
#include "nn/vector_tanh.h"

namespace {

// Several neurons' sums side by side: one lane per neuron, each lane adding its own terms in
// ascending order, so every lane gives exactly the scalar sum. Plain multiply and add (no
// fused multiply-add: the build forbids contraction). The same kernels are compiled for 16,
// 8 and 1 lanes; every lane does the same float operations in the same order, so the three
// give the same bits and only their speed differs. Storage is padded to Pad lanes for all.
constexpr int Pad = 16;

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

inline int RoundUp(int n) { return (n + Pad - 1) / Pad * Pad; }

// Lane masks of Vec<Pad> comparisons, and each lane's index.
typedef int Lanes __attribute__((vector_size(Pad * sizeof(int))));
inline Lanes LaneIndex() { return Lanes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}; }
static_assert(Pad == 16);
inline std::size_t At(int k, int stride) { return static_cast<std::size_t>(k) * static_cast<std::size_t>(stride); }

int DefaultLanes() {
#if defined(__AVX512F__)
    return 16;
#else
    return 8;
#endif
}
int ChosenLanes = 0;   // 0: DefaultLanes()

// What a sweep does besides the sums (see Sweep).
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

// Sweep over neurons 0..width-1 (width a multiple of Pad), four blocks of W lanes at a time.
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

// The sums over neurons 0..width-1 (a multiple of Pad) with what mode applies.
void SweepNeurons(int mode, const SweepArgs& g, int width) {
    switch (mode) {
        case ApplyOne: SweepLanes<ApplyOne>(g, width); break;
        case ApplyHeld: SweepLanes<ApplyHeld>(g, width); break;
        case ApplyTwo: SweepLanes<ApplyTwo>(g, width); break;
        case FollowUp: SweepLanes<FollowUp>(g, width); break;
        default: SweepLanes<ReadOnly>(g, width); break;
    }
}

// m[k * stride + j] -= e[j] * x[k] for k < count, j < width.
template <int W>
void UpdateAll(float* m, int stride, int count, int width, const float* e, const float* x) {
    for (int k = 0; k < count; ++k) {
        float* col = m + At(k, stride);
        const Vec<W> xk = Splat<W>(x[k]);
        for (int j = 0; j < width; j += W) Store<W>(col + j, Load<W>(col + j) - Load<W>(e + j) * xk);
    }
}

void Update(float* m, int stride, int count, int width, const float* e, const float* x) {
    switch (CurrentKernelLanes()) {
        case 16: UpdateAll<16>(m, stride, count, width, e, x); break;
        case 8: UpdateAll<8>(m, stride, count, width, e, x); break;
        default: UpdateAll<1>(m, stride, count, width, e, x); break;
    }
}

}  // namespace

int CurrentKernelLanes() { return ChosenLanes != 0 ? ChosenLanes : DefaultLanes(); }

bool SetKernelLanes(int lanes) {
    if (lanes != 0 && lanes != 16 && lanes != 8 && lanes != 1) return false;
    ChosenLanes = lanes;
    return true;
}

// The layers' outputs and error terms are cleared by AllocWeights, as far as they are used;
// the input starts as zeros.
CMLP::CMLP() {
    std::memset(Outputs[0], 0, sizeof(Outputs[0]));
    std::memset(Delta[0], 0, sizeof(Delta[0]));
}

CMLP::~CMLP() { CMLP::FreeWeights(); }

void CMLP::FreeWeights() {
    for (int l = 1; l < MaxLayers; ++l) {
        Weights[l] = LayerRows{};
        AlignedFloats().swap(RowBlock[l]);
        AlignedFloats().swap(ColumnBlock[l]);
        AlignedFloats().swap(Scaled[l]);
        AlignedFloats().swap(PendingInput[l]);
        RowStride[l] = 0;
        ColumnStride[l] = 0;
        Sizes[l] = 0;
    }
    AlignedFloats().swap(HeldScaled);
    AlignedFloats().swap(HeldInput);
    FirstRowsStale = 0;
    Pending = 0;
    Held = 0;
    Ready = 0;
}

void CMLP::AllocWeights() {
    // Layers beyond the layer count get no neurons: stale panel sizes allocate nothing.
    for (int i = 0; i < MaxLayers; ++i) {
        int size = (i == 0 || i < LayerCount) ? PendingSizes[i] : 0;
        if (size < 0) size = 0;
        if (size > MaxNeurons) size = MaxNeurons;
        Sizes[i] = size;
    }
    FirstRowsStale = 0;
    Pending = 0;
    Held = 0;
    NormsFresh = 0;
    std::fill(NormKnown.begin(), NormKnown.end(), 0);   // the input width may have changed
    for (int i = 1; i < MaxLayers; ++i) {
        const std::size_t used = static_cast<std::size_t>(RoundUp(Sizes[i]));
        std::memset(Outputs[i], 0, used * sizeof(float));
        std::memset(Delta[i], 0, used * sizeof(float));
    }
    int widest = 0;
    for (int i = 1; i < MaxLayers; ++i) widest = Sizes[i] > widest ? Sizes[i] : widest;
    Terms.assign(2 * static_cast<std::size_t>(RoundUp(widest)), 0.0f);
    HeldScaled.clear();
    HeldInput.clear();
    for (int l = 1; l < MaxLayers; ++l) {
        Weights[l] = LayerRows{};
        RowBlock[l].clear();
        ColumnBlock[l].clear();
        Scaled[l].clear();
        PendingInput[l].clear();
        RowStride[l] = 0;
        ColumnStride[l] = 0;
        if (Sizes[l - 1] == 0) continue;
        RowStride[l] = RoundUp(Sizes[l - 1]);
        ColumnStride[l] = RoundUp(Sizes[l]);
        const std::size_t rows = static_cast<std::size_t>(Sizes[l]);
        RowBlock[l].assign(rows * static_cast<std::size_t>(RowStride[l]), 0.0f);
        ColumnBlock[l].assign(At(Sizes[l - 1], ColumnStride[l]), 0.0f);
        Scaled[l].assign(static_cast<std::size_t>(ColumnStride[l]), 0.0f);
        PendingInput[l].assign(static_cast<std::size_t>(Sizes[l - 1]), 0.0f);
        if (l == 1) {
            HeldScaled.assign(Scaled[1].size(), 0.0f);
            HeldInput.assign(PendingInput[1].size(), 0.0f);
        }
        Weights[l].First = RowBlock[l].data();
        Weights[l].Stride = RowStride[l];
        Weights[l].Count = Sizes[l];
    }
}

bool CMLP::CheckLimits() {
    std::string why;
    if (LayerCount < 2 || LayerCount > MaxLayers) {
        why = std::to_string(LayerCount) + " layers requested, 2 to " + std::to_string(MaxLayers) + " allowed";
    } else {
        for (int i = 0; i < LayerCount; ++i) {
            if (PendingSizes[i] < 0 || PendingSizes[i] > MaxNeurons) {
                why = (i == 0 ? std::string("input layer") : "layer " + std::to_string(i)) + " of " +
                      std::to_string(PendingSizes[i]) + " neurons requested, 0 to " +
                      std::to_string(MaxNeurons) + " allowed";
                break;
            }
        }
    }
    if (why.empty()) return true;
    FreeWeights();
    Refuse(std::string("Cannot initialize ") + NetName + ": " + why);
    return false;
}

std::string CMLP::DataMismatch() const {
    const int inputs = InputLength();
    if (Sizes[0] == inputs) return "";
    return "it has " + std::to_string(Sizes[0]) + " inputs, the data " + std::to_string(inputs) + " values";
}

void CMLP::Init() {
    Refusal.clear();
    if (!CheckLimits()) return;
    if (TheFaceDB != nullptr) TheFaceDB->ResetTrainingOrder();
    FreeWeights();
    AllocWeights();
    Ready = 1;
    LastLayer = LayerCount - 1;

    // Draw order fixed by l, j, k; a constant layer draws nothing.
    for (int l = 1; l <= LastLayer; ++l) {
        const bool constant = (l == 1 && ConstFirstLayer) || (l == LastLayer && ConstLastLayer);
        for (int j = 0; j < Sizes[l]; ++j) {
            float* row = Weights[l][j];
            for (int k = 0; k < Sizes[l - 1]; ++k) {
                if (constant) {
                    row[k] = 0.0f;
                } else if (GaussInit) {
                    // w = s * InitRange * exp(-0.5 * sqrt(r / (32767 * InitWidth)))
                    const int r = Random15();
                    const float s = (Random15() & 1) ? 1.0f : -1.0f;
                    const float q = static_cast<float>(r) / (32767.0f * InitWidth);
                    row[k] = static_cast<float>(s * InitRange * std::exp(-0.5 * std::sqrt(static_cast<double>(q))));
                } else {
                    // w = r * (s * InitRange) / 32767
                    const float s = (Random15() & 1) ? 1.0f : -1.0f;
                    const int r = Random15();
                    row[k] = static_cast<float>(r) * (s * InitRange) / 32767.0f;
                }
            }
        }
    }
    WeightsChanged();
}

void CMLP::WeightsChanged() {
    // The rows are the truth now; nothing is pending (updates are only left pending inside a
    // learning loop, where no caller can write the rows).
    Pending = 0;
    Held = 0;
    FirstRowsStale = 0;
    for (int l = 1; l < MaxLayers; ++l) {
        if (ColumnBlock[l].empty()) continue;
        const int stride = ColumnStride[l];
        float* cols = ColumnBlock[l].data();
        // cols[k * stride + j] = Weights[l][j][k]
        for (int k = 0; k < Sizes[l - 1]; ++k) {
            float* col = cols + static_cast<std::size_t>(k) * static_cast<std::size_t>(stride);
            for (int j = 0; j < Sizes[l]; ++j) col[j] = Weights[l][j][k];
            for (int j = Sizes[l]; j < stride; ++j) col[j] = 0.0f;
        }
    }
}

void CMLP::ApplyPending() {
    if (Held) {
        Update(ColumnBlock[1].data(), ColumnStride[1], Sizes[0], ColumnStride[1], HeldScaled.data(), HeldFrom);
        Held = 0;
    }
    for (int l = 1; l < MaxLayers && Pending != 0; ++l) {
        if (!(Pending & (1u << l))) continue;
        Update(ColumnBlock[l].data(), ColumnStride[l], Sizes[l - 1], ColumnStride[l], Scaled[l].data(),
               PendingFrom[l]);
        Pending &= ~(1u << l);
    }
    Pending = 0;
}

void CMLP::SyncFirstRows() {
    ApplyPending();
    if (DeferredInput != nullptr) {
        std::memcpy(Outputs[0], DeferredInput, static_cast<std::size_t>(DeferredLength) * sizeof(float));
        DeferredInput = nullptr;
    }
    if (!FirstRowsStale) return;
    FirstRowsStale = 0;
    if (ColumnBlock[1].empty()) return;
    const int stride = ColumnStride[1];
    const float* cols = ColumnBlock[1].data();
    float* rows = RowBlock[1].data();
    const std::size_t rowStride = static_cast<std::size_t>(RowStride[1]);
    // Weights[1][j][k] = cols[k * stride + j], in tiles of Pad inputs that stay in the cache
    for (int k0 = 0; k0 < Sizes[0]; k0 += Pad) {
        const int k1 = k0 + Pad < Sizes[0] ? k0 + Pad : Sizes[0];
        for (int j = 0; j < Sizes[1]; ++j) {
            float* row = rows + static_cast<std::size_t>(j) * rowStride;
            for (int k = k0; k < k1; ++k) row[k] = cols[At(k, stride) + static_cast<std::size_t>(j)];
        }
    }
}

void CMLP::SetInput(int classIndex, int sample) {
    CurClass = classIndex;
    CurSample = sample;
    NormsFresh = 0;
    const CClassSet<float>* set = Inputs;
    int n = set != nullptr ? set->VectorLength : 0;
    if (n < 0) n = 0;
    if (n > MaxNeurons) n = MaxNeurons;
    const float* v = nullptr;
    if (set != nullptr && classIndex >= 0 && classIndex < MaxClasses && sample >= 0 && sample < MaxSamples)
        v = set->Vectors[classIndex][sample];
    InputSource = v != nullptr && n == set->VectorLength && n >= Sizes[0] ? v : nullptr;
    DeferredInput = nullptr;
    if (LearningInPlace && InputSource != nullptr && n == Sizes[0]) {
        DeferredInput = InputSource;   // copied to Outputs[0] when somebody may look
        DeferredLength = n;
        return;
    }
    if (v != nullptr)
        std::memcpy(Outputs[0], v, static_cast<std::size_t>(n) * sizeof(float));
    else
        std::memset(Outputs[0], 0, static_cast<std::size_t>(n) * sizeof(float));
}

void CMLP::Forward() {
    if (NeedsInit()) {
        Init();
        if (NeedsInit()) return;
    }
    for (int l = 1; l <= LastLayer; ++l) {
        const int width = ColumnStride[l];
        float* out = Outputs[l];
        if (Sizes[l - 1] == 0) {
            for (int j = 0; j < Sizes[l]; ++j) out[j] = 0.0f;
            InputNorm[l] = 0.0f;
        } else {
            // An update of this layer left pending by the last step is applied in the same
            // sweep, just before its weights are read:
            //   W[l][j][k] -= e_j * x'_k, then s_j = sum_k Outputs[l-1][k] * W[l][j][k],
            // k ascending, one lane per neuron; beside it B = sum_k Outputs[l-1][k]^2 for the
            // adaptive step of this sample's update.
            const bool pending = (Pending & (1u << l)) != 0;
            // Inside Learn the input's B of an image seen before is known already.
            const std::size_t image = static_cast<std::size_t>(CurClass) * MaxSamples + static_cast<std::size_t>(CurSample);
            const bool keep = l == 1 && LearningInPlace && InputSource != nullptr && !NormKnown.empty();
            const bool known = keep && NormKnown[image];
            if (known) InputNorm[l] = NormOf[image];
            SweepArgs g;
            g.M = ColumnBlock[l].data();
            g.Stride = width;
            g.In = l == 1 ? InputValues() : Outputs[l - 1];
            g.Count = Sizes[l - 1];
            g.Out = out;
            g.Norm = known ? nullptr : &InputNorm[l];
            int mode = ReadOnly;
            if (l == 1 && Held) {
                // The held update first, then the last step's one; memory catches up.
                g.E = HeldScaled.data();
                g.Xp = HeldFrom;
                mode = ApplyOne;
                if (pending) {
                    g.E2 = Scaled[1].data();
                    g.Xq = PendingFrom[1];
                    mode = ApplyTwo;
                }
                Held = 0;
            } else if (pending && l == 1 && LearningInPlace) {
                // Layer 1 inside a learning loop: the update is used and held, and lands with
                // the next one (or at the latest when the loop ends).
                std::swap(Scaled[1], HeldScaled);
                if (PendingFrom[1] == PendingInput[1].data()) std::swap(PendingInput[1], HeldInput);
                HeldFrom = PendingFrom[1];
                Held = 1;
                g.E = HeldScaled.data();
                g.Xp = HeldFrom;
                mode = ApplyHeld;
            } else if (pending) {
                g.E = Scaled[l].data();
                g.Xp = PendingFrom[l];
                mode = ApplyOne;
            }
            SweepNeurons(mode, g, width);
            if (keep && !known) {
                NormOf[image] = InputNorm[l];
                NormKnown[image] = 1;
            }
            Pending &= ~(1u << l);
        }
        // Outputs[l][j] = tanh(s_j); the padding lanes hold sums of zero weights, 0
        TanhLayer(out, Sizes[l]);
    }
    Pending = 0;
    NormsFresh = 1;
}

void CMLP::Backward() {
    OutputError();
    const int last = LastLayer;
    // Delta[last][j] *= 1 - y_j^2
    for (int j = 0; j < Sizes[last]; ++j) {
        const float y = Outputs[last][j];
        Delta[last][j] = Delta[last][j] * (1.0f - y * y);
    }
    for (int l = last - 1; l >= 1; --l) {
        float* delta = Delta[l];
        const int width = RoundUp(Sizes[l]);
        if (Sizes[l + 1] == 0 || Weights[l + 1][0] == nullptr) {
            for (int j = 0; j < Sizes[l]; ++j) delta[j] = 0.0f;
            continue;
        }
        // Inside UpdateWeights the rows of layer l+1 take their update in the same sweep,
        // right after they are read: Delta[l+1] is final, so is the step of layer l+1.
        const float* follow = nullptr;
        if (FuseRows) {
            PrepareStep(l + 1);
            RowsFollowed |= 1u << (l + 1);
            follow = Scaled[l + 1].data();
        }
        // sum_j = sum_k Delta[l+1][k] * Weights[l+1][k][j], k ascending, one lane per neuron j;
        // then Weights[l+1][k][j] -= e_k * Outputs[l][j] when following
        SweepArgs g;
        g.M = RowBlock[l + 1].data();
        g.Stride = RowStride[l + 1];
        g.In = Delta[l + 1];
        g.Count = Sizes[l + 1];
        g.Out = delta;
        g.F = follow;
        g.Y = Outputs[l];
        SweepNeurons(follow != nullptr ? FollowUp : ReadOnly, g, width);
        // Delta[l][j] = (1 - y_j^2) * sum_j
        const float* y = Outputs[l];
        for (int j = 0; j < width; ++j) delta[j] = (1.0f - y[j] * y[j]) * delta[j];
    }
}

void CMLP::PrepareStep(int l) {
    const int neurons = Sizes[l];
    const int inputs = Sizes[l - 1];
    const float* delta = Delta[l];
    const float* y = Outputs[l];
    const float* x = l == 1 ? InputValues() : Outputs[l - 1];
    float eta = Step;
    if (AdaptStep) {
        // A = sum_j d^2 / (1 - y^2) over d^2 > 0; C = sum_j d^2; B = sum_k x_k^2
        // The quotients are independent (computed side by side into Terms); the sums run in
        // order. Adding the +0 of a skipped term leaves a sum of non-negative terms as it was.
        float a = 0.0f, c = 0.0f, b = 0.0f;
        float* q = Terms.data();
        float* squares = q + RoundUp(neurons);
        // Sixteen lanes at a time; lanes at or beyond the layer's neurons give 0.
        for (int j = 0; j < neurons; j += Pad) {
            const Vec<Pad> d = Load<Pad>(delta + j);
            const Vec<Pad> yj = Load<Pad>(y + j);
            const Vec<Pad> d2 = d * d;
            const Vec<Pad> quotient = d2 / (1.0f - yj * yj);
            const Lanes inside = LaneIndex() + j < neurons;
            Store<Pad>(q + j, (inside & (d2 > 0.0f)) ? quotient : Vec<Pad>{});
            Store<Pad>(squares + j, inside ? d2 : Vec<Pad>{});
        }
        for (int j = 0; j < neurons; ++j) {
            a += q[j];
            c += squares[j];
        }
        if (NormsFresh) {
            b = InputNorm[l];   // summed by the forward pass over these same inputs
        } else {
            for (int k = 0; k < inputs; ++k) b += x[k] * x[k];
        }
        // eta = A / ((1 + B) * C)
        eta = c > 0.0f ? a / ((1.0f + b) * c) : 0.0f;
        if (!ConstStep) eta = eta * Step;
    }
    if (Scaled[l].empty()) return;   // no weights in this layer
    // e_j = eta * Delta[l][j], padding 0
    float* e = Scaled[l].data();
    for (int j = 0; j < neurons; j += Pad) {
        const Vec<Pad> scaled = eta * Load<Pad>(delta + j);
        Store<Pad>(e + j, LaneIndex() + j < neurons ? scaled : Vec<Pad>{});
    }
}

void CMLP::UpdateWeights() {
    // A second update without a forward pass in between: the first one lands now (with a
    // held one before it). A held update alone may wait for the next sweep.
    if (Pending != 0) ApplyPending();
    // Only the SetInput of this step may be trusted: a subclass's SetInput may not set it.
    const float* source = InputSource;
    InputSource = nullptr;
    RowsFollowed = 0;
    FuseRows = 1;
    Backward();
    FuseRows = 0;
    const unsigned followed = RowsFollowed;
    RowsFollowed = 0;
    for (int l = 1; l <= LastLayer; ++l) {
        const unsigned bit = 1u << l;
        if (!(followed & bit)) PrepareStep(l);
        const int neurons = Sizes[l];
        const int inputs = Sizes[l - 1];
        if (neurons == 0 || inputs == 0) continue;
        const float* x = l == 1 ? InputValues() : Outputs[l - 1];
        const float* e = Scaled[l].data();

        // column copy: W[k][j] -= e_j * x_k, one lane per neuron j. Inside a learning loop it
        // waits for the next forward pass, which reads these weights anyway.
        if (DeferRows) {
            // The inputs must outlive the next SetInput. Inside CMLP::Learn the input vector
            // in the sample set stays as it is until then, so it is used where it is.
            if (l == 1 && source != nullptr && LearningInPlace) {
                PendingFrom[l] = source;
            } else {
                std::memcpy(PendingInput[l].data(), x, static_cast<std::size_t>(inputs) * sizeof(float));
                PendingFrom[l] = PendingInput[l].data();
            }
            Pending |= bit;
        } else {
            Update(ColumnBlock[l].data(), ColumnStride[l], inputs, ColumnStride[l], e, x);
        }
        if (followed & bit) continue;   // the rows moved during Backward
        if (l == 1 && DeferRows) {
            FirstRowsStale = 1;
            continue;
        }
        // rows: W[j][k] -= e_j * x_k
        for (int j = 0; j < neurons; ++j) {
            float* row = Weights[l][j];
            const float ej = e[j];
            for (int k = 0; k < inputs; ++k) row[k] = row[k] - ej * x[k];
        }
    }
}

float CMLP::SampleError(int classIndex, int sample) {
    SetInput(classIndex, sample);
    Forward();
    OutputError();
    // E = 0.5 * sum_j Delta[last][j]^2
    float sum = 0.0f;
    for (int j = 0; j < Sizes[LastLayer]; ++j) sum += Delta[LastLayer][j] * Delta[LastLayer][j];
    return 0.5f * sum;
}

float CMLP::MeanError(int mark) {
    const CFaceDB* db = TheFaceDB;
    if (db == nullptr) return 0.0f;
    int count = 0;
    for (int c = 0; c < db->ClassCount && c < MaxClasses; ++c) count += db->Classes[c].SampleCount;
    float total = 0.0f;
    for (int c = 0; c < db->ClassCount && c < MaxClasses; ++c)
        for (int s = 0; s < db->Classes[c].SampleCount && s < MaxSamples; ++s) {
            if (db->Classes[c].Samples[s].Training == mark)
                total += SampleError(c, s);
            else
                --count;
        }
    // No image of the mark: no error to average.
    return count > 0 ? total / static_cast<float>(count) : 0.0f;
}

void CMLP::ForgetNorms() {
    const std::size_t images = static_cast<std::size_t>(MaxClasses) * MaxSamples;
    if (NormOf.size() != images) NormOf.assign(images, 0.0f);
    NormKnown.assign(images, 0);
    NormSet = Inputs;
    NormGeneration = Inputs != nullptr ? Inputs->Generation : 0;
}

void CMLP::CheckNorms() {
    if (NormSet != Inputs || (Inputs != nullptr && NormGeneration != Inputs->Generation)) ForgetNorms();
}

bool CMLP::Learn(int loops) {
    Step = StepFrom;
    StoppedAfterLoop = 0;
    if (loops <= 0) return true;
    CFaceDB* db = TheFaceDB;
    DeferFirstRows deferRows(*this);
    ForgetNorms();
    for (int n = 0; n < loops; ++n) {
        // The hooks see, and may use, the network as it is outside Learn.
        SyncFirstRows();
        LearningInPlace = 0;
        if (TitleHook) TitleHook(std::to_string(n + 1) + "/" + std::to_string(loops));
        Status("Learning all loop " + std::to_string(n + 1) + " ...");
        if (TrainingProgressHook) TrainingProgressHook(n, loops);
        if (n > 0 && StopAsked()) {
            StoppedAfterLoop = n;
            return true;
        }
        CheckNorms();   // a hook may have changed the input set
        LearningInPlace = 1;
        if (db == nullptr) continue;
        db->ShuffleTrainingOrder();
        // Step falls linearly from StepFrom - StepTo to (StepFrom - StepTo) / loops
        if (!ConstStep) Step = static_cast<float>(loops - n) * (StepFrom - StepTo) / static_cast<float>(loops);
        const int images = db->ImageCount < MaxImages ? db->ImageCount : MaxImages;
        for (int i = 0; i < images; ++i) {
            const int c = db->TrainingOrder[i].Class;
            const int s = db->TrainingOrder[i].Sample;
            if (c < 0 || c >= db->ClassCount || c >= MaxClasses || s < 0 || s >= db->Classes[c].SampleCount ||
                s >= MaxSamples)
                continue;
            const SampleRecord& sample = db->Classes[c].Samples[s];
            if (!sample.Training) continue;
            if (sample.Mirrored && !UseMirrorImages) continue;
            if (db->Classes[c].Negative && !UseNegativeClasses) continue;
            SetInput(c, s);
            Forward();
            if (NeedsInit()) return false;   // Init refused: its status text stays
            UpdateWeights();
            PrefetchInput(db, i + 1);
        }
    }
    return true;
}

void CMLP::PrefetchInput(const CFaceDB* db, int i) const {
    if (i >= db->ImageCount || i >= MaxImages || Inputs == nullptr) return;
    const int c = db->TrainingOrder[i].Class;
    const int s = db->TrainingOrder[i].Sample;
    if (c < 0 || c >= MaxClasses || s < 0 || s >= MaxSamples) return;
    const float* v = Inputs->Vectors[c][s];
    if (v == nullptr) return;
    // Asks the cache for the next image's input while this one's update is still being stored.
    const int n = Sizes[0] < Inputs->VectorLength ? Sizes[0] : Inputs->VectorLength;
    for (int k = 0; k < n; k += 16) __builtin_prefetch(v + k);
}

bool CMLP::Decide() {
    int n = TheFaceDB != nullptr ? TheFaceDB->ClassCount : 0;
    if (n > MaxNeurons) n = MaxNeurons;
    Winner = 0;
    if (n <= 0) {
        // Nothing to recognise: the answer is maximally uncertain and rejected.
        Uncertainty = 1.0f;
        Rejected = 1;
        return true;
    }
    const float* y = Outputs[LastLayer];
    for (int i = 0; i < n; ++i)
        if (y[i] > y[Winner]) Winner = i;
    // U = sum_i (t_i - y_i)^2, S = sum_i (high - low)^2
    float u = 0.0f, s = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float span = TargetHigh - TargetLow;
        s += span * span;
        const float t = i == Winner ? TargetHigh : TargetLow;
        u += (t - y[i]) * (t - y[i]);
    }
    Uncertainty = s > 0.0f ? static_cast<float>(std::sqrt(static_cast<double>(u)) / std::sqrt(static_cast<double>(s)))
                           : 0.0f;
    Rejected = Uncertainty > RejectThreshold ? 1 : 0;
    return Rejected != 0;
}

long long CMLP::ConnectionCount() const {
    long long count = 0;
    for (int l = 1; l <= LastLayer && l < MaxLayers; ++l)
        count += static_cast<long long>(Sizes[l]) * static_cast<long long>(Sizes[l - 1]);
    return count;
}

float DrawInitialWeight(bool gauss, float range, float width) {
    if (gauss) {
        const int r = Random15();
        const float s = (Random15() & 1) ? 1.0f : -1.0f;
        const float q = static_cast<float>(r) / (32767.0f * width);
        return static_cast<float>(s * range * std::exp(-0.5 * std::sqrt(static_cast<double>(q))));
    }
    const float s = (Random15() & 1) ? 1.0f : -1.0f;
    const int r = Random15();
    return static_cast<float>(r) * (s * range) / 32767.0f;
}
