#pragma once
// What a grid's figures allow a paper to say:
//
//   paired differences   each setting against the first ranked, over the repetitions (seed,
//                        and fold in a cross-validating sweep) both ran: the mean difference
//                        of error_percent with its 95 % t-interval over the paired
//                        differences, and the Wilcoxon signed-rank p-value
//                        (experiments/paired_tests.h). A difference within the runs' own
//                        spread is no finding.
//   a setting chosen     for every repetition the setting of the lowest validation error:
//   without the test     errors over images tested in the inner folds of its training images
//   images               (validation runs, "sweep --select validation"), ties to the earlier
//                        setting of the grid; its test error is the repetition's figure. The
//                        mean of those figures is what the grid gives for a setting chosen
//                        as a paper may choose it. Ranking the settings by their test error
//                        instead lets the test images choose: that ranking is labelled so.

#include <optional>
#include <string>
#include <vector>

#include "experiments/paired_tests.h"
#include "workbench/parameter_grid.h"

struct PairedDifference {
    int Against = 0;   // the setting compared with
    int Pairs = 0;     // repetitions both ran successfully
    MeanInterval Difference;   // of error_percent: this setting's minus the other's, 95 %
    WilcoxonResult Wilcoxon;
};

// The comparison of setting with against over their test runs; none when they share no
// repetition. Validation runs are left out.
std::optional<PairedDifference> ComparePaired(const std::vector<SweepRun>& runs, int setting, int against);
// {"against":..,"pairs":..,"mean_difference":..,"ci95_low":..,"ci95_high":..,"interval":"t over
// the paired differences","wilcoxon_p":..,"wilcoxon_statistic":..,"wilcoxon_method":"exact"|
// "normal approximation","zero_differences":..}
std::string PairedJson(const PairedDifference& paired);

struct ChosenRepetition {
    unsigned int Seed = 0;
    int Fold = 0;
    // Every setting's validation error_percent (none where an inner run failed).
    std::vector<std::optional<double>> Validation;
    std::optional<int> Chosen;            // none when no setting has a validation error
    std::optional<double> TestError;      // the chosen setting's test run's error_percent
};

struct Selection {
    int InnerFolds = 0;
    std::vector<ChosenRepetition> Repetitions;   // in the order of the test runs: seeds, then folds
    Spread TestError;                            // over the repetitions with a test error
    std::vector<int> TimesChosen;                // per setting
};

// Requires runs holding validation runs (InnerFold 1..innerFolds) beside the test runs.
Selection SelectByValidation(const std::vector<SweepRun>& runs, int settingCount, int innerFolds);
// {"rule":"validation","inner_folds":..,"test_error_percent":{spread},"times_chosen":[..],
//  "repetitions":[{"seed","fold","setting","validation_error_percent","test_error_percent",
//  "validation":[..]}]}
std::string SelectionJson(const Selection& selection);
// The mean validation error_percent of a setting over the repetitions (none without one).
std::optional<double> MeanValidationError(const Selection& selection, int setting);
