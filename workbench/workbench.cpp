/*
 * Carries what the form's boxes in Ctl say into the networks, the input settings, the database and
 * the split, and writes values in effect back to the boxes. The panel serves the network
 * CurrentNet points to, so boxes must be applied before that pointer moves and filled again after.
 * Opening a database resets what was derived from the old one, recomputes the input and splits the
 * images. A split protocol is checked first, then applied to the loaded images or through a second
 * opening when other images are needed. Failures are reported through Refuse, and callers read
 * LastRefusal, RefusalCount or ProtocolRefusal to learn of them.
 */
#include "workbench/workbench.h"

#include <cctype>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "facedb/output_file.h"
#include "facedb/random.h"
#include "facedb/split.h"
#include "workbench/option_text.h"
#include "workbench/protocol_options.h"

const char* const CreditLine =
    "Experimental-research complex 'Zarvik' - face recognition with neural networks, "
    "a research workbench of the image recognition laboratory";

std::string StartSeedText(unsigned int seed) {
    return "Random seed " + std::to_string(seed) + " (from the clock): type it into srand on NN Params to repeat this run";
}

namespace {
// The seed of the SRand box: a decimal integer at the start of text, taken modulo 2^32
// (a negative number wraps like a C int passed as unsigned). False when there is none.
bool ReadSeed(const std::string& text, unsigned int& seed) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Texts such as "" or "-" end here with seed untouched. Text after the digits is ignored:
    // "12abc" reads as 12.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    // Masking at each digit keeps value below 2^32, so the next value * 10 + 9 fits in 64 bits
    // however long the text is. "-1" gives 0x100000000 - 1 = 4294967295; "-0" gives 2^32, which
    // the second mask turns to 0.
    unsigned long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = (value * 10 + static_cast<unsigned>(text[i] - '0')) & 0xFFFFFFFFull;
    seed = static_cast<unsigned int>(negative ? (0x100000000ull - value) & 0xFFFFFFFFull : value);
    return true;
}
}  // namespace

// The order matters: CurrentNet must point somewhere before the first ApplyParameterPanel, which
// writes through it, and the MLP is sized before InitCurrentNet. The fixed database is opened last
// of all, when inputs and networks are set up.
Workbench::Workbench(Host& host, std::string exeDir) : Lab(host), WindowHost(host), ExeDir(std::move(exeDir)) {
    // The hook holds this, so it is valid only while this object stays at its address.
    FaceDB.BitmapHook = [this](const unsigned char* rgb, int width, int height) {
        WindowHost.ShowLoadedBitmap(rgb, width, height);
    };
    // Seeded with the time; AppTitle taken by Lab from the host.
    LastSeed = static_cast<unsigned int>(WindowHost.CalendarSeconds());
    SeedRandom(LastSeed);
    ShownImage = CurrentImage = nullptr;
    Tree.TreeUpdating = 0;

    // Item indexes of the form.
    Ctl.dbDrawScale = 1;
    Ctl.LearnLoops = LearnLoopsItems[2];
    Ctl.TrainingPercent = 0;
    Ctl.InputType = InputRawImage;
    Ctl.NNList = 0;
    Ctl.Metric = 0;

    // The networks' inputs; the recirculation network is current while the panel is first applied.
    MLP.Inputs = &NetInput;
    NNMetric.Inputs = &NetInput;
    CurrentNet = &NPCA;
    LearnLoopCount = 1;

    ApplyParameterPanel();
    // ApplyParameterPanel does not read this box, so the threshold is taken here once and later by
    // NNRejectRateEditExit.
    ReadFloat(Ctl.NNRejectRateEdit, MLP.RejectThreshold);
    Input.BlockChanged = false;
    ReadBlockFields();

    Ctl.TrainingPercent = 2;
    Ctl.NNList = 1;
    // Applies the boxes to the recirculation network once more, then makes the MLP current and
    // fills the boxes from it. The texts below must come after this, or the filling would
    // overwrite the layer boxes.
    NNListChange();
    Ctl.NNMethod = MethodMlp;
    Ctl.LayersCount = std::string("2");   // not = "2", which GCC 12 at -O3 wrongly warns about (-Wrestrict)
    Ctl.Layer2Size = "30";
    Ctl.NPCANeurons = "20";
    // Now reaches the MLP: "2" layers become LayerCount 3 and "30" becomes PendingSizes[1].
    ApplyParameterPanel();
    InitCurrentNet();

    // The count is compared, not the text, so that only a refusal during this opening becomes
    // StartupRefusal.
    const int refusals = RefusalCount;
    OpenFixedDatabase();
    if (RefusalCount != refusals) StartupRefusal = LastRefusal;
    Status(CreditLine);
    Status(StartSeedText(LastSeed));
    // A fixed directory asked for and not found is what the status line ends with.
    if (!StartupRefusal.empty()) Status(StartupRefusal);
    FormCreate();
}

void Workbench::FormCreate() {
    // Both handlers run once by hand so that the values start out equal to the boxes;
    // LearnLoopsChange reads the chosen item over the provisional count of 1.
    dbDrawScaleChange();
    LearnLoopsChange();
}

void Workbench::dbDrawScaleChange() {
    // An index outside 0..4 leaves the scale as it was; the view is repainted either way.
    if (Ctl.dbDrawScale >= 0 && Ctl.dbDrawScale < 5) FaceDB.DrawScale = Ctl.dbDrawScale;
    WindowHost.RepaintFaceView();
}

void Workbench::LearnLoopsChange() { ReadInt(Ctl.LearnLoops, LearnLoopCount); }

void Workbench::SRandChange() {
    unsigned int seed = 0;
    std::string shown;
    if (ReadSeed(Ctl.SRand, seed)) {
        // The seed as typed: a negative number shows as such, though the generator gets its
        // 32-bit pattern.
        const std::size_t first = Ctl.SRand.find_first_not_of(" \t\n\v\f\r");
        const bool negative = first != std::string::npos && Ctl.SRand[first] == '-';
        // For "-5" the seed is 4294967291 and the cast back to int shows -5. The same number typed
        // without a sign is shown as 4294967291.
        shown = negative ? std::to_string(static_cast<int>(seed)) : std::to_string(seed);
    } else {
        seed = static_cast<unsigned int>(WindowHost.CalendarSeconds());
        shown = std::to_string(seed);
    }
    SeedRandom(seed);
    // Remembered so that ShowValuesInEffect can put the seed in use into a box that holds no
    // number.
    LastSeed = seed;
    Status(shown);
    // Shift overrides the seed just set with the clock's. The box keeps its text, so LastSeed and
    // not the box tells what the generator got.
    if (WindowHost.ShiftHeld()) {
        LastSeed = static_cast<unsigned int>(WindowHost.CalendarSeconds());
        SeedRandom(LastSeed);
        Status("randomized");
    }
}

// ---------------------------------------------------------------------------------------
// The parameter panel

void Workbench::ApplyParameterPanel() {
    // Reads the whole panel. The NPCA and MLP lines reach those networks whichever is current,
    // while the lines through CurrentNet reach the current one only. MethodIndex and MetricIndex
    // are set first because the pair mode below depends on the metric.
    MethodIndex = Ctl.NNMethod;
    MetricIndex = Ctl.Metric;

    NPCA.SymmetricInit = Ctl.SymmetricNPCA ? 1 : 0;
    if (!ReadInt(Ctl.NPCANeurons, NPCA.HiddenCount)) NPCA.HiddenCount = 10;

    CurrentNet->ConstFirstLayer = Ctl.ConstantFirst ? 1 : 0;
    CurrentNet->ConstLastLayer = Ctl.ConstantLast ? 1 : 0;
    CurrentNet->GaussInit = Ctl.GaussNoise ? 1 : 0;
    CurrentNet->ConstStep = Ctl.ConstantStep ? 1 : 0;
    CurrentNet->AdaptStep = Ctl.AdaptiveStep ? 1 : 0;
    ReadFloat(Ctl.WeightRange, CurrentNet->InitRange);
    ReadFloat(Ctl.WeightWidth, CurrentNet->InitWidth);
    ReadFloat(Ctl.SpeedFrom, CurrentNet->StepFrom);
    ReadFloat(Ctl.SpeedTo, CurrentNet->StepTo);

    ReadFloat(Ctl.InputScale, InputScaleValue);
    // The input follows the new scale at once, so that the networks do not work on vectors made
    // with the old one.
    ComputeNetworkInput();

    CurrentNet->NormalizeLayerInput = Ctl.Normalize ? 1 : 0;
    if (CurrentNet != &NPCA) {
        // The box says "2" for one hidden layer and the output, which makes LayerCount 3. INT_MAX
        // is kept as it is because adding 1 would overflow a signed int.
        int layers = 0;
        // The count counts hidden layers plus the output layer; the input layer is added.
        if (ReadInt(Ctl.LayersCount, layers)) CurrentNet->LayerCount = layers < INT_MAX ? layers + 1 : INT_MAX;
        // Index 0 is the input layer, so the first hidden layer is index 1 and exists from
        // LayerCount 3 up. The second needs LayerCount 4; below that its box is not read.
        if (CurrentNet->LayerCount > 2) ReadInt(Ctl.Layer2Size, CurrentNet->PendingSizes[1]);
        if (CurrentNet->LayerCount > 3) ReadInt(Ctl.Layer3Size, CurrentNet->PendingSizes[2]);
    }
    ReadFloat(Ctl.L0Edit, L0Threshold);
    NNMetric.PairMode = MetricPairMode(MetricIndex);
    // The last valid neuron index, hence the minus 1: 30 neurons in the first hidden layer give
    // 29. It is set after the sizes above have been read.
    WScrollBarMax = ClassifiesInputs(Method()) ? MLP.PendingSizes[1] - 1 : NPCA.HiddenCount - 1;
    MLP.UseMirrorImages = Ctl.UseMirrors ? 1 : 0;
    MLP.UseNegativeClasses = Ctl.UseNegative ? 1 : 0;
    ReadBaselineFields();
    // Cleared last, since the boxes and the values now agree and LeaveParameterSheet has nothing
    // left to apply.
    ParamsChanged = false;
}

void Workbench::ReadBaselineFields() {
    ReadInt(Ctl.BaselineComponents, Baseline.Components);
    ReadInt(Ctl.LbphRadius, Baseline.Radius);
    ReadInt(Ctl.LbphNeighbors, Baseline.Neighbors);
    ReadInt(Ctl.LbphGridX, Baseline.GridX);
    ReadInt(Ctl.LbphGridY, Baseline.GridY);
    // The box's stated default is no threshold ("none"): a text without a number asks for none.
    if (!ReadDouble(Ctl.BaselineThreshold, Baseline.Threshold)) Baseline.Threshold = BaselineParameters().Threshold;
}

// The reverse of ApplyParameterPanel for the fields kept per network. Boxes that belong to one
// fixed network, such as NPCANeurons and SymmetricNPCA, are left alone because changing the
// current network does not alter their meaning.
void Workbench::FillParameterPanel() {
    Ctl.ConstantFirst = CurrentNet->ConstFirstLayer != 0;
    Ctl.ConstantLast = CurrentNet->ConstLastLayer != 0;
    Ctl.GaussNoise = CurrentNet->GaussInit != 0;
    Ctl.ConstantStep = CurrentNet->ConstStep != 0;
    Ctl.AdaptiveStep = CurrentNet->AdaptStep != 0;
    Ctl.WeightRange = FormatG(CurrentNet->InitRange);
    Ctl.WeightWidth = FormatG(CurrentNet->InitWidth);
    Ctl.SpeedFrom = FormatG(CurrentNet->StepFrom);
    Ctl.SpeedTo = FormatG(CurrentNet->StepTo);
    Ctl.Normalize = CurrentNet->NormalizeLayerInput != 0;
    if (CurrentNet != &NPCA) {
        // Undoes the addition made on reading: LayerCount 3 is shown as 2.
        Ctl.LayersCount = FormatInt(CurrentNet->LayerCount - 1);
        Ctl.Layer2Size = FormatInt(CurrentNet->PendingSizes[1]);
        Ctl.Layer3Size = FormatInt(CurrentNet->PendingSizes[2]);
    }
    // Filling the boxes is no edit, so the flag is dropped to keep LeaveParameterSheet from
    // applying the same values again.
    ParamsChanged = false;
}

void Workbench::NNListChange() {
    ComputeMainComponents();
    // Has to run while CurrentNet is still the old network. After the switch, the old network's
    // boxes would be written into the new one.
    ApplyParameterPanel();
    switch (Ctl.NNList) {
        case 0: CurrentNet = &NPCA; break;
        case 1: CurrentNet = &MLP; break;
        case 2: CurrentNet = &NNMetric; break;
        // An unknown item keeps the current network, and the boxes are then filled from it.
        default: break;
    }
    FillParameterPanel();
    WindowHost.RefreshGrids();
}

void Workbench::UseMirrorsClick() { MLP.UseMirrorImages = Ctl.UseMirrors ? 1 : 0; }

void Workbench::UseNegativeClick() { MLP.UseNegativeClasses = Ctl.UseNegative ? 1 : 0; }

void Workbench::NNRejectRateEditExit() { ReadFloat(Ctl.NNRejectRateEdit, MLP.RejectThreshold); }

void Workbench::ReadBlockFields() {
    ReadInt(Ctl.BlockEdit, BlockSize);
    ReadInt(Ctl.BeginEdit, BandBegin);
    ReadInt(Ctl.EndEdit, BandEnd);
}

// Rewrites only the boxes whose text holds no number, and gives them the value in effect. Nothing
// is applied: the parsed numbers go to the scratch variables i, f and d, and a readable box keeps
// its text exactly as typed.
void Workbench::ShowValuesInEffect() {
    Controls& c = Ctl;
    int i = 0;
    float f = 0.0f;
    auto intBox = [&i](std::string& text, int value) {
        if (!ReadInt(text, i)) text = FormatInt(value);
    };
    auto floatBox = [&f](std::string& text, float value) {
        if (!ReadFloat(text, f)) text = FormatG(value);
    };
    // A hidden-neuron text without a number applies 10.
    intBox(c.NPCANeurons, 10);
    floatBox(c.WeightRange, CurrentNet->InitRange);
    floatBox(c.WeightWidth, CurrentNet->InitWidth);
    floatBox(c.SpeedFrom, CurrentNet->StepFrom);
    floatBox(c.SpeedTo, CurrentNet->StepTo);
    // Skipping the group keeps the boxes from showing sizes that have no effect on this network.
    if (CurrentNet != &NPCA) {   // the layer group is not read for the recirculation network
        intBox(c.LayersCount, CurrentNet->LayerCount - 1);
        intBox(c.Layer2Size, CurrentNet->PendingSizes[1]);
        intBox(c.Layer3Size, CurrentNet->PendingSizes[2]);
    }
    floatBox(c.InputScale, InputScaleValue);
    floatBox(c.L0Edit, L0Threshold);
    floatBox(c.NNRejectRateEdit, MLP.RejectThreshold);
    intBox(c.BlockEdit, BlockSize);
    intBox(c.BeginEdit, BandBegin);
    intBox(c.EndEdit, BandEnd);
    intBox(c.LearnLoops, LearnLoopCount);
    intBox(c.BaselineComponents, Baseline.Components);
    intBox(c.LbphRadius, Baseline.Radius);
    intBox(c.LbphNeighbors, Baseline.Neighbors);
    intBox(c.LbphGridX, Baseline.GridX);
    intBox(c.LbphGridY, Baseline.GridY);
    double d = 0.0;
    // "none" has no number in it, so reading it back leads ReadBaselineFields to the same absence
    // of a threshold.
    if (!ReadDouble(c.BaselineThreshold, d))
        c.BaselineThreshold = Baseline.HasThreshold() ? FormatDouble(Baseline.Threshold) : "none";
    unsigned int seed = 0;
    if (!ReadSeed(c.SRand, seed)) c.SRand = std::to_string(LastSeed);
}

void Workbench::LeaveParameterSheet() {
    // The block fields come first because ApplyParameterPanel recomputes the input, and that
    // computation takes BlockSize, BandBegin and BandEnd.
    if (Input.BlockChanged) ReadBlockFields();
    if (ParamsChanged) ApplyParameterPanel();
}

// ---------------------------------------------------------------------------------------
// Database, split and input

InputSettings Workbench::CurrentInputSettings() const {
    // A mixture: InputType and CtScale come straight from the controls, while the scales, block
    // and band are the values last applied. An edited but unapplied scale box therefore does not
    // show up here.
    InputSettings settings;
    settings.InputType = Ctl.InputType;
    settings.InputScaleValue = InputScaleValue;
    settings.DbScaleFactor = DbScaleFactor;
    settings.BlockSize = BlockSize;
    settings.BandBegin = BandBegin;
    settings.BandEnd = BandEnd;
    settings.CtScale = Ctl.ct_scaleCB;
    return settings;
}

bool Workbench::ComputeNetworkInput() { return Lab::ComputeNetworkInput(CurrentInputSettings()).Computed; }

// Checks, loads, then rebuilds what depends on the database. Up to the load each failure returns
// false with the old database in use; after it the old images are gone, so the remaining steps
// have to run through to the end.
bool Workbench::OpenFaceDatabase(int kind, int scale, const std::string& path) {
    if (kind < 0 || kind >= DbKindCount || scale < 0 || scale >= DbScaleCount) {
        Refuse("Cannot open the face database: kind " + std::to_string(kind) + " and scale " + std::to_string(scale) +
               " expected within 0.." + std::to_string(DbKindCount - 1) + " and 0.." +
               std::to_string(DbScaleCount - 1));
        return false;
    }
    if (const std::string why = KindOpenProblem(kind); !why.empty()) {
        // Opening such a kind would record a new kind and scale over the old pixels.
        Refuse("Cannot open the face database: " + why);
        return false;
    }
    // The database is replaced only when the new one loads: a refused load (more pictures than
    // the memory holds) leaves the loaded database, its kind and scale, and everything computed
    // from it as they were.
    const int oldKind = FaceDB.ImageType, oldScale = FaceDB.ScaleShift;
    const bool oldMirror = FaceDB.MirrorImages;
    FaceDB.ImageType = kind;
    FaceDB.ScaleShift = scale;
    FaceDB.MirrorImages = Ctl.MirrorImages;
    // With a list in force, a picture is taken when "person/file" is in it. Without one the filter
    // has to be cleared, or the list of an earlier opening would still apply.
    if (LoadOnly)
        FaceDB.Selects = [this](const std::string& person, const std::string& file) {
            return LoadOnly->count(person + "/" + file) > 0;
        };
    else
        FaceDB.Selects = nullptr;
    if (const std::string why = FaceDB.LoadDatabase(path); !why.empty()) {
        FaceDB.ImageType = oldKind;
        FaceDB.ScaleShift = oldScale;
        FaceDB.MirrorImages = oldMirror;
        Refuse("Cannot open the face database \"" + path + "\": " + why);
        return false;
    }
    ComponentsPending = true;
    // These pointed at images of the database just replaced and must be dropped before anything
    // draws or classifies.
    ShownImage = nullptr;
    CurrentImage = nullptr;
    UnknownLoaded = false;
    // The metric network's second face was an image of the database replaced.
    NNMetric.SecondClass = NNMetric.SecondSample = 0;
    Ctl.MetricF2Caption = MetricF2Default;
    DatabasePath = path;
    LogNotLoaded(path);
    // Has to precede ComputeNetworkInput, which gets the factor through CurrentInputSettings.
    DbScaleFactor = DbScaleFactorFor(scale);
    ClearInputData(InputSets{&RawInput, &TransformInput}, Input);
    // The scale text follows the database scale, so a value typed for the previous database is
    // overwritten.
    Ctl.InputScale = InputScaleTextFor(scale);
    ReadFloat(Ctl.InputScale, InputScaleValue);
    ComputeNetworkInput();
    Status(LoadStatusText(FaceDB));
    // A protocol the new database cannot follow does not fail the opening: the result is still
    // true, and ProtocolRefusal carries the reason for ProtocolChange to look at.
    SplitTrainingTest();
    // Nothing drawn from here on reads what the networks computed from the previous database.
    ForgetAllOutputs();
    return true;
}

void Workbench::LogNotLoaded(const std::string& path) {
    const std::vector<std::string>& texts = FaceDB.NotLoaded.Texts;
    // Caps the log so that a badly damaged collection does not flood it. With a cap of 10, twelve
    // texts would give ten lines and then "2 more".
    const std::size_t shown = std::min(texts.size(), NotLoadedLogged);
    for (std::size_t i = 0; i < shown; ++i) Io.LogText(texts[i]);
    if (texts.size() > shown)
        Io.LogText("... and " + std::to_string(texts.size() - shown) +
                   " more pictures not loaded; zarvik-cli info --db \"" + path + "\" lists every one");
}

// The result says whether a directory was asked for by a held key, not whether it opened: a
// missing directory also returns true. The constructor learns of a failure from RefusalCount.
bool Workbench::OpenFixedDatabase() {
    const bool shift = WindowHost.ShiftHeld();
    const bool ctrl = WindowHost.CtrlHeld();
    // Both keys are tested first, since either single test would also match when both are held.
    const char* directory = shift && ctrl ? "orl_faces_1" : shift ? "orl_faces_front" : ctrl ? "orl_faces" : nullptr;
    if (directory == nullptr) return false;
    // The overloads taking an error code report a file system failure through it and do not throw;
    // here such a failure counts as a missing directory.
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
        // Loading nothing would replace what is loaded by a database of no faces.
        const std::string here = std::filesystem::current_path(error).string();
        Refuse(std::string("Cannot open the face database: the directory \"") + directory +
               "\" was not found in the current directory \"" + here + "\"");
        return true;
    }
    OpenFaceDatabase(KindOrlFaces, 2, directory);
    // Set both in the database and in the control, so that dbDrawScaleChange, called later by
    // FormCreate, reads back the same 3.
    FaceDB.DrawScale = 3;
    Ctl.dbDrawScale = 3;
    return true;
}

void Workbench::SplitTrainingTest() {
    // Partners and the "1-5,5-10" rule follow the mirrored copies the loaded database holds,
    // not the box, which may have changed since.
    ProtocolRefusal.clear();
    // A protocol without shares marks the images itself. If that fails, the split by shares below
    // still runs, so that the images and the tree end up with a usable split.
    if (!Protocol.UsesShares()) {
        const std::string why = MarkByProtocol(FaceDB, Protocol);
        if (why.empty()) {
            // The marks stand: the tree is built from them as "custom" builds it.
            ::SplitTrainingTest(FaceDB, Tree, TrainingPercentCustom, FaceDB.MirrorImages);
            // The tree has just been rebuilt, so a node remembered from the old one must not be
            // used again.
            LastResultNode = nullptr;
            return;
        }
        ProtocolRefusal = why;
    }
    ::SplitTrainingTest(FaceDB, Tree, Ctl.TrainingPercent, FaceDB.MirrorImages);
    LastResultNode = nullptr;
    // Reported after the fallback is done, so the message can name the split in effect. An item
    // outside the list is named as the custom one.
    if (!ProtocolRefusal.empty())
        Refuse("Cannot split by " + Protocol.Describe() + ": " + ProtocolRefusal + "; split by \"" +
               std::string(TrainingPercentNames[Ctl.TrainingPercent >= 0 && Ctl.TrainingPercent < TrainingPercentCount
                                                    ? Ctl.TrainingPercent
                                                    : TrainingPercentCustom]) +
               "\" instead");
}

// Choosing a share while a protocol or a restricted load is in force gives that up: rule 0 goes
// through ProtocolChange, which also opens the database again if the set of images to load
// changes.
void Workbench::TrainingPercentChange() {
    if (Protocol.UsesShares() && !LoadOnly) {
        SplitTrainingTest();
        return;
    }
    Ctl.ProtocolRule = 0;
    ProtocolChange();
}

// Forgets the protocol without splitting or loading; images and marks stay until the next split or
// opening.
void Workbench::ClearProtocol() {
    Protocol = SplitProtocol{};
    LoadOnly.reset();
    Ctl.ProtocolRule = 0;
}

bool Workbench::ProtocolChange() {
    // The boxes are put under the names of the options, so ReadProtocolOptions judges them as it
    // judges such a map from elsewhere. Rule 0 leaves the map empty.
    std::map<std::string, std::string> values;
    switch (Ctl.ProtocolRule) {
        case 1:
            values["folds"] = Ctl.ProtocolFolds;
            values["fold"] = Ctl.ProtocolFold;
            break;
        case 2:
            values["leave-one-out"] = "on";
            values["fold"] = Ctl.ProtocolFold;
            break;
        case 3: values["train-per-person"] = Ctl.ProtocolPerPerson; break;
        case 4:
            if (!Ctl.ProtocolTrainList.empty()) values["train-list"] = Ctl.ProtocolTrainList;
            if (!Ctl.ProtocolTestList.empty()) values["test-list"] = Ctl.ProtocolTestList;
            // An empty map would mean no protocol at all, so a list rule with both boxes blank is
            // refused here and not passed on.
            if (values.empty()) {
                Refuse("Cannot split by lists: name a training list, a test list or both");
                return false;
            }
            break;
        default: break;
    }
    ProtocolOptions chosen;
    try {
        chosen = ReadProtocolOptions(values);
    } catch (const OptionError& e) {
        Refuse("Cannot split by " + std::string(ProtocolRuleNames[Ctl.ProtocolRule >= 0 && Ctl.ProtocolRule < ProtocolRuleCount
                                                                      ? Ctl.ProtocolRule
                                                                      : 0]) +
               ": " + e.Message);
        // Only locals have been written so far, so protocol, loaded images and marks are as
        // before.
        return false;
    }
    const std::optional<std::set<std::string>> load = chosen.LoadOnly();
    // With no images there is nothing to check the protocol against. It is stored, and
    // OpenFaceDatabase applies it when a database is loaded.
    if (FaceDB.ClassCount <= 0) {   // the next database is split by it
        Protocol = chosen.Protocol;
        LoadOnly = load;
        return true;
    }
    // Checked before anything changes, on every image when all are loaded: a refusal leaves
    // the marks as they are.
    if (load == LoadOnly || !LoadOnly) {
        if (!chosen.Protocol.UsesShares())
            if (const std::string why = ProtocolProblem(FaceDB, chosen.Protocol); !why.empty()) {
                Refuse("Cannot split by " + chosen.Protocol.Describe() + ": " + why);
                return false;
            }
    }
    // The images wanted are those already loaded, so new marks are enough and the networks'
    // outputs are not discarded by a reload.
    if (load == LoadOnly) {
        Protocol = chosen.Protocol;
        SplitTrainingTest();
    } else {
        // Other images are loaded: the database is opened again with them, and with the old
        // ones again when the lists cannot be followed there.
        const SplitProtocol before = Protocol;
        const std::optional<std::set<std::string>> loadBefore = LoadOnly;
        // Both are set before opening, because OpenFaceDatabase filters by LoadOnly and splits by
        // Protocol.
        Protocol = chosen.Protocol;
        LoadOnly = load;
        const bool opened = OpenFaceDatabase(FaceDB.ImageType, FaceDB.ScaleShift, DatabasePath);
        if (!opened || !ProtocolRefusal.empty()) {
            // The text is made before anything is put back: Describe must name the protocol that
            // failed, and the second opening can replace ProtocolRefusal and LastRefusal.
            const std::string why = opened ? "Cannot split by " + Protocol.Describe() + ": " + ProtocolRefusal : LastRefusal;
            Protocol = before;
            LoadOnly = loadBefore;
            // Needed only if the new set did load. After a failed opening the old images are still
            // there, and restoring the two members is enough.
            if (opened) OpenFaceDatabase(FaceDB.ImageType, FaceDB.ScaleShift, DatabasePath);
            // Comes after the reopening, whose own status texts would otherwise follow the reason
            // and hide it.
            Refuse(why);
            return false;
        }
    }
    // Counted after the split, so the line states the marks in effect and not those the request
    // would suggest.
    const int training = ImagesOfMark(1), test = ImagesOfMark(0);
    const int item = Ctl.TrainingPercent >= 0 && Ctl.TrainingPercent < TrainingPercentCount ? Ctl.TrainingPercent
                                                                                           : TrainingPercentCustom;
    Status("Split by " + (Protocol.UsesShares() ? std::string("\"") + TrainingPercentNames[item] + "\"" : Protocol.Describe()) +
           ": " + std::to_string(training) + " training images, " + std::to_string(test) + " test images");
    return true;
}

bool Workbench::SaveSplitLists(const std::string& trainPath, const std::string& testPath) {
    if (FaceDB.ClassCount <= 0) {
        Refuse("Cannot save the split: no database is loaded");
        return false;
    }
    std::string error;
    // The second list is not attempted when the first cannot be written, so error holds the reason
    // of the write that failed.
    if (!WriteTextFileAtomically(trainPath, ImageListText(FaceDB, true), &error) ||
        !WriteTextFileAtomically(testPath, ImageListText(FaceDB, false), &error)) {
        Refuse("Cannot save the split: " + error);
        return false;
    }
    Status("Saved the split to \"" + trainPath + "\" and \"" + testPath + "\"");
    return true;
}

void Workbench::FaceTreeReselect(FaceTreeNode* node) {
    // Cleared first so that FaceTreeChange starts with no image on show, even when the node is the
    // one already displayed.
    ShownImage = nullptr;
    FaceTreeChange(node);
}

void Workbench::FaceTreeClick(bool hasSender) {
    ::FaceTreeClick(FaceDB, Tree, Ctl.TrainingPercent, FaceDB.MirrorImages, WindowHost.ShiftHeld(),
                    WindowHost.CtrlHeld(), hasSender);
}

// The leading :: picks the free function. Without it the name would find this member, which takes
// no arguments.
void Workbench::NegativeToggle() { ::NegativeToggle(FaceDB, Tree); }

void Workbench::MetricF2Click() {
    const std::string caption = Lab::MetricF2Click();
    // An empty caption means there is nothing new to show, so the button keeps its text.
    if (!caption.empty()) Ctl.MetricF2Caption = caption;
}
