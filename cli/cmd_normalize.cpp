// zarvik-cli normalize: what the window's Normalize Face DB does, without the window.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>

#include "cli/cli_args.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "facedb/normalization.h"

namespace {

// The normalization library, loaded for one run and released after it.
class LoadedLibrary {
public:
    // Does not throw: a failure leaves its reason in Error() and the calls empty, so the caller
    // must test Calls().Loaded() before using them.
    explicit LoadedLibrary(const std::string& fileName) {
        // RTLD_NOW resolves all symbols at once, so an unresolved one shows here as an error
        // instead of in the middle of a run. RTLD_LOCAL keeps the library's symbols out of reach
        // of libraries loaded later. A name without a slash goes through the system's library
        // search.
        handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* why = dlerror();
            // dlerror may return null, and a std::string must not be made from null.
            error_ = why != nullptr ? why : "cannot be loaded";
            return;
        }
        // dlsym gives an untyped address, so nothing checks that the library's function has the
        // signature of InitParamsFn; the two must be kept in step by hand.
        calls_.InitParams = reinterpret_cast<NormLibraryCalls::InitParamsFn>(dlsym(handle_, "InitParams"));
        calls_.GetNormFace = reinterpret_cast<NormLibraryCalls::GetNormFaceFn>(dlsym(handle_, "GetNormFace"));
        if (!calls_.Loaded()) {
            error_ = "InitParams or GetNormFace missing";
            // Drops the one function that may have been found, so half a library is never taken
            // for a loaded one.
            calls_ = {};
        }
    }
    // A copy would close the same handle a second time.
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    ~LoadedLibrary() {
        // Also closes a library that lacked a function. After this the addresses in Calls() are
        // dead, so RunNormalize keeps the object until NormalizeDatabase has returned.
        if (handle_ != nullptr) dlclose(handle_);
    }
    const NormLibraryCalls& Calls() const { return calls_; }
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    NormLibraryCalls calls_;
    std::string error_;
};

std::string NormalizeHelp() {
    return "usage: zarvik-cli normalize --db DIR [--library PATH] [--ed N] [--size W[xH]] [--left-eye X,Y]\n"
           "       [--scale eyes|box]\n"
           "Normalizes every bitmap of a face database tree as the window's Normalize Face DB does:\n"
           "for each class directory of DIR, every \"*.bmp\" file whose name holds no \"HB0_0\" and\n"
           "whose normalized image is not there yet is sent to the normalization library, which\n"
           "writes the normalized face beside it (named by the suffix of its framing, by default " +
           NormSuffix(DefaultNormParams) +
           ").\n"
           "Prints each file sent, the library's answer when it is not a clean normalization, and\n"
           "a last line with the counts: normalized (by the eyes, by the face box only, on a centred\n"
           "crop), refused, not written, normalized already. It begins with \"Done:\" only when\n"
           "pictures were normalized and none was refused or left unwritten. A file the library\n"
           "refused is tried again by the next run, and the run exits 3; an output that could not be\n"
           "written (a full or read-only disk, or a directory, a FIFO or a device at its name, which\n"
           "is never taken for a normalized picture) exits 4. The other files were written. A tree\n"
           "without such a bitmap is refused (exit 2).\n"
           "\n" +
           OptionHelp("--db DIR", "face database directory (one sub-directory per person)", 19) +
           OptionHelp("--library PATH",
                      "the normalization library (default: libtrelvane.so beside zarvik-cli,\n"
                      "else found by the system's library search)",
                      19) +
           OptionHelp("--ed N", "distance between the eyes in the output, pixels (default 40)", 19) +
           OptionHelp("--size W[xH]", "the output's width and height, 8..2048 (default 100x100)", 19) +
           OptionHelp("--left-eye X,Y",
                      "the left eye's place in the output (default 30,30); the right eye\n"
                      "lies --ed pixels to its right",
                      19) +
           OptionHelp("--scale eyes|box",
                      "what sets the size (default eyes): the eyes lie exactly --ed apart;\n"
                      "with box the face box's width does (its usual eye distance becomes\n"
                      "--ed), so a face turned aside is not enlarged; names end in \"bx\"",
                      19) +
           "The framing options change the parameter block, and so the output names: each framing\n"
           "writes files of its own. The window always uses the defaults.\n";
}

// "W" or "WxH", each 8..2048.
void ParseSize(const std::string& text, float& width, float& height) {
    const std::size_t x = text.find('x');
    // When there is no x, substr gets npos and takes the whole text: "120x80" gives 120 by 80,
    // "100" gives 100 by 100.
    width = static_cast<float>(ParseInt(text.substr(0, x), "--size", 8, 2048));
    height = x == std::string::npos ? width : static_cast<float>(ParseInt(text.substr(x + 1), "--size", 8, 2048));
}

// "X,Y", each within the output's largest size.
void ParseLeftEye(const std::string& text, float& x, float& y) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        throw UsageError{"option --left-eye: expected X,Y, got \"" + text + "\""};
    // Negative values are accepted, so the left eye's place may lie outside the picture. The split
    // is at the first comma: "30,40" gives x 30 and y 40.
    x = ParseFloat(text.substr(0, comma), "--left-eye", -2048.0f, 2048.0f);
    y = ParseFloat(text.substr(comma + 1), "--left-eye", -2048.0f, 2048.0f);
}

int RunNormalize(const std::vector<std::string>& argv) {
    const ArgParser args(argv, {"--db", "--library", "--ed", "--size", "--left-eye", "--scale"}, {});
    const std::string db = args.Required("--db");
    CheckDatabaseDirectory(db);
    // A private copy of the defaults, which the help text also reads. Slot 8 chooses eyes (0) or
    // box (1), 9 is the eye distance, 10 and 11 are width and height, 12 and 13 the left eye; an
    // option not given leaves its default in place.
    float params[NormParamCount];
    std::copy(DefaultNormParams, DefaultNormParams + NormParamCount, params);
    params[9] = args.Float("--ed", params[9], 1.0f, 2048.0f);
    if (const auto size = args.Value("--size")) ParseSize(*size, params[10], params[11]);
    if (const auto eye = args.Value("--left-eye")) ParseLeftEye(*eye, params[12], params[13]);
    if (const auto scale = args.Value("--scale")) {
        if (*scale != "eyes" && *scale != "box")
            throw UsageError{"option --scale: expected eyes or box, got \"" + *scale + "\""};
        params[8] = *scale == "box" ? 1.0f : 0.0f;
    }
    // Checked before the library is loaded, so an empty tree is reported as such even where no
    // library is installed.
    if (DatabaseBitmaps(db).empty())
        throw UsageError{"no bitmap to normalize (\"*.bmp\" in a class directory) in \"" + db + "\""};
    const std::string libraryName = args.Value("--library", NormLibraryPath());
    LoadedLibrary library(libraryName);
    if (!library.Calls().Loaded())
        throw UsageError{"cannot load the normalization library \"" + libraryName + "\": " + library.Error()};
    // Called once, after every option has been put into the block; the same block goes to
    // NormalizeDatabase below, so both work with one framing.
    library.Calls().InitParams(params);

    NormRunHooks hooks;
    hooks.Status = [](const std::string& text) {
        std::printf("%s\n", text.c_str());
        // Flushed line by line, so that progress shows through a pipe and the last status line is
        // already out if the library brings the process down.
        std::fflush(stdout);
    };
    hooks.Sent = [&params](const NormJob& job, int result) {
        if (result == NormOutputBlocked)
            std::printf("  not normalized: %s\n", NormOutputProblem(job.Path, params).c_str());
        else if (result != NormEyes)
            std::printf("  %s\n", NormResultText(result));
    };
    const NormRunCounts counts = NormalizeDatabase(db, params, library.Calls(), hooks);
    std::printf("%s\n", NormRunSummary(counts).c_str());
    // An output that could not be written outranks a refusal: 3 refused and 1 blocked give
    // ExitOutput, 3 refused alone give ExitRefused.
    if (counts.WriteFailed + counts.Blocked > 0) return ExitOutput;
    // A file the library refused is tried again by the next run.
    return counts.Refused > 0 ? ExitRefused : ExitSuccess;
}

const CommandRegistration Registration({
    "normalize",
    "normalize --db DIR [--library PATH] [--ed N] [--size W[xH]] [--left-eye X,Y] [--scale eyes|box]",
    NormalizeHelp,
    RunNormalize,
});

}  // namespace
