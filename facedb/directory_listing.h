#pragma once
// What a directory holds, by name: the entries the window's directory tree and file lists
// show, and the mount points its drive lists offer. Nothing here opens or reads an entry: a
// FIFO, a device or a file of /proc is listed (or left out) by what the directory says it is,
// never touched, so listing cannot wait on one.
//
// Listing can still wait on the file system itself (a stale network mount answers neither
// the listing nor a stat): callers that must stay responsive list on a thread of their own.

#include <string>
#include <vector>

struct DirectoryEntry {
    std::string Name;
    bool IsDirectory = false;     // a directory, or a symbolic link to one
    bool IsRegularFile = false;   // a plain file, or a symbolic link to one
};

struct DirectoryListing {
    // Sorted by name in byte order; "." and ".." left out. Entries whose kind the directory
    // does not give (a symbolic link, a file system that does not say) are looked up with a
    // stat, which follows the link; a link that leads nowhere is neither kind.
    std::vector<DirectoryEntry> Entries;
    // Why the directory could not be listed ("Permission denied", "No such file or
    // directory", ...); empty when it was.
    std::string Error;
};

// Requires nothing of path. Ensures: no entry is opened; Error says why when path cannot be
// listed (the entries read before a failure are kept).
DirectoryListing ListDirectoryNames(const std::string& path);

// The mount points of this system, from the kernel's mount table, without a stat of any of
// them (a stale mount would not answer one): file systems the kernel keeps for itself (/proc,
// /sys, /dev and the like, under those and under /run) are left out. Sorted, without
// duplicates; empty when the table cannot be read.
std::vector<std::string> MountPoints();

// The mount points in the text of a mount table (the format of /proc/self/mounts, octal
// escapes such as \040 decoded), filtered as MountPoints does.
std::vector<std::string> MountPointsOf(const std::string& table);
