#pragma once
// The panel of the main window set from an experiment's settings, as a user sets it before a
// run: the steps every run of the workbench takes in the same order, whether its images come
// from a database directory (workbench/experiment_run.h) or from the rows of an array
// (workbench/array_fit.h), so that both train networks with the same values.

#include "workbench/experiment_settings.h"

class Workbench;

// The method, metric, thresholds, the baselines' parameters, block fields, mirror and split
// boxes and the options of a network's own panel values, each set and applied as its control
// does; the training threads.
// Draws no random number.
void SetUpPanel(const ExperimentSettings& s, Workbench& wb);

// Chooses network `item` of "NNList" (0 NPCA, 1 MLP, 2 NNMetric) as the list does (nothing
// when it is the one shown), sets the network options into its panel again, applies the panel
// and sets the learning loops. Returns whether nothing was refused during the call.
bool ChooseNetwork(const ExperimentSettings& s, Workbench& wb, int item, int loops);
