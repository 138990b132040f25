#include "nn/mlp1.h"

#include "facedb/face_db.h"

#include <string>

CMLP1::CMLP1() { LayerCount = 2; }

void CMLP1::Init() {
    Status("Initializing MLP...");
    // Sizes are only stored for a valid layer count; the core refuses the others.
    if (LayerCount >= 2 && LayerCount <= MaxLayers) {
        PendingSizes[0] = Inputs != nullptr ? Inputs->VectorLength : 0;
        PendingSizes[LayerCount - 1] = TheFaceDB != nullptr ? TheFaceDB->ClassCount : 0;
    }
    CMLP::Init();
    if (Ready) Status("MLP Init Done");
}

void CMLP1::OutputError() {
    const int last = LastLayer;
    // Delta_i = y_i - t_i, t_i = +1 for the image's class, -1 otherwise
    Differences(Outputs[last], -1.0f, Sizes[last], Delta[last]);
    if (CurClass >= 0 && CurClass < Sizes[last]) Delta[last][CurClass] = Outputs[last][CurClass] - 1.0f;
    const CFaceDB* db = TheFaceDB;
    if (db != nullptr && UseNegativeClasses && CurClass >= 0 && CurClass < db->ClassCount &&
        CurClass < Sizes[last] && db->Classes[CurClass].Negative)
        Delta[last][CurClass] = Outputs[last][CurClass] + 1.0f;
}

std::string CMLP1::DataMismatch() const {
    const int inputs = InputLength();
    const int classes = TheFaceDB != nullptr ? TheFaceDB->ClassCount : 0;
    if (Sizes[0] == inputs && Sizes[LastLayer] == classes) return "";
    // Short enough for the status line at the window's start size.
    return std::to_string(Sizes[0]) + " inputs, " + std::to_string(Sizes[LastLayer]) + " outputs for " +
           std::to_string(inputs) + " values, " + std::to_string(classes) + " classes";
}
