/*
 * Keeps the one process-wide engine pointer and answers what needs no engine: a baseline's name,
 * whether a trained model still fits the parameters, and why no baseline can run.
 */
#include "experiments/baseline_engine.h"

#include <atomic>

namespace {

// Atomic, so that one thread may register an engine while another reads the pointer; null until
// the first registration.
std::atomic<const BaselineEngine*>& Registered() {
    static std::atomic<const BaselineEngine*> engine{nullptr};
    return engine;
}

}  // namespace

const char* BaselineName(int baseline) {
    switch (baseline) {
        case BaselineEigenfaces: return "Eigenfaces";
        case BaselineFisherfaces: return "Fisherfaces";
        case BaselineLbph: return "LBPH";
        default: return "";
    }
}

bool BaselineParameters::TrainsLike(const BaselineParameters& trained, int baseline) const {
    if (baseline == BaselineLbph)
        return Radius == trained.Radius && Neighbors == trained.Neighbors && GridX == trained.GridX &&
               GridY == trained.GridY;
    // A model trained with 0 components does not serve a request for 50, while a changed GridX
    // leaves it usable.
    return Components == trained.Components;
}

void RegisterBaselineEngine(const BaselineEngine* engine) { Registered().store(engine); }

const BaselineEngine* RegisteredBaselineEngine() { return Registered().load(); }

std::string BaselineUnavailableText() {
    if (RegisteredBaselineEngine() != nullptr) return "";
    return "this build has no OpenCV face module (Debian's libopencv-contrib-dev): install it and build again";
}
