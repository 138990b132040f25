/*
 * Finds the pictures of a face database, works out the name each normalized output would have, and
 * sends those without an output to the library's GetNormFace. NormalizedName joins the source path
 * and NormSuffix, NormalizedOutputState looks that name up on disk, and StepFor turns the answer
 * into the step that RunOne carries out and counts. The parameter block p serves here only to form
 * names, so it must hold at least 14 floats; GetNormFace gets the path and the number 1, not p. No
 * state is kept between calls: what is done already is read from the disk.
 */
#include "facedb/normalization.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Truncation toward zero, kept inside the int range.
int Truncated(float value) {
    if (!(value == value)) return 0;   // NaN
    // As a float this constant is 2147483648, so a value that reaches the cast is at most
    // 2147483520 and fits. Casting a float outside the int range is undefined.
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
    // The error_code forms keep an unreadable directory from throwing. A failure half-way ends the
    // loop and keeps the entries read so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // The system returns entries in no fixed order; sorting gives runs over the same files the
    // same order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    return entries;
}

// What to do with one image of a run.
enum class Step { Send, Skip, Blocked };

// One image of a run: sent and counted by its result, counted as skipped, or reported as
// blocked. False when the caller asked to stop.
bool RunOne(const NormJob& job, Step step, const std::string& statusText, const NormLibraryCalls& calls,
            const NormRunHooks& hooks, NormRunCounts& counts) {
    // Asked before anything is counted, so after a stop this image and the later ones are in Total
    // but in none of the other counts.
    if (hooks.StopRequested && hooks.StopRequested()) {
        counts.Stopped = true;
        return false;
    }
    // A skipped image calls neither Status nor Sent; the caller still reports Progress for it.
    if (step == Step::Skip) {
        ++counts.Skipped;
        return true;
    }
    if (hooks.Status) hooks.Status(statusText);
    // A blocked image keeps this value and passes through the same switch and Sent hook as a sent
    // one, without a call to the library.
    int result = NormOutputBlocked;
    if (step == Step::Send) result = calls.GetNormFace(job.Path.c_str(), 1);
    switch (result) {
        case NormEyes: ++counts.Eyes; break;
        case NormFaceBox: ++counts.FaceBox; break;
        case NormCentred: ++counts.Centred; break;
        case NormWriteFailed: ++counts.WriteFailed; break;
        case NormOutputBlocked: ++counts.Blocked; break;
        // Unreadable pictures, missing detector files, bad parameters, bad paths and unknown
        // results all count as refused.
        default: ++counts.Refused; break;
    }
    if (hooks.Sent) hooks.Sent(job, result);
    return true;
}

Step StepFor(NormOutputState state) {
    return state == NormOutputState::Missing ? Step::Send : state == NormOutputState::Present ? Step::Skip : Step::Blocked;
}

// The file type of mode for a refusal text.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something other than a file";
}

}  // namespace

std::string NormLibraryPath() {
    std::error_code ec;
    const std::filesystem::path beside =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "libtrelvane.so";
    // When the link cannot be read, ec is set and beside is only the bare file name, so it is not
    // looked up in the current directory.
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
        case NormOutputBlocked: return "not normalized: its output's name is taken by something other than a file";
        default: return "not normalized: unknown result";
    }
}

std::string NormSuffix(const float* p) {
    // Built by appending only: GCC 12 at -O3 warns (wrongly, -Wrestrict) about prepending a
    // literal to a temporary string.
    std::string suffix;
    // Example: p[0]=0, p[1]=0, p[2]=1, p[9]=2, p[10]=p[11]=64, p[12]=10, p[13]=12 and p[8]=0 give
    // "HB0.00S1ed2sz_64le10_12", and the last replacement makes it "HB0_00S1ed2sz_64le10_12". A
    // height of 80 would give "sz64_80" instead of "sz_64".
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
    // The last four characters are dropped as the extension without a look at them: "c1/a.bmp"
    // becomes "c1/a" plus suffix plus ".bmp". A path with nothing before them has no output name,
    // which callers see as "".
    if (sourcePath.size() <= 4) return "";
    return sourcePath.substr(0, sourcePath.size() - 4) + NormSuffix(p) + ".bmp";
}

NormOutputState NormalizedOutputState(const std::string& sourcePath, const float* p) {
    const std::string name = NormalizedName(sourcePath, p);
    // stat opens nothing: a FIFO at the name is seen, not waited on. Links are followed, as
    // the library's writer follows them.
    struct stat st;
    // Any failure of stat counts as Missing, and so does an empty name. The image is then sent,
    // and the library's result decides how it is counted.
    if (name.empty() || ::stat(name.c_str(), &st) != 0) return NormOutputState::Missing;
    if (!S_ISREG(st.st_mode)) return NormOutputState::Blocked;
    // A regular file never blocks an open; one that cannot be read is written anew.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return NormOutputState::Missing;
    ::close(fd);
    return NormOutputState::Present;
}

bool NormalizedExists(const std::string& sourcePath, const float* p) {
    return NormalizedOutputState(sourcePath, p) == NormOutputState::Present;
}

std::string NormOutputProblem(const std::string& sourcePath, const float* p) {
    const std::string name = NormalizedName(sourcePath, p);
    struct stat st;
    // Nothing at the name, or a regular file there, is no problem to report.
    if (name.empty() || ::stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
    return "\"" + name + "\" is " + KindOf(st.st_mode) + ", not a regular file";
}

bool IsNormalizedOutput(const std::string& sourcePath) { return sourcePath.find("HB0_0") != std::string::npos; }

bool NeedsNormalizing(const std::string& sourcePath, const float* p) {
    // A blocked output gives false here, though NormalizedExists gives false for it too: neither
    // needed nor present.
    return !IsNormalizedOutput(sourcePath) && NormalizedOutputState(sourcePath, p) == NormOutputState::Missing;
}

std::vector<NormJob> DatabaseBitmaps(const std::string& root) {
    std::vector<NormJob> bitmaps;
    std::error_code ec;
    for (const auto& classEntry : SortedEntries(root)) {
        const std::string className = classEntry.path().filename().string();
        // An entry whose type cannot be read counts as no directory and is passed over. Bitmaps
        // lying directly in root are not listed, since only entries of class directories are.
        if (!classEntry.is_directory(ec) || className.empty() || className[0] == '.') continue;
        for (const auto& fileEntry : SortedEntries(classEntry.path())) {
            const std::string fileName = fileEntry.path().filename().string();
            // FNM_CASEFOLD accepts "A.BMP" as well.
            if (fileEntry.is_directory(ec) || fnmatch("*.bmp", fileName.c_str(), FNM_CASEFOLD) != 0) continue;
            if (fileName.find("HB0_0") != std::string::npos) continue;
            bitmaps.push_back({className, fileName, fileEntry.path().string()});
        }
    }
    return bitmaps;
}

std::vector<NormJob> DatabaseNormJobs(const std::string& root, const float* p) {
    std::vector<NormJob> jobs = DatabaseBitmaps(root);
    // Only present outputs are removed, so images with a blocked output stay in the list.
    std::erase_if(jobs, [p](const NormJob& job) { return NormalizedExists(job.Path, p); });
    return jobs;
}

std::string NormRunSummary(const NormRunCounts& c) {
    if (c.Total == 0) return "Nothing to normalize: no bitmap (\"*.bmp\") in a class directory";
    // Both kinds mean that no output came about, and the summary gives them as one number.
    const int notWritten = c.WriteFailed + c.Blocked;
    if (c.Written() == 0 && c.Refused == 0 && notWritten == 0)
        return "Nothing to normalize: all " + std::to_string(c.Skipped) + " pictures are normalized already";
    // With Written() at 3, Refused 1, WriteFailed 1, Blocked 1, Skipped 4 and Total 10 the lead is
    // "Not all normalized: ", followed by "3 of 10" and "2 could not be written".
    const char* lead = c.Refused + notWritten == 0 ? "Done: "
                       : c.Written() == 0         ? "Nothing normalized: "
                                                  : "Not all normalized: ";
    // Large enough for the longest lead and eight numbers of 11 characters each.
    char text[320];
    std::snprintf(text, sizeof text,
                  "%s%d of %d pictures normalized (%d by the eyes, %d by the face box only, %d on a centred crop "
                  "without a face); %d refused, %d could not be written, %d normalized already",
                  lead, c.Written(), c.Total, c.Eyes, c.FaceBox, c.Centred, c.Refused, notWritten, c.Skipped);
    return text;
}

NormRunCounts NormalizeDatabase(const std::string& root, const float* p, const NormLibraryCalls& calls,
                                const NormRunHooks& hooks) {
    NormRunCounts counts;
    const std::vector<NormJob> bitmaps = DatabaseBitmaps(root);
    counts.Total = static_cast<int>(bitmaps.size());
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        const NormJob& job = bitmaps[i];
        // The state is read just before each image's turn, not once for the whole list. "a.bmp"
        // and "a.BMP" in one class share an output name, so once the first is written the second
        // is skipped.
        if (!RunOne(job, StepFor(NormalizedOutputState(job.Path, p)), job.ClassName + " - " + job.FileName, calls,
                    hooks, counts))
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
        // The class is the name of the directory holding the file: "db/c1/a.bmp" gives "c1", a
        // bare "a.bmp" gives an empty class.
        const NormJob job{path.parent_path().filename().string(), path.filename().string(), paths[i]};
        // Names that already carry the mark are skipped but stay in Total, whereas DatabaseBitmaps
        // leaves such files out of its list.
        const Step step = IsNormalizedOutput(paths[i]) ? Step::Skip : StepFor(NormalizedOutputState(paths[i], p));
        if (!RunOne(job, step, paths[i], calls, hooks, counts)) break;
        if (hooks.Progress) hooks.Progress(static_cast<int>(i) + 1, counts.Total);
    }
    return counts;
}
