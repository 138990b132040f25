#pragma once
// How many CPUs this process is granted: the count every default number of threads and of
// worker processes starts from. The machine's core count is the wrong figure under
// `taskset`, a batch scheduler's CPU set or a container's CPU quota: two threads on one
// granted CPU run slower than one, and a sweep on three granted CPUs must not start fifteen
// processes.

#include <string>

// Ensures: at least 1; the CPUs of this thread's affinity mask (sched_getaffinity), fewer when
//          a control group caps the process's CPU time: cgroup v2 "cpu.max", v1
//          "cpu.cfs_quota_us" over "cpu.cfs_period_us", the quota over the period rounded up
//          (1.5 CPUs of time let two threads make progress), the smallest cap of the group and
//          its ancestors. Read afresh at every call: the mask or the group may change.
int GrantedCpus();

// The CPU cap of the control groups, as GrantedCpus reads it, from the texts of
// /proc/self/cgroup and /proc/self/mountinfo; the groups' files are read under `root` ("" for
// the real file system; tests pass a directory holding a made-up hierarchy). Returns the cap as
// a whole number of CPUs (rounded up, at least 1), or 0 when no group sets one.
int CgroupCpuCap(const std::string& procCgroup, const std::string& mountInfo, const std::string& root);
