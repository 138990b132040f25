// zarvik-cli import: its help, its exit codes, ORL through it equal to ORL itself, and faces
// aligned by the real libtrelvane.so beside the program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "test_support.h"
#include "workbench/json_text.h"

namespace {

using namespace zarvik_test;

// This has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the
// test body itself. The do-while makes it a single statement that takes a semicolon.
#define REQUIRE_IMPORT()                                                                      \
    do {                                                                                      \
        if (!ZARVIK_IMPORT) GTEST_SKIP() << "zarvik-cli import is not built (picture libraries missing)"; \
    } while (0)

// Gives -1 when the field is missing or is not a number, so a comparison with an expected count
// fails instead of passing on a stray zero. A fraction would be cut off.
int JsonInt(const std::map<std::string, std::string>& fields, const std::string& key) {
    double value = -1;
    return FlatJsonNumber(fields, key, &value) ? static_cast<int>(value) : -1;
}

// The help text is matched with its column spacing, so a renamed option or a shifted column shows
// up here.
TEST(CliImport, HelpDescribesEveryOptionAndTheItems) {
    REQUIRE_IMPORT();
    const CliResult r = RunCli({"import", "--help"});
    ASSERT_EQ(r.ExitCode, 0);
    // Searching backwards from position 0 can match only at the start, so the usage line must be
    // the first thing printed.
    EXPECT_EQ(r.Out.rfind("usage: zarvik-cli import SRC DST [--align box|eyes|none]", 0), 0u) << r.Out;
    for (const char* option : {"  --list FILE.csv  ", "  --align A        ", "  --no-face R      ", "  --size WxH       ",
                               "  --ed N           ", "  --left-eye X,Y   ", "  --jobs N         ", "  --library PATH   ",
                               "  --json           ", "\nitems:\n  --align   \"box\", \"eyes\", \"none\"\n",
                               "  --no-face \"crop\", \"skip\"\n", "\nExit status:\n"})
        EXPECT_NE(r.Out.find(option), std::string::npos) << option;
    // Called with no arguments, the program lists its commands on standard error, and import must
    // be among them.
    EXPECT_NE(RunCli({}).Err.find("\n  import SRC DST "), std::string::npos);
}

struct ImportExit {
    const char* Name;
    std::vector<std::string> Args;   // "@" begins a path in the case's folder
    // The cases use 0 for success, 2 for a request refused outright, 3 when a picture was refused
    // and 4 when an output could not be written.
    int Code;
    const char* Says;                // on stderr (exit 2) or stdout (the report)
};

// GoogleTest finds this by the type of the parameter and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ImportExit& c, std::ostream* os) { *os << c.Name; }

class CliImportExit : public ::testing::TestWithParam<ImportExit> {};

// src: two persons of one good picture each; broken: one good and one cut JPEG; fifo: a tree
// whose output name is taken by a FIFO in the destination.
TEST_P(CliImportExit, CodesAsEveryCommand) {
    // All the folders are built for every case, though a case uses one or two of them, so that the
    // table can hold nothing but arguments and expected results.
    REQUIRE_IMPORT();
    TempDir dir("zarvik-cli-import");
    const std::vector<unsigned char> face(24 * 16, 120);
    for (const char* p : {"src/a", "src/b", "broken/a"}) {
        dir.MakeDir(p);
        WritePgm(dir / p / "1.pgm", 24, 16, face);
    }
    // The bytes stop right after the JFIF letters, so the file begins as a JPEG but has no picture
    // in it.
    WriteBytes(dir / "broken" / "a" / "2.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'});
    dir.MakeDir("fifo/a");
    // The fifo folder serves as a destination: importing src into it wants to write a/1.pgm, and
    // that name is already taken by something that is not an ordinary file.
    ASSERT_EQ(::mkfifo((dir / "fifo" / "a" / "1.pgm").c_str(), 0644), 0);
    std::vector<std::string> args;
    // The "@" is replaced by the temporary folder, so "@/src" becomes its src folder and "@" alone
    // is the temporary folder itself, which holds all the others.
    for (const std::string& a : GetParam().Args) args.push_back(!a.empty() && a[0] == '@' ? dir.Str() + a.substr(1) : a);
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.ExitCode, GetParam().Code) << r.Err << r.Out;
    // A refusal explains itself on standard error; with the other codes the import did run, and
    // the text is looked for in its report on standard output.
    EXPECT_NE((r.ExitCode == 2 ? r.Err : r.Out).find(GetParam().Says), std::string::npos) << r.Err << r.Out;
    if (r.ExitCode == 2) {
        EXPECT_EQ(r.Out, "");
    }
    // Progress is for a terminal only.
    EXPECT_EQ(r.Err.find("\rimport:"), std::string::npos);
}

// Some cases work in pairs. The two with a destination or source inside the other guard against an
// import reading its own output. The two with a missing library show that it is needed for the
// default alignment and not with "--align none". In APictureRefused the folder also holds a good
// picture, so code 3 marks an import that ran with one picture turned down.
const ImportExit ImportExits[] = {
    {"Imported", {"import", "@/src", "@/db", "--align", "none"}, 0, "2 pictures of 2 persons into"},
    {"BadSize", {"import", "@/src", "@/db", "--size", "7x100"}, 2, "option --size"},
    {"UnknownOption", {"import", "@/src", "@/db", "--scale", "1"}, 2, "unknown option \"--scale\""},
    {"OnlySource", {"import", "@/src"}, 2, "expected SRC and DST"},
    {"MissingSource", {"import", "@/none", "@/db"}, 2, "no such folder"},
    {"DestinationInSource", {"import", "@/src", "@/src/a/db", "--align", "none"}, 2, "where pictures are read from"},
    {"SourceInDestination", {"import", "@/src", "@", "--align", "none"}, 2, "lie in the destination"},
    {"NoPersonFolder", {"import", "@/src/a", "@/db", "--align", "none"}, 2, "one folder per person"},
    {"NoLibraryToAlign", {"import", "@/src", "@/db", "--library", "@/none.so"}, 2, "--align none imports without it"},
    {"NoLibraryNeeded", {"import", "@/src", "@/db", "--align", "none", "--library", "@/none.so"}, 0, "2 written"},
    {"APictureRefused", {"import", "@/broken", "@/db", "--align", "none"}, 3,
     "refused a/2.jpg: truncated: the file ends before the end of its picture"},
    {"AnOutputNotWritten", {"import", "@/src", "@/fifo", "--align", "none"}, 4, "not written a/1.pgm: "},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliImportExit, ::testing::ValuesIn(ImportExits),
                         [](const ::testing::TestParamInfo<ImportExit>& info) { return std::string(info.param.Name); });

// ORL imported without alignment is ORL: the default experiment gives the same JSON but for
// the database's path and the time the training took.
TEST(CliImport, OrlThroughImportIsOrl) {
    // Compares the results of two experiments, one on ORL and one on its imported copy, so a
    // change in any pixel that affects the training or the figures would show.
    REQUIRE_IMPORT();
    ZARVIK_REQUIRE_ORL();
    TempDir dir("zarvik-cli-import-orl");
    const std::string db = (dir / "orl").string();
    const CliResult imported = RunCli({"import", OrlDir(), db, "--align", "none", "--json"});
    ASSERT_EQ(imported.ExitCode, 0) << imported.Err;
    std::map<std::string, std::string> report;
    ASSERT_TRUE(ParseFlatJson(imported.Out, report)) << imported.Out;
    // ORL has 40 persons with 10 pictures each, and all 400 must be both found and written.
    EXPECT_EQ(JsonInt(report, "pictures"), 400);
    EXPECT_EQ(JsonInt(report, "written"), 400);
    EXPECT_EQ(JsonInt(report, "persons"), 40);
    // Runs the default experiment and returns its JSON without the two fields that may differ. It
    // uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
    // that returns a string.
    auto experiment = [](const std::string& path) {
        const CliResult r = RunCli({"experiment", "--db", path, "--json"});
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        std::string text = r.Out;
        for (const std::string& key : {std::string("\"training_seconds\":"), std::string("\"db\":")}) {
            const std::size_t at = text.find(key);
            // Erases from the key up to the next comma or closing brace, which itself stays:
            // "db":"/x","seed":1 becomes ,"seed":1. Both texts are cut in the same way, so the
            // leftover comma does no harm to the comparison. A comma or brace inside the path
            // would end the cut too early.
            if (at != std::string::npos) text.erase(at, text.find_first_of(",}", at) - at);
        }
        return text;
    };
    const std::string orl = experiment(OrlDir());
    // Makes sure that the text compared next is a result over the full database, since two equal
    // error texts would match as well.
    EXPECT_NE(orl.find("\"classes\":40,\"images\":400"), std::string::npos) << orl;
    EXPECT_EQ(experiment(db), orl);
    // A second import finds every output up to date.
    const CliResult again = RunCli({"import", OrlDir(), db, "--align", "none", "--json"});
    ASSERT_TRUE(ParseFlatJson(again.Out, report));
    EXPECT_EQ(JsonInt(report, "kept"), 400);
    // Nothing is read the second time, so the import must recognise finished outputs without going
    // through the source pictures again.
    EXPECT_EQ(JsonInt(report, "read"), 0);
}

// Another size is a database of the kind "PGM", which "orl_faces" refuses by name.
TEST(CliImport, AnotherSizeOpensAsKindPgm) {
    REQUIRE_IMPORT();
    TempDir dir("zarvik-cli-import-size");
    for (const char* p : {"a", "b"}) {
        dir.MakeDir(std::string("src/") + p);
        // Both names are written by WritePgm, so 1.png has a name that does not match its content,
        // and it must be imported all the same. Each picture has 60 x 80 = 4800 equal pixels.
        for (const char* n : {"1.png", "2.pgm"}) WritePgm(dir / "src" / p / n, 60, 80, std::vector<unsigned char>(4800, 90));
    }
    const std::string db = (dir / "db").string();
    ASSERT_EQ(RunCli({"import", (dir / "src").string(), db, "--size", "46x56", "--align", "none"}).ExitCode, 0);
    const CliResult pgm = RunCli({"info", "--db", db, "--kind", "PGM", "--json"});
    ASSERT_EQ(pgm.ExitCode, 0) << pgm.Err;
    // Two persons with two pictures each give the four images, so no picture was dropped for its
    // name.
    EXPECT_NE(pgm.Out.find("\"classes\":2,\"images\":4"), std::string::npos) << pgm.Out;
    EXPECT_NE(pgm.Out.find("\"full_width\":46,\"full_height\":56"), std::string::npos) << pgm.Out;
    // The kind is left out here, and the message shows that "orl_faces" is then assumed; it reads
    // 92 x 112 and so refuses 46 x 56.
    const CliResult orl = RunCli({"info", "--db", db});
    EXPECT_EQ(orl.ExitCode, 2);
    EXPECT_NE(orl.Err.find("is 46 x 56; kind \"orl_faces\" reads 92 x 112"), std::string::npos) << orl.Err;
}

// With the library beside the program, the default framing aligns ORL faces by their eyes into
// a database of kind "orl_faces".
TEST(CliImport, FacesAreAlignedByTheLibraryBesideTheProgram) {
    REQUIRE_IMPORT();
    ZARVIK_REQUIRE_ORL();
    TempDir dir("zarvik-cli-import-align");
    for (const char* p : {"s1", "s2"}) {
        dir.MakeDir(std::string("src/") + p);
        // Two pictures of each of two persons keep the test short, and real faces are needed
        // because a flat grey picture has no eyes to find.
        for (const char* n : {"1.pgm", "2.pgm"}) fs::copy_file(fs::path(OrlDir()) / p / n, dir / "src" / p / n);
    }
    const std::string db = (dir / "db").string();
    // No alignment, size or library is named, so this exercises the defaults and the search for
    // the library beside the program.
    const CliResult r = RunCli({"import", (dir / "src").string(), db, "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err << r.Out;
    std::map<std::string, std::string> report;
    ASSERT_TRUE(ParseFlatJson(r.Out, report)) << r.Out;
    // The two counts must add up to all four pictures, so each was framed from a face that was
    // found and none fell to the no-face rule.
    EXPECT_EQ(JsonInt(report, "eyes") + JsonInt(report, "face_box"), 4) << r.Out;
    // One picture of the four may be framed by its face box instead of its eyes.
    EXPECT_GE(JsonInt(report, "eyes"), 3) << r.Out;
    // The report must spell out the settings that were used although none was given, so a changed
    // default fails here.
    EXPECT_NE(r.Out.find("\"settings\":{\"align\":\"box\",\"size\":\"92x112\",\"no-face\":\"crop\",\"ed\":38,"
                         "\"left-eye\":[27,46]}"),
              std::string::npos)
        << r.Out;
    // Opened without a kind, the database must be accepted as "orl_faces", which requires the full
    // 92 x 112 size.
    const CliResult info = RunCli({"info", "--db", db, "--json"});
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    EXPECT_NE(info.Out.find("\"classes\":2,\"images\":4"), std::string::npos) << info.Out;
}

}  // namespace
