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
    o.Reports.Scores = args.Value("--scores");
    o.Reports.Cmc = args.Value("--cmc");
    o.Reports.Det = args.Value("--det");
    o.Reports.PerPerson = args.Value("--per-person");
    o.Json = args.Flag("--json");
    o.CurveEvery = static_cast<int>(args.Int("--curve-every", 0, 1, 100000000));
    if (o.CurveEvery != 0 && !o.Curve) throw UsageError{"option --curve-every: give --curve FILE.csv too"};
    if (o.LoadNet && o.Curve) throw UsageError{"option --curve: nothing is learned with --load-net"};
    for (const auto* file : {&o.Curve, &o.Roc, &o.Results, &o.Confusion, &o.SaveNet, &o.LoadNet, &o.Reports.Scores,
                             &o.Reports.Cmc, &o.Reports.Det, &o.Reports.PerPerson})
        if (*file && (*file)->empty()) throw UsageError{"an output option was given an empty file name"};
    if (o.Roc && method == MethodNpcaMetric)
        throw UsageError{"option --roc: the method \"NPCA + Metric\" rejects nothing, so it has no acceptance curve"};
    const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
        {"--curve", &o.Curve},           {"--roc", &o.Roc},       {"--results", &o.Results},
        {"--confusion", &o.Confusion},   {"--save-net", &o.SaveNet}, {"--scores", &o.Reports.Scores},
        {"--cmc", &o.Reports.Cmc},       {"--det", &o.Reports.Det}, {"--per-person", &o.Reports.PerPerson}};
    std::vector<std::pair<const char*, std::string>> targets;
    for (const auto& [option, file] : outputs) {
        if (!*file) continue;
        const std::string problem = OutputPathProblem(**file);
        if (!problem.empty())
            throw UsageError{std::string("option ") + option + ": cannot write \"" + **file + "\": " + problem};
        // Two outputs in one file would leave only the last one written.
        for (const auto& [other, path] : targets)
            if (SameOutputFile(path, **file))
                throw UsageError{std::string("options ") + other + " and " + option + " name the same file \"" +
                                 **file + "\""};
        targets.emplace_back(option, **file);
    }
    return o;
}

const char* ExperimentOutputs::Help() {
    return "  --curve FILE.csv    learning curve of the last network trained: loop, rmse_training,\n"
           "                      rmse_test every --curve-every K loops (default: about 50 points);\n"
           "                      rmse is the window's figure: 1/2 sum (target - output)^2 per image\n"
           "  --roc FILE.csv      acceptance curve of a classifier method: false-accept and\n"
           "                      false-reject rates for every rejection threshold; with --json the\n"
           "                      equal-error rate is given as eer and eer_threshold\n"
           "  --results FILE.csv  one row per recognised image: class, sample, winner, max_response,\n"
           "                      uncertainty, rejected, correct, authorized, distance\n"
           "  --confusion FILE.csv  confusion matrix: images of each class by the class recognised\n"
           "  --save-net FILE     save the trained networks of the method\n"
           "  --load-net FILE     load networks saved with --save-net instead of training\n"
           "  --scores FILE       every comparison of the images recognised (and the --unknown image)\n"
           "                      with every taught person, one line each: claimed_id real_id\n"
           "                      sample_name score (higher: more likely the same person; names\n"
           "                      percent-encoded); genuine lines have claimed_id == real_id\n"
           "  --cmc FILE.csv      rank,identification_rate for ranks 1 to the taught persons\n"
           "  --det FILE.csv      threshold,far,frr,far_probit,frr_probit of the same scores\n"
           "  --per-person FILE.csv  per taught person: tested, errors, rejected, most confused with\n"
           "  With --json, the object also gives cmc (ranks 1-5), dir_at_far\n"
           "  (detection-and-identification rate at false-alarm rates 0.01 and 0.1, the strangers\n"
           "  being untaught persons, negative classes and the --unknown image), hter (open-set half\n"
           "  total error rate at the rejection threshold in force) and d_prime (separation of the\n"
           "  genuine and impostor scores); a figure without a value is null\n";
}

void PrepareOutputs(const ExperimentOutputs& outputs, Workbench& wb) {
    if (!outputs.Curve) return;
    wb.RecordCurve = true;
    wb.CurveEvery = outputs.CurveEvery;
}

namespace {

std::string NumberOrNull(const std::optional<double>& v) { return v ? JsonNumber(*v) : "null"; }

// The reports, when a file or the JSON asks for them.
void WriteReports(const ExperimentOutputs& outputs, Workbench& wb, const FaceTreeNode* node, JsonObject& json) {
    const ReportFiles& files = outputs.Reports;
    const bool anyFile = files.Scores || files.Cmc || files.Det || files.PerPerson;
    if (!anyFile && !outputs.Json) return;
    RunReport report;
    std::string why;
    if (!ComputeRunReport(wb, ScoreOptions{ScoredImagesOf(wb.Tree, node), true}, &report, &why)) {
        if (anyFile) throw OutputFailure{why};
        for (const char* key : {"cmc", "dir_at_far", "hter", "d_prime"}) json.Add(key, nullptr);
        return;
    }
    std::vector<std::string> cmc;
    for (std::size_t r = 0; r < report.Cmc.size() && r < static_cast<std::size_t>(ReportCmcRanks); ++r)
        cmc.push_back(JsonNumber(report.Cmc[r]));
    JsonObject dir;
    for (std::size_t k = 0; k < ReportFars.size(); ++k) dir.AddRaw(JsonNumber(ReportFars[k]), NumberOrNull(report.DirAtFar[k]));
    json.AddRaw("cmc", JsonArray(cmc))
        .AddRaw("dir_at_far", dir.Str())
        .AddRaw("hter", NumberOrNull(report.AtThreshold.Hter))
        .AddRaw("d_prime", NumberOrNull(report.DPrime));
    std::string error;
    if (!WriteReportFiles(report, files, &error)) throw OutputFailure{error};
}

}  // namespace

void WriteOutputs(const ExperimentOutputs& outputs, Workbench& wb, const FaceTreeNode* node, JsonObject& json) {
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
        throw OutputFailure{error};
    if (outputs.Roc && classifier && !WriteAcceptanceCsv(*outputs.Roc, roc, &error)) throw OutputFailure{error};
    if (outputs.Results && !WriteTextFileAtomically(*outputs.Results, ResultTableCsv(wb.Records, wb.FaceDB), &error))
        throw OutputFailure{error};
    if (outputs.Confusion &&
        !WriteTextFileAtomically(*outputs.Confusion,
                                 ConfusionCsv(ComputeConfusion(wb.Records, wb.FaceDB.ClassCount), wb.FaceDB), &error))
        throw OutputFailure{error};
    if (outputs.SaveNet && !wb.SaveNetworks(*outputs.SaveNet, &error)) throw OutputFailure{error};
    WriteReports(outputs, wb, node, json);
}
