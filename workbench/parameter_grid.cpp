/*
 * Expands the text of a grid into settings, prepares the settings of single runs, and reduces the
 * finished runs to ranked statistics in JSON. ParseGrid checks the axes and ExpandGrid forms every
 * combination; the position of a combination in that list is its setting number, used in file
 * names, in SweepRun and in the report. RunSettings then fills in the seed and the paths of one
 * run. On the way back, RunFigures reads the numbers out of a run's JSON, SpreadOf gathers one
 * figure over several runs, and GridSweepJson orders the settings by their mean error.
 */
#include "workbench/parameter_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "experiments/run_reports.h"
#include "workbench/json_text.h"
#include "workbench/option_text.h"
#include "workbench/sweep_comparison.h"

namespace {

// "dir_at_far_1_percent" for the false-alarm rate 0.01.
std::string DirName(double far) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%g", far * 100.0);
    std::string name = std::string("dir_at_far_") + percent + "_percent";
    // Keeps the name free of dots: the rate 0.001 prints as "0.1" and gives
    // "dir_at_far_0_1_percent".
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

}  // namespace

// The list is built at the first call and kept, so the returned reference stays valid. Its order
// is the order of the fields in StatisticsJson, and a figure missing here is left out of the
// statistics even if RunFigures finds it.
const std::vector<std::string>& SweepFigureNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"error_percent",
                                      "tested",
                                      "authorized_tested",
                                      "misclassified",
                                      "rejected",
                                      "authorized_rejected",
                                      "misclassified_rejected",
                                      "unauthorized_accepted",
                                      "rmse_training",
                                      "rmse_test",
                                      "eer",
                                      "eer_percent",
                                      "auc",
                                      "tar_at_far_1_percent",
                                      "tar_at_far_0_1_percent",
                                      "acceptance_eer",
                                      "acceptance_eer_percent",
                                      "hter",
                                      "d_prime"};
        // The rank and rate names must be formed exactly as in RunFigures, because SpreadOf looks
        // the figures up by name.
        for (int r = 1; r <= ReportCmcRanks; ++r) n.push_back("cmc_rank_" + std::to_string(r));
        for (double far : ReportFars) n.push_back(DirName(far));
        for (const char* name : {"dev_threshold", "dev_far", "dev_frr", "dev_hter", "eval_far", "eval_frr", "eval_hter",
                                 "pairs_accuracy", "pairs_accuracy_sd"})
            n.push_back(name);
        return n;
    }();
    return names;
}

// Collects the figures a run reported; what is absent or no number gets no entry, so a missing
// figure is not mistaken for 0. A text that does not parse gives an empty map. Plain fields are
// read by name, while the two nested ones, cmc and dir_at_far, are unfolded into one figure per
// rank or rate.
std::map<std::string, double> RunFigures(const std::string& json) {
    std::map<std::string, std::string> fields;
    std::map<std::string, double> figures;
    if (!ParseFlatJson(json, fields)) return figures;
    for (const std::string& name : SweepFigureNames()) {
        double v = 0;
        if (FlatJsonNumber(fields, name, &v)) figures[name] = v;
    }
    // "cmc": [rank 1, rank 2, ...]
    const auto cmc = fields.find("cmc");
    if (cmc != fields.end() && cmc->second.size() >= 2 && cmc->second.front() == '[') {
        const std::string list = cmc->second.substr(1, cmc->second.size() - 2);
        std::size_t at = 0;
        // Walks the list comma by comma: for "0.9,0.95" the parts start at 0 and 4, and the next
        // start, 9, lies past the length 8 and ends the loop. Ranks beyond ReportCmcRanks are
        // ignored.
        for (int rank = 1; rank <= ReportCmcRanks && at <= list.size(); ++rank) {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            // Wrapping the element as a field of its own lets FlatJsonNumber decide what a number
            // is, as for the plain fields. A refused element leaves its rank out, and the later
            // ones keep their numbers.
            std::map<std::string, std::string> one{{"v", list.substr(at, comma - at)}};
            double v = 0;
            if (FlatJsonNumber(one, "v", &v)) figures["cmc_rank_" + std::to_string(rank)] = v;
            at = comma + 1;
        }
    }
    // "dir_at_far": {"0.01": .., "0.1": ..}
    const auto dir = fields.find("dir_at_far");
    std::map<std::string, std::string> rates;
    if (dir != fields.end() && ParseFlatJson(dir->second, rates))
        for (double far : ReportFars) {
            double v = 0;
            // The rates are found by their text, so JsonNumber has to spell the rate as the key in
            // the run's JSON does, "0.01" for instance.
            if (FlatJsonNumber(rates, JsonNumber(far), &v)) figures[DirName(far)] = v;
        }
    return figures;
}

namespace {

// Splits text at `separator` outside double quotes, removing the quotes. OptionError for an
// unclosed quote.
std::vector<std::string> SplitQuoted(const std::string& text, bool (*separator)(char)) {
    std::vector<std::string> parts;
    std::string part;
    // any records that a part has begun even if it has no characters, so a quoted empty text
    // counts as a part, while separators in a row produce none.
    bool quoted = false, any = false;
    for (char ch : text) {
        if (ch == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && separator(ch)) {
            if (any || !part.empty()) parts.push_back(part);
            part.clear();
            any = false;
        } else {
            part += ch;
            any = true;
        }
    }
    if (quoted) throw OptionError{"option --grid: a quote is not closed in \"" + text + "\""};
    if (any || !part.empty()) parts.push_back(part);
    return parts;
}

// The newline is a separator too, so the entries of a grid may stand on several lines.
bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }
bool IsComma(char ch) { return ch == ','; }

}  // namespace

// Reads the axes in the order written and refuses a bad entry before anything runs. The functions
// below rely on what is checked here: each axis has a known name, occurs once and has at least one
// value.
std::vector<GridAxis> ParseGrid(const std::string& text) {
    std::vector<GridAxis> axes;
    for (const std::string& entry : SplitQuoted(text, IsBlank)) {
        // The first equals sign ends the name, so a value may contain further ones. A sign at
        // position 0 would leave the name empty.
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos || equals == 0)
            throw OptionError{"option --grid: expected NAME=VALUE,VALUE..., got \"" + entry + "\""};
        GridAxis axis;
        axis.Name = entry.substr(0, equals);
        // The dashes go before the lookup and the duplicate test, so "--x=1" and "x=2" count as
        // the same axis.
        if (axis.Name.rfind("--", 0) == 0) axis.Name.erase(0, 2);
        const SettingRow* row = FindSetting(axis.Name);
        if (row == nullptr) throw OptionError{"option --grid: unknown option \"" + axis.Name + "\""};
        // The folds of a protocol are the sweep's to run (sweep --folds, --leave-one-out, --select).
        if (row->Kind == SettingKind::Output || axis.Name == "db" || axis.Name == "seed" || axis.Name == "load-net" ||
            axis.Name == "curve-every" || axis.Name == "folds" || axis.Name == "fold" || axis.Name == "leave-one-out" ||
            axis.Name == "inner-folds" || axis.Name == "inner-fold")
            throw OptionError{"option --grid: \"" + axis.Name + "\" cannot vary in a grid"};
        // A second axis of the same name would overwrite the first one's value in ExpandGrid and
        // leave several equal settings.
        for (const GridAxis& other : axes)
            if (other.Name == axis.Name) throw OptionError{"option --grid: \"" + axis.Name + "\" is listed twice"};
        // The values keep their quotes' content whole: split the raw text at unquoted commas.
        std::string raw = entry.substr(equals + 1);
        axis.Values = SplitQuoted(raw, IsComma);
        // SplitQuoted returns no parts for an empty text, so "x=" ends here; an axis without
        // values would make the whole product empty.
        if (axis.Values.empty()) throw OptionError{"option --grid: no values for \"" + axis.Name + "\""};
        // Flags are limited to these two words because ExpandGrid gives "off" a meaning of its
        // own.
        for (const std::string& value : axis.Values)
            if (row->Kind == SettingKind::Flag && value != "on" && value != "off")
                throw OptionError{"option --grid: the flag \"" + axis.Name + "\" takes on or off, got \"" + value + "\""};
        axes.push_back(axis);
    }
    if (axes.empty()) throw OptionError{"option --grid: no options listed"};
    // The product is counted before anything is expanded: a few long lists must not fill memory.
    std::size_t settings = 1;
    for (const GridAxis& axis : axes) {
        settings *= axis.Values.size();
        // Testing after each factor keeps the product at or below the limit before the next
        // multiplication, so it has no chance to wrap round to a small number.
        if (settings > MaxGridSettings)
            throw OptionError{"option --grid: at most " + std::to_string(MaxGridSettings) +
                              " settings, the lists give more"};
    }
    return axes;
}

// Forms all combinations, with the last axis changing fastest: a=1,2 and b=x,y give 1x, 1y, 2x, 2y
// as settings 0 to 3. Reordering the loops would renumber the settings, and with them the files
// named by {setting}.
std::vector<SettingValues> ExpandGrid(const SettingValues& base, const std::vector<GridAxis>& axes) {
    // An option given in both places is refused, since the grid's value would silently replace the
    // one given alone.
    for (const GridAxis& axis : axes)
        if (base.count(axis.Name) > 0)
            throw OptionError{"option --" + axis.Name + " is given both alone and in --grid"};
    // Starting from the base alone means that every point carries its options, and that an empty
    // list of axes gives back just the base.
    std::vector<SettingValues> points = {base};
    for (const GridAxis& axis : axes) {
        std::vector<SettingValues> next;
        for (const SettingValues& point : points)
            for (const std::string& value : axis.Values) {
                SettingValues p = point;
                // A flag is on by being present, so "off" removes it from the point. For an option
                // of another kind, "off" is an ordinary value and is stored.
                if (value == "off" && FindSetting(axis.Name)->Kind == SettingKind::Flag) p.erase(axis.Name);
                else p[axis.Name] = value;
                next.push_back(std::move(p));
            }
        points = std::move(next);
    }
    return points;
}

// Describes a point by its grid axes only; the options shared by all settings are left out. The
// point must come from ExpandGrid over the same axes.
std::string GridPointJson(const std::vector<GridAxis>& axes, const SettingValues& setting) {
    JsonObject o;
    for (const GridAxis& axis : axes) {
        const SettingRow* row = FindSetting(axis.Name);
        const auto it = setting.find(axis.Name);
        if (row->Kind == SettingKind::Flag) {
            // ExpandGrid erased the flags that are off, so presence in the map is the flag's
            // value.
            o.Add(axis.Name, it != setting.end());
            continue;
        }
        // Used without a test for end, because ExpandGrid stores a value for every axis that is no
        // flag.
        const std::string& text = it->second;
        // Numbers become JSON numbers instead of strings. The text is parsed only now, so one that
        // is no number, or lies outside these wide bounds, throws an OptionError from here.
        if (row->Kind == SettingKind::Int)
            o.Add(axis.Name, ParseInt(text, "--" + axis.Name, -4294967296LL, 4294967296LL));
        else if (row->Kind == SettingKind::Float)
            o.Add(axis.Name, ParseFloat(text, "--" + axis.Name, -1e9f, 1e9f));
        else
            o.Add(axis.Name, text);
    }
    return o.Str();
}

// Fills the placeholders in one pass from left to right: "r-{setting}-{seed}.csv" with setting 2
// and seed 7 becomes "r-2-7.csv". Inserted digits are not scanned again, and other text in braces
// is copied unchanged.
std::string PerRunPath(const std::string& pattern, unsigned int seed, int setting, int fold) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        // compare cuts the length at the end of the pattern, so a brace near the end is compared
        // with fewer characters and does not match.
        if (pattern.compare(i, 6, "{seed}") == 0) {
            out += std::to_string(seed);
            i += 6;
        } else if (pattern.compare(i, 9, "{setting}") == 0) {
            out += std::to_string(setting);
            i += 9;
        } else if (pattern.compare(i, 6, "{fold}") == 0) {
            out += std::to_string(fold);
            i += 6;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

// Meant to run before the sweep, while a missing placeholder costs nothing yet; runs sharing a
// name would replace each other's files. Looking at the base is enough, because ParseGrid admits
// no output option as an axis.
void CheckPerRunOutputs(const SettingValues& base, int settingCount, int folds) {
    for (const SettingRow& row : ExperimentSettingTable()) {
        if (row.Kind != SettingKind::Output) continue;
        const auto it = base.find(row.Name);
        if (it == base.end()) continue;
        // {seed} is required even for a single run; {setting} and {fold} only when there is more
        // than one of them.
        if (it->second.find("{seed}") == std::string::npos)
            throw OptionError{std::string("option --") + row.Name + ": every run of a sweep writes its own file: put " +
                              "{seed} in the name (e.g. \"r-{seed}.csv\"), got \"" + it->second + "\""};
        if (settingCount > 1 && it->second.find("{setting}") == std::string::npos)
            throw OptionError{std::string("option --") + row.Name + ": every setting of the grid writes its own " +
                              "file: put {setting} in the name too (e.g. \"r-{setting}-{seed}.csv\"), got \"" +
                              it->second + "\""};
        if (folds > 1 && it->second.find("{fold}") == std::string::npos)
            throw OptionError{std::string("option --") + row.Name + ": every fold of a seed writes its own file: " +
                              "put {fold} in the name too (e.g. \"r-{seed}-{fold}.csv\"), got \"" + it->second + "\""};
    }
}

// Makes the settings of one run from a copy, leaving the shared setting unchanged for the next.
// The fold is used for the paths only and is not stored as an option here.
SettingValues RunSettings(const SettingValues& setting, unsigned int seed, int settingIndex, int fold) {
    SettingValues run = setting;
    for (auto& [name, value] : run) {
        const SettingRow* row = FindSetting(name);
        // load-net names an input, yet its placeholders are filled as well, so each run can load a
        // network of its own.
        if (row != nullptr && (row->Kind == SettingKind::Output || name == "load-net"))
            value = PerRunPath(value, seed, settingIndex, fold);
    }
    // Set last, so it replaces any seed the setting already held.
    run["seed"] = std::to_string(seed);
    return run;
}

// Reads a list such as "1,5-8" into 1, 5, 6, 7, 8, keeping the order written.
std::vector<unsigned int> ParseSeeds(const std::string& text) {
    std::vector<unsigned int> seeds;
    std::size_t at = 0;
    // The test includes the end position, so the empty part after a trailing comma is still handed
    // to ParseInt, which refuses it.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        // The search starts at position 1, so a leading minus is not taken for a range: "-5"
        // reaches ParseInt whole and fails its minimum of 0.
        const std::size_t dash = part.find('-', 1);
        long long from = 0, to = 0;
        if (dash == std::string::npos) {
            from = to = ParseInt(part, "--seeds", 0, 4294967295LL);
        } else {
            from = ParseInt(part.substr(0, dash), "--seeds", 0, 4294967295LL);
            to = ParseInt(part.substr(dash + 1), "--seeds", 0, 4294967295LL);
            if (to < from) throw OptionError{"option --seeds: range \"" + part + "\" ends before it begins"};
        }
        // Checked before the range is expanded, so a huge one fills no memory. "0-999" is exactly
        // 1000 seeds and passes; "0-1000" is refused.
        if (to - from >= 1000 || seeds.size() + static_cast<std::size_t>(to - from + 1) > 1000)
            throw OptionError{"option --seeds: at most 1000 seeds, got \"" + text + "\""};
        // The counter is a long long because a 32-bit unsigned one would wrap at 4294967295 and
        // never exceed to.
        for (long long s = from; s <= to; ++s) seeds.push_back(static_cast<unsigned int>(s));
        at = comma + 1;
    }
    // A seed run twice would count its result twice in the statistics.
    std::vector<unsigned int> sorted = seeds;
    // Sorting brings equal seeds next to each other for adjacent_find; it is done on a copy, so
    // the result keeps its order. "5,1-5" is refused because of its second 5.
    std::sort(sorted.begin(), sorted.end());
    const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
    if (twice != sorted.end())
        throw OptionError{"option --seeds: seed " + std::to_string(*twice) + " is given twice in \"" + text + "\""};
    return seeds;
}

// Exit code 0 is not enough: the output must also parse and contain a summary, so a run with
// cut-off output counts as failed.
bool SweepRun::Ok() const {
    if (ExitCode != 0 || Json.empty()) return false;
    std::map<std::string, std::string> fields;
    return ParseFlatJson(Json, fields) && fields.count("summary") > 0;
}

// Failed runs and validation runs are passed over, so the spread describes test results only. A
// run without this figure is skipped too, which lets Count differ from figure to figure.
Spread SpreadOf(const std::vector<const SweepRun*>& runs, const std::string& figure) {
    std::vector<double> values;
    for (const SweepRun* run : runs) {
        if (!run->Ok() || run->Validation()) continue;
        const auto figures = RunFigures(run->Json);
        const auto it = figures.find(figure);
        if (it != figures.end()) values.push_back(it->second);
    }
    return SpreadOfValues(values);
}

Spread SpreadOfValues(const std::vector<double>& values) {
    Spread s;
    s.Count = static_cast<int>(values.size());
    // Callers recognise missing data by Count being 0 and should test it before using the other
    // fields.
    if (values.empty()) return s;
    double sum = 0;
    for (double v : values) sum += v;
    s.Mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (double v : values) squares += (v - s.Mean) * (v - s.Mean);
    // The sample formula with n - 1: for 2, 4, 6 the mean is 4, the squares add up to 8 and the sd
    // is 2. A single value gets 0 instead of a division by zero.
    s.Sd = values.size() > 1 ? std::sqrt(squares / static_cast<double>(values.size() - 1)) : 0.0;
    s.Min = *std::min_element(values.begin(), values.end());
    s.Max = *std::max_element(values.begin(), values.end());
    return s;
}

// A figure that no run reported is left out entirely, so each entry written rests on at least one
// value.
std::string StatisticsJson(const std::vector<const SweepRun*>& runs) {
    JsonObject stats;
    for (const std::string& figure : SweepFigureNames()) {
        const Spread s = SpreadOf(runs, figure);
        if (s.Count == 0) continue;
        JsonObject one;
        one.Add("mean", s.Mean).Add("sd", s.Sd).Add("min", s.Min).Add("max", s.Max).Add("count", s.Count);
        stats.AddRaw(figure, one.Str());
    }
    return stats.Str();
}

std::string RunJson(const SweepRun& run) {
    JsonObject o;
    o.Add("seed", run.Seed);
    // Fold numbers start at 1 here, so 0 means the run has no fold and the field is omitted.
    if (run.Fold > 0) o.Add("fold", run.Fold);
    if (run.Validation()) o.Add("inner_fold", run.InnerFold);
    o.Add("ok", run.Ok()).Add("exit_code", run.ExitCode);
    // An entry has either a result or an error, decided by the same Ok that fills the ok field.
    if (run.Ok()) o.AddRaw("result", run.Json);
    else o.Add("error", run.Error);
    return o.Str();
}

// Returns the setting numbers from the lowest mean error to the highest. Settings without a usable
// test run go last.
std::vector<int> RankSettings(const std::vector<SweepRun>& runs, int settingCount) {
    std::vector<std::optional<double>> means(static_cast<std::size_t>(settingCount));
    for (int i = 0; i < settingCount; ++i) {
        std::vector<const SweepRun*> own;
        for (const SweepRun& run : runs)
            if (run.Setting == i) own.push_back(&run);
        const Spread s = SpreadOf(own, "error_percent");
        if (s.Count > 0) means[static_cast<std::size_t>(i)] = s.Mean;
    }
    std::vector<int> order(static_cast<std::size_t>(settingCount));
    for (int i = 0; i < settingCount; ++i) order[static_cast<std::size_t>(i)] = i;
    // The stable sort keeps equal settings in grid order: means of 5, none, 3, 5 give the order 2,
    // 0, 3, 1.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const auto& ma = means[static_cast<std::size_t>(a)];
        const auto& mb = means[static_cast<std::size_t>(b)];
        // Two settings without a mean compare as equal; answering true for both directions would
        // break the ordering std::stable_sort requires.
        if (!ma || !mb) return ma.has_value() && !mb.has_value();
        return *ma < *mb;
    });
    return order;
}

// Builds the report of the whole sweep, one entry per setting in ranked order. settings must be
// the list the runs were numbered from, as run.Setting is matched against positions in it.
std::string GridSweepJson(const std::vector<GridAxis>& axes, const std::vector<SettingValues>& settings,
                          const std::vector<SweepRun>& runs, int jobs) {
    const int count = static_cast<int>(settings.size());
    // The highest inner fold among the runs tells whether the sweep had validation runs; at 0 no
    // selection is made and its fields are left out.
    int innerFolds = 0;
    for (const SweepRun& run : runs) innerFolds = std::max(innerFolds, run.InnerFold);
    std::optional<Selection> selection;
    if (innerFolds > 0) selection = SelectByValidation(runs, count, innerFolds);
    const std::vector<int> ranked = RankSettings(runs, count);
    std::vector<std::string> entries;
    for (int index : ranked) {
        std::vector<const SweepRun*> own;
        std::vector<std::string> items;
        // Validation runs appear neither in the runs nor in the statistics of an entry; they act
        // through the selection alone.
        for (const SweepRun& run : runs)
            if (run.Setting == index && !run.Validation()) {
                own.push_back(&run);
                items.push_back(RunJson(run));
            }
        JsonObject entry;
        entry.Add("setting", index)
            .AddRaw("settings", GridPointJson(axes, settings[static_cast<std::size_t>(index)]))
            .Add("candidates", CandidatesInEffect(settings[static_cast<std::size_t>(index)]))
            .AddRaw("statistics", StatisticsJson(own));
        // Each setting is compared with the one ranked first, which itself gets null, as does a
        // setting for which ComparePaired gives no result.
        const auto paired = index == ranked.front() ? std::nullopt : ComparePaired(runs, index, ranked.front());
        entry.AddRaw("paired", paired ? PairedJson(*paired) : "null");
        if (selection) {
            const auto validation = MeanValidationError(*selection, index);
            entry.AddRaw("validation_error_percent", validation ? JsonNumber(*validation) : "null");
        }
        entry.AddRaw("runs", JsonArray(items));
        entries.push_back(entry.Str());
    }
    // All runs are counted here, validation runs included, so succeeded and failed add up to the
    // size of runs and can exceed the entries listed.
    int failed = 0;
    for (const SweepRun& run : runs)
        if (!run.Ok()) ++failed;
    JsonObject all;
    all.Add("version", ProgramVersion())
        .Add("succeeded", static_cast<int>(runs.size()) - failed)
        .Add("failed", failed);
    if (jobs > 0) all.Add("jobs", jobs);
    all.Add("ranked_by", "mean test error_percent: the test images order the settings, so the first one's figure "
                         "is no figure of a setting chosen without them");
    if (selection) all.AddRaw("selection", SelectionJson(*selection));
    all.AddRaw("grid", JsonArray(entries));
    return all.Str();
}
