// An import over trees made on the fly: every case of the picture table imported or refused
// with the counts, outputs kept while up to date and made again when the settings change, the
// sources never written, stray entries passed over without blocking, lists of path,person, and
// the alignment's outcomes counted (through a stand-in for the library).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "case_names.h"
#include "facedb/picture_decoders.h"
#include "picture_cases.h"
#include "pictures/import_options.h"
#include "pictures/import_report.h"
#include "pictures/import_run.h"
#include "pictures/picture_decode.h"
#include "test_support.h"
#include "workbench/option_text.h"

namespace {

namespace fs = std::filesystem;
using namespace pictures_test;
using zarvik_test::TempDir;

// Makes the missing parent folders first, so a test can name a path several levels deep and the
// person folders come into being with their pictures. Folders that exist already are no error, so
// the same call also replaces a source between two imports.
void Write(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    zarvik_test::WriteBytes(path, bytes);
}

// The sample function ignores its arguments, so every pixel is the one value. A flat picture stays
// flat when resized, which lets a test tell from the first pixel of an output which source it was
// made from. The value must fit the maximum of 255.
Bytes Flat(int width, int height, unsigned value) {
    return Netpbm("P5", width, height, 255, [value](int, int, int) { return value; });
}

// Three jobs are the default here, so the tests run the import on several threads unless they set
// Jobs themselves. The default output size of 24 by 16 matches most flat sources below, whose grey
// values then come through unchanged.
ImportRequest Request(const fs::path& src, const fs::path& dst, AlignMode align = AlignMode::None, int width = 24,
                      int height = 16) {
    ImportRequest r;
    r.Source = src.string();
    r.Destination = dst.string();
    r.Align = align;
    r.Frame = DefaultFraming(width, height);
    r.Jobs = 3;
    return r;
}

// Plans anew on each call, so an import after a change to the sources or settings works from the
// tree as it then stands. An OptionError from the planning goes on to the caller.
ImportReport Import(const ImportRequest& r, const FaceAligner* aligner = nullptr, const ImportHooks& hooks = {}) {
    return RunImport(PlanImport(r), aligner, hooks);
}

// The pixels of an output PGM, read by the loaders' own decoder; empty when it is none.
GreyPicture ReadOutput(const fs::path& path) {
    const std::string bytes = zarvik_test::ReadWholeFile(path);
    PgmPicture pgm;
    GreyPicture out;
    // The decoder answers with the text of its error, so an empty answer means success.
    if (!DecodePgm(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 1 << 24, pgm).empty()) return out;
    out = GreyPicture(pgm.Width, pgm.Height);
    out.Pixels = pgm.Pixels;
    return out;
}

// Works out the expected name apart from the importer: "x.png" gives "x.pgm", while a name without
// a picture extension keeps all of itself, "notes.txt" giving "notes.txt.pgm". The extension check
// also ensures there is a dot for find_last_of to find.
std::string OutputName(const std::string& file) {
    return HasPictureExtension(file) ? file.substr(0, file.find_last_of('.')) + ".pgm" : file + ".pgm";
}

// Takes the time with its nanoseconds, so an output written again within the same second still
// shows as changed.
struct timespec ModTime(const fs::path& path) {
    struct stat s {};
    ::stat(path.c_str(), &s);
    return s.st_mtim;
}

// Positive seconds move the time forward, making the file newer, not older. The tests need this
// because a source rewritten right after an import could otherwise carry a time too close to its
// output's to count as newer.
void AgeBy(const fs::path& path, int seconds) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

// ---- The table's tree.

TEST(ImportTree, EveryCaseIsImportedOrRefusedWithTheCounts) {
    TempDir dir("zarvik-import-table");
    const std::vector<PictureCase> cases = PictureCases();
    // The cases are dealt out in turn: case 0 to ann, 1 to bob, 2 to cy, 3 to ann again. The
    // checks below find each picture's folder by the same i % 3, so the two must change together.
    const std::string persons[3] = {"ann", "bob", "cy"};
    int decoded = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Write(dir / "src" / persons[i % 3] / cases[i].FileName, cases[i].Make());
        // An empty Refusal marks a case that must decode, so the expected counts follow the table
        // when cases are added.
        if (cases[i].Refusal.empty()) ++decoded;
    }
    // Not pictures: a note in a person folder (passed over, counted), hidden files, a folder
    // inside a person's, and a file beside the person folders (no person's: not looked at).
    Write(dir / "src" / "ann" / "notes.txt", {'h', 'i'});
    // This and the two PNGs below hold real picture data, so only their names or places can keep
    // them out of the counts.
    Write(dir / "src" / "ann" / ".thumbs.db", Gif());
    Write(dir / "src" / ".hidden" / "x.png", Encode(".png", Pattern()));
    Write(dir / "src" / "bob" / "more" / "x.png", Encode(".png", Pattern()));
    Write(dir / "src" / "README", {'r'});
    const ImportRequest request = Request(dir / "src", dir / "db");
    const ImportReport r = Import(request);

    EXPECT_EQ(r.Pictures, static_cast<int>(cases.size()));
    EXPECT_EQ(r.Read, decoded);
    // Without alignment each picture read counts as resized, those already at 24 by 16 included.
    EXPECT_EQ(r.Resized, decoded);
    EXPECT_EQ(r.Written, decoded);
    EXPECT_EQ(r.Kept, 0);
    // Only notes.txt is counted. The hidden entries, the nested folder and README add to neither
    // Ignored nor Pictures.
    EXPECT_EQ(r.Ignored, 1);
    EXPECT_EQ(r.Persons, 3);
    EXPECT_TRUE(r.WriteFailures.empty());
    EXPECT_EQ(static_cast<int>(r.Refused.size()), static_cast<int>(cases.size()) - decoded);
    std::map<std::string, std::string> reasons;
    for (const ImportRefusal& f : r.Refused) reasons[f.Picture] = f.Reason;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PictureCase& c = cases[i];
        const std::string shown = persons[i % 3] + "/" + c.FileName;
        const fs::path output = dir / "db" / persons[i % 3] / OutputName(c.FileName);
        if (!c.Refusal.empty()) {
            // Has to end the test when the picture is not listed, since reasons[shown] would
            // otherwise insert an empty reason and the next line would report a misleading text.
            ASSERT_EQ(reasons.count(shown), 1u) << c.Name;
            EXPECT_NE(reasons[shown].find(c.Refusal), std::string::npos) << c.Name << ": " << reasons[shown];
            EXPECT_FALSE(fs::exists(output)) << c.Name;
            continue;
        }
        const GreyPicture out = ReadOutput(output);
        ASSERT_EQ(out.Width, 24) << c.Name;
        ASSERT_EQ(out.Height, 16) << c.Name;
        // At the picture's own size the output holds its grey as decoded.
        if (c.Width == 24 && c.Height == 16) {
            const Bytes bytes = c.Make();
            // Compares with a direct decode of the same bytes, so resizing to the size a picture
            // already has must leave each pixel as it was.
            EXPECT_EQ(out.Pixels, DecodePicture(bytes.data(), bytes.size()).Picture.Pixels) << c.Name;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "db" / ".hidden"));
    EXPECT_FALSE(fs::exists(dir / "db" / "bob" / "more"));
    EXPECT_FALSE(fs::exists(dir / "db" / "ann" / "notes.txt.pgm"));

    // The JSON holds the same counts.
    const std::string json = ImportReportJson(PlanImport(request), r);
    // Looks for one run of text, so the order of the keys in the JSON is checked along with their
    // values.
    EXPECT_NE(json.find("\"pictures\":" + std::to_string(cases.size()) + ",\"persons\":3,\"read\":" +
                        std::to_string(decoded) + ",\"kept\":0"),
              std::string::npos)
        << json;
    // Guards the use of Refused[0] in the next check.
    ASSERT_FALSE(r.Refused.empty());
    EXPECT_NE(json.find("{\"picture\":\"" + r.Refused[0].Picture + "\",\"reason\":"), std::string::npos) << json;
}

// ---- Outputs kept, made again, removed.

TEST(ImportTree, SecondRunKeepsOutputsThatAreUpToDate) {
    TempDir dir("zarvik-import-keep");
    for (const char* name : {"a/1.pgm", "a/2.pgm", "b/1.pgm"}) Write(dir / "src" / name, Flat(24, 16, 100));
    const ImportRequest request = Request(dir / "src", dir / "db");
    EXPECT_EQ(Import(request).Written, 3);
    const auto written = ModTime(dir / "db" / "a" / "1.pgm");

    const ImportReport second = Import(request);
    EXPECT_EQ(second.Kept, 3);
    // A kept output costs no decoding: its source is not counted as read, though its person still
    // counts in Persons.
    EXPECT_EQ(second.Read, 0);
    EXPECT_EQ(second.Written, 0);
    EXPECT_EQ(second.Persons, 2);
    const auto kept = ModTime(dir / "db" / "a" / "1.pgm");
    EXPECT_TRUE(kept.tv_sec == written.tv_sec && kept.tv_nsec == written.tv_nsec);

    // A source newer than its output is read again, the rest kept.
    Write(dir / "src" / "a" / "2.pgm", Flat(24, 16, 200));
    // Ten seconds ahead puts the source clearly after the output of the first import, whatever the
    // resolution of the file system's times.
    AgeBy(dir / "src" / "a" / "2.pgm", 10);
    const ImportReport third = Import(request);
    EXPECT_EQ(third.Kept, 2);
    EXPECT_EQ(third.Read, 1);
    EXPECT_EQ(ReadOutput(dir / "db" / "a" / "2.pgm").Pixels[0], 200);

    // Other settings make every output again.
    const ImportReport resized = Import(Request(dir / "src", dir / "db", AlignMode::None, 12, 8));
    // The sources of a/1 and b/1 have not changed since their outputs were made, so only the new
    // size can be the reason for making those two again.
    EXPECT_EQ(resized.Kept, 0);
    EXPECT_EQ(resized.Written, 3);
    EXPECT_EQ(ReadOutput(dir / "db" / "b" / "1.pgm").Width, 12);
}

TEST(ImportTree, APictureRefusedNowLosesTheOutputOfAnEarlierImport) {
    TempDir dir("zarvik-import-stale");
    Write(dir / "src" / "a" / "1.png", Encode(".png", Pattern()));
    Write(dir / "src" / "a" / "2.png", Encode(".png", Pattern()));
    const ImportRequest request = Request(dir / "src", dir / "db");
    ASSERT_EQ(Import(request).Written, 2);
    // A file of the user's beside the outputs, named like none of them.
    Write(dir / "db" / "a" / "mine.pgm", Flat(4, 4, 9));
    // Half of the PNG's bytes keep the picture's name and start but can no longer be decoded, so a
    // source that was imported before is now refused.
    Write(dir / "src" / "a" / "1.png", Cut(Encode(".png", Pattern()), 0.5));
    AgeBy(dir / "src" / "a" / "1.png", 10);
    const ImportReport r = Import(request);
    ASSERT_EQ(r.Refused.size(), 1u);
    EXPECT_EQ(r.Refused[0].Picture, "a/1.png");
    // The old output has to go, or the database would go on holding a picture that its source no
    // longer gives. Only the refused picture's own output is removed: its neighbour 2.pgm and the
    // user's mine.pgm stay.
    EXPECT_FALSE(fs::exists(dir / "db" / "a" / "1.pgm"));
    EXPECT_TRUE(fs::exists(dir / "db" / "a" / "2.pgm"));
    EXPECT_TRUE(fs::exists(dir / "db" / "a" / "mine.pgm"));
}

// The source tree is only read: no file in it changes and none is added.
TEST(ImportTree, SourcesAreNeverWritten) {
    TempDir dir("zarvik-import-readonly");
    Write(dir / "src" / "a" / "1.gif", Gif());
    Write(dir / "src" / "a" / "2.jpg", Encode(".jpg", Pattern()));
    // Maps each path to the file's whole contents, so comparing the two maps shows a changed file,
    // an added one and a missing one alike.
    std::map<std::string, std::string> before;
    for (const auto& e : fs::recursive_directory_iterator(dir / "src"))
        if (e.is_regular_file()) before[e.path().string()] = zarvik_test::ReadWholeFile(e.path());
    Import(Request(dir / "src", dir / "db"));
    std::map<std::string, std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(dir / "src"))
        if (e.is_regular_file()) after[e.path().string()] = zarvik_test::ReadWholeFile(e.path());
    EXPECT_EQ(before, after);
}

// A link inside the destination that leads among the pictures (a person's folder, or one
// output) is never written through: the pictures it leads to stay as they were.
TEST(ImportTree, LinksOfTheDestinationIntoTheSourcesAreNotWrittenThrough) {
    TempDir dir("zarvik-import-links");
    Write(dir / "src" / "a" / "1.pgm", Flat(24, 16, 10));
    Write(dir / "src" / "b" / "1.pgm", Flat(24, 16, 20));
    Write(dir / "src" / "b" / "2.pgm", Flat(24, 16, 30));
    fs::create_directories(dir / "db" / "b");
    // With this link db/a/1.pgm is the same file as src/a/1.pgm. The sources are PGMs so that
    // output and source share a name; with another extension the output would land beside the
    // source instead of on it.
    fs::create_directory_symlink(dir / "src" / "a", dir / "db" / "a");
    // Here db/b is a real folder and only the one output is a link, so a check of the person's
    // folder alone would miss it.
    fs::create_symlink(dir / "src" / "b" / "2.pgm", dir / "db" / "b" / "2.pgm");
    const std::string a = zarvik_test::ReadWholeFile(dir / "src" / "a" / "1.pgm");
    const std::string b2 = zarvik_test::ReadWholeFile(dir / "src" / "b" / "2.pgm");
    const ImportReport r = Import(Request(dir / "src", dir / "db"));
    // Only b/1.pgm has a plain path to write to. The other two are reported as write failures, in
    // the order a/1.pgm, b/2.pgm, and do not stop the import.
    EXPECT_EQ(r.Written, 1);
    ASSERT_EQ(r.WriteFailures.size(), 2u);
    EXPECT_EQ(r.WriteFailures[0].Picture, "a/1.pgm");
    EXPECT_NE(r.WriteFailures[1].Reason.find("leads among the pictures"), std::string::npos);
    EXPECT_EQ(zarvik_test::ReadWholeFile(dir / "src" / "a" / "1.pgm"), a);
    EXPECT_EQ(zarvik_test::ReadWholeFile(dir / "src" / "b" / "2.pgm"), b2);
}

// FIFOs, devices, links that loop or lead nowhere: refused by name when they have a picture's
// name, passed over otherwise, and never waited on.
TEST(ImportTree, EntriesThatAreNoFilesAreRefusedWithoutBlocking) {
    TempDir dir("zarvik-import-special");
    const fs::path person = dir.MakeDir("src/p");
    Write(person / "ok.png", Encode(".png", Pattern()));
    // Opening a FIFO for reading waits until something opens it for writing, which nothing does
    // here. An importer that opened it without checking its type first would hang the test.
    ASSERT_EQ(::mkfifo((person / "pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((person / "pipe").c_str(), 0600), 0);
    // The target is relative to the link's own folder, so the link leads to itself and following
    // it fails as a loop.
    fs::create_symlink("loop.png", person / "loop.png");
    fs::create_symlink("nowhere.png", person / "gone.png");
    // Reading /dev/zero never comes to an end, so a read to the end of the file would not return.
    fs::create_symlink("/dev/zero", person / "zero.bmp");
    const ImportReport r = Import(Request(dir / "src", dir / "db"));
    EXPECT_EQ(r.Written, 1);
    // This is "pipe", which has no picture extension. The four other odd entries have one, so they
    // are refused with a reason instead of being passed over.
    EXPECT_EQ(r.Ignored, 1);
    std::map<std::string, std::string> reasons;
    for (const ImportRefusal& f : r.Refused) reasons[f.Picture] = f.Reason;
    EXPECT_EQ(reasons["p/pipe.jpg"], "it is a FIFO, not a regular file");
    EXPECT_EQ(reasons["p/zero.bmp"], "it is a device, not a regular file");
    EXPECT_EQ(reasons["p/loop.png"], "it is a loop of symbolic links");
    EXPECT_NE(reasons["p/gone.png"].find("does not exist"), std::string::npos);
}

// Two pictures of one name but for the extension: the first in name order has the output, the
// other is refused; a file that is no picture never takes a picture's output.
TEST(ImportTree, AnOutputNameIsTakenOnce) {
    TempDir dir("zarvik-import-names");
    Write(dir / "src" / "p" / "x.jpg", Encode(".jpg", Pattern()));
    Write(dir / "src" / "p" / "x.png", Encode(".png", Pattern()));
    // By the naming rule "y" would give y.pgm too. As it is no picture, it is only counted as
    // ignored, and y.pgm, which sorts after it, still gets the output.
    Write(dir / "src" / "p" / "y", {'n', 'o', 't', 'e'});
    Write(dir / "src" / "p" / "y.pgm", Flat(24, 16, 7));
    const ImportReport r = Import(Request(dir / "src", dir / "db"));
    // The two are x.pgm, made from x.jpg, and y.pgm. x.png sorts after x.jpg and finds the name
    // x.pgm taken.
    EXPECT_EQ(r.Written, 2);
    EXPECT_EQ(r.Ignored, 1);
    ASSERT_EQ(r.Refused.size(), 1u);
    EXPECT_EQ(r.Refused[0].Picture, "p/x.png");
    EXPECT_EQ(r.Refused[0].Reason, "its output \"x.pgm\" is made from \"p/x.jpg\"");
    EXPECT_EQ(ReadOutput(dir / "db" / "p" / "y.pgm").Pixels[0], 7);
}

// One pair of places and the outcome PlanImport must have for it.
struct PlaceCase {
    std::string Name;
    std::string Source, Destination;   // under the temp folder
    std::string Words;                 // of the refusal; "" when planned
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the raw bytes of the struct. It must stay in the namespace of PlaceCase to be found.
void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.Name; }

class DestinationPlaces : public ::testing::TestWithParam<PlaceCase> {};

// Each case gets a fresh tree with a picture at src/p/1.pgm, a plain file and a link to src, which
// the paths of the table refer to. Nothing is imported: the refusal has to come from the planning.
TEST_P(DestinationPlaces, AreRefusedAmongTheSources) {
    const PlaceCase& c = GetParam();
    TempDir dir("zarvik-import-places");
    Write(dir / "src" / "p" / "1.pgm", Flat(24, 16, 1));
    Write(dir / "file", {'x'});
    fs::create_symlink(dir / "src", dir / "link");
    try {
        PlanImport(Request(dir / c.Source, dir / c.Destination));
        // Reached only when planning succeeded, which is right just for cases without words.
        EXPECT_EQ(c.Words, "") << "planned";
    } catch (const OptionError& e) {
        // Needed beside the next check: finding an empty text succeeds at position 0, so a case
        // that should be planned would otherwise pass with any error.
        EXPECT_NE(c.Words, "") << e.Message;
        EXPECT_NE(e.Message.find(c.Words), std::string::npos) << e.Message;
    }
}

// The destination "." is the temp folder itself, which holds src. "link/db" does not exist yet, so
// its place among the sources shows only once the link in its path is followed. With "src/p" as
// the source there is a picture but no person folder around it, hence no pictures.
INSTANTIATE_TEST_SUITE_P(
    Places, DestinationPlaces,
    ::testing::Values(PlaceCase{"beside", "src", "db", ""}, PlaceCase{"same", "src", "src", "lies in"},
                      PlaceCase{"inside", "src", "src/p/db", "lies in"},
                      PlaceCase{"inside_through_a_link", "src", "link/db", "lies in"},
                      PlaceCase{"holding_the_source", "src", ".", "lie in the destination"},
                      PlaceCase{"a_file", "src", "file", "is not a folder"},
                      PlaceCase{"no_source", "missing", "db", "no such folder"},
                      PlaceCase{"no_person_folder", "src/p", "db", "no pictures in"}),
    zarvik_test::ByName{});

// ---- Lists of path,person.

TEST(ImportList, RowsNameThePicturesAndTheirPersons) {
    TempDir dir("zarvik-import-list");
    Write(dir / "pics" / "a, b.png", Encode(".png", Pattern()));
    Write(dir / "pics" / "c.gif", Gif());
    Write(dir / "far" / "d.jpg", Encode(".jpg", Pattern()));
    // One list covers a header, CRLF line ends, a quoted path with a comma, an empty row that is
    // passed over, an absolute path and a missing file. Relative paths are taken from the list's
    // own folder, so "c.gif" means pics/c.gif.
    zarvik_test::WriteText(dir / "pics" / "list.csv", "path,person\r\n\"a, b.png\",ann\r\nc.gif,bob\r\n\r\n" +
                                                       (dir / "far" / "d.jpg").string() + ",ann\r\nmissing.png,bob\r\n");
    ImportRequest request = Request("", dir / "db");
    request.Source.clear();
    request.List = (dir / "pics" / "list.csv").string();
    const ImportReport r = Import(request);
    EXPECT_EQ(r.Written, 3);
    EXPECT_EQ(r.Persons, 2);
    ASSERT_EQ(r.Refused.size(), 1u);
    // The report names the picture as the list writes it, not by its full path. A missing file
    // refuses that one row and leaves the others to be imported.
    EXPECT_EQ(r.Refused[0].Picture, "missing.png");
    EXPECT_TRUE(fs::exists(dir / "db" / "ann" / "a, b.pgm"));
    // d.jpg lies in "far" but goes to ann: the second column decides the person, not the folder
    // the picture is in.
    EXPECT_TRUE(fs::exists(dir / "db" / "ann" / "d.pgm"));
    EXPECT_TRUE(fs::exists(dir / "db" / "bob" / "c.pgm"));
    // The list's pictures' folders are sources too.
    request.Destination = (dir / "pics" / "db").string();
    // pics/db lies inside pics, a folder that holds listed pictures, so the destination is refused
    // just as it is inside a source tree.
    EXPECT_THROW(PlanImport(request), OptionError);
}

struct ListCase {
    std::string Name;
    std::string Text;
    std::string Words;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.Name; }

class BadLists : public ::testing::TestWithParam<ListCase> {};

// Unlike a missing picture, a malformed row refuses the whole list while planning, so no part of
// it is imported. The failure on the line after PlanImport catches a list that was accepted.
TEST_P(BadLists, AreRefusedNamingTheRow) {
    TempDir dir("zarvik-import-badlist");
    zarvik_test::WriteText(dir / "list.csv", GetParam().Text);
    ImportRequest request = Request("", dir / "db");
    request.Source.clear();
    request.List = (dir / "list.csv").string();
    try {
        PlanImport(request);
        ADD_FAILURE() << "planned";
    } catch (const OptionError& e) {
        EXPECT_NE(e.Message.find(GetParam().Words), std::string::npos) << e.Message;
    }
}

// A header counts as a row: "x.png,a/b" below one is row 2, while the lists without a header
// report row 1. No x.png is ever made, so these refusals come from the text of the list alone.
// Empty rows are no error in themselves, but a list of nothing else is.
INSTANTIATE_TEST_SUITE_P(
    Lists, BadLists,
    ::testing::Values(ListCase{"parent_person", "x.png,..\n", "row 1: the person \"..\" names no folder"},
                      ListCase{"person_with_slash", "path,person\nx.png,a/b\n", "row 2: the person \"a/b\" holds"},
                      ListCase{"hidden_person", "x.png,.p\n", "begins with \".\""},
                      ListCase{"empty_person", "x.png,\n", "the person is empty"},
                      ListCase{"three_fields", "x.png,a,b\n", "row 1: expected path,person"},
                      ListCase{"open_quote", "\"x.png,a\n", "a quote is not closed"},
                      ListCase{"empty", "\n\n", "lists no picture"}),
    zarvik_test::ByName{});

// ---- Alignment, through a stand-in for the library: the first pixel of a picture says what
// the library finds in it (0 eyes, 1 only the face box, 2 no face, 3 a refusal).

std::mutex SeenLock;
int SeenWidth = 0;
float SeenParams[NormParamCount];

// Returns the first pixel as the outcome and fills the output with 100 plus it, so an output pixel
// of 101 is the library's and one of 1 the source's own. It fills the output even for outcome 2,
// no face, so a test can see that the importer does not use that result.
int FakeNormalize(const unsigned char* pixels, int, int, int, const float* params, unsigned char* out, int outWidth,
                  int outHeight, float*) {
    {
        // With three jobs several workers can be in here at once. The block ends the lock before
        // the output is filled, since each call has its own output.
        std::lock_guard<std::mutex> hold(SeenLock);
        SeenWidth = outWidth;
        std::copy(params, params + NormParamCount, SeenParams);
    }
    // A refusal leaves the output untouched.
    if (pixels[0] == 3) return NormUnreadable;
    std::fill(out, out + outWidth * outHeight, static_cast<unsigned char>(100 + pixels[0]));
    return pixels[0];
}

TEST(ImportAlign, EachOutcomeIsCountedAndAFaceMissedIsCroppedOrSkipped) {
    TempDir dir("zarvik-import-align");
    for (unsigned v : {0U, 1U, 2U, 3U}) Write(dir / "src" / "p" / (std::to_string(v) + ".pgm"), Flat(40, 20, v));
    Write(dir / "src" / "p" / "tiny.pgm", Flat(4, 4, 0));   // too small to hold a face
    const FaceAligner aligner(FakeNormalize);
    ImportRequest request = Request(dir / "src", dir / "db", AlignMode::Box, 10, 20);
    const ImportReport crop = Import(request, &aligner);
    EXPECT_EQ(crop.Eyes, 1);
    EXPECT_EQ(crop.FaceBox, 1);
    // The two are 2.pgm, where no face is found, and tiny.pgm.
    EXPECT_EQ(crop.Cropped, 2);
    EXPECT_EQ(crop.Skipped, 0);
    // The pictures 0, 1, 2 and tiny are written; 3 is refused.
    EXPECT_EQ(crop.Written, 4);
    ASSERT_EQ(crop.Refused.size(), 1u);
    EXPECT_EQ(crop.Refused[0].Reason, "not normalized: not a readable picture");
    EXPECT_EQ(ReadOutput(dir / "db" / "p" / "0.pgm").Pixels[0], 100);
    EXPECT_EQ(ReadOutput(dir / "db" / "p" / "1.pgm").Pixels[0], 101);
    // Cropped: the picture's own grey, not the library's.
    EXPECT_EQ(ReadOutput(dir / "db" / "p" / "2.pgm").Pixels[0], 2);
    EXPECT_EQ(ReadOutput(dir / "db" / "p" / "tiny.pgm").Width, 10);
    // The framing of ORL at 92 x 112, scaled to 10 x 20, sized by the face box.
    EXPECT_EQ(SeenWidth, 10);
    // Slot 8 carries the choice of alignment: 1 for the face box here, 0 for the eyes in the
    // second run below.
    EXPECT_EQ(SeenParams[8], 1.0f);
    // Distances along x scale with the width and those along y with the height: the eye distance
    // is 38 * 10 / 92, about 4.13, the left eye's x 27 * 10 / 92, about 2.93, and its y 46 * 20 /
    // 112, about 8.21.
    EXPECT_FLOAT_EQ(SeenParams[9], 38.0f * 10 / 92);
    EXPECT_FLOAT_EQ(SeenParams[12], 27.0f * 10 / 92);
    EXPECT_FLOAT_EQ(SeenParams[13], 46.0f * 20 / 112);
    EXPECT_EQ(SeenParams[10], 10.0f);
    EXPECT_EQ(SeenParams[11], 20.0f);

    // Skipped: no output, and the earlier crops are gone.
    request.SkipWithoutFace = true;
    request.Align = AlignMode::Eyes;
    // The changed settings make the earlier outputs out of date, so 0 and 1 are written again
    // instead of being kept, and 2 and tiny now count as skipped.
    const ImportReport skip = Import(request, &aligner);
    EXPECT_EQ(skip.Skipped, 2);
    EXPECT_EQ(skip.Written, 2);
    EXPECT_EQ(SeenParams[8], 0.0f);
    EXPECT_FALSE(fs::exists(dir / "db" / "p" / "2.pgm"));
    EXPECT_FALSE(fs::exists(dir / "db" / "p" / "tiny.pgm"));
}

// The outputs and the report are the same however many threads share the work; a stop
// between pictures leaves the rest for the next run.
TEST(ImportRun, ThreadsChangeNothingAndAStopLeavesTheRest) {
    TempDir dir("zarvik-import-jobs");
    for (int i = 0; i < 12; ++i)
        Write(dir / "src" / zarvik_test::Numbered("p", i % 3) / (std::to_string(i) + ".png"), Encode(".png", Pattern()));
    // A refused picture makes the two reports compare their lists of refusals as well. It is also
    // the thirteenth picture, which the counts of the stopped run rely on.
    Write(dir / "src" / "p0" / "bad.jpg", RandomBytes(100, 1));
    std::string reports[2];
    for (int jobs : {1, 5}) {
        // Each number of jobs has its own destination, db1 or db5, or the second run would find
        // the outputs of the first and keep them.
        ImportRequest request = Request(dir / "src", dir / zarvik_test::Numbered("db", jobs), AlignMode::None, 30, 20);
        request.Jobs = jobs;
        const ImportPlan plan = PlanImport(request);
        ImportReport r = RunImport(plan, nullptr);
        ImportPlan same = plan;
        // The two runs differ in their destination folder, so a copy of the plan gets one common
        // name before the report is made. The run itself used the unchanged plan.
        same.Request.Destination = "db";
        reports[jobs == 1 ? 0 : 1] = ImportReportJson(same, r);
    }
    EXPECT_EQ(reports[0], reports[1]);
    for (int i = 0; i < 12; ++i) {
        const std::string name = zarvik_test::Numbered("p", i % 3) + "/" + std::to_string(i) + ".pgm";
        EXPECT_EQ(zarvik_test::ReadWholeFile(dir / "db1" / name), zarvik_test::ReadWholeFile(dir / "db5" / name)) << name;
    }

    ImportRequest request = Request(dir / "src", dir / "stopped");
    // With a single job the plain counter in the hook is not shared between threads, and the
    // number of pictures done before the stop is exact.
    request.Jobs = 1;
    int asked = 0;
    ImportHooks hooks;
    // Answers no four times and yes from the fifth call on. Being asked once before each picture,
    // it lets 4 of the 13 through and leaves 9.
    hooks.StopRequested = [&] { return ++asked > 4; };
    const ImportReport stopped = Import(request, nullptr, hooks);
    EXPECT_TRUE(stopped.Stopped);
    // Adds the refused ones because bad.jpg may be among the four pictures looked at.
    EXPECT_EQ(stopped.Written + static_cast<int>(stopped.Refused.size()), 4);
    EXPECT_EQ(stopped.NotDone, 9);
    EXPECT_NE(ImportReportText(PlanImport(request), stopped).find("Stopped: 9 pictures not looked at"), std::string::npos);
    // The next run keeps just what the stopped one wrote, so a stop leaves no output that has to
    // be made again. This request has three jobs instead of one, which must not count as a change
    // of settings.
    EXPECT_EQ(Import(Request(dir / "src", dir / "stopped")).Kept, stopped.Written);
}

// ---- The options' texts.

struct OptionCase {
    std::string Name;
    ImportOptionTexts Texts;
    std::string Words;   // of the refusal
};

// Sets one or two options, picked by pointers to members, and leaves the others unset, which
// stands for options not given. The second value is used only when the second pointer is given.
ImportOptionTexts With(std::optional<std::string> ImportOptionTexts::*field, const std::string& value,
                       std::optional<std::string> ImportOptionTexts::*other = nullptr, const std::string& second = "") {
    ImportOptionTexts t;
    t.*field = value;
    if (other != nullptr) t.*other = second;
    return t;
}

void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.Name; }

class ImportOptionValues : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ImportOptionValues, AreRefusedNamingTheOption) {
    try {
        ReadImportRequest("src", "db", GetParam().Texts);
        ADD_FAILURE() << "accepted";
    } catch (const OptionError& e) {
        EXPECT_NE(e.Message.find(GetParam().Words), std::string::npos) << e.Message;
    }
}

using T = ImportOptionTexts;
// "nan" can be parsed as a number, so it needs a refusal of its own. "ed_without_alignment" has
// two values that are fine singly and clash together. "list_and_source" sets only the list,
// because the test itself passes "src" as the source.
INSTANTIATE_TEST_SUITE_P(
    Options, ImportOptionValues,
    ::testing::Values(OptionCase{"size_too_small", With(&T::Size, "7x100"), "option --size"},
                      OptionCase{"size_not_a_size", With(&T::Size, "92y112"), "option --size"},
                      OptionCase{"align_unknown", With(&T::Align, "nose"), "option --align"},
                      OptionCase{"no_face_unknown", With(&T::NoFace, "blur"), "option --no-face"},
                      OptionCase{"jobs_zero", With(&T::Jobs, "0"), "option --jobs"},
                      OptionCase{"left_eye_one_number", With(&T::LeftEye, "30"), "option --left-eye: expected X,Y"},
                      OptionCase{"ed_not_finite", With(&T::Ed, "nan"), "option --ed"},
                      OptionCase{"ed_without_alignment", With(&T::Align, "none", &T::Ed, "40"), "--ed: means nothing"},
                      OptionCase{"list_and_source", With(&T::List, "l.csv"), "not both"}),
    zarvik_test::ByName{});

TEST(ImportOptions, DefaultsFollowTheSize) {
    const ImportRequest r = ReadImportRequest("src", "db", With(&T::Size, "46x56"));
    EXPECT_EQ(r.Align, AlignMode::Box);
    EXPECT_FALSE(r.SkipWithoutFace);
    EXPECT_EQ(r.Frame.Width, 46);
    EXPECT_EQ(r.Frame.Height, 56);
    // 46 by 56 is half of 92 by 112, so the framing is halved too: 38 gives 19, 27 gives 13.5 and
    // 46 gives 23.
    EXPECT_FLOAT_EQ(r.Frame.EyeDistance, 19.0f);
    EXPECT_FLOAT_EQ(r.Frame.LeftEyeX, 13.5f);
    EXPECT_FLOAT_EQ(r.Frame.LeftEyeY, 23.0f);
    // The text is compared whole, so the order of its parts and the short form of the numbers, 19
    // and not 19.0, are fixed here.
    EXPECT_EQ(ImportSettingsText(r), "zarvik import align=box no-face=crop ed=19 left-eye=13.5,23");
    const ImportRequest square = ReadImportRequest("src", "db", With(&T::Size, "64", &T::NoFace, "skip"));
    // A size of one number stands for a square, so "64" gives a height of 64.
    EXPECT_EQ(square.Frame.Height, 64);
    EXPECT_TRUE(square.SkipWithoutFace);
}

}  // namespace
