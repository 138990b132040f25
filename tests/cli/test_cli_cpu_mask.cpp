// The default number of training threads and of sweep processes follows the CPUs the process
// is granted (here: a one-CPU affinity mask, which zarvik-cli inherits as it would from
// taskset -c 0); --threads and --jobs still say otherwise.
#include <gtest/gtest.h>

#include <sched.h>

#include <map>
#include <string>
#include <vector>

#include "case_names.h"
#include "cli_fixtures.h"
#include "facedb/granted_cpus.h"
#include "test_support.h"
#include "workbench/json_text.h"

namespace {

using zarvik_test::RunCli;
using zarvik_test::TempDir;

// While it lives, this thread (and every process it starts) may run on one CPU only.
class OneCpuMask {
public:
    OneCpuMask() {
        CPU_ZERO(&saved_);
        Ok = sched_getaffinity(0, sizeof saved_, &saved_) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &one);
                break;
            }
        Ok = Ok && sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCpuMask() { sched_setaffinity(0, sizeof saved_, &saved_); }
    OneCpuMask(const OneCpuMask&) = delete;
    OneCpuMask& operator=(const OneCpuMask&) = delete;
    bool Ok = false;

private:
    cpu_set_t saved_;
};

std::string Field(const std::string& json, const std::string& key) {
    std::map<std::string, std::string> fields;
    EXPECT_TRUE(ParseFlatJson(json, fields)) << json;
    return fields[key];
}

// What a command says it used: the training threads of an experiment (its settings'
// "threads") or the processes a sweep of three seeds ran at once (its "jobs").
struct DefaultCase {
    const char* Name;
    std::vector<std::string> Command;   // the command, then what follows --db DIR
    bool Sweep;
    int Machine;                        // the default with that many CPUs granted (or more)
    const char* Option;                 // the option that says otherwise, given 2
};

std::string CountOf(const DefaultCase& c, const std::string& db, bool override) {
    std::vector<std::string> args = {c.Command.front(), "--db", db};
    args.insert(args.end(), c.Command.begin() + 1, c.Command.end());
    if (override) args.insert(args.end(), {c.Option, "2"});
    const auto run = RunCli(args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    if (!c.Sweep) return Field(Field(run.Out, "settings"), "threads");
    EXPECT_EQ(Field(run.Out, "succeeded"), "3") << run.Out;
    return Field(run.Out, "jobs");
}

class CliCpuMask : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(CliCpuMask, OneGrantedCpuMeansOneUnlessTheOptionSaysOtherwise) {
    const DefaultCase& c = GetParam();
    TempDir dir("zarvik-cpu-mask");
    const std::string db = SyntheticDatabase(dir);
    if (GrantedCpus() >= c.Machine) {
        EXPECT_EQ(CountOf(c, db, false), std::to_string(c.Machine));
    }
    OneCpuMask mask;
    ASSERT_TRUE(mask.Ok);
    EXPECT_EQ(CountOf(c, db, false), "1");
    EXPECT_EQ(CountOf(c, db, true), "2");
}

INSTANTIATE_TEST_SUITE_P(
    Defaults, CliCpuMask,
    ::testing::Values(DefaultCase{"experiment_trains_on_one_thread", {"experiment", "--loops", "2", "--json"}, false, 2,
                                  "--threads"},
                      DefaultCase{"sweep_runs_one_process_at_a_time",
                                  {"sweep", "--seeds", "1-3", "--loops", "2", "--json"},
                                  true,
                                  3,
                                  "--jobs"}),
    zarvik_test::ByName());

}  // namespace
