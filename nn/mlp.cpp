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

// One sweep over B * W neurons of a matrix stored input by input (m[k * stride + j] weighs
// input k of neuron j), k ascending:
//   Apply:  first m[k][j] -= e[j] * xp[k] (an update left pending by the previous step);
//   out[j] = sum_k in[k] * m[k][j] with the weights as they are after that;
//   Follow: afterwards m[k][j] -= f[k] * y[j] (this step's update of a matrix the sum reads
//           before the update, as the error terms read the weights of the next layer);
//   Norm:   *norm = sum_k in[k]^2, a scalar chain beside the lanes.
// The accumulators are named so that they stay in registers.
template <int W, int B, bool Apply, bool Follow, bool Norm>
void Sweep(float* m, int stride, const float* in, int count, float* out, const float* e, const float* xp,
           const float* f, const float* y, float* norm) {
    static_assert(B >= 1 && B <= 4);
    using V = Vec<W>;
    V a0 = {}, a1 = {}, a2 = {}, a3 = {};
    V e0 = {}, e1 = {}, e2 = {}, e3 = {};
    V y0 = {}, y1 = {}, y2 = {}, y3 = {};
    if constexpr (Apply) {
        e0 = Load<W>(e);
        if constexpr (B > 1) e1 = Load<W>(e + W);
        if constexpr (B > 2) e2 = Load<W>(e + 2 * W);
        if constexpr (B > 3) e3 = Load<W>(e + 3 * W);
    }
    if constexpr (Follow) {
        y0 = Load<W>(y);
        if constexpr (B > 1) y1 = Load<W>(y + W);
        if constexpr (B > 2) y2 = Load<W>(y + 2 * W);
        if constexpr (B > 3) y3 = Load<W>(y + 3 * W);
    }
    float b = 0.0f;
    for (int k = 0; k < count; ++k) {
        float* col = m + At(k, stride);
        const V x = Splat<W>(in[k]);
        V w0 = Load<W>(col), w1 = {}, w2 = {}, w3 = {};
        if constexpr (B > 1) w1 = Load<W>(col + W);
        if constexpr (B > 2) w2 = Load<W>(col + 2 * W);
        if constexpr (B > 3) w3 = Load<W>(col + 3 * W);
        if constexpr (Apply) {
            const V p = Splat<W>(xp[k]);
            w0 = w0 - e0 * p;
            if constexpr (B > 1) w1 = w1 - e1 * p;
            if constexpr (B > 2) w2 = w2 - e2 * p;
            if constexpr (B > 3) w3 = w3 - e3 * p;
        }
        a0 = a0 + x * w0;
        if constexpr (B > 1) a1 = a1 + x * w1;
        if constexpr (B > 2) a2 = a2 + x * w2;
        if constexpr (B > 3) a3 = a3 + x * w3;
        if constexpr (Follow) {
            const V g = Splat<W>(f[k]);
            w0 = w0 - g * y0;
            if constexpr (B > 1) w1 = w1 - g * y1;
            if constexpr (B > 2) w2 = w2 - g * y2;
            if constexpr (B > 3) w3 = w3 - g * y3;
        }
        if constexpr (Apply || Follow) {
            Store<W>(col, w0);
            if constexpr (B > 1) Store<W>(col + W, w1);
            if constexpr (B > 2) Store<W>(col + 2 * W, w2);
            if constexpr (B > 3) Store<W>(col + 3 * W, w3);
        }
        if constexpr (Norm) b = b + in[k] * in[k];
    }
    Store<W>(out, a0);
    if constexpr (B > 1) Store<W>(out + W, a1);
    if constexpr (B > 2) Store<W>(out + 2 * W, a2);
    if constexpr (B > 3) Store<W>(out + 3 * W, a3);
    if constexpr (Norm) *norm = b;
}

template <int W, int B, bool Apply, bool Follow>
void SweepGroup(float* m, int stride, const float* in, int count, int j, float* out, const float* e,
                const float* xp, const float* f, const float* y, float* norm) {
    const float* ej = Apply ? e + j : nullptr;
    const float* yj = Follow ? y + j : nullptr;
    if (j == 0 && norm != nullptr)
        Sweep<W, B, Apply, Follow, true>(m + j, stride, in, count, out + j, ej, xp, f, yj, norm);
    else
        Sweep<W, B, Apply, Follow, false>(m + j, stride, in, count, out + j, ej, xp, f, yj, norm);
}

// Sweep over neurons 0..width-1 (width a multiple of Pad), four blocks of W lanes at a time.
template <int W, bool Apply, bool Follow>
void SweepAll(float* m, int stride, const float* in, int count, int width, float* out, const float* e,
              const float* xp, const float* f, const float* y, float* norm) {
    int j = 0;
    for (; j + 4 * W <= width; j += 4 * W) SweepGroup<W, 4, Apply, Follow>(m, stride, in, count, j, out, e, xp, f, y, norm);
    switch ((width - j) / W) {
        case 3: SweepGroup<W, 3, Apply, Follow>(m, stride, in, count, j, out, e, xp, f, y, norm); break;
        case 2: SweepGroup<W, 2, Apply, Follow>(m, stride, in, count, j, out, e, xp, f, y, norm); break;
        case 1: SweepGroup<W, 1, Apply, Follow>(m, stride, in, count, j, out, e, xp, f, y, norm); break;
        default: break;
    }
}

template <bool Apply, bool Follow>
void SweepLanes(float* m, int stride, const float* in, int count, int width, float* out, const float* e,
                const float* xp, const float* f, const float* y, float* norm) {
    switch (CurrentKernelLanes()) {
        case 16: SweepAll<16, Apply, Follow>(m, stride, in, count, width, out, e, xp, f, y, norm); break;
        case 8: SweepAll<8, Apply, Follow>(m, stride, in, count, width, out, e, xp, f, y, norm); break;
        default: SweepAll<1, Apply, Follow>(m, stride, in, count, width, out, e, xp, f, y, norm); break;
    }
}

// out[j] = sum_k in[k] * m[k * stride + j], k ascending; with e, first m[k][j] -= e[j] * xp[k];
// with norm, *norm = sum_k in[k]^2.
void SumAfterUpdate(float* m, int stride, const float* in, int count, int width, float* out, const float* e,
                    const float* xp, float* norm) {
    if (e != nullptr)
        SweepLanes<true, false>(m, stride, in, count, width, out, e, xp, nullptr, nullptr, norm);
    else
        SweepLanes<false, false>(m, stride, in, count, width, out, nullptr, nullptr, nullptr, nullptr, norm);
}

// out[j] = sum_k in[k] * m[k * stride + j], k ascending; with f, afterwards m[k][j] -= f[k] * y[j].
void SumBeforeUpdate(float* m, int stride, const float* in, int count, int width, float* out, const float* f,
                     const float* y) {
    if (f != nullptr)
        SweepLanes<false, true>(m, stride, in, count, width, out, nullptr, nullptr, f, y, nullptr);
    else
        SweepLanes<false, false>(m, stride, in, count, width, out, nullptr, nullptr, nullptr, nullptr, nullptr);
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
        std::vector<float>().swap(RowBlock[l]);
        std::vector<float>().swap(ColumnBlock[l]);
        std::vector<float>().swap(Scaled[l]);
        std::vector<float>().swap(PendingInput[l]);
        RowStride[l] = 0;
        ColumnStride[l] = 0;
        Sizes[l] = 0;
    }
    FirstRowsStale = 0;
    Pending = 0;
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
    // Weights[1][j][k] = cols[k * stride + j]
    for (int j = 0; j < Sizes[1]; ++j) {
        float* row = Weights[1][j];
        for (int k = 0; k < Sizes[0]; ++k) row[k] = cols[static_cast<std::size_t>(k) * static_cast<std::size_t>(stride) + j];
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
            SumAfterUpdate(ColumnBlock[l].data(), width, l == 1 ? InputValues() : Outputs[l - 1], Sizes[l - 1], width, out,
                           pending ? Scaled[l].data() : nullptr, PendingFrom[l], known ? nullptr : &InputNorm[l]);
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
        SumBeforeUpdate(RowBlock[l + 1].data(), RowStride[l + 1], Delta[l + 1], Sizes[l + 1], width, delta, follow,
                        Outputs[l]);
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
    // A second update without a forward pass in between: the first one lands now.
    ApplyPending();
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
    LearningInPlace = 1;
    ForgetNorms();
    for (int n = 0; n < loops; ++n) {
        SyncFirstRows();
        if (TitleHook) TitleHook(std::to_string(n + 1) + "/" + std::to_string(loops));
        Status("Learning all loop " + std::to_string(n + 1) + " ...");
        if (TrainingProgressHook) TrainingProgressHook(n, loops);
        if (n > 0 && StopAsked()) {
            StoppedAfterLoop = n;
            return true;
        }
        CheckNorms();   // a hook may have changed the input set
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
