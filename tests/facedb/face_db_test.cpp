#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "case_names.h"
#include "facedb/face_db.h"
#include "facedb/memory_budget.h"
#include "facedb/random.h"
#include "test_support.h"

using namespace zarvik_test;

namespace {

// A database with its pixel set, both on the heap as the workbench keeps them.
struct Db {
    // Raw is declared before Face because members are initialised in this order and Face is built
    // from Raw's pointer. Destruction runs the other way, so the pixel set outlives the database
    // that refers to it.
    std::unique_ptr<CClassSet<unsigned char>> Raw = std::make_unique<CClassSet<unsigned char>>();
    std::unique_ptr<CFaceDB> Face = std::make_unique<CFaceDB>(Raw.get());
    std::vector<std::string> Statuses;

    // The hook captures this, so a Db has to stay where it was built for as long as it loads.
    Db(int kind, int scale, bool mirror = false) {
        Face->ImageType = kind;
        Face->ScaleShift = scale;
        Face->MirrorImages = mirror;
        Face->StatusHook = [this](const std::string& s) { Statuses.push_back(s); };
    }
    void Load(const fs::path& path) { Face->LoadDatabase(path.string()); }
    // Gives the stored vector itself and not a copy. Pixel (x, y) lies at x + Width * y.
    const unsigned char* Pixels(int c, int s) const { return Raw->Vectors[c][s]; }
    std::string ClassName(int c) const { return Face->Classes[c].Name; }
    std::string SampleName(int c, int s) const { return Face->Classes[c].Samples[s].Name; }
};

// A repeatable picture whose values depend on the position, so shifted, swapped or reversed pixels
// show. With seed 3 the first two pixels are 303 % 251 = 52 and 340 % 251 = 89. The values repeat
// only after 251 pixels, which is no multiple of the 92 columns, so neighbouring rows differ too.
std::vector<unsigned char> Pattern(int width, int height, int seed) {
    std::vector<unsigned char> p(static_cast<std::size_t>(width) * height);
    for (int i = 0; i < width * height; ++i) p[i] = static_cast<unsigned char>((i * 37 + seed * 101) % 251);
    return p;
}

// The raster of a binary 8-bit PGM file without trailing bytes: its last width*height bytes.
std::vector<unsigned char> FileTail(const fs::path& path, int size) {
    // The file must hold at least size bytes, or the range would start before the string. Counting
    // from the end avoids parsing the header.
    const std::string bytes = ReadWholeFile(path);
    return std::vector<unsigned char>(bytes.end() - size, bytes.end());
}

}  // namespace

// ---- The real ORL database -------------------------------------------------------------

TEST(OrlDatabase, LoadsFortyClassesOfTenAtQuarterScale) {
    ZARVIK_REQUIRE_ORL();
    // A shift of 2 divides both sides by 4: 92 x 112 becomes 23 x 28, which is 644 pixels.
    Db db(KindOrlFaces, 2);
    db.Load(OrlDir());
    EXPECT_EQ(db.Face->ClassCount, 40);
    EXPECT_EQ(db.Face->ImageCount, 400);
    EXPECT_EQ(db.Face->Width, 23);
    EXPECT_EQ(db.Face->Height, 28);
    EXPECT_EQ(db.Face->SampleSize, 644);
    // Name order: s1, s10, s11, ... and 1.pgm, 10.pgm, 2.pgm, ...
    EXPECT_EQ(db.ClassName(0), "s1");
    EXPECT_EQ(db.ClassName(1), "s10");
    EXPECT_EQ(db.SampleName(0, 1), "10.pgm");
    ASSERT_EQ(db.Statuses.size(), 400u);
    EXPECT_EQ(db.Statuses.front(), "s1 - 1.pgm");
    // Before any shuffle the training order runs class by class and sample by sample, so entry 399
    // is 39 * 10 + 9.
    EXPECT_EQ(db.Face->TrainingOrder[399].Class, 39);
    EXPECT_EQ(db.Face->TrainingOrder[399].Sample, 9);
}

// Originals sit at even sample indexes and each copy directly after its original. At this scale
// the 92 columns divide into 23 blocks with none left over, so mirroring before or after the
// reduction gives the same pixels. Column x of the copy is column 22 - x of the original, and
// column 11 stays in place.
TEST(OrlDatabase, MirroredCopiesFollowTheirOriginals) {
    ZARVIK_REQUIRE_ORL();
    Db db(KindOrlFaces, 2, true);
    db.Load(OrlDir());
    ASSERT_EQ(db.Face->ClassCount, 40);
    EXPECT_EQ(db.Face->ImageCount, 800);
    for (int c = 0; c < 40; ++c) {
        ASSERT_EQ(db.Face->Classes[c].SampleCount, 20);
        for (int s = 0; s < 20; s += 2) {
            EXPECT_EQ(db.Face->Classes[c].Samples[s].Mirrored, 0);
            EXPECT_EQ(db.Face->Classes[c].Samples[s + 1].Mirrored, 1);
            EXPECT_EQ(db.SampleName(c, s + 1), db.SampleName(c, s) + " mirrored");
            for (int y = 0; y < 28; ++y)
                for (int x = 0; x < 23; ++x)
                    ASSERT_EQ(db.Pixels(c, s + 1)[x + 23 * y], db.Pixels(c, s)[22 - x + 23 * y]);
        }
    }
}

// 92 / 8 is 11 with 4 columns left over, so source columns 88 to 91 enter no mean, while the 112
// rows divide evenly into 14. The first, a middle and the last class are checked against means
// computed straight from the files.
TEST(OrlDatabase, EighthScaleTakesTheFlooredMeanOfEightByEightBlocks) {
    ZARVIK_REQUIRE_ORL();
    Db db(KindOrlFaces, 3);
    db.Load(OrlDir());
    ASSERT_EQ(db.Face->Width, 11);
    ASSERT_EQ(db.Face->Height, 14);
    for (int c : {0, 17, 39}) {
        for (int s : {0, 9}) {
            // The stored names serve as path parts here, which works only because they are short
            // enough to be kept uncut.
            const fs::path file = fs::path(OrlDir()) / db.ClassName(c) / db.SampleName(c, s);
            const std::vector<unsigned char> src = FileTail(file, 92 * 112);
            for (int j = 0; j < 14; ++j)
                for (int i = 0; i < 11; ++i) {
                    int sum = 0;
                    for (int y = 8 * j; y < 8 * j + 8; ++y)
                        for (int x = 8 * i; x < 8 * i + 8; ++x) sum += src[x + 92 * y];
                    ASSERT_EQ(db.Pixels(c, s)[i + 11 * j], sum / 64) << file << " at " << i << "," << j;
                }
        }
    }
}

// ---- Generated PGM fixtures --------------------------------------------------------------

TEST(PgmKinds, FullScaleOrlImageIsTheRaster) {
    TempDir dir;
    const auto pixels = Pattern(92, 112, 3);
    WritePgm(dir.MakeDir("anna") / "a.pgm", 92, 112, pixels);
    Db db(KindOrlFaces, 0);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    EXPECT_EQ(std::memcmp(db.Pixels(0, 0), pixels.data(), pixels.size()), 0);
}

TEST(PgmKinds, HalfScaleDropsNothingOnEvenSizes) {
    TempDir dir;
    const auto pixels = Pattern(92, 112, 5);
    WritePgm(dir.MakeDir("p") / "1.pgm", 92, 112, pixels);
    Db db(KindOrlFaces, 1);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->SampleSize, 46 * 56);
    // (i, j) = floor((p(2i,2j) + p(2i+1,2j) + p(2i,2j+1) + p(2i+1,2j+1)) / 4)
    for (int j = 0; j < 56; ++j)
        for (int i = 0; i < 46; ++i) {
            // For the top-left block the pattern gives 3, 40, 144 and 181. Their sum is 368, so
            // the stored pixel is 92.
            const int sum = pixels[2 * i + 92 * 2 * j] + pixels[2 * i + 1 + 92 * 2 * j] +
                            pixels[2 * i + 92 * (2 * j + 1)] + pixels[2 * i + 1 + 92 * (2 * j + 1)];
            ASSERT_EQ(db.Pixels(0, 0)[i + 46 * j], sum / 4);
        }
}

// Two files show the interleaving: a, a mirrored, b, b mirrored. The second file is therefore
// sample 2 and not sample 1.
TEST(PgmKinds, MirroredCopyReversesEveryRow) {
    TempDir dir;
    const auto pixels = Pattern(92, 112, 11);
    WritePgm(dir.MakeDir("p") / "a.pgm", 92, 112, pixels);
    WritePgm(dir / "p" / "b.pgm", 92, 112, Pattern(92, 112, 12));
    Db db(KindOrlFaces, 0, true);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->Classes[0].SampleCount, 4);
    EXPECT_EQ(db.SampleName(0, 1), "a.pgm mirrored");
    EXPECT_EQ(db.SampleName(0, 2), "b.pgm");
    EXPECT_EQ(db.Face->Classes[0].Samples[1].Mirrored, 1);
    EXPECT_EQ(db.Face->Classes[0].Samples[2].Mirrored, 0);
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 92; ++x) ASSERT_EQ(db.Pixels(0, 1)[x + 92 * y], pixels[91 - x + 92 * y]);
    ASSERT_EQ(db.Statuses.size(), 2u);   // one status per file read, none per copy
}

struct BrighteningCase {
    int Kind;
    unsigned char Source;
    unsigned char Expected;
};

class Faces4Brightening : public ::testing::TestWithParam<BrighteningCase> {};

// floor(8v/5) kept in 8 bits: 100 -> 160, 156 -> 249, and 200 -> 320 - 256 = 64.
TEST_P(Faces4Brightening, BrightensEveryByte) {
    const BrighteningCase tc = GetParam();
    TempDir dir;
    // A real faces_4 file is 32 x 30; kind 2 reads only its last 16 x 15 bytes.
    std::vector<unsigned char> pixels(32 * 30, 7);
    // For the truncated kind only the last 240 bytes get the source value and the first 720 keep
    // 7. A read from the wrong place would show up as 8 * 7 / 5 = 11.
    const int size = tc.Kind == KindFaces4Straight ? 32 * 30 : 16 * 15;
    for (int i = 32 * 30 - size; i < 32 * 30; ++i) pixels[i] = tc.Source;
    WritePgm(dir.MakeDir("an2i") / "an2i_straight_neutral_open_4.pgm", 32, 30, pixels, 156);
    WritePgm(dir / "an2i" / "an2i_left_neutral_open_4.pgm", 32, 30, pixels, 156);   // not "straight"
    Db db(tc.Kind, 0);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    ASSERT_EQ(db.Face->Classes[0].SampleCount, 1);
    ASSERT_EQ(db.Face->SampleSize, size);
    for (int i = 0; i < size; ++i) ASSERT_EQ(db.Pixels(0, 0)[i], tc.Expected) << i;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Faces4Brightening,
                         ::testing::Values(BrighteningCase{KindFaces4Straight, 100, 160},
                                           BrighteningCase{KindFaces4Straight, 156, 249},
                                           BrighteningCase{KindFaces4Straight, 200, 64},
                                           BrighteningCase{KindFaces4StraightTrunc, 100, 160},
                                           BrighteningCase{KindFaces4StraightTrunc, 156, 249}),
                         [](const auto& info) {
                             // The source value is part of the name because kinds repeat in the
                             // list and test names have to be unique.
                             return ParamName(DbKindNames[info.param.Kind]) + "_" + std::to_string(info.param.Source);
                         });

// One name matches in mixed case, the other contains "straight" but has the wrong ending. A sample
// count of 1 shows that both parts of the mask are applied.
TEST(PgmKinds, Faces4MaskIsCaseInsensitive) {
    TempDir dir;
    const fs::path person = dir.MakeDir("p");
    WriteFlatPgm(person / "P_STRAIGHT_happy_sunglasses_4.PGM", 32, 30, 10);
    WriteFlatPgm(person / "p_straight_happy_open_2.pgm", 32, 30, 10);   // not ending in 4.pgm
    Db db(KindFaces4Straight, 0);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    EXPECT_EQ(db.Face->Classes[0].SampleCount, 1);
}

TEST(PgmKinds, Faces4KindsWithoutGeometryKeepThePreviousDatabase) {
    TempDir dir;
    WriteFlatPgm(dir.MakeDir("a") / "1.pgm", 92, 112, 50);
    for (int kind : {int{KindFaces4}, int{KindFaces4Trunc}, DbKindCount, -1}) {
        Db db(KindOrlFaces, 2);
        db.Load(dir.Path());
        ASSERT_EQ(db.Face->ClassCount, 1);
        db.Face->ImageType = kind;
        db.Face->LoadDatabase("/nonexistent-directory");
        EXPECT_EQ(db.Face->ClassCount, 1) << kind;
        EXPECT_EQ(db.Face->SampleSize, 23 * 28) << kind;
        EXPECT_EQ(db.Pixels(0, 0)[0], 50) << kind;
    }
}

struct BlockCase {
    int Width;
    int Height;
};

class BlockMeans : public ::testing::TestWithParam<BlockCase> {};

// Every scale takes floor(mean of the 2^s x 2^s block) at every position, whatever the width:
// bands narrower than the loader's chunk of 32 source columns, exactly one chunk, several with
// a last one overlapping its neighbour, and columns and rows left over at the right and bottom.
// Bitmaps carry any size; their red component is the image, bright enough for the block sums
// to need more than 8 bits.
TEST_P(BlockMeans, EveryScaleTakesTheFlooredBlockMean) {
    const BlockCase tc = GetParam();
    TempDir dir;
    // The seed comes from the size, so each case sees the same picture on every run.
    std::mt19937 gen(static_cast<unsigned>(tc.Width * 1000 + tc.Height));
    std::vector<unsigned char> red(static_cast<std::size_t>(tc.Width) * tc.Height);
    // Every value is at least 128, so even a 2 x 2 block sums to 512 or more, and an 8 x 8 block
    // to at most 64 * 255 = 16320.
    for (unsigned char& r : red) r = static_cast<unsigned char>(gen() % 4 == 0 ? 255 : 128 + gen() % 128);
    std::vector<unsigned char> rgb;
    // Green and blue are constant, so a mean taken from the wrong component cannot match the
    // random red one.
    for (unsigned char r : red) rgb.insert(rgb.end(), {r, 17, 230});
    ASSERT_TRUE(WriteBmp(dir.MakeDir("p") / "a.bmp", tc.Width, tc.Height, rgb));
    for (int scale = 1; scale <= 3; ++scale) {
        const int step = 1 << scale;
        const int w = tc.Width / step, h = tc.Height / step;
        // A picture smaller than one block has no pixel at this scale, so there is nothing to
        // compare.
        if (w < 1 || h < 1) continue;
        Db db(KindBmp, scale);
        db.Load(dir.Path());
        ASSERT_EQ(db.Face->ClassCount, 1) << scale;
        ASSERT_EQ(db.Face->Width, w);
        ASSERT_EQ(db.Face->Height, h);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                // The reference is the plain sum over the block, with integer division as the
                // floor. For 70 x 13 at scale 3 the result is 8 x 1, and the last 6 columns and 5
                // rows go unused.
                int sum = 0;
                for (int y = j * step; y < (j + 1) * step; ++y)
                    for (int x = i * step; x < (i + 1) * step; ++x) sum += red[x + tc.Width * y];
                ASSERT_EQ(db.Pixels(0, 0)[i + w * j], sum / (step * step))
                    << tc.Width << "x" << tc.Height << " scale " << scale << " at " << i << "," << j;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, BlockMeans,
                         ::testing::Values(BlockCase{9, 17}, BlockCase{32, 8}, BlockCase{33, 19},
                                           BlockCase{70, 13}, BlockCase{92, 112}, BlockCase{129, 24},
                                           BlockCase{600, 9}),
                         [](const auto& info) {
                             return std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height);
                         });

// ---- Bitmap kinds --------------------------------------------------------------------------

TEST(BitmapKinds, BmpAndOwnTakeTheRedComponent) {
    // Both files hold the same picture, but only one name carries the "_HB0_0" that KindOwn asks
    // for. That kind therefore finds one sample and KindBmp two, and sample 0 has the same pixels
    // either way.
    TempDir dir;
    const fs::path person = dir.MakeDir("x");
    std::vector<unsigned char> rgb(20 * 24 * 3);
    // Red counts up with the position while green and blue stay fixed, so both the component and
    // the pixel order are checked.
    for (int i = 0; i < 20 * 24; ++i) {
        rgb[3 * i] = static_cast<unsigned char>(i % 256);
        rgb[3 * i + 1] = 3;
        rgb[3 * i + 2] = 250;
    }
    ASSERT_TRUE(WriteBmp(person / "face_HB0_0.bmp", 20, 24, rgb));
    ASSERT_TRUE(WriteBmp(person / "face.bmp", 20, 24, rgb));
    for (int kind : {int{KindOwn}, int{KindBmp}}) {
        Db db(kind, 0);
        db.Load(dir.Path());
        ASSERT_EQ(db.Face->ClassCount, 1);
        EXPECT_EQ(db.Face->Classes[0].SampleCount, kind == KindOwn ? 1 : 2);
        EXPECT_EQ(db.Face->Width, 20);
        EXPECT_EQ(db.Face->Height, 24);
        for (int i = 0; i < 20 * 24; ++i) ASSERT_EQ(db.Pixels(0, 0)[i], i % 256);
    }
}

// A bitmap whose rows are stored top-down (negative height) is the same picture: it sets the
// geometry and loads with the same pixels, first file or later one.
TEST(BitmapKinds, TopDownBitmapsLoadLikeBottomUpOnes) {
    TempDir dir;
    const fs::path person = dir.MakeDir("x");
    std::vector<unsigned char> rgb(7 * 5 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7);
    ASSERT_TRUE(WriteBmp(person / "b.bmp", 7, 5, rgb));
    const std::string bottomUp = ReadWholeFile(person / "b.bmp");
    WriteBytes(person / "a.bmp", TopDownBmp(std::vector<unsigned char>(bottomUp.begin(), bottomUp.end())));
    Db db(KindBmp, 0);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    ASSERT_EQ(db.Face->Classes[0].SampleCount, 2);
    EXPECT_EQ(db.Face->Width, 7);
    EXPECT_EQ(db.Face->Height, 5);
    for (int i = 0; i < 7 * 5; ++i) {
        ASSERT_EQ(db.Pixels(0, 0)[i], rgb[3 * i]) << i;   // a.bmp, the top-down one
        ASSERT_EQ(db.Pixels(0, 1)[i], rgb[3 * i]) << i;
    }
}

TEST(BitmapKinds, WaveletSkeletsKeepOnlyTheLowestRedBit) {
    TempDir dir;
    // The values tell the lowest bit from a brightness threshold: 1 becomes 128 while 254 and 128
    // become 0. Green and blue are 255, whose lowest bit is set, so reading either of them would
    // give 128 everywhere.
    const unsigned char reds[] = {255, 254, 1, 0, 129, 128};
    std::vector<unsigned char> rgb;
    for (unsigned char r : reds) {
        rgb.push_back(r);
        rgb.push_back(255);
        rgb.push_back(255);
    }
    ASSERT_TRUE(WriteBmp(dir.MakeDir("w") / "w.bmp", 6, 1, rgb));
    Db db(KindWaveletSkelets, 0);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    const unsigned char expected[] = {128, 0, 128, 0, 128, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(db.Pixels(0, 0)[i], expected[i]) << int(reds[i]);
}

TEST(BitmapKinds, GeometryComesFromTheFirstLoadableBitmapAndOtherSizesAreSkipped) {
    TempDir dir;
    const fs::path person = dir.MakeDir("p");
    WriteText(person / "0_garbage.bmp", "BM this is not a bitmap");
    // A picture whose header reads but whose data do not (a PNG under a .bmp name, its
    // compressed stream spoilt) must not set the geometry either.
    std::vector<unsigned char> gray(30 * 30, 77);
    ASSERT_TRUE(stbi_write_png((person / "0_header_only.bmp").c_str(), 30, 30, 1, gray.data(), 30));
    std::string png = ReadWholeFile(person / "0_header_only.bmp");
    for (std::size_t i = 41; i + 12 < png.size(); ++i) png[i] = static_cast<char>(0xA5);
    WriteText(person / "0_header_only.bmp", png);
    ASSERT_TRUE(WriteBmp(person / "1_big.bmp", 1100, 10, std::vector<unsigned char>(1100 * 10 * 3, 9)));
    ASSERT_TRUE(WriteBmp(person / "2_first.bmp", 16, 12, std::vector<unsigned char>(16 * 12 * 3, 40)));
    ASSERT_TRUE(WriteBmp(person / "3_other.bmp", 12, 16, std::vector<unsigned char>(12 * 16 * 3, 80)));
    ASSERT_TRUE(WriteBmp(person / "4_same.bmp", 16, 12, std::vector<unsigned char>(16 * 12 * 3, 120)));
    Db db(KindBmp, 2);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    EXPECT_EQ(db.Face->FullWidth, 16);
    EXPECT_EQ(db.Face->FullHeight, 12);
    EXPECT_EQ(db.Face->Width, 4);
    EXPECT_EQ(db.Face->Height, 3);
    ASSERT_EQ(db.Face->Classes[0].SampleCount, 2);
    EXPECT_EQ(db.SampleName(0, 0), "2_first.bmp");
    EXPECT_EQ(db.SampleName(0, 1), "4_same.bmp");
    EXPECT_EQ(db.Pixels(0, 1)[11], 120);
    // Each file left out is named with its reason.
    const LoadRefusals& left = db.Face->NotLoaded;
    EXPECT_EQ(left.Unreadable, 2);
    EXPECT_EQ(left.TooLarge, 1);
    EXPECT_EQ(left.OtherSize, 1);
    EXPECT_EQ(left.Texts, (std::vector<std::string>{
                              "p/0_garbage.bmp is not readable: it is not a Windows bitmap the loader reads",
                              "p/0_header_only.bmp is not readable: it is not a Windows bitmap",
                              "p/1_big.bmp is 1100 x 10; pictures of at most 1024 x 1024 are loaded (zarvik-cli "
                              "import resizes pictures)",
                              "p/3_other.bmp is 12 x 16; the database's pictures are 16 x 12, the size of the first "
                              "one read (zarvik-cli import resizes pictures)",
                          }));
    EXPECT_EQ(LoadStatusText(*db.Face),
              "1 faces; 1 picture of another size, 1 picture larger than 1024 x 1024 and 2 unreadable files not loaded");
}

// A bitmap file is read whole when it is small and decoded from the open file when it is not
// (here a picture with a long tail): both load the same picture, and either may give the
// geometry.
TEST(BitmapKinds, LongFilesLoadLikeShortOnes) {
    TempDir dir;
    std::vector<unsigned char> rgb(24 * 10 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7 % 256);
    const fs::path person = dir.MakeDir("p");
    ASSERT_TRUE(WriteBmp(person / "b_short.bmp", 24, 10, rgb));
    // The name sorts before b_short.bmp, so the long file is the one that sets the geometry here.
    WriteText(person / "a_long.bmp", ReadWholeFile(person / "b_short.bmp") + std::string(200000, '\x5A'));
    Db db(KindBmp, 1);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    ASSERT_EQ(db.Face->Classes[0].SampleCount, 2);
    EXPECT_EQ(db.SampleName(0, 0), "a_long.bmp");
    EXPECT_EQ(db.Face->FullWidth, 24);
    EXPECT_EQ(db.Face->FullHeight, 10);
    EXPECT_EQ(std::memcmp(db.Pixels(0, 0), db.Pixels(0, 1), 12 * 5), 0);
    // Red of the top-left 2 x 2 block: bytes 0, 3 of row 0 and 72, 75 of row 1.
    EXPECT_EQ(db.Pixels(0, 0)[0], (rgb[0] + rgb[3] + rgb[72] + rgb[75]) / 4);
}

// A 145-byte Radiance picture: its header promises 16 x 12 run-length coded pixels, then
// the data end. A decoder that reads it keeps asking for runs of length 0 forever.
std::string RadianceFile() {
    std::string bytes =
        "#?RADIANCE\n# made by a scanner at the lab, please keep this header\nFORMAT=32-bit_rle_rgbe\n\n"
        "-Y 12 +X 16\n";
    // The length is passed because the literal contains a zero byte, where a plain C string would
    // end.
    bytes += std::string("\x02\x02\x00\x10", 4);
    // The zero padding supplies the runs of length 0.
    bytes.resize(145, '\0');
    return bytes;
}

// Bytes is a function and not a string, so a file that needs a temporary directory, as PngBytes
// does, is made while its test runs and not while the table is initialised.
struct ForeignFile {
    const char* What;
    std::string (*Bytes)();
};

// The encoder writes to a path, so the picture goes through a file. The bytes are read before dir
// goes out of scope.
std::string PngBytes() {
    TempDir dir;
    std::vector<unsigned char> gray(16 * 12, 90);
    stbi_write_png((dir / "x.png").c_str(), 16, 12, 1, gray.data(), 16);
    return ReadWholeFile(dir / "x.png");
}

// Literals with zero bytes carry an explicit length, otherwise they would be cut at the first one.
// The lower-case "bm" entry checks that the signature is compared with its case.
const ForeignFile ForeignFiles[] = {
    {"radiance", RadianceFile},
    {"png", PngBytes},
    {"pgm", [] { return std::string("P5\n16 12\n255\n") + std::string(16 * 12, '\x55'); }},
    {"pnm16", [] { return std::string("P5\n16 12\n65535\n") + std::string(2 * 16 * 12, '\x55'); }},
    {"gif", [] { return std::string("GIF89a\x10\x00\x0c\x00\x00\x00\x00", 13); }},
    {"jpeg", [] { return std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11) + std::string(64, '\0'); }},
    {"bm_lowercase", [] { return std::string("bm") + std::string(100, '\0'); }},
};

class ForeignBitmaps : public ::testing::TestWithParam<std::tuple<int, ForeignFile>> {};

// Only Windows bitmaps are decoded: a picture of another format named like a bitmap is
// skipped (it neither loads nor sets the geometry), and the real bitmap after it loads.
TEST_P(ForeignBitmaps, AreSkippedForEveryBitmapKind) {
    const auto [kind, foreign] = GetParam();
    TempDir dir;
    const fs::path person = dir.MakeDir("p");
    // The name satisfies the mask of all three bitmap kinds, and its leading 1 puts it before the
    // real bitmap. If it were accepted, it would set the geometry.
    WriteText(person / "1_HB0_0.bmp", foreign.Bytes());
    ASSERT_TRUE(WriteBmp(person / "2_HB0_0.bmp", 6, 4, std::vector<unsigned char>(6 * 4 * 3, 200)));
    Db db(kind, 0);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    ASSERT_EQ(db.Face->Classes[0].SampleCount, 1);
    EXPECT_EQ(db.SampleName(0, 0), "2_HB0_0.bmp");
    EXPECT_EQ(db.Face->FullWidth, 6);
    EXPECT_EQ(db.Face->FullHeight, 4);
    // Read directly, as an outside image is, it is refused too.
    std::vector<unsigned char> dest(24, 7);
    EXPECT_EQ(db.Face->ReadFaceImage((person / "1_HB0_0.bmp").string(), dest.data()), -1);
}

// Three kinds times seven formats, so each format is refused under each bitmap kind.
INSTANTIATE_TEST_SUITE_P(KindsAndFormats, ForeignBitmaps,
                         ::testing::Combine(::testing::Values(KindOwn, KindWaveletSkelets, KindBmp),
                                            ::testing::ValuesIn(ForeignFiles)),
                         [](const auto& info) {
                             const int kind = std::get<0>(info.param);
                             const char* k = kind == KindOwn ? "own" : kind == KindWaveletSkelets ? "wavelet" : "bmp";
                             return std::string(k) + "_" + std::get<1>(info.param).What;
                         });

// The reported case: a database whose only picture is that Radiance file named 2.bmp
// loads at once, with nothing in it.
TEST(ForeignBitmaps, RadianceFileNamedBmpLoadsAsSkipped) {
    TempDir dir;
    const fs::path person = dir.MakeDir("s1");
    WriteText(person / "2.bmp", RadianceFile());
    ASSERT_EQ(fs::file_size(person / "2.bmp"), 145u);
    Db db(KindBmp, 1);
    db.Load(dir.Path());
    EXPECT_EQ(db.Face->ClassCount, 0);
    EXPECT_EQ(db.Face->SampleSize, -1);
    EXPECT_EQ(LoadStatusText(*db.Face), "0 faces; 1 unreadable file not loaded");
}

// ---- Directory structure and limits ------------------------------------------------------

TEST(LoaderStructure, HiddenEmptyAndUnreadableDirectoriesMakeNoClass) {
    // Every entry but zeta fails for a different reason, and zeta still becomes class 0, so
    // skipped directories leave no gap in the class table. The short file has 500 raster bytes
    // where 92 * 112 = 10304 are needed.
    TempDir dir;
    WriteFlatPgm(dir.MakeDir(".hidden") / "1.pgm", 92, 112, 1);
    dir.MakeDir("empty");
    WritePgm(dir.MakeDir("short") / "1.pgm", 92, 112, std::vector<unsigned char>(500, 1));   // truncated
    WriteFlatPgm(dir.MakeDir("zeta") / "1.pgm", 92, 112, 2);
    WriteFlatPgm(dir / "loose.pgm", 92, 112, 3);   // a file at the top is no class
    Db db(KindOrlFaces, 2);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    EXPECT_EQ(db.ClassName(0), "zeta");
    EXPECT_EQ(db.Face->ImageCount, 1);
}

// A directory that cannot be listed counts as one with no classes, unlike an unsupported kind,
// which leaves the old database alone.
TEST(LoaderStructure, MissingDirectoryGivesAnEmptyDatabase) {
    Db db(KindOrlFaces, 2);
    db.Load("/nonexistent/zarvik/db");
    EXPECT_EQ(db.Face->ClassCount, 0);
    EXPECT_EQ(db.Face->ImageCount, 0);
}

struct CountCase {
    int Classes;
    int Files;
    bool Mirror;
};

class LoaderCounts : public ::testing::TestWithParam<CountCase> {};

// Every person and every image is loaded, mirrored copies on top: the counts are the
// database's own (the original's tables held 50 persons of 30 images, copies included).
TEST_P(LoaderCounts, LoadEveryPersonAndImage) {
    const CountCase tc = GetParam();
    TempDir dir;
    for (int c = 0; c < tc.Classes; ++c) {
        const fs::path person = dir.MakeDir(Numbered("p", 100 + c));
        for (int f = 0; f < tc.Files; ++f) WriteFlatPgm(person / (std::to_string(100 + f) + ".pgm"), 92, 112, 9);
    }
    Db db(KindOrlFaces, 3, tc.Mirror);
    db.Load(dir.Path());
    const int samples = tc.Files * (tc.Mirror ? 2 : 1);
    ASSERT_EQ(db.Face->ClassCount, tc.Classes);
    for (int c = 0; c < tc.Classes; ++c) ASSERT_EQ(db.Face->Classes[c].SampleCount, samples);
    EXPECT_EQ(db.Face->ImageCount, tc.Classes * samples);
    EXPECT_EQ(db.ClassName(tc.Classes - 1), Numbered("p", 100 + tc.Classes - 1));
    EXPECT_EQ(db.SampleName(0, samples - 1), std::to_string(100 + tc.Files - 1) + (tc.Mirror ? ".pgm mirrored" : ".pgm"));
    ASSERT_EQ(db.Face->TrainingOrder.size(), static_cast<std::size_t>(db.Face->ImageCount));
    const TrainingPair last = db.Face->TrainingOrder.back();
    EXPECT_EQ(last.Class, tc.Classes - 1);
    EXPECT_EQ(last.Sample, samples - 1);
    // The pixels have the database's shape, every vector there and distinct.
    ASSERT_EQ(db.Raw->ClassSlots(), tc.Classes);
    ASSERT_EQ(db.Raw->SampleSlots(tc.Classes - 1), samples);
    EXPECT_EQ(db.Pixels(tc.Classes - 1, samples - 1)[db.Face->SampleSize - 1], 9);
    EXPECT_EQ(LoadStatusText(*db.Face), std::to_string(tc.Classes) + " faces");
}

INSTANTIATE_TEST_SUITE_P(Counts, LoaderCounts,
                         ::testing::Values(CountCase{52, 1, false}, CountCase{1, 33, false}, CountCase{1, 16, true},
                                           CountCase{2, 31, true}, CountCase{51, 31, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.Classes) + "_persons_of_" +
                                    std::to_string(info.param.Files) + "_images" +
                                    (info.param.Mirror ? "_mirrored" : "");
                         });

// An uneven tree, as LFW's: one person of 500 images among many of one.
TEST(LoaderCounts, OnePersonOfManyImagesAmongManyOfOne) {
    TempDir dir;
    for (int f = 0; f < 500; ++f) WriteFlatPgm(dir.MakeDir("a_many") / (Numbered("", f) + ".pgm"), 92, 112, 3);
    for (int c = 0; c < 60; ++c) WriteFlatPgm(dir.MakeDir(Numbered("b", c)) / "1.pgm", 92, 112, 4);
    Db db(KindOrlFaces, 3);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 61);
    EXPECT_EQ(db.Face->Classes[0].SampleCount, 500);
    EXPECT_EQ(db.Face->ImageCount, 560);
    EXPECT_EQ(db.Pixels(0, 499)[0], 3);
    EXPECT_EQ(db.Pixels(60, 0)[0], 4);
}

// Directories without a file of the kind never become a person, however many persons there are.
TEST(LoaderCounts, OnlyDirectoriesWithImageFilesArePersons) {
    TempDir dir;
    for (int c = 0; c < 50; ++c) WriteFlatPgm(dir.MakeDir(Numbered("p", 100 + c)) / "1.pgm", 92, 112, 9);
    WriteText(dir.MakeDir("q_notes") / "readme.txt", "no image here");
    dir.MakeDir("q_empty");
    WriteFlatPgm(dir.MakeDir(".q_hidden") / "1.pgm", 92, 112, 9);
    WriteFlatPgm(dir.MakeDir("q_person") / "1.pgm", 92, 112, 9);
    Db db(KindOrlFaces, 3);
    db.Load(dir.Path());
    EXPECT_EQ(LoadStatusText(*db.Face), "51 faces");
    EXPECT_EQ(db.ClassName(50), "q_person");
}

TEST(LoaderLimits, LongNamesAreCutToTheirFields) {
    TempDir dir;
    // Both names are longer than what is kept, 31 and 127 characters. The file name is cut inside
    // its run of f, so even the extension is lost and the stored name no longer leads to the file:
    // the loader has to open it by its full name. The original and its copy end up with equal
    // names, so the Mirrored flag is what tells them apart.
    const std::string className(45, 'c');
    const std::string fileName = std::string(150, 'f') + ".pgm";
    WriteFlatPgm(dir.MakeDir(className) / fileName, 92, 112, 5);
    Db db(KindOrlFaces, 2, true);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    EXPECT_EQ(db.ClassName(0), std::string(31, 'c'));
    EXPECT_EQ(db.SampleName(0, 0), fileName.substr(0, 127));
    EXPECT_EQ(db.SampleName(0, 1), fileName.substr(0, 127));   // " mirrored" does not fit
    // The status line names the whole directory and file.
    ASSERT_EQ(db.Statuses.size(), 1u);
    EXPECT_EQ(db.Statuses[0], className + " - " + fileName);
}

TEST(LoaderLimits, PipesAndSubdirectoriesAmongTheImagesAreSkipped) {
    // The pipe and the directory both carry matching names and sort before the real image. Neither
    // may take a sample slot, so 2.pgm becomes sample 0.
    TempDir dir;
    const fs::path person = dir.MakeDir("p");
    ASSERT_EQ(::mkfifo((person / "0.pgm").c_str(), 0600), 0);   // reading it would block
    dir.MakeDir("p/1.pgm");
    WriteFlatPgm(person / "2.pgm", 92, 112, 5);
    Db db(KindOrlFaces, 2);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    ASSERT_EQ(db.Face->Classes[0].SampleCount, 1);
    EXPECT_EQ(db.SampleName(0, 0), "2.pgm");
}

// Links are followed as opening them would: a linked class directory and a linked image load;
// a link to nothing is skipped like an unreadable file.
TEST(LoaderStructure, SymbolicLinksAreFollowed) {
    TempDir dir;
    // The store lies beside the database directory and not inside it, so it is reached only
    // through links. The class made from it is named after the link, bert, and not after its
    // target.
    const fs::path stored = dir.MakeDir("store");
    WriteFlatPgm(stored / "x.pgm", 92, 112, 40);
    const fs::path db = dir.MakeDir("db");
    WriteFlatPgm(dir.MakeDir("db/anna") / "1.pgm", 92, 112, 60);
    fs::create_symlink(stored / "x.pgm", db / "anna" / "2.pgm");
    // The broken file link must not add a third sample to anna, and the broken directory link carl
    // must not add a third class.
    fs::create_symlink(stored / "missing.pgm", db / "anna" / "3.pgm");
    fs::create_directory_symlink(stored, db / "bert");
    fs::create_directory_symlink(stored / "missing", db / "carl");
    Db d(KindOrlFaces, 2);
    d.Load(db);
    ASSERT_EQ(d.Face->ClassCount, 2);
    EXPECT_EQ(d.ClassName(0), "anna");
    ASSERT_EQ(d.Face->Classes[0].SampleCount, 2);
    EXPECT_EQ(d.SampleName(0, 1), "2.pgm");
    // 40 is the stored picture's value and 60 that of anna's own file, so the pixels prove that
    // the link's target was read.
    EXPECT_EQ(d.Pixels(0, 1)[0], 40);
    EXPECT_EQ(d.ClassName(1), "bert");
    ASSERT_EQ(d.Face->Classes[1].SampleCount, 1);
    EXPECT_EQ(d.Pixels(1, 0)[0], 40);
}

struct DirectReadCase {
    const char* What;
    std::string (*Bytes)(const std::string& raster);   // the file, from the picture's raster
    int Expected;                                       // ReadFaceImage's result
};

class DirectRead : public ::testing::TestWithParam<DirectReadCase> {};

// An image read by its path (an outside image) is read through its header, as the loader reads
// a database file: the raster after the header, whatever follows it. Raw bytes of the right
// length without a header, or a raster cut short, are no picture.
TEST_P(DirectRead, ReadsTheRasterAfterTheHeader) {
    const DirectReadCase tc = GetParam();
    TempDir dir;
    WriteFlatPgm(dir.MakeDir("p") / "1.pgm", 92, 112, 1);
    Db db(KindOrlFaces, 0);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->SampleSize, 92 * 112);
    std::string raster(92 * 112, '\0');
    for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<char>(i % 253);
    WriteText(dir / "outside.pgm", tc.Bytes(raster));
    std::vector<unsigned char> dest(92 * 112, 7);
    ASSERT_EQ(db.Face->ReadFaceImage((dir / "outside.pgm").string(), dest.data()), tc.Expected);
    if (tc.Expected == 0) {
        EXPECT_TRUE(std::equal(dest.begin(), dest.end(), raster.begin(),
                               [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DirectRead,
    ::testing::Values(DirectReadCase{"picture", [](const std::string& r) { return "P5\n92 112\n255\n" + r; }, 0},
                      DirectReadCase{"bytes_after_the_raster",
                                     [](const std::string& r) { return "P5\n92 112\n255\n" + r + std::string(5000, 'x'); },
                                     0},
                      DirectReadCase{"raster_without_header", [](const std::string& r) { return r; }, -1},
                      DirectReadCase{"one_short",
                                     [](const std::string& r) { return "P5\n92 112\n255\n" + r.substr(1); }, -1},
                      DirectReadCase{"empty", [](const std::string&) { return std::string(); }, -1}),
    [](const auto& info) { return std::string(info.param.What); });

TEST(DirectRead, MissingFileAndDirectoryAreUnreadable) {
    TempDir dir;
    WriteFlatPgm(dir.MakeDir("p") / "1.pgm", 92, 112, 1);
    Db db(KindOrlFaces, 2);
    db.Load(dir.Path());
    // At quarter scale the caller provides room for the reduced image of 23 * 28 pixels, not for
    // the full raster.
    std::vector<unsigned char> dest(23 * 28);
    EXPECT_EQ(db.Face->ReadFaceImage((dir / "none.pgm").string(), dest.data()), -1);
    EXPECT_EQ(db.Face->ReadFaceImage((dir / "p").string(), dest.data()), -1);
}

// ---- Garbage ----------------------------------------------------------------------------

class GarbageFiles : public ::testing::TestWithParam<int> {};

// Random bytes of many lengths under every loading kind: nothing crashes, nothing is written
// past a vector (the sanitizer build checks), no file is read as pixels, and every one is
// counted and named as left out.
TEST_P(GarbageFiles, LoaderSurvivesRandomBytes) {
    const int kind = GetParam();
    TempDir dir;
    std::mt19937 gen(1234 + kind);
    const int lengths[] = {0, 1, 2, 14, 54, 100, 239, 240, 899, 900, 4000, 10303, 10304, 20000};
    const bool bitmaps = kind >= KindOwn && kind <= KindBmp;
    const std::string ext = bitmaps ? "_HB0_0.bmp" : "_straight_4.pgm";
    for (int k = 0; k < 3; ++k) {
        const fs::path person = dir.MakeDir(Numbered("g", k));
        for (int len : lengths) {
            std::vector<unsigned char> bytes(static_cast<std::size_t>(len));
            for (auto& b : bytes) b = static_cast<unsigned char>(gen());
            // Some files start like a bitmap or a PGM to get past the format tests.
            if (len >= 2 && k == 1) bytes[0] = 'B', bytes[1] = 'M';
            if (len >= 2 && k == 2) bytes[0] = 'P', bytes[1] = '5';
            WriteBytes(person / (std::to_string(len) + ext), bytes);
        }
    }
    Db db(kind, 2);
    db.Load(dir.Path());
    const LoadRefusals& left = db.Face->NotLoaded;
    ASSERT_FALSE(left.Texts.empty());
    EXPECT_EQ(left.Texts[0].rfind("g0/0" + ext + " is not readable: ", 0), 0u) << left.Texts[0];
    EXPECT_EQ(static_cast<int>(left.Texts.size()), left.Count());
    if (bitmaps) {
        // Random bytes after "BM" may make a bitmap the decoder takes: each file is one or the other.
        EXPECT_EQ(db.Face->ImageCount + left.Count(), 3 * 14);
    } else {
        EXPECT_EQ(db.Face->ImageCount, 0);
        EXPECT_EQ(left.Unreadable, 3 * 14);
        EXPECT_EQ(LoadStatusText(*db.Face), "0 faces; 42 unreadable files not loaded");
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, GarbageFiles,
                         ::testing::Values(KindOrlFaces, KindFaces4Straight, KindFaces4StraightTrunc, KindOwn,
                                           KindWaveletSkelets, KindBmp, KindPgm),
                         [](const auto& info) { return ParamName(DbKindNames[info.param]); });

// A well-formed bitmap header that promises a huge picture, then ends.
TEST(GarbageFiles, BitmapHeaderPromisingAHugePictureIsSkipped) {
    TempDir dir;
    const fs::path person = dir.MakeDir("p");
    std::vector<unsigned char> rgb(10 * 10 * 3, 60);
    // a.bmp sorts first, so the geometry is 10 x 10 before the two damaged files are met.
    ASSERT_TRUE(WriteBmp(person / "a.bmp", 10, 10, rgb));
    std::string bytes = ReadWholeFile(person / "a.bmp");
    // Width and height fields of the info header (offsets 18 and 22, little endian).
    const unsigned huge = 30000;
    for (int off : {18, 22})
        for (int b = 0; b < 4; ++b) bytes[off + b] = static_cast<char>((huge >> (8 * b)) & 0xFF);
    WriteText(person / "b.bmp", bytes);
    // And one cut in the middle of its pixels.
    const std::string good = ReadWholeFile(person / "a.bmp");
    WriteText(person / "c.bmp", good.substr(0, good.size() / 2));
    Db db(KindBmp, 0);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    EXPECT_EQ(db.SampleName(0, 0), "a.bmp");
    EXPECT_LE(db.Face->Classes[0].SampleCount, 2);   // the cut one may decode with a filled tail
    EXPECT_EQ(db.Pixels(0, 0)[0], 60);
}

// ---- Training order ------------------------------------------------------------------------

TEST(TrainingOrder, ShuffleIsAPermutationThatRepeatsWithTheSeed) {
    TempDir dir;
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 4; ++s)
            WriteFlatPgm(dir.MakeDir(Numbered("c", c)) / (Numbered("x", s) + "_straight_4.pgm"), 16, 15, 1);
    // This kind reads the last 16 * 15 bytes, exactly the raster of the files just written.
    Db db(KindFaces4StraightTrunc, 0);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ImageCount, 12);
    auto orderOf = [&] {
        std::vector<int> v;
        // Packs class and sample into one number, so class 2, sample 3 becomes 23. This is
        // unambiguous while a class has no more than ten samples.
        for (int i = 0; i < 12; ++i) v.push_back(db.Face->TrainingOrder[i].Class * 10 + db.Face->TrainingOrder[i].Sample);
        return v;
    };
    SeedRandom(5);
    db.Face->ShuffleTrainingOrder();
    const auto first = orderOf();
    auto sorted = first;
    std::sort(sorted.begin(), sorted.end());
    // Sorted, the shuffled order must hold each of the 12 pairs exactly once: none lost and none
    // repeated.
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}));
    // Both inputs of the shuffle, the starting order and the random state, are put back before the
    // second run. Only then does an equal result show that the seed alone decides the order.
    db.Face->ResetTrainingOrder();
    SeedRandom(5);
    db.Face->ShuffleTrainingOrder();
    EXPECT_EQ(orderOf(), first);
}

// ---- Every PGM read through its header; pictures of another size refused by name ----------

namespace {

// A PGM file of width x height from a header text (P5 or P2 with its maxval) and 8-bit values
// that the file stores as the header says.
std::string PgmFile(const std::string& magic, int width, int height, int maxval, const std::vector<int>& values) {
    std::string text = magic + "\n# written by the test\n" + std::to_string(width) + " " + std::to_string(height) +
                       "\n" + std::to_string(maxval) + "\n";
    for (int v : values) {
        if (magic == "P2") text += std::to_string(v) + " ";
        else if (maxval > 255) text += {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
        else text += static_cast<char>(v);
    }
    return text;
}

struct HeaderCase {
    const char* What;
    std::string (*File)();
    int First, Last;   // the loaded picture's first and last pixel at scale "1"
};

std::vector<int> Ramp(int n, int maxval) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i * maxval / (n - 1);
    return v;
}

const HeaderCase HeaderCases[] = {
    {"binary_8_bit", [] { return PgmFile("P5", 92, 112, 255, Ramp(92 * 112, 255)); }, 0, 255},
    // v * 255 / maxval, rounded: the darkest and brightest ends of every range.
    {"binary_16_bit", [] { return PgmFile("P5", 92, 112, 65535, Ramp(92 * 112, 65535)); }, 0, 255},
    {"binary_maxval_1000", [] { return PgmFile("P5", 92, 112, 1000, Ramp(92 * 112, 1000)); }, 0, 255},
    {"plain", [] { return PgmFile("P2", 92, 112, 255, Ramp(92 * 112, 255)); }, 0, 255},
    {"plain_16_bit", [] { return PgmFile("P2", 92, 112, 65535, Ramp(92 * 112, 65535)); }, 0, 255},
    {"maxval_100", [] { return PgmFile("P5", 92, 112, 100, std::vector<int>(92 * 112, 50)); }, 128, 128},
};

class PgmHeaders : public ::testing::TestWithParam<HeaderCase> {};

// Binary and plain PGM, 8 and 16 bits and any maxval load as the same 8-bit picture.
TEST_P(PgmHeaders, LoadScaledToEightBits) {
    const HeaderCase& tc = GetParam();
    TempDir dir;
    WriteText(dir.MakeDir("p") / "1.pgm", tc.File());
    Db db(KindOrlFaces, 0);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1) << (db.Face->NotLoaded.Texts.empty() ? "" : db.Face->NotLoaded.Texts[0]);
    EXPECT_EQ(db.Pixels(0, 0)[0], tc.First);
    EXPECT_EQ(db.Pixels(0, 0)[92 * 112 - 1], tc.Last);
    EXPECT_EQ(LoadStatusText(*db.Face), "1 faces");
}

INSTANTIATE_TEST_SUITE_P(Files, PgmHeaders, ::testing::ValuesIn(HeaderCases),
                         [](const auto& info) { return std::string(info.param.What); });

// A 16-bit ramp and its 8-bit rounding agree value by value.
TEST(PgmHeaders, SixteenBitValuesRoundToTheNearestEightBitOne) {
    TempDir dir;
    std::vector<int> values(92 * 112);
    for (int i = 0; i < 92 * 112; ++i) values[static_cast<std::size_t>(i)] = (i * 37) % 65536;
    WriteText(dir.MakeDir("p") / "1.pgm", PgmFile("P5", 92, 112, 65535, values));
    Db db(KindOrlFaces, 0);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    for (int i = 0; i < 92 * 112; ++i)
        ASSERT_EQ(db.Pixels(0, 0)[i], static_cast<int>(std::lround(values[static_cast<std::size_t>(i)] * 255.0 / 65535.0)))
            << i;
}

struct SizeCase {
    const char* What;
    int Kind;
    std::vector<std::pair<int, int>> Sizes;   // the pictures of one person, in name order
    int Loaded;
    std::vector<std::string> Texts;           // what was left out
    const char* Status;
};

const SizeCase SizeCases[] = {
    {"orl_takes_only_92x112",
     KindOrlFaces,
     {{92, 112}, {168, 192}, {92, 112}, {112, 92}},
     2,
     {"p/1.pgm is 168 x 192; kind \"orl_faces\" reads 92 x 112 (zarvik-cli import resizes pictures)",
      "p/3.pgm is 112 x 92; kind \"orl_faces\" reads 92 x 112 (zarvik-cli import resizes pictures)"},
     "1 faces; 2 pictures of another size not loaded"},
    {"orl_refuses_every_yale_picture",
     KindOrlFaces,
     {{168, 192}, {168, 192}},
     0,
     {"p/0.pgm is 168 x 192; kind \"orl_faces\" reads 92 x 112 (zarvik-cli import resizes pictures)",
      "p/1.pgm is 168 x 192; kind \"orl_faces\" reads 92 x 112 (zarvik-cli import resizes pictures)"},
     "0 faces; 2 pictures of another size not loaded"},
    {"faces4_straight_takes_32x30",
     KindFaces4Straight,
     {{32, 30}, {16, 15}},
     1,
     {"p/1_straight_4.pgm is 16 x 15; kind \"faces_4 straight\" reads 32 x 30 (zarvik-cli import resizes pictures)"},
     "1 faces; 1 picture of another size not loaded"},
    {"faces4_trunc_takes_32x30_and_16x15",
     KindFaces4StraightTrunc,
     {{32, 30}, {16, 15}, {20, 20}},
     2,
     {"p/2_straight_4.pgm is 20 x 20; kind \"faces_4 straight trunc\" reads 32 x 30 (zarvik-cli import resizes "
      "pictures)"},
     "1 faces; 1 picture of another size not loaded"},
    {"pgm_takes_the_size_of_the_first",
     KindPgm,
     {{168, 192}, {92, 112}, {168, 192}},
     2,
     {"p/1.pgm is 92 x 112; the database's pictures are 168 x 192, the size of the first one read (zarvik-cli "
      "import resizes pictures)"},
     "1 faces; 1 picture of another size not loaded"},
    {"pgm_refuses_pictures_beyond_the_limit",
     KindPgm,
     {{1025, 4}, {30, 40}},
     1,
     {"p/0.pgm is 1025 x 4; pictures of at most 1024 x 1024 are loaded (zarvik-cli import resizes pictures)"},
     "1 faces; 1 picture larger than 1024 x 1024 not loaded"},
    {"pgm_of_the_largest_size",
     KindPgm,
     {{1024, 1024}},
     1,
     {},
     "1 faces"},
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.What; }

class PictureSizes : public ::testing::TestWithParam<SizeCase> {};

// A picture whose size is not the kind's is never misread: it is left out, named with both
// sizes and a hint, and counted in the status text.
TEST_P(PictureSizes, OfAnotherSizeAreRefusedByName) {
    const SizeCase& tc = GetParam();
    TempDir dir;
    const fs::path person = dir.MakeDir("p");
    const bool faces4 = tc.Kind == KindFaces4Straight || tc.Kind == KindFaces4StraightTrunc;
    for (std::size_t i = 0; i < tc.Sizes.size(); ++i) {
        const auto [w, h] = tc.Sizes[i];
        const std::string name = std::to_string(i) + (faces4 ? "_straight_4.pgm" : ".pgm");
        WritePgm(person / name, w, h, RandomImage(w, h, static_cast<unsigned>(i)));
    }
    Db db(tc.Kind, 3);
    db.Load(dir.Path());
    EXPECT_EQ(db.Face->ImageCount, tc.Loaded);
    EXPECT_EQ(db.Face->NotLoaded.Texts, tc.Texts);
    EXPECT_EQ(LoadStatusText(*db.Face), tc.Status);
    if (tc.Loaded > 0 && (tc.Kind == KindOrlFaces || tc.Kind == KindPgm)) {
        // What loaded is its own file's picture (at 1/8: the floored mean of the first block).
        const int i = std::stoi(db.SampleName(0, 0));
        const auto [w, h] = tc.Sizes[static_cast<std::size_t>(i)];
        const std::vector<unsigned char> pixels = RandomImage(w, h, static_cast<unsigned>(i));
        int sum = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) sum += pixels[static_cast<std::size_t>(x + w * y)];
        EXPECT_EQ(db.Pixels(0, 0)[0], sum / 64);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PictureSizes, ::testing::ValuesIn(SizeCases),
                         [](const auto& info) { return std::string(info.param.What); });

// "faces_4 straight trunc" reads the last 240 bytes of a 32 x 30 file's raster, as it always has.
TEST(PictureSizes, Faces4TruncCutsTheEndOfTheFullFiles) {
    TempDir dir;
    const std::vector<unsigned char> pixels = RandomImage(32, 30, 5);
    std::vector<unsigned char> dark(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) dark[i] = static_cast<unsigned char>(pixels[i] % 150);
    WritePgm(dir.MakeDir("p") / "a_straight_4.pgm", 32, 30, dark, 156);
    Db db(KindFaces4StraightTrunc, 0);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ImageCount, 1);
    ASSERT_EQ(db.Face->SampleSize, 16 * 15);
    for (int i = 0; i < 16 * 15; ++i) ASSERT_EQ(db.Pixels(0, 0)[i], 8 * dark[32 * 30 - 240 + i] / 5) << i;
}

// The kind "PGM" loads pictures of any one size and brings them to the scale.
TEST(PictureSizes, PgmKindLoadsYaleSizedPictures) {
    TempDir dir;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4; ++i)
            WritePgm(dir.MakeDir(Numbered("yaleB", c)) / (Numbered("i", i) + ".pgm"), 168, 192,
                     RandomImage(168, 192, static_cast<unsigned>(10 * c + i)));
    Db db(KindPgm, 2);
    db.Load(dir.Path());
    ASSERT_EQ(db.Face->ClassCount, 3);
    EXPECT_EQ(db.Face->ImageCount, 12);
    EXPECT_EQ(db.Face->FullWidth, 168);
    EXPECT_EQ(db.Face->FullHeight, 192);
    EXPECT_EQ(db.Face->Width, 42);
    EXPECT_EQ(db.Face->Height, 48);
    const std::vector<unsigned char> last = RandomImage(168, 192, 23);
    int sum = 0;
    for (int y = 188; y < 192; ++y)
        for (int x = 164; x < 168; ++x) sum += last[static_cast<std::size_t>(x + 168 * y)];
    EXPECT_EQ(db.Pixels(2, 3)[42 * 48 - 1], sum / 16);
}

}  // namespace

// ---- Memory ---------------------------------------------------------------------------------

namespace {

// The machine pretends to have `bytes` available while it lives.
struct PretendMemory {
    explicit PretendMemory(std::uint64_t bytes) { SetAvailableMemoryForTesting(bytes); }
    ~PretendMemory() { SetAvailableMemoryForTesting(0); }
};

}  // namespace

// A tree whose pictures need more memory than there is is refused before anything changes:
// the database loaded before keeps its pictures, names and geometry.
TEST(LoaderMemory, ATreeBeyondTheMemoryIsRefusedAndTheLoadedOneStays) {
    TempDir small, large;
    WriteFlatPgm(small.MakeDir("anna") / "1.pgm", 92, 112, 77);
    for (int c = 0; c < 30; ++c)
        for (int i = 0; i < 10; ++i) WriteFlatPgm(large.MakeDir(Numbered("p", c)) / (Numbered("", i) + ".pgm"), 92, 112, 5);
    Db db(KindOrlFaces, 0);
    db.Load(small.Path());
    ASSERT_EQ(db.Face->ClassCount, 1);
    std::string why;
    {
        // 300 pictures of 10304 bytes need some 3 MB; 1 MB is there.
        PretendMemory pretend(1 << 20);
        why = db.Face->LoadDatabase(large.Str());
    }
    EXPECT_EQ(why.rfind("its 300 pictures of 92 x 112 need 3 MB; 1 MB of memory is available", 0), 0u) << why;
    EXPECT_EQ(db.Face->ClassCount, 1);
    EXPECT_EQ(db.ClassName(0), "anna");
    EXPECT_EQ(db.Face->SampleSize, 92 * 112);
    EXPECT_EQ(db.Pixels(0, 0)[0], 77);
    // With the memory there, the same tree loads.
    EXPECT_EQ(db.Face->LoadDatabase(large.Str()), "");
    EXPECT_EQ(db.Face->ClassCount, 30);
}

TEST(LoaderMemory, TextsOfSizes) {
    EXPECT_EQ(MemoryText(12), "12 bytes");
    EXPECT_EQ(MemoryText(3 << 10), "3 kB");
    EXPECT_EQ(MemoryText(812ull << 20), "812 MB");
    EXPECT_EQ(MemoryText((32ull << 30) / 10), "3.2 GB");
    EXPECT_EQ(MemoryText(12ull << 30), "12 GB");
    PretendMemory pretend(100 << 20);
    EXPECT_EQ(MemoryShortage(99 << 20, "x"), "");
    EXPECT_EQ(MemoryShortage(200 << 20, "the vectors", 100 << 20), "");   // what it replaces is freed first
    EXPECT_EQ(MemoryShortage(201 << 20, "the vectors", 100 << 20), "the vectors need 201 MB; 200 MB of memory is available");
}
