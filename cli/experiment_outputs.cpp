#include "cli/experiment_outputs.h"

#include "experiments/acceptance.h"
#include "experiments/result_table.h"
#include "experiments/text_file.h"

ExperimentOutputs ExperimentOutputs::Read(const ArgParser& args) {
    ExperimentOutputs o;
    o.Curve = args.Value("--curve");
    o.Roc = args.Value("--roc");
    o.Results = args.Value("--results");
    o.Confusion = args.Value("--confusion");
    o.SaveNet = args.Value("--save-net");
    o.LoadNet = args.Value("--load-net");
    o.CurveEvery = static_cast<int>(args.Int("--curve-every", 0, 1, 100000000));
    if (o.CurveEvery != 0 && !o.Curve) throw UsageError{"option --curve-every: give --curve FILE.csv too"};
    if (o.LoadNet && o.Curve) throw UsageError{"option --curve: nothing is learned with --load-net"};
    for (const auto* file : {&o.Curve, &o.Roc, &o.Results, &o.Confusion, &o.SaveNet, &o.LoadNet})
        if (*file && (*file)->empty()) throw UsageError{"an output option was given an empty file name"};
    return o;
}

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

void PrepareOutputs(const ExperimentOutputs& outputs, Workbench& wb) {
    if (!outputs.Curve) return;
    wb.RecordCurve = true;
    wb.CurveEvery = outputs.CurveEvery;
}

std::string WriteOutputs(const ExperimentOutputs& outputs, Workbench& wb, JsonObject& json) {
    std::string error;
    const bool classifier = wb.MethodIndex != MethodNpcaMetric;
    const AcceptanceCurve roc = ComputeAcceptanceCurve(wb.Records);
    if (classifier) {
        if (roc.HasEer)
            json.Add("eer", roc.Eer).Add("eer_threshold", roc.EerThreshold);
        else
            json.Add("eer", nullptr).Add("eer_threshold", nullptr);
    }
    if (outputs.Curve && !WriteTextFileAtomically(*outputs.Curve, LearningCurveCsv(wb.LastCurve), &error))
        return error;
    if (outputs.Roc) {
        if (!classifier) return "--roc: the method \"NPCA + Metric\" rejects nothing, so it has no acceptance curve";
        if (!WriteAcceptanceCsv(*outputs.Roc, roc, &error)) return error;
    }
    if (outputs.Results && !WriteTextFileAtomically(*outputs.Results, ResultTableCsv(wb.Records, wb.FaceDB), &error))
        return error;
    if (outputs.Confusion &&
        !WriteTextFileAtomically(*outputs.Confusion,
                                 ConfusionCsv(ComputeConfusion(wb.Records, wb.FaceDB.ClassCount), wb.FaceDB), &error))
        return error;
    if (outputs.SaveNet && !wb.SaveNetworks(*outputs.SaveNet, &error)) return error;
    return "";
}
