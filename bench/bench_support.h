#pragma once
// What the end-to-end benchmarks share: a host that shows nothing, and this thread's CPU time
// (phases are compared on a machine shared with other work).
#include <ctime>
#include <string>

#include "workbench/workbench.h"

class QuietHost : public Host {
public:
    void SetStatus(const std::string&) override {}
    void SetTitle(const std::string&) override {}
};

// Seconds of this thread's CPU time.
inline double CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
inline double Since(double t0) { return CpuNow() - t0; }
