#include "facedb/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "facedb/temporary_cleanup.h"

namespace {

constexpr int MaxLinkHops = 40;   // as the kernel's own limit for a path

// "a.csv" gives ".", "/a.csv" gives "/" and "out/a.csv" gives "out", so the result can always be
// opened as a directory name.
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The permissions a new file gets from the process's umask (read without changing it).
mode_t NewFileMode() {
    // The umask call can only read the mask by setting it, which would briefly affect files made
    // by other threads. The status line holds it in octal: 0022 gives 0666 & ~0022 = 0644.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0644;
}

// ".NAME.XXXXXX" beside the target: hidden, on the same file system, so the rename is atomic.
// A very long name is cut so the temporary's name still fits.
std::string TemporaryPattern(const std::string& target) {
    return DirectoryOf(target) + "/." + BaseOf(target).substr(0, 200) + ".XXXXXX";
}

// Fills the pattern's six X with letters and digits no other call of this process repeats.
void FillPattern(std::string& name) {
    static std::atomic<unsigned long long> counter{0};
    constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned long long bits = static_cast<unsigned long long>(
                                  std::chrono::steady_clock::now().time_since_epoch().count()) ^
                              (static_cast<unsigned long long>(::getpid()) << 40) ^ (counter++ * 0x9E3779B97F4A7C15ull);
    bits ^= bits >> 29;
    bits *= 0xBF58476D1CE4E5B9ull;
    bits ^= bits >> 32;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
        name[i] = Letters[bits % 62];
        bits /= 62;
    }
}

// An unnamed file in dir (O_TMPFILE), or -1 where the file system or the kernel has none, or
// where it could not be given a name later (no /proc to reach it by).
int UnnamedFile(const std::string& dir) {
#ifdef O_TMPFILE
    if (::access("/proc/self/fd", X_OK) != 0) return -1;
    return ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    (void)dir;
    return -1;
#endif
}

// The kernel follows no symbolic link that sits in a sticky, world-writable directory (/tmp)
// unless the link belongs to the follower or to the directory's owner (fs.protected_symlinks):
// anyone may plant a link there, and one to /etc/passwd would have a root user's output
// written over it. The links are followed here, not by the kernel, so the rule is kept here.
// "" when the link at `path`, of status `link`, may be followed.
std::string UnfollowableLink(const std::string& path, const struct stat& link) {
    const std::string dir = DirectoryOf(path);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return "";
    const bool shared = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
    if (!shared || link.st_uid == ::geteuid() || link.st_uid == st.st_uid) return "";
    return "it is a symbolic link in the sticky, world-writable directory \"" + dir +
           "\" that belongs to another user; such a link is not followed";
}

// What writing a path would replace: the path with its symbolic links followed (Target);
// Exists tells whether that file is there, Status then describes it.
struct Resolved {
    std::string Target;
    bool Exists = false;
    struct stat Status {};
};

// False, with why, when the links cannot be followed.
bool Resolve(const std::string& path, Resolved& r, std::string& why) {
    if (path.empty()) {
        why = "no file name";
        return false;
    }
    if (path.back() == '/') {
        why = "the name ends in \"/\", a directory's name";
        return false;
    }
    std::string p = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                why = std::strerror(errno);
                return false;
            }
            r.Target = p;
            r.Exists = false;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            r.Target = p;
            r.Exists = true;
            r.Status = st;
            return true;
        }
        if (hops >= MaxLinkHops) {
            why = "too many levels of symbolic links";
            return false;
        }
        if (const std::string refusal = UnfollowableLink(p, st); !refusal.empty()) {
            why = refusal;
            return false;
        }
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size() - 1);
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "an empty symbolic link";
            return false;
        }
        const std::string to(link.data(), static_cast<std::size_t>(n));
        p = to[0] == '/' ? to : DirectoryOf(p) + "/" + to;
    }
}

// "" when the resolved target can be replaced or created; otherwise why not.
std::string TargetProblem(const Resolved& r) {
    if (r.Exists && !S_ISREG(r.Status.st_mode)) return NotRegularText(r.Status.st_mode);
    const std::string dir = DirectoryOf(r.Target);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0)
        return "its directory \"" + dir + "\" cannot be reached: " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "\"" + dir + "\" is not a directory";
    // Creating the temporary and renaming it need write and search permission on the directory,
    // not on the old file.
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return "its directory \"" + dir + "\" is not writable: " + std::strerror(errno);
    return "";
}

}  // namespace

std::string NotRegularText(unsigned mode) {
    const char* what = "something other than a file";
    if (S_ISDIR(mode)) what = "a directory";
    else if (S_ISFIFO(mode)) what = "a FIFO";
    else if (S_ISCHR(mode) || S_ISBLK(mode)) what = "a device";
    else if (S_ISSOCK(mode)) what = "a socket";
    return std::string("it is ") + what + ", not a regular file";
}

std::string OutputPathProblem(const std::string& path) {
    Resolved r;
    std::string why;
    if (!Resolve(path, r, why)) return why;
    return TargetProblem(r);
}

bool SameOutputFile(const std::string& a, const std::string& b) {
    Resolved ra, rb;
    std::string why;
    if (!Resolve(a, ra, why) || !Resolve(b, rb, why)) return a == b;
    // Device and inode identify an existing file however its path is spelled.
    if (ra.Exists && rb.Exists) return ra.Status.st_dev == rb.Status.st_dev && ra.Status.st_ino == rb.Status.st_ino;
    if (ra.Exists != rb.Exists) return false;
    std::error_code ea, eb;
    // Neither file exists, so there is no inode to compare. The normalized paths decide instead:
    // "/tmp/./a.csv" equals "/tmp/a.csv".
    const std::filesystem::path pa = std::filesystem::weakly_canonical(ra.Target, ea);
    const std::filesystem::path pb = std::filesystem::weakly_canonical(rb.Target, eb);
    return ea || eb ? ra.Target == rb.Target : pa == pb;
}

OutputFile::~OutputFile() { Discard(); }

// Callers pass strerror(errno) as an argument, so the text is copied before Discard's close and
// unlink can change errno. A null error is allowed.
bool OutputFile::Fail(const std::string& why, std::string* error) {
    Discard();
    if (error) *error = "cannot write \"" + path_ + "\": " + why;
    return false;
}

void OutputFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    UnlistTemporary(listed_);
    listed_ = -1;
}

bool OutputFile::Name(std::string* error) {
    if (!temp_.empty()) return true;
    // The finished file gets its temporary name only now, for the rename: killed before this,
    // the process leaves nothing.
    const std::string fdPath = "/proc/self/fd/" + std::to_string(fd_);
    std::string name = TemporaryPattern(target_);
    for (int attempt = 0;; ++attempt) {
        FillPattern(name);
        listed_ = ListTemporary(name);
        if (::linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        const int why = errno;
        UnlistTemporary(listed_);
        listed_ = -1;
        if (why != EEXIST || attempt >= 100) return Fail(std::strerror(why), error);
    }
    temp_ = name;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(std::strerror(errno), error);
    return true;
}

bool OutputFile::Open(const std::string& path, std::string* error) {
    Discard();
    path_ = path;
    writeErrno_ = 0;
    Resolved r;
    std::string why;
    if (!Resolve(path, r, why)) return Fail(why, error);
    why = TargetProblem(r);
    if (!why.empty()) return Fail(why, error);
    target_ = r.Target;
    replaces_ = r.Exists;
    if (r.Exists) {
        mode_ = r.Status.st_mode & 07777;
        uid_ = r.Status.st_uid;
        gid_ = r.Status.st_gid;
    } else {
        mode_ = NewFileMode();
    }
    fd_ = UnnamedFile(DirectoryOf(target_));
    if (fd_ >= 0) return true;
    // Without unnamed files the temporary has its name from the start, and is listed so that
    // SIGINT or SIGTERM removes it.
    std::string name = TemporaryPattern(target_);
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return Fail(std::strerror(errno), error);
    temp_ = name;
    listed_ = ListTemporary(temp_);
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    // After a failure nothing more is appended, so the first errno is kept.
    if (fd_ < 0 || writeErrno_ != 0) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the bytes, and the loop sends the rest. A return of 0
        // counts as an I/O error, otherwise the loop might never end.
        if (n <= 0) {
            writeErrno_ = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::Finish(std::string* error) {
    if (fd_ < 0) return Fail("the file was not opened", error);
    if (writeErrno_ != 0) return Fail(std::strerror(writeErrno_), error);
    if (::fsync(fd_) != 0) return Fail(std::strerror(errno), error);
    // The replaced file's owner matters where we may set it (as root); elsewhere the call
    // fails harmlessly and the file is ours.
    if (replaces_) {
        [[maybe_unused]] const int owned = ::fchown(fd_, static_cast<uid_t>(uid_), static_cast<gid_t>(gid_));
    }
    if (::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) return Fail(std::strerror(errno), error);
    // An unnamed file stays open until Name links it.
    if (temp_.empty()) return true;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(std::strerror(errno), error);
    return true;
}

bool OutputFile::TargetStillFits(std::string* error) {
    // Whatever took the target's name since Open (a FIFO made meanwhile) is not replaced.
    struct stat st;
    if (::lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Fail(NotRegularText(st.st_mode), error);
    return true;
}

bool OutputFile::Rename(std::string* error) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(std::strerror(errno), error);
    temp_.clear();
    UnlistTemporary(listed_);
    listed_ = -1;
    return true;
}

void OutputFile::SyncDirectory() const {
    // The rename itself reaches the disk with its directory.
    const int dir = ::open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool OutputFile::Commit(std::string* error) {
    if (!Finish(error) || !TargetStillFits(error)) return false;
    {
        const TerminationDeferred wholeStep;
        if (!Name(error) || !Rename(error)) return false;
    }
    SyncDirectory();
    return true;
}

bool OutputFile::CommitPair(OutputFile& first, OutputFile& second, std::string* error) {
    auto failBoth = [&](OutputFile& failed) {
        (&failed == &first ? second : first).Discard();
        return false;
    };
    if (!first.Finish(error)) return failBoth(first);
    if (!second.Finish(error)) return failBoth(second);
    if (!first.TargetStillFits(error)) return failBoth(first);
    if (!second.TargetStillFits(error)) return failBoth(second);
    {
        // Both are whole and checked before either target changes, and the two renames follow
        // each other at once, second first. First is named only after second's rename, so a
        // kill between the two leaves no temporary.
        const TerminationDeferred wholeStep;
        if (!second.Name(error)) return failBoth(second);
        if (!second.Rename(error)) return failBoth(second);
        if (!first.Name(error) || !first.Rename(error)) return false;
    }
    first.SyncDirectory();
    if (DirectoryOf(second.target_) != DirectoryOf(first.target_)) second.SyncDirectory();
    return true;
}

bool WriteBytesAtomically(const std::string& path, const void* data, std::size_t size, std::string* error) {
    OutputFile file;
    if (!file.Open(path, error)) return false;
    // The result can be ignored: a failed write makes Commit fail with its errno.
    file.Write(data, size);
    return file.Commit(error);
}

bool WriteTextFileAtomically(const std::string& path, const std::string& text, std::string* error) {
    return WriteBytesAtomically(path, text.data(), text.size(), error);
}

// For example a,"b" becomes "a,""b""".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}
