#include "nn/mlp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

#include "facedb/face_db.h"
#include "facedb/random.h"
#include "nn/sweep.h"
#include "nn/vector_tanh.h"

namespace {

// The forward sweep of layer 1 in a training is split between two threads from this many
// lanes times inputs on: there a sweep takes several microseconds, long enough to pay for the
// two hand-offs of every sample; below it one thread is as fast.
constexpr long long SplitFrom = 1LL << 17;

}  // namespace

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
        AlignedFloats().swap(HeldScaled[l]);
        AlignedFloats().swap(HeldInput[l]);
        AlignedFloats().swap(RowsHeldScaled[l]);
        AlignedFloats().swap(RowsHeldInput[l]);
        RowStride[l] = 0;
        ColumnStride[l] = 0;
        Sizes[l] = 0;
    }
    FirstRowsStale = 0;
    Pending = 0;
    RowsPending = 0;
    Held = 0;
    RowsHeld = 0;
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
    RowsPending = 0;
    Held = 0;
    RowsHeld = 0;
    NormsFresh = 0;
    std::fill(NormKnown.begin(), NormKnown.end(), 0);   // the input width may have changed
    for (int i = 1; i < MaxLayers; ++i) {
        const std::size_t used = static_cast<std::size_t>(PadLanes(Sizes[i]));
        std::memset(Outputs[i], 0, used * sizeof(float));
        std::memset(Delta[i], 0, used * sizeof(float));
    }
    int widest = 0;
    for (int i = 1; i < MaxLayers; ++i) widest = Sizes[i] > widest ? Sizes[i] : widest;
    Terms.assign(2 * static_cast<std::size_t>(PadLanes(widest)), 0.0f);
    for (int l = 1; l < MaxLayers; ++l) {
        Weights[l] = LayerRows{};
        RowBlock[l].clear();
        ColumnBlock[l].clear();
        Scaled[l].clear();
        PendingInput[l].clear();
        HeldScaled[l].clear();
        HeldInput[l].clear();
        RowsHeldScaled[l].clear();
        RowsHeldInput[l].clear();
        RowStride[l] = 0;
        ColumnStride[l] = 0;
        PanelLane[l] = 0;
        if (Sizes[l - 1] == 0) continue;
        RowStride[l] = PadLanes(Sizes[l - 1]);
        ColumnStride[l] = PadLanes(Sizes[l]);
        // A first layer large enough for two threads: whole groups of 16 lanes, in two panels
        // when a training may use two threads.
        if (l == 1 && LargeFirstLayer()) {
            ColumnStride[l] = PadWide(Sizes[l]);
            PanelLane[l] = FirstLayerPanels();
        }
        const std::size_t rows = static_cast<std::size_t>(Sizes[l]);
        RowBlock[l].assign(rows * static_cast<std::size_t>(RowStride[l]), 0.0f);
        ColumnBlock[l].assign(At(Sizes[l - 1], ColumnStride[l]), 0.0f);
        Scaled[l].assign(static_cast<std::size_t>(ColumnStride[l]), 0.0f);
        PendingInput[l].assign(static_cast<std::size_t>(RowStride[l]), 0.0f);
        if (l == 1 || WideLayer(l)) {
            HeldScaled[l].assign(Scaled[l].size(), 0.0f);
            HeldInput[l].assign(PendingInput[l].size(), 0.0f);
        }
        if (l >= 2 && WideLayer(l)) {
            RowsHeldScaled[l].assign(Scaled[l].size(), 0.0f);
            RowsHeldInput[l].assign(PendingInput[l].size(), 0.0f);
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
    RowsPending = 0;
    Held = 0;
    RowsHeld = 0;
    FirstRowsStale = 0;
    for (int l = 1; l < MaxLayers; ++l) RefillColumns(l);
}

void CMLP::RefillColumns(int l) {
    if (ColumnBlock[l].empty()) return;
    for (int p = 0; p < ColumnPanels(l); ++p) {
        const Panel panel = ColumnPanel(l, p);
        // m[k * stride + j - from] = Weights[l][j][k], padding 0
        for (int k = 0; k < Sizes[l - 1]; ++k) {
            float* col = panel.M + At(k, panel.Stride) - panel.From;
            for (int j = panel.From; j < panel.From + panel.Stride; ++j) col[j] = j < Sizes[l] ? Weights[l][j][k] : 0.0f;
        }
    }
}

CMLP::Panel CMLP::ColumnPanel(int l, int p) {
    const int split = PanelLane[l];
    if (p == 0) return {ColumnBlock[l].data(), split > 0 ? split : ColumnStride[l], 0};
    return {ColumnBlock[l].data() + At(Sizes[l - 1], split), ColumnStride[l] - split, split};
}

void CMLP::UpdateColumns(int l, const float* e, const float* x) {
    for (int p = 0; p < ColumnPanels(l); ++p) {
        const Panel panel = ColumnPanel(l, p);
        UpdateLines(panel.M, panel.Stride, Sizes[l - 1], panel.Stride, e + panel.From, x);
    }
}

void CMLP::ApplyPending() {
    for (int l = 1; l < MaxLayers && (Pending | Held) != 0; ++l) {
        const unsigned bit = 1u << l;
        if (Held & bit) UpdateColumns(l, HeldScaled[l].data(), HeldFrom[l]);
        if (Pending & bit) UpdateColumns(l, Scaled[l].data(), PendingFrom[l]);
        Held &= ~bit;
        Pending &= ~bit;
    }
}

void CMLP::LandRows(int l) {
    // W[l][k][j] -= e_k * x_j: lane j, line k; the held update first
    const unsigned bit = 1u << l;
    if (RowsHeld & bit)
        UpdateLines(RowBlock[l].data(), RowStride[l], Sizes[l], RowStride[l], RowsHeldInput[l].data(),
                    RowsHeldScaled[l].data());
    if (RowsPending & bit)
        UpdateLines(RowBlock[l].data(), RowStride[l], Sizes[l], RowStride[l], PendingFrom[l], Scaled[l].data());
    RowsHeld &= ~bit;
    RowsPending &= ~bit;
}

bool CMLP::WideLayer(int l) const {
    // The column copy and the rows together beyond 8192 floats (32 KB): more than the first
    // level cache keeps beside everything else a step reads.
    const long long floats = static_cast<long long>(Sizes[l - 1]) * ColumnStride[l] + static_cast<long long>(Sizes[l]) * RowStride[l];
    return floats > 8192;
}

void CMLP::SyncRows() {
    if (FirstRowsStale && !ColumnBlock[1].empty()) {
        // Layer 1: its held and pending updates land in the column copy, which is copied into
        // the rows in the same pass.
        const float* held = (Held & 2u) ? HeldScaled[1].data() : nullptr;
        const float* pending = (Pending & 2u) ? Scaled[1].data() : nullptr;
        for (int p = 0; p < ColumnPanels(1); ++p) {
            const Panel panel = ColumnPanel(1, p);
            LandAndTranspose(panel.M, panel.Stride, Sizes[0], panel.Stride, held != nullptr ? held + panel.From : nullptr,
                             HeldFrom[1], pending != nullptr ? pending + panel.From : nullptr, PendingFrom[1],
                             RowBlock[1].data(), RowStride[1], Sizes[1], panel.From);
        }
        Held &= ~2u;
        Pending &= ~2u;
    }
    FirstRowsStale = 0;
    ApplyPending();
    for (int l = 2; l < MaxLayers && (RowsPending | RowsHeld) != 0; ++l)
        if ((RowsPending | RowsHeld) & (1u << l)) LandRows(l);
    if (DeferredInput != nullptr) {
        std::memcpy(Outputs[0], DeferredInput, static_cast<std::size_t>(DeferredLength) * sizeof(float));
        DeferredInput = nullptr;
    }
}

bool CMLP::LargeFirstLayer() const {
    const int wide = PadWide(Sizes[1]);
    return Sizes[0] > 0 && wide >= 32 && static_cast<long long>(Sizes[0]) * wide >= SplitFrom;
}

int CMLP::FirstLayerPanels() const { return Threads >= 2 && LargeFirstLayer() ? 16 * (PadWide(Sizes[1]) / 32) : 0; }

int CMLP::SplitLane() const { return DeferRows && Helper != nullptr ? PanelLane[1] : 0; }

void CMLP::PrepareHelper() {
    SplitAt = 0;
    if (ColumnBlock[1].empty()) return;   // Forward initialises the network and its layout
    // Threads may have changed since the layout was chosen: outside Learn the rows are current,
    // so the column copy is laid out again from them.
    const int panels = FirstLayerPanels();
    if (panels != PanelLane[1]) {
        PanelLane[1] = panels;
        RefillColumns(1);   // the rows hold every update: nothing is pending any more
        Held &= ~2u;
        Pending &= ~2u;
    }
    if (Helper != nullptr || panels == 0) return;
    try {
        Helper = std::make_unique<SweepHelper>();
    } catch (const std::system_error&) {
        // No second thread to be had: the training runs on one, with the same result.
        PanelLane[1] = 0;
        RefillColumns(1);
        Held &= ~2u;
        Pending &= ~2u;
    }
}

bool CMLP::HoldingPays() const {
    if (ColumnBlock[1].empty()) return false;   // Forward initialises the network first
    return HeldUpdates(Sizes[0], SplitLane() > 0 ? PanelLane[1] : ColumnStride[1]);
}

void CMLP::SetInput(int classIndex, int sample) {
    CurClass = classIndex;
    CurSample = sample;
    NormsFresh = 0;
    const CClassSet<float>* set = Inputs;
    int n = set != nullptr ? set->VectorLength : 0;
    if (n < 0) n = 0;
    if (n > MaxNeurons) n = MaxNeurons;
    const float* v = set != nullptr ? set->At(classIndex, sample) : nullptr;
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
            const bool keep = l == 1 && LearningInPlace && InputSource != nullptr && Inputs != nullptr &&
                              Inputs->At(CurClass, CurSample) != nullptr &&
                              Inputs->SlotIndex(CurClass, CurSample) < NormKnown.size();
            const std::size_t image = keep ? Inputs->SlotIndex(CurClass, CurSample) : 0;
            const bool known = keep && NormKnown[image];
            if (known) InputNorm[l] = NormOf[image];
            SweepArgs g;
            g.M = ColumnBlock[l].data();
            g.Stride = ColumnPanel(l, 0).Stride;
            g.In = l == 1 ? InputValues() : Outputs[l - 1];
            g.Count = Sizes[l - 1];
            g.Out = out;
            g.Norm = known ? nullptr : &InputNorm[l];
            int mode = ReadOnly;
            const unsigned bit = 1u << l;
            if (Held & bit) {
                // The held update first, then the last step's one; memory catches up.
                g.E = HeldScaled[l].data();
                g.Xp = HeldFrom[l];
                mode = ApplyOne;
                if (pending) {
                    g.E2 = Scaled[l].data();
                    g.Xq = PendingFrom[l];
                    mode = ApplyTwo;
                }
                Held &= ~bit;
            } else if (pending && Holding && (l == 1 ? LearningInPlace != 0 : DeferRows && WideLayer(l))) {
                // Layer 1 inside a learning loop, or a wide layer inside Learn: the update is
                // used and held, and lands with the next one (or at the latest when the loop
                // ends). The rows of a layer >= 2 still need it in this step's backward pass, so
                // there it is copied rather than moved.
                if (l == 1) {
                    std::swap(Scaled[1], HeldScaled[1]);
                    if (PendingFrom[1] == PendingInput[1].data()) std::swap(PendingInput[1], HeldInput[1]);
                    HeldFrom[1] = PendingFrom[1];
                } else {
                    std::memcpy(HeldScaled[l].data(), Scaled[l].data(), Scaled[l].size() * sizeof(float));
                    std::memcpy(HeldInput[l].data(), PendingFrom[l], static_cast<std::size_t>(Sizes[l - 1]) * sizeof(float));
                    HeldFrom[l] = HeldInput[l].data();
                }
                Held |= bit;
                g.E = HeldScaled[l].data();
                g.Xp = HeldFrom[l];
                mode = ApplyHeld;
            } else if (pending) {
                g.E = Scaled[l].data();
                g.Xp = PendingFrom[l];
                mode = ApplyOne;
            }
            if (ColumnPanels(l) == 1) {
                SweepNeurons(mode, g, 0, width);
            } else {
                // The second panel: its own lines, the lanes from its first on.
                const Panel second = ColumnPanel(l, 1);
                SweepArgs h = g;
                h.M = second.M;
                h.Stride = second.Stride;
                h.Out = g.Out + second.From;
                if (h.E != nullptr) h.E += second.From;
                if (h.E2 != nullptr) h.E2 += second.From;
                h.Norm = nullptr;
                if (SplitLane() > 0) {
                    Helper->SweepSplit(mode, g, g.Stride, h, h.Stride);
                    SplitAt = second.From;
                } else {
                    SweepNeurons(mode, g, 0, g.Stride);
                    SweepNeurons(mode, h, 0, h.Stride);
                }
            }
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
    // The terms of a layer's adaptive step are summed beside the backward sweep over its rows;
    // they are made in the pass that puts its error terms through the slope.
    const bool sumSteps = SumSteps && AdaptStep;
    // Delta[last][j] *= 1 - y_j^2
    if (sumSteps && last >= 2)
        SlopeAndTerms(Delta[last], Outputs[last], Sizes[last], Terms.data());
    else
        ApplySlope(Delta[last], Outputs[last], Sizes[last]);
    StepSummed = 0;
    for (int l = last - 1; l >= 1; --l) {
        float* delta = Delta[l];
        const int width = PadLanes(Sizes[l]);
        if (Sizes[l + 1] == 0 || Weights[l + 1][0] == nullptr) {
            for (int j = 0; j < Sizes[l]; ++j) delta[j] = 0.0f;
            if (sumSteps && l >= 2) StepTerms(delta, Outputs[l], Sizes[l], Terms.data());
            continue;
        }
        // sum_j = sum_k Delta[l+1][k] * Weights[l+1][k][j], k ascending, one lane per neuron j,
        // after the update of these rows left pending by the last step
        SweepArgs g;
        g.M = RowBlock[l + 1].data();
        g.Stride = RowStride[l + 1];
        g.In = Delta[l + 1];
        g.Count = Sizes[l + 1];
        g.Out = delta;
        int mode = ReadOnly;
        const unsigned bit = 1u << (l + 1);
        // W[l+1][k][j] -= e_k * x_j: lane j, line k; held as the column copy is held
        if (RowsHeld & bit) {
            g.E = RowsHeldInput[l + 1].data();
            g.Xp = RowsHeldScaled[l + 1].data();
            mode = ApplyOne;
            if (RowsPending & bit) {
                g.E2 = PendingFrom[l + 1];
                g.Xq = Scaled[l + 1].data();
                mode = ApplyTwo;
            }
        } else if (Holding && (RowsPending & bit) && DeferRows && WideLayer(l + 1)) {
            std::memcpy(RowsHeldInput[l + 1].data(), PendingFrom[l + 1], PendingInput[l + 1].size() * sizeof(float));
            std::memcpy(RowsHeldScaled[l + 1].data(), Scaled[l + 1].data(), Scaled[l + 1].size() * sizeof(float));
            RowsHeld |= bit;
            g.E = RowsHeldInput[l + 1].data();
            g.Xp = RowsHeldScaled[l + 1].data();
            mode = ApplyHeld;
        } else if (RowsPending & bit) {
            g.E = PendingFrom[l + 1];
            g.Xp = Scaled[l + 1].data();
            mode = ApplyOne;
        }
        if (mode != ApplyHeld) RowsHeld &= ~bit;
        RowsPending &= ~bit;
        if (sumSteps) {
            // Beside the lanes, A and C of layer l+1's step over its neurons k, in order.
            g.Terms = Terms.data();
            g.SumA = &StepA[l + 1];
            g.SumC = &StepC[l + 1];
            StepSummed |= 1u << (l + 1);
        }
        SweepNeurons(mode, g, 0, width);
        // Delta[l][j] = (1 - y_j^2) * sum_j; the terms of layer l for the next sweep
        if (sumSteps && l >= 2)
            SlopeAndTerms(delta, Outputs[l], Sizes[l], Terms.data());
        else
            ApplySlope(delta, Outputs[l], Sizes[l]);
    }
}

void CMLP::PrepareStep(int l) {
    const int neurons = Sizes[l];
    const int inputs = Sizes[l - 1];
    const float* delta = Delta[l];
    const float* x = l == 1 ? InputValues() : Outputs[l - 1];
    float eta = Step;
    if (AdaptStep) {
        // A = sum_j d^2 / (1 - y^2) over d^2 > 0; C = sum_j d^2; B = sum_k x_k^2
        // The quotients are independent (computed side by side into Terms); the sums run in
        // order. Adding the +0 of a skipped term leaves a sum of non-negative terms as it was.
        float a = 0.0f, c = 0.0f, b = 0.0f;
        if (StepSummed & (1u << l)) {
            a = StepA[l];   // summed beside the backward sweep over this layer's rows
            c = StepC[l];
        } else {
            const float* pairs = Terms.data();
            StepTerms(delta, Outputs[l], neurons, Terms.data());
            for (int j = 0; j < neurons; ++j) {
                a += pairs[2 * j];
                c += pairs[2 * j + 1];
            }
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
    ScaleErrors(eta, delta, neurons, Scaled[l].data());
}

void CMLP::UpdateWeights() {
    // A second update without a forward pass in between: the first one lands now (with a
    // held one before it). A held update alone may wait for the next sweep. The rows take
    // theirs in the backward sweep below.
    if (Pending != 0) ApplyPending();
    // Only the SetInput of this step may be trusted: a subclass's SetInput may not set it.
    const float* source = InputSource;
    InputSource = nullptr;
    SumSteps = 1;
    Backward();
    SumSteps = 0;
    for (int l = 1; l <= LastLayer; ++l) {
        if (RowsPending & (1u << l)) LandRows(l);   // rows the backward pass did not read
        PrepareStep(l);
        const int neurons = Sizes[l];
        const int inputs = Sizes[l - 1];
        if (neurons == 0 || inputs == 0) continue;
        const float* x = l == 1 ? InputValues() : Outputs[l - 1];
        const float* e = Scaled[l].data();
        if (DeferRows) {
            // Inside a learning loop the update waits for the next sweeps over these weights,
            // which read them anyway. Its inputs must outlive the next SetInput: inside
            // CMLP::Learn the input vector in the sample set stays as it is until then, so it
            // is used where it is.
            if (l == 1 && source != nullptr && LearningInPlace) {
                PendingFrom[l] = source;
            } else {
                std::memcpy(PendingInput[l].data(), x, static_cast<std::size_t>(inputs) * sizeof(float));
                PendingFrom[l] = PendingInput[l].data();
            }
            Pending |= 1u << l;
            if (l == 1)
                FirstRowsStale = 1;
            else
                RowsPending |= 1u << l;
            continue;
        }
        // column copy: W[k][j] -= e_j * x_k, one lane per neuron j
        UpdateColumns(l, e, x);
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
    for (int c = 0; c < db->ClassCount; ++c) count += db->Classes[c].SampleCount;
    float total = 0.0f;
    for (int c = 0; c < db->ClassCount; ++c)
        for (int s = 0; s < db->Classes[c].SampleCount; ++s) {
            if (db->Classes[c].Samples[s].Training == mark)
                total += SampleError(c, s);
            else
                --count;
        }
    // No image of the mark: no error to average.
    return count > 0 ? total / static_cast<float>(count) : 0.0f;
}

void CMLP::ForgetNorms() {
    const std::size_t images = Inputs != nullptr ? Inputs->SlotCount() : 0;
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
    DeferUpdates deferUpdates(*this);
    ForgetNorms();
    for (int n = 0; n < loops; ++n) {
        // The hooks see, and may use, the network as it is outside Learn.
        if (AnyHook()) SyncRows();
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
        const int images = std::min(db->ImageCount, static_cast<int>(db->TrainingOrder.size()));
        for (int i = 0; i < images; ++i) {
            const int c = db->TrainingOrder[i].Class;
            const int s = db->TrainingOrder[i].Sample;
            if (c < 0 || c >= db->ClassCount || s < 0 || s >= db->Classes[c].SampleCount) continue;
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
    if (i >= db->ImageCount || i >= static_cast<int>(db->TrainingOrder.size()) || Inputs == nullptr) return;
    const float* v = Inputs->At(db->TrainingOrder[i].Class, db->TrainingOrder[i].Sample);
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
