#pragma once
// The data of a run's pictures, in one JSON object: what the window's research views draw and
// what zarvik.plot draws with matplotlib (from Python, or run by zarvik-cli experiment
// --plots). Every curve is given point by point, as the report files give it:
//
//   "learning_curve"   {"network", "loop", "rmse_training", "rmse_test"} of the last network
//                      trained (null when the run learned nothing, e.g. with --load-net)
//   "acceptance"       the classifier's rejection: {"threshold", "far", "frr", "eer",
//                      "eer_threshold"} (null for "NPCA + Metric", which rejects nothing)
//   "det"              {"threshold", "far", "frr", "far_probit", "frr_probit", "eer"} of the
//                      genuine against the impostor scores
//   "roc"              {"threshold", "far", "tar"} of the same scores
//   "cmc"              identification rate at ranks 1, 2, ... (every rank)
//   "histogram"        {"low", "high", "genuine", "impostor"}: counts in equal bins
//   "confusion"        {"persons", "counts" (rows: the true person), "rejected"}
// A member whose scores cannot be computed is null; a figure without a value is null.

#include <string>

#include "workbench/workbench.h"

// Requires: a finished recognition run of wb on node (its records and networks as it left them).
std::string PlotDataJson(Workbench& wb, const FaceTreeNode* node, const CMLP* lastTrained);
