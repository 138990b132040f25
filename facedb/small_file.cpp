/*
 * Reads a small regular file whole, refusing others by type and size before reading a byte.
 * ReadSmallFileWithin runs the reader it is given on a detached thread and waits for a limited
 * time; both sides share a Pending record, guarded by its mutex, which lives until the last of
 * them lets go.
 */
#include "facedb/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

SmallFile ReadSmallFile(const std::string& path, std::size_t maxBytes) {
    SmallFile file;
    // O_NONBLOCK makes opening a FIFO without a writer return at once, so the type check below is
    // reached. Checking the open descriptor, not the path, means the file judged is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        file.Error = std::strerror(errno);
        return file;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        file.Error = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        file.Error = "it is a directory, not a picture file";
    } else if (!S_ISREG(st.st_mode)) {
        // A device would give endless bytes, a FIFO none until someone writes.
        file.Error = "it is not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        file.Error = "it is larger than " + std::to_string(maxBytes) + " bytes";
        file.TooLarge = true;
    } else {
        file.Bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // The size may change under the read: what is there up to the size first seen.
        while (done < file.Bytes.size()) {
            const ssize_t got = ::read(fd, file.Bytes.data() + done, file.Bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                file.Error = std::strerror(errno);
                file.Bytes.clear();
                break;
            }
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        // A file that shrank during the read leaves done below the size first seen; the zeros
        // after it are cut off.
        if (file.Error.empty()) file.Bytes.resize(done);
    }
    ::close(fd);
    return file;
}

SmallFile ReadSmallFileWithin(const std::string& path, std::size_t maxBytes, std::chrono::milliseconds wait,
                              const SmallFileReader& read) {
    // Shared with the reading thread, which may outlive this call when the file system hangs.
    struct Pending {
        std::mutex Lock;
        std::condition_variable Answered;
        bool Done = false;
        SmallFile Result;
    };
    auto pending = std::make_shared<Pending>();
    std::thread([pending, read, path, maxBytes] {
        SmallFile result = read(path, maxBytes);
        const std::lock_guard<std::mutex> lock(pending->Lock);
        pending->Result = std::move(result);
        pending->Done = true;
        pending->Answered.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(pending->Lock);
    // The predicate also catches an answer stored before the wait began, and ignores spurious
    // wake-ups.
    if (pending->Answered.wait_for(lock, wait, [&] { return pending->Done; })) return std::move(pending->Result);
    SmallFile late;
    // 300 ms counts as 0 whole seconds and is reported as 1; 2500 ms is reported as 2.
    const long long seconds = std::max<long long>(1, std::chrono::duration_cast<std::chrono::seconds>(wait).count());
    late.Error = "it did not answer within " + std::to_string(seconds) + " s";
    return late;
}
