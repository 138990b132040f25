// Writes cut short: zarvik-cli killed or interrupted at a chosen call of a write (a preloaded
// stand-in raises the signal there). Whatever ends it, the old file stays whole and no
// temporary is left beside it; a pair of files is replaced together or not at all.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_fixtures.h"
#include "cli_process.h"
#include "test_support.h"

namespace {

using namespace zarvik_test;

struct Cut {
    const char* What;
    const char* Command;   // "experiment", "inputs", "synth" or "normalize"
    int Signal;
    bool UnnamedFiles;     // false: the file system has no O_TMPFILE
};

void PrintTo(const Cut& c, std::ostream* os) { *os << c.What; }

const Cut Cuts[] = {
    {"results_killed", "experiment", SIGKILL, true},
    {"results_terminated", "experiment", SIGTERM, true},
    {"results_interrupted_without_unnamed_files", "experiment", SIGINT, false},
    {"results_terminated_without_unnamed_files", "experiment", SIGTERM, false},
    {"inputs_killed", "inputs", SIGKILL, true},
    {"inputs_hung_up_without_unnamed_files", "inputs", SIGHUP, false},
    {"synth_killed", "synth", SIGKILL, true},
    {"synth_terminated_without_unnamed_files", "synth", SIGTERM, false},
    {"normalize_killed", "normalize", SIGKILL, true},
    {"normalize_terminated", "normalize", SIGTERM, true},
};

class CliCutWrite : public ::testing::TestWithParam<Cut> {};

// The signal comes when the temporary is whole and synced, just before it would be renamed.
TEST_P(CliCutWrite, LeavesTheOldFileAndNoTemporary) {
    const Cut& c = GetParam();
    TempDir dir("zarvik-cli-cut");
    const fs::path out = dir.MakeDir("out");
    const fs::path target = out / "file.csv";
    WriteText(target, "the last run's file\n");
    std::vector<std::string> args;
    const std::string cmd = c.Command;
    if (cmd == "experiment" || cmd == "inputs") {
        const std::string db = SyntheticDatabase(dir, 3, 4);
        args = cmd == "experiment"
                   ? std::vector<std::string>{"experiment", "--db", db, "--loops", "2", "--scale", "1/8", "--results",
                                              target.string()}
                   : std::vector<std::string>{"inputs", "--db", db, "--input", "0", "--scale", "1/8", "--out",
                                              target.string()};
    } else if (cmd == "synth") {
        args = {"synth", "--out", (out / "db").string(), "--persons", "2", "--images", "2"};
    } else {
        ASSERT_EQ(RunCli({"synth", "--out", (out / "db").string(), "--persons", "1", "--images", "2", "--format", "bmp"})
                      .ExitCode,
                  0);
        args = {"normalize", "--db", (out / "db").string()};
    }
    const CliEnd end = RunCliWithEnv(args, FaultEnv("fsync", c.Signal, 1, true, !c.UnnamedFiles));
    EXPECT_EQ(end.Signal, c.Signal) << "exit " << end.ExitCode << "\n" << end.Out << end.Err;
    EXPECT_EQ(ReadWholeFile(target), "the last run's file\n");
    EXPECT_EQ(HiddenFilesIn(out), std::vector<std::string>{});
    // Nothing else of the cut write either: the library's own writer included.
    for (const auto& entry : fs::recursive_directory_iterator(out))
        EXPECT_EQ(entry.path().string().find(".bmp."), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Signals, CliCutWrite, ::testing::ValuesIn(Cuts),
                         [](const auto& info) { return std::string(info.param.What); });

// inputs --format npy replaces an array and the list of its rows. Killed between the two
// renames, the array of the last run is still there, whole; terminated there, the pair is
// finished first and the program then ends by the signal.
TEST(CliCutPair, NpyAndRowsKeepTheOldArrayOrAreBothNew) {
    TempDir dir("zarvik-cli-cut-pair");
    TempDir older("zarvik-cli-cut-pair-old");
    const std::string db = SyntheticDatabase(dir, 4, 4), oldDb = SyntheticDatabase(older, 3, 4);
    auto args = [](const std::string& from, const fs::path& to) {
        return std::vector<std::string>{"inputs", "--db", from, "--input", "0", "--scale", "1/8",
                                        "--out", to.string(), "--format", "npy"};
    };
    const fs::path npy = dir / "x.npy", rows = dir / "x.npy.rows.csv";
    const fs::path fresh = dir / "fresh.npy";
    ASSERT_EQ(RunCli(args(db, fresh)).ExitCode, 0);
    const std::string newArray = ReadWholeFile(fresh), newRows = ReadWholeFile(dir / "fresh.npy.rows.csv");
    fs::remove(fresh);
    fs::remove(dir / "fresh.npy.rows.csv");

    for (int signal : {SIGKILL, SIGTERM}) {
        ASSERT_EQ(RunCli(args(oldDb, npy)).ExitCode, 0);
        const std::string oldArray = ReadWholeFile(npy);
        ASSERT_NE(oldArray, newArray);
        const CliEnd end = RunCliWithEnv(args(db, npy), FaultEnv("rename", signal));
        EXPECT_EQ(end.Signal, signal) << end.Err;
        if (signal == SIGKILL) {
            EXPECT_EQ(ReadWholeFile(npy), oldArray);
        } else {
            EXPECT_EQ(ReadWholeFile(npy), newArray);
            EXPECT_EQ(ReadWholeFile(rows), newRows);
        }
        EXPECT_EQ(HiddenFilesIn(dir.Path()), std::vector<std::string>{});
    }
}

// A sweep ended by a signal ends its workers with it: none runs on to write a result after the
// sweep has gone, and none leaves a partial file. Interrupted or terminated, the sweep waits
// for them; killed, they end by themselves.
class CliSweepSignalled : public ::testing::TestWithParam<int> {};

TEST_P(CliSweepSignalled, EndsItsWorkers) {
    const int signal = GetParam();
    TempDir dir("zarvik-cli-sweep-signal");
    const std::string db = SyntheticDatabase(dir, 3, 4);
    TempDir scratch("zarvik-cli-sweep-signal-out");
    // Runs far longer than the test waits: only the signal ends them.
    const CliProcess sweep = StartCli(scratch, {"sweep", "--db", db, "--seeds", "1-2", "--jobs", "2", "--loops",
                                                "100000000", "--scale", "1/8", "--results",
                                                (dir / "r-{seed}.csv").string()});
    std::vector<pid_t> workers;
    ASSERT_TRUE(WaitUntil([&] {
        workers = ChildrenOf(sweep.Pid);
        return workers.size() == 2;
    }));
    ::kill(sweep.Pid, signal);
    const CliEnd end = WaitCli(sweep);
    EXPECT_EQ(end.Signal, signal) << end.ExitCode << end.Err;
    if (signal == SIGKILL) {
        EXPECT_TRUE(WaitUntil([&] { return std::all_of(workers.begin(), workers.end(), ProcessGone); }));
    } else {
        for (pid_t worker : workers) EXPECT_TRUE(ProcessGone(worker)) << worker;
    }
    for (pid_t worker : workers)
        if (!ProcessGone(worker)) ::kill(worker, SIGKILL);
    EXPECT_FALSE(fs::exists(dir / "r-1.csv"));
    EXPECT_EQ(HiddenFilesIn(dir.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSweepSignalled, ::testing::Values(SIGINT, SIGTERM, SIGKILL),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
