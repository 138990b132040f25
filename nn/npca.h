#pragma once
// CNPCA: the recirculation network. Three layers input -> HiddenCount -> input, taught to
// reproduce its input; the hidden outputs of an image are its main components, which
// ComputeMainComponents stores in NetInput for the metric and classifier methods.
//
// Requires: Inputs set to the chosen input set (RawInput or TransformInput).
// Ensures:  after Init, LayerCount 3 and Sizes = (n, HiddenCount, n), n the VectorLength of
//           Inputs; with SymmetricInit the output weights are the transpose of the hidden
//           ones (Weights[2][i][j] == Weights[1][j][i]).

#include "nn/mlp.h"

class CNPCA : public CMLP {
public:
    int HiddenCount = 0;               // number of main components
    unsigned char SymmetricInit = 0;   // output weights start as the transposed hidden weights

    CNPCA();

    // Status "Initializing NPCA...", LayerCount 3, sizes (n, HiddenCount, n), the core Init,
    // the symmetric copy when asked, status "NPCA Init Done" (or a refusal text).
    void Init() override;
    // Delta[2][i] = Outputs[2][i] - Outputs[0][i]: reconstruction minus input.
    void OutputError() override;
};

// Refills netInput with the main components of every image when componentsPending is set,
// then clears it; does nothing otherwise.
// Requires: source is the set npca reads (when non-null it becomes npca.Inputs) and is not
//           netInput itself; TheFaceDB set.
// Ensures:  status "Calculating main components..." then "Calculating main components done";
//           netInput shaped for the database with vectors of h values, vector (c, s) = the h
//           hidden outputs of image (c, s),
//           for every image of the database, training and test alike; h = Sizes[1], the hidden
//           width as of npca's Init (HiddenCount, unless the panel changed it since: the
//           components are those the network has, never values beyond its hidden layer).
//           An uninitialised npca is initialised by its first Forward. When npca cannot be
//           initialised, source is missing or is netInput, or the components would need more
//           memory than is available, a status text says so, netInput is left as it was and
//           componentsPending stays set. Returns whether it computed.
bool ComputeMainComponents(CNPCA& npca, CClassSet<float>* source, CClassSet<float>& netInput,
                           bool& componentsPending);
