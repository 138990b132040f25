#pragma once
// Writing an output file whole or not at all, and never over something that is not a file.
//
// The bytes go to a temporary file in the target's directory, are flushed and synced to the
// disk, and only then is the temporary renamed over the target. A write that fails (a full
// disk, a file-size limit) or a process killed before the rename leaves the old file as it was.
//
// The temporary has no name while it is written (O_TMPFILE), so a process killed even by
// SIGKILL leaves nothing behind; it is given a unique hidden name beside the target,
// ".NAME.XXXXXX", only for the rename (so two processes writing the same target, or a user's
// own "results.csv.part", never meet). Where the file system has no unnamed files the
// temporary has that name from the start; it is listed (temporary_cleanup.h) so that a program
// that installed the cleanup handlers removes it when SIGINT, SIGTERM or SIGHUP ends it.
//
// The target is the path with its symbolic links followed, as the shell's ">" follows them: a
// link stays a link and its target gets the new content (a dangling link names the file that
// is created). As the kernel does, a link in a sticky, world-writable directory is followed
// only when it is the writer's own or the directory owner's. A target that exists and is not
// a regular file (a FIFO, a device, a directory, a socket) is refused: renaming over it would
// replace it by a plain file.

#include <cstddef>
#include <string>

// "" when path can be written as an output file now; otherwise the reason, e.g. "it is a
// FIFO, not a regular file" or "its directory \"/x\" does not exist". Used to refuse an output
// path before a long run rather than after it.
std::string OutputPathProblem(const std::string& path);

// What a file of this st_mode that is not a regular one is, for a refusal: "it is a FIFO, not a
// regular file" (a directory, a device, a socket, something other than a file).
std::string NotRegularText(unsigned mode);

// Whether writing a and writing b would write the same file (links followed).
bool SameOutputFile(const std::string& a, const std::string& b);

// One output file being written. Requires: Open before Write; Commit at most once.
// Ensures: until Commit succeeds the target is untouched; a file that is not committed (a
// failure, or the object going away) leaves no temporary behind.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Checks the target (see OutputPathProblem) and creates the temporary beside it. False,
    // with error "cannot write \"path\": why", when that is not possible.
    bool Open(const std::string& path, std::string* error);
    // Appends bytes; false once a write has failed (Commit then reports why).
    bool Write(const void* data, std::size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    // Flushes and syncs the temporary, gives it the permissions (and owner, where allowed) of
    // the file it replaces, or those a new file gets, and renames it over the target. False,
    // with error, when any of that fails; the target is then untouched.
    bool Commit(std::string* error);

    // The file the content goes to: the path given, its symbolic links followed.
    const std::string& Target() const { return target_; }

    // Commits two files that belong together (an array and the list of its rows): both are
    // written and synced and both targets checked first; then second is renamed over its
    // target and first over its own right after it, with SIGINT and SIGTERM held off until
    // both are done. A failure or a kill before the renames leaves both old files whole; no
    // old file is ever removed first. Only a SIGKILL (or a power cut) in the instant between
    // the two renames leaves second new beside first old, and first's old file whole.
    static bool CommitPair(OutputFile& first, OutputFile& second, std::string* error);

private:
    bool Fail(const std::string& why, std::string* error);
    bool Finish(std::string* error);           // flush, sync, permissions (a named file closed)
    bool TargetStillFits(std::string* error);  // nothing but a regular file took the name
    bool Name(std::string* error);             // an unnamed temporary linked under its name
    bool Rename(std::string* error);           // the rename over the target
    void SyncDirectory() const;
    void Discard();

    std::string path_;      // as given, for messages
    std::string target_;
    std::string temp_;      // the temporary's name; empty while it has none
    int fd_ = -1;
    int writeErrno_ = 0;    // the first failed write's errno
    int listed_ = -1;       // the temporary's slot in the cleanup list
    bool replaces_ = false; // the target existed when the file was opened
    unsigned mode_ = 0;     // permissions for the new file
    unsigned uid_ = 0, gid_ = 0;
};

// Writes a whole file through an OutputFile. Returns false, with error naming the path and the
// reason, when the file cannot be written; the target is untouched and no temporary is left.
bool WriteTextFileAtomically(const std::string& path, const std::string& text, std::string* error);
bool WriteBytesAtomically(const std::string& path, const void* data, std::size_t size, std::string* error);

// A CSV field: the text as it is, or quoted (inner quotes doubled) when it holds a comma, a
// quote or a line break.
std::string CsvField(const std::string& text);
