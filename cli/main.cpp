// zarvik-cli: the workbench's research loop without a window.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#ifdef ZARVIK_BASELINES
#include "baselines/opencv_baselines.h"
#endif
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "facedb/temporary_cleanup.h"
#include "workbench/experiment_settings.h"

// The list is built on first use because the CommandRegistration objects of other source files
// fill it before main starts, in an order the language does not fix between files. A plain global
// could be used before its own constructor had run.
std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

namespace {
bool AsksForHelp(int argc, char** argv) {
    // Starts after the command's name and looks at every word, so "-h" counts even where an
    // option's value would stand.
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: zarvik-cli COMMAND [OPTIONS]\n       zarvik-cli --version\n\ncommands:\n");
    // Sorts a copy: the registry keeps its order, and the printed list does not depend on which
    // file registered first.
    auto commands = Commands();
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.Name, b.Name) < 0; });
    for (const Command& c : commands) std::fprintf(out, "  %s\n", c.Usage);
    std::fprintf(out, "\n\"zarvik-cli COMMAND --help\" describes a command's options and lists the items of its lists.\n");
    std::fputs(ExitStatusHelp(), out);
}
}  // namespace

int main(int argc, char** argv) {
#ifdef ZARVIK_BASELINES
    // Before any help text or option lists the methods.
    RegisterOpenCvBaselines();
#endif
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        // Help that was asked for goes to stdout and succeeds; a call without arguments is an
        // error, so the same text goes to stderr with ExitUsage.
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? ExitUsage : ExitSuccess;
    }
    // The version every result names.
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", ProgramVersion());
        return ExitSuccess;
    }
    // Ctrl+C or a kill ends a write without leaving its temporary file behind.
    InstallTemporaryCleanup();
    for (const Command& c : Commands()) {
        if (std::strcmp(c.Name, argv[1]) != 0) continue;
        if (AsksForHelp(argc, argv)) {
            std::fputs(c.Help().c_str(), stdout);
            std::fputs(ExitStatusHelp(), stdout);
            return ExitSuccess;
        }
        try {
            // With no words after the command, argv + 2 equals argv + argc and the vector is
            // empty.
            return c.Run(std::vector<std::string>(argv + 2, argv + argc));
        } catch (const UsageError& e) {
            std::fprintf(stderr, "zarvik-cli %s: %s\n", c.Name, e.Message.c_str());
            return ExitUsage;
        } catch (const RefusedStep& e) {
            std::fprintf(stderr, "zarvik-cli %s: refused: %s\n", c.Name, e.Message.c_str());
            return ExitRefused;
        } catch (const OutputFailure& e) {
            std::fprintf(stderr, "zarvik-cli %s: %s\n", c.Name, e.Message.c_str());
            return ExitOutput;
        } catch (const std::bad_alloc&) {
            // bad_alloc derives from std::exception, so this handler must stay ahead of that one,
            // or running out of memory would exit with ExitUsage.
            std::fprintf(stderr, "zarvik-cli %s: out of memory\n", c.Name);
            return ExitInternal;
        } catch (const std::exception& e) {
            // What the library throws here comes from reading what the user named.
            std::fprintf(stderr, "zarvik-cli %s: %s\n", c.Name, e.what());
            return ExitUsage;
        }
    }
    // Reached only when no registered name matched, since a match returns from inside the loop.
    std::fprintf(stderr, "zarvik-cli: unknown command \"%s\"\n", argv[1]);
    PrintUsage(stderr);
    return ExitUsage;
}
