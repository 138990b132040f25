#pragma once
// ReferenceMLP: the layered network written straight from its formulas, one scalar at a
// time, with weights as plain nested vectors. It is the yardstick the fast kernels of CMLP
// are checked against bit for bit (tests) and timed against (benchmarks); it is not used by
// the workbench.
//
// Requires: CopyFrom a ready CMLP (sizes and weights); input vectors of Sizes[0] floats.
// Ensures:  Forward, Backward and UpdateWeights compute exactly what CMLP's definitions say,
//           every sum in ascending index order with a float accumulator.

#include <cmath>
#include <cstring>
#include <vector>

#include "facedb/face_db.h"
#include "nn/mlp.h"

struct ReferenceMLP {
    int LayerCount = 0;
    std::vector<int> Sizes;
    std::vector<std::vector<std::vector<float>>> W;   // W[l][j][k], l >= 1
    std::vector<std::vector<float>> Out, Delta;
    bool AdaptStep = true;
    bool ConstStep = true;
    float Step = 1.0f;

    // Takes the sizes, weights and step flags of net.
    void CopyFrom(const CMLP& net) {
        LayerCount = net.LastLayer + 1;
        Sizes.assign(net.Sizes, net.Sizes + LayerCount);
        W.assign(LayerCount, {});
        Out.assign(LayerCount, {});
        Delta.assign(LayerCount, {});
        for (int l = 0; l < LayerCount; ++l) {
            Out[l].assign(Sizes[l], 0.0f);
            Delta[l].assign(Sizes[l], 0.0f);
        }
        for (int l = 1; l < LayerCount; ++l) {
            W[l].assign(Sizes[l], std::vector<float>(Sizes[l - 1], 0.0f));
            for (int j = 0; j < Sizes[l]; ++j)
                for (int k = 0; k < Sizes[l - 1]; ++k) W[l][j][k] = net.Weights[l][j][k];
        }
        AdaptStep = net.AdaptStep != 0;
        ConstStep = net.ConstStep != 0;
        Step = net.Step;
    }

    // True when every weight of net has the same bits as ours.
    bool SameWeights(const CMLP& net) const {
        if (net.LastLayer + 1 != LayerCount) return false;
        for (int l = 1; l < LayerCount; ++l) {
            if (net.Sizes[l] != Sizes[l] || net.Sizes[l - 1] != Sizes[l - 1]) return false;
            for (int j = 0; j < Sizes[l]; ++j)
                if (Sizes[l - 1] > 0 &&
                    std::memcmp(net.Weights[l][j], W[l][j].data(), sizeof(float) * static_cast<std::size_t>(Sizes[l - 1])) != 0)
                    return false;
        }
        return true;
    }

    void Forward(const float* input) {
        for (int k = 0; k < Sizes[0]; ++k) Out[0][k] = input[k];
        for (int l = 1; l < LayerCount; ++l)
            for (int j = 0; j < Sizes[l]; ++j) {
                // Outputs[l][j] = tanh(sum_k Outputs[l-1][k] * W[l][j][k])
                float s = 0.0f;
                for (int k = 0; k < Sizes[l - 1]; ++k) s += Out[l - 1][k] * W[l][j][k];
                Out[l][j] = static_cast<float>(std::tanh(static_cast<double>(s)));
            }
    }

    // Error terms for the output error y - target.
    void Backward(const float* target) {
        const int last = LayerCount - 1;
        for (int j = 0; j < Sizes[last]; ++j) Delta[last][j] = Out[last][j] - target[j];
        // Delta[last][j] = Delta[last][j] * (1 - y^2)
        for (int j = 0; j < Sizes[last]; ++j) Delta[last][j] = Delta[last][j] * (1.0f - Out[last][j] * Out[last][j]);
        for (int l = last - 1; l >= 1; --l)
            for (int j = 0; j < Sizes[l]; ++j) {
                // Delta[l][j] = (1 - y^2) * sum_k Delta[l+1][k] * W[l+1][k][j]
                float s = 0.0f;
                for (int k = 0; k < Sizes[l + 1]; ++k) s += Delta[l + 1][k] * W[l + 1][k][j];
                Delta[l][j] = (1.0f - Out[l][j] * Out[l][j]) * s;
            }
    }

    void UpdateWeights(const float* target) {
        Backward(target);
        for (int l = 1; l < LayerCount; ++l) {
            float eta = Step;
            if (AdaptStep) {
                // eta = A / ((1 + B) * C)
                float a = 0.0f, b = 0.0f, c = 0.0f;
                for (int j = 0; j < Sizes[l]; ++j) {
                    const float d2 = Delta[l][j] * Delta[l][j];
                    if (d2 > 0.0f) a += d2 / (1.0f - Out[l][j] * Out[l][j]);
                    c += d2;
                }
                for (int k = 0; k < Sizes[l - 1]; ++k) b += Out[l - 1][k] * Out[l - 1][k];
                eta = c > 0.0f ? a / ((1.0f + b) * c) : 0.0f;
                if (!ConstStep) eta = eta * Step;
            }
            // W[l][j][k] -= eta * Delta[l][j] * Outputs[l-1][k]
            for (int j = 0; j < Sizes[l]; ++j)
                for (int k = 0; k < Sizes[l - 1]; ++k) W[l][j][k] = W[l][j][k] - eta * Delta[l][j] * Out[l - 1][k];
        }
    }
};

// The learning loops of CMLP::Learn on the reference: Step = stepFrom, then per loop the
// shuffle, the step schedule when ConstStep is off, and the skip rules (test images, mirrored
// ones without useMirrors, Negative classes without useNegative); teach(c, s) runs the step
// on every image that remains.
template <typename Teach>
inline void ReferenceLearn(ReferenceMLP& net, CFaceDB& db, int loops, float stepFrom, float stepTo, bool useMirrors,
                           bool useNegative, Teach teach) {
    net.Step = stepFrom;
    for (int n = 0; n < loops; ++n) {
        db.ShuffleTrainingOrder();
        if (!net.ConstStep) net.Step = static_cast<float>(loops - n) * (stepFrom - stepTo) / static_cast<float>(loops);
        for (int i = 0; i < db.ImageCount; ++i) {
            const int c = db.TrainingOrder[i].Class;
            const int s = db.TrainingOrder[i].Sample;
            const SampleRecord& sample = db.Classes[c].Samples[s];
            if (!sample.Training) continue;
            if (sample.Mirrored && !useMirrors) continue;
            if (db.Classes[c].Negative && !useNegative) continue;
            teach(c, s);
        }
    }
}

// The classifier's learning loops on the reference, with its targets (+1 own class, -1
// others; -1 everywhere for a taught Negative class), so that it sees the same random draws
// as CMLP1::Learn when started from the same state.
inline void ReferenceLearnClassifier(ReferenceMLP& net, const CClassSet<float>& inputs, CFaceDB& db, int loops,
                                     float stepFrom, float stepTo, bool useMirrors, bool useNegative) {
    const int last = net.LayerCount - 1;
    std::vector<float> target(static_cast<std::size_t>(net.Sizes[last]));
    ReferenceLearn(net, db, loops, stepFrom, stepTo, useMirrors, useNegative, [&](int c, int s) {
        const bool negative = db.Classes[c].Negative && useNegative;
        for (int j = 0; j < net.Sizes[last]; ++j) target[j] = (j == c && !negative) ? 1.0f : -1.0f;
        net.Forward(inputs.Vectors[c][s]);
        net.UpdateWeights(target.data());
    });
}

// The recirculation network's learning loops on the reference (CNPCA::Learn, which is
// CMLP::Learn with the input as the target).
inline void ReferenceLearnReconstruction(ReferenceMLP& net, const CClassSet<float>& inputs, CFaceDB& db, int loops,
                                         float stepFrom, float stepTo, bool useMirrors, bool useNegative) {
    ReferenceLearn(net, db, loops, stepFrom, stepTo, useMirrors, useNegative, [&](int c, int s) {
        net.Forward(inputs.Vectors[c][s]);
        net.UpdateWeights(inputs.Vectors[c][s]);
    });
}
