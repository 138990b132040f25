#pragma once
// zarvik-cli subcommands. Each cli/cmd_NAME.cpp defines the command's help text and its run,
// and registers both with one line at its end:
//
//     const CommandRegistration Registration({"name", "name --db DIR [...]", NameHelp, RunName});
//
// main() dispatches on the first argument. "--help" or "-h" anywhere after a command's name
// prints Help() and then the exit-status table (cli/exit_codes.h), before the command reads
// any option, so a command's own code never looks for them.

#include <string>
#include <vector>

#include "workbench/option_text.h"

struct Command {
    const char* Name;
    const char* Usage;         // one line, shown by "zarvik-cli --help"
    std::string (*Help)();     // "usage: zarvik-cli NAME ..." and the options, ending in a line break
    int (*Run)(const std::vector<std::string>& args);   // args after the command name
};

std::vector<Command>& Commands();

struct CommandRegistration {
    explicit CommandRegistration(const Command& command) { Commands().push_back(command); }
};

// Thrown by argument parsing and by input that cannot be read (a database without faces, a
// file that is not what an option needs); main prints "zarvik-cli COMMAND: <message>" and
// exits ExitUsage.
using UsageError = OptionError;   // the workbench's: the Python module raises the same texts

// Thrown when a step of the work is refused (a database whose pictures need more memory than
// there is); main prints "zarvik-cli COMMAND: refused: <message>" and exits ExitRefused.
struct RefusedStep {
    std::string Message;
};

// Thrown when an output file cannot be written; main prints the message and exits ExitOutput.
struct OutputFailure {
    std::string Message;
};
