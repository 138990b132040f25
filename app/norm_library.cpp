#include "app/norm_library.h"

#include <dlfcn.h>
#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

TNormLibrary::~TNormLibrary() { Release(); }

bool TNormLibrary::Load(const char* fileName) {
    Release();
    Handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr) {
        const char* why = dlerror();
        Error = why != nullptr ? why : "";
        return false;
    }
    GetNormFace = reinterpret_cast<GetNormFaceFn>(dlsym(Handle, "GetNormFace"));
    InitParams = reinterpret_cast<InitParamsFn>(dlsym(Handle, "InitParams"));
    if (GetNormFace == nullptr || InitParams == nullptr) {
        const char* why = dlerror();
        Error = why != nullptr ? why : "entry point missing";
        Release();
        return false;
    }
    InitParams(NormParams);
    return true;
}

void TNormLibrary::Release() {
    if (Handle != nullptr) dlclose(Handle);
    Handle = nullptr;
    InitParams = nullptr;
    GetNormFace = nullptr;
}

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

}  // namespace

std::string NormSuffix(const float* p) {
    std::string suffix;
    if (Truncated(p[0]) == 1)
        suffix = "D" + Format("%.2f", static_cast<double>(p[3]));
    else
        suffix = "HB" + Format("%.2f", static_cast<double>(p[1])) + "S" + Int(Truncated(p[2]));
    suffix += "ed" + Int(Truncated(p[9]));
    const int width = Truncated(p[10]), height = Truncated(p[11]);
    suffix += width == height ? "sz_" + Int(width) : "sz" + Int(width) + "_" + Int(height);
    suffix += "le" + Int(Truncated(p[12])) + "_" + Int(Truncated(p[13]));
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

bool NeedsNormalizing(const std::string& sourcePath, const float* p) {
    const std::string name = std::filesystem::path(sourcePath).filename().string();
    return name.find("HB0_0") == std::string::npos && !NormalizedExists(sourcePath, p);
}

std::vector<NormJob> DatabaseNormJobs(const std::string& root, const float* p) {
    std::vector<NormJob> jobs;
    std::error_code ec;
    for (const auto& classEntry : SortedEntries(root)) {
        const std::string className = classEntry.path().filename().string();
        if (!classEntry.is_directory(ec) || className.empty() || className[0] == '.') continue;
        for (const auto& fileEntry : SortedEntries(classEntry.path())) {
            const std::string fileName = fileEntry.path().filename().string();
            if (fileEntry.is_directory(ec) || fnmatch("*.bmp", fileName.c_str(), FNM_CASEFOLD) != 0) continue;
            const std::string path = fileEntry.path().string();
            if (NeedsNormalizing(path, p)) jobs.push_back({className, fileName, path});
        }
    }
    return jobs;
}
