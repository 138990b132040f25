#pragma once
// zarvik-cli as a process the test holds: started with extra environment (a preloaded fault,
// a kill at a chosen call), waited for, its children found, signalled.
//
//   StartCli       forks and execs zarvik-cli; stdout and stderr go to files in a scratch dir
//   WaitCli        waits for it: how it ended, and what it printed
//   FaultEnv       the environment that preloads tests/fault_injection.c acting at a call
//   ChildrenOf     the pids whose parent is pid (from /proc)
//   WaitUntil      polls a condition until it holds or a generous bound passes

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace zarvik_test {

struct CliProcess {
    pid_t Pid = -1;
    fs::path OutPath, ErrPath;
};

struct CliEnd {
    int ExitCode = -1;   // when it exited
    int Signal = 0;      // when a signal ended it
    std::string Out, Err;
};

// Starts zarvik-cli with args; env holds "NAME=value" entries added to the test's own.
inline CliProcess StartCli(const TempDir& scratch, const std::vector<std::string>& args,
                           const std::vector<std::string>& env = {}) {
    CliProcess p;
    p.OutPath = scratch / "stdout.txt";
    p.ErrPath = scratch / "stderr.txt";
    std::vector<std::string> words = {ZARVIK_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings = env;
    p.Pid = ::fork();
    if (p.Pid == 0) {
        for (std::string& e : settings) ::putenv(e.data());
        const int out = ::open(p.OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(p.ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return p;
}

inline CliEnd WaitCli(const CliProcess& p) {
    CliEnd end;
    int status = 0;
    while (::waitpid(p.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) end.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.Signal = WTERMSIG(status);
    end.Out = ReadWholeFile(p.OutPath);
    end.Err = ReadWholeFile(p.ErrPath);
    return end;
}

// Runs zarvik-cli to its end with the extra environment.
inline CliEnd RunCliWithEnv(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    TempDir scratch("zarvik-cli-process");
    return WaitCli(StartCli(scratch, args, env));
}

// The preloaded fault: `signal` sent at the count-th call of `call` (before or after it).
inline std::vector<std::string> FaultEnv(const std::string& call, int signal, int count = 1, bool after = true,
                                         bool noUnnamedFiles = false) {
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + ZARVIK_FAULT_LIBRARY,
                                    "ZARVIK_FAULT_CALL=" + call, "ZARVIK_FAULT_SIGNAL=" + std::to_string(signal),
                                    "ZARVIK_FAULT_COUNT=" + std::to_string(count),
                                    std::string("ZARVIK_FAULT_WHEN=") + (after ? "after" : "before"),
                                    // A sanitizer build's runtime would insist on being loaded first.
                                    "ASAN_OPTIONS=verify_asan_link_order=0"};
    if (noUnnamedFiles) env.push_back("ZARVIK_FAULT_NO_TMPFILE=1");
    return env;
}

// The preloaded fault as a failure instead of a signal: the count-th call of `call` fails with
// error (ENOSPC: a disk that filled up) without being made.
inline std::vector<std::string> FailureEnv(const std::string& call, int error, int count) {
    std::vector<std::string> env = FaultEnv(call, 0, count, false);
    env.push_back("ZARVIK_FAULT_ERRNO=" + std::to_string(error));
    return env;
}

// Runs zarvik-cli after shell commands (limits, traps) with stdout and stderr together;
// `through` comes before the program's name ("timeout 60 ").
inline CliResult RunCliAfter(const std::string& shell, const std::vector<std::string>& args,
                             const std::string& through = "") {
    CliResult result;
    std::string cmd = shell + "; exec " + through + ShellQuote(ZARVIK_CLI_PATH);
    for (const std::string& a : args) {
        cmd += ' ';
        cmd += ShellQuote(a);
    }
    cmd += " 2>&1";
    std::string line = "sh -c ";
    line += ShellQuote(cmd);
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A file-size limit stands for a full disk: writes beyond 1 KiB fail (the signal such a
// write raises is ignored, so the write returns its error as it would on a full disk).
inline const char* const FullDisk = "trap '' XFSZ; ulimit -f 2";

// The pids of the processes whose parent is pid.
inline std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ReadWholeFile(entry.path() / "stat");
        // "pid (comm) state ppid ...": the name may hold blanks and parentheses, so read after the last ')'.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == pid)
            children.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return children;
}

// Whether pid is gone (or only a zombie nobody has reaped yet: it runs no more).
inline bool ProcessGone(pid_t pid) {
    const std::string stat = ReadWholeFile(fs::path("/proc") / std::to_string(pid) / "stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
}

// Polls until ready() holds; false when it still does not after a bound meant never to be
// reached on a working program (the test then fails instead of hanging).
inline bool WaitUntil(const std::function<bool()>& ready) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The names in dir that begin with "." (temporaries of a write), recursively.
inline std::vector<std::string> HiddenFilesIn(const fs::path& dir) {
    std::vector<std::string> hidden;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
        if (entry.path().filename().string().rfind('.', 0) == 0) hidden.push_back(entry.path().string());
    return hidden;
}

}  // namespace zarvik_test
