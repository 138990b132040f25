#pragma once
// Reading one small regular file whole, bounded in size and in time: the pictures a user
// picks to open from anywhere (an outside image), which may lie on a file system that does
// not answer (a stale network mount, a hung FUSE file system). A FIFO, a device or a
// directory is refused before anything is read, so nothing waits on one.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct SmallFile {
    std::vector<unsigned char> Bytes;
    // Why nothing was read ("" when Bytes holds the whole file): the system's text for a
    // file that cannot be opened, "it is a directory, not a picture file", "it is not a
    // regular file", "it is larger than N bytes", "it did not answer within N s".
    std::string Error;
    bool TooLarge = false;   // refused for its size alone
};

// Opened without waiting (a FIFO cannot hold the caller) and read only when it is a regular
// file of at most maxBytes.
SmallFile ReadSmallFile(const std::string& path, std::size_t maxBytes);

using SmallFileReader = std::function<SmallFile(const std::string& path, std::size_t maxBytes)>;

// read(path, maxBytes) on a thread of its own, waited for at most `wait`. When it has not
// answered by then, Error says "it did not answer within N s" (N the wait in whole seconds,
// at least 1) and the read is left to end on its own, its result dropped.
// Requires: read may run after this returns (it is copied) and touches nothing of the caller.
SmallFile ReadSmallFileWithin(const std::string& path, std::size_t maxBytes, std::chrono::milliseconds wait,
                              const SmallFileReader& read = ReadSmallFile);
