// The same kind of failure gives the same exit code whichever command meets it: a table of
// command x failure kind. Every failure says why on stderr and prints no figure on stdout.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "cli_fixtures.h"
#include "test_support.h"

namespace {

using namespace zarvik_test;

struct ExitCase {
    const char* Name;                 // command and failure kind
    std::vector<std::string> Args;    // "@" begins a path in the case's directory
    int Code;
    const char* Says;                 // on stderr
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.Name; }

// Texts that only a result prints: a summary line, a vector length, a database report, a
// written file.
const char* const Figures[] = {"total err", "length ", " classes, ", "wrote "};

class CliExitCodes : public ::testing::TestWithParam<ExitCase> {};

TEST_P(CliExitCodes, SameFailureSameCode) {
    TempDir dir("zarvik-cli-exit");
    // db: 4 persons x 4 PGM faces; file.txt: not a directory; out: an existing directory;
    // tree: a copy whose first image's name is taken by a FIFO.
    SyntheticDatabase(dir);
    WriteText(dir / "file.txt", "x");
    dir.MakeDir("out");
    ASSERT_EQ(RunCli({"synth", "--out", (dir / "tree").string(), "--persons", "1", "--images", "2"}).ExitCode, 0);
    fs::remove(dir / "tree" / "s1" / "1.pgm");
    ASSERT_EQ(::mkfifo((dir / "tree" / "s1" / "1.pgm").c_str(), 0644), 0);

    std::vector<std::string> args;
    for (const std::string& a : GetParam().Args) args.push_back(!a.empty() && a[0] == '@' ? dir.Str() + a.substr(1) : a);
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.ExitCode, GetParam().Code) << r.Err;
    EXPECT_NE(r.Err.find(GetParam().Says), std::string::npos) << r.Err;
    for (const char* figure : Figures) EXPECT_EQ(r.Out.find(figure), std::string::npos) << r.Out;
    EXPECT_TRUE(fs::is_fifo(dir / "tree" / "s1" / "1.pgm"));
}

// "fourier re" computes no vectors; blocks of 30 do not fit the 11 x 14 images of scale 1/8.
const char* const NoVectors = "the input type \"fourier re\" is not provided";
const char* const NoBlocks = "the block size must lie in 1..32 and fit the image, found 30";
const char* const NoFaces = "no face images of kind \"faces_4 straight\" found in";
const char* const NoMask = "option --kind: the kind \"faces_4\" has no file mask or image size";

const ExitCase ExitCases[] = {
    // A bad option value or an unknown option: 2.
    {"InfoBadValue", {"info", "--db", "@/db", "--seed", "x1"}, 2, "option --seed"},
    {"InputsBadValue", {"inputs", "--db", "@/db", "--input", "0", "--block", "0"}, 2, "option --block"},
    {"ExperimentBadValue", {"experiment", "--db", "@/db", "--block", "0"}, 2, "option --block"},
    {"SynthBadValue", {"synth", "--out", "@/new", "--persons", "0"}, 2, "option --persons"},
    {"SweepBadValue", {"sweep", "--seeds", "x"}, 2, "option --seeds"},
    {"NormalizeUnknownOption", {"normalize", "--db", "@/db", "--bogus"}, 2, "--bogus"},
    // A split that would teach nothing, a seed run twice: 2.
    {"ExperimentCustomSplit", {"experiment", "--db", "@/db", "--split", "custom"}, 2,
     "option --split: \"custom\" keeps the marks set by hand"},
    {"SweepCustomSplitInAGrid", {"sweep", "--seeds", "1", "--db", "@/db", "--grid", "split=100/50,custom"}, 2,
     "option --split: \"custom\""},
    {"SweepSeedTwice", {"sweep", "--seeds", "1-3,2", "--db", "@/db"}, 2, "option --seeds: seed 2 is given twice"},
    // A database directory that is not there: 2.
    {"InfoNoDirectory", {"info", "--db", "@/none"}, 2, "no such directory"},
    {"InputsNoDirectory", {"inputs", "--db", "@/none", "--input", "0"}, 2, "no such directory"},
    {"ExperimentNoDirectory", {"experiment", "--db", "@/none"}, 2, "no such directory"},
    {"NormalizeNoDirectory", {"normalize", "--db", "@/none"}, 2, "no such directory"},
    {"SweepNoDirectory", {"sweep", "--seeds", "1-2", "--db", "@/none"}, 2, "no such directory"},
    // A kind that names no files: 2.
    {"InfoKindWithoutFiles", {"info", "--db", "@/db", "--kind", "faces_4"}, 2, NoMask},
    {"InputsKindWithoutFiles", {"inputs", "--db", "@/db", "--kind", "faces_4", "--input", "0"}, 2, NoMask},
    {"ExperimentKindWithoutFiles", {"experiment", "--db", "@/db", "--kind", "faces_4"}, 2, NoMask},
    {"SweepKindWithoutFiles", {"sweep", "--seeds", "1-2", "--db", "@/db", "--kind", "faces_4"}, 2, NoMask},
    // A directory that holds no face of the kind asked for: 2.
    {"InfoNoFaces", {"info", "--db", "@/db", "--kind", "faces_4 straight"}, 2, NoFaces},
    {"InputsNoFaces", {"inputs", "--db", "@/db", "--kind", "faces_4 straight", "--input", "0"}, 2, NoFaces},
    {"ExperimentNoFaces", {"experiment", "--db", "@/db", "--kind", "faces_4 straight"}, 2, NoFaces},
    {"SweepNoFaces", {"sweep", "--seeds", "1-2", "--db", "@/db", "--kind", "faces_4 straight"}, 2, NoFaces},
    {"NormalizeNoBitmaps", {"normalize", "--db", "@/db"}, 2, "no bitmap to normalize"},
    // An input type without vectors: 2, with or without an output file.
    {"InputsNoVectors", {"inputs", "--db", "@/db", "--input", "fourier re"}, 2, NoVectors},
    {"InputsNoVectorsToAFile", {"inputs", "--db", "@/db", "--input", "fourier re", "--out", "@/v.csv"}, 2, NoVectors},
    {"ExperimentNoVectors", {"experiment", "--db", "@/db", "--input", "fourier re"}, 2, NoVectors},
    {"SweepNoVectors", {"sweep", "--seeds", "1-2", "--db", "@/db", "--input", "fourier re"}, 2, NoVectors},
    // An input computation the window refuses: 3, with or without an output file.
    {"InputsRefused", {"inputs", "--db", "@/db", "--scale", "1/8", "--input", "cosine block part", "--block", "30"},
     3, NoBlocks},
    {"InputsRefusedToAFile",
     {"inputs", "--db", "@/db", "--scale", "1/8", "--input", "cosine block part", "--block", "30", "--out", "@/v.csv"},
     3, NoBlocks},
    {"ExperimentRefused",
     {"experiment", "--db", "@/db", "--scale", "1/8", "--input", "cosine block part", "--block", "30"}, 3, NoBlocks},
    {"SweepRefused",
     {"sweep", "--seeds", "1", "--db", "@/db", "--scale", "1/8", "--input", "cosine block part", "--block", "30"}, 3,
     NoBlocks},
    // An output that cannot go where it is named, known before any work: 2.
    {"InputsOutputIsADirectory", {"inputs", "--db", "@/db", "--input", "0", "--out", "@/out"}, 2, "it is a directory"},
    {"ExperimentOutputIsADirectory", {"experiment", "--db", "@/db", "--results", "@/out"}, 2, "it is a directory"},
    {"SynthOutputIsAFile", {"synth", "--out", "@/file.txt"}, 2, "not a directory"},
    // An output file that turns out not writable while writing: 4, the FIFO left alone.
    {"SynthImageNameIsAFifo", {"synth", "--out", "@/tree", "--persons", "1", "--images", "2", "--force"}, 4,
     "it is a FIFO"},
};

INSTANTIATE_TEST_SUITE_P(Table, CliExitCodes, ::testing::ValuesIn(ExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.Name); });

// Every command the usage lists answers --help with its options and the exit codes.
TEST(CliHelp, EveryListedCommandHasHelpWithTheExitCodes) {
    const CliResult usage = RunCli({"--help"});
    ASSERT_EQ(usage.ExitCode, 0);
    const std::size_t listStart = usage.Out.find("commands:\n");
    ASSERT_NE(listStart, std::string::npos) << usage.Out;
    std::vector<std::string> commands;
    for (std::size_t at = usage.Out.find("\n  ", listStart); at != std::string::npos && at < usage.Out.find("\n\n", listStart);
         at = usage.Out.find("\n  ", at + 1))
        commands.push_back(usage.Out.substr(at + 3, usage.Out.find(' ', at + 3) - at - 3));
    // import is there when the picture libraries were found; pairs always.
    EXPECT_EQ(commands.size(), ZARVIK_IMPORT ? 8u : 7u) << usage.Out;
    for (const std::string& command : commands) {
        const CliResult r = RunCli({command, "-h"});
        EXPECT_EQ(r.ExitCode, 0) << command;
        EXPECT_EQ(r.Out.rfind("usage: zarvik-cli " + command, 0), 0u) << r.Out;
        EXPECT_NE(r.Out.find("\nExit status:\n  0  success\n"), std::string::npos) << command;
        EXPECT_TRUE(r.Err.empty()) << r.Err;
    }
}

// The help texts and the refusal spell the --input-scale range alike.
TEST(CliHelp, InputScaleRangeIsSpelledOneWay) {
    const CliResult refused = RunCli({"inputs", "--db", ".", "--input", "0", "--input-scale", "1e-9"});
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_NE(refused.Err.find("magnitude 1e-6 to 1e9"), std::string::npos) << refused.Err;
    for (const char* command : {"inputs", "experiment"})
        EXPECT_NE(RunCli({command, "--help"}).Out.find("magnitude 1e-6 to 1e9"), std::string::npos) << command;
}

// synth --help says what --force does.
TEST(CliHelp, SynthDescribesForce) {
    const CliResult r = RunCli({"synth", "--help"});
    EXPECT_NE(r.Out.find("  --force         write into a directory that already holds files"), std::string::npos)
        << r.Out;
}

}  // namespace
