// Outside images (the "?" button, zarvik-cli experiment --unknown) are read only when they are
// pictures of the database's kind and size; the PGM decoder that decides it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "facedb/face_db.h"
#include "facedb/picture_decoders.h"
#include "test_support.h"

using namespace zarvik_test;

namespace {

// Copies the text by its length, so zero bytes in the middle of a case survive into the decoder's
// input.
std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Builds a binary PGM whose pixels all hold one value. A non-empty header replaces the whole
// generated one. The raster is one byte a pixel whatever maxval says, and value is not checked
// against maxval; the refusal cases rely on both: PgmText(3, 2, 65535, 7) carries 6 bytes where
// two bytes a value need 12, and PgmText(3, 2, 156, 157) goes one above its maxval.
std::string PgmText(int width, int height, int maxval, unsigned char value, const std::string& header = "") {
    return (header.empty() ? "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                                 std::to_string(maxval) + "\n"
                           : header) +
           std::string(static_cast<std::size_t>(width) * height, static_cast<char>(value));
}

// One input of the decoder and its expected outcome. For a refusal only Says is compared, so the
// size and pixel fields stay at their zero defaults.
struct PgmCase {
    const char* What;
    std::string Bytes;
    const char* Says;   // "" when it decodes
    int Width = 0, Height = 0;
    int First = 0, Last = 0;   // the first and last pixel, 8 bits
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name for the parameter
// instead of a dump of its bytes.
void PrintTo(const PgmCase& c, std::ostream* os) { *os << c.What; }

// Builds a PGM of maxval 65535 with the same two bytes for each pixel, high before low. They are
// appended as a list of two characters, not as a C string, so a zero byte such as the low half of
// 0x8000 is kept.
std::string Sixteen(int width, int height, unsigned high, unsigned low) {
    std::string raster;
    for (int i = 0; i < width * height; ++i) raster += {static_cast<char>(high), static_cast<char>(low)};
    return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n" + raster;
}

// Several cases turn on exact lengths. The header of a 3 x 2 picture, "P5\n3 2\n255\n", takes 11
// bytes, so cutting at 14 leaves 3 of the 6 pixels. The random bytes are given with their length
// because the zero among them would otherwise end the string. In the plain sixteen-bit case the
// last value, 32768 * 255 / 65535, is about 127.5 and rounds to 128.
const PgmCase PgmCases[] = {
    {"plain", PgmText(3, 2, 255, 7), "", 3, 2, 7, 7},
    {"comments_and_crlf", "P5 # made by hand\r\n3\t2 # size\n255\r" + std::string(6, '\x07'), "", 3, 2, 7, 7},
    {"bytes_after_the_raster", PgmText(3, 2, 255, 7) + "trailing", "", 3, 2, 7, 7},
    // v * 255 / maxval, rounded: 156 of 156 is white, 78 of 156 is 128.
    {"maxval_below_255", PgmText(3, 2, 156, 156), "", 3, 2, 255, 255},
    {"maxval_below_255_half", PgmText(3, 2, 156, 78), "", 3, 2, 128, 128},
    {"value_above_maxval", PgmText(3, 2, 156, 157), "values above its maxval"},
    // Two bytes a value above maxval 255, the high byte first: 0x8000 of 65535 is 128.
    {"sixteen_bit", Sixteen(3, 2, 0x80, 0x00), "", 3, 2, 128, 128},
    {"sixteen_bit_white", Sixteen(3, 2, 0xFF, 0xFF), "", 3, 2, 255, 255},
    {"sixteen_bit_one_byte_a_value", PgmText(3, 2, 65535, 7), "cut short"},
    {"raster_cut_short", PgmText(3, 2, 255, 7).substr(0, 14), "cut short"},
    {"plain_pgm", "P2\n3 2\n255\n1 2 3 4 5 6\n", "", 3, 2, 1, 6},
    {"plain_pgm_sixteen_bit", "P2\n3 2\n# grey\n65535\n65535 0 0\n0 0 32768", "", 3, 2, 255, 128},
    {"plain_pgm_not_a_number", "P2\n3 2\n255\n1 2 x 4 5 6\n", "not a number"},
    {"plain_pgm_above_maxval", "P2\n3 2\n15\n1 2 3 4 5 16\n", "values above its maxval"},
    {"plain_pgm_cut_short", "P2\n3 2\n255\n1 2 3 4 5", "cut short"},
    {"random_bytes", std::string("\x13\x9a\x00\xff\x50\x35", 6), "not a PGM picture"},
    {"no_white_space_after_magic", "P53 2\n255\n" + std::string(6, '\x07'), "not a PGM picture"},
    {"no_white_space_before_raster", "P5\n3 2\n255" + std::string(6, '\x07'), "not a PGM picture"},
    {"zero_width", PgmText(0, 2, 255, 7), "without pixels"},
    {"maxval_zero", PgmText(3, 2, 0, 0), "maxval 0"},
    {"huge_size", "P5\n99999999999999999999 2\n255\n", "header cannot be read"},
    {"larger_than_any_face", "P5\n1025 1024\n255\n", "larger than any face picture"},
    {"header_only", "P5\n3 2\n255", "header cannot be read"},
    {"empty", "", "not a PGM picture"},
};

class PgmDecoding : public ::testing::TestWithParam<PgmCase> {};

// DecodePgm returns an empty text on success and the reason otherwise, so one string decides both
// branches.
TEST_P(PgmDecoding, TakesWholePicturesOnly) {
    const PgmCase& tc = GetParam();
    const std::vector<unsigned char> bytes = Bytes(tc.Bytes);
    PgmPicture picture;
    const std::string why = DecodePgm(bytes.data(), bytes.size(), MaxPicturePixels, picture);
    if (tc.Says[0] == '\0') {
        ASSERT_EQ(why, "");
        EXPECT_EQ(picture.Width, tc.Width);
        EXPECT_EQ(picture.Height, tc.Height);
        // Has to stop the test on a mismatch: front() and back() below are undefined on an empty
        // vector.
        ASSERT_EQ(picture.Pixels.size(), static_cast<std::size_t>(tc.Width * tc.Height));
        EXPECT_EQ(picture.Pixels.front(), tc.First);
        EXPECT_EQ(picture.Pixels.back(), tc.Last);
    } else {
        EXPECT_NE(why.find(tc.Says), std::string::npos) << why;
        // A refused picture must hand over no pixels, not even those decoded before the fault was
        // found, as in the cases cut short.
        EXPECT_TRUE(picture.Pixels.empty());
    }
}

// The case's name becomes part of the test's name, so What must be unique within its table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, PgmDecoding, ::testing::ValuesIn(PgmCases),
                         [](const auto& info) { return std::string(info.param.What); });

// A database of one person with one image of the kind, for the outside images to fit.
struct Loaded {
    TempDir Dir{"zarvik-outside"};
    std::unique_ptr<CClassSet<unsigned char>> Raw = std::make_unique<CClassSet<unsigned char>>();
    // Built with a plain pointer to the class set, so it is declared after Raw: members are
    // constructed in this order and destroyed in reverse, and the set outlives the database.
    std::unique_ptr<CFaceDB> Face = std::make_unique<CFaceDB>(Raw.get());
    // Writes one picture in the format and size of the kind, then sets the kind and scale before
    // loading. The sizes matter to the table below, whose refusal texts quote 92 x 112 and 20 x
    // 10.
    Loaded(int kind, int scale) {
        const fs::path person = Dir.MakeDir("db/p");
        if (kind == KindOrlFaces) WriteFlatPgm(person / "1.pgm", 92, 112, 9);
        if (kind == KindFaces4Straight || kind == KindFaces4StraightTrunc)
            WriteFlatPgm(person / "a_straight_4.pgm", 32, 30, 9);
        // Relies on the order of the kind constants: the bitmap kinds used in the table must not
        // come before KindOwn, or they would get no picture here.
        if (kind >= KindOwn) WriteBmp(person / "1_HB0_0.bmp", 20, 10, std::vector<unsigned char>(20 * 10 * 3, 9));
        Face->ImageType = kind;
        Face->ScaleShift = scale;
        Face->LoadDatabase((Dir / "db").string());
        EXPECT_EQ(Face->ClassCount, 1);
    }
};

struct OutsideCase {
    const char* What;
    int Kind;
    // Makes the file in dir and returns its path.
    std::function<std::string(const fs::path& dir)> Make;
    const char* Says;   // "" when it is read
};

void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.What; }

// Returns the path so that a case's Make can be a single expression.
std::string Write(const fs::path& path, const std::string& bytes) {
    WriteText(path, bytes);
    return path.string();
}

// The fixed seed gives the same bytes on every run, so a case cannot turn by chance into something
// with a valid signature.
std::string RandomBytes(std::size_t n) {
    std::mt19937 gen(29);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(gen());
    return bytes;
}

const OutsideCase OutsideCases[] = {
    {"orl_picture", KindOrlFaces, [](const fs::path& d) { return Write(d / "x.pgm", PgmText(92, 112, 255, 200)); }, ""},
    {"orl_through_a_symlink", KindOrlFaces,
     [](const fs::path& d) {
         Write(d / "x.pgm", PgmText(92, 112, 255, 200));
         fs::create_symlink("x.pgm", d / "link.pgm");
         return (d / "link.pgm").string();
     },
     ""},
    {"random_bytes_named_pgm", KindOrlFaces, [](const fs::path& d) { return Write(d / "x.pgm", RandomBytes(20000)); },
     "it is not a PGM picture"},
    {"zeros_named_pgm", KindOrlFaces,
     [](const fs::path& d) { return Write(d / "x.pgm", std::string(20000, '\0')); }, "it is not a PGM picture"},
    {"pgm_of_another_size", KindOrlFaces,
     [](const fs::path& d) { return Write(d / "x.pgm", PgmText(64, 64, 255, 200)); },
     "it is a picture of 64 x 64, the database's are 92 x 112"},
    {"sixteen_bit_pgm", KindOrlFaces, [](const fs::path& d) { return Write(d / "x.pgm", Sixteen(92, 112, 0x12, 0x34)); },
     ""},
    {"plain_pgm", KindOrlFaces,
     [](const fs::path& d) {
         std::string text = "P2\n92 112\n255\n";
         // Gives 10304 values running through 0 to 255 again and again, twenty to a line, so both
         // kinds of white space separate them.
         for (int i = 0; i < 92 * 112; ++i) text += std::to_string(i % 256) + (i % 20 == 19 ? "\n" : " ");
         return Write(d / "x.pgm", text);
     },
     ""},
    {"faces4_sixteen_bit", KindFaces4Straight, [](const fs::path& d) { return Write(d / "x.pgm", Sixteen(32, 30, 1, 2)); },
     "8-bit"},
    {"bitmap_for_orl", KindOrlFaces,
     [](const fs::path& d) {
         WriteBmp(d / "x.bmp", 92, 112, std::vector<unsigned char>(92 * 112 * 3, 9));
         return (d / "x.bmp").string();
     },
     "it is not a PGM picture"},
    {"fifo", KindOrlFaces,
     [](const fs::path& d) {
         // Nothing opens the other end, so an ordinary blocking open for reading would wait here
         // instead of refusing.
         EXPECT_EQ(::mkfifo((d / "x.pgm").c_str(), 0600), 0);
         return (d / "x.pgm").string();
     },
     "it is not a regular file"},
    {"directory", KindOrlFaces, [](const fs::path& d) { return d.string(); }, "it is a directory"},
    {"missing", KindOrlFaces, [](const fs::path& d) { return (d / "none.pgm").string(); }, "No such file"},
    {"faces4_picture", KindFaces4Straight,
     [](const fs::path& d) { return Write(d / "x.pgm", PgmText(32, 30, 156, 100)); }, ""},
    {"faces4_trunc_takes_the_full_files", KindFaces4StraightTrunc,
     [](const fs::path& d) { return Write(d / "x.pgm", PgmText(32, 30, 156, 100)); }, ""},
    {"faces4_trunc_takes_its_own_size", KindFaces4StraightTrunc,
     [](const fs::path& d) { return Write(d / "x.pgm", PgmText(16, 15, 156, 100)); }, ""},
    {"faces4_orl_size", KindFaces4Straight,
     [](const fs::path& d) { return Write(d / "x.pgm", PgmText(92, 112, 255, 100)); }, "92 x 112"},
    {"bitmap", KindBmp,
     [](const fs::path& d) {
         WriteBmp(d / "x.bmp", 20, 10, std::vector<unsigned char>(20 * 10 * 3, 200));
         return (d / "x.bmp").string();
     },
     ""},
    {"bitmap_of_another_size", KindOwn,
     [](const fs::path& d) {
         WriteBmp(d / "x.bmp", 21, 10, std::vector<unsigned char>(21 * 10 * 3, 200));
         return (d / "x.bmp").string();
     },
     "it is a bitmap of 21 x 10, the database's are 20 x 10"},
    {"random_bytes_named_bmp", KindWaveletSkelets,
     [](const fs::path& d) { return Write(d / "x.bmp", RandomBytes(20000)); }, "it is not a Windows bitmap"},
    {"bitmap_header_only", KindBmp,
     [](const fs::path& d) {
         WriteBmp(d / "full.bmp", 20, 10, std::vector<unsigned char>(20 * 10 * 3, 200));
         // 60 bytes are far fewer than the 600 that the 20 x 10 pixels alone take at three bytes
         // each.
         return Write(d / "x.bmp", ReadWholeFile(d / "full.bmp").substr(0, 60));
     },
     "it is not a readable Windows bitmap"},
};

class OutsideImages : public ::testing::TestWithParam<OutsideCase> {};

// A picture of the kind is read exactly as the loader reads the database's own files; anything
// else is refused with its reason, quickly (a FIFO never makes it wait), the destination
// untouched.
TEST_P(OutsideImages, ArePicturesOfTheDatabasesKind) {
    const OutsideCase& tc = GetParam();
    Loaded db(tc.Kind, 1);
    // Made after the load and beside "db", not inside it, so the case's file is no part of the
    // database.
    const fs::path dir = db.Dir.MakeDir("outside");
    const std::string path = tc.Make(dir);
    const std::size_t n = static_cast<std::size_t>(db.Face->SampleSize);
    // 77 marks untouched bytes: after a refusal the whole buffer must still hold it.
    std::vector<unsigned char> dest(n, 77);
    const auto start = std::chrono::steady_clock::now();
    const std::string why = db.Face->ReadOutsideImage(path, dest.data());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    if (tc.Says[0] == '\0') {
        ASSERT_EQ(why, "");
        // Filled with 1, not 77, so a byte that neither read writes differs between the buffers
        // and fails the comparison.
        std::vector<unsigned char> loaded(n, 1);
        // The database's own reader gives the expected samples, at the same kind and scale, so the
        // test needs no scaled values of its own.
        ASSERT_EQ(db.Face->ReadFaceImage(path, loaded.data()), 0);
        EXPECT_EQ(dest, loaded);
    } else {
        EXPECT_NE(why.find(tc.Says), std::string::npos) << why;
        EXPECT_EQ(dest, std::vector<unsigned char>(n, 77));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, OutsideImages, ::testing::ValuesIn(OutsideCases),
                         [](const auto& info) { return std::string(info.param.What); });

// The file is a proper picture, so the refusal can only come from the state of the database. The
// buffer of 16 bytes is far smaller than the picture's 10304 pixels: the refusal has to come
// before anything is stored.
TEST(OutsideImage, NothingIsReadWithoutADatabase) {
    CClassSet<unsigned char> raw;
    CFaceDB db(&raw);
    TempDir dir("zarvik-outside-none");
    WriteText(dir / "x.pgm", PgmText(92, 112, 255, 1));
    unsigned char dest[16] = {};
    EXPECT_EQ(db.ReadOutsideImage((dir / "x.pgm").string(), dest), "no face database is loaded");
}

}  // namespace
