#include "nn/mlp.h"

#include <cmath>
#include <cstring>

#include "facedb/face_db.h"
#include "facedb/random.h"

namespace {

// Several neurons' sums side by side: one lane per neuron, each lane adding its own terms in
// ascending order, so every lane gives exactly the scalar sum. Plain multiply and add (no
// fused multiply-add: the build forbids contraction).
constexpr int Lanes = 8;
using Vec = float __attribute__((vector_size(Lanes * sizeof(float))));

inline Vec Load(const float* p) {
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store(float* p, Vec v) { std::memcpy(p, &v, sizeof v); }
inline Vec Splat(float x) { return Vec{x, x, x, x, x, x, x, x}; }

inline int RoundUp(int n) { return (n + Lanes - 1) / Lanes * Lanes; }

// out[j] = sum_k in[k] * cols[k * stride + j] for the Blocks * Lanes neurons starting at cols.
// The accumulators are named so that they stay in registers.
template <int Blocks>
void SumBlocks(const float* cols, int stride, const float* in, int count, float* out) {
    static_assert(Blocks >= 1 && Blocks <= 4);
    Vec a0 = {}, a1 = {}, a2 = {}, a3 = {};
    for (int k = 0; k < count; ++k) {
        const Vec x = Splat(in[k]);
        const float* col = cols + static_cast<std::size_t>(k) * static_cast<std::size_t>(stride);
        a0 = a0 + x * Load(col);
        if constexpr (Blocks > 1) a1 = a1 + x * Load(col + Lanes);
        if constexpr (Blocks > 2) a2 = a2 + x * Load(col + 2 * Lanes);
        if constexpr (Blocks > 3) a3 = a3 + x * Load(col + 3 * Lanes);
    }
    Store(out, a0);
    if constexpr (Blocks > 1) Store(out + Lanes, a1);
    if constexpr (Blocks > 2) Store(out + 2 * Lanes, a2);
    if constexpr (Blocks > 3) Store(out + 3 * Lanes, a3);
}

// out[j] = sum_k in[k] * m[k * stride + j] for j < width (width a multiple of Lanes, the
// matrix padded to it), four blocks of lanes at a time to keep the adders busy.
void SumColumns(const float* m, int stride, const float* in, int count, int width, float* out) {
    int j = 0;
    for (; j + 4 * Lanes <= width; j += 4 * Lanes) SumBlocks<4>(m + j, stride, in, count, out + j);
    switch ((width - j) / Lanes) {
        case 3: SumBlocks<3>(m + j, stride, in, count, out + j); break;
        case 2: SumBlocks<2>(m + j, stride, in, count, out + j); break;
        case 1: SumBlocks<1>(m + j, stride, in, count, out + j); break;
        default: break;
    }
}

}  // namespace

CMLP::CMLP() {
    std::memset(Weights, 0, sizeof(Weights));
    std::memset(Delta, 0, sizeof(Delta));
    std::memset(Outputs, 0, sizeof(Outputs));
    std::memset(ScaledDelta, 0, sizeof(ScaledDelta));
}

CMLP::~CMLP() { CMLP::FreeWeights(); }

void CMLP::FreeWeights() {
    for (int l = 1; l < MaxLayers; ++l) {
        for (int j = 0; j < Sizes[l] && j < MaxNeurons; ++j) Weights[l][j] = nullptr;
        std::vector<float>().swap(RowBlock[l]);
        std::vector<float>().swap(ColumnBlock[l]);
        RowStride[l] = 0;
        ColumnStride[l] = 0;
        Sizes[l] = 0;
    }
    FirstRowsStale = 0;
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
    for (int l = 1; l < MaxLayers; ++l) {
        for (int j = 0; j < MaxNeurons && Weights[l][j] != nullptr; ++j) Weights[l][j] = nullptr;
        RowBlock[l].clear();
        ColumnBlock[l].clear();
        RowStride[l] = 0;
        ColumnStride[l] = 0;
        if (Sizes[l - 1] == 0) continue;
        RowStride[l] = RoundUp(Sizes[l - 1]);
        ColumnStride[l] = RoundUp(Sizes[l]);
        const std::size_t rows = static_cast<std::size_t>(Sizes[l]);
        RowBlock[l].assign(rows * static_cast<std::size_t>(RowStride[l]), 0.0f);
        ColumnBlock[l].assign(static_cast<std::size_t>(Sizes[l - 1]) * static_cast<std::size_t>(ColumnStride[l]),
                              0.0f);
        for (int j = 0; j < Sizes[l]; ++j)
            Weights[l][j] = RowBlock[l].data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(RowStride[l]);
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
    Status(std::string("Cannot initialize ") + NetName + ": " + why);
    return false;
}

void CMLP::Init() {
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

void CMLP::SyncFirstRows() {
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
    const CClassSet<float>* set = Inputs;
    int n = set != nullptr ? set->VectorLength : 0;
    if (n < 0) n = 0;
    if (n > MaxNeurons) n = MaxNeurons;
    const float* v = nullptr;
    if (set != nullptr && classIndex >= 0 && classIndex < MaxClasses && sample >= 0 && sample < MaxSamples)
        v = set->Vectors[classIndex][sample];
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
        } else {
            // s_j = sum_k Outputs[l-1][k] * Weights[l][j][k], k ascending, one lane per neuron
            SumColumns(ColumnBlock[l].data(), width, Outputs[l - 1], Sizes[l - 1], width, out);
        }
        // Outputs[l][j] = tanh(s_j); the padding lanes hold sums of zero weights, 0
        for (int j = 0; j < Sizes[l]; ++j) out[j] = static_cast<float>(std::tanh(static_cast<double>(out[j])));
    }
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
        // sum_j = sum_k Delta[l+1][k] * Weights[l+1][k][j], k ascending, one lane per neuron j
        SumColumns(RowBlock[l + 1].data(), RowStride[l + 1], Delta[l + 1], Sizes[l + 1], width, delta);
        // Delta[l][j] = (1 - y_j^2) * sum_j
        for (int j = 0; j < width; j += Lanes) {
            const Vec y = Load(Outputs[l] + j);
            Store(delta + j, (Splat(1.0f) - y * y) * Load(delta + j));
        }
    }
}

void CMLP::UpdateWeights() {
    Backward();
    for (int l = 1; l <= LastLayer; ++l) {
        const int neurons = Sizes[l];
        const int inputs = Sizes[l - 1];
        const float* delta = Delta[l];
        const float* y = Outputs[l];
        const float* x = Outputs[l - 1];
        float eta = Step;
        if (AdaptStep) {
            // A = sum_j d^2 / (1 - y^2) over d^2 > 0; C = sum_j d^2; B = sum_k x_k^2
            float a = 0.0f, c = 0.0f, b = 0.0f;
            for (int j = 0; j < neurons; ++j) {
                const float d2 = delta[j] * delta[j];
                if (d2 > 0.0f) a += d2 / (1.0f - y[j] * y[j]);
                c += d2;
            }
            for (int k = 0; k < inputs; ++k) b += x[k] * x[k];
            // eta = A / ((1 + B) * C)
            eta = c > 0.0f ? a / ((1.0f + b) * c) : 0.0f;
            if (!ConstStep) eta = eta * Step;
        }
        if (neurons == 0 || inputs == 0) continue;

        // e_j = eta * Delta[l][j], padding 0
        const int width = ColumnStride[l];
        for (int j = 0; j < neurons; ++j) ScaledDelta[j] = eta * delta[j];
        for (int j = neurons; j < width; ++j) ScaledDelta[j] = 0.0f;

        // column copy: W[k][j] -= e_j * x_k, one lane per neuron j
        float* cols = ColumnBlock[l].data();
        for (int k = 0; k < inputs; ++k) {
            float* col = cols + static_cast<std::size_t>(k) * static_cast<std::size_t>(width);
            const Vec xk = Splat(x[k]);
            for (int j = 0; j < width; j += Lanes) Store(col + j, Load(col + j) - Load(ScaledDelta + j) * xk);
        }
        if (l == 1 && DeferRows) {
            FirstRowsStale = 1;
            continue;
        }
        // rows: W[j][k] -= e_j * x_k, lanes along the row
        for (int j = 0; j < neurons; ++j) {
            float* row = Weights[l][j];
            const float e = ScaledDelta[j];
            const Vec ej = Splat(e);
            int k = 0;
            for (; k + Lanes <= inputs; k += Lanes) Store(row + k, Load(row + k) - ej * Load(x + k));
            for (; k < inputs; ++k) row[k] = row[k] - e * x[k];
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

void CMLP::Learn(int loops) {
    Step = StepFrom;
    LearningStopped = false;
    LoopsDone = 0;
    if (loops <= 0) return;
    CFaceDB* db = TheFaceDB;
    DeferFirstRows deferRows(*this);
    for (int n = 0; n < loops; ++n) {
        SyncFirstRows();
        if (TitleHook) TitleHook(std::to_string(n + 1) + "/" + std::to_string(loops));
        Status("Learning all loop " + std::to_string(n + 1) + " ...");
        if (TrainingProgressHook) TrainingProgressHook(n, loops);
        if (StopRequestedHook && StopRequestedHook()) {
            LearningStopped = true;
            return;
        }
        LoopsDone = n + 1;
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
            if (NeedsInit()) return;   // Init refused: its status text stays
            UpdateWeights();
        }
    }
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
