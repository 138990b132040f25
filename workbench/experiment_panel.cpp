#include "workbench/experiment_panel.h"

#include <string>

#include "workbench/workbench.h"

namespace {

// The options that set a network's own panel values, set into the panel after every choice
// of a network (the panel shows the chosen network's values otherwise).
void SetNetworkOptions(const ExperimentSettings& s, Controls& ctl) {
    if (s.StepFrom) ctl.SpeedFrom = *s.StepFrom;
    if (s.StepTo) ctl.SpeedTo = *s.StepTo;
    if (s.Range) ctl.WeightRange = *s.Range;
    if (s.Width) ctl.WeightWidth = *s.Width;
    if (s.Layers) ctl.LayersCount = *s.Layers;
    if (s.Layer1) ctl.Layer2Size = *s.Layer1;
    if (s.Layer2) ctl.Layer3Size = *s.Layer2;
    if (s.NoConstantStep) ctl.ConstantStep = false;
    if (s.NoAdaptiveStep) ctl.AdaptiveStep = false;
    if (s.Gauss) ctl.GaussNoise = true;
}

}  // namespace

void SetUpPanel(const ExperimentSettings& s, Workbench& wb) {
    Controls& ctl = wb.Ctl;
    if (s.Threads != 0) wb.SetTrainingThreads(s.Threads);
    // The panel and the learning panel, as the user sets them.
    ctl.NNMethod = s.Method;
    ctl.Metric = s.Metric;
    ctl.NPCANeurons = std::to_string(s.NpcaHidden);
    if (s.L0) ctl.L0Edit = *s.L0;
    if (s.Reject) {
        ctl.NNRejectRateEdit = *s.Reject;
        wb.NNRejectRateEditExit();
    }
    if (s.Components) ctl.BaselineComponents = *s.Components;
    if (s.Radius) ctl.LbphRadius = *s.Radius;
    if (s.Neighbors) ctl.LbphNeighbors = *s.Neighbors;
    if (s.GridX) ctl.LbphGridX = *s.GridX;
    if (s.GridY) ctl.LbphGridY = *s.GridY;
    if (s.BaselineThreshold) ctl.BaselineThreshold = *s.BaselineThreshold;
    ctl.UseNegative = s.UseNegative;
    wb.UseNegativeClick();
    ctl.UseMirrors = !s.NoUseMirrors;
    wb.UseMirrorsClick();
    if (s.Block) ctl.BlockEdit = *s.Block;
    if (s.Begin) ctl.BeginEdit = *s.Begin;
    if (s.End) ctl.EndEdit = *s.End;
    ctl.ct_scaleCB = s.CtScale;
    if (s.Block || s.Begin || s.End || s.CtScale) {
        wb.BlockEditChange();
        wb.ReadBlockFields();
    }
    ctl.MirrorImages = s.Mirror;
    ctl.TrainingPercent = s.Split;
    SetNetworkOptions(s, ctl);
    wb.NNMethodClick();
}

bool ChooseNetwork(const ExperimentSettings& s, Workbench& wb, int item, int loops) {
    Controls& ctl = wb.Ctl;
    const int refusalsBefore = wb.RefusalCount;
    // The list reports a change of its item only: choosing the network already shown (the
    // classifier after start-up) runs nothing, so the main components are not computed here
    // and the generator's draws stay those of the window.
    if (ctl.NNList != item) {
        ctl.NNList = item;
        wb.NNListChange();
    }
    SetNetworkOptions(s, ctl);
    wb.ApplyParameterPanel();
    ctl.LearnLoops = std::to_string(loops);
    wb.LearnLoopsChange();
    return wb.RefusalCount == refusalsBefore;
}
