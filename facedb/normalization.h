#pragma once
// Face normalization runs: which images go to the normalization library, under which name
// it writes their outputs, and the loop that sends them one by one.
//
// The library itself (libtrelvane.so) is loaded by the caller (the window or zarvik-cli) with
// dlopen; this file only calls it through NormLibraryCalls, so it needs neither Qt nor the
// loader. The library writes each output beside its source under NormalizedName.

#include <functional>
#include <string>
#include <vector>

constexpr int NormParamCount = 14;

// The parameter block handed to InitParams at load; defaults of the normalization.
// (ed 40: eye distance, sz 100 x 100: output size, le 30,30: left eye position.)
constexpr float DefaultNormParams[NormParamCount] = {0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.32f, 0.5f,
                                                     0.4f, 0.0f, 40.0f, 100.0f, 100.0f, 30.0f, 30.0f};

// What GetNormFace reports for one image (libtrelvane.so's return values).
enum NormResult : int {
    NormEyes = 0,          // both eyes found; the output is aligned on them
    NormFaceBox = 1,       // no eyes: aligned on the face box
    NormCentred = 2,       // no face either: aligned on a centred crop of the picture
    NormUnreadable = -1,   // not a picture the library can read (garbage, truncated, too large)
    NormWriteFailed = -2,  // the output could not be written
    NormNoDetector = -3,   // the face or eye detector files could not be loaded
    NormBadParams = -4,    // the parameter block cannot describe an output
    NormBadPath = -5,      // the path cannot name an output (too short)
    // Not sent: something other than a regular file (a directory, a FIFO, a device) holds the
    // output's name, so the image can neither be taken as done nor be written.
    NormOutputBlocked = -6,
};

// A short text for a result: "" for NormEyes, else e.g. "fallback: face box, no eyes found".
const char* NormResultText(int result);

// libtrelvane.so beside this program when it is there, else the bare name for the loader's
// search (the RUNPATH of the object that asks). The path is given in full where it can be,
// because a dlopen interposed by a tool (a sanitizer, a profiler) does not search RUNPATH.
std::string NormLibraryPath();

// The library's two entry points. GetNormFace(path, 1) normalizes one file.
struct NormLibraryCalls {
    using InitParamsFn = void (*)(float* params);
    using GetNormFaceFn = int (*)(const char* path, int mode);
    InitParamsFn InitParams = nullptr;
    GetNormFaceFn GetNormFace = nullptr;
    bool Loaded() const { return InitParams != nullptr && GetNormFace != nullptr; }
};

// The suffix the library gives its output files for parameter block p (14 floats):
// "HB<p1 %.2f>S<p2 %d>" (or "D<p3 %.2f>" when p0 truncates to 1), "ed<p9>", "sz_<n>" when p10
// and p11 truncate alike (else "sz<p10>_<p11>"), "le<p12>_<p13>", every "." made "_".
// With the defaults: "HB0_00S0ed40sz_100le30_30".
std::string NormSuffix(const float* p);

// The normalized file of a source bitmap: the source path without its last four characters
// (".bmp") + NormSuffix(p) + ".bmp". A path of four characters or fewer has no normalized file
// and gives "".
std::string NormalizedName(const std::string& sourcePath, const float* p);

// What stands at the name of sourcePath's normalized file. Found without opening anything
// but a regular file, so a FIFO or a device at the name never blocks.
enum class NormOutputState {
    Missing,   // nothing (or nothing readable: the library writes it anew)
    Present,   // a regular file that opens for reading: the image is done
    Blocked,   // a directory, a FIFO, a device, a socket, or a link to one
};
NormOutputState NormalizedOutputState(const std::string& sourcePath, const float* p);

// True when the normalized file of sourcePath is a regular file that opens for reading.
bool NormalizedExists(const std::string& sourcePath, const float* p);

// "" unless the output's name is Blocked; then e.g. "\"s1/1HB...bmp\" is a FIFO, not a
// regular file".
std::string NormOutputProblem(const std::string& sourcePath, const float* p);

// Whether a chosen file is taken for an output of the library: its path, directories
// included, holds "HB0_0". (A database run looks at the file names only: DatabaseBitmaps.)
bool IsNormalizedOutput(const std::string& sourcePath);

// Whether a chosen file must be sent to the library: it is no output itself and its
// normalized file is Missing.
bool NeedsNormalizing(const std::string& sourcePath, const float* p);

// One bitmap of a database tree.
struct NormJob {
    std::string ClassName;   // the class directory's name
    std::string FileName;    // the file's name
    std::string Path;        // the full path handed to the library
};

// Every bitmap ("*.bmp", any case) of every class directory of root (directories whose name
// does not begin with "."), in name order, that is no output itself ("HB0_0"). Files directly
// in root are not included. An unreadable or missing root gives nothing.
std::vector<NormJob> DatabaseBitmaps(const std::string& root);

// The bitmaps of DatabaseBitmaps whose normalized file is not Present.
std::vector<NormJob> DatabaseNormJobs(const std::string& root, const float* p);

// What a run did.
struct NormRunCounts {
    int Eyes = 0;          // written, aligned on both eyes
    int FaceBox = 0;       // written, no eyes found: aligned on the face box only
    int Centred = 0;       // written, no face found: a centred crop of the picture
    int Refused = 0;       // refused by the library (not a picture it reads, no detector, ...)
    int WriteFailed = 0;   // the library could not write the output
    int Blocked = 0;       // not sent: something other than a file holds the output's name
    int Skipped = 0;       // their output existed already
    int Total = 0;         // images of the run, skipped ones included
    bool Stopped = false;  // the caller asked to stop before every image was sent
    int Written() const { return Eyes + FaceBox + Centred; }
    int Sent() const { return Written() + Refused + WriteFailed; }
};

// The run's outcome for the status line: "Done: ..." only when pictures were written and none
// was refused or left unwritten; "Nothing to normalize: ..." for a tree without bitmaps or with
// every picture done already; otherwise what was written, refused and not written. Stopped
// runs are the caller's to describe.
std::string NormRunSummary(const NormRunCounts& counts);

// What a run tells its caller and asks it. Every member may be empty.
struct NormRunHooks {
    std::function<void(const std::string& text)> Status;   // before each image is sent
    // After GetNormFace returned; or with NormOutputBlocked for an image not sent.
    std::function<void(const NormJob& job, int result)> Sent;
    std::function<void(int done, int total)> Progress;     // after each image
    std::function<bool()> StopRequested;                   // asked between images
};

// Sends every bitmap of the database tree at root whose normalized file is Missing to
// calls.GetNormFace, in DatabaseBitmaps order. Before each one the status text is "<class> - <file>";
// an image whose output's name is Blocked is reported (Sent with NormOutputBlocked) and counted.
// Requires: calls.Loaded(). Ensures: no image is sent twice; the run stops between images
// when StopRequested says so.
NormRunCounts NormalizeDatabase(const std::string& root, const float* p, const NormLibraryCalls& calls,
                                const NormRunHooks& hooks);

// Sends the chosen files that NeedsNormalizing, in the given order; the status text before
// each is its path.
NormRunCounts NormalizeFiles(const std::vector<std::string>& paths, const float* p, const NormLibraryCalls& calls,
                             const NormRunHooks& hooks);
