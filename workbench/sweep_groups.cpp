/*
 * Expands settings, seeds, folds and inner folds into planned runs, puts runs with equal
 * NpcaReuseKey into one group, runs a group and writes a run as a shell command line. PlanSweep
 * reads the settings of every run before returning, so a bad value surfaces before RunGroup starts
 * anything. RunGroup gives the runs of a group one NpcaReuse, which is why the grouping decides
 * what can be shared. The planned values are plain option texts: the same map feeds
 * ReadExperimentSettings and RunCommandLine.
 */
#include "workbench/sweep_groups.h"

#include <algorithm>
#include <map>
#include <new>

#include "facedb/split_protocol.h"
#include "workbench/experiment_run.h"
#include "workbench/workbench.h"
#include "workbench/option_text.h"

namespace {

// The runs of one (setting, seed, fold): the test run, then its validation runs.
std::vector<PlannedRun> RunsOf(const SettingValues& setting, int index, unsigned int seed, int fold,
                               const SweepDesign& design) {
    std::vector<PlannedRun> runs;
    PlannedRun test;
    test.Setting = index;
    test.Seed = seed;
    test.Fold = fold;
    test.Values = RunSettings(setting, seed, index, fold);
    // Fold 0 adds no fold option, so the run keeps the split its own settings name. With
    // leave-one-out only the fold number is written; design.Folds then serves as the loop bound in
    // PlanSweep.
    if (fold > 0) {
        if (design.LeaveOneOut) test.Values["leave-one-out"] = "on";
        else test.Values["folds"] = std::to_string(design.Folds);
        test.Values["fold"] = std::to_string(fold);
    }
    runs.push_back(test);
    // InnerFolds 3 gives four runs, the test run and inner folds 1 to 3, which is the 1 +
    // InnerFolds that PlanSweep counts.
    for (int j = 1; j <= design.InnerFolds; ++j) {
        PlannedRun validation = test;
        validation.InnerFold = j;
        // A validation run reports its figures only: it writes nothing and recognises no
        // outside image.
        for (auto it = validation.Values.begin(); it != validation.Values.end();) {
            const SettingRow* row = FindSetting(it->first);
            // erase returns the iterator after the removed entry, so only the other branch
            // advances. A name without a table row stays, unless it is "unknown".
            if ((row != nullptr && row->Kind == SettingKind::Output) || it->first == "unknown") it = validation.Values.erase(it);
            else ++it;
        }
        validation.Values["inner-folds"] = std::to_string(design.InnerFolds);
        validation.Values["inner-fold"] = std::to_string(j);
        runs.push_back(std::move(validation));
    }
    return runs;
}

}  // namespace

std::vector<std::vector<PlannedRun>> PlanSweep(const std::vector<SettingValues>& settings, const SweepDesign& design) {
    // A sweep without folds still makes one run per seed, hence the max with 1. Three seeds, five
    // folds and two inner folds give 3 x 5 x 3 = 45 runs per setting.
    const std::size_t perSetting = design.Seeds.size() * static_cast<std::size_t>(std::max(design.Folds, 1)) *
                                   static_cast<std::size_t>(1 + design.InnerFolds);
    // Dividing the limit avoids overflow in settings x perSetting, and the rounding down changes
    // no verdict for whole numbers. The test for zero keeps an empty seed list from dividing by
    // zero; such a plan has no runs.
    if (perSetting > 0 && settings.size() > MaxSweepRuns / perSetting)
        throw OptionError{"a sweep runs at most " + std::to_string(MaxSweepRuns) +
                          " experiments (settings x seeds x folds x runs a fold), got " + std::to_string(settings.size()) +
                          " x " + std::to_string(perSetting)};
    std::vector<std::vector<PlannedRun>> groups;
    // Maps a reuse key to an index into groups. An index stays valid when the vector grows, where
    // a pointer or reference to a group would not.
    std::map<std::string, std::size_t> byKey;
    for (std::size_t i = 0; i < settings.size(); ++i)
        for (unsigned int seed : design.Seeds)
            for (int fold = design.Folds > 0 ? 1 : 0; fold <= design.Folds; ++fold)
                for (PlannedRun& run : RunsOf(settings[i], static_cast<int>(i), seed, fold, design)) {
                    // Read as one experiment reads them: a bad value or an unwritable file ends the plan.
                    const std::string key = NpcaReuseKey(ReadExperimentSettings(run.Values));
                    // A run with an empty key shares nothing: it gets a group of its own and is
                    // not entered in byKey.
                    if (!key.empty()) {
                        const auto found = byKey.find(key);
                        if (found != byKey.end()) {
                            // The run joins the group its key opened, even when that was for an
                            // earlier setting. Groups therefore stay in order of their first run.
                            groups[found->second].push_back(std::move(run));
                            continue;
                        }
                        // Taken before the push_back below, so the size is the index the new group
                        // is about to get.
                        byKey[key] = groups.size();
                    }
                    groups.push_back({std::move(run)});
                }
    return groups;
}

std::vector<std::vector<PlannedRun>> PlanSweep(const std::vector<SettingValues>& settings,
                                               const std::vector<unsigned int>& seeds) {
    // Folds and InnerFolds keep their zeros, so this plans one test run per setting and seed.
    SweepDesign design;
    design.Seeds = seeds;
    return PlanSweep(settings, design);
}

int LeaveOneOutFoldCount(const SettingValues& settings) {
    SettingValues values = settings;
    // The folds are counted on the database as it opens without these two options, since the count
    // has to be known before a fold can be numbered.
    values.erase("leave-one-out");
    values.erase("fold");
    RunRequest request;
    request.InputsOnly = true;
    int folds = 0;
    // Inspect writes into the local folds by reference, so the count must be read only after
    // RunExperiment returns.
    request.Inspect = [&](Workbench& wb) { folds = LeaveOneOutFolds(wb.FaceDB); };
    const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), request);
    if (outcome.Status != RunStatus::Done) throw OptionError{"option --leave-one-out: " + outcome.Error};
    if (folds < 2) throw OptionError{"option --leave-one-out: no person has two images: nothing to leave out"};
    return folds;
}

std::vector<SweepRun> RunGroup(const std::vector<PlannedRun>& group, const std::function<bool()>& stop) {
    // Lives as long as this call, so nothing is shared between groups. The runs must go one after
    // another because they all point to it.
    NpcaReuse reuse;
    std::vector<SweepRun> results;
    for (const PlannedRun& planned : group) {
        SweepRun run;
        // Filled in before the try block, so a run that fails still says which setting, seed and
        // folds it belongs to.
        run.Setting = planned.Setting;
        run.Seed = planned.Seed;
        run.Fold = planned.Fold;
        run.InnerFold = planned.InnerFold;
        try {
            SettingValues values = planned.Values;
            // The runs already share the cores: each training keeps to one thread.
            if (values.count("threads") == 0) values["threads"] = "1";
            RunRequest request;
            request.Reuse = &reuse;
            request.StopRequested = stop;
            const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), request);
            // 0 is done, 4 a failed output, and 3 any other status, an interruption among them.
            // The handlers below give 2 for bad options and 1 for exhausted memory, and the loop
            // then goes on.
            run.ExitCode = outcome.Status == RunStatus::Done ? 0 : outcome.Status == RunStatus::OutputFailed ? 4 : 3;
            run.Error = outcome.Error;
            run.Json = outcome.Json;
            if (outcome.Status == RunStatus::Interrupted) {
                // The interrupted run is recorded before the loop ends, so the result can be
                // shorter than the group.
                results.push_back(std::move(run));
                break;
            }
        } catch (const OptionError& e) {
            run.ExitCode = 2;
            run.Error = e.Message;
        } catch (const std::bad_alloc&) {
            run.ExitCode = 1;
            run.Error = "out of memory";
        }
        results.push_back(std::move(run));
    }
    return results;
}

namespace {

// Without the cast, a platform with signed char would see bytes from 0x80 up as negative and take
// UTF-8 letters for control characters.
bool IsControl(char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; }

// $'...' with every control character, backslash and quote escaped: one line whatever the
// word holds (bash, ksh and zsh read it; plain '...' would carry a line break into the line).
std::string DollarQuoted(const std::string& word) {
    std::string out = "$'";
    for (char ch : word) {
        switch (ch) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            default:
                if (IsControl(ch)) {
                    static const char Hex[] = "0123456789abcdef";
                    const auto byte = static_cast<unsigned char>(ch);
                    // Two digits are written each time: byte 0x1b gives 1 and then 11, so \x1b.
                    // Bash reads at most two, so a digit that follows in the word stays text.
                    out += "\\x";
                    out += Hex[byte >> 4];
                    out += Hex[byte & 15];
                } else {
                    out += ch;
                }
        }
    }
    return out + "'";
}

}  // namespace

std::string ShellQuoted(const std::string& word) {
    // An empty word counts as unsafe and comes out as '', since otherwise the argument would
    // vanish from the line.
    bool safe = !word.empty();
    for (char ch : word) {
        // The scan goes on after an unsafe character because a later control character still
        // changes the form of quoting.
        if (IsControl(ch)) return DollarQuoted(word);
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
              ch == '_' || ch == '.' || ch == '/' || ch == '=' || ch == ',' || ch == ':' || ch == '+' || ch == '@'))
            safe = false;
    }
    if (safe) return word;
    std::string out = "'";
    for (char ch : word) {
        // Nothing can be escaped within single quotes, so the string is closed, an escaped quote
        // added and the string opened again.
        if (ch == '\'') out += "'\\''";
        else out += ch;
    }
    return out + "'";
}

std::string RunCommandLine(const std::string& program, const PlannedRun& run) {
    std::string line = ShellQuoted(program) + " experiment";
    // In the table's order, so that the lines of a grid read alike.
    for (const SettingRow& row : ExperimentSettingTable()) {
        const auto it = run.Values.find(row.Name);
        if (it == run.Values.end()) continue;
        line += " --" + std::string(row.Name);
        // A flag stands by its name alone; a value after it would be read as a separate word.
        if (row.Kind != SettingKind::Flag) line += " " + ShellQuoted(it->second);
    }
    return line + " --json";
}
