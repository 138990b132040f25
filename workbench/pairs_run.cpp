/*
 * Trains once per fold of a pairs file and joins the folds' scores into one JSON result. The
 * database is first listed without training, and PairKeys turns the file's names and image numbers
 * into image keys; the keys serve all folds, while class and sample indexes are looked up anew in
 * each fold's workbench. The Inspect callback given to RunExperiment leaves scores, label and
 * counts in local variables, which the loop reads once the call has returned. Rates per fold and
 * pooled held-out scores build up over the loop, and a fold that fails ends the run without a
 * result.
 */
#include "workbench/pairs_run.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "experiments/dev_eval.h"
#include "experiments/measure_csv.h"
#include "experiments/measures.h"
#include "experiments/methods.h"
#include "experiments/metrics.h"
#include "experiments/pair_scores.h"
#include "facedb/output_file.h"
#include "facedb/pairs_file.h"
#include "facedb/split_protocol.h"
#include "features/input_types.h"
#include "workbench/json_text.h"
#include "workbench/option_text.h"
#include "workbench/parameter_grid.h"
#include "workbench/workbench.h"

namespace {

// The originals of every person of the database, by name, in the database's order.
using PersonImageKeys = std::map<std::string, std::vector<std::string>>;

// Runs the experiment for its inputs only and collects the keys in the Inspect callback, while the
// workbench is there to be read. The request is a fresh one: the caller's Texts, StopRequested and
// Inspect are not passed on. Any status other than Done becomes an OptionError.
PersonImageKeys ListPersons(const ExperimentSettings& s) {
    ExperimentSettings listing = s;
    listing.Pairs.reset();
    RunRequest request;
    request.InputsOnly = true;
    PersonImageKeys persons;
    request.Inspect = [&](Workbench& wb) {
        for (int c = 0; c < wb.FaceDB.ClassCount; ++c) {
            const ClassRecord& cls = wb.FaceDB.Classes[c];
            // strnlen bounds the read by the size of the Name array, so a name that fills it
            // without a terminating zero is still read correctly. Classes of equal name would
            // share one list.
            std::vector<std::string>& keys = persons[std::string(cls.Name, strnlen(cls.Name, sizeof cls.Name))];
            // Mirrored samples are left out because the position in this list is the image number
            // of the pairs file; counting them would shift every later number.
            for (int i = 0; i < cls.SampleCount; ++i)
                if (!cls.Samples[i].Mirrored) keys.push_back(ImageKey(wb.FaceDB, c, i));
        }
    };
    const ExperimentOutcome outcome = RunExperiment(listing, request);
    if (outcome.Status != RunStatus::Done) throw OptionError{"option --pairs: " + outcome.Error};
    return persons;
}

// The two images of every pair by key, in the file's order.
std::vector<std::pair<std::string, std::string>> PairKeys(const PairsList& pairs, const PersonImageKeys& persons,
                                                          const std::string& path) {
    std::vector<std::pair<std::string, std::string>> keys;
    keys.reserve(pairs.Pairs.size());
    // Resolves one side of a pair. The line number of the entry goes into each message, so the
    // user can find the bad pair in the file.
    auto key = [&](const ImagePairEntry& e, const std::string& person, int image) {
        const auto found = persons.find(person);
        const std::string where = "option --pairs: \"" + path + "\" line " + std::to_string(e.Line) + ": ";
        if (found == persons.end()) throw OptionError{where + "no person \"" + person + "\" in the database"};
        if (image > static_cast<int>(found->second.size()))
            throw OptionError{where + "\"" + person + "\" has " + std::to_string(found->second.size()) +
                              " images, not " + std::to_string(image)};
        // Image numbers start at 1 and the list at 0: for a person with 3 images, number 3 gives
        // element 2, and number 4 has been refused above.
        return found->second[static_cast<std::size_t>(image - 1)];
    };
    for (const ImagePairEntry& e : pairs.Pairs) keys.emplace_back(key(e, e.Person1, e.Image1), key(e, e.Person2, e.Image2));
    return keys;
}

// A missing value is written as null and keeps its place, so element i of the array belongs to
// fold i.
template <class T>
std::string NumbersJson(const std::vector<std::optional<T>>& values) {
    std::vector<std::string> items;
    for (const auto& v : values) items.push_back(v ? JsonNumber(*v) : "null");
    return JsonArray(items);
}

// The mean of the values that exist; none when none does.
std::optional<double> MeanOf(const std::vector<std::optional<double>>& values) {
    double sum = 0.0;
    int n = 0;
    for (const auto& v : values)
        if (v) {
            sum += *v;
            ++n;
        }
    // With no value there is no mean; returning here also avoids dividing by zero.
    if (n == 0) return std::nullopt;
    return sum / n;
}

// The key is added in both cases, so readers find the same fields whether or not a figure exists.
template <class T>
void AddOptional(JsonObject& o, const std::string& key, const std::optional<T>& value) {
    if (value) o.Add(key, *value);
    else o.Add(key, nullptr);
}

}  // namespace

ExperimentOutcome RunPairsExperiment(const ExperimentSettings& s, const RunRequest& request) {
    PairsList pairs;
    std::string why;
    if (!ReadPairsFile(*s.Pairs, &pairs, &why)) throw OptionError{"option --pairs: " + why};
    if (pairs.Folds < 2)
        throw OptionError{"option --pairs: \"" + *s.Pairs + "\" has 1 fold; training on the other folds needs 2 or more"};
    // Names and numbers are resolved before the first training, so a wrong entry in the file costs
    // no training time. keys[k] belongs to pairs.Pairs[k]; the loops below depend on that shared
    // index.
    const std::vector<std::pair<std::string, std::string>> keys = PairKeys(pairs, ListPersons(s), *s.Pairs);
    const ThresholdRule rule = s.DevThreshold.value_or(ThresholdRule{ThresholdRule::Kind::Accuracy, 0.0});

    ExperimentOutcome outcome;
    // These lists get one element per fold, in fold order, also when the value is missing.
    std::vector<std::optional<double>> accuracy, far, frr, hter;
    std::vector<std::optional<float>> thresholds;
    GenuineImpostor pooled;
    std::string label, settings;
    int classes = 0, images = 0;
    double trainingSeconds = 0.0;
    for (int fold = 0; fold < pairs.Folds; ++fold) {
        // Taught: the images of the other folds' pairs.
        std::vector<std::string> training;
        // An image can occur in many pairs but is taught once. The order is that of first mention:
        // the pairs (a, b) and (a, c) give a, b, c.
        std::map<std::string, bool> seen;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (pairs.Pairs[k].Fold == fold) continue;
            for (const std::string* key : {&keys[k].first, &keys[k].second})
                if (seen.emplace(*key, true).second) training.push_back(*key);
        }
        // The copy keeps the method and its parameters, but drops the pairs and replaces the whole
        // protocol by the training list, so nothing of the caller's split remains in the fold.
        ExperimentSettings f = s;
        f.Pairs.reset();
        f.Protocol.Protocol = SplitProtocol{};
        f.Protocol.Protocol.Rule = ProtocolRule::Lists;
        f.Protocol.Protocol.TrainList = training;
        RunRequest foldRequest;
        foldRequest.Texts = request.Texts;
        foldRequest.TrainOnly = true;
        // A stop asked for ends the fold in training, and with it the run.
        foldRequest.StopRequested = request.StopRequested;
        // Declared inside the loop, so each fold starts with no scores and cannot take over those
        // of the fold before.
        std::vector<float> scores;
        std::string scoreProblem;
        foldRequest.Inspect = [&](Workbench& wb) {
            // ImageRef holds indexes into this workbench's database, so the map from key to index
            // is rebuilt for every fold. Mirrored samples are skipped as in ListPersons, which
            // made the keys.
            std::map<std::string, ImageRef> at;
            for (int c = 0; c < wb.FaceDB.ClassCount; ++c)
                for (int i = 0; i < wb.FaceDB.Classes[c].SampleCount; ++i)
                    if (!wb.FaceDB.Classes[c].Samples[i].Mirrored) at[ImageKey(wb.FaceDB, c, i)] = ImageRef{c, i};
            std::vector<ImagePair> all;
            for (const auto& [a, b] : keys) all.push_back({at[a], at[b]});
            // Every pair is scored, those of the other folds too, because they supply the
            // threshold. A failure empties scores, and the size test after the run turns that into
            // a refusal.
            if (!ScorePairs(wb, all, &scores, &scoreProblem)) scores.clear();
            // Label and counts are overwritten by each fold, so the result shows the last fold's;
            // the training time alone is summed.
            label = wb.MethodLabel();
            classes = wb.FaceDB.ClassCount;
            images = wb.FaceDB.ImageCount;
            trainingSeconds += wb.TrainingWallSeconds;
            if (request.Inspect) request.Inspect(wb);
        };
        const ExperimentOutcome trained = RunExperiment(f, foldRequest);
        // A fold that was stopped or failed returns its own outcome, and the figures of the folds
        // before it are dropped.
        if (trained.Status != RunStatus::Done) return trained;
        if (scores.size() != keys.size()) {
            outcome.Error = "refused: " + scoreProblem;
            return outcome;
        }
        settings = trained.Settings;

        // held takes the pairs of this fold and dev the rest. The threshold comes from dev alone,
        // so the accuracy is measured on pairs that had no part in choosing it.
        GenuineImpostor dev, held;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            GenuineImpostor& into = pairs.Pairs[k].Fold == fold ? held : dev;
            (pairs.Pairs[k].Genuine ? into.Genuine : into.Impostor).push_back(scores[k]);
        }
        const DevEvalRates r = DevEval(rule, dev, held);
        thresholds.push_back(r.Threshold);
        accuracy.push_back(r.Threshold ? AccuracyAt(held.Genuine, held.Impostor, *r.Threshold) : std::nullopt);
        far.push_back(r.Eval.Far);
        frr.push_back(r.Eval.Frr);
        hter.push_back(r.EvalHter);
        // A pair is held out only in its own fold, so it enters the pool once, with a score from
        // networks that were not given its fold's pairs.
        pooled.Genuine.insert(pooled.Genuine.end(), held.Genuine.begin(), held.Genuine.end());
        pooled.Impostor.insert(pooled.Impostor.end(), held.Impostor.begin(), held.Impostor.end());
        if (request.Texts.Write) {
            // snprintf cuts a long label to fit the buffer instead of writing past it.
            char text[160];
            if (accuracy.back())
                std::snprintf(text, sizeof text, "%s pairs fold %d of %d: accuracy %.2f%% at threshold %g", label.c_str(),
                              fold + 1, pairs.Folds, *accuracy.back() * 100.0, static_cast<double>(*thresholds.back()));
            else
                std::snprintf(text, sizeof text, "%s pairs fold %d of %d: no threshold", label.c_str(), fold + 1,
                              pairs.Folds);
            request.Texts.Write(text, false);
        }
    }

    std::vector<double> measured;
    for (const auto& a : accuracy)
        if (a) measured.push_back(*a);
    // One fold without an accuracy refuses the whole run; a mean over the remaining folds would
    // not be comparable with that of a complete run.
    if (measured.size() != accuracy.size()) {
        outcome.Error = "refused: a fold's other pairs gave no threshold (a kind of pair missing there)";
        return outcome;
    }
    const Spread spread = SpreadOfValues(measured);
    char summary[200];
    // The text doubles PerFold: 10 folds with a PerFold of 300 read "10 x 600 pairs", while
    // pairs_per_fold in the JSON stays 300.
    std::snprintf(summary, sizeof summary, "%s pairs %d-fold: accuracy %.2f%% +- %.2f%% (%d x %d pairs)", label.c_str(),
                  pairs.Folds, spread.Mean * 100.0, spread.Sd * 100.0, pairs.Folds, 2 * pairs.PerFold);
    if (request.Texts.Write) request.Texts.Write(summary, false);

    JsonObject o;
    // Accuracies are fractions and error_percent a percentage: a mean of 0.97 gives 3. The
    // standard error divides the sd by the root of the number of folds, so an sd of 0.03 over 9
    // folds gives 0.01.
    o.Add("summary", summary)
        .Add("error_percent", (1.0 - spread.Mean) * 100.0)
        .Add("pairs_accuracy", spread.Mean)
        .Add("pairs_accuracy_sd", spread.Sd)
        .Add("pairs_accuracy_se", spread.Sd / std::sqrt(static_cast<double>(measured.size())))
        .Add("pairs_folds", pairs.Folds)
        .Add("pairs_per_fold", pairs.PerFold)
        .Add("threshold_rule", rule.Text())
        .AddRaw("fold_accuracy", NumbersJson(accuracy))
        .AddRaw("fold_threshold", NumbersJson(thresholds));
    // These three are means of the folds' rates, each at its own threshold; the figures from eer
    // on come from the pooled scores instead.
    AddOptional(o, "eval_far", MeanOf(far));
    AddOptional(o, "eval_frr", MeanOf(frr));
    AddOptional(o, "eval_hter", MeanOf(hter));
    const std::optional<double> eer = Eer(pooled.Genuine, pooled.Impostor);
    AddOptional(o, "eer", eer);
    AddOptional(o, "eer_percent", eer ? std::optional<double>(*eer * 100.0) : std::nullopt);
    AddOptional(o, "auc", Auc(pooled.Genuine, pooled.Impostor));
    AddOptional(o, "tar_at_far_1_percent", TarAtFar(pooled.Genuine, pooled.Impostor, 0.01));
    AddOptional(o, "tar_at_far_0_1_percent", TarAtFar(pooled.Genuine, pooled.Impostor, 0.001));
    o.Add("genuine_pairs", static_cast<int>(pooled.Genuine.size()))
        .Add("impostor_pairs", static_cast<int>(pooled.Impostor.size()))
        .Add("training_seconds", trainingSeconds)
        .Add("seed", s.Seed)
        .Add("method", MethodTable()[s.Method].Text)
        .Add("metric", MetricTable()[s.Metric].Text)
        .Add("input", InputTypeTable()[s.Input].Text)
        .Add("candidates", "pairs")
        .Add("protocol", ProtocolText(s))
        .Add("classes", classes)
        .Add("images", images);
    std::string error;
    // The curves are written before the outcome becomes Done, so a failed write returns
    // OutputFailed and no JSON. If the ROC file fails, the DET file is not tried.
    if ((s.Roc && !WriteTextFileAtomically(*s.Roc, RocCsv(Roc(pooled.Genuine, pooled.Impostor)), &error)) ||
        (s.Det && !WriteTextFileAtomically(*s.Det, DetCsv(Det(pooled.Genuine, pooled.Impostor)), &error))) {
        outcome.Status = RunStatus::OutputFailed;
        outcome.Error = error;
        return outcome;
    }
    o.Add("version", ProgramVersion()).AddRaw("settings", settings);
    outcome.Status = RunStatus::Done;
    outcome.Json = o.Str();
    return outcome;
}
