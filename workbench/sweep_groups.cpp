#include "workbench/sweep_groups.h"

#include <map>
#include <new>

#include "workbench/experiment_run.h"
#include "workbench/option_text.h"

std::vector<std::vector<PlannedRun>> PlanSweep(const std::vector<SettingValues>& settings,
                                               const std::vector<unsigned int>& seeds) {
    if (!seeds.empty() && settings.size() > MaxSweepRuns / seeds.size())
        throw OptionError{"a sweep runs at most " + std::to_string(MaxSweepRuns) + " experiments (settings x seeds), got " +
                          std::to_string(settings.size()) + " x " + std::to_string(seeds.size())};
    std::vector<std::vector<PlannedRun>> groups;
    std::map<std::string, std::size_t> byKey;
    for (std::size_t i = 0; i < settings.size(); ++i)
        for (unsigned int seed : seeds) {
            PlannedRun run;
            run.Setting = static_cast<int>(i);
            run.Seed = seed;
            run.Values = RunSettings(settings[i], seed, run.Setting);
            // Read as one experiment reads them: a bad value or an unwritable file ends the plan.
            const std::string key = NpcaReuseKey(ReadExperimentSettings(run.Values));
            if (!key.empty()) {
                const auto found = byKey.find(key);
                if (found != byKey.end()) {
                    groups[found->second].push_back(std::move(run));
                    continue;
                }
                byKey[key] = groups.size();
            }
            groups.push_back({std::move(run)});
        }
    return groups;
}

std::vector<SweepRun> RunGroup(const std::vector<PlannedRun>& group, const std::function<bool()>& stop) {
    NpcaReuse reuse;
    std::vector<SweepRun> results;
    for (const PlannedRun& planned : group) {
        SweepRun run;
        run.Setting = planned.Setting;
        run.Seed = planned.Seed;
        try {
            SettingValues values = planned.Values;
            // The runs already share the cores: each training keeps to one thread.
            if (values.count("threads") == 0) values["threads"] = "1";
            RunRequest request;
            request.Reuse = &reuse;
            request.StopRequested = stop;
            const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), request);
            run.ExitCode = outcome.Status == RunStatus::Done ? 0 : outcome.Status == RunStatus::OutputFailed ? 4 : 3;
            run.Error = outcome.Error;
            run.Json = outcome.Json;
            if (outcome.Status == RunStatus::Interrupted) {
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
    bool safe = !word.empty();
    for (char ch : word) {
        if (IsControl(ch)) return DollarQuoted(word);
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
              ch == '_' || ch == '.' || ch == '/' || ch == '=' || ch == ',' || ch == ':' || ch == '+' || ch == '@'))
            safe = false;
    }
    if (safe) return word;
    std::string out = "'";
    for (char ch : word) {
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
        if (row.Kind != SettingKind::Flag) line += " " + ShellQuoted(it->second);
    }
    return line + " --json";
}
