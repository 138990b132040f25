#pragma once
// CNeuralNetwork: the interface every network of the workbench implements. A network reads
// its input vectors from a sample set addressed by (class, sample) and the training marks,
// flags, counts and training order of the face database through TheFaceDB on every use.
//
// The eleven operations are listed in their fixed order; every call between them is a
// virtual call, so an override of Init, SetInput or OutputError takes part in the core
// algorithms (Forward calling Init, UpdateWeights calling Backward calling OutputError, ...).

#include "facedb/class_set.h"

class CNeuralNetwork {
public:
    unsigned char Ready = 0;              // weights allocated and initialised
    CClassSet<float>* Inputs = nullptr;   // the set SetInput copies from; assigned by the owner

    CNeuralNetwork() = default;
    CNeuralNetwork(const CNeuralNetwork&) = delete;
    CNeuralNetwork& operator=(const CNeuralNetwork&) = delete;

    virtual void FreeWeights() = 0;
    virtual void AllocWeights() = 0;
    virtual void Init() = 0;
    virtual void SetInput(int classIndex, int sample) = 0;
    virtual void Forward() = 0;
    virtual void OutputError() = 0;
    virtual void Backward() = 0;
    virtual void UpdateWeights() = 0;
    virtual float SampleError(int classIndex, int sample) = 0;
    virtual float MeanError(int mark) = 0;
    virtual bool Learn(int loops) = 0;   // false when it refused to learn

    virtual ~CNeuralNetwork() = default;
};
