/*
 * Holds the data of the parameter panel's edits and no logic of its own. Each row ties a window
 * member to the Controls text behind it and to the Workbench method that a text change calls, both
 * through member pointers, so code walking the table can treat every edit alike. Several rows
 * share a handler: the three cosine edits all lead to BlockEditChange.
 */
#include "app/parameter_panel.h"

#include "app/main_form.h"
#include "workbench/controls.h"
#include "workbench/workbench.h"

// The values are positional: after the caption come label x and y, then edit x, y and width. Input
// Scale, for example, has its label at (8, 263) and a box 98 wide at (90, 260). The size must
// match the header's, and a missing row would leave a trailing entry full of null pointers. The
// rejection row has no handler, so test TextChanged before calling it. Captions count hidden
// layers from 1 while the members count from the input layer, so Layer2Size is captioned "Layer 1
// size".
const PanelEditRow PanelEdits[15] = {
    {PanelSlot::Components, &TMainForm::NPCANeurons, "NPCANeurons", "NPCA Hidden Neurons:", 8, 91, 144, 88, 44,
     "Main components of the recirculation network", &Controls::NPCANeurons, &Workbench::NNMethodClick},
    {PanelSlot::Layers, &TMainForm::LayersCount, "LayersCount", "Layers count", 8, 22, 116, 18, 54,
     "1: input and output layer only; 2 and 3 add hidden layers", &Controls::LayersCount, &Workbench::NNMethodClick},
    {PanelSlot::Layers, &TMainForm::Layer2Size, "Layer2Size", "Layer 1 size", 8, 46, 116, 42, 54,
     "Neurons of the first hidden layer", &Controls::Layer2Size, &Workbench::NNMethodClick},
    {PanelSlot::Layers, &TMainForm::Layer3Size, "Layer3Size", "Layer 2 size", 8, 70, 116, 66, 54,
     "Neurons of the second hidden layer", &Controls::Layer3Size, &Workbench::NNMethodClick},
    {PanelSlot::Scale, &TMainForm::InputScale, "InputScale", "Input Scale:", 8, 263, 90, 260, 98,
     "Raw input = (pixel - 128) / Input Scale", &Controls::InputScale, &Workbench::InputScaleChange},
    {PanelSlot::InitialWeights, &TMainForm::WeightRange, "WeightRange", "Range", 8, 80, 56, 77, 104,
     "Range of the initial weights", &Controls::WeightRange, &Workbench::NNMethodClick},
    {PanelSlot::InitialWeights, &TMainForm::WeightWidth, "WeightWidth", "Width", 8, 102, 56, 99, 104,
     "Width of the initial weights' distribution", &Controls::WeightWidth, &Workbench::NNMethodClick},
    {PanelSlot::LearningSpeed, &TMainForm::SpeedFrom, "SpeedFrom", "From", 8, 22, 56, 18, 104,
     "Learning step: the fixed step with Constant Step, else the schedule starts at From - To", &Controls::SpeedFrom,
     &Workbench::NNMethodClick},
    {PanelSlot::LearningSpeed, &TMainForm::SpeedTo, "SpeedTo", "To", 8, 46, 56, 42, 104,
     "Subtracted from From where the falling step schedule starts (Constant Step clear)", &Controls::SpeedTo,
     &Workbench::NNMethodClick},
    {PanelSlot::Distance, &TMainForm::L0Edit, "L0Edit", "L0 threshold:", 196, 255, 276, 252, 88,
     "Components differing by more than this count in the L0 metric", &Controls::L0Edit, &Workbench::NNMethodClick},
    {PanelSlot::Rejection, &TMainForm::NNRejectRateEdit, "NNRejectRateEdit", "MLP Rejection threshold [0; 1]", 372,
     6, 372, 24, 80, "Answers less certain than this are rejected (read when the box is left)",
     &Controls::NNRejectRateEdit, nullptr},
    {PanelSlot::Cosine, &TMainForm::BlockEdit, "BlockEdit", "block", 8, 22, 56, 18, 98,
     "Block size of the block cosine features", &Controls::BlockEdit, &Workbench::BlockEditChange},
    {PanelSlot::Cosine, &TMainForm::BeginEdit, "BeginEdit", "begin", 8, 46, 56, 42, 98,
     "First diagonal of the coefficient band", &Controls::BeginEdit, &Workbench::BlockEditChange},
    {PanelSlot::Cosine, &TMainForm::EndEdit, "EndEdit", "end", 8, 70, 56, 66, 98, "End of the coefficient band",
     &Controls::EndEdit, &Workbench::BlockEditChange},
    {PanelSlot::Seed, &TMainForm::SRand, "SRand", "srand", 372, 217, 412, 214, 122,
     "Seed of the random generator (not a number: the clock)", &Controls::SRand, &Workbench::SRandChange},
};
