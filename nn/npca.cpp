/*
 * Trains a three-layer network to reproduce its own input and turns its hidden layer into a
 * shorter vector for each image. CNPCA fixes the layer sizes and supplies the error;
 * ComputeMainComponents initialises the network if needed, runs every database image through it
 * and copies Outputs[1] into netInput. The caller's componentsPending flag decides whether that
 * work is done and stays set after a failure, so a later call tries again.
 */
#include "nn/npca.h"

#include <cstring>

#include "facedb/face_db.h"
#include "facedb/memory_budget.h"

CNPCA::CNPCA() { NetName = "NPCA"; }

void CNPCA::Init() {
    Status("Initializing NPCA...");
    // Set on each Init, so a layer count stored in between has no effect.
    LayerCount = 3;
    const int n = Inputs != nullptr ? Inputs->VectorLength : 0;
    PendingSizes[0] = n;
    PendingSizes[1] = HiddenCount;
    PendingSizes[2] = n;
    CMLP::Init();
    if (!Ready) return;
    // Has to follow the core Init, whose weights it copies. With sizes (4, 2, 4), Weights[2][3][1]
    // takes Weights[1][1][3].
    if (SymmetricInit) {
        // Weights[2][i][j] = Weights[1][j][i]
        for (int i = 0; i < Sizes[2]; ++i)
            for (int j = 0; j < Sizes[1]; ++j) Weights[2][i][j] = Weights[1][j][i];
        WeightsChanged();
    }
    Status("NPCA Init Done");
}

void CNPCA::OutputError() {
    const int last = LastLayer;
    // Delta[last][i] = reconstruction - input
    const float* input = InputValues();   // Sizes[0] values, and Init makes Sizes[last] the same
    Differences(Outputs[last], input, Sizes[last], Delta[last]);
}

bool ComputeMainComponents(CNPCA& npca, CClassSet<float>* source, CClassSet<float>& netInput,
                           bool& componentsPending) {
    if (!componentsPending) return false;
    // A null source means npca keeps its present Inputs, so that set is checked as well. Otherwise
    // netInput would be reallocated while it is being read.
    if (source == &netInput || (source == nullptr && npca.Inputs == &netInput)) {
        if (npca.StatusHook) npca.StatusHook("Cannot calculate main components: NPCA would read the components themselves");
        return false;
    }
    if (source != nullptr) npca.Inputs = source;
    if (npca.Inputs == nullptr || npca.Inputs->Empty) {
        if (npca.StatusHook) npca.StatusHook("Cannot calculate main components: no input vectors computed");
        return false;
    }
    // The refusals above return with the flag still set; the two failures below have to set it
    // again.
    componentsPending = false;
    if (npca.StatusHook) npca.StatusHook("Calculating main components...");
    if (npca.NeedsInit()) npca.Init();
    if (npca.NeedsInit()) {
        componentsPending = true;   // Init has said why; try again after the next change
        return false;
    }
    // The components the network has: its hidden layer as of its Init.
    const int length = npca.Sizes[1];
    const CFaceDB* db = TheFaceDB;
    if (db != nullptr) {
        const std::string why = MemoryShortage(
            CClassSet<float>::BytesForDatabase(*db, length),
            "Cannot calculate main components: the components of its " + std::to_string(db->ImageCount) + " images",
            netInput.BytesHeld());
        // Checked before AllocateForDatabase, so a shortage leaves the earlier components in
        // place.
        if (!why.empty()) {
            componentsPending = true;
            if (npca.StatusHook) npca.StatusHook(why);
            return false;
        }
        netInput.AllocateForDatabase(*db, length);
        for (int c = 0; c < db->ClassCount; ++c)
            for (int s = 0; s < db->Classes[c].SampleCount; ++s) {
                npca.SetInput(c, s);
                npca.Forward();
                // Copied at once, since the next image's Forward overwrites Outputs[1].
                std::memcpy(netInput.Vectors[c][s], npca.Outputs[1], static_cast<std::size_t>(length) * sizeof(float));
            }
    } else {
        // With no database there are no images to run; netInput still gets the new vector length
        // and the call reports success.
        netInput.AllocateAll(length);
    }
    if (npca.StatusHook) npca.StatusHook("Calculating main components done");
    return true;
}
