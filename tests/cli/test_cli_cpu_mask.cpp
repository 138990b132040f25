// The default number of training threads and of sweep processes follows the CPUs the process
// is granted (here: a one-CPU affinity mask, which zarvik-cli inherits as it would from
// taskset -c 0); --threads and --jobs still say otherwise.
#include <gtest/gtest.h>

#include <sched.h>

#include <map>
#include <string>
#include <vector>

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

std::string ThreadsOf(const std::string& db, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"experiment", "--db", db, "--loops", "2", "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto run = RunCli(args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return Field(Field(run.Out, "settings"), "threads");
}

std::string JobsOf(const std::string& db, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"sweep", "--db", db, "--seeds", "1-3", "--loops", "2", "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto run = RunCli(args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(Field(run.Out, "succeeded"), "3") << run.Out;
    return Field(run.Out, "jobs");
}

TEST(CliCpuMask, OneGrantedCpuTrainsOnOneThread) {
    TempDir dir("zarvik-cpu-mask");
    const std::string db = SyntheticDatabase(dir);
    if (GrantedCpus() >= 2) {
        EXPECT_EQ(ThreadsOf(db, {}), "2");
    }
    OneCpuMask mask;
    ASSERT_TRUE(mask.Ok);
    EXPECT_EQ(ThreadsOf(db, {}), "1");
    EXPECT_EQ(ThreadsOf(db, {"--threads", "2"}), "2");
}

TEST(CliCpuMask, OneGrantedCpuSweepsOneProcessAtATime) {
    TempDir dir("zarvik-cpu-mask-sweep");
    const std::string db = SyntheticDatabase(dir);
    if (GrantedCpus() >= 3) {
        EXPECT_EQ(JobsOf(db, {}), "3");
    }
    OneCpuMask mask;
    ASSERT_TRUE(mask.Ok);
    EXPECT_EQ(JobsOf(db, {}), "1");
    EXPECT_EQ(JobsOf(db, {"--jobs", "2"}), "2");
}

}  // namespace
