#pragma once
// The runs of a sweep, grouped so that runs sharing a trained recirculation network (same
// seed, same upstream settings) run one after the other in one place and the network is
// trained once. A group is the unit handed to a worker: a local process, a cluster's task.

#include <functional>
#include <string>
#include <vector>

#include "workbench/parameter_grid.h"

struct PlannedRun {
    int Setting = 0;
    unsigned int Seed = 0;
    SettingValues Values;   // the run's own settings (seed, fold and per-run file names filled in)
    int Fold = 0;           // the fold of a cross-validating sweep, from 1 (0: the runs' own split)
    int InnerFold = 0;      // a validation run's inner fold, from 1 (0: a test run)
};

// What a sweep runs for every setting and seed.
struct SweepDesign {
    std::vector<unsigned int> Seeds;
    // Every fold 1..Folds of each seed: --folds K --fold i (or --leave-one-out --fold i) set
    // per run, so that each image is tested once per seed. 0: the runs' own split.
    int Folds = 0;
    bool LeaveOneOut = false;
    // Beside each test run, its validation runs (--inner-folds K --inner-fold j, j = 1..K):
    // the same settings on its training images alone, for choosing a setting without the
    // test images. They write no output file.
    int InnerFolds = 0;
};

// Every run of the sweep, grouped; groups in order of their first run (settings slowest,
// then seeds, folds, inner folds), runs in a group in that order too. Every run's settings
// are read as one experiment reads them, so nothing runs unless every run could: OptionError
// for the first bad value or unwritable output file, or for more than MaxSweepRuns runs.
std::vector<std::vector<PlannedRun>> PlanSweep(const std::vector<SettingValues>& settings, const SweepDesign& design);
std::vector<std::vector<PlannedRun>> PlanSweep(const std::vector<SettingValues>& settings,
                                               const std::vector<unsigned int>& seeds);

// The folds of leave-one-out on the database the settings name (the most images a person
// has), read from the database. OptionError when it cannot be read.
int LeaveOneOutFoldCount(const SettingValues& settings);

// Runs a group here, one run after another, each exactly as alone; a run's bad options,
// refusal or failed output ends that run only. Requires: no other Workbench alive on this
// thread. stop, when given, is asked between learning loops (RunRequest::StopRequested): once
// it has stopped a run, that run ends with exit code 3 and its "interrupted" text and the
// runs after it are left out.
std::vector<SweepRun> RunGroup(const std::vector<PlannedRun>& group, const std::function<bool()>& stop = {});

// The command line of one run for a shell: zarvik-cli experiment --name 'value' ... --json,
// every word quoted where a shell would read it otherwise. Always one line.
std::string RunCommandLine(const std::string& program, const PlannedRun& run);
// A word quoted for the shell: 'it'\''s'. Words of safe characters only stay as they are; a
// word with a control character (a line break, a tab, ...) is written $'a\nb', which bash,
// ksh and zsh read (a plain POSIX sh such as dash does not).
std::string ShellQuoted(const std::string& word);
