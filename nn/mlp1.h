#pragma once
// CMLP1: the classifier. One output neuron per class of the face database, taught +1 on the
// output of the image's own class and -1 on every other; images of a Negative class (when
// UseNegativeClasses is set) are taught -1 on every output. Decide (in CMLP) turns the output
// layer into a winning class, an uncertainty and a rejection.
//
// Requires: Inputs set (or null: input width 0); TheFaceDB set (or null: 0 classes).
// Ensures:  after Init, Sizes[0] = VectorLength of Inputs, the hidden layers as stored in
//           PendingSizes[1..LayerCount-2], Sizes[LastLayer] = ClassCount; the output of class
//           c is Outputs[LastLayer][c].

#include "nn/mlp.h"

class CMLP1 : public CMLP {
public:
    CMLP1();   // LayerCount = 2

    // Status "Initializing MLP...", sizes from the input length and the class count, the
    // core Init, status "MLP Init Done" (or a refusal text when a limit is exceeded).
    void Init() override;
    // Delta[LastLayer][i] = y_i - t_i, t_i = +1 for i = CurClass, -1 otherwise; the own output
    // of a Negative class gets target -1 too when UseNegativeClasses is set.
    void OutputError() override;
    // The input layer must take the input vectors and the output layer have one neuron per
    // class of the database.
    std::string DataMismatch() const override;
};
