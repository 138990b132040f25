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
    }
    ~Library() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    bool Ok() const { return Init && Norm && FindEyes; }
    void Defaults() {
        std::copy(std::begin(DefaultNormParams), std::end(DefaultNormParams), Params);
        Init(Params);
    }
    float Params[NormParamCount] = {};
    void (*Init)(float*) = nullptr;
    int (*Norm)(const char*, int) = nullptr;
    int (*FindEyes)(const char*, float*) = nullptr;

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

TEST_F(TrelvaneTest, OrlFacesBecomeGreyBmpsWithTheEyesOnTheirTargets) {
    ZARVIK_REQUIRE_ORL();
    for (const char* person : {"s1", "s2", "s4", "s6"}) {
        SCOPED_TRACE(person);
        const Grey face = ReadPgm(zarvik_test::OrlDir() + "/" + person + "/1.pgm");
        ASSERT_EQ(face.Width, 92);
        const fs::path source = Dir / (std::string(person) + ".bmp");
        WriteBmp24(source, face);
        const std::string before = zarvik_test::ReadWholeFile(source);
        EXPECT_EQ(Lib.Norm(source.c_str(), 1), NormEyes);
        const std::string output = NormalizedName(source.string(), Lib.Params);
        ASSERT_TRUE(fs::exists(output));
        EXPECT_TRUE(IsGreyBmp24(output, 100, 100));
        EXPECT_EQ(zarvik_test::ReadWholeFile(source), before);   // the source is never written
        // Re-detected on the output, both eyes lie within 3 pixels of (30, 30) and (70, 30).
        float eyes[4] = {};
        ASSERT_EQ(Lib.FindEyes(output.c_str(), eyes), NormEyes);
        EXPECT_LE(std::hypot(eyes[0] - 30.0f, eyes[1] - 30.0f), 3.0f);
        EXPECT_LE(std::hypot(eyes[2] - 70.0f, eyes[3] - 30.0f), 3.0f);
    }
}

TEST_F(TrelvaneTest, EightBitAndTwentyFourBitBmpsOfOnePictureGiveOneOutput) {
    ZARVIK_REQUIRE_ORL();
    const Grey face = ReadPgm(zarvik_test::OrlDir() + "/s2/1.pgm");
    WriteBmp24(Dir / "a.bmp", face);
    WriteBmp8(Dir / "b.bmp", face);
    ASSERT_EQ(Lib.Norm((Dir / "a.bmp").c_str(), 1), NormEyes);
    ASSERT_EQ(Lib.Norm((Dir / "b.bmp").c_str(), 1), NormEyes);
    const std::string a = zarvik_test::ReadWholeFile(NormalizedName((Dir / "a.bmp").string(), Lib.Params));
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, zarvik_test::ReadWholeFile(NormalizedName((Dir / "b.bmp").string(), Lib.Params)));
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
    const std::vector<BadFile> cases = {
        {"empty.bmp", {}},
        {"garbage.bmp", std::vector<unsigned char>(3000, 0x5a)},
        {"truncated.bmp", truncated},
        {"lying.bmp", lyingHeader},
        {"text.bmp", {'h', 'e', 'l', 'l', 'o'}},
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

}  // namespace
