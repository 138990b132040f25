#pragma once
// The options of one experiment, in one table: each option's name, kind, default and help
// text. The command line builds its parser and its help from it, the result's "settings"
// object echoes every option in it, a parameter grid varies the options in it, and the Python
// module takes the same names as keywords ('_' for '-').
//
// Values are held as the texts a user gives ("45", "1/8", "NPCA + Metric"); a flag is present
// ("on") or absent. Reading them (ReadExperimentSettings) checks every value before any work,
// with the command line's error texts.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "experiments/dev_eval.h"
#include "workbench/protocol_options.h"

enum class SettingKind {
    Flag,     // on or absent
    Int,      // a whole number
    Float,    // a number
    Item,     // an item of a list, by its text (or index, where the list allows it)
    Text,     // free text (names, paths read)
    Output,   // a file written after the run
};

// How a setting relates to the recirculation network (NPCA) a method trains first.
enum class SettingStage {
    Upstream,     // changes the data, the split or what NPCA learns: a new NPCA is trained
    Downstream,   // read only after NPCA is trained: a trained NPCA may be reused
};

struct SettingRow {
    const char* Name;      // the option without its dashes: "npca-hidden"
    SettingKind Kind;
    const char* Default;   // the default's text; nullptr: the network's own value, or none
    SettingStage Stage;
    const char* Value;     // the value's placeholder in help ("N", "F", "FILE"), "" for a flag
    const char* Help;      // one line or more, each ending without a line break
};

// Every option of an experiment, in the order help lists them.
const std::vector<SettingRow>& ExperimentSettingTable();
// The entry named `name` ("npca-hidden"), or nullptr.
const SettingRow* FindSetting(const std::string& name);

// Option texts by name without dashes; a flag maps to "on".
using SettingValues = std::map<std::string, std::string>;

// The options of one experiment, checked and read.
struct ExperimentSettings {
    SettingValues Given;   // as given, checked
    std::string Db;
    int Kind = 0, Scale = 2, Split = 2, Input = 0, Method = 2, Metric = 0;
    int NpcaHidden = 20, NpcaLoops = 100, Loops = 100;
    unsigned int Seed = 1;
    int Threads = 0;       // 0: the workbench's own
    int Recognize = 0;     // 0 "test", 1 "all", 2 "training"
    bool TrainingOnly = false;   // --candidates training
    std::optional<std::string> StepFrom, StepTo, Range, Width, Layers, Layer1, Layer2;
    bool NoConstantStep = false, NoAdaptiveStep = false, Gauss = false;
    std::optional<std::string> InputScale, Reject, L0, Block, Begin, End;
    // The classical baselines' parameters (experiments/baseline_engine.h).
    std::optional<std::string> Components, Radius, Neighbors, GridX, GridY, BaselineThreshold;
    bool CtScale = false, Mirror = false, UseNegative = false, NoUseMirrors = false;
    std::vector<std::string> Negative;
    std::optional<std::string> Unknown;
    std::optional<std::string> Curve, Roc, Results, Confusion, SaveNet, LoadNet;
    std::optional<std::string> Scores, Cmc, Det, PerPerson;   // the reports of the run's scores
    int CurveEvery = 0;    // 0: about 50 points
    ProtocolOptions Protocol;                  // folds, leave-one-out, n per person, lists, validation
    std::optional<std::string> Pairs;          // a pairs file: the verification protocol
    std::optional<ThresholdRule> DevThreshold;  // development/evaluation threshold
    std::vector<std::string> DevPersons;       // its development persons; empty: every other one

    bool Has(const std::string& name) const { return Given.count(name) > 0; }
};

// Checks and reads values. Requires nothing. Ensures: the settings, or OptionError with the
// command line's text ("option --npca-hidden: expected an integer, got \"x\"", "unknown option
// --foo", "missing option --db") for an unknown name, a bad value, two outputs naming one
// file, an output path that cannot be written (a directory, a FIFO, a device) or a database
// that is not a directory. Nothing is read from the database.
ExperimentSettings ReadExperimentSettings(const SettingValues& values);
// The same checks for settings that name no database (a network trained on the rows of an
// array): --db is refused, nothing else is read from the file system but output paths.
ExperimentSettings ReadSettingsWithoutDatabase(const SettingValues& values);

extern const char* const RecognizeNodeNames[3];   // "test", "all", "training"
extern const char* const CandidateChoiceNames[2]; // "all", "training"

// The protocol a run's figures were measured under, as every result names it: the images a
// test image is compared with, "all" (the training and the other test images: Recognize all)
// or "training". Only "NPCA + Metric" compares images with images; a classifier knows the
// persons from their training images alone, and so does a baseline, so their runs are
// "training" whatever --candidates says. The values' version requires values that ReadExperimentSettings took.
const char* CandidatesInEffect(const ExperimentSettings& settings);
const char* CandidatesInEffect(const SettingValues& values);
// What a protocol means, for summaries: "a test image is compared with ...".
const char* CandidatesMeaning(const std::string& candidates);

// The program's version: "zarvik 0.1".
const char* ProgramVersion();
