/*
 * Tests the writer of artificial face databases by loading its output with CFaceDB, as real
 * databases are loaded, and by comparing files, names and pixels. Where exact pixels matter,
 * RenderSyntheticFace draws the expected image again from the seed, the person and the image
 * number. Other tests measure how hard the faces are to tell apart, check that bad counts and
 * targets are refused, and put a FIFO, a directory or a link where the first image should go
 * before the writer runs.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "facedb/face_db.h"
#include "facedb/random.h"
#include "facedb/synthetic_faces.h"
#include "test_support.h"

using namespace zarvik_test;

namespace {

// A failed write is recorded without stopping, so the caller still gets the path and goes on with
// whatever is there.
std::string Write(const TempDir& dir, const std::string& name, SynthOptions options) {
    const std::string out = (dir / name).string();
    std::string error;
    EXPECT_TRUE(WriteSyntheticDatabase(out, options, &error)) << error;
    return out;
}

// Kind and scale have to be set before the load, which reads the files by them. Db is constructed
// from Raw, so Raw comes first.
struct Loaded {
    std::unique_ptr<CClassSet<unsigned char>> Raw = std::make_unique<CClassSet<unsigned char>>();
    std::unique_ptr<CFaceDB> Db = std::make_unique<CFaceDB>(Raw.get());
    Loaded(const std::string& path, int kind, int scale) {
        Db->ImageType = kind;
        Db->ScaleShift = scale;
        Db->LoadDatabase(path);
    }
};

// Nearest neighbour on raw pixels, the first `train` images of each class as references:
// the share of the other images given to a wrong class.
double NearestNeighbourError(const Loaded& l, int train) {
    int wrong = 0, total = 0;
    const CFaceDB& db = *l.Db;
    for (int c = 0; c < db.ClassCount; ++c)
        for (int s = train; s < db.Classes[c].SampleCount; ++s) {
            // -1 means that no reference has been compared yet; a real distance is never negative.
            long long best = -1;
            int bestClass = -1;
            for (int c2 = 0; c2 < db.ClassCount; ++c2)
                for (int s2 = 0; s2 < train; ++s2) {
                    long long d = 0;
                    for (int i = 0; i < db.SampleSize; ++i) {
                        // The bytes are widened to int before the subtraction, so a negative
                        // difference is kept and its square is right.
                        const int a = l.Raw->Vectors[c][s][i] - l.Raw->Vectors[c2][s2][i];
                        d += a * a;
                    }
                    // The comparison is strict, so on a tie the class met first wins.
                    if (best < 0 || d < best) best = d, bestClass = c2;
                }
            ++total;
            wrong += bestClass != c ? 1 : 0;
        }
    // At least one class must have more than train images, or total stays 0.
    return static_cast<double>(wrong) / total;
}

}  // namespace

TEST(SyntheticFaces, OrlStyleDatabaseLoadsLikeOrl) {
    TempDir dir;
    const std::string out = Write(dir, "db", {});
    EXPECT_EQ(ReadWholeFile(fs::path(out) / "s1" / "1.pgm").substr(0, 14), "P5\n92 112\n255\n");
    // The header checked above has 14 bytes, followed by one byte for each pixel: 14 + 92 * 112 =
    // 10318.
    EXPECT_EQ(fs::file_size(fs::path(out) / "s40" / "10.pgm"), 14u + 92 * 112);
    Loaded l(out, KindOrlFaces, 2);
    EXPECT_EQ(l.Db->ClassCount, 40);
    EXPECT_EQ(l.Db->ImageCount, 400);
    EXPECT_EQ(std::string(l.Db->Classes[1].Name), "s10");
}

TEST(SyntheticFaces, SameSeedSameBytesOtherSeedOtherBytes) {
    TempDir dir;
    SynthOptions a;
    a.Persons = 3;
    a.Images = 4;
    a.Seed = 9;
    SynthOptions b = a;
    b.Persons = 5;   // more persons change nothing of the first three
    SynthOptions c = a;
    c.Seed = 10;
    const fs::path pa = Write(dir, "a", a), pb = Write(dir, "b", b), pc = Write(dir, "c", c);
    for (const char* file : {"s1/1.pgm", "s3/4.pgm"}) {
        // The databases differ in their number of persons, so equality means that a face depends
        // on the seed and its own numbers, not on how many are written.
        EXPECT_EQ(ReadWholeFile(pa / file), ReadWholeFile(pb / file)) << file;
        EXPECT_NE(ReadWholeFile(pa / file), ReadWholeFile(pc / file)) << file;
    }
    EXPECT_NE(ReadWholeFile(pa / "s1/1.pgm"), ReadWholeFile(pa / "s1/2.pgm"));
}

TEST(SyntheticFaces, WritingLeavesTheProgramGeneratorAlone) {
    TempDir dir;
    SeedRandom(42);
    // Splits draw from this same generator. If the writer used it as well, a seeded sequence would
    // change whenever a database was written in between.
    const auto before = RandomState();
    SynthOptions o;
    o.Persons = 2;
    o.Images = 2;
    Write(dir, "db", o);
    EXPECT_EQ(RandomState(), before);
}

TEST(SyntheticFaces, BitmapsLoadAsBmpKind) {
    TempDir dir;
    SynthOptions o;
    o.Persons = 3;
    o.Images = 2;
    o.Format = SynthFormat::Bmp;
    const std::string out = Write(dir, "db", o);
    // Scale shift 0 keeps the full 92 x 112 pixels, so that they can be compared with the rendered
    // image directly.
    Loaded l(out, KindBmp, 0);
    EXPECT_EQ(l.Db->ClassCount, 3);
    EXPECT_EQ(l.Db->ImageCount, 6);
    EXPECT_EQ(l.Db->Width, 92);
    EXPECT_EQ(l.Db->Height, 112);
    // Grey in all channels: the red component is the image drawn for the PGM format.
    std::vector<unsigned char> gray(92 * 112);
    // Person and image count from 0, so this is the second image of the third person, at the same
    // indexes as in Vectors.
    RenderSyntheticFace(o.Seed, 2, 1, 92, 112, gray.data());
    EXPECT_EQ(std::vector<unsigned char>(l.Raw->Vectors[2][1], l.Raw->Vectors[2][1] + 92 * 112), gray);
}

TEST(SyntheticFaces, Faces4NamesAreDistinctMatchTheMaskAndStayBelowTheBrighteningLimit) {
    TempDir dir;
    SynthOptions o;
    o.Persons = 2;
    o.Images = 12;
    o.Format = SynthFormat::Faces4;
    const std::string out = Write(dir, "db", o);
    std::set<std::string> names;
    for (int i = 0; i < 12; ++i) names.insert(SyntheticFileName(SynthFormat::Faces4, 0, i));
    // Two equal names would make one image overwrite another, and the database would come out too
    // small.
    EXPECT_EQ(names.size(), 12u);
    EXPECT_TRUE(names.count("s1_straight_neutral_open_4.pgm"));
    EXPECT_TRUE(names.count("s1_straight_angry_sunglasses_4.pgm"));
    Loaded l(out, KindFaces4Straight, 0);
    ASSERT_EQ(l.Db->ClassCount, 2);
    EXPECT_EQ(l.Db->ImageCount, 24);
    EXPECT_EQ(l.Db->SampleSize, 32 * 30);
    int brightest = 0;
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 12; ++s)
            for (int i = 0; i < 32 * 30; ++i) brightest = std::max<int>(brightest, l.Raw->Vectors[c][s][i]);
    EXPECT_LE(brightest, 249);   // 156 * 8 / 5: no byte wrapped round
    // The upper limit alone would also hold for black images; this one demands that something
    // bright was drawn.
    EXPECT_GT(brightest, 150);
}

// The sample database must make recognition possible but not trivially perfect.
TEST(SyntheticFaces, NearestNeighbourIsGoodButNotPerfect) {
    TempDir dir;
    for (unsigned seed : {1u, 2u}) {
        SynthOptions o;
        o.Seed = seed;
        const std::string out = Write(dir, "db" + std::to_string(seed), o);
        Loaded l(out, KindOrlFaces, 2);
        // Five references per class leave 5 * 40 = 200 images to judge, so the limits below allow
        // from 5 to 59 wrong answers.
        const double error = NearestNeighbourError(l, 5);
        EXPECT_GT(error, 0.02) << seed;
        EXPECT_LT(error, 0.30) << seed;
    }
}

TEST(SyntheticFaces, RefusesBadCountsAndUnwritableTargets) {
    TempDir dir;
    std::string error;
    SynthOptions o;
    o.Persons = 0;
    EXPECT_FALSE(WriteSyntheticDatabase(dir.Str(), o, &error));
    o.Persons = 1;
    // One above the limit, with the persons back at a valid count, so that only the images can be
    // the cause.
    o.Images = SynthMaxImages + 1;
    EXPECT_FALSE(WriteSyntheticDatabase(dir.Str(), o, &error));
    WriteText(dir / "file", "x");
    o.Images = 1;
    // The counts are valid again; the refusal comes from the target, a regular file below which no
    // directories can be made.
    EXPECT_FALSE(WriteSyntheticDatabase((dir / "file").string(), o, &error));
    EXPECT_NE(error.find("file"), std::string::npos) << error;
}

// Writing again into a tree where something else stands at an image's name ("s1/1.pgm").
struct InTheWay {
    const char* Name;
    // Receives the path of the first image and the test's directory, where link targets are
    // placed. A plain function pointer is enough because the lambdas capture nothing.
    void (*Make)(const fs::path& image, const fs::path& dir);
    bool Written;        // the database is written (through a link: into the link's target)
    const char* Says;    // the refusal names what is there ("" when written)
};

void PrintTo(const InTheWay& c, std::ostream* os) { *os << c.Name; }

class SyntheticFacesInTheWay : public ::testing::TestWithParam<InTheWay> {};

TEST_P(SyntheticFacesInTheWay, WritesThroughLinksAndRefusesWhatIsNoFile) {
    TempDir dir;
    SynthOptions o;
    o.Persons = 1;
    o.Images = 2;
    const fs::path image = dir / "db" / "s1" / "1.pgm";
    // The directories exist beforehand, so that only the image's own name is obstructed.
    fs::create_directories(image.parent_path());
    GetParam().Make(image, dir.Path());
    // A reader holds a FIFO open, so that a writer that opens it blocks on nothing and the
    // test fails instead of hanging.
    const int reader = fs::is_fifo(image) ? ::open(image.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    std::string error;
    const bool written = WriteSyntheticDatabase((dir / "db").string(), o, &error);
    if (reader >= 0) ::close(reader);
    // symlink_status does not follow links, so a link that had been replaced by a regular file
    // would be noticed.
    const fs::file_status after = fs::symlink_status(image);

    EXPECT_EQ(written, GetParam().Written) << error;
    if (!GetParam().Written) {
        EXPECT_NE(error.find(GetParam().Says), std::string::npos) << error;
        // The message must name the image in the way, not just the database's directory.
        EXPECT_NE(error.find(image.string()), std::string::npos) << error;
        EXPECT_NE(after.type(), fs::file_type::regular) << "what stood there is kept";
        return;
    }
    // The link stays a link; the picture is where it points.
    EXPECT_EQ(after.type(), fs::file_type::symlink);
    int w = 0, h = 0;
    std::vector<unsigned char> pixels;
    // canonical follows the link and fails if its target does not exist, so for the dangling link
    // this also shows that the target was created.
    ASSERT_TRUE(ReadPgm(fs::canonical(image), w, h, pixels));
    std::vector<unsigned char> expected(92 * 112);
    RenderSyntheticFace(o.Seed, 0, 0, 92, 112, expected.data());
    EXPECT_EQ(pixels, expected);
}

const InTheWay InTheWayCases[] = {
    {"Fifo", [](const fs::path& image, const fs::path&) { ASSERT_EQ(::mkfifo(image.c_str(), 0644), 0); }, false,
     "it is a FIFO"},
    {"Directory", [](const fs::path& image, const fs::path&) { fs::create_directory(image); }, false,
     "it is a directory"},
    {"LinkToAFile",
     [](const fs::path& image, const fs::path& dir) {
         // The old text has to be replaced by the whole picture; the pixel comparison would show
         // any rest of it in the raster.
         WriteText(dir / "elsewhere.pgm", "old");
         fs::create_symlink(dir / "elsewhere.pgm", image);
     },
     true, ""},
    {"DanglingLink", [](const fs::path& image, const fs::path& dir) { fs::create_symlink(dir / "new.pgm", image); },
     true, ""},
};

INSTANTIATE_TEST_SUITE_P(Targets, SyntheticFacesInTheWay, ::testing::ValuesIn(InTheWayCases),
                         [](const ::testing::TestParamInfo<InTheWay>& info) { return std::string(info.param.Name); });
