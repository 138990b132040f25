#pragma once
// The exit codes of every zarvik-cli command, and the text that lists them in each command's
// --help. One table for all commands, so that a script can tell the outcomes apart the same
// way whatever it runs.

enum CliExit : int {
    ExitSuccess = 0,   // the work was done
    ExitInternal = 1,  // the program ran out of memory
    ExitUsage = 2,     // bad options or unreadable input: nothing was done
    ExitRefused = 3,   // a step of the work was refused or failed: no figures were printed
    ExitOutput = 4,    // an output file could not be written; a file it would replace is kept
};

// "Exit status:" and one line per code, ending in a line break.
inline const char* ExitStatusHelp() {
    return "\nExit status:\n"
           "  0  success\n"
           "  1  the program ran out of memory\n"
           "  2  bad options or unreadable input; nothing was done (the reason on stderr)\n"
           "  3  a step of the work was refused or failed; no figures are printed (the reason on stderr)\n"
           "  4  an output file could not be written; the file it would replace is left as it was\n";
}
