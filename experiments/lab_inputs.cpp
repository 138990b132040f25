// The network input of every image, and the main components the methods with NPCA read.
#include "experiments/lab.h"

namespace {
bool SameInputSettings(const InputSettings& x, const InputSettings& y) {
    return x.InputType == y.InputType && x.InputScaleValue == y.InputScaleValue && x.DbScaleFactor == y.DbScaleFactor &&
           x.BlockSize == y.BlockSize && x.BandBegin == y.BandBegin && x.BandEnd == y.BandEnd && x.CtScale == y.CtScale;
}
}  // namespace

InputOutcome Lab::ComputeNetworkInput(const InputSettings& settings) {
    InputImagesDone = 0;
    const InputSets sets{&RawInput, &TransformInput};
    const InputOutcome outcome = ::ComputeNetworkInput(FaceDB, RawImages, sets, settings, Input,
                                                       [this](const std::string& text) { InputStatus(text); });
    PointNetworksAtInput(outcome.ActiveInput);
    // Vectors of other settings: the networks' outputs are no longer of the images they read.
    if (!outcome.Computed || !SameInputSettings(settings, LastInputSettings)) ForgetAllOutputs();
    if (!outcome.Computed) {
        // Refused (or a type without vectors): the settings of the vectors held stay.
        RecordRefusal(LastStatus);
        return outcome;
    }
    LastInputSettings = settings;
    // The outside image follows the database's vectors (their sets may have been rebuilt).
    if (UnknownLoaded && !ComputeOutsideInput(FaceDB.ClassCount)) UnknownLoaded = false;
    return outcome;
}

void Lab::InputStatus(const std::string& text) {
    // The per-image texts of the transforms are batch progress; the rest are results.
    static const char* const perImage[] = {"Calculating Fourier input for ", "Calculating Cosine input for ",
                                           "Calculating Cosine Block input for "};
    for (const char* prefix : perImage)
        if (text.rfind(prefix, 0) == 0) {
            Io.SetImageStatus(text);
            const int total = FaceDB.ImageCount;
            if (total > 0) Io.BatchProgress(InputImagesDone++ % total + 1, total);
            return;
        }
    Status(text);
}

CClassSet<float>* Lab::ChosenInput() const {
    const InputTypeRow* row = FindInputType(Input.InputTypeIndex);
    return row != nullptr && row->WritesRawInput ? const_cast<CClassSet<float>*>(&RawInput)
                                                 : const_cast<CClassSet<float>*>(&TransformInput);
}

void Lab::PointNetworksAtInput(CClassSet<float>* chosen) {
    if (chosen == nullptr) chosen = ChosenInput();
    NPCA.Inputs = chosen;
    MLP.Inputs = Method().TrainsNpca ? &NetInput : chosen;
    NNMetric.Inputs = &NetInput;
}

bool Lab::ComputeMainComponents() {
    if (!ComponentsPending) return true;
    // A network never initialised is initialised by the computation, with the checks of
    // Init NN; one whose Init was refused, or that was made for other input, would give
    // components that are not real.
    if (!NPCA.Ready && NPCA.Refusal.empty() && !RefuseUndefinedInit(NPCA)) return false;
    if (NPCA.Ready || !NPCA.Refusal.empty()) {
        NPCA.Inputs = ChosenInput();
        const std::string why = NotReadyText(NPCA, "calculate main components");
        if (!why.empty()) {
            Refuse(why);
            return false;
        }
    }
    if (!::ComputeMainComponents(NPCA, ChosenInput(), NetInput, ComponentsPending)) {
        RecordRefusal(LastStatus);
        return false;
    }
    if (UnknownLoaded) ComputeOutsideComponents(FaceDB.ClassCount);
    return true;
}
