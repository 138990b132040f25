// zarvik-cli sweep: one experiment per seed, run as independent processes side by side, then
// the spread of the results. Each seed runs exactly `zarvik-cli experiment --seed S --json`
// with the other options as given, so a seed gives the same numbers here as alone.
//
// Output: one line per seed (its summary line, or why it failed), then for the error and every
// counter its mean, standard deviation (n - 1 in the denominator; 0 for one seed), minimum and
// maximum over the seeds that succeeded. --json and --csv give the same as one JSON object or
// as CSV rows. Exit 0 when every seed succeeded, 3 when a seed failed (the others still count;
// a seed killed by a signal is reported by the signal's name), 2 for bad options (the
// experiment's own message when every seed refused its options).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_args.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "cli/flat_json.h"
#include "facedb/output_file.h"

extern char** environ;

namespace {

constexpr const char* Usage = "sweep --seeds A-B|A,B,... [--jobs N] [--json|--csv] [experiment options]";

std::string SweepHelp() {
    return std::string("usage: zarvik-cli ") + Usage +
           "\n\n"
           "Runs \"zarvik-cli experiment\" once per seed in parallel processes and prints each seed's\n"
           "summary line, then mean, standard deviation, minimum and maximum of the error and of each\n"
           "counter over the seeds that succeeded.\n"
           "\n" +
           OptionHelp("--seeds LIST", "seeds: a range \"1-20\", a list \"1,5,9\" or both \"1-3,10\" (at most 1000)", 17) +
           OptionHelp("--jobs N", "processes at once (default: the number of cores)", 17) +
           OptionHelp("--json", "one JSON object: every seed's result and the statistics", 17) +
           OptionHelp("--csv", "CSV: one row per seed, then rows mean, sd, min, max", 17) +
           "  any other option is passed to every experiment (see \"zarvik-cli experiment --help\");\n"
           "  --seed is set per run, and --threads 1 unless given: the runs share the cores.\n"
           "\n"
           "A seed that fails (or is killed by a signal, named in its report) is reported; the others\n"
           "still count, and the sweep exits 3. Options every experiment refuses (exit 2 from each)\n"
           "are reported once, and the sweep exits 2.\n";
}

// The figures summarised over the seeds, in the order they are printed.
const char* const Figures[] = {"error_percent",        "tested",
                               "authorized_tested",    "misclassified",
                               "rejected",             "authorized_rejected",
                               "misclassified_rejected", "unauthorized_accepted",
                               "rmse_training",        "rmse_test"};

struct SeedRun {
    unsigned int Seed = 0;
    int ExitCode = -1;   // 128 + the signal's number for a run killed by a signal
    int Signal = 0;      // the signal that killed the run, or 0
    std::string Out, Err;
    std::map<std::string, std::string> Fields;   // the experiment's JSON members, raw
    bool Ok() const { return ExitCode == 0 && Fields.count("summary") > 0; }
};

std::vector<unsigned int> ParseSeeds(const std::string& text) {
    std::vector<unsigned int> seeds;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        const std::size_t dash = part.find('-', 1);
        long long from = 0, to = 0;
        if (dash == std::string::npos) {
            from = to = ParseInt(part, "--seeds", 0, 4294967295LL);
        } else {
            from = ParseInt(part.substr(0, dash), "--seeds", 0, 4294967295LL);
            to = ParseInt(part.substr(dash + 1), "--seeds", 0, 4294967295LL);
            if (to < from) throw UsageError{"option --seeds: range \"" + part + "\" ends before it begins"};
        }
        if (to - from >= 1000 || seeds.size() + static_cast<std::size_t>(to - from + 1) > 1000)
            throw UsageError{"option --seeds: at most 1000 seeds, got \"" + text + "\""};
        for (long long s = from; s <= to; ++s) seeds.push_back(static_cast<unsigned int>(s));
        at = comma + 1;
    }
    return seeds;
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

// A file that vanishes from the file system at once: the child writes, the parent reads back.
int AnonymousFile() {
    char name[] = "/tmp/zarvik-sweep-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw UsageError{std::string("cannot create a temporary file: ") + std::strerror(errno)};
    unlink(name);
    return fd;
}

struct Child {
    pid_t Pid = -1;
    int OutFd = -1, ErrFd = -1;
    std::size_t Index = 0;
};

Child Start(const std::string& exe, const std::vector<std::string>& passThrough, SeedRun& run, std::size_t index) {
    std::vector<std::string> words = {exe, "experiment"};
    words.insert(words.end(), passThrough.begin(), passThrough.end());
    words.push_back("--seed");
    words.push_back(std::to_string(run.Seed));
    words.push_back("--json");
    // The processes already share the cores: each training keeps to one thread.
    if (std::find_if(passThrough.begin(), passThrough.end(), [](const std::string& w) {
            return w == "--threads" || w.rfind("--threads=", 0) == 0;
        }) == passThrough.end()) {
        words.push_back("--threads");
        words.push_back("1");
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    Child child;
    child.Index = index;
    child.OutFd = AnonymousFile();
    child.ErrFd = AnonymousFile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, child.OutFd, 1);
    posix_spawn_file_actions_adddup2(&actions, child.ErrFd, 2);
    const int rc = posix_spawn(&child.Pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        run.ExitCode = 127;
        run.Err = std::string("cannot start the experiment: ") + std::strerror(rc);
        close(child.OutFd);
        close(child.ErrFd);
        child.Pid = -1;
    }
    return child;
}

void Finish(Child& child, int status, SeedRun& run) {
    run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + run.Signal;
    run.Out = ReadAndClose(child.OutFd);
    run.Err = ReadAndClose(child.ErrFd);
    if (run.ExitCode == 0) ParseFlatJson(run.Out, run.Fields);
}

// Runs every seed with at most `jobs` processes at once.
void RunAll(std::vector<SeedRun>& runs, const std::vector<std::string>& passThrough, int jobs) {
    const std::string exe = SelfPath();
    std::vector<Child> running;
    std::size_t next = 0;
    while (next < runs.size() || !running.empty()) {
        while (next < runs.size() && static_cast<int>(running.size()) < jobs) {
            Child child = Start(exe, passThrough, runs[next], next);
            if (child.Pid > 0) running.push_back(child);
            ++next;
        }
        if (running.empty()) continue;
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < running.size(); ++i) {
            if (running[i].Pid != pid) continue;
            Finish(running[i], status, runs[running[i].Index]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
}

std::string FirstLine(const std::string& text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

struct Spread {
    int Count = 0;
    double Mean = 0, Sd = 0, Min = 0, Max = 0;
};

// Statistics of one figure over the seeds that succeeded and report it as a number.
Spread SpreadOf(const std::vector<SeedRun>& runs, const std::string& key) {
    std::vector<double> values;
    for (const SeedRun& run : runs) {
        if (!run.Ok()) continue;
        double v = 0;
        if (FlatJsonNumber(run.Fields, key, &v)) values.push_back(v);
    }
    Spread s;
    s.Count = static_cast<int>(values.size());
    if (values.empty()) return s;
    double sum = 0;
    for (double v : values) sum += v;
    s.Mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (double v : values) squares += (v - s.Mean) * (v - s.Mean);
    s.Sd = values.size() > 1 ? std::sqrt(squares / static_cast<double>(values.size() - 1)) : 0.0;
    s.Min = *std::min_element(values.begin(), values.end());
    s.Max = *std::max_element(values.begin(), values.end());
    return s;
}

// "SIGKILL (Killed)": a signal by its name and its description.
std::string SignalName(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    const char* description = strsignal(signal);
    std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
    if (description != nullptr) name += std::string(" (") + description + ")";
    return name;
}

std::string FailureText(const SeedRun& run) {
    std::string why = FirstLine(run.Err);
    if (run.Signal != 0) return "killed by " + SignalName(run.Signal) + (why.empty() ? "" : ": " + why);
    if (why.empty()) why = run.ExitCode == 0 ? "no result" : "no message";
    return "failed (exit " + std::to_string(run.ExitCode) + "): " + why;
}

void PrintText(const std::vector<SeedRun>& runs) {
    for (const SeedRun& run : runs) {
        const std::string text = run.Ok() ? FlatJsonString(run.Fields, "summary") : FailureText(run);
        std::printf("seed %u: %s\n", run.Seed, text.c_str());
    }
    for (const char* key : Figures) {
        const Spread s = SpreadOf(runs, key);
        if (s.Count == 0) continue;
        std::printf("%s: mean %.4g, sd %.4g, min %.4g, max %.4g (%d seeds)\n", key, s.Mean, s.Sd, s.Min, s.Max,
                    s.Count);
    }
}

void PrintCsv(const std::vector<SeedRun>& runs) {
    std::printf("seed,status");
    for (const char* key : Figures) std::printf(",%s", key);
    std::printf(",summary\n");
    for (const SeedRun& run : runs) {
        std::printf("%u,%s", run.Seed, run.Ok() ? "ok" : CsvField(FailureText(run)).c_str());
        for (const char* key : Figures) {
            const auto it = run.Fields.find(key);
            std::printf(",%s", run.Ok() && it != run.Fields.end() && it->second != "null" ? it->second.c_str() : "");
        }
        std::printf(",%s\n", run.Ok() ? CsvField(FlatJsonString(run.Fields, "summary")).c_str() : "");
    }
    const char* const names[4] = {"mean", "sd", "min", "max"};
    for (int row = 0; row < 4; ++row) {
        std::printf("%s,", names[row]);
        for (const char* key : Figures) {
            const Spread s = SpreadOf(runs, key);
            const double v[4] = {s.Mean, s.Sd, s.Min, s.Max};
            std::printf(",%s", s.Count ? JsonNumber(v[row]).c_str() : "");
        }
        std::printf(",\n");
    }
}

void PrintJson(const std::vector<SeedRun>& runs) {
    std::vector<std::string> items;
    int failed = 0;
    for (const SeedRun& run : runs) {
        JsonObject o;
        o.Add("seed", run.Seed).Add("ok", run.Ok()).Add("exit_code", run.ExitCode);
        if (run.Ok())
            o.AddRaw("result", FirstLine(run.Out));
        else {
            o.Add("error", FailureText(run));
            ++failed;
        }
        items.push_back(o.Str());
    }
    JsonObject stats;
    for (const char* key : Figures) {
        const Spread s = SpreadOf(runs, key);
        if (s.Count == 0) continue;
        JsonObject one;
        one.Add("mean", s.Mean).Add("sd", s.Sd).Add("min", s.Min).Add("max", s.Max).Add("count", s.Count);
        stats.AddRaw(key, one.Str());
    }
    JsonObject all;
    all.Add("succeeded", static_cast<int>(runs.size()) - failed).Add("failed", failed);
    all.AddRaw("runs", JsonArray(items)).AddRaw("statistics", stats.Str());
    std::printf("%s\n", all.Str().c_str());
}

int RunSweep(const std::vector<std::string>& args) {
    std::string seedsText;
    std::optional<std::string> jobsText;
    bool json = false, csv = false;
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
        if (valueOf("--seeds", &seedsText) || valueOf("--jobs", &jobsText)) continue;
        if (a == "--json") json = true;
        else if (a == "--csv") csv = true;
        else if (a == "--seed" || a.rfind("--seed=", 0) == 0)
            throw UsageError{"option --seed: the sweep sets it per run; give --seeds"};
        else passThrough.push_back(a);
    }
    if (seedsText.empty()) throw UsageError{"missing option --seeds"};
    if (json && csv) throw UsageError{"give --json or --csv, not both"};
    const std::vector<unsigned int> seeds = ParseSeeds(seedsText);
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // "--jobs=" names no count: refused like any other text that is not one.
    const int jobs = jobsText ? static_cast<int>(ParseInt(*jobsText, "--jobs", 1, 256)) : cores;

    std::vector<SeedRun> runs(seeds.size());
    for (std::size_t i = 0; i < seeds.size(); ++i) runs[i].Seed = seeds[i];
    RunAll(runs, passThrough, jobs);

    // Options the experiment itself refused fail every seed alike: say it once, as it said it.
    const bool allUsage =
        std::all_of(runs.begin(), runs.end(), [](const SeedRun& r) { return r.ExitCode == 2; });
    if (allUsage) {
        std::fputs(runs.front().Err.c_str(), stderr);
        return ExitUsage;
    }
    if (json) PrintJson(runs);
    else if (csv) PrintCsv(runs);
    else PrintText(runs);
    const bool anyFailed = std::any_of(runs.begin(), runs.end(), [](const SeedRun& r) { return !r.Ok(); });
    for (const SeedRun& run : runs)
        if (!run.Ok()) std::fprintf(stderr, "zarvik-cli sweep: seed %u %s\n", run.Seed, FailureText(run).c_str());
    return anyFailed ? ExitRefused : ExitSuccess;
}

const CommandRegistration Registration({"sweep", Usage, SweepHelp, RunSweep});

}  // namespace
