/*
 * Settles which result files a run leaves behind, in three calls that must keep their order. Read
 * refuses bad combinations and unwritable targets before any time is spent on training.
 * PrepareOutputs must run before learning, because the curve is recorded only while the workbench
 * is told to. WriteOutputs runs after recognition and takes everything from the workbench's
 * records, last curve and networks.
 */
#include "cli/experiment_outputs.h"

#include <utility>
#include <vector>

#include "experiments/acceptance.h"
#include "experiments/result_table.h"
#include "facedb/output_file.h"

ExperimentOutputs ExperimentOutputs::Read(const ArgParser& args, int method) {
    ExperimentOutputs o;
    o.Curve = args.Value("--curve");
    o.Roc = args.Value("--roc");
    o.Results = args.Value("--results");
    o.Confusion = args.Value("--confusion");
    o.SaveNet = args.Value("--save-net");
    o.LoadNet = args.Value("--load-net");
    // 0 stands for an absent option: it lies below the smallest accepted value, 1, so the next
    // test can tell whether the option was given.
    o.CurveEvery = static_cast<int>(args.Int("--curve-every", 0, 1, 100000000));
    if (o.CurveEvery != 0 && !o.Curve) throw UsageError{"option --curve-every: give --curve FILE.csv too"};
    if (o.LoadNet && o.Curve) throw UsageError{"option --curve: nothing is learned with --load-net"};
    // --load-net is included although it is read, not written: an empty name is useless for
    // either.
    for (const auto* file : {&o.Curve, &o.Roc, &o.Results, &o.Confusion, &o.SaveNet, &o.LoadNet})
        if (*file && (*file)->empty()) throw UsageError{"an output option was given an empty file name"};
    // Refused here because WriteOutputs skips the curve for this method, and the user would get no
    // file and no message.
    if (o.Roc && method == MethodNpcaMetric)
        throw UsageError{"option --roc: the method \"NPCA + Metric\" rejects nothing, so it has no acceptance curve"};
    // The files this run writes. --load-net is left out because it is only read, so it is not
    // compared with the others.
    const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
        {"--curve", &o.Curve}, {"--roc", &o.Roc}, {"--results", &o.Results}, {"--confusion", &o.Confusion},
        {"--save-net", &o.SaveNet}};
    // Outputs accepted so far. Each new one is compared with those before it, so every pair is
    // tested once and the message names the earlier option first.
    std::vector<std::pair<const char*, std::string>> targets;
    for (const auto& [option, file] : outputs) {
        if (!*file) continue;
        // An empty text means that the path can be written.
        const std::string problem = OutputPathProblem(**file);
        if (!problem.empty())
            throw UsageError{std::string("option ") + option + ": cannot write \"" + **file + "\": " + problem};
        // Two outputs in one file would leave only the last one written.
        for (const auto& [other, path] : targets)
            if (SameOutputFile(path, **file))
                throw UsageError{std::string("options ") + other + " and " + option + " name the same file \"" +
                                 **file + "\""};
        // Added only after the comparison, or the file would be found equal to itself.
        targets.emplace_back(option, **file);
    }
    return o;
}

// Returns a string literal, so the caller has nothing to free. Its continuation lines are indented
// by a fixed 22 blanks, not by a column argument.
const char* ExperimentOutputs::Help() {
    return "  --curve FILE.csv    learning curve of the last network trained: loop, rmse_training,\n"
           "                      rmse_test every --curve-every K loops (default: about 50 points)\n"
           "  --roc FILE.csv      acceptance curve of a classifier method: false-accept and\n"
           "                      false-reject rates for every rejection threshold; with --json the\n"
           "                      equal-error rate is given as eer and eer_threshold\n"
           "  --results FILE.csv  one row per recognised image: class, sample, winner, max_response,\n"
           "                      uncertainty, rejected, correct, authorized, distance\n"
           "  --confusion FILE.csv  confusion matrix: images of each class by the class recognised\n"
           "  --save-net FILE     save the trained networks of the method\n"
           "  --load-net FILE     load networks saved with --save-net instead of training\n";
}

// Without --curve the workbench's recording settings stay as they were.
void PrepareOutputs(const ExperimentOutputs& outputs, Workbench& wb) {
    if (!outputs.Curve) return;
    wb.RecordCurve = true;
    wb.CurveEvery = outputs.CurveEvery;
}

// The figures enter json before the first file is written. Each write sits behind its option in a
// short-circuit test, so nothing is touched unless asked for, and the first failure throws and
// leaves the later files unwritten.
void WriteOutputs(const ExperimentOutputs& outputs, Workbench& wb, JsonObject& json) {
    std::string error;
    const bool classifier = wb.MethodIndex != MethodNpcaMetric;
    const AcceptanceCurve roc = ComputeAcceptanceCurve(wb.Records);
    if (classifier) {
        // Both keys are present for a classifier even when no equal-error rate exists, so a reader
        // finds null instead of a missing member.
        if (roc.HasEer)
            json.Add("eer", roc.Eer).Add("eer_threshold", roc.EerThreshold);
        else
            json.Add("eer", nullptr).Add("eer_threshold", nullptr);
    }
    if (outputs.Curve && !WriteTextFileAtomically(*outputs.Curve, LearningCurveCsv(wb.LastCurve), &error))
        throw OutputFailure{error};
    if (outputs.Roc && classifier && !WriteAcceptanceCsv(*outputs.Roc, roc, &error)) throw OutputFailure{error};
    if (outputs.Results && !WriteTextFileAtomically(*outputs.Results, ResultTableCsv(wb.Records, wb.FaceDB), &error))
        throw OutputFailure{error};
    if (outputs.Confusion &&
        !WriteTextFileAtomically(*outputs.Confusion,
                                 ConfusionCsv(ComputeConfusion(wb.Records, wb.FaceDB.ClassCount), wb.FaceDB), &error))
        throw OutputFailure{error};
    if (outputs.SaveNet && !wb.SaveNetworks(*outputs.SaveNet, &error)) throw OutputFailure{error};
}
