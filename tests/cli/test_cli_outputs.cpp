// What zarvik-cli writes and what it takes in, tried as a careless user or an attacker would:
// output paths that name a FIFO, a directory or a link, a disk that fills up, files of NaN
// weights, option values whose arithmetic is undefined, noise given as a face; and the one
// table of exit codes every command shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cli_fixtures.h"
#include "cli_process.h"
#include "test_support.h"

namespace {

using namespace zarvik_test;

bool IsFifo(const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }
bool IsLink(const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }


struct Experiment {
    TempDir Dir{"zarvik-cli-outputs"};
    std::string Db = SyntheticDatabase(Dir, 4, 4);
    fs::path operator/(const std::string& name) const { return Dir / name; }
    std::vector<std::string> Args(std::vector<std::string> more) const {
        std::vector<std::string> args = {"experiment", "--db", Db, "--loops", "3", "--scale", "1/8"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

const char* const OutputOptions[] = {"--curve", "--roc",    "--results", "--confusion", "--save-net",
                                     "--scores", "--cmc", "--det",     "--per-person"};

enum class Target { Fifo, Directory, Symlink };

class CliOutputPaths : public ::testing::TestWithParam<std::tuple<const char*, Target>> {};

// A FIFO or a directory named as an output is refused at once, before any training, and
// stays what it was; a symbolic link is written through and stays a link.
TEST_P(CliOutputPaths, KeepWhatTheyAre) {
    const auto [option, target] = GetParam();
    Experiment e;
    const fs::path path = e / "out";
    if (target == Target::Fifo) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    if (target == Target::Directory) fs::create_directory(path);
    if (target == Target::Symlink) {
        WriteText(e / "real", "old");
        fs::create_symlink("real", path);
    }
    const CliResult r = RunCli(e.Args({option, path.string()}));
    if (target == Target::Symlink) {
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_TRUE(IsLink(path));
        EXPECT_NE(ReadWholeFile(e / "real"), "old");
        EXPECT_GT(ReadWholeFile(e / "real").size(), 20u);
        return;
    }
    EXPECT_EQ(r.ExitCode, 2) << r.Out << r.Err;
    const char* kind = target == Target::Fifo ? "it is a FIFO, not a regular file" : "it is a directory";
    EXPECT_NE(r.Err.find(std::string("option ") + option + ": cannot write \"" + path.string() + "\": " + kind),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(r.Out.find("Learning all loop"), std::string::npos) << r.Out;
    EXPECT_TRUE(target == Target::Fifo ? IsFifo(path) : fs::is_directory(path));
}

INSTANTIATE_TEST_SUITE_P(OptionsAndTargets, CliOutputPaths,
                         ::testing::Combine(::testing::ValuesIn(OutputOptions),
                                            ::testing::Values(Target::Fifo, Target::Directory, Target::Symlink)),
                         [](const auto& info) {
                             const Target t = std::get<1>(info.param);
                             std::string option = std::get<0>(info.param) + 2;
                             std::replace(option.begin(), option.end(), '-', '_');
                             return option +
                                    (t == Target::Fifo ? "_fifo" : t == Target::Directory ? "_directory" : "_symlink");
                         });

TEST(CliOutputs, TwoOutputsInOneFileAreRefusedBeforeTraining) {
    Experiment e;
    fs::create_symlink("results.csv", e / "same.csv");
    const CliResult r =
        RunCli(e.Args({"--results", (e / "results.csv").string(), "--confusion", (e / "same.csv").string()}));
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find("options --results and --confusion name the same file"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out.find("Learning all loop"), std::string::npos) << r.Out;
    // A method that rejects nothing gives the genuine/impostor curve of its distances.
    const CliResult roc = RunCli(e.Args({"--method", "NPCA + Metric", "--roc", (e / "roc.csv").string(), "--json"}));
    EXPECT_EQ(roc.ExitCode, 0) << roc.Err;
    EXPECT_EQ(ReadWholeFile(e / "roc.csv").rfind("threshold,far,tar\n", 0), 0u);
    EXPECT_NE(roc.Out.find("\"tar_at_far_1_percent\":"), std::string::npos) << roc.Out;
}

// A disk that fills up while the results are written: exit 4, and the file of the last run is
// still there, whole.
TEST(CliOutputs, AFullDiskLeavesTheOldFile) {
    Experiment e;
    const fs::path results = e / "results.csv";
    const std::string old = "the last run's results\n";
    WriteText(results, old);
    // Enough images that the table is over 1 KiB.
    TempDir big("zarvik-cli-outputs-big");
    const std::string db = SyntheticDatabase(big, 6, 10);
    const CliResult r = RunCliAfter(FullDisk, {"experiment", "--db", db, "--loops", "2", "--scale", "1/8",
                                               "--recognize", "all", "--results", results.string()});
    EXPECT_EQ(r.ExitCode, 4) << r.Out;
    EXPECT_NE(r.Out.find("cannot write \"" + results.string() + "\": File too large"), std::string::npos) << r.Out;
    EXPECT_EQ(ReadWholeFile(results), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(e.Dir.Path()), fs::directory_iterator()), 2);   // db, results.csv
}

// Every output option goes through the temporary and the rename: with a disk that takes no
// byte more, each exits 4, names its file and the reason, and leaves the old file as it was,
// with nothing beside it.
class CliOutputOnAFullDisk : public ::testing::TestWithParam<const char*> {};

TEST_P(CliOutputOnAFullDisk, ExitsFourAndKeepsTheOldFile) {
    Experiment e;
    const fs::path out = e.Dir.MakeDir("out");
    const fs::path target = out / "file";
    WriteText(target, "the last run's file\n");
    const std::vector<std::string> args = e.Args({GetParam(), target.string()});
    const CliResult r = RunCliAfter("trap '' XFSZ; ulimit -f 0", args);
    EXPECT_EQ(r.ExitCode, 4) << r.Out;
    EXPECT_NE(r.Out.find("cannot write \"" + target.string() + "\": File too large"), std::string::npos) << r.Out;
    EXPECT_EQ(ReadWholeFile(target), "the last run's file\n");
    EXPECT_EQ(HiddenFilesIn(out), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Options, CliOutputOnAFullDisk, ::testing::ValuesIn(OutputOptions), [](const auto& info) {
    std::string option = info.param + 2;
    std::replace(option.begin(), option.end(), '-', '_');
    return option;
});

// The other commands' outputs, the same way.
TEST(CliOutputs, InputsStatisticsAndSynthOnAFullDiskExitFour) {
    Experiment e;
    const fs::path out = e.Dir.MakeDir("out");
    WriteText(out / "rows.csv", "old\n");
    WriteText(out / "stats.csv", "old\n");
    const struct {
        std::vector<std::string> Args;
        fs::path Kept;
    } cases[] = {
        {{"inputs", "--db", e.Db, "--input", "0", "--out", (out / "rows.csv").string()}, out / "rows.csv"},
        {{"sweep", "--db", e.Db, "--seeds", "1", "--loops", "1", "--csv", "--statistics", (out / "stats.csv").string()},
         out / "stats.csv"},
        {{"synth", "--out", (out / "faces").string(), "--persons", "1", "--images", "1"}, fs::path()},
        {{"info", "--db", e.Db, "--save-train-list", (out / "rows.csv").string()}, out / "rows.csv"},
        {{"info", "--db", e.Db, "--save-test-list", (out / "stats.csv").string()}, out / "stats.csv"},
        {{"pairs", "--db", e.Db, "--folds", "1", "--per-fold", "3", "--out", (out / "rows.csv").string()},
         out / "rows.csv"},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCliAfter("trap '' XFSZ; ulimit -f 0", c.Args);
        EXPECT_EQ(r.ExitCode, 4) << c.Args[0] << ": " << r.Out;
        EXPECT_NE(r.Out.find("File too large"), std::string::npos) << r.Out;
        if (!c.Kept.empty()) {
            EXPECT_EQ(ReadWholeFile(c.Kept), "old\n") << c.Args[0];
        }
    }
    EXPECT_EQ(HiddenFilesIn(out), std::vector<std::string>{});
}

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A network file with one NaN weight and a checksum that fits: refused when it is loaded, with
// the weight named; no recognition runs, no figure is printed.
TEST(CliNonFinite, NanWeightInANetworkFileIsRefused) {
    Experiment e;
    const fs::path net = e / "net.zvn";
    ASSERT_EQ(RunCli(e.Args({"--save-net", net.string()})).ExitCode, 0);
    std::string bytes = ReadWholeFile(net);
    bytes.resize(bytes.size() - 4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(bytes.data() + bytes.size() - 4, &nan, 4);
    const std::uint32_t crc = Crc32(bytes);
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(crc >> (8 * i));
    WriteText(e / "nan.zvn", bytes);

    const CliResult r = RunCli(e.Args({"--load-net", (e / "nan.zvn").string(), "--roc", (e / "roc.csv").string()}));
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_NE(r.Err.find("weight nan is not a finite number"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out.find("total err"), std::string::npos) << r.Out;
    EXPECT_FALSE(fs::exists(e / "roc.csv"));
}

struct UndefinedCase {
    const char* What;
    std::vector<std::string> Args;
    const char* Says;
};

void PrintTo(const UndefinedCase& c, std::ostream* os) { *os << c.What; }

const UndefinedCase UndefinedCases[] = {
    {"gauss_width_minus_one", {"--gauss", "--width", "-1"},
     "option --width: Gauss initialization (--gauss) needs a width above 0"},
    {"gauss_width_zero", {"--width", "0", "--gauss"}, "option --width"},
    {"input_scale_tiny", {"--input-scale", "1e-30"}, "option --input-scale"},
    {"input_scale_denormal", {"--input-scale", "1e-45"}, "option --input-scale"},
    {"input_scale_negative_tiny", {"--input-scale", "-1e-7"}, "option --input-scale"},
};

class CliUndefinedArithmetic : public ::testing::TestWithParam<UndefinedCase> {};

// Options whose values can only make NaN are bad options: exit 2 at once.
TEST_P(CliUndefinedArithmetic, IsABadOption) {
    Experiment e;
    const CliResult r = RunCli(e.Args(GetParam().Args));
    EXPECT_EQ(r.ExitCode, 2) << r.Out << r.Err;
    EXPECT_NE(r.Err.find(GetParam().Says), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
}

INSTANTIATE_TEST_SUITE_P(Values, CliUndefinedArithmetic, ::testing::ValuesIn(UndefinedCases),
                         [](const auto& info) { return std::string(info.param.What); });

TEST(CliNonFinite, SmallestInputScaleAndWidthStillGiveFigures) {
    Experiment e;
    const CliResult r = RunCli(e.Args({"--input-scale", "1e-6", "--gauss", "--width", "1e-6", "--json"}));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // Every person is taught: the open-set figures have no strangers to be measured on, so
    // they alone are null by right (and the settings after the figures, for options not given).
    std::string figures = r.Out.substr(0, r.Out.find(",\"version\":"));
    for (const std::string open : {"\"dir_at_far\":{\"0.01\":null,\"0.1\":null}", "\"hter\":null"}) {
        const std::size_t at = figures.find(open);
        ASSERT_NE(at, std::string::npos) << r.Out;
        figures.erase(at, open.size());
    }
    EXPECT_EQ(figures.find("null"), std::string::npos) << r.Out;
    const CliResult inputs = RunCli({"inputs", "--db", e.Db, "--input", "0", "--input-scale", "1e-9"});
    EXPECT_EQ(inputs.ExitCode, 2);
    EXPECT_NE(inputs.Err.find("option --input-scale"), std::string::npos) << inputs.Err;
}

// Noise named like a face is no face: refused before anything is trained.
TEST(CliUnknown, NoiseIsNoFace) {
    Experiment e;
    std::string noise(20000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteText(e / "noise.pgm", noise);
    ASSERT_EQ(::mkfifo((e / "pipe.pgm").c_str(), 0600), 0);
    const struct {
        std::string Path;
        const char* Says;
    } cases[] = {{(e / "noise.pgm").string(), "it is not a PGM picture"},
                 {(e / "pipe.pgm").string(), "it is not a regular file"},
                 {e.Dir.Str(), "it is a directory"}};
    for (const auto& c : cases) {
        const CliResult r = RunCli(e.Args({"--unknown", c.Path}));
        EXPECT_EQ(r.ExitCode, 2) << c.Path;
        EXPECT_NE(r.Err.find("option --unknown: cannot read \"" + c.Path + "\": " + c.Says), std::string::npos)
            << r.Err;
        EXPECT_EQ(r.Out.find("Learning all loop"), std::string::npos) << r.Out;
        EXPECT_EQ(r.Out.find("recognized as"), std::string::npos) << r.Out;
    }
}

// ---- inputs --out ----

TEST(CliInputsOut, NpyAndItsRowsAreReplacedTogether) {
    Experiment e;
    const fs::path npy = e / "x.npy", rows = e / "x.npy.rows.csv";
    WriteText(npy, "old array");
    WriteText(rows, "old rows");
    const std::vector<std::string> args = {"inputs", "--db", e.Db, "--input", "0", "--scale", "1/8",
                                           "--out", npy.string(), "--format", "npy"};
    // A full disk: neither is touched, exit 4.
    const CliResult full = RunCliAfter(FullDisk, args);
    EXPECT_EQ(full.ExitCode, 4) << full.Out;
    EXPECT_EQ(ReadWholeFile(npy), "old array");
    EXPECT_EQ(ReadWholeFile(rows), "old rows");
    // Written: both new, 16 rows of 11 x 14 values.
    const CliResult r = RunCli(args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::size_t values = 16 * 154 * 4, size = ReadWholeFile(npy).size();
    ASSERT_GT(size, values);
    EXPECT_EQ((size - values) % 64, 0u);   // the header is padded to 64 bytes
    const std::string names = ReadWholeFile(rows);
    EXPECT_EQ(names.rfind("class,sample,training\n", 0), 0u) << names;   // the header, then 16 rows
    EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 1 + 16);
    EXPECT_EQ(std::distance(fs::directory_iterator(e.Dir.Path()), fs::directory_iterator()), 3);
}

TEST(CliInputsOut, NonRegularTargetsAreRefusedBeforeReading) {
    Experiment e;
    ASSERT_EQ(::mkfifo((e / "rows.npy.rows.csv").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((e / "pipe.csv").c_str(), 0600), 0);
    fs::create_directory(e / "dir.csv");
    const struct {
        std::vector<std::string> Out;
        std::string Names;
        const char* Says;
    } cases[] = {{{"--out", (e / "pipe.csv").string()}, (e / "pipe.csv").string(), "it is a FIFO"},
                 {{"--out", (e / "dir.csv").string()}, (e / "dir.csv").string(), "it is a directory"},
                 {{"--out", (e / "rows.npy").string(), "--format", "npy"}, (e / "rows.npy.rows.csv").string(),
                  "it is a FIFO"}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"inputs", "--db", e.Db, "--input", "0"};
        args.insert(args.end(), c.Out.begin(), c.Out.end());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.ExitCode, 2) << r.Out;
        EXPECT_NE(r.Err.find("option --out: cannot write \"" + c.Names + "\": " + c.Says), std::string::npos) << r.Err;
    }
    EXPECT_TRUE(IsFifo(e / "pipe.csv"));
    EXPECT_TRUE(IsFifo(e / "rows.npy.rows.csv"));
    EXPECT_FALSE(fs::exists(e / "rows.npy"));
    // Through a link, the linked file gets the rows.
    fs::create_symlink("real.csv", e / "link.csv");
    const CliResult linked = RunCli({"inputs", "--db", e.Db, "--input", "0", "--out", (e / "link.csv").string()});
    ASSERT_EQ(linked.ExitCode, 0) << linked.Err;
    EXPECT_TRUE(IsLink(e / "link.csv"));
    EXPECT_NE(ReadWholeFile(e / "real.csv").find("\ns1,1.pgm,"), std::string::npos);
}

// ---- sweep ----

// A worker killed by a signal is reported by the signal's name (here the file-size signal,
// raised when the worker writes its report).
TEST(CliSweep, AWorkerKilledByASignalIsNamed) {
    Experiment e;
    const CliResult r =
        RunCliAfter("ulimit -f 0", {"sweep", "--db", e.Db, "--seeds", "1", "--loops", "1", "--jobs", "1"});
    EXPECT_EQ(r.ExitCode, 3) << r.Out;
    EXPECT_NE(r.Out.find("seed 1: killed by SIGXFSZ (File size limit exceeded)"), std::string::npos) << r.Out;
}

// Workers of a sweep side by side each write their own whole file, and nothing else is left
// beside them (no temporary of a worker).
TEST(CliSweep, WorkersLeaveOneWholeFileEach) {
    Experiment e;
    const CliResult r = RunCli({"sweep", "--db", e.Db, "--seeds", "1-6", "--jobs", "3", "--loops", "1", "--scale",
                                "1/8", "--results", (e / "results-{seed}.csv").string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    for (int seed = 1; seed <= 6; ++seed) {
        const std::string table = ReadWholeFile(e / ("results-" + std::to_string(seed) + ".csv"));
        EXPECT_EQ(table.rfind("class,sample,winner,", 0), 0u) << table;
        EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1 + 8) << table;   // 4 persons x 2 test images
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(e.Dir.Path()), fs::directory_iterator()), 1 + 6);   // db, tables
}

// ---- one table of exit codes ----

class CliExitTable : public ::testing::TestWithParam<const char*> {};

TEST_P(CliExitTable, EveryHelpShowsIt) {
    const CliResult r = RunCli({GetParam(), "--help"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out.rfind(std::string("usage: zarvik-cli ") + GetParam(), 0), 0u) << r.Out;
    for (const char* line : {"Exit status:\n", "  0  success\n", "  2  bad options", "  3  a step of the work",
                             "  4  an output file could not be written"})
        EXPECT_NE(r.Out.find(line), std::string::npos) << GetParam() << " lacks " << line;
}

INSTANTIATE_TEST_SUITE_P(Commands, CliExitTable,
                         ::testing::Values("info", "inputs", "synth", "experiment", "sweep", "normalize"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
