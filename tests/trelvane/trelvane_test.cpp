// libtrelvane.so as the workbench loads it: by dlopen, through its C entry points.
// ORL faces converted to BMP are normalized and their eyes re-detected on the outputs.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <stb_image.h>

#include "facedb/normalization.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using zarvik_test::TempDir;

class Library {
public:
    Library() {
        handle_ = dlopen(TRELVANE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) return;
        Init = reinterpret_cast<void (*)(float*)>(dlsym(handle_, "InitParams"));
        Norm = reinterpret_cast<int (*)(const char*, int)>(dlsym(handle_, "GetNormFace"));
        FindEyes = reinterpret_cast<int (*)(const char*, float*)>(dlsym(handle_, "TrelvaneFindEyes"));
        Locate = reinterpret_cast<int (*)(const char*, float*)>(dlsym(handle_, "TrelvaneLocate"));
        NormalizeGrey = reinterpret_cast<NormalizeGreyFn>(dlsym(handle_, "TrelvaneNormalizeGrey"));
    }
    ~Library() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    bool Ok() const { return Init && Norm && FindEyes && Locate && NormalizeGrey; }
    void Defaults() {
        std::copy(std::begin(DefaultNormParams), std::end(DefaultNormParams), Params);
        Init(Params);
    }
    float Params[NormParamCount] = {};
    void (*Init)(float*) = nullptr;
    int (*Norm)(const char*, int) = nullptr;
    int (*FindEyes)(const char*, float*) = nullptr;
    int (*Locate)(const char*, float*) = nullptr;
    using NormalizeGreyFn = int (*)(const unsigned char*, int, int, int, const float*, unsigned char*, int, int, float*);
    NormalizeGreyFn NormalizeGrey = nullptr;

private:
    void* handle_ = nullptr;
};

struct Grey {
    int Width = 0, Height = 0;
    std::vector<unsigned char> Pixels;
};

Grey ReadPgm(const std::string& path) {
    Grey g;
    if (!zarvik_test::ReadPgm(path, g.Width, g.Height, g.Pixels)) g = Grey{};
    return g;
}

void WriteBmp24(const fs::path& path, const Grey& g) {
    ASSERT_TRUE(zarvik_test::WriteBmp(path, g.Width, g.Height, zarvik_test::GrayToRgb(g.Pixels)));
}

// An 8-bit BMP with a grey palette, rows bottom first, padded to 4 bytes.
void WriteBmp8(const fs::path& path, const Grey& g) {
    const int stride = (g.Width + 3) / 4 * 4;
    const std::uint32_t offset = 14 + 40 + 1024, size = offset + static_cast<std::uint32_t>(stride * g.Height);
    std::vector<unsigned char> b;
    auto u16 = [&](unsigned v) { b.push_back(v & 255); b.push_back((v >> 8) & 255); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
    b.push_back('B'); b.push_back('M'); u32(size); u32(0); u32(offset);
    u32(40); u32(static_cast<std::uint32_t>(g.Width)); u32(static_cast<std::uint32_t>(g.Height)); u16(1); u16(8);
    u32(0); u32(0); u32(2835); u32(2835); u32(256); u32(0);
    for (unsigned i = 0; i < 256; ++i) { b.push_back(i); b.push_back(i); b.push_back(i); b.push_back(0); }
    for (int y = g.Height - 1; y >= 0; --y)
        for (int x = 0; x < stride; ++x) b.push_back(x < g.Width ? g.Pixels[static_cast<std::size_t>(y) * g.Width + x] : 0);
    zarvik_test::WriteBytes(path, b);
}

// Bits per pixel and whether every pixel has R = G = B; false when not a BMP of that size.
bool IsGreyBmp24(const std::string& path, int width, int height) {
    const std::string bytes = zarvik_test::ReadWholeFile(path);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || bytes[28] != 24) return false;
    int w = 0, h = 0, n = 0;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (p == nullptr) return false;
    bool grey = w == width && h == height;
    for (int i = 0; grey && i < w * h; ++i) grey = p[3 * i] == p[3 * i + 1] && p[3 * i] == p[3 * i + 2];
    stbi_image_free(p);
    return grey;
}

// Nothing but the named files in dir (no temporary file left behind).
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TrelvaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Lib.Ok()) << "cannot load " << TRELVANE_PATH << ": " << dlerror();
        Lib.Defaults();
    }
    Library Lib;
    TempDir Dir{"zarvik-trelvane"};
};

// The median of some values (the upper one of the middle two).
float Median(std::vector<float> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? NAN : values[values.size() / 2];
}

float Distance(const float* eyes, int eye, float x, float y) { return std::hypot(eyes[2 * eye] - x, eyes[2 * eye + 1] - y); }

// The eye detectors miss a face now and then (the eyes of 389 of the 400 ORL faces are found),
// so what holds is counted over ten persons.
TEST_F(TrelvaneTest, OrlFacesBecomeGreyBmpsWithTheEyesOnTheirTargets) {
    ZARVIK_REQUIRE_ORL();
    int aligned = 0, onTarget = 0;
    std::vector<float> errors;
    for (int person = 1; person <= 10; ++person) {
        const std::string name = "s" + std::to_string(person);
        SCOPED_TRACE(name);
        const Grey face = ReadPgm(zarvik_test::OrlDir() + "/" + name + "/1.pgm");
        ASSERT_EQ(face.Width, 92);
        const fs::path source = Dir / (name + ".bmp");
        WriteBmp24(source, face);
        const std::string before = zarvik_test::ReadWholeFile(source);
        const int result = Lib.Norm(source.c_str(), 1);
        EXPECT_TRUE(result == NormEyes || result == NormFaceBox) << result;
        aligned += result == NormEyes;
        const std::string output = NormalizedName(source.string(), Lib.Params);
        ASSERT_TRUE(fs::exists(output));
        EXPECT_TRUE(IsGreyBmp24(output, 100, 100));
        EXPECT_EQ(zarvik_test::ReadWholeFile(source), before);   // the source is never written
        // Found again on the output, the eyes lie on (30, 30) and (70, 30).
        float eyes[4] = {};
        if (result != NormEyes || Lib.FindEyes(output.c_str(), eyes) != NormEyes) continue;
        errors.push_back(Distance(eyes, 0, 30.0f, 30.0f));
        errors.push_back(Distance(eyes, 1, 70.0f, 30.0f));
        onTarget += std::max(errors.end()[-1], errors.end()[-2]) <= 4.0f;
    }
    EXPECT_GE(aligned, 9);
    EXPECT_GE(onTarget, 8);
    EXPECT_LE(Median(errors), 1.5f);
}

// Where a point (u, v) of a face lands when it is pasted: the face's centre on (Cx, Cy), the
// face turned by Angle degrees (counter-clockwise as seen) and scaled by Scale about it.
// Pixel centres at whole numbers.
struct Pasting {
    double Cx, Cy, Angle, Scale;
    void Map(const Grey& face, double u, double v, double& x, double& y) const {
        const double c = Scale * std::cos(Angle * M_PI / 180.0), s = Scale * std::sin(Angle * M_PI / 180.0);
        u -= (face.Width - 1) / 2.0;
        v -= (face.Height - 1) / 2.0;
        x = Cx + c * u + s * v;
        y = Cy - s * u + c * v;
    }
};

// The face pasted into a grey square picture of side size; bilinear sampling.
Grey Paste(const Grey& face, int size, const Pasting& at) {
    Grey picture{size, size, std::vector<unsigned char>(static_cast<std::size_t>(size) * size, 128)};
    const double c = std::cos(at.Angle * M_PI / 180.0) / at.Scale, s = std::sin(at.Angle * M_PI / 180.0) / at.Scale;
    const double fx = (face.Width - 1) / 2.0, fy = (face.Height - 1) / 2.0, cx = at.Cx, cy = at.Cy;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The face point that lands on (x, y): the turn and scale undone.
            const double u = fx + c * (x - cx) - s * (y - cy), v = fy + s * (x - cx) + c * (y - cy);
            if (u < 0 || v < 0 || u > face.Width - 1 || v > face.Height - 1) continue;
            const int i = std::min(static_cast<int>(u), face.Width - 2), j = std::min(static_cast<int>(v), face.Height - 2);
            const double a = u - i, b = v - j;
            auto at = [&](int px, int py) { return static_cast<double>(face.Pixels[static_cast<std::size_t>(py) * face.Width + px]); };
            const double value = (1 - b) * ((1 - a) * at(i, j) + a * at(i + 1, j)) + b * ((1 - a) * at(i, j + 1) + a * at(i + 1, j + 1));
            picture.Pixels[static_cast<std::size_t>(y) * size + x] = static_cast<unsigned char>(std::lround(value));
        }
    return picture;
}

struct PastedCase {
    const char* Name;
    int Size;       // the picture's side
    double Angle;   // the face's turn, degrees
    double Scale;   // the face's scale
};

class PastedFaces : public TrelvaneTest, public ::testing::WithParamInterface<PastedCase> {};

// ORL faces of 92 x 112 away from the middle of larger grey pictures (turned a little,
// enlarged or shrunk to a face box of about 35 pixels in some): they are found and their eyes
// too, where the eyes found in the plain face land when it is pasted. Counted over eight
// persons, as the detectors miss a face now and then.
TEST_P(PastedFaces, AreFoundWithTheirEyes) {
    ZARVIK_REQUIRE_ORL();
    const PastedCase& c = GetParam();
    const Pasting at{0.4 * c.Size, 0.55 * c.Size, c.Angle, c.Scale};
    int found = 0;
    std::vector<float> errors, boxErrors;
    for (int person = 1; person <= 8; ++person) {
        const std::string name = "s" + std::to_string(person);
        SCOPED_TRACE(name);
        const Grey face = ReadPgm(zarvik_test::OrlDir() + "/" + name + "/1.pgm");
        WriteBmp24(Dir / (name + ".bmp"), face);
        WriteBmp24(Dir / (name + "_pasted.bmp"), Paste(face, c.Size, at));
        float plain[13] = {}, pasted[13] = {};
        const int result = Lib.Locate((Dir / (name + "_pasted.bmp")).c_str(), pasted);
        const int plainResult = Lib.Locate((Dir / (name + ".bmp")).c_str(), plain);
        ASSERT_NE(result, NormCentred) << "the face is found";
        ASSERT_NE(plainResult, NormCentred);
        found += result == NormEyes;
        // The face box's centre (pixel edges) lies where the plain face's lands.
        double x = 0.0, y = 0.0;
        at.Map(face, plain[4] - 0.5, plain[5] - 0.5, x, y);
        boxErrors.push_back(static_cast<float>(std::hypot(pasted[4] - 0.5 - x, pasted[5] - 0.5 - y) / c.Scale));
        if (result != NormEyes || plainResult != NormEyes) continue;
        for (int eye = 0; eye < 2; ++eye) {
            at.Map(face, plain[2 * eye], plain[2 * eye + 1], x, y);   // the plain face's eye, pasted
            errors.push_back(Distance(pasted, eye, static_cast<float>(x), static_cast<float>(y)) /
                             static_cast<float>(c.Scale));
        }
    }
    // Errors are in pixels of the face; in a shrunk face one pixel of the picture, about the
    // best a detector does, is 1 / Scale of them.
    const float limit = static_cast<float>(std::max(1.5, 1.0 / c.Scale));
    EXPECT_GE(found, 7);
    EXPECT_LE(Median(errors), limit);
    // A face turned beyond the first turn of the face search is found at another turn than
    // the plain one, its box a pixel or so elsewhere.
    EXPECT_LE(Median(boxErrors), std::abs(c.Angle) > 10.0 ? limit + 1.0f : limit);
    // As a face is missed now and then, one box of the eight may be another detection (a face
    // found only turned, its box holding more of the head).
    EXPECT_LE(std::count_if(boxErrors.begin(), boxErrors.end(), [](float e) { return e > 8.0f; }), 1);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PastedFaces,
                         ::testing::Values(PastedCase{"Side150", 150, 0.0, 1.0}, PastedCase{"Side200", 200, 0.0, 1.0},
                                           PastedCase{"Side200TurnedLeft", 200, 9.0, 1.0},
                                           PastedCase{"Side300TurnedRight", 300, -9.0, 1.0},
                                           PastedCase{"Side200TurnedLeft14", 200, 14.0, 1.0},
                                           PastedCase{"Side250TurnedRight14", 250, -14.0, 1.0},
                                           PastedCase{"Side450", 450, 0.0, 1.0}, PastedCase{"Side600", 600, 0.0, 1.0},
                                           PastedCase{"Side600Enlarged3", 600, 0.0, 3.0},
                                           // Faces whose detector box is about 35 pixels wide.
                                           PastedCase{"Side200Shrunk04", 200, 0.0, 0.4},
                                           PastedCase{"Side600Shrunk04", 600, 0.0, 0.4},
                                           PastedCase{"Side300Shrunk04TurnedLeft", 300, 7.0, 0.4}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Normalized, such a face has its eyes on their targets in the output.
TEST_F(TrelvaneTest, FaceInALargePictureIsNormalizedOnItsEyes) {
    ZARVIK_REQUIRE_ORL();
    const fs::path source = Dir / "large.bmp";
    WriteBmp24(source, Paste(ReadPgm(zarvik_test::OrlDir() + "/s1/1.pgm"), 600, Pasting{420.0, 250.0, 0.0, 1.0}));
    ASSERT_EQ(Lib.Norm(source.c_str(), 1), NormEyes);
    const std::string output = NormalizedName(source.string(), Lib.Params);
    EXPECT_TRUE(IsGreyBmp24(output, 100, 100));
    float eyes[4] = {};
    ASSERT_EQ(Lib.FindEyes(output.c_str(), eyes), NormEyes);
    EXPECT_LE(Distance(eyes, 0, 30.0f, 30.0f), 2.0f);
    EXPECT_LE(Distance(eyes, 1, 70.0f, 30.0f), 2.0f);
}

// Scaled by the face box (P[8] = 1), a face keeps its size as the head turns aside: over the
// ten ORL pictures of a person, the face box found in the outputs varies in width by less than
// an eighth (scaled by the eyes, which come closer as the head turns, by a fifth to two fifths
// for these persons). The eyes' middle lies on the targets' middle, and the names end in "bx".
TEST_F(TrelvaneTest, ScaleFromTheFaceBoxKeepsAFaceTurningAsideAtOneSize) {
    ZARVIK_REQUIRE_ORL();
    for (const char* person : {"s1", "s9"}) {
        SCOPED_TRACE(person);
        std::vector<float> widths[2];
        std::vector<float> middles;
        for (int image = 1; image <= 10; ++image) {
            const fs::path source = Dir / (std::string(person) + "_" + std::to_string(image) + ".bmp");
            WriteBmp24(source, ReadPgm(zarvik_test::OrlDir() + "/" + person + "/" + std::to_string(image) + ".pgm"));
            for (int byBox = 0; byBox < 2; ++byBox) {
                Lib.Params[8] = static_cast<float>(byBox);
                Lib.Init(Lib.Params);
                if (Lib.Norm(source.c_str(), 1) != NormEyes) continue;
                const std::string output = NormalizedName(source.string(), Lib.Params);
                EXPECT_EQ(output.substr(output.size() - 6) == "bx.bmp", byBox == 1) << output;
                float found[13] = {};
                if (Lib.Locate(output.c_str(), found) != NormEyes) continue;
                widths[byBox].push_back(found[6]);
                if (byBox == 1) middles.push_back(std::hypot((found[0] + found[2]) / 2.0f - 50.0f, (found[1] + found[3]) / 2.0f - 30.0f));
            }
        }
        ASSERT_GE(widths[0].size(), 8u);
        ASSERT_GE(widths[1].size(), 8u);
        float spread[2];
        for (int byBox = 0; byBox < 2; ++byBox) {
            const auto [low, high] = std::minmax_element(widths[byBox].begin(), widths[byBox].end());
            spread[byBox] = (*high - *low) / Median(widths[byBox]);
        }
        EXPECT_LE(spread[1], 0.125f);
        EXPECT_GT(spread[0], spread[1]);
        EXPECT_LE(Median(middles), 2.0f);
    }
}

// Where only the face box is found, the fallback puts the eyes near their targets. The eye
// search is kept from finding them (an eye band of 0.2 ends above the eyes); the outputs of ORL
// faces are then searched with the defaults, and the eyes found there lie a few pixels from
// (30, 30) and (70, 30), on the target row in the middle.
TEST_F(TrelvaneTest, FallbackOfTheFaceBoxPutsTheEyesNearTheirTargets) {
    ZARVIK_REQUIRE_ORL();
    std::vector<float> errors, rows;
    for (int person = 1; person <= 40; person += 2) {
        const std::string name = "s" + std::to_string(person);
        WriteBmp24(Dir / (name + ".bmp"), ReadPgm(zarvik_test::OrlDir() + "/" + name + "/1.pgm"));
    }
    for (int person = 1; person <= 40; person += 2) {
        const fs::path source = Dir / ("s" + std::to_string(person) + ".bmp");
        Lib.Params[6] = 0.2f;
        Lib.Init(Lib.Params);
        if (Lib.Norm(source.c_str(), 1) != NormFaceBox) continue;
        Lib.Defaults();
        float eyes[4] = {};
        if (Lib.FindEyes(NormalizedName(source.string(), Lib.Params).c_str(), eyes) != NormEyes) continue;
        errors.push_back(Distance(eyes, 0, 30.0f, 30.0f));
        errors.push_back(Distance(eyes, 1, 70.0f, 30.0f));
        rows.push_back((eyes[1] + eyes[3]) / 2.0f);
    }
    ASSERT_GE(rows.size(), 15u) << "faces aligned on their box and whose eyes were found on the output";
    EXPECT_LE(Median(errors), 4.0f);
    EXPECT_NEAR(Median(rows), 30.0f, 2.0f);
}

// Every way of storing one picture as a BMP gives the same output, byte for byte.
TEST_F(TrelvaneTest, EveryBmpLayoutOfOnePictureGivesOneOutput) {
    ZARVIK_REQUIRE_ORL();
    const Grey face = ReadPgm(zarvik_test::OrlDir() + "/s1/1.pgm");
    WriteBmp24(Dir / "a24.bmp", face);
    WriteBmp8(Dir / "b8.bmp", face);
    for (const char* name : {"a24.bmp", "b8.bmp"}) {
        const std::string bytes = zarvik_test::ReadWholeFile(Dir / name);
        zarvik_test::WriteBytes(Dir / (std::string("top_") + name),
                                zarvik_test::TopDownBmp(std::vector<unsigned char>(bytes.begin(), bytes.end())));
    }
    ASSERT_EQ(Lib.Norm((Dir / "a24.bmp").c_str(), 1), NormEyes);
    const std::string expected = zarvik_test::ReadWholeFile(NormalizedName((Dir / "a24.bmp").string(), Lib.Params));
    ASSERT_FALSE(expected.empty());
    for (const char* name : {"b8.bmp", "top_a24.bmp", "top_b8.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Lib.Norm((Dir / name).c_str(), 1), NormEyes);
        EXPECT_EQ(zarvik_test::ReadWholeFile(NormalizedName((Dir / name).string(), Lib.Params)), expected);
    }
}

TEST_F(TrelvaneTest, PictureWithoutAFaceFallsBackToACentredCrop) {
    // A smooth gradient holds no face and no eyes.
    Grey plain{120, 90, {}};
    for (int y = 0; y < plain.Height; ++y)
        for (int x = 0; x < plain.Width; ++x) plain.Pixels.push_back(static_cast<unsigned char>(40 + x + y / 2));
    WriteBmp24(Dir / "plain.bmp", plain);
    EXPECT_EQ(Lib.Norm((Dir / "plain.bmp").c_str(), 1), NormCentred);
    EXPECT_TRUE(IsGreyBmp24(NormalizedName((Dir / "plain.bmp").string(), Lib.Params), 100, 100));
}

struct BadFile {
    const char* Name;
    std::vector<unsigned char> Bytes;
};

TEST_F(TrelvaneTest, UnreadableFilesAreRefusedAndNothingIsWritten) {
    std::vector<unsigned char> truncated;
    {
        Grey g{64, 64, std::vector<unsigned char>(64 * 64, 100)};
        WriteBmp24(Dir / "whole.bmp", g);
        const std::string whole = zarvik_test::ReadWholeFile(Dir / "whole.bmp");
        truncated.assign(whole.begin(), whole.begin() + 54 + 500);
        fs::remove(Dir / "whole.bmp");
    }
    std::vector<unsigned char> lyingHeader(truncated.begin(), truncated.begin() + 54);
    lyingHeader[18] = lyingHeader[19] = lyingHeader[20] = 0x7f;   // width about 8 million
    // Pictures of formats the library does not read, whatever their names say.
    Grey face{64, 64, std::vector<unsigned char>(64 * 64, 100)};
    zarvik_test::WritePgm(Dir / "pgm.bmp", face.Width, face.Height, face.Pixels);
    zarvik_test::WritePgm(Dir / "face.pgm", face.Width, face.Height, face.Pixels);
    ASSERT_TRUE(stbi_write_png((Dir / "png.bmp").c_str(), 64, 64, 1, face.Pixels.data(), 64));
    WriteBmp8(Dir / "rle.bmp", face);
    const std::string rleText = zarvik_test::ReadWholeFile(Dir / "rle.bmp");
    std::vector<unsigned char> rle(rleText.begin(), rleText.end());
    rle[30] = 1;   // BI_RLE8
    const std::vector<BadFile> cases = {
        {"empty.bmp", {}},
        {"garbage.bmp", std::vector<unsigned char>(3000, 0x5a)},
        {"truncated.bmp", truncated},
        {"lying.bmp", lyingHeader},
        {"text.bmp", {'h', 'e', 'l', 'l', 'o'}},
        {"rle.bmp", rle},
    };
    for (const BadFile& c : cases) zarvik_test::WriteBytes(Dir / c.Name, c.Bytes);
    fs::create_directory(Dir / "folder.bmp");
    ASSERT_EQ(::mkfifo((Dir / "pipe.bmp").c_str(), 0600), 0);
    const std::vector<std::string> before = Listing(Dir.Path());
    for (const std::string& name : before) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Lib.Norm((Dir / name).c_str(), 1), NormUnreadable);
    }
    EXPECT_EQ(Lib.Norm((Dir / "missing.bmp").c_str(), 1), NormUnreadable);
    EXPECT_EQ(Listing(Dir.Path()), before);
}

TEST_F(TrelvaneTest, ParameterBlockChoosesSizeNameAndBrightness) {
    Grey plain{96, 96, {}};
    for (int i = 0; i < 96 * 96; ++i) plain.Pixels.push_back(static_cast<unsigned char>(100 + (i % 96) / 4));
    WriteBmp24(Dir / "p.bmp", plain);
    // "D" form, 64 x 80: the name says so and the output's mean becomes 128.
    Lib.Params[0] = 1.0f;
    Lib.Params[10] = 64.0f;
    Lib.Params[11] = 80.0f;
    Lib.Init(Lib.Params);
    EXPECT_EQ(Lib.Norm((Dir / "p.bmp").c_str(), 1), NormCentred);
    const fs::path output = Dir / "pD3_00ed40sz64_80le30_30.bmp";
    ASSERT_TRUE(IsGreyBmp24(output.string(), 64, 80));
    int w = 0, h = 0, n = 0;
    unsigned char* p = stbi_load(output.c_str(), &w, &h, &n, 1);
    ASSERT_NE(p, nullptr);
    double sum = 0;
    for (int i = 0; i < w * h; ++i) sum += p[i];
    stbi_image_free(p);
    EXPECT_NEAR(sum / (w * h), 128.0, 1.5);
    // A block that describes no output is refused.
    for (const auto& [index, value] : std::vector<std::pair<int, float>>{{10, 0.0f}, {9, -5.0f}, {11, NAN}}) {
        Lib.Defaults();
        Lib.Params[index] = value;
        Lib.Init(Lib.Params);
        EXPECT_EQ(Lib.Norm((Dir / "p.bmp").c_str(), 1), NormBadParams) << "parameter " << index;
    }
    Lib.Defaults();
    EXPECT_EQ(Lib.Norm("a.b", 1), NormBadPath);
}

// A parameter block with a number that is not finite in any of its places describes no
// output, whether the place is in the name or not: refused, nothing written.
struct NonFinite {
    int Index;
    float Value;
};

class TrelvaneNonFinite : public TrelvaneTest, public ::testing::WithParamInterface<NonFinite> {};

TEST_P(TrelvaneNonFinite, ParameterIsRefusedAndNothingIsWritten) {
    Grey plain{64, 64, std::vector<unsigned char>(64 * 64, 120)};
    WriteBmp24(Dir / "p.bmp", plain);
    const std::vector<std::string> before = Listing(Dir.Path());
    Lib.Params[GetParam().Index] = GetParam().Value;
    Lib.Init(Lib.Params);
    EXPECT_EQ(Lib.Norm((Dir / "p.bmp").c_str(), 1), NormBadParams);
    EXPECT_EQ(Listing(Dir.Path()), before);
    // The name the workbench would look for is still a name (the truncation of NaN is 0).
    EXPECT_EQ(NormalizedName((Dir / "p.bmp").string(), Lib.Params).rfind((Dir / "p").string(), 0), 0u);
}

std::vector<NonFinite> NonFiniteBlocks() {
    std::vector<NonFinite> blocks;
    for (int i = 0; i < NormParamCount; ++i)
        for (float v : {NAN, INFINITY, -INFINITY}) blocks.push_back({i, v});
    return blocks;
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, TrelvaneNonFinite, ::testing::ValuesIn(NonFiniteBlocks()),
                         [](const auto& info) {
                             const float v = info.param.Value;
                             return "P" + std::to_string(info.param.Index) +
                                    (std::isnan(v) ? "_nan" : v > 0 ? "_inf" : "_minus_inf");
                         });

// ---- The in-memory entry point.

// The grey pixels of a BMP the library wrote.
Grey ReadBmpGrey(const std::string& path) {
    Grey g;
    int n = 0;
    unsigned char* p = stbi_load(path.c_str(), &g.Width, &g.Height, &n, 1);
    if (p == nullptr) return Grey{};
    g.Pixels.assign(p, p + static_cast<std::size_t>(g.Width) * g.Height);
    stbi_image_free(p);
    return g;
}

struct MemoryFace {
    int Result = 0;
    Grey Face;
    float Found[13] = {};
};

MemoryFace NormalizeInMemory(const Library& lib, const Grey& g, const float* params, int stride = 0) {
    MemoryFace m;
    m.Face = Grey{static_cast<int>(params[10]), static_cast<int>(params[11]), {}};
    m.Face.Pixels.assign(static_cast<std::size_t>(m.Face.Width) * m.Face.Height, 77);
    std::vector<unsigned char> rows;
    if (stride == 0) stride = g.Width;
    for (int y = 0; y < g.Height; ++y) {
        rows.insert(rows.end(), g.Pixels.begin() + y * g.Width, g.Pixels.begin() + (y + 1) * g.Width);
        rows.resize(static_cast<std::size_t>(y + 1) * stride, 255);
    }
    m.Result = lib.NormalizeGrey(rows.data(), g.Width, g.Height, stride, params, m.Face.Pixels.data(), m.Face.Width,
                                 m.Face.Height, m.Found);
    return m;
}

// Where the framing enlarges the face (ORL's faces at the default framing) the face from memory
// is the file's output pixel for pixel, and what was found is what TrelvaneLocate finds, also
// when the rows lie apart in memory.
TEST_F(TrelvaneTest, InMemoryFaceIsTheFilesOutputWhereTheFramingEnlarges) {
    ZARVIK_REQUIRE_ORL();
    for (const auto& [name, stride] : {std::pair{"s1/1.pgm", 0}, std::pair{"s30/9.pgm", 92 + 13}}) {
        SCOPED_TRACE(name);
        const Grey face = ReadPgm(zarvik_test::OrlDir() + "/" + name);
        const fs::path bmp = Dir / "face.bmp";
        WriteBmp24(bmp, face);
        const int fileResult = Lib.Norm(bmp.c_str(), 1);
        float located[13] = {};
        ASSERT_EQ(Lib.Locate(bmp.c_str(), located), fileResult);
        const MemoryFace m = NormalizeInMemory(Lib, face, Lib.Params, stride);
        ASSERT_EQ(m.Result, fileResult);
        EXPECT_EQ(m.Face.Pixels, ReadBmpGrey(NormalizedName(bmp.string(), Lib.Params)).Pixels);
        for (int i = 0; i < 13; ++i) EXPECT_EQ(m.Found[i], located[i]) << i;
    }
}

// Where the framing shrinks it, the picture is first shrunk by area: a one-pixel checkerboard
// (no face: the centred crop, shrunk four times) comes out a flat mid grey, where sampling
// four source pixels for each output pixel would give anything from black to white.
TEST_F(TrelvaneTest, InMemoryFaceIsShrunkByAreaWhereTheFramingShrinks) {
    Grey board{400, 400, {}};
    for (int y = 0; y < board.Height; ++y)
        for (int x = 0; x < board.Width; ++x) board.Pixels.push_back((x + y) % 2 ? 255 : 0);
    const MemoryFace m = NormalizeInMemory(Lib, board, Lib.Params);
    ASSERT_EQ(m.Result, NormCentred);
    const auto [low, high] = std::minmax_element(m.Face.Pixels.begin(), m.Face.Pixels.end());
    EXPECT_GE(*low, 120);
    EXPECT_LE(*high, 136);
}

struct MemoryCall {
    const char* Name;
    int Width, Height, Stride;
    bool NullPixels, NullParams, NullOut;
    int OutWidth;   // 0: the block's
    int Expected;
};

// What the entry point cannot take is refused, and the caller's output is left as it was.
TEST_F(TrelvaneTest, InMemoryEntryRefusesWhatItCannotTake) {
    const std::vector<unsigned char> pixels(64 * 64 + 64, 90);
    for (const MemoryCall& c : std::vector<MemoryCall>{
             {"null pixels", 64, 64, 64, true, false, false, 0, NormUnreadable},
             {"too narrow", 7, 64, 64, false, false, false, 0, NormUnreadable},
             {"stride below the width", 64, 64, 63, false, false, false, 0, NormUnreadable},
             {"null output", 64, 64, 64, false, false, true, 0, NormUnreadable},
             {"null block", 64, 64, 64, false, true, false, 0, NormBadParams},
             {"output of another size", 64, 64, 64, false, false, false, 99, NormBadParams},
         }) {
        SCOPED_TRACE(c.Name);
        std::vector<unsigned char> out(100 * 100, 77);
        const int result = Lib.NormalizeGrey(c.NullPixels ? nullptr : pixels.data(), c.Width, c.Height, c.Stride,
                                             c.NullParams ? nullptr : Lib.Params, c.NullOut ? nullptr : out.data(),
                                             c.OutWidth != 0 ? c.OutWidth : 100, 100, nullptr);
        EXPECT_EQ(result, c.Expected);
        EXPECT_EQ(std::count(out.begin(), out.end(), 77), 100 * 100);
    }
}

// The block given is used, the block InitParams set is left alone, and calls from several
// threads at once give what the same calls give one after the other.
TEST_F(TrelvaneTest, InMemoryCallsTakeTheirOwnBlockAndRunAtOnce) {
    ZARVIK_REQUIRE_ORL();
    std::vector<Grey> faces;
    for (const char* name : {"s2/1.pgm", "s5/3.pgm", "s14/7.pgm"})
        faces.push_back(ReadPgm(zarvik_test::OrlDir() + "/" + name));
    float framing[NormParamCount];
    std::copy(std::begin(DefaultNormParams), std::end(DefaultNormParams), framing);
    framing[8] = 1.0f;
    framing[9] = 38.0f;
    framing[10] = 92.0f;
    framing[11] = 112.0f;
    framing[12] = 27.0f;
    framing[13] = 46.0f;
    Lib.Params[10] = Lib.Params[11] = 50.0f;
    Lib.Init(Lib.Params);
    std::vector<MemoryFace> alone;
    for (const Grey& f : faces) alone.push_back(NormalizeInMemory(Lib, f, framing));
    std::vector<MemoryFace> together(faces.size() * 2);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < together.size(); ++i)
        threads.emplace_back([&, i] { together[i] = NormalizeInMemory(Lib, faces[i % faces.size()], framing); });
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < together.size(); ++i) {
        const MemoryFace& a = alone[i % faces.size()];
        EXPECT_GE(a.Result, 0);
        EXPECT_EQ(together[i].Result, a.Result) << i;
        EXPECT_EQ(together[i].Face.Pixels, a.Face.Pixels) << i;
        EXPECT_EQ(a.Face.Pixels.size(), 92u * 112u);
    }
    // The file entry point still writes the block InitParams set: 50 x 50.
    WriteBmp24(Dir / "f.bmp", faces[0]);
    ASSERT_GE(Lib.Norm((Dir / "f.bmp").c_str(), 1), 0);
    EXPECT_TRUE(IsGreyBmp24(NormalizedName((Dir / "f.bmp").string(), Lib.Params), 50, 50));
}

}  // namespace
