#pragma once
// Controls: the value of every main-window control that a workbench operation reads, with
// the form's defaults. Edits are kept as the texts the user typed, lists and radio groups as
// item indexes (-1 = no item), check boxes as flags. Operations read them when they run,
// exactly as the window would: numbers by the "%f"/"%d" prefix rule, written back with "%g".
// The window copies widget changes in here and refreshes its widgets from here after an
// operation; the command-line tool sets them directly.
//
// Requires: nothing. Ensures: a default-constructed Controls shows the form as designed,
// before the start-up sequence changes it (see Workbench).

#include <string>

// Items of the list-type controls, by index. The items of "Method", "Metric" and "Input
// type" are the rows of their tables (experiments/methods.h, experiments/metrics.h,
// features/input_types.h).
extern const char* const NNListNames[3];      // "NPCA", "MLP", "NN Metric"
extern const char* const DrawScaleNames[5];   // "1", "2", "4", "8", "16"
extern const char* const LearnLoopsItems[5];  // "1", "10", "100", "1000", "10000"
// The caption of the "metric face2" button while no second face is chosen.
inline constexpr const char* MetricF2Default = "metric face2";
// The Split Protocol dialog's rules: "TrainingPercent split", "k-fold cross-validation",
// "leave-one-out", "n images per person", "training and test lists".
constexpr int ProtocolRuleCount = 5;
extern const char* const ProtocolRuleNames[ProtocolRuleCount];

struct Controls {
    // The network parameter panel ("NN Params").
    int NNMethod = 0;                 // radio group "Method"
    std::string NPCANeurons = "10";   // "NPCA Hidden Neurons:"
    bool ConstantFirst = false;       // "Constant First Layer"
    bool ConstantLast = false;        // "Constant Last Layer"
    bool GaussNoise = false;          // "Gaussian Noise"
    std::string WeightRange = "0.01"; // "Range"
    std::string WeightWidth = "0.01"; // "Width"
    std::string SpeedFrom = "0.7";    // "From"
    std::string SpeedTo = "0.01";     // "To"
    bool ConstantStep = true;         // "Constant Step"
    bool AdaptiveStep = true;         // "Adaptive Step"
    std::string LayersCount = "1";    // "Layers count"
    std::string Layer2Size = "10";    // "Layer 1 size" (first hidden layer)
    std::string Layer3Size = "10";    // "Layer 2 size" (second hidden layer)
    bool SymmetricNPCA = false;       // "Symmetric NPCA init weights"
    std::string InputScale = "1280";  // "Input Scale:"
    bool Normalize = false;           // "Normalize each layer input"
    std::string L0Edit = "0.07";      // "L0 threshold:"
    int Metric = -1;                  // "Metric:" drop-down; start-up selects item 0
    std::string NNRejectRateEdit = "1";  // "MLP Rejection threshold [0; 1]"
    bool UseMirrors = true;           // "Use mirrored images"
    bool UseNegative = false;         // "Use negative examples"
    std::string BlockEdit = "8";      // "block"
    std::string BeginEdit = "0";      // "begin"
    std::string EndEdit = "8";        // "end"
    bool ct_scaleCB = false;          // "Scale" (cosine transform)
    std::string SRand = "1";          // "srand"
    bool MirrorImages = false;        // "Mirror images"

    // Above the pages.
    int NNList = -1;                  // "NPCA", "MLP", "NN Metric"; start-up selects item 0, then 1

    // The Face sheet and its learning panel.
    int dbDrawScale = -1;             // zoom box; start-up selects item 1 ("2")
    std::string LearnLoops = "1";     // editable box; start-up selects item 2 ("100")
    int TrainingPercent = -1;         // split option; start-up selects 0, then 2 ("100/50")

    // The Split Protocol dialog (File menu): a protocol instead of the TrainingPercent item.
    int ProtocolRule = 0;             // item of ProtocolRuleNames
    std::string ProtocolFolds = "5";  // k of k-fold cross-validation
    std::string ProtocolFold = "1";   // the fold tested (k-fold and leave-one-out)
    std::string ProtocolPerPerson = "5";   // training images per person
    std::string ProtocolTrainList;    // list files; an empty name: no list of that side
    std::string ProtocolTestList;
    int InputType = -1;               // input type; start-up selects item 0
    int WScrollBarPosition = 0;       // weights scroll bar: the neuron whose weights are drawn
                                      // (its maximum is the workbench's WScrollBarMax)
    std::string MetricF2Caption = MetricF2Default;   // caption of the "metric face2" button

    // The group "Baselines (OpenCV)" on NN Params: the classical baselines' parameters, with
    // OpenCV's defaults.
    std::string BaselineComponents = "0";    // "Components" of Eigenfaces and Fisherfaces; 0: all
    std::string BaselineThreshold = "none";  // "Threshold": distances below it are accepted; no number: none
    std::string LbphRadius = "1";            // "Radius" of LBPH
    std::string LbphNeighbors = "8";         // "Neighbors"
    std::string LbphGridX = "8";             // "Grid X"
    std::string LbphGridY = "8";             // "Grid Y"
};

// "%d" prefix reading: optional blanks, an optional sign and decimal digits at the start of
// text. True and value set when a number was read (clamped to the int range); otherwise
// false and value unchanged.
bool ReadInt(const std::string& text, int& value);

// "%f" prefix reading: optional blanks, then a decimal number (sign, digits, point,
// exponent) at the start of text. True and value set when a finite number was read;
// otherwise false and value unchanged ("nan", "inf" and overflowing numbers are not taken).
bool ReadFloat(const std::string& text, float& value);

// The same rule for a double (the baselines' threshold, which OpenCV compares as a double).
bool ReadDouble(const std::string& text, double& value);

// "%g" writing: 1.0 gives "1", 0.1 gives "0.1".
std::string FormatG(float value);
// "%d" writing.
std::string FormatInt(int value);
// The shortest text that reads back to the same double: 1234.5 gives "1234.5".
std::string FormatDouble(double value);
