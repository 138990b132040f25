/*
 * Opens the path once, judges the kind of file from the open descriptor, then gathers the content
 * in a local string that is moved into *text only after the read has reached the end.
 */
#include "facedb/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Whole megabytes read as such, other limits in bytes: 67108864 gives "64 MB", 1000 gives "1000
// bytes".
std::string SizeText(std::size_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

bool ReadTextFile(const std::string& path, std::size_t limit, std::string* text, std::string* why) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the check below
    // can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    // Asking the descriptor rather than the path ensures that the file checked is the file read,
    // even if the name is replaced in between.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *why = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        const std::string kind = KindOf(st.st_mode);
        *why = kind == "not a regular file" ? "it is not a regular file" : "it is " + kind + ", not a regular file";
        ::close(fd);
        return false;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal arrived before any byte was read; nothing is lost by trying again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        // The size the file had when opened is no bound: it may grow while it is read.
        if (content.size() + static_cast<std::size_t>(n) > limit) {
            *why = "it holds more than " + SizeText(limit);
            ::close(fd);
            return false;
        }
        // A file of exactly limit bytes still gets here.
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    *text = std::move(content);
    return true;
}
