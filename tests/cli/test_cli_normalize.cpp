// zarvik-cli normalize: the window's Normalize Face DB without the window, with the real
// libtrelvane.so found beside the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "cli_process.h"
#include "facedb/normalization.h"
#include "test_support.h"

using namespace zarvik_test;

namespace {

// Runs the normalize command as a child program on small picture folders made in temporary
// directories, then judges it by exit code, printed text and the files left beside the sources.
// Folders come from the synth command, from converted PGM faces or from a one-byte dummy. Two
// tests normalize and then hand the same folder to info with kind "own", and one hands it to
// experiment, so the written files are also proved loadable. Order matters within a test, since
// later runs see what earlier ones wrote.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one character after a hit, so overlapping hits count too: "aa" is found
    // twice in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(CliNormalize, SyntheticBmpsAreNormalizedOnceAndLoadAsOwnDatabase) {
    TempDir dir("zarvik-cli-norm");
    const std::string db = (dir / "db").string();
    ASSERT_EQ(RunCli({"synth", "--out", db, "--persons", "3", "--images", "2", "--format", "bmp"}).ExitCode, 0);
    const CliResult first = RunCli({"normalize", "--db", db});
    ASSERT_EQ(first.ExitCode, 0) << first.Err;
    EXPECT_NE(first.Out.find("s1 - 1.bmp\n"), std::string::npos) << first.Out;
    EXPECT_NE(first.Out.find("s3 - 2.bmp\n"), std::string::npos);
    EXPECT_NE(first.Out.find("\nDone: 6 of 6 pictures normalized ("), std::string::npos) << first.Out;
    EXPECT_NE(first.Out.find("; 0 refused, 0 could not be written, 0 normalized already\n"), std::string::npos);
    for (const char* source : {"s1/1.bmp", "s1/2.bmp", "s2/1.bmp", "s2/2.bmp", "s3/1.bmp", "s3/2.bmp"})
        EXPECT_TRUE(NormalizedExists((dir / "db" / source).string(), DefaultNormParams)) << source;

    // The second run sends nothing.
    const CliResult second = RunCli({"normalize", "--db", db});
    ASSERT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_EQ(Count(second.Out, " - "), 0) << second.Out;
    EXPECT_EQ(second.Out, "Nothing to normalize: all 6 pictures are normalized already\n");

    const CliResult own = RunCli({"info", "--db", db, "--kind", "own", "--json"});
    ASSERT_EQ(own.ExitCode, 0) << own.Err;
    EXPECT_NE(own.Out.find("\"classes\":3,\"images\":6"), std::string::npos) << own.Out;
    EXPECT_NE(own.Out.find("\"full_width\":100,\"full_height\":100"), std::string::npos) << own.Out;
}

TEST(CliNormalize, OrlFacesAsBmpRunTheDefaultExperimentAsOwn) {
    ZARVIK_REQUIRE_ORL();
    TempDir dir("zarvik-cli-norm-orl");
    for (const char* person : {"s1", "s2", "s3"}) {
        dir.MakeDir(person);
        for (const char* image : {"1", "2", "3", "4"}) {
            int w = 0, h = 0;
            const std::string pgm = OrlDir() + "/" + person + "/" + image + ".pgm";
            std::vector<unsigned char> grey;
            ASSERT_TRUE(zarvik_test::ReadPgm(pgm, w, h, grey)) << pgm;
            ASSERT_TRUE(WriteBmp(dir / person / (std::string(image) + ".bmp"), w, h, GrayToRgb(grey)));
        }
    }
    const CliResult norm = RunCli({"normalize", "--db", dir.Str()});
    ASSERT_EQ(norm.ExitCode, 0) << norm.Err << norm.Out;
    EXPECT_NE(norm.Out.find("Done: 12 of 12 pictures normalized"), std::string::npos) << norm.Out;
    const CliResult run = RunCli({"experiment", "--db", dir.Str(), "--kind", "own"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("(MLP) total err"), std::string::npos) << run.Out;
}

// The framing options set the output's size and eye places, and with them the names, so a
// framing writes files of its own; a bad value is refused before anything is written.
TEST(CliNormalize, FramingOptionsChooseTheOutputAndItsName) {
    TempDir dir("zarvik-cli-norm-frame");
    const std::string db = (dir / "db").string();
    ASSERT_EQ(RunCli({"synth", "--out", db, "--persons", "2", "--images", "1", "--format", "bmp"}).ExitCode, 0);
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--size", "7x100"}, {"--size", "92y112"}, {"--left-eye", "30"}, {"--ed", "nan"},
          {"--left-eye", "30,abc"}, {"--scale", "nose"}, {"--left-eye", "nan,30"}, {"--left-eye", "30,inf"},
          {"--size", "nan"}, {"--ed", "-inf"}}) {
        std::vector<std::string> args{"normalize", "--db", db};
        args.insert(args.end(), bad.begin(), bad.end());
        const CliResult refused = RunCli(args);
        EXPECT_EQ(refused.ExitCode, 2) << bad[0] << " " << bad[1];
        EXPECT_NE(refused.Err.find(bad[0]), std::string::npos) << refused.Err;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(db))
        EXPECT_EQ(entry.path().filename().string().find("HB0_0"), std::string::npos) << entry.path();
    const CliResult run = RunCli({"normalize", "--db", db, "--size", "92x112", "--ed", "36", "--left-eye", "28,50"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(std::filesystem::exists(dir / "db" / "s1" / "1HB0_00S0ed36sz92_112le28_50.bmp"));
    EXPECT_FALSE(NormalizedExists((dir / "db" / "s1" / "1.bmp").string(), DefaultNormParams));
    const CliResult box = RunCli({"normalize", "--db", db, "--scale", "box"});
    ASSERT_EQ(box.ExitCode, 0) << box.Err;
    EXPECT_TRUE(std::filesystem::exists(dir / "db" / "s1" / "1HB0_00S0ed40sz_100le30_30bx.bmp"));
    std::filesystem::remove(dir / "db" / "s1" / "1HB0_00S0ed40sz_100le30_30bx.bmp");
    std::filesystem::remove(dir / "db" / "s2" / "1HB0_00S0ed40sz_100le30_30bx.bmp");
    const CliResult own = RunCli({"info", "--db", db, "--kind", "own", "--json"});
    EXPECT_NE(own.Out.find("\"full_width\":92,\"full_height\":112"), std::string::npos) << own.Out;
}

TEST(CliNormalize, RefusesAMissingLibraryOrDatabase) {
    TempDir dir("zarvik-cli-norm-bad");
    dir.MakeDir("s1");
    WriteText(dir / "s1" / "1.bmp", "x");
    const CliResult noLib = RunCli({"normalize", "--db", dir.Str(), "--library", (dir / "none.so").string()});
    EXPECT_EQ(noLib.ExitCode, 2);
    EXPECT_NE(noLib.Err.find("cannot load the normalization library"), std::string::npos) << noLib.Err;
    EXPECT_EQ(RunCli({"normalize", "--db", (dir / "missing").string()}).ExitCode, 2);
    // A file the library refuses is reported and the run exits 3 (a step failed); nothing is
    // written, and nothing is said to be done.
    const CliResult garbage = RunCli({"normalize", "--db", dir.Str()});
    EXPECT_EQ(garbage.ExitCode, 3);
    EXPECT_NE(garbage.Out.find("s1 - 1.bmp\n  not normalized: not a readable picture\n"
                               "Nothing normalized: 0 of 1 pictures normalized"),
              std::string::npos)
        << garbage.Out;
    EXPECT_EQ(garbage.Out.find("Done"), std::string::npos) << garbage.Out;
    EXPECT_FALSE(NormalizedExists((dir / "s1" / "1.bmp").string(), DefaultNormParams));
}

// Something other than a file at an output's name: the run neither waits on it (a FIFO) nor
// takes it for a normalized picture; it says so, writes the others and exits 4. The bound on
// the run is the test's guard against a run that would wait for good.
TEST(CliNormalize, AnOutputNameTakenByAFifoOrADirectoryIsSaidAndLeftAlone) {
    TempDir dir("zarvik-cli-norm-taken");
    const std::string db = (dir / "db").string();
    ASSERT_EQ(RunCli({"synth", "--out", db, "--persons", "3", "--images", "1", "--format", "bmp"}).ExitCode, 0);
    const std::string fifo = NormalizedName((dir / "db" / "s1" / "1.bmp").string(), DefaultNormParams);
    const std::string folder = NormalizedName((dir / "db" / "s2" / "1.bmp").string(), DefaultNormParams);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    const CliResult r = RunCliAfter("true", {"normalize", "--db", db}, "timeout 60 ");
    EXPECT_EQ(r.ExitCode, 4) << r.Out;
    EXPECT_NE(r.Out.find("s1 - 1.bmp\n  not normalized: \"" + fifo + "\" is a FIFO, not a regular file\n"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("s2 - 1.bmp\n  not normalized: \"" + folder + "\" is a directory, not a regular file\n"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("Not all normalized: 1 of 3 pictures normalized"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("; 0 refused, 2 could not be written, 0 normalized already"), std::string::npos) << r.Out;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(NormalizedExists((dir / "db" / "s3" / "1.bmp").string(), DefaultNormParams));
}

// A disk that fills up (a file-size limit) while the normalized faces are written: exit 4, as
// every command exits when it cannot write, and no picture is said to be done.
TEST(CliNormalize, AFullDiskExitsFour) {
    TempDir dir("zarvik-cli-norm-full");
    const std::string db = (dir / "db").string();
    ASSERT_EQ(RunCli({"synth", "--out", db, "--persons", "2", "--images", "1", "--format", "bmp"}).ExitCode, 0);
    const CliResult r = RunCliAfter(FullDisk, {"normalize", "--db", db});
    EXPECT_EQ(r.ExitCode, 4) << r.Out;
    EXPECT_NE(r.Out.find("  not normalized: the output could not be written\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Nothing normalized: 0 of 2 pictures normalized"), std::string::npos) << r.Out;
    EXPECT_EQ(zarvik_test::HiddenFilesIn(dir.Path()), std::vector<std::string>{});
}

}  // namespace
