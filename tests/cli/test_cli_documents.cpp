// The README and the user guide against the program: every command zarvik-cli lists is
// named in both, so a new command cannot go undocumented.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

fs::path SourceRoot() { return ZARVIK_SOURCE_DIR; }

// The first word of each indented line under "commands:" in the usage text.
std::vector<std::string> ListedCommands(const std::string& usage) {
    std::vector<std::string> names;
    std::istringstream lines(usage);
    std::string line;
    bool inList = false;
    while (std::getline(lines, line)) {
        if (line == "commands:") {
            inList = true;
            continue;
        }
        if (!inList) continue;
        if (line.rfind("  ", 0) != 0) break;
        const std::size_t begin = line.find_first_not_of(' ');
        names.push_back(line.substr(begin, line.find(' ', begin) - begin));
    }
    return names;
}

TEST(Documents, NameEveryCommandTheToolLists) {
    const zarvik_test::CliResult r = zarvik_test::RunCli({});
    const std::vector<std::string> commands = ListedCommands(r.Out + r.Err);
    ASSERT_GE(commands.size(), 6u) << r.Out << r.Err;
    const std::string readme = zarvik_test::ReadWholeFile(SourceRoot() / "README.md");
    const std::string guide = zarvik_test::ReadWholeFile(SourceRoot() / "Description" / "Description.htm");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(guide.empty());
    // The guide's section on zarvik-cli, whose synopsis has a line per command.
    const std::size_t from = guide.find("id=\"cli\"");
    ASSERT_NE(from, std::string::npos);
    const std::string section = guide.substr(from, guide.find("<h2", from) - from);
    for (const std::string& command : commands) {
        EXPECT_NE(readme.find("`" + command + "`"), std::string::npos) << "README.md does not name " << command;
        EXPECT_NE(section.find("zarvik-cli " + command + " "), std::string::npos)
            << "the synopsis of Description.htm lacks " << command;
    }
}

}  // namespace
