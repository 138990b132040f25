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
#include <tuple>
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
#include "workbench/sweep_comparison.h"
#include "workbench/sweep_groups.h"

namespace {

// Used twice, in the help and in the registration at the end, so the two usage lines cannot drift
// apart.
constexpr const char* Usage =
    "sweep --seeds A-B|A,B,... [--folds K|--leave-one-out] [--grid \"NAME=V,V ...\" [--select validation]] "
    "[--jobs N] [--json|--csv|--print-commands] [experiment options]";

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
           OptionHelp("--folds K",
                      "k-fold cross-validation: every fold 1..K of every seed (the seed deals\n"
                      "each person's images into the folds), so that every image is tested\n"
                      "exactly once a seed; the figures are over seeds x folds",
                      column) +
           OptionHelp("--leave-one-out", "the same with one image of each person a fold", column) +
           OptionHelp("--select RULE",
                      "with --grid: \"validation\" chooses a setting without the test images:\n"
                      "for every seed (and fold) each setting also runs on its training\n"
                      "images alone, dealt into --inner-folds folds (the test images are not\n"
                      "even loaded); the setting of the lowest validation error is taken\n"
                      "and its test error reported. \"test\" (the default) only ranks the\n"
                      "settings by their test error, which the test images decide",
                      column) +
           OptionHelp("--inner-folds K", "folds of the validation (default 5)", column) +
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
           "  --cmc, --det, --per-person) must hold {seed}, {setting} (the setting's index) too\n"
           "  when the grid has more than one setting, and {fold} with --folds or --leave-one-out:\n"
           "  --results r-{setting}-{seed}.csv. Otherwise the sweep is refused before anything runs.\n"
           "\n"
           "Every figure a run reports is summarised (error, counters, rmse, eer, auc, TAR at FAR,\n"
           "acceptance_eer, hter, d_prime, the CMC's ranks, DIR at FAR, development/evaluation\n"
           "rates, a pairs run's accuracy). With --grid each setting is compared with the first\n"
           "ranked over the seeds (and folds) both ran: the mean difference of error_percent with\n"
           "its 95 % t-interval over the paired differences, and the Wilcoxon signed-rank p-value.\n"
           "\n"
           "A run that fails (or is killed by a signal, named in its report) is reported with its\n"
           "exit code; the others still count, and the sweep exits 3. Options an experiment refuses\n"
           "are reported once, before anything runs, and the sweep exits 2. Every summary names the\n"
           "candidates of its figures (a classifier's are \"training\"). Interrupted or terminated,\n"
           "the sweep ends its workers first; killed, its workers end with it.\n";
}

std::string SelfPath() {
    // On Linux this link names the running executable, wherever it was started from, so the
    // printed command lines work from another directory. The form with an error code reports
    // failure without a filesystem exception.
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw UsageError{"cannot find the zarvik-cli executable: " + ec.message()};
    return path.string();
}

std::string ReadAndClose(int fd) {
    std::string text;
    // The worker wrote through a descriptor inherited by fork, which shares its file position with
    // this one. After the writing that position is at the end, so without the seek nothing would
    // be read.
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
    // Only the owner may read or write the file. O_CLOEXEC closes the descriptor in a program
    // started by exec, but not in a forked worker, which needs it.
    int fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    char name[] = "/tmp/zarvik-sweep-XXXXXX";
    fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0) throw UsageError{std::string("cannot create a temporary file: ") + std::strerror(errno)};
    // The file lives on without a name until its last descriptor is closed, so a sweep killed
    // later leaves nothing in /tmp.
    unlink(name);
    return fd;
}

// The workers running now, for the signal handler: a sweep that is interrupted or terminated
// ends them first and waits for them, so that nothing of the sweep runs on or writes after it.
constexpr int MaxWorkers = 256;   // --jobs at most
// A slot holds 0 when free, else the pid of a worker not yet reaped. Being static, all start at 0.
// Atomics are used because the signal handler reads and clears the slots while the main program
// changes them.
std::atomic<pid_t> RunningPids[MaxWorkers];

void NoteWorker(pid_t pid) {
    for (auto& slot : RunningPids) {
        pid_t free = 0;
        // Takes the first free slot in one step. free is set anew for each slot, since a failed
        // exchange overwrites it with the pid found there. There are as many slots as --jobs
        // allows, so a free one exists when a worker is started.
        if (slot.compare_exchange_strong(free, pid)) return;
    }
}

void ForgetWorker(pid_t pid) {
    for (auto& slot : RunningPids) {
        pid_t mine = pid;
        // Clears the slot only if it still holds this pid; if the handler has emptied it already,
        // nothing matches and nothing changes.
        if (slot.compare_exchange_strong(mine, 0)) return;
    }
}

// Async-signal-safe: kill and waitpid only.
void EndWorkers(int) {
    // Two passes: every worker gets SIGTERM before the first wait, so they end side by side and
    // the handler waits about as long as the slowest takes, not for the sum.
    for (auto& slot : RunningPids)
        if (const pid_t pid = slot.load(); pid > 0) kill(pid, SIGTERM);
    // exchange empties the slot while reading it. The wait is repeated only when a signal
    // interrupts it; a worker that has been reaped already makes waitpid fail with another error,
    // which ends the loop.
    for (auto& slot : RunningPids)
        if (const pid_t pid = slot.exchange(0); pid > 0)
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
}

void WriteAll(int fd, const std::string& text) {
    // write may take only part of the text. If 4,000 of 10,000 bytes went out, done is 4,000 and
    // the next call offers the remaining 6,000.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Ends the whole process, which fits because only WorkerMain calls this function. The
        // sweep then finds an incomplete report, and Finish marks the runs without a full line as
        // failed with exit 1.
        if (n <= 0) _exit(1);
        done += static_cast<std::size_t>(n);
    }
}

// The sweep's record of one process. Group is an index into the groups RunAll was given; both
// descriptors belong to this record until Finish, or RunAll after a failed start, closes them.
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
    // The request above only covers a parent that dies later. If the sweep died between fork and
    // prctl, the parent is another process by now and the signal would never come, so the worker
    // leaves with 143 (128 + 15).
    if (getppid() != sweep) _exit(128 + SIGTERM);
    sigprocmask(SIG_SETMASK, &unblock, nullptr);
    dup2(errFd, 2);
    // Text an experiment prints would mix with the sweep's own report on the shared stdout, so
    // input and output are both tied to /dev/null; results travel through outFd instead.
    int nullFd = open("/dev/null", O_RDWR);
    if (nullFd >= 0) {
        dup2(nullFd, 0);
        dup2(nullFd, 1);
    }
    for (const SweepRun& run : RunGroup(group)) {
        JsonObject line;
        line.Add("setting", run.Setting)
            .Add("seed", run.Seed)
            .Add("fold", run.Fold)
            .Add("inner_fold", run.InnerFold)
            .Add("exit_code", run.ExitCode)
            .Add("error", run.Error);
        // Json is JSON text already and goes in unquoted. A run without a result writes null,
        // which Finish turns back into an empty Json.
        line.AddRaw("result", run.Json.empty() ? "null" : run.Json);
        // The line break marks a complete record: Finish ignores a last line that was cut off
        // before it.
        WriteAll(outFd, line.Str() + "\n");
    }
    // _exit skips the exit handlers and stream buffers copied from the sweep, which are the
    // parent's to run and flush.
    _exit(0);
}

Worker Start(const std::vector<PlannedRun>& group, std::size_t index) {
    Worker w;
    w.Group = index;
    w.OutFd = AnonymousFile();
    w.ErrFd = AnonymousFile();
    // Text still in a stdio buffer would be copied into the worker and could come out twice.
    std::fflush(nullptr);
    // Taken before the fork: the worker compares it with getppid to find out whether its sweep is
    // still there.
    const pid_t sweep = getpid();
    // SIGINT and SIGTERM wait until the new worker is on the handler's list (and, in the
    // worker, until it no longer acts as the sweep).
    sigset_t held, before;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before);
    w.Pid = fork();
    // The child never returns from WorkerMain, so the lines after this run in the sweep alone. If
    // fork failed, Pid is -1, no slot is taken and RunAll deals with it.
    if (w.Pid == 0) WorkerMain(group, w.OutFd, w.ErrFd, sweep, before);
    if (w.Pid > 0) NoteWorker(w.Pid);
    // Signals that arrived in between are delivered now, when EndWorkers can find the new pid.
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
    // A killed worker gets the code a shell would give: SIGKILL, number 9, becomes 137.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + signal;
    // Both descriptors are closed by the reading, so a worker can be finished only once.
    const std::string report = ReadAndClose(w.OutFd);
    const std::string err = FirstLine(ReadAndClose(w.ErrFd));
    std::size_t at = 0;
    // Lines and planned runs are matched by position, so the report must follow the group's order.
    // Setting, seed and folds are taken from the plan, which also identifies the runs a worker
    // never reported. Each planned run yields exactly one entry, whatever became of the worker.
    for (const PlannedRun& planned : group) {
        SweepRun run;
        run.Setting = planned.Setting;
        run.Seed = planned.Seed;
        run.Fold = planned.Fold;
        run.InnerFold = planned.InnerFold;
        const std::size_t end = report.find('\n', at);
        std::map<std::string, std::string> fields;
        // at moves on only after a line that parses. With three runs and one complete line, the
        // first gets its result; the other two find no further line and get the worker's failure
        // instead.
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
            // A worker that left with 0 but without a line for this run must not pass for a
            // success, so the code becomes 1; the text still names the real exit code.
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
    // Each round fills the free places, then waits for one worker to end. With 5 groups and 2
    // jobs, two start at once and each later one starts when a place is free.
    while (next < groups.size() || !running.empty()) {
        while (next < groups.size() && static_cast<int>(running.size()) < jobs) {
            Worker w = Start(groups[next], next);
            if (w.Pid < 0) {
                const std::string why = std::string("cannot start a worker: ") + std::strerror(errno);
                close(w.OutFd);
                close(w.ErrFd);
                // Every run of a group that could not be started is recorded as failed with 127,
                // so that none vanishes from the report, and the sweep goes on with the next
                // group.
                for (const PlannedRun& p : groups[next]) runs.push_back({p.Setting, p.Seed, 127, why, "", p.Fold, p.InnerFold});
            } else {
                running.push_back(w);
            }
            ++next;
        }
        // Reached when no start in this round succeeded; waiting would find no child, so the loop
        // condition decides whether anything is left.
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
    // In the order the workers ended, which can change from sweep to sweep; RunSweep sorts them.
    return runs;
}

std::string FailureText(const SweepRun& run) {
    // Texts made by Finish already say how the run ended and are kept as they are. An error from
    // the experiment itself gets its code in front: code 2 with the text "bad value" becomes
    // "failed (exit 2): bad value".
    if (run.ExitCode >= 128 || run.Error.rfind("failed (exit", 0) == 0 || run.Error.rfind("killed by", 0) == 0)
        return run.Error;
    return "failed (exit " + std::to_string(run.ExitCode) + "): " + (run.Error.empty() ? "no result" : run.Error);
}

std::string Summary(const SweepRun& run) {
    std::map<std::string, std::string> fields;
    ParseFlatJson(run.Json, fields);
    return FlatJsonString(fields, "summary");
}

// "npca-hidden=45 mirror=on": the grid's values of a setting, as --grid takes them.
std::string SettingText(const std::vector<GridAxis>& axes, const SettingValues& setting) {
    std::string text;
    for (const GridAxis& axis : axes) {
        const auto it = setting.find(axis.Name);
        std::string value = it == setting.end() ? "off" : it->second;
        // A flag counts as on by being present, whatever text is stored with it; an absent name
        // shows off. So mirror reads mirror=on or mirror=off.
        if (FindSetting(axis.Name)->Kind == SettingKind::Flag && it != setting.end()) value = "on";
        // A value with a blank or comma is quoted, as --grid wants it: method="NPCA + MLP".
        if (value.find_first_of(" ,") != std::string::npos) value = "\"" + value + "\"";
        text += (text.empty() ? "" : " ") + axis.Name + "=" + value;
    }
    return text;
}

// A negative setting selects every setting. Validation runs are left out, so that inner folds
// never enter a test figure. The result points into runs, which must not grow or be sorted while
// it is in use.
std::vector<const SweepRun*> RunsOf(const std::vector<SweepRun>& runs, int setting) {
    std::vector<const SweepRun*> own;
    for (const SweepRun& run : runs)
        if ((setting < 0 || run.Setting == setting) && !run.Validation()) own.push_back(&run);
    return own;
}

void PrintSpread(const std::vector<const SweepRun*>& runs, bool folds) {
    for (const std::string& key : SweepFigureNames()) {
        const Spread s = SpreadOf(runs, key);
        if (s.Count == 0) continue;
        std::printf("%s: mean %.4g, sd %.4g, min %.4g, max %.4g (%d %s)\n", key.c_str(), s.Mean, s.Sd, s.Min, s.Max,
                    s.Count, folds ? "runs" : "seeds");
    }
}

// "seed 3 fold 2": a test run's repetition.
std::string RepetitionText(unsigned int seed, int fold) {
    return "seed " + std::to_string(seed) + (fold > 0 ? " fold " + std::to_string(fold) : "");
}

// " -0.35 [-0.9, 0.2] p 0.31": the paired comparison with the first ranked, "" for it.
std::string PairedText(const std::optional<PairedDifference>& paired) {
    if (!paired) return "";
    char text[160];
    const MeanInterval& d = paired->Difference;
    // The interval is optional; when either end is absent only the mean difference is printed. The
    // plus flag in the format shows the sign of a positive difference too.
    if (d.Low && d.High)
        std::snprintf(text, sizeof text, "%+.3g [%+.3g, %+.3g]", d.Mean, *d.Low, *d.High);
    else
        std::snprintf(text, sizeof text, "%+.3g", d.Mean);
    std::string out = text;
    if (paired->Wilcoxon.P) {
        std::snprintf(text, sizeof text, " p %.3g", *paired->Wilcoxon.P);
        out += text;
    } else {
        out += " p n/a";
    }
    return out;
}

void PrintSelection(const Selection& selection, const std::vector<GridAxis>& axes,
                    const std::vector<SettingValues>& settings) {
    std::printf("\nchosen without the test images (lowest error over %d inner folds of the training images):\n",
                selection.InnerFolds);
    for (const ChosenRepetition& r : selection.Repetitions) {
        const std::string where = RepetitionText(r.Seed, r.Fold);
        // Without a validation error for any setting there is nothing to choose, and the lines
        // below would read an empty optional.
        if (!r.Chosen) {
            std::printf("%s: no setting has a validation error\n", where.c_str());
            continue;
        }
        const auto validation = r.Validation[static_cast<std::size_t>(*r.Chosen)];
        // The chosen setting may have no test error for this seed and fold; the line then says n/a
        // while the validation error is still shown.
        char test[32] = "n/a";
        if (r.TestError) std::snprintf(test, sizeof test, "%.4g%%", *r.TestError);
        std::printf("%s: setting %d (validation %.4g%%), test error %s  %s\n", where.c_str(), *r.Chosen, *validation, test,
                    SettingText(axes, settings[static_cast<std::size_t>(*r.Chosen)]).c_str());
    }
    const Spread& s = selection.TestError;
    if (s.Count > 0)
        std::printf("test error of the settings so chosen: %.4g +- %.4g %% (min %.4g, max %.4g, %d repetitions)\n",
                    s.Mean, s.Sd, s.Min, s.Max, s.Count);
    else
        std::printf("test error of the settings so chosen: n/a\n");
}

void PrintText(const std::vector<SweepRun>& runs, const std::vector<GridAxis>& axes,
               const std::vector<SettingValues>& settings) {
    const bool grid = !axes.empty();
    // Folds count from 1 and 0 stands for none, so one run with a fold above 0 shows that this
    // sweep used them.
    const bool folds = std::any_of(runs.begin(), runs.end(), [](const SweepRun& r) { return r.Fold > 0; });
    int innerFolds = 0;
    for (const SweepRun& run : runs) {
        // Inner folds are numbered from 1, so the highest number seen is their count: 1 to 5 gives
        // 5. It stays 0 when nothing was validated, and then no selection is printed.
        innerFolds = std::max(innerFolds, run.InnerFold);
        // Validation runs are summed up in the selection below.
        if (run.Validation()) continue;
        const std::string text = run.Ok() ? Summary(run) : FailureText(run);
        const std::string where = RepetitionText(run.Seed, run.Fold);
        if (grid) std::printf("setting %d %s: %s\n", run.Setting, where.c_str(), text.c_str());
        else std::printf("%s: %s\n", where.c_str(), text.c_str());
    }
    if (!grid) {
        // The figures below hold for this protocol only.
        const std::string candidates = CandidatesInEffect(settings.front());
        std::printf("candidates: %s (%s)\n", candidates.c_str(), CandidatesMeaning(candidates));
        // Without a grid there is one setting only; -1 takes all its test runs.
        PrintSpread(RunsOf(runs, -1), folds);
        return;
    }
    std::printf("\nsettings ranked by mean test error_percent (the test images order them: the first one's\n"
                "figure is no figure of a setting chosen without them); against the first: mean difference\n"
                "[95%% t-interval over the paired differences] and the Wilcoxon signed-rank p-value:\n");
    std::printf("%4s %7s %16s %7s %7s %5s %-10s %-28s  %s\n", "rank", "setting", "mean +- sd", "min", "max", "runs",
                "candidates", "against the first", "settings");
    int rank = 0;
    // Holds indexes into settings, so the printed setting number stays the one the runs carry
    // while rank counts the rows.
    const std::vector<int> ranked = RankSettings(runs, static_cast<int>(settings.size()));
    for (int index : ranked) {
        const Spread s = SpreadOf(RunsOf(runs, index), "error_percent");
        const SettingValues& setting = settings[static_cast<std::size_t>(index)];
        const std::string text = SettingText(axes, setting);
        const char* candidates = CandidatesInEffect(setting);
        // The first ranked is the yardstick and is not compared with itself; its column stays
        // empty.
        const std::string paired =
            PairedText(index == ranked.front() ? std::nullopt : ComparePaired(runs, index, ranked.front()));
        // A ranked setting without a single figure still gets a row, with n/a and 0 runs, so the
        // table shows that it was tried.
        if (s.Count == 0)
            std::printf("%4d %7d %16s %7s %7s %5d %-10s %-28s  %s\n", ++rank, index, "n/a", "", "", 0, candidates,
                        paired.c_str(), text.c_str());
        else {
            char spread[64];
            std::snprintf(spread, sizeof spread, "%.4g +- %.4g", s.Mean, s.Sd);
            std::printf("%4d %7d %16s %7.4g %7.4g %5d %-10s %-28s  %s\n", ++rank, index, spread, s.Min, s.Max, s.Count,
                        candidates, paired.c_str(), text.c_str());
        }
    }
    if (innerFolds > 0) PrintSelection(SelectByValidation(runs, static_cast<int>(settings.size()), innerFolds), axes, settings);
    // Figures of two protocols do not compare: each one in the table is said.
    for (const char* candidates : CandidateChoiceNames)
        if (std::any_of(settings.begin(), settings.end(),
                        [&](const SettingValues& v) { return std::string(CandidatesInEffect(v)) == candidates; }))
            std::printf("candidates %s: %s\n", candidates, CandidatesMeaning(candidates));
}

void PrintCsv(const std::vector<SweepRun>& runs, const std::vector<GridAxis>& axes,
              const std::vector<SettingValues>& settings) {
    const bool grid = !axes.empty();
    const bool folds = std::any_of(runs.begin(), runs.end(), [](const SweepRun& r) { return r.Fold > 0; });
    // The columns depend on the sweep: setting and the axis names appear only with a grid, fold
    // only with folds. With both and the one axis mirror, a row begins
    // setting,mirror,seed,fold,status. The row loop below tests the same conditions in the same
    // order; a change here needs its match there.
    if (grid) std::printf("setting,");
    for (const GridAxis& axis : axes) std::printf("%s,", CsvField(axis.Name).c_str());
    std::printf("seed,%sstatus", folds ? "fold," : "");
    for (const std::string& key : SweepFigureNames()) std::printf(",%s", key.c_str());
    std::printf(",candidates,summary\n");
    for (const SweepRun& run : runs) {
        if (run.Validation()) continue;
        if (grid) std::printf("%d,", run.Setting);
        std::map<std::string, std::string> point;
        if (grid) ParseFlatJson(GridPointJson(axes, settings[static_cast<std::size_t>(run.Setting)]), point);
        for (const GridAxis& axis : axes) {
            // The grid point holds its values as JSON text. One that begins with a quote is a
            // string and is decoded before it goes to CsvField, so a quoted "1/4" is passed on as
            // 1/4. A number such as 45 is printed as it is.
            const std::string& raw = point[axis.Name];
            std::printf("%s,", raw.size() > 1 && raw[0] == '"' ? CsvField(FlatJsonString(point, axis.Name)).c_str()
                                                               : raw.c_str());
        }
        // A failed run has no figures: its cells stay empty, so each row keeps the header's number
        // of columns.
        const std::map<std::string, double> figures = run.Ok() ? RunFigures(run.Json) : std::map<std::string, double>{};
        std::printf("%u,", run.Seed);
        if (folds) std::printf("%d,", run.Fold);
        std::printf("%s", run.Ok() ? "ok" : CsvField(FailureText(run)).c_str());
        for (const std::string& key : SweepFigureNames()) {
            const auto it = figures.find(key);
            std::printf(",%s", it != figures.end() ? JsonNumber(it->second).c_str() : "");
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
        for (const std::string& key : SweepFigureNames()) {
            const Spread s = SpreadOf(RunsOf(runs, index), key);
            // A figure without values gives no row, so settings may differ in their number of
            // rows.
            if (s.Count == 0) continue;
            csv += std::to_string(index) + ",";
            for (const GridAxis& axis : axes) {
                const std::string& raw = point[axis.Name];
                csv += (raw.size() > 1 && raw[0] == '"' ? CsvField(FlatJsonString(point, axis.Name)) : raw) + ",";
            }
            csv += key + "," + std::to_string(s.Count) + "," + JsonNumber(s.Mean) + "," +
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
    std::optional<std::string> jobsText, gridText, statistics, foldsText, selectText, innerText;
    bool json = false, csv = false, printCommands = false, leaveOneOut = false;
    std::vector<std::string> passThrough;
    // The sweep picks out its own options by hand, because the rest must reach the experiment
    // unchanged and in order, values included.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Accepts both "--seeds 1-3" and "--seeds=1-3"; the first form moves i past the value. The
        // pointer may be to a string or to an optional, which stays empty when the option was not
        // given.
        auto valueOf = [&](const std::string& name, auto* into) {
            if (a == name) {
                if (i + 1 >= args.size()) throw UsageError{"option " + name + " needs a value"};
                *into = args[++i];
                return true;
            }
            // The equals sign is part of the comparison, so --fold=2 is not taken for --folds.
            if (a.rfind(name + "=", 0) == 0) {
                *into = a.substr(name.size() + 1);
                return true;
            }
            return false;
        };
        if (valueOf("--seeds", &seedsText) || valueOf("--jobs", &jobsText) || valueOf("--grid", &gridText) ||
            valueOf("--statistics", &statistics) || valueOf("--folds", &foldsText) || valueOf("--select", &selectText) ||
            valueOf("--inner-folds", &innerText))
            continue;
        if (a == "--leave-one-out") leaveOneOut = true;
        else if (a == "--fold" || a.rfind("--fold=", 0) == 0 || a == "--inner-fold" || a.rfind("--inner-fold=", 0) == 0)
            throw UsageError{"option " + a.substr(0, a.find('=')) + ": the sweep runs every fold; give --folds K" +
                             (a.rfind("--inner", 0) == 0 ? " or --select validation --inner-folds K" : "")};
        else if (a == "--json") json = true;
        else if (a == "--csv") csv = true;
        else if (a == "--print-commands") printCommands = true;
        else if (a == "--seed" || a.rfind("--seed=", 0) == 0)
            throw UsageError{"option --seed: the sweep sets it per run; give --seeds"};
        else passThrough.push_back(a);
    }
    if (seedsText.empty()) throw UsageError{"missing option --seeds"};
    if (json + csv + printCommands > 1) throw UsageError{"give one of --json, --csv and --print-commands"};
    if (statistics && !csv) throw UsageError{"option --statistics: give --csv too"};
    // The file is written after the last run, so a name that cannot be written is refused now and
    // not at the end of a long sweep.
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
    // Without a grid this is the base setting alone, so settings.front() exists. With
    // npca-hidden=40,45 and mirror=on,off it holds 4 settings, and 3 seeds then make 12 runs.
    const std::vector<SettingValues> settings = ExpandGrid(base, axes);
    SweepDesign design;
    design.Seeds = seeds;
    if (foldsText && leaveOneOut) throw UsageError{"give one of --folds and --leave-one-out"};
    // At least 2, since with a single fold no image would be left for training.
    if (foldsText) design.Folds = static_cast<int>(ParseInt(*foldsText, "--folds", 2, 1000000));
    if (selectText && *selectText != "validation" && *selectText != "test")
        throw UsageError{"option --select: expected \"validation\" or \"test\", got \"" + *selectText + "\""};
    const bool validation = selectText && *selectText == "validation";
    if (validation && axes.empty()) throw UsageError{"option --select: give --grid too (the settings to choose from)"};
    if (innerText && !validation) throw UsageError{"option --inner-folds: give --select validation too"};
    if (validation) design.InnerFolds = innerText ? static_cast<int>(ParseInt(*innerText, "--inner-folds", 2, 1000000)) : 5;
    if (leaveOneOut) {
        design.LeaveOneOut = true;
        design.Folds = LeaveOneOutFoldCount(base);
    }
    // No two runs may write one file: refused before anything runs.
    CheckPerRunOutputs(base, static_cast<int>(settings.size()), design.Folds);
    // Every run's values and output files are checked here, before anything runs.
    const std::vector<std::vector<PlannedRun>> groups = PlanSweep(settings, design);
    // Reported in the grid's order: settings, then seeds as given, folds, inner folds.
    std::map<unsigned int, std::size_t> seedOrder;
    // Remembers where each seed stood in the list: with --seeds 5,1 seed 5 gets 0 and seed 1 gets
    // 1, so 5 is reported first.
    for (std::size_t i = 0; i < seeds.size(); ++i) seedOrder.emplace(seeds[i], i);
    auto inOrder = [&](int settingA, unsigned seedA, int foldA, int innerA, int settingB, unsigned seedB, int foldB,
                       int innerB) {
        // Tuples compare from left to right, so a seed matters only within one setting, and a fold
        // only within one seed.
        return std::make_tuple(settingA, seedOrder[seedA], foldA, innerA) <
               std::make_tuple(settingB, seedOrder[seedB], foldB, innerB);
    };

    if (printCommands) {
        const std::string exe = SelfPath();
        // Pointers into groups, which stay unchanged; the groups gather runs that share an NPCA,
        // so the grid's order has to be restored by sorting.
        std::vector<const PlannedRun*> all;
        for (const auto& group : groups)
            for (const PlannedRun& run : group) all.push_back(&run);
        std::stable_sort(all.begin(), all.end(), [&](const PlannedRun* a, const PlannedRun* b) {
            return inOrder(a->Setting, a->Seed, a->Fold, a->InnerFold, b->Setting, b->Seed, b->Fold, b->InnerFold);
        });
        for (const PlannedRun* run : all) std::printf("%s\n", RunCommandLine(exe, *run).c_str());
        return ExitSuccess;
    }

    // Installed only while workers can exist; with the hook cleared again a later signal finds
    // nobody to end.
    SetTerminationHook(EndWorkers);
    std::vector<SweepRun> runs = RunAll(groups, jobs);
    SetTerminationHook(nullptr);
    // The processes that ran side by side: no more than there were groups to run.
    const int atOnce = std::min(jobs, static_cast<int>(groups.size()));
    // The workers end in no fixed order; after this sort the order of the report does not depend
    // on --jobs or on timing.
    std::stable_sort(runs.begin(), runs.end(), [&](const SweepRun& a, const SweepRun& b) {
        return inOrder(a.Setting, a.Seed, a.Fold, a.InnerFold, b.Setting, b.Seed, b.Fold, b.InnerFold);
    });

    // Options the experiment itself refused fail every run alike: say it once, as it said it.
    if (std::all_of(runs.begin(), runs.end(), [](const SweepRun& r) { return r.ExitCode == 2; }))
        throw UsageError{runs.front().Error};
    if (json && axes.empty()) PrintJson(runs, settings.front(), atOnce);
    else if (json) std::printf("%s\n", GridSweepJson(axes, settings, runs, atOnce).c_str());
    else if (csv) PrintCsv(runs, axes, settings);
    else PrintText(runs, axes, settings);
    const bool anyFailed = std::any_of(runs.begin(), runs.end(), [](const SweepRun& r) { return !r.Ok(); });
    // The failures go to stderr after the report, so stdout stays pure JSON or CSV. Validation
    // runs, which the text and CSV reports leave out, are named here with their inner fold.
    for (const SweepRun& run : runs)
        if (!run.Ok()) {
            const std::string where = RepetitionText(run.Seed, run.Fold) +
                                      (run.Validation() ? " inner fold " + std::to_string(run.InnerFold) : "");
            if (axes.empty()) std::fprintf(stderr, "zarvik-cli sweep: %s %s\n", where.c_str(), FailureText(run).c_str());
            else
                std::fprintf(stderr, "zarvik-cli sweep: setting %d %s %s\n", run.Setting, where.c_str(),
                             FailureText(run).c_str());
        }
    // Comes last, so the report is already printed if this file cannot be written; the failure
    // then takes the place of the exit code below.
    if (statistics) {
        std::string error;
        if (!WriteTextFileAtomically(*statistics, StatisticsCsv(runs, axes, settings), &error))
            throw OutputFailure{error};
    }
    // One failed run is enough for ExitRefused, even if all others succeeded.
    return anyFailed ? ExitRefused : ExitSuccess;
}

const CommandRegistration Registration({"sweep", Usage, SweepHelp, RunSweep});

}  // namespace
