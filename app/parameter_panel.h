#pragma once
// The labelled edits of the parameter panel ("NN Params"), said once: where each caption and
// box stand, the tooltip, the Controls text it holds and the workbench handler a change of its
// text calls. The window builds, reads, refreshes and connects the edits from this table.

#include <string>

class QLineEdit;
class TMainForm;
class Workbench;
struct Controls;

// The box a row sits in, in the order the panel is built (which is also the keyboard's tab
// order): rows of the same slot are created together, where the build reaches that slot.
enum class PanelSlot {
    Components,      // the sheet, under "Method"
    Layers,          // group "Layers"
    Scale,           // the sheet, under "Normalize each layer input"
    InitialWeights,  // group "Initial Weights"
    LearningSpeed,   // group "Learning Speed"
    Distance,        // the sheet, above "Metric:"
    Rejection,       // the sheet, third column
    Cosine,          // group "Cosine Transform"
    Seed,            // the sheet, above "Mirror images"
    Baselines,       // group "Baselines (OpenCV)", under "Mirror images"
};

struct PanelEditRow {
    PanelSlot Slot;
    QLineEdit* TMainForm::*Edit;     // the window's member that holds the edit
    const char* Name;                // object name (the control's role)
    const char* Caption;             // the label beside (or above) the box
    int LabelX, LabelY;              // designed pixels, within the slot's box
    int EditX, EditY, EditWidth;
    const char* Tip;
    std::string Controls::*Value;    // the text operations read
    // Called when the text changes; nullptr for the rejection threshold, which is read when
    // its box is left.
    void (Workbench::*TextChanged)();
};

extern const PanelEditRow PanelEdits[21];
