#include "facedb/granted_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// At most `limit` bytes of a file ("" when it cannot be read). A control file holds a line;
// the mount table of a busy machine a few hundred.
std::string ReadBounded(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The first line of a control file.
std::string FirstLine(const std::string& path) {
    const std::string text = ReadBounded(path, 256);
    return text.substr(0, text.find('\n'));
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

bool HasToken(const std::string& list, const std::string& token) {
    for (const std::string& t : Split(list, ','))
        if (t == token) return true;
    return false;
}

// A positive whole number, or 0 for anything else ("max", "-1", garbage).
long long PositiveNumber(const std::string& text) {
    if (text.empty() || text.size() > 18) return 0;
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    return std::atoll(text.c_str());
}

// CPUs of `quota` time per `period`, rounded up; 0 when either is not a positive number.
int CapOf(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    const long long cpus = (quota + period - 1) / period;
    return cpus > 1 << 20 ? 1 << 20 : static_cast<int>(cpus);
}

// Mount points in mountinfo escape blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

struct Mount {
    std::string Root;    // the directory of the hierarchy this mount shows
    std::string Point;   // where it is mounted
};

// The mount of the cgroup v2 hierarchy (version 2), or of the v1 hierarchy carrying the cpu
// controller (version 1); Point empty when there is none.
Mount FindMount(const std::string& mountInfo, int version) {
    for (const std::string& line : Split(mountInfo, '\n')) {
        // "id parent major:minor root point options [optional fields] - type source super-options"
        const std::vector<std::string> fields = Split(line, ' ');
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (dash - fields.begin() < 6 || fields.end() - dash < 4) continue;
        const std::string& type = dash[1];
        const bool fits = version == 2 ? type == "cgroup2" : type == "cgroup" && HasToken(dash[3], "cpu");
        if (fits) return {Unescape(fields[3]), Unescape(fields[4])};
    }
    return {};
}

// The cap of one group: its own and its ancestors' up to the mount, the smallest; 0 for none.
int GroupCap(const Mount& mount, const std::string& path, int version, const std::string& root) {
    if (mount.Point.empty() || path.empty() || path[0] != '/') return 0;
    // The group's path is relative to the hierarchy's root; the mount shows the part below
    // mount.Root.
    std::string relative;
    if (mount.Root == "/") {
        relative = path == "/" ? "" : path;
    } else if (path == mount.Root) {
        relative = "";
    } else if (path.compare(0, mount.Root.size() + 1, mount.Root + "/") == 0) {
        relative = path.substr(mount.Root.size());
    } else {
        return 0;   // outside what the mount shows
    }
    for (const std::string& part : Split(relative, '/'))
        if (part == "..") return 0;   // never a directory outside the hierarchy
    int cap = 0;
    for (std::string dir = relative;;) {
        const std::string base = root + mount.Point + dir + "/";
        int here = 0;
        if (version == 2) {
            // "quota period", or "max period" for none
            const std::vector<std::string> words = Split(FirstLine(base + "cpu.max"), ' ');
            if (words.size() == 2) here = CapOf(PositiveNumber(words[0]), PositiveNumber(words[1]));
        } else {
            // a quota of -1: none
            here = CapOf(PositiveNumber(FirstLine(base + "cpu.cfs_quota_us")),
                         PositiveNumber(FirstLine(base + "cpu.cfs_period_us")));
        }
        if (here > 0) cap = cap == 0 ? here : std::min(cap, here);
        if (dir.empty()) break;
        dir.erase(dir.rfind('/'));
    }
    return cap;
}

int AffinityCount() {
    for (int cpus = 1024; cpus <= 1 << 20; cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const int got = sched_getaffinity(0, size, set);
        const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
        const int error = errno;
        CPU_FREE(set);
        if (got == 0) return count;
        if (error != EINVAL) break;   // EINVAL: the kernel's mask is larger than this one
    }
    return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

int CgroupCpuCap(const std::string& procCgroup, const std::string& mountInfo, const std::string& root) {
    int cap = 0;
    for (const std::string& line : Split(procCgroup, '\n')) {
        // "hierarchy:controllers:path"; the path may itself hold colons
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        int version = 0;
        if (id == "0" && controllers.empty()) version = 2;
        else if (HasToken(controllers, "cpu")) version = 1;
        if (version == 0) continue;
        const int here = GroupCap(FindMount(mountInfo, version), path, version, root);
        if (here > 0) cap = cap == 0 ? here : std::min(cap, here);
    }
    return cap;
}

int GrantedCpus() {
    int cpus = AffinityCount();
    const int cap = CgroupCpuCap(ReadBounded("/proc/self/cgroup", 1 << 16), ReadBounded("/proc/self/mountinfo", 1 << 22), "");
    if (cap > 0) cpus = std::min(cpus, cap);
    return std::max(cpus, 1);
}
