#pragma once
// Parameter grids and sweeps: the Cartesian product of listed experiment options, each
// setting run over a list of seeds; per-run output files; the spread of each figure over the
// seeds and the settings ranked by mean error. The runs themselves may happen anywhere (local
// processes, a cluster): this file only plans them and puts their results together.
//
//     "npca-hidden=40,45,50 scale=1/4,1/8 mirror=on,off"   ->  3 x 2 x 2 = 12 settings
//
// Entries are separated by blanks; values by commas. A value holding blanks or commas is
// quoted: method="NPCA + MLP","NPCA + Metric". A flag takes on and off.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "workbench/experiment_settings.h"

struct GridAxis {
    std::string Name;                  // an option without dashes: "npca-hidden"
    std::vector<std::string> Values;   // texts as an option takes them; "off" clears a flag
};

// The most settings a grid may have, and the most runs (settings x seeds) a sweep may plan.
constexpr std::size_t MaxGridSettings = 1000;
constexpr std::size_t MaxSweepRuns = 100000;

// Reads a grid. OptionError "option --grid: ..." for a malformed entry, an option that is not
// an experiment's (or one a grid cannot vary: db, seed, output files), an option named twice,
// a flag value other than on/off, an empty list, or more than MaxGridSettings settings.
std::vector<GridAxis> ParseGrid(const std::string& text);

// The settings of every grid point, the first axis varying slowest; each is `base` with the
// point's values set (a flag "off" removed). No axes: `base` alone. OptionError when an option
// is given both in base and in the grid.
std::vector<SettingValues> ExpandGrid(const SettingValues& base, const std::vector<GridAxis>& axes);

// The grid's own values of one setting as a JSON object (numbers as numbers, flags as
// true/false).
std::string GridPointJson(const std::vector<GridAxis>& axes, const SettingValues& setting);

// "r-{seed}.csv" -> "r-7.csv"; "{setting}" becomes the setting's index, "{fold}" the fold's.
std::string PerRunPath(const std::string& pattern, unsigned int seed, int setting, int fold = 0);
// Checks, before anything runs, that no two runs of a sweep write the same file: every output
// option holds "{seed}", "{setting}" too when there is more than one setting, and "{fold}"
// when every seed runs several folds. OptionError naming the option and what it lacks otherwise.
void CheckPerRunOutputs(const SettingValues& base, int settingCount, int folds = 0);
// The settings of one run: `setting` with {seed}/{setting}/{fold} filled in its file options
// and the seed set.
SettingValues RunSettings(const SettingValues& setting, unsigned int seed, int settingIndex, int fold = 0);

// Seeds: a range "1-20", a list "1,5,9" or both "1-3,10" (at most 1000, each once), in the
// order given. OptionError otherwise.
std::vector<unsigned int> ParseSeeds(const std::string& text);

// One run of a sweep and how it ended.
struct SweepRun {
    int Setting = 0;
    unsigned int Seed = 0;
    int ExitCode = -1;     // 0 done, 2 bad options, 3 refused, 4 output failed, 128+n killed by signal n
    std::string Error;     // why it failed ("" when done)
    std::string Json;      // the experiment's result when done
    int Fold = 0;          // the fold of a cross-validating sweep (from 1); 0: the runs' own split
    int InnerFold = 0;     // a validation run's inner fold (from 1); 0: a run measured on its test images
    bool Ok() const;       // done with a result
    bool Validation() const { return InnerFold > 0; }
};

// Every figure a run reports, summarised over the runs, in the order they are reported: the
// error and the counters, the mean errors, the verification figures (eer, auc, TAR at two
// FARs, ...), the classifier's acceptance_eer, hter, d_prime, the CMC's ranks (cmc_rank_1
// ...), the detection-and-identification rates (dir_at_far_1_percent ...), the
// development/evaluation rates and a pairs run's accuracy.
const std::vector<std::string>& SweepFigureNames();
// The figures of one result (a run's JSON) by those names: the nested cmc and dir_at_far
// spread out; a figure that is null or absent is left out.
std::map<std::string, double> RunFigures(const std::string& json);

struct Spread {
    int Count = 0;
    double Mean = 0, Sd = 0, Min = 0, Max = 0;
};
// The spread of values: mean, sd with n - 1 (0 for one value), min and max; all 0 for none.
Spread SpreadOfValues(const std::vector<double>& values);
// The spread of one figure over the runs that succeeded (sd with n - 1; 0 for one run).
// Validation runs are no figures of their setting: they are left out.
Spread SpreadOf(const std::vector<const SweepRun*>& runs, const std::string& figure);
// {"error_percent":{"mean":..,"sd":..,"min":..,"max":..,"count":..},...} of the figures any run has.
std::string StatisticsJson(const std::vector<const SweepRun*>& runs);
// A run as the sweep reports it: {"seed":..,"ok":..,"exit_code":..,"result":{...}} or with "error"
// ("fold" after the seed in a cross-validating sweep).
std::string RunJson(const SweepRun& run);

// Setting indexes ranked by mean error_percent ascending; settings without a successful run
// last; equal means keep the grid's order.
std::vector<int> RankSettings(const std::vector<SweepRun>& runs, int settingCount);

// The whole result of a grid sweep: {"version","succeeded","failed","ranked_by","grid":[{"setting",
// "settings","candidates","statistics","paired","runs"}...]} with the settings ranked by their
// test error; "candidates" names the protocol of the setting's figures (CandidatesInEffect);
// "paired" compares the setting with the first ranked over the seeds (and folds) both ran
// (workbench/sweep_comparison.h; null for the first). With validation runs, also "selection":
// the setting chosen on the training images alone and its test error
// (workbench/sweep_comparison.h), and each entry's "validation_error_percent". "jobs" after
// "failed" when jobs > 0 (the worker processes the sweep let run at once).
std::string GridSweepJson(const std::vector<GridAxis>& axes, const std::vector<SettingValues>& settings,
                          const std::vector<SweepRun>& runs, int jobs = 0);
