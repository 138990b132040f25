/*
 * Compares the settings of a sweep and picks one by validation. Runs are matched by repetition,
 * the pair of seed and fold, so that figures are set against each other only where both come from
 * the same seed and fold. The paired comparison takes differences of test errors over the shared
 * repetitions and hands them to an interval and a signed-rank test. The selection pools the inner
 * runs of each repetition, chooses the setting with the lowest validation error, and only then
 * looks up that setting's test error. The JSON writers put both results into text, with null where
 * a value is missing.
 */
#include "workbench/sweep_comparison.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "workbench/json_text.h"

namespace {

using Repetition = std::pair<unsigned int, int>;   // seed, fold

// error_percent of every successful test run of a setting, by repetition.
std::map<Repetition, double> TestErrors(const std::vector<SweepRun>& runs, int setting) {
    std::map<Repetition, double> errors;
    for (const SweepRun& run : runs) {
        // Validation runs share seed and fold with the test run of their repetition, so letting
        // them through would overwrite its error under the same key.
        if (run.Setting != setting || run.Validation() || !run.Ok()) continue;
        const auto figures = RunFigures(run.Json);
        const auto it = figures.find("error_percent");
        if (it != figures.end()) errors[{run.Seed, run.Fold}] = it->second;
    }
    return errors;
}

std::string OrNull(const std::optional<double>& value) { return value ? JsonNumber(*value) : "null"; }

}  // namespace

std::optional<PairedDifference> ComparePaired(const std::vector<SweepRun>& runs, int setting, int against) {
    const auto mine = TestErrors(runs, setting), theirs = TestErrors(runs, against);
    std::vector<double> differences;
    // Only repetitions found on both sides count. Errors of 4.0, 5.0 and 6.0 for seeds 1, 2 and 3
    // against 3.0 and 6.5 for seeds 1 and 3 give the differences 1.0 and -0.5, so two pairs. A
    // positive difference means the setting erred more than the one it is compared with.
    for (const auto& [repetition, error] : mine) {
        const auto other = theirs.find(repetition);
        if (other != theirs.end()) differences.push_back(error - other->second);
    }
    // Without a common repetition there is nothing to test, and the statistics below never see an
    // empty list.
    if (differences.empty()) return std::nullopt;
    PairedDifference p;
    p.Against = against;
    p.Pairs = static_cast<int>(differences.size());
    p.Difference = MeanDifferenceInterval(differences, 0.95);
    p.Wilcoxon = WilcoxonSignedRank(differences);
    return p;
}

std::string PairedJson(const PairedDifference& p) {
    JsonObject o;
    o.Add("against", p.Against)
        .Add("pairs", p.Pairs)
        .Add("mean_difference", p.Difference.Mean)
        .AddRaw("ci95_low", OrNull(p.Difference.Low))
        .AddRaw("ci95_high", OrNull(p.Difference.High))
        .Add("interval", "t over the paired differences")
        .AddRaw("wilcoxon_p", OrNull(p.Wilcoxon.P))
        .Add("wilcoxon_statistic", p.Wilcoxon.Statistic)
        .Add("wilcoxon_method", p.Wilcoxon.Exact ? "exact" : "normal approximation")
        .Add("zero_differences", p.Wilcoxon.Zeros);
    return o.Str();
}

Selection SelectByValidation(const std::vector<SweepRun>& runs, int settingCount, int innerFolds) {
    Selection selection;
    selection.InnerFolds = innerFolds;
    selection.TimesChosen.assign(static_cast<std::size_t>(settingCount), 0);
    // Errors and tested images of each setting's inner runs, by repetition; a failed inner run
    // leaves its setting without a validation error there.
    struct Pooled {
        double Errors = 0.0, Tested = 0.0;
        int Runs = 0;
        bool Failed = false;
    };
    std::map<Repetition, std::vector<Pooled>> pooled;
    // The map sorts by seed and fold; this list keeps the order in which repetitions first appear
    // in the runs, and the result follows it.
    std::vector<Repetition> order;
    for (const SweepRun& run : runs) {
        const Repetition repetition{run.Seed, run.Fold};
        // The entry is made before validation runs are singled out, so a repetition with test runs
        // alone still appears in the result, with no setting chosen.
        auto [it, added] = pooled.try_emplace(repetition, std::vector<Pooled>(static_cast<std::size_t>(settingCount)));
        if (added) order.push_back(repetition);
        if (!run.Validation() || run.Setting < 0 || run.Setting >= settingCount) continue;
        Pooled& p = it->second[static_cast<std::size_t>(run.Setting)];
        const auto figures = RunFigures(run.Json);
        const auto tested = figures.find("tested");
        if (!run.Ok() || tested == figures.end()) {
            // The mark stays set whatever the other inner runs give: one failure takes the setting
            // out of the choice for this repetition, but not for others.
            p.Failed = true;
            continue;
        }
        // E = misclassified + rejected own images + accepted aliens, as the summary counts it.
        for (const char* counter : {"misclassified", "authorized_rejected", "unauthorized_accepted"}) {
            // A counter the run does not report adds nothing, so a missing one counts as zero
            // errors.
            const auto found = figures.find(counter);
            if (found != figures.end()) p.Errors += found->second;
        }
        p.Tested += tested->second;
        ++p.Runs;
    }
    std::vector<double> chosenErrors;
    for (const Repetition& repetition : order) {
        ChosenRepetition chosen;
        chosen.Seed = repetition.first;
        chosen.Fold = repetition.second;
        const std::vector<Pooled>& settings = pooled[repetition];
        for (int s = 0; s < settingCount; ++s) {
            const Pooled& p = settings[static_cast<std::size_t>(s)];
            std::optional<double> error;
            // All inner folds must be in, or a setting would be judged on fewer images than its
            // rivals. Counts are pooled before dividing: errors 2, 1 and 3 on 40, 40 and 20 images
            // give 6 of 100, so 6 percent, while averaging the three percentages would give 7.5.
            if (!p.Failed && p.Runs == innerFolds && p.Tested > 0) error = p.Errors * 100.0 / p.Tested;
            chosen.Validation.push_back(error);
            // The error is pushed first so that the index of the chosen setting is valid here. The
            // strict comparison keeps the earlier setting on a tie: 6.0, 5.0, 5.0 chooses index 1.
            if (error && (!chosen.Chosen || *error < *chosen.Validation[static_cast<std::size_t>(*chosen.Chosen)]))
                chosen.Chosen = s;
        }
        if (chosen.Chosen) {
            ++selection.TimesChosen[static_cast<std::size_t>(*chosen.Chosen)];
            // The test error is read after the choice is settled and cannot influence it. If that
            // test run failed, the choice still counts in TimesChosen but adds nothing to the
            // spread, so the spread's count can be smaller than the sum of the times chosen.
            const auto errors = TestErrors(runs, *chosen.Chosen);
            const auto it = errors.find(repetition);
            if (it != errors.end()) {
                chosen.TestError = it->second;
                chosenErrors.push_back(it->second);
            }
        }
        selection.Repetitions.push_back(std::move(chosen));
    }
    selection.TestError = SpreadOfValues(chosenErrors);
    return selection;
}

// Each repetition that has an error for the setting weighs the same, however many images it
// tested. The setting must be an index below the settingCount used for the selection, since it
// indexes the list directly.
std::optional<double> MeanValidationError(const Selection& selection, int setting) {
    double sum = 0.0;
    int n = 0;
    for (const ChosenRepetition& r : selection.Repetitions) {
        const auto& v = r.Validation[static_cast<std::size_t>(setting)];
        if (!v) continue;
        sum += *v;
        ++n;
    }
    if (n == 0) return std::nullopt;
    return sum / n;
}

std::string SelectionJson(const Selection& selection) {
    std::vector<std::string> repetitions;
    for (const ChosenRepetition& r : selection.Repetitions) {
        std::vector<std::string> validation;
        for (const auto& v : r.Validation) validation.push_back(OrNull(v));
        JsonObject o;
        o.Add("seed", r.Seed);
        // Fold 0 means the sweep did not cross-validate, so the key is left out.
        if (r.Fold > 0) o.Add("fold", r.Fold);
        if (r.Chosen) o.Add("setting", *r.Chosen);
        else o.Add("setting", nullptr);
        o.AddRaw("validation_error_percent", r.Chosen ? OrNull(r.Validation[static_cast<std::size_t>(*r.Chosen)]) : "null")
            .AddRaw("test_error_percent", OrNull(r.TestError))
            .AddRaw("validation", JsonArray(validation));
        repetitions.push_back(o.Str());
    }
    std::vector<std::string> times;
    for (int t : selection.TimesChosen) times.push_back(std::to_string(t));
    JsonObject spread;
    const Spread& s = selection.TestError;
    // With no test error at all the spread holds zeros, which would read as a perfect result; only
    // the count of 0 is written then.
    if (s.Count > 0) spread.Add("mean", s.Mean).Add("sd", s.Sd).Add("min", s.Min).Add("max", s.Max);
    spread.Add("count", s.Count);
    JsonObject o;
    o.Add("rule", "validation")
        .Add("inner_folds", selection.InnerFolds)
        .Add("chosen_on", "the training images alone: errors over the inner folds' images")
        .AddRaw("test_error_percent", spread.Str())
        .AddRaw("times_chosen", JsonArray(times))
        .AddRaw("repetitions", JsonArray(repetitions));
    return o.Str();
}
