#pragma once
// The research outputs of zarvik-cli experiment beyond its summary: the learning curve, the
// acceptance curve, the result table, the confusion matrix, the saved networks, and the reports
// of experiments/run_reports.h (score file, CMC, DET, per-person table; cmc, dir_at_far, hter
// and d_prime in the JSON). None of them changes what the experiment computes or prints
// without its option.

#include <optional>
#include <string>

#include "cli/cli_args.h"
#include "experiments/run_reports.h"
#include "workbench/workbench.h"

struct ExperimentOutputs {
    std::optional<std::string> Curve, Roc, Results, Confusion, SaveNet, LoadNet;
    int CurveEvery = 0;   // 0: about 50 points
    ReportFiles Reports;
    bool Json = false;    // --json: the report's figures join the object

    // The value options these add to the experiment's own.
    static constexpr const char* Options[] = {"--curve",    "--curve-every", "--roc",    "--results",
                                              "--confusion", "--save-net",   "--load-net", "--scores",
                                              "--cmc",       "--det",        "--per-person"};
    // Reads the options and checks, before any work is done, that every output can be written
    // where it is asked for (UsageError otherwise): no two outputs name the same file, none
    // names a directory, a FIFO or a device, and the acceptance curve is asked of a method
    // that rejects.
    static ExperimentOutputs Read(const ArgParser& args, int method);
    // Help lines of the options.
    static const char* Help();
};

// Before training: records the learning curve of every Learn All when asked.
void PrepareOutputs(const ExperimentOutputs& outputs, Workbench& wb);
// After recognition of node (and of the outside image, if any): writes every file asked for
// and adds eer and eer_threshold to json (for the classifier methods), and with --json the
// report's cmc (ranks 1 to 5), dir_at_far, hter and d_prime (null where a figure has no
// value). Throws OutputFailure with the first failure's text when a file cannot be written or
// the scores a report file needs cannot be computed (the files written before it stay).
void WriteOutputs(const ExperimentOutputs& outputs, Workbench& wb, const FaceTreeNode* node, JsonObject& json);
