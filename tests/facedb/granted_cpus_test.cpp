// The CPUs a process is granted: its affinity mask, capped by its control groups' CPU quota.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "case_names.h"
#include "facedb/granted_cpus.h"
#include "test_support.h"

namespace {

using zarvik_test::TempDir;

// The mount table of a machine with both hierarchies, as /proc/self/mountinfo lists them.
const char* const HybridMounts =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:12 - cgroup cgroup rw,cpu,cpuacct\n"
    "39 36 0:35 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// A container's view: only the v2 hierarchy, whose root is the container's own group.
const char* const ContainerMounts =
    "612 600 0:26 / /sys/fs/cgroup ro,nosuid,nodev,noexec,relatime - cgroup2 cgroup rw,nsdelegate\n";
// A v2 mount that shows only part of the hierarchy, at a point with a blank in its name.
const char* const PartialMounts = "30 1 0:26 /batch /mnt/cg\\040v2 rw - cgroup2 cgroup2 rw\n";

struct CapCase {
    const char* Name;
    const char* Cgroup;   // /proc/self/cgroup
    const char* Mounts;   // /proc/self/mountinfo
    std::map<std::string, std::string> Files;   // below the test's root
    int Cap;
};

std::vector<CapCase> CapCases() {
    return {
        {"v2_quota_rounds_up", "0::/job\n", ContainerMounts, {{"/sys/fs/cgroup/job/cpu.max", "150000 100000\n"}}, 2},
        {"v2_quota_below_one_cpu", "0::/job\n", ContainerMounts, {{"/sys/fs/cgroup/job/cpu.max", "20000 100000\n"}}, 1},
        {"v2_max_is_no_cap", "0::/job\n", ContainerMounts, {{"/sys/fs/cgroup/job/cpu.max", "max 100000\n"}}, 0},
        {"v2_smallest_along_the_path",
         "0::/a/b/c\n",
         ContainerMounts,
         {{"/sys/fs/cgroup/a/b/c/cpu.max", "500000 100000\n"},
          {"/sys/fs/cgroup/a/b/cpu.max", "200000 100000\n"},
          {"/sys/fs/cgroup/a/cpu.max", "700000 100000\n"}},
         2},
        {"v2_namespace_root_is_the_mount_point", "0::/\n", ContainerMounts, {{"/sys/fs/cgroup/cpu.max", "400000 100000\n"}}, 4},
        {"v2_mount_showing_a_subtree",
         "0::/batch/job7\n",
         PartialMounts,
         {{"/mnt/cg v2/job7/cpu.max", "100000 100000\n"}},
         1},
        {"v2_group_outside_the_mount", "0::/other/job\n", PartialMounts, {{"/mnt/cg v2/job/cpu.max", "100000 100000\n"}}, 0},
        {"v2_garbage_is_no_cap", "0::/job\n", ContainerMounts, {{"/sys/fs/cgroup/job/cpu.max", "lots 100000\n"}}, 0},
        {"v1_quota_over_period",
         "12:cpu,cpuacct:/slurm/job3\n0::/\n",
         HybridMounts,
         {{"/sys/fs/cgroup/cpu,cpuacct/slurm/job3/cpu.cfs_quota_us", "300000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/slurm/job3/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1_quota_minus_one_is_no_cap",
         "12:cpu,cpuacct:/\n",
         HybridMounts,
         {{"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"}, {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         0},
        {"v1_and_v2_the_smaller",
         "12:cpu,cpuacct:/g\n0::/g\n",
         HybridMounts,
         {{"/sys/fs/cgroup/cpu,cpuacct/g/cpu.cfs_quota_us", "500000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/g/cpu.cfs_period_us", "100000\n"},
          {"/sys/fs/cgroup/unified/g/cpu.max", "200000 100000\n"}},
         2},
        {"other_controllers_are_not_read",
         "3:cpuset:/g\n",
         HybridMounts,
         {{"/sys/fs/cgroup/cpuset/g/cpu.cfs_quota_us", "100000\n"}, {"/sys/fs/cgroup/cpuset/g/cpu.cfs_period_us", "100000\n"}},
         0},
        {"dot_dot_in_a_path_is_not_followed",
         "0::/../etc\n",
         ContainerMounts,
         {{"/sys/fs/cgroup/cgroup.procs", ""}, {"/sys/fs/etc/cpu.max", "100000 100000\n"}},
         0},
        {"no_group_files", "0::/job\n", ContainerMounts, {}, 0},
        {"nothing_mounted", "0::/job\n", "", {{"/sys/fs/cgroup/job/cpu.max", "100000 100000\n"}}, 0},
    };
}

class CgroupCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(CgroupCap, QuotaOverPeriodRoundedUp) {
    const CapCase& c = GetParam();
    TempDir dir("zarvik-cgroup");
    for (const auto& [path, text] : c.Files) {
        const std::filesystem::path file = dir.Str() + path;
        std::filesystem::create_directories(file.parent_path());
        zarvik_test::WriteText(file, text);
    }
    EXPECT_EQ(CgroupCpuCap(c.Cgroup, c.Mounts, dir.Str()), c.Cap);
}

INSTANTIATE_TEST_SUITE_P(Files, CgroupCap, ::testing::ValuesIn(CapCases()), zarvik_test::ByName());

// GrantedCpus in a child process whose mask holds the first `count` CPUs this one may use;
// -1 when there are not that many.
int GrantedUnderMask(int count) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (sched_getaffinity(0, sizeof mine, &mine) != 0 || CPU_COUNT(&mine) < count) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t few;
        CPU_ZERO(&few);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &mine)) {
                CPU_SET(cpu, &few);
                ++taken;
            }
        if (sched_setaffinity(0, sizeof few, &few) != 0) _exit(100);
        _exit(GrantedCpus());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

TEST(GrantedCpus, OneCpuMaskGrantsOne) { EXPECT_EQ(GrantedUnderMask(1), 1); }

TEST(GrantedCpus, TwoCpuMaskGrantsTwoUnlessAQuotaSaysLess) {
    const int two = GrantedUnderMask(2);
    if (two == -1) GTEST_SKIP() << "fewer than two CPUs granted to the test";
    const int cap = CgroupCpuCap(zarvik_test::ReadWholeFile("/proc/self/cgroup"),
                                 zarvik_test::ReadWholeFile("/proc/self/mountinfo"), "");
    EXPECT_EQ(two, cap == 1 ? 1 : 2);
}

}  // namespace
