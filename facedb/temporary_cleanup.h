#pragma once
// Named temporary files that must not outlive the process that writes them.
//
// An output file is written under no name at all where the file system allows it (see
// output_file.h), so even a process killed with SIGKILL leaves nothing behind. What still
// has a name for a moment (the instant between giving the finished file a name and renaming
// it over its target), or everywhere on a file system without unnamed files, is listed here.
// A program that installs the handlers (zarvik-cli, the window) removes every listed name
// when SIGINT, SIGTERM or SIGHUP ends it, and then ends by that signal as it would have.
//
// Only the listing and the removal are async-signal-safe; the table is fixed in size, so
// nothing is allocated on either path. A name that does not fit is simply not listed.

#include <string>

// Lists a temporary's name. Returns its slot for UnlistTemporary, or -1 when it could not be
// listed (the table is full, the name too long).
int ListTemporary(const std::string& path);
// Takes a name off the list (the file was renamed or removed). -1 is ignored.
void UnlistTemporary(int slot);

// Removes every listed temporary. Async-signal-safe.
void RemoveListedTemporaries();

// While one is alive, a terminating signal caught by the handlers waits until the last one
// ends, so that a step made of several renames (a pair of files) is not cut in two by SIGINT
// or SIGTERM. Holds nothing when the handlers are not installed.
class TerminationDeferred {
public:
    TerminationDeferred();
    ~TerminationDeferred();
    TerminationDeferred(const TerminationDeferred&) = delete;
    TerminationDeferred& operator=(const TerminationDeferred&) = delete;
};

// Installs the handlers for SIGINT, SIGTERM and SIGHUP; a signal the process ignores (a job
// started in the background with SIGINT ignored, nohup) stays ignored. Before the temporaries
// are removed the handler calls `before` (when set) with the signal, e.g. to end child
// processes first; it must be async-signal-safe.
void InstallTemporaryCleanup(void (*before)(int signal) = nullptr);
// Replaces the function called before the removal (nullptr: none); a forked child that is
// not to act as its parent does sets it anew.
void SetTerminationHook(void (*before)(int signal));
