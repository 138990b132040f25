/*
 * Draws a run's curves by passing them as JSON to a separate Python program and storing the
 * pictures it sends back. CheckPlotDirectory belongs before the work, as its UsageError tells the
 * user that nothing was done; WritePlots comes after it and reports trouble as OutputFailure. The
 * reply is read and parsed in full before the directory is made or changed. One list of file names
 * decides which pictures are accepted, which paths are checked beforehand and which old files are
 * removed.
 */
#include "cli/plot_files.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli/commands.h"
#include "facedb/output_file.h"

extern char** environ;

#ifndef ZARVIK_PLOT_PYTHON
// Has to be a full path, since posix_spawn does not search the PATH.
#define ZARVIK_PLOT_PYTHON "/usr/bin/python3"
#endif

namespace {

namespace fs = std::filesystem;

const char* const PictureNames[] = {"learning_curve", "acceptance", "det", "roc", "cmc", "scores", "confusion"};
const char* const Formats[] = {"png", "svg"};
// What the program may hand back in all: far beyond fourteen pictures of a run.
constexpr std::size_t MaxOutputBytes = std::size_t{256} << 20;

// Seven pictures in two formats give 14 names, from "learning_curve.png" to "confusion.svg". A
// picture added to the array is accepted, checked and cleaned up through this list.
std::vector<std::string> FileNames() {
    std::vector<std::string> names;
    for (const char* picture : PictureNames)
        for (const char* format : Formats) names.push_back(std::string(picture) + "." + format);
    return names;
}

// Found relative to the running executable, so the working directory does not matter. The result
// is empty when the link cannot be read, which CheckPlotDirectory refuses.
std::string PlotProgram() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    return (self.parent_path() / "python" / "zarvik" / "plot.py").string();
}

// stat follows symbolic links, so a link to a directory counts as one.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The JSON text of the program's input.
std::string RequestJson(const std::string& resultJson, const std::string& plotJson) {
    // Both arguments are pasted in as they are, so each must already be a complete JSON value.
    std::string formats;
    for (const char* f : Formats) formats += std::string(formats.empty() ? "" : ",") + "\"" + f + "\"";
    return "{\"result\":" + resultJson + ",\"curves\":" + plotJson + ",\"formats\":[" + formats + "]}";
}

// Owns both ends of a pipe, 0 for reading and 1 for writing. An end is -1 once closed, so closing
// early by hand and again in the destructor does no harm, and an early return leaks no descriptor.
class Pipe {
public:
    Pipe() {
        // O_CLOEXEC keeps the parent's ends out of the child. A child holding the write end of its
        // own input would never see that input end.
        if (::pipe2(fd_, O_CLOEXEC) != 0) fd_[0] = fd_[1] = -1;
    }
    ~Pipe() {
        Close(0);
        Close(1);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool Ok() const { return fd_[0] >= 0; }
    int End(int i) const { return fd_[i]; }
    void Close(int i) {
        if (fd_[i] >= 0) ::close(fd_[i]);
        fd_[i] = -1;
    }

private:
    int fd_[2] = {-1, -1};
};

// SIGPIPE ignored while the program's input is written: a program that ends early gives an
// error to report, not the end of zarvik-cli.
class IgnoredSigpipe {
public:
    IgnoredSigpipe() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &before_);
    }
    ~IgnoredSigpipe() { ::sigaction(SIGPIPE, &before_, nullptr); }
    IgnoredSigpipe(const IgnoredSigpipe&) = delete;
    IgnoredSigpipe& operator=(const IgnoredSigpipe&) = delete;

private:
    struct sigaction before_ {};
};

// Runs python3 -I PROGRAM (no shell, no search of the PATH: -I keeps the environment's
// PYTHONPATH and the user's site from choosing other code), input on its standard input;
// false with why when it cannot be run, fails or says too much.
bool RunProgram(const std::string& program, const std::string& input, std::string* output, std::string* why) {
    Pipe in, out;
    if (!in.Ok() || !out.Ok()) {
        *why = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made as 0 and 1 do not inherit close-on-exec, so they are what the child
    // keeps of the pipes. Its stderr is left alone, which lets its messages reach the user
    // directly.
    posix_spawn_file_actions_adddup2(&actions, in.End(0), 0);
    posix_spawn_file_actions_adddup2(&actions, out.End(1), 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A blocked or ignored signal stays so across an exec. The child is given the default SIGPIPE
    // and an empty mask, whatever zarvik-cli was started with.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const std::string python = ZARVIK_PLOT_PYTHON;
    std::vector<std::string> words = {python, "-I", program};
    std::vector<char*> argv;
    // argv points into the strings of words, so words must stay unchanged until the spawn has
    // returned.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, hence strerror(spawned)
    // below.
    const int spawned = ::posix_spawn(&pid, python.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop the child's ends. While it held the write end of out, the read loop
    // would never see the end of the output; while it held the read end of in, writing to a dead
    // child would not fail.
    in.Close(0);
    out.Close(1);
    if (spawned != 0) {
        *why = "cannot run " + python + ": " + std::strerror(spawned);
        return false;
    }
    {
        // All input is sent before any output is read, so the program has to take its whole input
        // before it writes more than a pipe can hold; otherwise each side would wait for the
        // other.
        IgnoredSigpipe ignored;
        for (std::size_t at = 0; at < input.size();) {
            const ssize_t n = ::write(in.End(1), input.data() + at, input.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;   // the program ended early; its exit status says why
            // A write may take only part of the data, so the next one goes on from here.
            at += static_cast<std::size_t>(n);
        }
        // Closing the write end is what tells the program that its input is complete.
        in.Close(1);
    }
    bool tooMuch = false;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(out.End(0), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Tested before appending, so output never grows past the limit. The program is killed so
        // that the wait below does not depend on it finishing.
        if (output->size() + static_cast<std::size_t>(n) > MaxOutputBytes) {
            tooMuch = true;
            ::kill(pid, SIGKILL);
            break;
        }
        output->append(buffer, static_cast<std::size_t>(n));
    }
    out.Close(0);
    int status = 0;
    // Every path after a successful spawn comes through here, so the child is reaped even when its
    // output is rejected. Only an interrupted wait is repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Comes before the signal test, or the kill above would be reported as the program's own end
    // by a signal.
    if (tooMuch) {
        *why = "the plotting program gave more than " + std::to_string(MaxOutputBytes >> 20) + " MiB";
        return false;
    }
    if (WIFSIGNALED(status)) {
        *why = "the plotting program was ended by signal " + std::to_string(WTERMSIG(status));
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = "the plotting program failed (exit status " + std::to_string(WEXITSTATUS(status)) +
               "; its messages are above; it needs Debian's python3-matplotlib)";
        return false;
    }
    return true;
}

struct Picture {
    std::string FileName;
    std::string Bytes;
};

// The frames "NAME LENGTH\n" + LENGTH bytes, each NAME one of the pictures' file names.
bool ReadPictures(const std::string& output, std::vector<Picture>* pictures, std::string* why) {
    // For "det.png 5\nABCDE" the blank is at 7 and the line break at 9; the 5 bytes start at 10
    // and the next frame at 15. Empty output is valid and gives no pictures.
    const std::vector<std::string> allowed = FileNames();
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t end = output.find('\n', at);
        const std::size_t space = output.find(' ', at);
        // A blank beyond the line break belongs to the picture's bytes, so the header has none.
        // The limit of 64 applies to the header line alone.
        if (end == std::string::npos || space == std::string::npos || space > end || end - at > 64) {
            *why = "the plotting program's output is not a list of pictures";
            return false;
        }
        Picture p;
        p.FileName = output.substr(at, space - at);
        const std::string length = output.substr(space + 1, end - space - 1);
        bool known = false;
        // Only an exact name from the list passes, so a name cannot carry a path that leads out of
        // the plot directory.
        for (const std::string& name : allowed) known = known || name == p.FileName;
        if (!known || length.empty() || length.size() > 12 || length.find_first_not_of("0123456789") != std::string::npos) {
            *why = "the plotting program named a picture \"" + p.FileName + "\" that is not one of the run's";
            return false;
        }
        // Cannot throw: the test above leaves 1 to 12 digits, which fit in 64 bits.
        const std::size_t size = std::stoull(length);
        // Compared with what is left, not added to the position, so a huge length cannot wrap. end
        // lies inside output, so the subtraction cannot go below zero.
        if (size > output.size() - end - 1) {
            *why = "the plotting program's picture \"" + p.FileName + "\" is cut short";
            return false;
        }
        p.Bytes = output.substr(end + 1, size);
        pictures->push_back(std::move(p));
        at = end + 1 + size;
    }
    return true;
}

}  // namespace

void CheckPlotDirectory(const std::string& dir) {
    if (dir.empty()) throw UsageError{"option --plots: give a directory"};
    struct stat st {};
    // lstat sees a dangling link as something that exists, so it is refused as not a directory
    // instead of being taken for a path still to be made.
    if (::lstat(dir.c_str(), &st) == 0) {
        if (!IsDirectory(dir)) throw UsageError{"option --plots: \"" + dir + "\" is not a directory"};
        // All 14 names are checked, though a run may draw fewer, because it is not yet known which
        // ones will come back.
        for (const std::string& name : FileNames()) {
            const std::string path = (fs::path(dir) / name).string();
            const std::string problem = OutputPathProblem(path);
            if (!problem.empty()) throw UsageError{"option --plots: cannot write \"" + path + "\": " + problem};
        }
    } else {
        const fs::path parent = fs::path(dir).parent_path();
        // WritePlots makes one level only, so the parent must exist. For "plots" the parent path
        // is empty and stands for the current directory.
        if (!IsDirectory(parent.empty() ? "." : parent.string()))
            throw UsageError{"option --plots: cannot make \"" + dir + "\": its parent is not a directory"};
    }
    const std::string program = PlotProgram();
    if (program.empty() || ::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw UsageError{"option --plots: the plotting program \"" + program +
                         "\" is missing (it is built with the Python module, ZARVIK_PYTHON)"};
    if (::access(ZARVIK_PLOT_PYTHON, X_OK) != 0)
        throw UsageError{std::string("option --plots: cannot run ") + ZARVIK_PLOT_PYTHON + " (Debian's python3)"};
}

int WritePlots(const std::string& dir, const std::string& resultJson, const std::string& plotJson) {
    std::string output, why;
    if (!RunProgram(PlotProgram(), RequestJson(resultJson, plotJson), &output, &why))
        throw OutputFailure{"cannot draw the plots: " + why};
    std::vector<Picture> pictures;
    if (!ReadPictures(output, &pictures, &why)) throw OutputFailure{"cannot draw the plots: " + why};
    // An existing directory is the normal case on a second run, so EEXIST is not an error.
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        throw OutputFailure{"cannot make \"" + dir + "\": " + std::strerror(errno)};
    for (const Picture& p : pictures) {
        const std::string path = (fs::path(dir) / p.FileName).string();
        // A failure here ends the loop, and the pictures written before it stay in the directory.
        if (!WriteBytesAtomically(path, p.Bytes.data(), p.Bytes.size(), &why)) throw OutputFailure{why};
    }
    // A picture of an earlier run that this one has no data for would pass for this run's.
    for (const std::string& name : FileNames()) {
        bool drawn = false;
        for (const Picture& p : pictures) drawn = drawn || p.FileName == name;
        const fs::path path = fs::path(dir) / name;
        std::error_code ec;
        // symlink_status does not follow links, so only a plain file is removed and a link of that
        // name stays. A failed removal is ignored, since the new pictures are already in place.
        if (!drawn && fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
    }
    return static_cast<int>(pictures.size());
}
