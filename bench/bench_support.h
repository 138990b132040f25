#pragma once
// What the end-to-end benchmarks share: a host that shows nothing, this thread's CPU time
// (phases are compared on a machine shared with other work), and the synthetic databases of
// real size.
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "facedb/synthetic_faces.h"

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

// The synthetic database of persons x images (seed 1, PGM) in the system's temporary
// directory, written when it is not there whole yet and kept for later runs; "" with error
// when it cannot be written.
inline std::string SyntheticDatabase(int persons, int images, std::string* error) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() /
                         ("zarvik-bench-scale-" + std::to_string(persons) + "x" + std::to_string(images));
    const fs::path done = dir.string() + ".complete";
    std::error_code ec;
    if (fs::exists(done, ec)) return dir.string();
    SynthOptions options;
    options.Persons = persons;
    options.Images = images;
    options.Seed = 1;
    if (!WriteSyntheticDatabase(dir.string(), options, error)) return "";
    std::ofstream(done) << "written by the benchmarks\n";
    return dir.string();
}
