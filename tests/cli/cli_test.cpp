/*
 * Checks what a user of zarvik-cli sees from info, experiment and synth: exit code, standard
 * output and error text. Most tests build a small picture tree in a TempDir, run the program on it
 * through RunCli, then look for exact texts or read single JSON values with JsonField. The ORL
 * test instead reads the database at OrlDir(). The synth tests also look at the files left on
 * disk, since a refused run must not touch them. The CliErrors table at the end gathers command
 * lines that have to fail with exit code 2, a message and an empty standard output.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "case_names.h"
#include "test_support.h"

using namespace zarvik_test;

namespace {

// The value of "key": in a one-line JSON object (numbers and strings without escapes).
std::string JsonField(const std::string& json, const std::string& key) {
    // The opening quote is part of the tag, so a search for "width" does not stop at "full_width".
    const std::string tag = "\"" + key + "\":";
    const auto at = json.find(tag);
    // No expectation uses this text, so an absent key fails the comparison and shows up in its
    // message.
    if (at == std::string::npos) return "(missing)";
    auto begin = at + tag.size();
    // The value ends at the first comma or brace, even inside a string or an array. {"status":"40
    // faces","classes":40} gives "40 faces" with its quotes, but a list of several entries would
    // be cut after the first. If neither character follows, the rest of the text is returned.
    auto end = json.find_first_of(",}", begin);
    return json.substr(begin, end - begin);
}

}  // namespace

TEST(CliInfo, ReportsTheOrlDatabase) {
    ZARVIK_REQUIRE_ORL();
    const CliResult r = RunCli({"info", "--db", OrlDir(), "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(JsonField(r.Out, "status"), "\"40 faces\"");
    EXPECT_EQ(JsonField(r.Out, "classes"), "40");
    EXPECT_EQ(JsonField(r.Out, "images"), "400");
    EXPECT_EQ(JsonField(r.Out, "width"), "23");
    EXPECT_EQ(JsonField(r.Out, "height"), "28");
    // One value per pixel of the reduced picture: 23 x 28 = 644.
    EXPECT_EQ(JsonField(r.Out, "sample_size"), "644");
    EXPECT_EQ(JsonField(r.Out, "training_images"), "200");
    EXPECT_EQ(JsonField(r.Out, "test_images"), "200");
    EXPECT_EQ(JsonField(r.Out, "authorized_classes"), "40");
}

// What a load leaves out is counted in the status line and named picture by picture, in the
// text and the JSON alike; every person of a tree is loaded, however many.
TEST(CliInfo, SaysWhatTheLoadLeftOut) {
    TempDir dir;
    for (int c = 0; c < 52; ++c) {
        const fs::path person = dir.MakeDir(Numbered("p", 100 + c));
        // The first person gets 33 pictures and the other 51 get one each, which makes the 84
        // images expected below.
        for (int f = 0; f < (c == 0 ? 33 : 1); ++f)
            WriteFlatPgm(person / (std::to_string(100 + f) + ".pgm"), 92, 112, 7);
    }
    // A valid PGM of the wrong size and a text file with a PGM name take the two different paths,
    // other_size and unreadable. Both lie beside a good picture, so the count of persons stays 52.
    WriteFlatPgm(dir / "p100" / "yale.pgm", 168, 192, 7);
    WriteText(dir / "p101" / "notes.pgm", "not a picture");
    // The text has a semicolon but no comma, so JsonField can return it whole further down.
    const char* status = "52 faces; 1 picture of another size and 1 unreadable file not loaded";
    const char* otherSize =
        "p100/yale.pgm is 168 x 192; kind \"orl_faces\" reads 92 x 112 (zarvik-cli import resizes pictures)";
    const char* unreadable = "p101/notes.pgm is not readable: not a PGM picture";
    const CliResult text = RunCli({"info", "--db", dir.Str()});
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_EQ(text.Out.substr(0, text.Out.find('\n')), status);
    // The line breaks on both sides make this match a complete line and not part of a longer one.
    EXPECT_NE(text.Out.find(std::string("\nnot loaded: ") + otherSize + "\n"), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find(std::string("\nnot loaded: ") + unreadable + "\n"), std::string::npos) << text.Out;
    const CliResult json = RunCli({"info", "--db", dir.Str(), "--json"});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    EXPECT_EQ(JsonField(json.Out, "status"), std::string("\"") + status + "\"");
    EXPECT_EQ(JsonField(json.Out, "classes"), "52");
    EXPECT_EQ(JsonField(json.Out, "images"), "84");
    EXPECT_EQ(JsonField(json.Out, "other_size"), "1");
    EXPECT_EQ(JsonField(json.Out, "too_large"), "0");
    EXPECT_EQ(JsonField(json.Out, "unreadable"), "1");
    // Searched in the raw output because JsonField stops at the first comma. The quotes around
    // orl_faces must arrive escaped, as \", inside the JSON string.
    EXPECT_NE(json.Out.find(std::string("\"not_loaded\":[\"p100/yale.pgm is 168 x 192; kind \\\"orl_faces\\\"")),
              std::string::npos)
        << json.Out;
}

// An experiment on a tree with a picture of another size: it runs on the others, its status
// says how many were left out, and --verbose names them with the per-image texts.
TEST(CliExperiment, CountsThePicturesLeftOutAndNamesThemWhenVerbose) {
    TempDir dir;
    // Three persons with two pictures each give the 6 images expected at the end. The seeds 0, 1,
    // 10, 11, 20 and 21 differ, so no two pictures are drawn from the same seed.
    for (int c = 0; c < 3; ++c)
        for (int f = 0; f < 2; ++f)
            WritePgm(dir.MakeDir(Numbered("s", c)) / (Numbered("", f) + ".pgm"), 92, 112,
                     RandomImage(92, 112, static_cast<unsigned>(10 * c + f)));
    WriteFlatPgm(dir / "s1" / "yale.pgm", 168, 192, 7);
    const std::string left = "s1/yale.pgm is 168 x 192; kind \"orl_faces\" reads 92 x 112 (zarvik-cli import resizes pictures)";
    const CliResult quiet = RunCli({"experiment", "--db", dir.Str(), "--loops", "2"});
    ASSERT_EQ(quiet.ExitCode, 0) << quiet.Err;
    EXPECT_NE(quiet.Out.find("\n3 faces; 1 picture of another size not loaded\n"), std::string::npos) << quiet.Out;
    // Without --verbose only the count may appear, not the file's name and reason.
    EXPECT_EQ(quiet.Out.find(left), std::string::npos);
    const CliResult verbose = RunCli({"experiment", "--db", dir.Str(), "--loops", "2", "--verbose"});
    ASSERT_EQ(verbose.ExitCode, 0) << verbose.Err;
    EXPECT_NE(verbose.Out.find("\n" + left + "\n"), std::string::npos) << verbose.Out;
    const CliResult json = RunCli({"experiment", "--db", dir.Str(), "--loops", "2", "--json"});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    EXPECT_EQ(JsonField(json.Out, "images"), "6");
}

// A tree of pictures of another size only (Extended Yale B under "orl_faces") is refused, saying
// why: how many were left out, and the first one's reason.
TEST(CliInfo, ATreeOfAnotherSizeIsRefusedWithTheReason) {
    TempDir dir;
    for (int f = 0; f < 3; ++f) WriteFlatPgm(dir.MakeDir("yaleB01") / (Numbered("", f) + ".pgm"), 168, 192, 9);
    for (const char* command : {"info", "experiment"}) {
        const CliResult r = RunCli({command, "--db", dir.Str()});
        EXPECT_EQ(r.ExitCode, 2) << command;
        // All three pictures are counted, but only 0.pgm is explained. The directory is part of
        // the text, so the message must quote the path as it was given.
        EXPECT_NE(r.Err.find("no face images of kind \"orl_faces\" found in \"" + dir.Str() +
                             "\"; 3 pictures of another size not loaded, the first: yaleB01/0.pgm is 168 x 192; kind "
                             "\"orl_faces\" reads 92 x 112 (zarvik-cli import resizes pictures)"),
                  std::string::npos)
            << command << ": " << r.Err;
    }
    // The same tree loads under the kind "PGM" at its own width of 168, which shows that the
    // refusal above comes from the size the kind expects and not from the files.
    const CliResult pgm = RunCli({"info", "--db", dir.Str(), "--kind", "PGM", "--json"});
    ASSERT_EQ(pgm.ExitCode, 0) << pgm.Err;
    EXPECT_EQ(JsonField(pgm.Out, "full_width"), "168");
    EXPECT_EQ(JsonField(pgm.Out, "images"), "3");
}

// synth takes more persons than the original's 1,000 (writing a thousand files would take
// seconds here: the count passes its check, and the output directory is what refuses).
TEST(CliSynth, TakesMorePersonsThanAThousand) {
    TempDir dir;
    // A plain file stands where the output directory should be, so the run ends before any picture
    // is written.
    WriteText(dir / "file", "x");
    const CliResult many = RunCli({"synth", "--out", (dir / "file").string(), "--persons", "6000"});
    EXPECT_EQ(many.ExitCode, 2);
    EXPECT_NE(many.Err.find("not a directory"), std::string::npos) << many.Err;
    // One more than the limit. The message has to name 1000000, and the directory must not have
    // been created by the time the run is refused.
    const CliResult beyond = RunCli({"synth", "--out", (dir / "new").string(), "--persons", "1000001"});
    EXPECT_EQ(beyond.ExitCode, 2);
    EXPECT_NE(beyond.Err.find("1000000"), std::string::npos) << beyond.Err;
    EXPECT_FALSE(fs::exists(dir / "new"));
}

TEST(CliSynth, WritesADatabaseThatInfoReads) {
    TempDir dir;
    const std::string out = (dir / "sample").string();
    const CliResult w = RunCli({"synth", "--out", out, "--persons", "6", "--images", "4", "--seed", "3"});
    ASSERT_EQ(w.ExitCode, 0) << w.Err;
    // Persons and pictures are numbered from 1, so this is the very last file of 6 x 4.
    EXPECT_TRUE(fs::exists(fs::path(out) / "s6" / "4.pgm"));
    // --mirror doubles the 24 pictures to 48. Scale 1/8 turns a width of 92 into 11, the fraction
    // of 11.5 being dropped. The split authorizes 3 of the 6 persons, and 3 persons with 8
    // pictures each make the 24 training images.
    const CliResult r = RunCli({"info", "--db", out, "--json", "--mirror", "--split", "50/100", "--scale", "1/8"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(JsonField(r.Out, "status"), "\"6 faces\"");
    EXPECT_EQ(JsonField(r.Out, "images"), "48");
    EXPECT_EQ(JsonField(r.Out, "width"), "11");
    EXPECT_EQ(JsonField(r.Out, "authorized_classes"), "3");
    EXPECT_EQ(JsonField(r.Out, "training_images"), "24");
    // The plain report starts with the status line.
    const CliResult text = RunCli({"info", "--db", out});
    ASSERT_EQ(text.ExitCode, 0);
    // Eight characters are the seven of "6 faces" and the line break, so nothing may follow the
    // count, such as a note on pictures not loaded.
    EXPECT_EQ(text.Out.substr(0, 8), "6 faces\n");
}

TEST(CliSynth, KeepsTheFilesOfANonEmptyDirectoryUnlessForced) {
    TempDir dir;
    const fs::path person = dir.MakeDir("s1");
    // The name is one that synth writes itself, so an unforced run that went ahead would overwrite
    // this text.
    WriteText(person / "1.pgm", "a real image");
    const CliResult refused = RunCli({"synth", "--out", dir.Str(), "--persons", "2", "--images", "2"});
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_NE(refused.Err.find("not empty"), std::string::npos) << refused.Err;
    EXPECT_EQ(ReadWholeFile(person / "1.pgm"), "a real image");
    EXPECT_FALSE(fs::exists(dir / "s2"));

    const CliResult forced = RunCli({"synth", "--out", dir.Str(), "--persons", "2", "--images", "2", "--force"});
    ASSERT_EQ(forced.ExitCode, 0) << forced.Err;
    // With --force the file of the same name is replaced and the missing person is added.
    EXPECT_NE(ReadWholeFile(person / "1.pgm"), "a real image");
    EXPECT_TRUE(fs::exists(dir / "s2" / "2.pgm"));
}

TEST(CliSynth, BmpAndFaces4FormatsLoadWithTheirKinds) {
    TempDir dir;
    // Each row pairs a synth format with the --kind that reads it back. Two persons with 3 files
    // give 6 images either way, while the width at half scale, 46 or 16, tells the formats apart.
    for (const auto& [format, kind, files] : {std::tuple<std::string, std::string, int>{"bmp", "BMP", 3},
                                              std::tuple<std::string, std::string, int>{"faces_4", "1", 3}}) {
        const std::string out = (dir / format).string();
        ASSERT_EQ(RunCli({"synth", "--out", out, "--persons", "2", "--images", "3", "--format", format}).ExitCode, 0);
        const CliResult r = RunCli({"info", "--db", out, "--kind", kind, "--scale", "1/2", "--json"});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(JsonField(r.Out, "images"), std::to_string(2 * files)) << format;
        EXPECT_EQ(JsonField(r.Out, "width"), format == "bmp" ? "46" : "16") << format;
    }
}

// One failing command line and a part of the message it must print on stderr.
struct BadCall {
    std::vector<std::string> Args;
    const char* Expected;
};

class CliErrors : public ::testing::TestWithParam<BadCall> {};

TEST_P(CliErrors, ExitTwoWithAMessage) {
    TempDir dir;
    // Besides serving as a path that is not a directory, this file makes the temp directory
    // non-empty, which the row "synth --out @" depends on.
    WriteText(dir / "file.txt", "x");
    // "@" stands for the temp directory.
    std::vector<std::string> args;
    // Only a leading "@" is replaced: "@/none" becomes the temp directory followed by "/none", and
    // "@" alone the directory itself.
    for (const std::string& a : GetParam().Args) args.push_back(a.empty() || a[0] != '@' ? a : dir.Str() + a.substr(1));
    CliResult r;
    // The default branch reads args[0] to args[4], so a row of the table must have between one and
    // five words.
    switch (args.size()) {
        case 1: r = RunCli({args[0]}); break;
        case 2: r = RunCli({args[0], args[1]}); break;
        case 3: r = RunCli({args[0], args[1], args[2]}); break;
        case 4: r = RunCli({args[0], args[1], args[2], args[3]}); break;
        default: r = RunCli({args[0], args[1], args[2], args[3], args[4]}); break;
    }
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find(GetParam().Expected), std::string::npos) << r.Err;
    EXPECT_TRUE(r.Out.empty()) << r.Out;
}

// The temp directory holds no picture, so the rows with a bad option value also require that the
// option is refused before a lack of faces is reported. Test names are made from the arguments, so
// no two rows may yield the same name.
INSTANTIATE_TEST_SUITE_P(
    Table, CliErrors,
    ::testing::Values(BadCall{{"info"}, "missing option --db"},
                      BadCall{{"info", "--db", "@/none"}, "no such directory"},
                      BadCall{{"info", "--db", "@/file.txt"}, "not a directory"},
                      BadCall{{"info", "--db", "@", "--kind", "jpeg"}, "option --kind: unknown item \"jpeg\""},
                      BadCall{{"info", "--db", "@", "--scale", "1/3"}, "option --scale"},
                      BadCall{{"info", "--db", "@", "--split", "60/40"}, "option --split"},
                      BadCall{{"info", "--db", "@", "--seed", "x1"}, "expected an integer, got \"x1\""},
                      BadCall{{"info", "--db", "@", "--verbose"}, "unknown option"},
                      BadCall{{"synth", "--out", "@/s", "--persons", "0"}, "option --persons"},
                      BadCall{{"synth", "--out", "@/s", "--format", "png"}, "unknown format \"png\""},
                      BadCall{{"synth", "--out", "@/file.txt"}, "not a directory"},
                      BadCall{{"synth", "--out", "@"}, "the directory is not empty; give --force"},
                      BadCall{{"nosuch"}, "unknown command"}),
    [](const auto& info) { return zarvik_test::ArgsName(info.param.Args); });
