#pragma once
// zarvik-cli subcommands. Each cli/cmd_*.cpp registers itself with a static
// CommandRegistration; main() dispatches on the first argument.
//
// Exit codes: 0 success, 2 bad argument or unreadable input (message on stderr).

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

// Thrown by argument parsing; main prints "zarvik-cli: <message>" and exits 2.
struct UsageError {
    std::string Message;
};
