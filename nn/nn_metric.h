#pragma once
// CNNMetric: the metric network. Gets two images at once and is taught +1 when both show
// the same person, -1 otherwise; the distance of a from b is -Outputs[LastLayer][0] after
// SetSecondInput(b), SetInput(a), Forward().
//
// Input layer by PairMode (n = VectorLength of Inputs, x first image, y second image):
//   0: (x, y)                 width 2n
//   1: (x, y, x - y)          width 3n
//   2: (x, y, |x - y|)        width 3n
//   3: (|x - y|), y held at positions n..2n-1 outside the input layer; width n
// Other modes (a plain metric chosen, PairMode < 0) keep PendingSizes[0] as it was.
//
// Requires: Inputs = NetInput (main components); TheFaceDB set. The second image is set
//           first: SetSecondInput, then SetInput, then Forward.
// Ensures:  nothing is written past Outputs[0]: Init refuses (status text, not Ready) when the
//           layout needs more than MaxNeurons positions, and the copies stop at the limit.
//           Learn refuses (status text, no weight changed) when no class is Authorized or an
//           Authorized class has no training image, instead of drawing for ever.

#include "nn/mlp1.h"

class CNNMetric : public CMLP1 {
public:
    int SecondClass = 0;
    int SecondSample = 0;
    int PairMode = 0;

    CNNMetric();   // LayerCount = 2, PairMode = 0

    // Status "Initializing NNMetric...", input width by PairMode, one output neuron, the core
    // Init, status "NNMetric Init Done" (or a refusal text).
    void Init() override;
    // First image at positions 0..n-1, then the mode's combination with the second image.
    void SetInput(int classIndex, int sample) override;
    // Delta[LastLayer][0] = y - t, t = +1 when SecondClass == CurClass, else -1.
    void OutputError() override;
    // loops x (number of images) random pairs of training images of Authorized classes;
    // status "Learning all loop k ..." per loop. No schedule, no shuffle, Step unchanged.
    // False (Refusal set, no weight changed) when no pair can be drawn.
    bool Learn(int loops) override;
    // The input layer must be the current PairMode's layout of the current input length and
    // the output layer one neuron; a plain metric (PairMode < 0) has no layout.
    std::string DataMismatch() const override;

    // SecondClass, SecondSample = (classIndex, sample); its vector goes to positions n..2n-1.
    virtual void SetSecondInput(int classIndex, int sample);

    // Positions of Outputs[0] the current PairMode needs for n values per image.
    int PairSpan(int n) const;
    // "" when the layout of pairMode (0..3; other modes have none) for n values per image
    // fits the input array; otherwise the text Init refuses with.
    static std::string LayoutRefusal(int pairMode, int n);
};
