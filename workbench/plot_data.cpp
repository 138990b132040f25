/*
 * Turns a finished run into one JSON object whose members are the curves, counts and error figures
 * that pictures are drawn from. Small helpers pull one field out of a list of points into an
 * array, so a curve becomes several parallel arrays in which the same index means the same point.
 * The learning curve, the acceptance curve and the confusion counts are taken from the workbench
 * itself. The score curves come from one run report and stand or fall together with it.
 */
#include "workbench/plot_data.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "experiments/acceptance.h"
#include "experiments/result_table.h"
#include "experiments/run_reports.h"
#include "workbench/json_text.h"

namespace {

template <class T, class F>
std::string Numbers(const std::vector<T>& points, F value) {
    std::vector<std::string> items;
    items.reserve(points.size());
    for (const T& p : points) items.push_back(JsonNumber(value(p)));
    return JsonArray(items);
}

std::string IntArray(const std::vector<int>& values) {
    std::vector<std::string> items;
    for (int v : values) items.push_back(std::to_string(v));
    return JsonArray(items);
}

template <class T>
std::string NumberOrNull(const std::optional<T>& v) {
    return v ? JsonNumber(*v) : "null";
}

// The points come from wb.LastCurve but the name from the network passed in, so the caller must
// hand over the network that curve belongs to. Testing net here also guards the dereference below.
std::string LearningCurveJson(const LearningCurve& curve, const CMLP* net) {
    if (curve.Points.empty() || net == nullptr) return "null";
    JsonObject o;
    o.Add("network", net->NetName)
        .AddRaw("loop", Numbers(curve.Points, [](const CurvePoint& p) { return static_cast<double>(p.Loop); }))
        .AddRaw("rmse_training", Numbers(curve.Points, [](const CurvePoint& p) {
                    // A loop without a training error still yields an entry, NaN, instead of being
                    // skipped. Skipping it would shift the later errors against the "loop" array.
                    return p.HasTraining ? static_cast<double>(p.RmseTraining) : std::nan("");
                }))
        .AddRaw("rmse_test", Numbers(curve.Points, [](const CurvePoint& p) {
                    return p.HasTest ? static_cast<double>(p.RmseTest) : std::nan("");
                }));
    return o.Str();
}

std::string AcceptanceJson(const Workbench& wb) {
    // Only a classifier's rejection has a curve over its thresholds.
    if (!RanksClasses(wb.Method())) return "null";
    const AcceptanceCurve curve = ComputeAcceptanceCurve(wb.Records);
    JsonObject o;
    o.AddRaw("threshold", Numbers(curve.Points, [](const AcceptancePoint& p) { return p.Threshold; }))
        .AddRaw("far", Numbers(curve.Points, [](const AcceptancePoint& p) { return p.FalseAcceptRate; }))
        .AddRaw("frr", Numbers(curve.Points, [](const AcceptancePoint& p) { return p.FalseRejectRate; }));
    // Both keys are written in either case, so a reader can look them up without first testing
    // whether the two error rates meet.
    if (curve.HasEer) o.Add("eer", curve.Eer).Add("eer_threshold", curve.EerThreshold);
    else o.Add("eer", nullptr).Add("eer_threshold", nullptr);
    return o.Str();
}

std::string ConfusionJson(const Workbench& wb) {
    // Row i of the counts and entry i of the persons belong to the same class index, which is why
    // the names are gathered in class order.
    const ConfusionMatrix m = ComputeConfusion(wb.Records, wb.FaceDB.ClassCount);
    std::vector<std::string> persons, rows;
    for (int c = 0; c < wb.FaceDB.ClassCount; ++c) {
        const ClassRecord& cls = wb.FaceDB.Classes[c];
        // strnlen stops at the size of the field, so a name that fills it without a terminating
        // zero is not read past its end.
        persons.push_back(JsonString(std::string(cls.Name, strnlen(cls.Name, sizeof cls.Name))));
    }
    for (const std::vector<int>& row : m.Counts) rows.push_back(IntArray(row));
    JsonObject o;
    o.AddRaw("persons", JsonArray(persons)).AddRaw("counts", JsonArray(rows)).AddRaw("rejected", IntArray(m.Rejected));
    return o.Str();
}

}  // namespace

std::string PlotDataJson(Workbench& wb, const FaceTreeNode* node, const CMLP* lastTrained) {
    JsonObject o;
    o.AddRaw("learning_curve", LearningCurveJson(wb.LastCurve, lastTrained)).AddRaw("acceptance", AcceptanceJson(wb));
    RunReport report;
    std::string why;
    if (ComputeRunReport(wb, ScoreOptions{ScoredImagesOf(wb.Tree, node), true}, &report, &why)) {
        JsonObject det, roc, histogram;
        det.AddRaw("threshold", Numbers(report.Det, [](const DetPoint& p) { return p.Threshold; }))
            .AddRaw("far", Numbers(report.Det, [](const DetPoint& p) { return p.Far; }))
            .AddRaw("frr", Numbers(report.Det, [](const DetPoint& p) { return p.Frr; }))
            .AddRaw("far_probit", Numbers(report.Det, [](const DetPoint& p) { return p.FarProbit; }))
            .AddRaw("frr_probit", Numbers(report.Det, [](const DetPoint& p) { return p.FrrProbit; }))
            .AddRaw("eer", NumberOrNull(report.Eer));
        roc.AddRaw("threshold", Numbers(report.Roc, [](const RocPoint& p) { return p.Threshold; }))
            .AddRaw("far", Numbers(report.Roc, [](const RocPoint& p) { return p.Far; }))
            .AddRaw("tar", Numbers(report.Roc, [](const RocPoint& p) { return p.Tar; }));
        // The bins are equal, so low, high and the number of counts give their edges: with low 0,
        // high 1 and 20 counts, entry 3 begins at 0.15.
        histogram.Add("low", report.Histogram.Low)
            .Add("high", report.Histogram.High)
            .AddRaw("genuine", IntArray(report.Histogram.Genuine))
            .AddRaw("impostor", IntArray(report.Histogram.Impostor));
        o.AddRaw("det", det.Str())
            .AddRaw("roc", roc.Str())
            .AddRaw("cmc", Numbers(report.Cmc, [](double v) { return v; }))
            .AddRaw("histogram", histogram.Str());
    } else {
        // These keys must match the ones added in the branch above. A new score curve needs its
        // name in this list too, or it would vanish from the object instead of being null.
        for (const char* key : {"det", "roc", "cmc", "histogram"}) o.Add(key, nullptr);
    }
    o.AddRaw("confusion", ConfusionJson(wb));
    return o.Str();
}
