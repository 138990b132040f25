#pragma once
// One experiment, as a user would run it in the main window: construct the workbench, set the
// panel's controls from the settings, seed, open the database, choose the input type, train
// the networks the method needs with Init NN and Learn All, press "Recognize all" (or
// "Recognize training") on the chosen tree node, and write the research outputs asked for.
// The same settings give the same numbers wherever this runs: the command line's experiment
// and sweep, and the Python module.
//
// The result is one JSON object: the summary line, the counters, error_percent (a
// percentage), the mean errors, what ran ("settings": every option's value in effect) and the
// program's "version".

#include <functional>
#include <memory>
#include <string>

#include "experiments/score_records.h"
#include "workbench/experiment_settings.h"

class NpcaReuse;
class Workbench;

// Where the status texts of a run go as they come. `failed` is set for texts held back until
// the run's outcome was known and the run then failed (the command line sends them to
// stderr). Without Write nothing is shown.
struct RunTexts {
    bool Images = false;   // the per-image texts of loading and transforms too
    std::function<void(const std::string& text, bool failed)> Write;
};

enum class RunStatus {
    Done,           // every step ran; Json holds the result
    Refused,        // a step was refused or tested nothing: no figures (Error says why)
    OutputFailed,   // the run finished, but an output file could not be written (Error)
    Interrupted,    // StopRequested stopped a training: no figures (Error says where)
};

struct ExperimentOutcome {
    RunStatus Status = RunStatus::Refused;
    std::string Error;   // "refused: ..." and the like; empty when Done
    std::string Json;    // the result object when Done
    // The result table (--results' CSV text) when asked for with KeepResults.
    std::string ResultsCsv;
    // The comparison scores of the run (the --scores file's lines) when asked for with KeepScores.
    ScoreRecords Scores;
    // With TrainOnly: the "settings" object of what was trained (Json stays empty).
    std::string Settings;
    // The data of the run's pictures (workbench/plot_data.h) when asked for with KeepPlotData.
    std::string PlotJson;
};

struct RunRequest {
    RunTexts Texts;
    bool KeepResults = false;
    bool KeepScores = false;
    // Also the data of the run's pictures; the learning curve of every training is recorded
    // for it (as --curve records it: the weights stay the same).
    bool KeepPlotData = false;
    // Trained recirculation networks shared by the runs of a grid (may be null): a run whose
    // upstream settings and seed match an earlier one takes its NPCA instead of training it.
    NpcaReuse* Reuse = nullptr;
    // Stop once the database is loaded, split and its inputs computed (no training, no
    // recognition; Json stays empty).
    bool InputsOnly = false;
    // Stop once the networks of the method are trained (no recognition run, no output file;
    // Json stays empty, Settings says what was trained): for the pairs protocol, which scores
    // pairs of images instead.
    bool TrainOnly = false;
    // Sees the workbench at the end of a run that succeeded (or after the inputs, with
    // InputsOnly, or the training, with TrainOnly), before it is gone: for readers of what the
    // run computed.
    std::function<void(Workbench&)> Inspect;
    // Asked between two learning loops, as the window asks after Esc: true stops the training
    // there and ends the run Interrupted (a run stopped half-trained has no figures).
    std::function<bool()> StopRequested;
};

// Runs the experiment: with --pairs the verification protocol of workbench/pairs_run.h.
// Requires: settings from ReadExperimentSettings; no other Workbench alive on this thread
// (runs on other threads are independent). Ensures: the outcome; OptionError (nothing trained)
// for what can only be found once the database is read: a database with no images of the
// kind, an --unknown file that is not a picture of the database's kind and size, a --negative
// or --dev-persons class it does not hold, a protocol that cannot be followed on it (a list
// naming an image it does not hold, a fold of leave-one-out beyond its persons' images).
ExperimentOutcome RunExperiment(const ExperimentSettings& settings, const RunRequest& request);

// What a result names its protocol by: "split \"100/50\"", "5-fold cross-validation, fold
// 2", ..., with "; validation within its training images, inner fold J of K" for a validation.
std::string ProtocolText(const ExperimentSettings& settings);

// The settings' key for reuse: the seed and every upstream setting. Empty when the run
// trains no NPCA that could be shared (the method "MLP", a loaded network, a learning curve,
// which would have to come from the shared training).
std::string NpcaReuseKey(const ExperimentSettings& settings);

// Trained NPCA networks by reuse key, with the generator's state before and after the
// training, so that a run taking one continues exactly as if it had trained it.
class NpcaReuse {
public:
    NpcaReuse();
    ~NpcaReuse();
    NpcaReuse(const NpcaReuse&) = delete;
    NpcaReuse& operator=(const NpcaReuse&) = delete;
    int Trained() const;   // networks trained (and kept) so far
    int Reused() const;    // runs that took a kept network
    struct Entry;
    struct Store;
    std::unique_ptr<Store> Kept;
};
