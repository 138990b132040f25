#pragma once
// The verification protocol of a pairs file (facedb/pairs_file.h), as face-verification
// papers run it on LFW, for any method and database:
//
//   for every fold k:  train on the images of the other folds' pairs (the images no pair
//                      names are not taught), score every pair (experiments/pair_scores.h),
//                      choose the threshold on the other folds' pairs (the rule of
//                      --dev-threshold, highest accuracy by default), and measure the
//                      accuracy, FAR, FRR and HTER of fold k's pairs at that threshold.
//
// The result: accuracy mean and sd over the folds (error_percent = 100 x (1 - mean), so that
// sweeps rank pairs runs as any other), each fold's accuracy and threshold, the mean of the
// held-out rates, and the verification figures (EER, AUC, TAR at FAR) of the held-out scores
// pooled, each scored by its own fold's networks; --roc and --det write the pooled curves.
// Every fold is trained from the same seed; the request's Inspect sees each fold's workbench
// once its pairs are scored.

#include "workbench/experiment_run.h"

// Requires: settings with Pairs set, from ReadExperimentSettings; no other Workbench alive.
// Ensures: the outcome; OptionError for a pairs file that cannot be read, has fewer than two
// folds, or names a person or an image the database does not hold (line and name said).
ExperimentOutcome RunPairsExperiment(const ExperimentSettings& settings, const RunRequest& request);
