#include "experiments/lab.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "features/block_cosine.h"
#include "features/cosine_band.h"
#include "features/spectral_transforms.h"

const char* const MetricItemNames[8] = {"Euclidian", "L0",        "Hamming",  "Chess",
                                        "NN only",   "NN + diff", "NN + abs", "NN - abs only"};

namespace {

// snprintf into a string of any length.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

// Copies text into a zero-terminated char[size], cut to fit.
void CopyName(char* dest, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

}  // namespace

std::string PercentText(int count, int base) {
    if (base == 0) return " n/a";
    return Format("%4.1f%%", static_cast<double>(count) * 100.0 / static_cast<double>(base));
}

std::string RecognitionSummary(const std::string& label, const RecognitionCounts& k) {
    const int errors = k.Misclassified + k.AuthorizedRejected + k.UnauthorizedAccepted;
    const int t = k.Tested;
    const int o = k.AuthorizedTested;
    std::string text = label + " total err " + PercentText(errors, t) + Format(" (%d/%d)", errors, t) +
                       "; misclass " + PercentText(k.Misclassified, t) + Format(" (%d)", k.Misclassified) +
                       "; rejected " + PercentText(k.Rejected, t) + Format(" (%d)", k.Rejected);
    if (o < t) {
        text += ", rej own " + PercentText(k.AuthorizedRejected, o) + Format(" (%d/%d)", k.AuthorizedRejected, o) +
                ", accepted aliens " + PercentText(k.UnauthorizedAccepted, t - o) +
                Format(" (%d/%d)", k.UnauthorizedAccepted, t - o);
    } else {
        const int rejectedCorrect = k.AuthorizedRejected - k.MisclassifiedRejected;
        text += ", rej correct " + PercentText(rejectedCorrect, t) + Format(" (%d)", rejectedCorrect) +
                ", rej misclass " + PercentText(k.MisclassifiedRejected, t) +
                Format(" (%d)", k.MisclassifiedRejected);
    }
    return text;
}

Lab::Lab(LabIo& io) : Io(io), FaceDB(&RawImages), NetInput(100), CurrentNet(&NPCA) {
    TheFaceDB = &FaceDB;
    MLP.Inputs = &NetInput;
    NNMetric.Inputs = &NetInput;
    FaceDB.StatusHook = [this](const std::string& text) { Io.SetImageStatus(text); };
    WireNetworkHooks(NPCA);
    WireNetworkHooks(MLP);
    WireNetworkHooks(NNMetric);
    SetTrainingThreads(std::thread::hardware_concurrency() >= 2 ? 2 : 1);
    AppTitle = Io.Title();
    Records.reserve(MaxImages + 1);
}

void Lab::SetTrainingThreads(int threads) {
    const int n = threads >= 2 ? 2 : 1;
    NPCA.Threads = n;
    MLP.Threads = n;
    NNMetric.Threads = n;
}

Lab::~Lab() {
    if (TheFaceDB == &FaceDB) TheFaceDB = nullptr;
}

void Lab::WireNetworkHooks(CMLP& net) {
    net.StatusHook = [this](const std::string& text) { Status(text); };
    net.TitleHook = [this](const std::string& text) { Io.SetTitle(text + " - " + AppTitle); };
    net.TrainingProgressHook = [this](int n, int loops) { Io.LearningLoopStarted(n, loops); };
    net.StopHook = [this] { return Io.StopRequested(); };
}

RecognitionCounts Lab::Counts() const {
    RecognitionCounts k;
    k.Tested = TestedCount;
    k.AuthorizedTested = AuthorizedTestedCount;
    k.Misclassified = MisclassifiedCount;
    k.Rejected = RejectedCount;
    k.AuthorizedRejected = AuthorizedRejectedCount;
    k.MisclassifiedRejected = MisclassifiedRejectedCount;
    k.UnauthorizedAccepted = UnauthorizedAcceptedCount;
    return k;
}

namespace {
bool SameInputSettings(const InputSettings& x, const InputSettings& y) {
    return x.InputType == y.InputType && x.InputScaleValue == y.InputScaleValue && x.DbScaleFactor == y.DbScaleFactor &&
           x.BlockSize == y.BlockSize && x.BandBegin == y.BandBegin && x.BandEnd == y.BandEnd && x.CtScale == y.CtScale;
}
}  // namespace

bool Lab::ValidImage(int c, int s) const {
    if (c < 0 || s < 0 || c >= MaxClasses || s >= MaxSamples) return false;
    if (c < FaceDB.ClassCount) return s < FaceDB.Classes[c].SampleCount && RawImages.Vectors[c][s] != nullptr;
    return UnknownLoaded && c == FaceDB.ClassCount && s == 0 && RawImages.Vectors[c][s] != nullptr;
}

// ---------------------------------------------------------------------------------------
// Input and main components

InputOutcome Lab::ComputeNetworkInput(const InputSettings& settings) {
    InputImagesDone = 0;
    const InputSets sets{&RawInput, &FourierData, &CosineData, &TransformInput};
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
    return Input.InputTypeIndex == InputRawImage ? const_cast<CClassSet<float>*>(&RawInput)
                                                 : const_cast<CClassSet<float>*>(&TransformInput);
}

void Lab::PointNetworksAtInput(CClassSet<float>* chosen) {
    if (chosen == nullptr) chosen = ChosenInput();
    NPCA.Inputs = chosen;
    MLP.Inputs = MethodIndex == MethodMlp ? chosen : &NetInput;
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

std::string Lab::NotReadyText(const CMLP& net, const std::string& action) const {
    std::string why;
    if (!net.Ready && !net.Refusal.empty())
        why = "its initialization was refused (" + net.Refusal + ")";
    else if (!net.Ready)
        why = "it is not initialized";
    else if (net.NeedsInit())
        why = "it has " + std::to_string(net.LastLayer + 1) + " layers, the panel asks for " +
              std::to_string(net.LayerCount);
    else
        why = net.DataMismatch();
    if (why.empty()) return "";
    return "Cannot " + action + " with " + net.NetName + ": " + why + "; press Init NN";
}

bool Lab::ReadyFor(CMLP& net, const std::string& action) {
    if (net.Inputs == &NetInput && ComponentsPending && !ComputeMainComponents()) return false;
    const std::string why = NotReadyText(net, action);
    if (why.empty()) return true;
    Refuse(why);
    return false;
}

int Lab::ImagesOfMark(int mark) const {
    int count = 0;
    for (int c = 0; c < FaceDB.ClassCount && c < MaxClasses; ++c)
        for (int s = 0; s < FaceDB.Classes[c].SampleCount && s < MaxSamples; ++s)
            if (FaceDB.Classes[c].Samples[s].Training == mark) ++count;
    return count;
}

std::string Lab::MeanErrorText(CMLP& net, int mark) {
    // An average over no image is no figure.
    if (ImagesOfMark(mark) == 0) return "    n/a";
    return Format("%7.4f", static_cast<double>(net.MeanError(mark)));
}

void Lab::ComputeOutsideComponents(int c) {
    // The outside image is not part of the database, so the components of the database
    // leave its slot alone: it gets its own from the same network, when that network is
    // ready and its components are up to date.
    float* components = NetInput.Vectors[c][0];
    if (ComponentsPending || !NPCA.Ready || NPCA.NeedsInit() || components == nullptr ||
        NetInput.VectorLength != NPCA.Sizes[1] || NPCA.Inputs != ChosenInput())
        return;
    NPCA.SetInput(c, 0);
    NPCA.Forward();
    std::copy(NPCA.Outputs[1], NPCA.Outputs[1] + NPCA.Sizes[1], components);
    NetInput.Changed();
}

// ---------------------------------------------------------------------------------------
// Training commands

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

bool Lab::InitNNClick() {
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
    if (MethodIndex == MethodMlp) WScrollBarMax = MLP.Sizes[1] - 1;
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

void Lab::ClearButtonClick() {
    ++Tree.TreeUpdating;
    Tree.BeginUpdate();
    if (Tree.MatchNode != nullptr) Tree.DeleteChildren(Tree.MatchNode);
    LastResultNode = nullptr;
    --Tree.TreeUpdating;
    Tree.EndUpdate();
}

// ---------------------------------------------------------------------------------------
// Recognition runs

int Lab::CompareCandidates(const Candidate& a, const Candidate& b) {
    const float d = a.Value - b.Value;
    if (d > 0.0f) return 1;
    if (d < 0.0f) return -1;
    return 0;
}

std::string Lab::MethodLabel() const {
    if (MethodIndex == MethodMlp) return "(MLP)";
    if (MethodIndex == MethodNpcaMlp) return "(NPCA + MLP)";
    const char* metric = MetricIndex >= 0 && MetricIndex < 8 ? MetricItemNames[MetricIndex] : "";
    return std::string("(NPCA + ") + metric + " metric)";
}

namespace {

// The plain metrics between two component vectors of m values, d_i = x_i - y_i in single
// precision, every sum in ascending i with a float accumulator.
template <int Metric>
float PlainDistance(const float* x, const float* y, int m, float l0Threshold) {
    if constexpr (Metric == MetricEuclidian) {
        // sqrt(sum_i d_i^2)
        float sum = 0.0f;
        for (int i = 0; i < m; ++i) {
            const float d = x[i] - y[i];
            sum += d * d;
        }
        return static_cast<float>(std::sqrt(static_cast<double>(sum)));
    } else if constexpr (Metric == MetricL0) {
        // #{i : |d_i| > L0Threshold}
        float count = 0.0f;
        for (int i = 0; i < m; ++i)
            if (std::fabs(x[i] - y[i]) > l0Threshold) count += 1.0f;
        return count;
    } else if constexpr (Metric == MetricHamming) {
        // sum_i |d_i|
        float sum = 0.0f;
        for (int i = 0; i < m; ++i) sum += std::fabs(x[i] - y[i]);
        return sum;
    } else {
        // max_i |d_i|, 0 for m = 0
        float largest = 0.0f;
        for (int i = 0; i < m; ++i) {
            const float d = std::fabs(x[i] - y[i]);
            if (d > largest) largest = d;
        }
        return largest;
    }
}

// Calls f with the plain-distance kernel of metric (0..3); false for any other metric.
template <class F>
bool WithPlainMetric(int metric, F&& f) {
    switch (metric) {
        case MetricEuclidian: f(PlainDistance<MetricEuclidian>); return true;
        case MetricL0: f(PlainDistance<MetricL0>); return true;
        case MetricHamming: f(PlainDistance<MetricHamming>); return true;
        case MetricChess: f(PlainDistance<MetricChess>); return true;
        default: return false;
    }
}

}  // namespace

float Lab::MetricDistance(int c1, int s1, int c2, int s2) {
    auto inTable = [](int c, int s) { return c >= 0 && c < MaxClasses && s >= 0 && s < MaxSamples; };
    if (!inTable(c1, s1) || !inTable(c2, s2)) return 0.0f;
    const float* x = NetInput.Vectors[c1][s1];
    const float* y = NetInput.Vectors[c2][s2];
    if (MetricIndex >= MetricNNOnly && MetricIndex <= MetricNNAbsOnly) {
        // A metric network that is not ready for these components gives 0 rather than
        // initialising itself in the middle of a run; the runs refuse before asking it.
        if (!NotReadyText(NNMetric, "measure distances").empty()) return 0.0f;
        NNMetric.SetSecondInput(c2, s2);
        NNMetric.SetInput(c1, s1);
        NNMetric.Forward();
        return -NNMetric.Outputs[NNMetric.LastLayer][0];
    }
    float value = 0.0f;
    if (x != nullptr && y != nullptr)
        WithPlainMetric(MetricIndex, [&](auto distance) { value = distance(x, y, NetInput.VectorLength, L0Threshold); });
    return value;
}

CMLP* Lab::RecognitionNetwork() {
    if (MethodIndex != MethodNpcaMetric) return &MLP;
    if (MetricIndex >= MetricNNOnly && MetricIndex <= MetricNNAbsOnly) return &NNMetric;
    return nullptr;
}

void Lab::SortCandidates(int n) {
    // Ascending by value, in the order of CompareCandidates (a.Value - b.Value < 0 exactly
    // when a.Value < b.Value for floats), with equal values in list order (the lower class and
    // sample first) and NaN last. Each value becomes an unsigned key that orders like the
    // value; a stable radix sort on its four bytes sorts the list without a comparison that
    // the processor would mispredict, and without allocating.
    for (int k = 0; k < n; ++k) {
        const float v = CandidateList[k].Value == 0.0f ? 0.0f : CandidateList[k].Value;   // -0 as +0
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        SortKeys[k] = std::isnan(v) ? 0xFFFFFFFFu : (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
        SortOrder[0][k] = static_cast<std::uint16_t>(k);
    }
    int from = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int count[257] = {};
        for (int k = 0; k < n; ++k) ++count[((SortKeys[SortOrder[from][k]] >> shift) & 0xFFu) + 1];
        for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
        for (int k = 0; k < n; ++k) {
            const std::uint16_t index = SortOrder[from][k];
            SortOrder[1 - from][count[(SortKeys[index] >> shift) & 0xFFu]++] = index;
        }
        from = 1 - from;
    }
    for (int k = 0; k < n; ++k) SortScratch[k] = CandidateList[SortOrder[from][k]];
    std::copy(SortScratch, SortScratch + n, CandidateList);
}

void Lab::RecognizeImage(int c, int s, bool trainingOnly) {
    if (!ValidImage(c, s)) return;
    const SampleRecord& image = FaceDB.Classes[c].Samples[s];
    if (!image.Training && image.Mirrored) return;

    // Without a ready network (the runs refuse before calling) the image is left out.
    const CMLP* net = RecognitionNetwork();
    if (net != nullptr && !NotReadyText(*net, "recognize").empty()) {
        CandidateCount = 0;
        return;
    }
    int n = 0;
    if (MethodIndex == MethodNpcaMetric) {
        // Every qualifying image is a candidate, the image itself included. The plain metrics
        // run one kernel over all candidates; the same kernel serves MetricDistance.
        auto each = [&](auto distanceOf) {
            for (int i = 0; i < FaceDB.ClassCount; ++i)
                for (int j = 0; j < FaceDB.Classes[i].SampleCount; ++j) {
                    if (trainingOnly && !FaceDB.Classes[i].Samples[j].Training) continue;
                    CandidateList[n++] = Candidate{distanceOf(i, j), i, j, 0};
                }
        };
        const float* x = NetInput.Vectors[c][s];
        const int m = NetInput.VectorLength;
        const bool plain = x != nullptr && WithPlainMetric(MetricIndex, [&](auto distance) {
            each([&](int i, int j) {
                const float* y = NetInput.Vectors[i][j];
                return y != nullptr ? distance(x, y, m, L0Threshold) : 0.0f;
            });
        });
        if (!plain) each([&](int i, int j) { return MetricDistance(c, s, i, j); });
    } else {
        MLP.SetInput(c, s);
        MLP.Forward();
        MLP.Decide();
        for (int i = 0; i < FaceDB.ClassCount; ++i)
            CandidateList[n++] = Candidate{-MLP.Outputs[MLP.LastLayer][i], i, 0, MLP.Rejected};
    }
    CandidateCount = n;
    SortCandidates(n);

    int best = 0;
    if (MethodIndex == MethodNpcaMetric && n > 0 && CandidateList[0].Class == c && CandidateList[0].Sample == s)
        best = 1;
    int ownFirst = -1, otherFirst = -1;
    for (int k = best; k < n && (ownFirst < 0 || otherFirst < 0); ++k) {
        if (CandidateList[k].Class == c) {
            if (ownFirst < 0) ownFirst = k;
        } else if (otherFirst < 0) {
            otherFirst = k;
        }
    }
    const ClassRecord& cls = FaceDB.Classes[c];
    if (cls.Negative) return;
    if (best >= n) {
        ++NoCandidateCount;
        return;
    }

    const Candidate& b = CandidateList[best];
    ++TestedCount;
    if (cls.Authorized) ++AuthorizedTestedCount;
    if (b.Rejected) ++RejectedCount;
    if (cls.Authorized && b.Class != c) {
        if (b.Rejected)
            ++MisclassifiedRejectedCount;
        else
            ++MisclassifiedCount;
    }
    if (cls.Authorized && b.Rejected) ++AuthorizedRejectedCount;
    if (!cls.Authorized && !b.Rejected) ++UnauthorizedAcceptedCount;
    if (Records.size() < Records.capacity()) {
        RecognitionRecord r;
        r.Class = c;
        r.Sample = s;
        r.Winner = b.Class;
        r.WinnerSample = b.Sample;
        r.Rejected = b.Rejected != 0;
        r.Authorized = cls.Authorized != 0;
        r.Classifier = MethodIndex != MethodNpcaMetric;
        if (r.Classifier) {
            r.MaxResponse = -b.Value;
            r.Uncertainty = MLP.Uncertainty;
        } else {
            r.Distance = b.Value;
        }
        Records.push_back(r);
    }

    if (ReportToTree)
        ListResult(c, s, best, ownFirst, otherFirst);
    else
        LastResultNode = nullptr;
}

void Lab::ListResult(int c, int s, int best, int ownFirst, int otherFirst) {
    auto className = [this](int i) { return std::string(FaceDB.Classes[i].Name); };
    auto sampleName = [this](int i, int j) { return std::string(FaceDB.Classes[i].Samples[j].Name); };
    auto training = [this](int i, int j) { return FaceDB.Classes[i].Samples[j].Training != 0; };
    const Candidate& b = CandidateList[best];

    std::string prefix;
    if (b.Class == c)
        prefix = b.Rejected ? "# " : "";
    else
        prefix = b.Rejected ? "#! " : "! ";
    std::string margin = " n/a";
    if (ownFirst >= 0 && otherFirst >= 0)
        margin = Format("%+6.4f", static_cast<double>(CandidateList[otherFirst].Value - CandidateList[ownFirst].Value));
    std::string text = prefix + className(c) + "/" + sampleName(c, s) + " ~ " + className(b.Class) + "/" +
                       sampleName(b.Class, b.Sample) + Format(" = %6.4f / ", static_cast<double>(b.Value)) + margin;
    if (training(c, s)) text += " *";
    FaceTreeNode* imageNode = Tree.Add(Tree.MatchNode, text, -1);

    FaceTreeNode* classNode = Tree.Add(imageNode, className(c), c);
    Tree.Add(classNode, sampleName(c, s), s);

    FaceTreeNode* all = Tree.Add(imageNode, "best from all", -1);
    for (int k = 0; k < 10 && k < CandidateCount; ++k) {
        const Candidate& e = CandidateList[k];
        if (e.Class == c && e.Sample == s) continue;
        std::string entry = e.Class != c ? "!" : "";
        entry += className(e.Class) + "/" + sampleName(e.Class, e.Sample) + Format(" = %6.4f", static_cast<double>(e.Value));
        if (training(e.Class, e.Sample)) entry += " *";
        FaceTreeNode* node = Tree.Add(all, entry, e.Class);
        Tree.Add(node, sampleName(e.Class, e.Sample), e.Sample);
    }

    FaceTreeNode* own = Tree.Add(imageNode, "best from " + className(c), c);
    for (int k = 0; k < CandidateCount; ++k) {
        const Candidate& e = CandidateList[k];
        if (e.Class != c || e.Sample == s) continue;
        std::string entry = sampleName(c, e.Sample) + Format(" = %6.4f", static_cast<double>(e.Value));
        if (training(c, e.Sample)) entry += " *";
        Tree.Add(own, entry, e.Sample);
    }
    if (!own->HasChildren()) Tree.Delete(own);
    LastResultNode = imageNode;
}

bool Lab::ComponentsComputable() const {
    const CClassSet<float>* source = ChosenInput();
    if (source == nullptr || source->Empty) return false;
    if (!NPCA.Ready) return NPCA.Refusal.empty();
    return NPCA.Inputs == source && NotReadyText(NPCA, "").empty();
}

bool Lab::RecognizeSelection(bool trainingOnly) {
    FaceTreeNode* node = Tree.Selected();
    if (node == nullptr) return true;
    // Everything the method reads must be ready before anything changes. The classifier on
    // the input vectors needs no components; they are still refreshed when they can be.
    if (MethodIndex == MethodMlp) {
        if (ComponentsPending && ComponentsComputable()) ComputeMainComponents();
    } else if (!ComputeMainComponents()) {
        return false;
    }
    if (CMLP* net = RecognitionNetwork(); net != nullptr && !ReadyFor(*net, "recognize")) return false;

    ReportToTree = Io.ShiftHeld();
    LastResultNode = nullptr;
    ++Tree.TreeUpdating;
    Tree.BeginUpdate();
    if (Tree.MatchNode == nullptr) Tree.MatchNode = Tree.Add(nullptr, "match", -1);
    TestedCount = AuthorizedTestedCount = MisclassifiedCount = RejectedCount = 0;
    AuthorizedRejectedCount = MisclassifiedRejectedCount = UnauthorizedAcceptedCount = 0;
    NoCandidateCount = 0;
    Records.clear();
    const std::string label = MethodLabel();
    Status("Recognizing...   " + label);

    const int classCount = FaceDB.ClassCount;
    // The node decides the images; every image goes through RecognizeImage, which skips
    // what it must (mirrored test images) by itself. The first pass counts them for the
    // progress display.
    auto each = [&](auto wanted) {
        int total = 0, done = 0;
        for (int c = 0; c < classCount; ++c)
            for (int s = 0; s < FaceDB.Classes[c].SampleCount; ++s) total += wanted(c, s) ? 1 : 0;
        for (int c = 0; c < classCount; ++c)
            for (int s = 0; s < FaceDB.Classes[c].SampleCount; ++s)
                if (wanted(c, s)) {
                    RecognizeImage(c, s, trainingOnly);
                    Io.BatchProgress(++done, total);
                }
    };
    const int data = node->Data;
    if (data != -1 && node->HasChildren()) {
        if (data >= 0 && data < classCount) {
            each([data](int c, int) { return c == data; });
        } else if (data == classCount && UnknownLoaded) {
            // The node "unknown": the outside image is its class's one image.
            RecognizeImage(data, 0, trainingOnly);
            Io.BatchProgress(1, 1);
        }
    } else if (data != -1) {
        RecognizeImage(CurrentClass, CurrentSample, trainingOnly);
    } else if (node == Tree.AllNode) {
        each([](int, int) { return true; });
    } else if (node == Tree.TrainingNode) {
        each([this](int c, int s) { return FaceDB.Classes[c].Samples[s].Training && FaceDB.Classes[c].Authorized; });
    } else if (node == Tree.TestNode) {
        each([this](int c, int s) { return !FaceDB.Classes[c].Samples[s].Training; });
    }

    --Tree.TreeUpdating;
    Tree.EndUpdate();
    if (LastResultNode != nullptr) {
        Io.ExpandTreeNode(Tree.MatchNode);
        Tree.Select(LastResultNode);
    }
    Io.RepaintTree();
    std::string summary = RecognitionSummary(label, Counts());
    if (NoCandidateCount > 0) summary += Format("; %d not recognized (no candidate left)", NoCandidateCount);
    LastSummary = summary;
    Status(summary);
    if (RecognitionRunDone) RecognitionRunDone();
    return true;
}

// ---------------------------------------------------------------------------------------
// Single images

bool Lab::IsClassNode(const FaceTreeNode* node) {
    return node != nullptr && node->HasChildren() && !node->FirstChild()->HasChildren();
}

void Lab::FaceTreeChange(FaceTreeNode* node) {
    if (node == nullptr || node->Data == -1 || Tree.TreeUpdating > 0) return;
    int c = CurrentClass, s = CurrentSample;
    if (node->HasChildren()) {
        if (!node->FirstChild()->HasChildren()) {
            c = node->Data;
            s = node->FirstChild()->Data;
        }
    } else if (node->Parent != nullptr) {
        c = node->Parent->Data;
        s = node->Data;
    }
    if (!ValidImage(c, s)) return;
    CurrentClass = c;
    CurrentSample = s;
    CurrentImage = RawImages.Vectors[c][s];
    if (CurrentImage == ShownImage) return;

    // The verdict's network must be ready: the classifier's, or with "NPCA + Metric" (no
    // verdict) the network in use. After a refusal Init NN makes the image recognised again
    // when it is next selected.
    const bool classifier = MethodIndex != MethodNpcaMetric;
    if (!ReadyFor(classifier ? MLP : *CurrentNet, "recognize")) {
        // The image itself is still shown; the views of a network draw only what it computed
        // for this very image, so nothing stale appears beside it.
        Io.RepaintFaceView();
        return;
    }
    // The network in use runs for the views when it is ready for the data.
    RunSelection();

    if (classifier) {
        // The verdict is the classifier's: run it on this image when it is not the network in use.
        if (CurrentNet != &MLP) {
            MLP.SetInput(c, s);
            MLP.Forward();
            MLP.Decide();
        }
        const int classCount = FaceDB.ClassCount;
        const float* out = MLP.Outputs[MLP.LastLayer];
        OutputWinner = 0;
        for (int i = 1; i < classCount; ++i)
            if (out[i] > out[OutputWinner]) OutputWinner = i;
        const char* winnerName = FaceDB.Classes[OutputWinner].Name;
        const double response = static_cast<double>(out[OutputWinner]);
        if (c == classCount) {
            Status(Format("Unknown sample recognized as %s, max response %4.2f, %s, ", winnerName, response,
                          MLP.Rejected ? "REJECTED" : "ACCEPTED"));
        } else {
            Status(Format("Sample %s/%s recognized as %s, maximum response %4.2f, %s, %s, uncertainty = %4.2f",
                          FaceDB.Classes[c].Name, FaceDB.Classes[c].Samples[s].Name, winnerName, response,
                          OutputWinner == c ? "CORRECT" : "WRONG", MLP.Rejected ? "REJECTED" : "ACCEPTED",
                          static_cast<double>(MLP.Uncertainty)));
        }
    }
    Io.RepaintFaceView();
    ShownImage = CurrentImage;
}

bool Lab::ComputeOutsideInput(int c) {
    const unsigned char* pixels = RawImages.Vectors[c][0];
    const int a = FaceDB.Width, b = FaceDB.Height, n = FaceDB.SampleSize;
    if (pixels == nullptr || n <= 0) return false;
    const InputSettings& settings = LastInputSettings;
    const int type = Input.InputTypeIndex;

    // Raw vector, whenever the database has raw vectors: (p - 128) / the scale they were
    // computed with (ActiveInputScale when the input is the raw vector).
    if (RawInput.Vectors[0][0] != nullptr && RawInput.VectorLength == n && Input.RawInputScale != 0.0f) {
        float* raw = RawInput.AllocateSlot(c, 0);
        for (int i = 0; i < n; ++i)
            raw[i] = (static_cast<float>(pixels[i]) - 128.0f) / (Input.RawInputScale * 1.0f);
    } else if (type == InputRawImage) {
        return false;
    }
    if (type == InputRawImage) return true;

    const int length = TransformInput.VectorLength;
    float* dest = TransformInput.Vectors[c][0];
    if (dest == nullptr || length <= 0) return false;
    std::vector<float> values;
    switch (type) {
        case InputFourierSpectrumPhase:
        case InputFourierSpectrum:
        case InputFourierPhase: {
            std::vector<float> re(n), im(n), modulus(n), argument(n);
            if (!FourierTransform2D(a, b, pixels, re.data(), im.data(), modulus.data(), argument.data())) return false;
            // (m - ModulusMean) / (3.5 DbScaleFactor) and phi / (pi DbScaleFactor).
            const double modulusDivisor = static_cast<double>(ModulusDivisor) * settings.DbScaleFactor;
            const double phaseDivisor = std::numbers::pi * settings.DbScaleFactor;
            if (type != InputFourierPhase)
                for (int i = 0; i < n; ++i)
                    values.push_back(static_cast<float>((modulus[i] - Input.ModulusMean) / modulusDivisor));
            if (type != InputFourierSpectrum)
                for (int i = 0; i < n; ++i) values.push_back(static_cast<float>(argument[i] / phaseDivisor));
            break;
        }
        case InputCosineTransform:
        case InputCosinePart: {
            std::vector<float> coefficients(n);
            // Compressed as the database's cosine data were, whatever "Scale" shows now; P
            // follows the box, as it did for the database's vectors.
            if (!CosineTransform2D(a, b, pixels, coefficients.data(), Input.CosineCompressed)) return false;
            // (c - CosineMean) / (P DbScaleFactor).
            const double divisor =
                static_cast<double>(settings.CtScale ? CosineDivisorScaled : CosineDivisor) * settings.DbScaleFactor;
            if (type == InputCosinePart) {
                std::vector<float> band(static_cast<std::size_t>(BandCount(a, b, settings.BandBegin, settings.BandEnd)));
                SelectBand(coefficients.data(), a, b, settings.BandBegin, settings.BandEnd, band.data());
                coefficients = band;
            }
            for (float v : coefficients) values.push_back(static_cast<float>((v - Input.CosineMean) / divisor));
            break;
        }
        case InputCosineBlockPart: {
            const InputState::BlockKey& key = Input.HeldBlock;
            if (!key.Valid) return false;
            const int count = BlockSampleSize(a, b, key.BlockSize, key.BandBegin, key.BandEnd);
            values.resize(static_cast<std::size_t>(count > 0 ? count : 0));
            if (count <= 0 || !BlockCosineFeatures(a, b, pixels, values.data(), key.BlockSize, key.BandBegin,
                                                   key.BandEnd, key.CtScale))
                return false;
            const double divisor = key.CtScale ? BlockDivisorScaled : BlockDivisor;
            for (float& v : values) v = static_cast<float>(v / divisor);
            break;
        }
        default:
            // "cosine part normalized" is normalised per position over the database, and the
            // types 4..6 have no vectors: no vector of the same kind can be made for one image.
            return false;
    }
    if (static_cast<int>(values.size()) != length) return false;
    std::copy(values.begin(), values.end(), dest);
    TransformInput.Changed();
    return true;
}

void Lab::RecognizeImageFile(const std::string& path) {
    const int c = FaceDB.ClassCount;
    if (c <= 0 || FaceDB.SampleSize <= 0 || RawImages.VectorLength != FaceDB.SampleSize) {
        Status("Cannot recognize an outside image: no face database is loaded");
        return;
    }
    if (c >= MaxClasses) {
        Status("Cannot recognize an outside image: the database already holds " + std::to_string(MaxClasses) +
               " classes, the most it can hold");
        return;
    }
    const int type = Input.InputTypeIndex;
    if (type == InputCosinePartNormalized || type == InputFourierReIm || type == InputFourierRe ||
        type == InputFourierIm) {
        Status(std::string("Cannot recognize an outside image with the input type \"") + InputTypeNames[type] +
               "\": choose \"raw image vector\", a fourier, \"cosine transform\", \"cosine part\" or "
               "\"cosine block part\" input");
        return;
    }
    std::vector<unsigned char> pixels(static_cast<std::size_t>(FaceDB.SampleSize));
    const std::string notAPicture = FaceDB.ReadOutsideImage(path, pixels.data());
    if (!notAPicture.empty()) {
        // Only a picture of the database's kind and size is recognised: random bytes under a
        // face's name are no face, and nothing of the previous outside image changes.
        Refuse("Cannot recognize an outside image \"" + path + "\": " + notAPicture);
        return;
    }

    unsigned char* slot = RawImages.AllocateSlot(c, 0);
    std::copy(pixels.begin(), pixels.end(), slot);
    ClassRecord& cls = FaceDB.Classes[c];
    CopyName(cls.Name, sizeof cls.Name, "unknown");
    CopyName(cls.Samples[0].Name, sizeof cls.Samples[0].Name, path);
    cls.Authorized = 0;
    cls.Negative = 0;
    cls.SampleCount = 1;
    cls.Samples[0].Training = 0;
    cls.Samples[0].Mirrored = 0;
    if (!ComputeOutsideInput(c)) {
        UnknownLoaded = false;
        Status("Cannot recognize an outside image: its input vector cannot be computed like the database's");
        return;
    }
    UnknownLoaded = true;
    // Methods on main components bring them up to date first; the outside image gets its own.
    if (MethodIndex != MethodMlp) ComputeMainComponents();
    ComputeOutsideComponents(c);

    ++Tree.TreeUpdating;
    Tree.BeginUpdate();
    if (Tree.UnknownNode != nullptr) Tree.Delete(Tree.UnknownNode);
    FaceTreeNode* node = Tree.Add(nullptr, "unknown", c);
    Tree.Add(node, path, 0);
    Tree.UnknownNode = node;
    --Tree.TreeUpdating;
    Tree.EndUpdate();
    ShownImage = nullptr;
    Tree.Select(node);
    FaceTreeChange(node);
}

bool Lab::RunSelection() {
    if (CurrentImage == nullptr || !ValidImage(CurrentClass, CurrentSample)) return false;
    if ((CurrentNet->Inputs == &NetInput && ComponentsPending) || !NotReadyText(*CurrentNet, "recognize").empty())
        return false;
    CurrentNet->SetInput(CurrentClass, CurrentSample);
    CurrentNet->Forward();
    CurrentNet->Backward();
    CurrentNet->Decide();
    OutputWinner = CurrentNet->Winner;
    return true;
}

void Lab::ForgetOutputs(CMLP& net) {
    net.CurClass = -1;
    net.CurSample = -1;
}

void Lab::ForgetAllOutputs() {
    for (CMLP* net : {static_cast<CMLP*>(&NPCA), static_cast<CMLP*>(&MLP), static_cast<CMLP*>(&NNMetric)})
        ForgetOutputs(*net);
    ShownImage = nullptr;
    RedrawAll = true;
    Io.RepaintFaceView();
}

void Lab::RedrawFaceView() {
    for (CMLP* net : {static_cast<CMLP*>(&NPCA), static_cast<CMLP*>(&MLP), static_cast<CMLP*>(&NNMetric)})
        if (net != CurrentNet) ForgetOutputs(*net);
    // Without a selection the last image learned stays in the network in use, with outputs
    // of the weights before its last update.
    if (!RunSelection()) ForgetOutputs(*CurrentNet);
    ShownImage = nullptr;
    RedrawAll = true;
    Io.RepaintFaceView();
}

std::string Lab::MetricF2Click() {
    if (CurrentImage == nullptr) return "";
    NNMetric.SetSecondInput(CurrentClass, CurrentSample);
    // Its output was for the pair before.
    ForgetOutputs(NNMetric);
    RedrawAll = true;
    Io.RepaintFaceView();
    return std::string(FaceDB.Classes[CurrentClass].Name) + "/" + FaceDB.Classes[CurrentClass].Samples[CurrentSample].Name;
}
