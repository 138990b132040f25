// zarvik-cli sweep: experiments over seeds, and over a grid of settings, run as independent
// processes side by side, then the spread of the results. Every run gives the numbers
// "zarvik-cli experiment --seed S --json" gives with the same options: runs that share a
// trained NPCA (same seed, same upstream settings) run in one process, which trains it once.
//
// Output without --grid: one line per seed (its summary line, or why it failed), then for the
// error and every counter its mean, standard deviation (n - 1 in the denominator; 0 for one
// seed), minimum and maximum over the seeds that succeeded. With --grid: one line per run,
// then the settings ranked by mean error. --json gives the same as one JSON object; --csv one
// row per run (the statistics go to --statistics FILE.csv). Exit 0 when every run succeeded,
// 3 when a run failed (the others still count; a run killed by a signal is reported by the
// signal's name), 2 for bad options (the experiment's own message when every run refused its
// options), 4 when --statistics could not be written.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "cli/experiment_options.h"
#include "facedb/granted_cpus.h"
#include "facedb/output_file.h"
#include "facedb/temporary_cleanup.h"
#include "workbench/json_text.h"
#include "workbench/parameter_grid.h"
#include "workbench/sweep_groups.h"

namespace {

constexpr const char* Usage =
    "sweep --seeds A-B|A,B,... [--grid \"NAME=V,V ...\"] [--jobs N] [--json|--csv|--print-commands] "
    "[experiment options]";

std::string SweepHelp() {
    constexpr int column = 22;
    return std::string("usage: zarvik-cli ") + Usage +
           "\n\n"
           "Runs experiments over seeds, and over every setting of a grid, in parallel processes and\n"
           "prints each run's summary line, then mean, standard deviation, minimum and maximum of the\n"
           "error and of each counter over the runs that succeeded.\n"
           "\n" +
           OptionHelp("--seeds LIST",
                      "seeds: a range \"1-20\", a list \"1,5,9\" or both \"1-3,10\" (at most 1000,\n"
                      "each once), run and reported in the order given",
                      column) +
           OptionHelp("--grid TEXT",
                      "settings: the Cartesian product of experiment options, each over the\n"
                      "seeds: \"npca-hidden=40,45,50 scale=1/4,1/8 mirror=on,off\" (a value with\n"
                      "blanks or commas in double quotes: method=\"NPCA + MLP\",MLP); the\n"
                      "settings are ranked by mean error. Settings that differ only after NPCA\n"
                      "(method, metric, loops, layers, reject, l0, ...) share the NPCA trained\n"
                      "for a seed. At most 1000 settings, and 100000 runs (settings x seeds)",
                      column) +
           OptionHelp("--jobs N", "processes at once (default: the CPUs this process may use)", column) +
           OptionHelp("--json",
                      "one JSON object: every run's result and the statistics, and \"jobs\"\n"
                      "(processes at once); with --grid \"grid\": one entry per setting\n"
                      "(settings, statistics, runs), ranked",
                      column) +
           OptionHelp("--csv", "CSV: a header and one row per run", column) +
           OptionHelp("--statistics FILE", "with --csv: the statistics as CSV (one row per setting and figure)", column) +
           OptionHelp("--print-commands",
                      "print one \"zarvik-cli experiment ... --json\" line per run instead of\n"
                      "running them (for GNU parallel or a Slurm job array); a value with a\n"
                      "control character (a line break, a tab) is written $'...', which bash\n"
                      "reads, so each run stays one line",
                      column) +
           "  any other option is passed to every experiment (see \"zarvik-cli experiment --help\");\n"
           "  --seed is set per run, and --threads 1 unless given: the runs share the cores.\n"
           "  An output file option (--results, --save-net, --roc, --curve, --confusion, --scores,\n"
           "  --cmc, --det, --per-person) must hold {seed}, and {setting} (the setting's index) too\n"
           "  when the grid has more than one setting: --results r-{setting}-{seed}.csv. Otherwise\n"
           "  the sweep is refused before anything runs.\n"
           "\n"
           "A run that fails (or is killed by a signal, named in its report) is reported with its\n"
           "exit code; the others still count, and the sweep exits 3. Options an experiment refuses\n"
           "are reported once, before anything runs, and the sweep exits 2. Every summary names the\n"
           "candidates of its figures (a classifier's are \"training\"). Interrupted or terminated,\n"
           "the sweep ends its workers first; killed, its workers end with it.\n";
}

std::string SelfPath() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw UsageError{"cannot find the zarvik-cli executable: " + ec.message()};
    return path.string();
}

std::string ReadAndClose(int fd) {
    std::string text;
    if (lseek(fd, 0, SEEK_SET) == 0) {
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

// A file without a name: the child writes, the parent reads back. Where the file system has
// no unnamed files, one that is removed at once.
int AnonymousFile() {
    int fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    char name[] = "/tmp/zarvik-sweep-XXXXXX";
    fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0) throw UsageError{std::string("cannot create a temporary file: ") + std::strerror(errno)};
    unlink(name);
    return fd;
}

// The workers running now, for the signal handler: a sweep that is interrupted or terminated
// ends them first and waits for them, so that nothing of the sweep runs on or writes after it.
constexpr int MaxWorkers = 256;   // --jobs at most
std::atomic<pid_t> RunningPids[MaxWorkers];

void NoteWorker(pid_t pid) {
    for (auto& slot : RunningPids) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, pid)) return;
    }
}

void ForgetWorker(pid_t pid) {
    for (auto& slot : RunningPids) {
        pid_t mine = pid;
        if (slot.compare_exchange_strong(mine, 0)) return;
    }
}

// Async-signal-safe: kill and waitpid only.
void EndWorkers(int) {
    for (auto& slot : RunningPids)
        if (const pid_t pid = slot.load(); pid > 0) kill(pid, SIGTERM);
    for (auto& slot : RunningPids)
        if (const pid_t pid = slot.exchange(0); pid > 0)
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
}

void WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);
        done += static_cast<std::size_t>(n);
    }
}

struct Worker {
    pid_t Pid = -1;
    int OutFd = -1, ErrFd = -1;
    std::size_t Group = 0;
};

// The worker process of one group: runs it and writes one JSON line per run to its report.
[[noreturn]] void WorkerMain(const std::vector<PlannedRun>& group, int outFd, int errFd, pid_t sweep,
                             const sigset_t& unblock) {
    // A worker ends with its sweep, even with a sweep killed by SIGKILL; a signal that ends it
    // removes its own temporaries only (it has no workers of its own). The signals held off
    // across the fork are let in only then.
    SetTerminationHook(nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != sweep) _exit(128 + SIGTERM);
    sigprocmask(SIG_SETMASK, &unblock, nullptr);
    dup2(errFd, 2);
    int nullFd = open("/dev/null", O_RDWR);
    if (nullFd >= 0) {
        dup2(nullFd, 0);
        dup2(nullFd, 1);
    }
    for (const SweepRun& run : RunGroup(group)) {
        JsonObject line;
        line.Add("setting", run.Setting).Add("seed", run.Seed).Add("exit_code", run.ExitCode).Add("error", run.Error);
        line.AddRaw("result", run.Json.empty() ? "null" : run.Json);
        WriteAll(outFd, line.Str() + "\n");
    }
    _exit(0);
}

Worker Start(const std::vector<PlannedRun>& group, std::size_t index) {
    Worker w;
    w.Group = index;
    w.OutFd = AnonymousFile();
    w.ErrFd = AnonymousFile();
    std::fflush(nullptr);
    const pid_t sweep = getpid();
    // SIGINT and SIGTERM wait until the new worker is on the handler's list (and, in the
    // worker, until it no longer acts as the sweep).
    sigset_t held, before;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before);
    w.Pid = fork();
    if (w.Pid == 0) WorkerMain(group, w.OutFd, w.ErrFd, sweep, before);
    if (w.Pid > 0) NoteWorker(w.Pid);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return w;
}

std::string FirstLine(const std::string& text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// "SIGKILL (Killed)": a signal by its name and its description.
std::string SignalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    const char* description = strsignal(signal);
    std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
    if (description != nullptr) name += std::string(" (") + description + ")";
    return name;
}

// The runs of a finished worker: its report's lines, and for the runs it did not report
// (killed, failed) why.
void Finish(const Worker& w, int status, const std::vector<PlannedRun>& group, std::vector<SweepRun>& into) {
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + signal;
    const std::string report = ReadAndClose(w.OutFd);
    const std::string err = FirstLine(ReadAndClose(w.ErrFd));
    std::size_t at = 0;
    for (const PlannedRun& planned : group) {
        SweepRun run;
        run.Setting = planned.Setting;
        run.Seed = planned.Seed;
        const std::size_t end = report.find('\n', at);
        std::map<std::string, std::string> fields;
        if (end != std::string::npos && ParseFlatJson(report.substr(at, end - at), fields)) {
            at = end + 1;
            double exitCode = 0;
            FlatJsonNumber(fields, "exit_code", &exitCode);
            run.ExitCode = static_cast<int>(exitCode);
            run.Error = FlatJsonString(fields, "error");
            if (fields["result"] != "null") run.Json = fields["result"];
        } else if (signal != 0) {
            run.ExitCode = code;
            run.Error = "killed by " + SignalName(signal) + (err.empty() ? "" : ": " + err);
        } else {
            run.ExitCode = code == 0 ? 1 : code;
            run.Error = "failed (exit " + std::to_string(code) + "): " + (err.empty() ? "no result" : err);
        }
        into.push_back(std::move(run));
    }
}

// Runs every group with at most `jobs` worker processes at once.
std::vector<SweepRun> RunAll(const std::vector<std::vector<PlannedRun>>& groups, int jobs) {
    std::vector<SweepRun> runs;
    std::vector<Worker> running;
    std::size_t next = 0;
    while (next < groups.size() || !running.empty()) {
        while (next < groups.size() && static_cast<int>(running.size()) < jobs) {
            Worker w = Start(groups[next], next);
            if (w.Pid < 0) {
                const std::string why = std::string("cannot start a worker: ") + std::strerror(errno);
                close(w.OutFd);
                close(w.ErrFd);
                for (const PlannedRun& p : groups[next]) runs.push_back({p.Setting, p.Seed, 127, why, ""});
            } else {
                running.push_back(w);
            }
            ++next;
        }
        if (running.empty()) continue;
        // The worker that ended is taken off the signal handler's list before it is reaped,
        // so that its pid, free again once reaped, is never signalled.
        siginfo_t ended{};
        if (waitid(P_ALL, 0, &ended, WEXITED | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            break;
        }
        const pid_t pid = ended.si_pid;
        ForgetWorker(pid);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        for (std::size_t i = 0; i < running.size(); ++i) {
            if (running[i].Pid != pid) continue;
            Finish(running[i], status, groups[running[i].Group], runs);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    return runs;
}

std::string FailureText(const SweepRun& run) {
    if (run.ExitCode >= 128 || run.Error.rfind("failed (exit", 0) == 0 || run.Error.rfind("killed by", 0) == 0)
        return run.Error;
    return "failed (exit " + std::to_string(run.ExitCode) + "): " + (run.Error.empty() ? "no result" : run.Error);
}

std::string Summary(const SweepRun& run) {
    std::map<std::string, std::string> fields;
    ParseFlatJson(run.Json, fields);
    return FlatJsonString(fields, "summary");
}

std::vector<const SweepRun*> RunsOf(const std::vector<SweepRun>& runs, int setting) {
    std::vector<const SweepRun*> own;
    for (const SweepRun& run : runs)
        if (setting < 0 || run.Setting == setting) own.push_back(&run);
    return own;
}

void PrintSpread(const std::vector<const SweepRun*>& runs) {
    for (const char* key : SweepFigures) {
        const Spread s = SpreadOf(runs, key);
        if (s.Count == 0) continue;
        std::printf("%s: mean %.4g, sd %.4g, min %.4g, max %.4g (%d seeds)\n", key, s.Mean, s.Sd, s.Min, s.Max, s.Count);
    }
}

// "npca-hidden=45 mirror=on": the grid's values of a setting, as --grid takes them.
std::string SettingText(const std::vector<GridAxis>& axes, const SettingValues& setting) {
    std::string text;
    for (const GridAxis& axis : axes) {
        const auto it = setting.find(axis.Name);
        std::string value = it == setting.end() ? "off" : it->second;
        if (FindSetting(axis.Name)->Kind == SettingKind::Flag && it != setting.end()) value = "on";
        if (value.find_first_of(" ,") != std::string::npos) value = "\"" + value + "\"";
        text += (text.empty() ? "" : " ") + axis.Name + "=" + value;
    }
    return text;
}

void PrintText(const std::vector<SweepRun>& runs, const std::vector<GridAxis>& axes,
               const std::vector<SettingValues>& settings) {
    const bool grid = !axes.empty();
    for (const SweepRun& run : runs) {
        const std::string text = run.Ok() ? Summary(run) : FailureText(run);
        if (grid) std::printf("setting %d seed %u: %s\n", run.Setting, run.Seed, text.c_str());
        else std::printf("seed %u: %s\n", run.Seed, text.c_str());
    }
    if (!grid) {
        // The figures below hold for this protocol only.
        const std::string candidates = CandidatesInEffect(settings.front());
        std::printf("candidates: %s (%s)\n", candidates.c_str(), CandidatesMeaning(candidates));
        PrintSpread(RunsOf(runs, -1));
        return;
    }
    std::printf("\nsettings ranked by mean error_percent:\n");
    std::printf("%4s %7s %16s %7s %7s %5s %-10s  %s\n", "rank", "setting", "mean +- sd", "min", "max", "runs",
                "candidates", "settings");
    int rank = 0;
    for (int index : RankSettings(runs, static_cast<int>(settings.size()))) {
        const Spread s = SpreadOf(RunsOf(runs, index), "error_percent");
        const SettingValues& setting = settings[static_cast<std::size_t>(index)];
        const std::string text = SettingText(axes, setting);
        const char* candidates = CandidatesInEffect(setting);
        if (s.Count == 0)
            std::printf("%4d %7d %16s %7s %7s %5d %-10s  %s\n", ++rank, index, "n/a", "", "", 0, candidates, text.c_str());
        else {
            char spread[64];
            std::snprintf(spread, sizeof spread, "%.4g +- %.4g", s.Mean, s.Sd);
            std::printf("%4d %7d %16s %7.4g %7.4g %5d %-10s  %s\n", ++rank, index, spread, s.Min, s.Max, s.Count,
                        candidates, text.c_str());
        }
    }
    // Figures of two protocols do not compare: each one in the table is said.
    for (const char* candidates : CandidateChoiceNames)
        if (std::any_of(settings.begin(), settings.end(),
                        [&](const SettingValues& v) { return std::string(CandidatesInEffect(v)) == candidates; }))
            std::printf("candidates %s: %s\n", candidates, CandidatesMeaning(candidates));
}

void PrintCsv(const std::vector<SweepRun>& runs, const std::vector<GridAxis>& axes,
              const std::vector<SettingValues>& settings) {
    const bool grid = !axes.empty();
    if (grid) std::printf("setting,");
    for (const GridAxis& axis : axes) std::printf("%s,", CsvField(axis.Name).c_str());
    std::printf("seed,status");
    for (const char* key : SweepFigures) std::printf(",%s", key);
    std::printf(",candidates,summary\n");
    for (const SweepRun& run : runs) {
        if (grid) std::printf("%d,", run.Setting);
        std::map<std::string, std::string> point;
        if (grid) ParseFlatJson(GridPointJson(axes, settings[static_cast<std::size_t>(run.Setting)]), point);
        for (const GridAxis& axis : axes) {
            const std::string& raw = point[axis.Name];
            std::printf("%s,", raw.size() > 1 && raw[0] == '"' ? CsvField(FlatJsonString(point, axis.Name)).c_str()
                                                               : raw.c_str());
        }
        std::map<std::string, std::string> fields;
        if (run.Ok()) ParseFlatJson(run.Json, fields);
        std::printf("%u,%s", run.Seed, run.Ok() ? "ok" : CsvField(FailureText(run)).c_str());
        for (const char* key : SweepFigures) {
            const auto it = fields.find(key);
            std::printf(",%s", it != fields.end() && it->second != "null" ? it->second.c_str() : "");
        }
        std::printf(",%s,%s\n", CandidatesInEffect(settings[static_cast<std::size_t>(run.Setting)]),
                    run.Ok() ? CsvField(Summary(run)).c_str() : "");
    }
}

// One row per setting and figure: setting, the grid's values, figure, count, mean, sd, min, max.
std::string StatisticsCsv(const std::vector<SweepRun>& runs, const std::vector<GridAxis>& axes,
                          const std::vector<SettingValues>& settings) {
    std::string csv = "setting,";
    for (const GridAxis& axis : axes) csv += CsvField(axis.Name) + ",";
    csv += "figure,count,mean,sd,min,max,candidates\n";
    for (int index : RankSettings(runs, static_cast<int>(settings.size()))) {
        std::map<std::string, std::string> point;
        ParseFlatJson(GridPointJson(axes, settings[static_cast<std::size_t>(index)]), point);
        for (const char* key : SweepFigures) {
            const Spread s = SpreadOf(RunsOf(runs, index), key);
            if (s.Count == 0) continue;
            csv += std::to_string(index) + ",";
            for (const GridAxis& axis : axes) {
                const std::string& raw = point[axis.Name];
                csv += (raw.size() > 1 && raw[0] == '"' ? CsvField(FlatJsonString(point, axis.Name)) : raw) + ",";
            }
            csv += std::string(key) + "," + std::to_string(s.Count) + "," + JsonNumber(s.Mean) + "," +
                   JsonNumber(s.Sd) + "," + JsonNumber(s.Min) + "," + JsonNumber(s.Max) + "," +
                   CandidatesInEffect(settings[static_cast<std::size_t>(index)]) + "\n";
        }
    }
    return csv;
}

void PrintJson(const std::vector<SweepRun>& runs, const SettingValues& setting, int jobs) {
    std::vector<std::string> items;
    int failed = 0;
    for (const SweepRun& run : runs) {
        items.push_back(RunJson(run));
        if (!run.Ok()) ++failed;
    }
    JsonObject all;
    all.Add("succeeded", static_cast<int>(runs.size()) - failed).Add("failed", failed).Add("jobs", jobs);
    all.Add("candidates", CandidatesInEffect(setting));
    all.AddRaw("runs", JsonArray(items)).AddRaw("statistics", StatisticsJson(RunsOf(runs, -1)));
    std::printf("%s\n", all.Str().c_str());
}

int RunSweep(const std::vector<std::string>& args) {
    std::string seedsText;
    std::optional<std::string> jobsText, gridText, statistics;
    bool json = false, csv = false, printCommands = false;
    std::vector<std::string> passThrough;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto valueOf = [&](const std::string& name, auto* into) {
            if (a == name) {
                if (i + 1 >= args.size()) throw UsageError{"option " + name + " needs a value"};
                *into = args[++i];
                return true;
            }
            if (a.rfind(name + "=", 0) == 0) {
                *into = a.substr(name.size() + 1);
                return true;
            }
            return false;
        };
        if (valueOf("--seeds", &seedsText) || valueOf("--jobs", &jobsText) || valueOf("--grid", &gridText) ||
            valueOf("--statistics", &statistics))
            continue;
        if (a == "--json") json = true;
        else if (a == "--csv") csv = true;
        else if (a == "--print-commands") printCommands = true;
        else if (a == "--seed" || a.rfind("--seed=", 0) == 0)
            throw UsageError{"option --seed: the sweep sets it per run; give --seeds"};
        else passThrough.push_back(a);
    }
    if (seedsText.empty()) throw UsageError{"missing option --seeds"};
    if (json + csv + printCommands > 1) throw UsageError{"give one of --json, --csv and --print-commands"};
    if (statistics && !csv) throw UsageError{"option --statistics: give --csv too"};
    if (statistics) {
        const std::string problem = OutputPathProblem(*statistics);
        if (!problem.empty()) throw UsageError{"option --statistics: cannot write \"" + *statistics + "\": " + problem};
    }
    const std::vector<unsigned int> seeds = ParseSeeds(seedsText);
    const int cores = GrantedCpus();
    // "--jobs=" names no count: refused like any other text that is not one.
    const int jobs = jobsText ? static_cast<int>(ParseInt(*jobsText, "--jobs", 1, MaxWorkers)) : std::min(cores, MaxWorkers);
    const SettingValues base = ReadExperimentOptions(passThrough, {}, [](const std::string&) {});
    const std::vector<GridAxis> axes = gridText ? ParseGrid(*gridText) : std::vector<GridAxis>{};
    const std::vector<SettingValues> settings = ExpandGrid(base, axes);
    // No two runs may write one file: refused before anything runs.
    CheckPerRunOutputs(base, static_cast<int>(settings.size()));
    // Every run's values and output files are checked here, before anything runs.
    const std::vector<std::vector<PlannedRun>> groups = PlanSweep(settings, seeds);

    if (printCommands) {
        const std::string exe = SelfPath();
        for (const SettingValues& setting : settings) {
            const int index = static_cast<int>(&setting - settings.data());
            for (unsigned int seed : seeds)
                std::printf("%s\n", RunCommandLine(exe, {index, seed, RunSettings(setting, seed, index)}).c_str());
        }
        return ExitSuccess;
    }

    SetTerminationHook(EndWorkers);
    std::vector<SweepRun> runs = RunAll(groups, jobs);
    SetTerminationHook(nullptr);
    // The processes that ran side by side: no more than there were groups to run.
    const int atOnce = std::min(jobs, static_cast<int>(groups.size()));
    // Reported in the grid's order: settings, then seeds as given.
    std::map<unsigned int, std::size_t> seedOrder;
    for (std::size_t i = 0; i < seeds.size(); ++i) seedOrder.emplace(seeds[i], i);
    std::stable_sort(runs.begin(), runs.end(), [&](const SweepRun& a, const SweepRun& b) {
        if (a.Setting != b.Setting) return a.Setting < b.Setting;
        return seedOrder[a.Seed] < seedOrder[b.Seed];
    });

    // Options the experiment itself refused fail every run alike: say it once, as it said it.
    if (std::all_of(runs.begin(), runs.end(), [](const SweepRun& r) { return r.ExitCode == 2; }))
        throw UsageError{runs.front().Error};
    if (json && axes.empty()) PrintJson(runs, settings.front(), atOnce);
    else if (json) std::printf("%s\n", GridSweepJson(axes, settings, runs, atOnce).c_str());
    else if (csv) PrintCsv(runs, axes, settings);
    else PrintText(runs, axes, settings);
    const bool anyFailed = std::any_of(runs.begin(), runs.end(), [](const SweepRun& r) { return !r.Ok(); });
    for (const SweepRun& run : runs)
        if (!run.Ok()) {
            if (axes.empty()) std::fprintf(stderr, "zarvik-cli sweep: seed %u %s\n", run.Seed, FailureText(run).c_str());
            else
                std::fprintf(stderr, "zarvik-cli sweep: setting %d seed %u %s\n", run.Setting, run.Seed,
                             FailureText(run).c_str());
        }
    if (statistics) {
        std::string error;
        if (!WriteTextFileAtomically(*statistics, StatisticsCsv(runs, axes, settings), &error))
            throw OutputFailure{error};
    }
    return anyFailed ? ExitRefused : ExitSuccess;
}

const CommandRegistration Registration({"sweep", Usage, SweepHelp, RunSweep});

}  // namespace
