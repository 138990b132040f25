#pragma once
// zarvik-cli subcommands. Each cli/cmd_*.cpp registers itself with a static
// CommandRegistration; main() dispatches on the first argument.
//
// Exit codes: the table in cli/exit_codes.h, which every command's --help prints.

#include <string>
#include <vector>

struct Command {
    const char* Name;
    const char* Usage;   // one line, shown by "zarvik-cli --help"
    int (*Run)(const std::vector<std::string>& args);   // args after the command name
};

std::vector<Command>& Commands();

struct CommandRegistration {
    explicit CommandRegistration(const Command& command) { Commands().push_back(command); }
};

// The text "zarvik-cli COMMAND --help" prints; main() answers --help or -h anywhere after a
// command that has one, before the command parses its options.
struct CommandHelp {
    const char* Name;
    std::string (*Text)();
};

std::vector<CommandHelp>& HelpTexts();

struct HelpRegistration {
    explicit HelpRegistration(const CommandHelp& help) { HelpTexts().push_back(help); }
};

// Thrown by argument parsing; main prints "zarvik-cli COMMAND: <message>" and exits 2.
struct UsageError {
    std::string Message;
};

// Thrown when an output file cannot be written; main prints the message and exits 4.
struct OutputFailure {
    std::string Message;
};
