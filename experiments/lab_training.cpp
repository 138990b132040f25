// The training commands of the learning panel: Init NN, Learn Selected, Learn All, rmse.
#include "experiments/lab.h"

#include <chrono>

#include "facedb/text_format.h"

int Lab::ImagesOfMark(int mark) const {
    int count = 0;
    for (int c = 0; c < FaceDB.ClassCount; ++c)
        for (int s = 0; s < FaceDB.Classes[c].SampleCount; ++s)
            if (FaceDB.Classes[c].Samples[s].Training == mark) ++count;
    return count;
}

std::string Lab::MeanErrorText(CMLP& net, int mark) {
    // An average over no image is no figure.
    if (ImagesOfMark(mark) == 0) return "    n/a";
    return Format("%7.4f", static_cast<double>(net.MeanError(mark)));
}

bool Lab::RefuseUndefinedInit(CMLP& net) {
    // w = s * InitRange * exp(-0.5 * sqrt(r / (32767 * InitWidth))): a width of 0 or less takes
    // the square root of a negative number (or 0 / 0) for every weight, so every weight, and
    // everything the network computes after, would be NaN.
    if (!net.GaussInit || net.InitWidth > 0.0f) return true;
    net.FreeWeights();
    net.Refusal = std::string("Cannot initialize ") + net.NetName +
                  Format(": Gauss initialization needs a weight width above 0, %g given",
                         static_cast<double>(net.InitWidth));
    Refuse(net.Refusal);
    return false;
}

bool Lab::RefuseWithoutDatabase(const std::string& action) {
    // Layer sizes, weights and learning all follow the database: without one there is nothing
    // to size a network by, nor anything to learn.
    if (FaceDB.ClassCount > 0) return false;
    Refuse("Cannot " + action + " " + CurrentNet->NetName + ": no face database is open; open one first");
    return true;
}

bool Lab::InitNNClick() {
    // A baseline has no weights to initialise: it starts afresh at the next Learn All (which
    // refuses it without training pictures).
    if (IsBaseline(Method())) {
        ForgetBaseline();
        Status(std::string(Method().Text) + " forgot its training: Learn All trains it on the training pictures");
        Io.RepaintFaceView();
        return true;
    }
    if (RefuseWithoutDatabase("initialize")) return false;
    return InitCurrentNet();
}

bool Lab::InitCurrentNet() {
    // A hidden layer without neurons makes the output constant whatever the input: such a
    // network could learn nothing, so Init NN refuses it as it refuses sizes over the limit.
    const bool npca = CurrentNet == &NPCA;
    const int hiddenLast = npca ? 1 : CurrentNet->LayerCount - 2;
    for (int l = 1; l <= hiddenLast && l < MaxLayers; ++l) {
        const int size = npca ? NPCA.HiddenCount : CurrentNet->PendingSizes[l];
        if (size != 0) continue;
        CurrentNet->FreeWeights();
        CurrentNet->Refusal = std::string("Cannot initialize ") + CurrentNet->NetName + ": layer " + std::to_string(l) +
                              " of 0 neurons requested, a hidden layer needs 1 to " + std::to_string(MaxNeurons);
        if (npca) ComponentsPending = true;
        Refuse(CurrentNet->Refusal);
        return false;
    }
    if (!RefuseUndefinedInit(*CurrentNet)) {
        if (npca) ComponentsPending = true;
        return false;
    }
    CurrentNet->Init();
    if (ClassifiesInputs(Method())) WScrollBarMax = MLP.Sizes[1] - 1;
    // The components held belong to weights that are gone, whether or not Init succeeded.
    if (CurrentNet == &NPCA) ComponentsPending = true;
    if (CurrentNet->Ready) {
        RedrawFaceView();
        return true;
    }
    RecordRefusal(CurrentNet->Refusal.empty() ? LastStatus : CurrentNet->Refusal);
    return false;
}

bool Lab::LearnSelectedClick() {
    if (CurrentImage == nullptr) return true;
    if (IsBaseline(Method())) {
        Refuse(std::string("Cannot learn the selected image with ") + Method().Text +
               ": it learns from all training pictures at once; press Learn All");
        return false;
    }
    if (!ReadyFor(*CurrentNet, "learn")) return false;
    for (int n = 1; n <= LearnLoopCount; ++n) {
        Status(Format("Learning selected loop %d ...", n));
        CurrentNet->SetInput(CurrentClass, CurrentSample);
        CurrentNet->Forward();
        CurrentNet->UpdateWeights();
    }
    Status("Done");
    RedrawFaceView();
    return true;
}

bool Lab::LearnAllClick() {
    if (IsBaseline(Method())) return TrainBaseline();
    if (RefuseWithoutDatabase("learn with")) return false;
    if (!ReadyFor(*CurrentNet, "learn")) return false;
    const long long t0 = Io.CalendarSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    const bool learnt = RecordCurve
                            ? LearnRecordingCurve(*CurrentNet, LearnLoopCount, CurveEvery, LastCurve, CurvePointAdded)
                            : CurrentNet->Learn(LearnLoopCount);
    TrainingWallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    TrainingSeconds = static_cast<int>(Io.CalendarSeconds() - t0);
    Io.SetTitle(AppTitle);
    if (!learnt) {
        // The network has shown why; no weight was changed.
        RecordRefusal(CurrentNet->Refusal.empty() ? LastStatus : CurrentNet->Refusal);
        return false;
    }
    if (CurrentNet == &NPCA) ComponentsPending = true;
    if (CurrentNet->StoppedAfterLoop > 0) {
        // Stopped by the user: the weights learned so far stay; no "Done" covers the stop.
        Status(Format("Stopped after loop %d of %d", CurrentNet->StoppedAfterLoop, LearnLoopCount));
        RedrawFaceView();
        return true;
    }
    std::string suffix;
    if (Io.ShiftHeld()) {
        const std::string test = MeanErrorText(*CurrentNet, 0);
        const std::string training = MeanErrorText(*CurrentNet, 1);
        suffix = ", rmse(training) = " + training + ", rmse(test) = " + test;
    }
    Status("Done in " + std::to_string(TrainingSeconds) + " sec" + suffix);
    RedrawFaceView();
    return true;
}

bool Lab::rmseSBClick() {
    const bool shift = Io.ShiftHeld();
    if (shift && CurrentImage == nullptr) return true;
    if (IsBaseline(Method())) {
        Refuse(std::string("Cannot compute rmse with ") + Method().Text +
               ": it has no network outputs; its error is the recognition run's");
        return false;
    }
    if (!ReadyFor(*CurrentNet, "compute rmse")) return false;
    if (shift) {
        const float e = CurrentNet->SampleError(CurrentClass, CurrentSample);
        Status(Format("rmse(%s/%s) = %7.4f", FaceDB.Classes[CurrentClass].Name,
                      FaceDB.Classes[CurrentClass].Samples[CurrentSample].Name, static_cast<double>(e)));
        return true;
    }
    const std::string test = MeanErrorText(*CurrentNet, 0);
    const std::string training = MeanErrorText(*CurrentNet, 1);
    Status("rmse(training) = " + training + ", rmse(test) = " + test);
    return true;
}
