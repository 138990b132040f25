#include "facedb/normalization.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// Truncation toward zero, kept inside the int range.
int Truncated(float value) {
    if (!(value == value)) return 0;   // NaN
    if (value >= 2147483647.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(value);
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Int(int value) { return std::to_string(value); }

// Entries of dir sorted by name in byte order; nothing when dir cannot be read.
std::vector<std::filesystem::directory_entry> SortedEntries(const std::filesystem::path& dir) {
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    return entries;
}

// One image of a run: sent and counted by its result, or counted as skipped (send false).
bool RunOne(const NormJob& job, bool send, const std::string& statusText, const NormLibraryCalls& calls,
            const NormRunHooks& hooks, NormRunCounts& counts) {
    if (hooks.StopRequested && hooks.StopRequested()) {
        counts.Stopped = true;
        return false;
    }
    if (!send) {
        ++counts.Skipped;
    } else {
        if (hooks.Status) hooks.Status(statusText);
        const int result = calls.GetNormFace(job.Path.c_str(), 1);
        if (result == NormEyes)
            ++counts.Normalized;
        else if (result == NormFaceBox || result == NormCentred)
            ++counts.Fallback;
        else
            ++counts.Failed;
        if (hooks.Sent) hooks.Sent(job, result);
    }
    return true;
}

}  // namespace

std::string NormLibraryPath() {
    std::error_code ec;
    const std::filesystem::path beside =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "libtrelvane.so";
    if (!ec && std::filesystem::exists(beside, ec)) return beside.string();
    return "libtrelvane.so";
}

const char* NormResultText(int result) {
    switch (result) {
        case NormEyes: return "";
        case NormFaceBox: return "fallback: no eyes found, aligned on the face box";
        case NormCentred: return "fallback: no face found, aligned on a centred crop";
        case NormUnreadable: return "not normalized: not a readable picture";
        case NormWriteFailed: return "not normalized: the output could not be written";
        case NormNoDetector: return "not normalized: the face detector files could not be loaded";
        case NormBadParams: return "not normalized: the parameter block describes no output";
        case NormBadPath: return "not normalized: the path names no output";
        default: return "not normalized: unknown result";
    }
}

std::string NormSuffix(const float* p) {
    // Built by appending only: GCC 12 at -O3 warns (wrongly, -Wrestrict) about prepending a
    // literal to a temporary string.
    std::string suffix;
    if (Truncated(p[0]) == 1) {
        suffix += "D";
        suffix += Format("%.2f", static_cast<double>(p[3]));
    } else {
        suffix += "HB";
        suffix += Format("%.2f", static_cast<double>(p[1]));
        suffix += "S";
        suffix += Int(Truncated(p[2]));
    }
    suffix += "ed";
    suffix += Int(Truncated(p[9]));
    const int width = Truncated(p[10]), height = Truncated(p[11]);
    if (width == height) {
        suffix += "sz_";
        suffix += Int(width);
    } else {
        suffix += "sz";
        suffix += Int(width);
        suffix += "_";
        suffix += Int(height);
    }
    suffix += "le";
    suffix += Int(Truncated(p[12]));
    suffix += "_";
    suffix += Int(Truncated(p[13]));
    if (Truncated(p[8]) == 1) suffix += "bx";   // scaled by the face box
    std::replace(suffix.begin(), suffix.end(), '.', '_');
    return suffix;
}

std::string NormalizedName(const std::string& sourcePath, const float* p) {
    if (sourcePath.size() <= 4) return "";
    return sourcePath.substr(0, sourcePath.size() - 4) + NormSuffix(p) + ".bmp";
}

bool NormalizedExists(const std::string& sourcePath, const float* p) {
    const std::string name = NormalizedName(sourcePath, p);
    if (name.empty()) return false;
    std::ifstream file(name, std::ios::binary);
    return file.is_open();
}

bool IsNormalizedOutput(const std::string& sourcePath) { return sourcePath.find("HB0_0") != std::string::npos; }

bool NeedsNormalizing(const std::string& sourcePath, const float* p) {
    return !IsNormalizedOutput(sourcePath) && !NormalizedExists(sourcePath, p);
}

std::vector<NormJob> DatabaseBitmaps(const std::string& root) {
    std::vector<NormJob> bitmaps;
    std::error_code ec;
    for (const auto& classEntry : SortedEntries(root)) {
        const std::string className = classEntry.path().filename().string();
        if (!classEntry.is_directory(ec) || className.empty() || className[0] == '.') continue;
        for (const auto& fileEntry : SortedEntries(classEntry.path())) {
            const std::string fileName = fileEntry.path().filename().string();
            if (fileEntry.is_directory(ec) || fnmatch("*.bmp", fileName.c_str(), FNM_CASEFOLD) != 0) continue;
            if (fileName.find("HB0_0") != std::string::npos) continue;
            bitmaps.push_back({className, fileName, fileEntry.path().string()});
        }
    }
    return bitmaps;
}

std::vector<NormJob> DatabaseNormJobs(const std::string& root, const float* p) {
    std::vector<NormJob> jobs = DatabaseBitmaps(root);
    std::erase_if(jobs, [p](const NormJob& job) { return NormalizedExists(job.Path, p); });
    return jobs;
}

NormRunCounts NormalizeDatabase(const std::string& root, const float* p, const NormLibraryCalls& calls,
                                const NormRunHooks& hooks) {
    NormRunCounts counts;
    const std::vector<NormJob> bitmaps = DatabaseBitmaps(root);
    counts.Total = static_cast<int>(bitmaps.size());
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        const NormJob& job = bitmaps[i];
        if (!RunOne(job, !NormalizedExists(job.Path, p), job.ClassName + " - " + job.FileName, calls, hooks, counts))
            break;
        if (hooks.Progress) hooks.Progress(static_cast<int>(i) + 1, counts.Total);
    }
    return counts;
}

NormRunCounts NormalizeFiles(const std::vector<std::string>& paths, const float* p, const NormLibraryCalls& calls,
                             const NormRunHooks& hooks) {
    NormRunCounts counts;
    counts.Total = static_cast<int>(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::filesystem::path path(paths[i]);
        const NormJob job{path.parent_path().filename().string(), path.filename().string(), paths[i]};
        if (!RunOne(job, NeedsNormalizing(paths[i], p), paths[i], calls, hooks, counts)) break;
        if (hooks.Progress) hooks.Progress(static_cast<int>(i) + 1, counts.Total);
    }
    return counts;
}
