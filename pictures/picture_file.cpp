#include "pictures/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "facedb/output_file.h"

namespace {

std::string OpenFailure(int error) {
    if (error == ELOOP) return "it is a loop of symbolic links";
    if (error == ENOENT) return "it does not exist (a dangling symbolic link?)";
    return std::string("cannot be opened: ") + std::strerror(error);
}

// Reads up to limit bytes of a regular file; a file above limit is refused when
// tooLargeRefused (the whole file is wanted), else cut to its head.
std::string Read(const std::string& path, std::size_t limit, bool tooLargeRefused, std::vector<unsigned char>& bytes) {
    bytes.clear();
    // O_NONBLOCK: opening a FIFO with no writer would wait for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenFailure(errno);
    struct stat info {};
    std::string problem;
    if (::fstat(fd, &info) != 0) problem = std::string("cannot be read: ") + std::strerror(errno);
    else if (!S_ISREG(info.st_mode)) problem = NotRegularText(info.st_mode);
    else if (info.st_size == 0) problem = "it is empty";
    else if (tooLargeRefused && static_cast<unsigned long long>(info.st_size) > limit)
        problem = "it is larger than " + std::to_string(limit >> 20) + " MiB";
    if (problem.empty()) {
        const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(info.st_size), limit);
        bytes.resize(want);
        std::size_t done = 0;
        while (done < want) {
            const ssize_t n = ::read(fd, bytes.data() + done, want - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = std::string("cannot be read: ") + std::strerror(errno);
                break;
            }
            if (n == 0) break;   // the file shrank while it was read
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
        if (problem.empty() && done == 0) problem = "it is empty";
    }
    ::close(fd);
    if (!problem.empty()) bytes.clear();
    return problem;
}

}  // namespace

std::string ReadPictureFile(const std::string& path, std::vector<unsigned char>& bytes, std::size_t limit) {
    return Read(path, limit, true, bytes);
}

std::string ReadPictureFileHead(const std::string& path, std::size_t count, std::vector<unsigned char>& bytes) {
    return Read(path, count, false, bytes);
}
