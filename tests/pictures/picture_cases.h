#pragma once
// The table of picture files every import test goes through: each format and layout the
// import reads, and the broken files it must refuse, each with what it must give: its size
// and the grey of every pixel (within a tolerance for lossy formats), or the words of its
// refusal.

#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "picture_fixtures.h"

namespace pictures_test {

struct PictureCase {
    std::string Name;
    std::string FileName;            // as it lies in a person folder
    std::function<Bytes()> Make;
    // Decoded: the size and each pixel's grey within MaxError (MeanError on average).
    int Width = 0, Height = 0;
    std::function<double(int x, int y)> Grey;
    double MaxError = 1.0, MeanError = 1.0;
    // Refused: words of the reason ("" when decoded).
    std::string Refusal;
};

// A failing case shows as its name, not as its bytes.
inline void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.Name; }

inline unsigned Pgm16Value(int x, int y, int) { return static_cast<unsigned>(x * 2000 + y * 100); }
inline unsigned Pgm1000Value(int x, int y, int) { return static_cast<unsigned>((x * 37 + y * 11) % 1001); }
inline unsigned Pgm100Value(int x, int y, int) { return static_cast<unsigned>((x * 7 + y * 3) % 101); }
inline unsigned PpmValue(int x, int y, int c) { return PatternColour(x, y)[2 - c]; }   // R, G, B
inline unsigned Ppm16Value(int x, int y, int c) { return PpmValue(x, y, c) * 257; }

// A JPEG with an EXIF block saying "turn 90 degrees clockwise to show" (orientation 6).
inline Bytes TurnedJpeg() {
    Bytes jpeg = Encode(".jpg", Pattern(), {cv::IMWRITE_JPEG_QUALITY, 95});
    const Bytes exif = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                        0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

// A PNG whose IHDR says width x height, and nothing after it.
inline Bytes PngHeader(std::uint32_t width, std::uint32_t height) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(v >> shift));
    b.insert(b.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
    return b;
}

// A baseline JPEG frame header of width x height after SOI, then EOI.
inline Bytes JpegHeader(unsigned width, unsigned height) {
    return {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),
            static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width), 1, 1, 0x11, 0,
            0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0xFF, 0xD9};
}

// A classic little-endian TIFF of one strip of deflated 8-bit grey, width x height as its
// directory says, the strip itself 10 bytes of nothing.
inline Bytes TiffHeader(std::uint32_t width, std::uint32_t height) {
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::vector<std::tuple<unsigned, unsigned, std::uint32_t>> entries = {
        {256, 4, width}, {257, 4, height}, {258, 3, 8},  {259, 3, 8},  {262, 3, 1},
        {273, 4, 8},     {277, 3, 1},      {278, 4, height}, {279, 4, 10}};
    Put16(b, static_cast<unsigned>(entries.size()));
    for (const auto& [tag, type, value] : entries) {
        Put16(b, tag);
        Put16(b, type);
        Put32(b, 1);
        if (type == 3) {
            Put16(b, value);
            Put16(b, 0);
        } else {
            Put32(b, value);
        }
    }
    Put32(b, 0);
    b.resize(b.size() + 10, 0);
    return b;
}

inline Bytes RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (unsigned char& c : b) c = static_cast<unsigned char>(gen());
    // Never by chance a picture's signature.
    b[0] = 'x';
    return b;
}

inline Bytes PngWithBadChecksum() {
    Bytes png = Encode(".png", Pattern());
    for (std::size_t i = 8; i + 8 < png.size();) {
        const std::uint32_t length = static_cast<std::uint32_t>(png[i] << 24 | png[i + 1] << 16 | png[i + 2] << 8 | png[i + 3]);
        if (std::memcmp(&png[i + 4], "IDAT", 4) == 0) {
            png[i + 8 + length] ^= 0xFF;   // the first byte of its CRC
            break;
        }
        i += 12 + length;
    }
    return png;
}

inline Bytes Cut(Bytes bytes, double share) {
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * share));
    return bytes;
}

inline std::vector<PictureCase> PictureCases() {
    const auto pattern = [](int x, int y) { return PatternLuma(x, y); };
    const auto palette = [](int x, int y) { return PaletteLuma(x, y); };
    const int w = PatternWidth, h = PatternHeight;
    std::vector<PictureCase> cases;
    // The file is named for its case, so that no two share an output: the case's name and the
    // extension given, or the whole name given when it has no leading ".".
    auto fileName = [](const std::string& name, const std::string& file) { return file[0] == '.' ? name + file : file; };
    auto decoded = [&](std::string name, std::string file, std::function<Bytes()> make, int width, int height,
                       std::function<double(int, int)> grey, double maxError = 1.0, double meanError = 1.0) {
        cases.push_back({name, fileName(name, file), std::move(make), width, height, std::move(grey), maxError,
                         meanError, ""});
    };
    auto refused = [&](std::string name, std::string file, std::function<Bytes()> make, std::string words) {
        cases.push_back({name, fileName(name, file), std::move(make), 0, 0, {}, 0, 0, std::move(words)});
    };
    // Netpbm: 8 and 16 bits, maxvals below both, plain and binary, grey and colour.
    decoded("pgm_8bit", ".pgm", [] { return Netpbm("P5", PatternWidth, PatternHeight, 255, [](int x, int y, int) {
                return static_cast<unsigned>(x * 10 + y); }); }, w, h, [](int x, int y) { return x * 10.0 + y; }, 0);
    decoded("pgm_maxval_100", ".pgm", [] { return Netpbm("P5", PatternWidth, PatternHeight, 100, Pgm100Value); },
            w, h, [](int x, int y) { return Pgm100Value(x, y, 0) * 255.0 / 100.0; }, 0.5);
    decoded("pgm_16bit", ".pgm", [] { return Netpbm("P5", PatternWidth, PatternHeight, 65535, Pgm16Value); }, w, h,
            [](int x, int y) { return Pgm16Value(x, y, 0) * 255.0 / 65535.0; }, 0.5);
    decoded("pgm_16bit_maxval_1000", ".pgm",
            [] { return Netpbm("P5", PatternWidth, PatternHeight, 1000, Pgm1000Value); }, w, h,
            [](int x, int y) { return Pgm1000Value(x, y, 0) * 255.0 / 1000.0; }, 0.5);
    decoded("pgm_plain_maxval_100", ".pgm", [] { return Netpbm("P2", PatternWidth, PatternHeight, 100, Pgm100Value); },
            w, h, [](int x, int y) { return Pgm100Value(x, y, 0) * 255.0 / 100.0; }, 1.0);
    decoded("ppm_colour", ".ppm", [] { return Netpbm("P6", PatternWidth, PatternHeight, 255, PpmValue); }, w, h,
            pattern);
    decoded("ppm_16bit_colour", ".ppm", [] { return Netpbm("P6", PatternWidth, PatternHeight, 65535, Ppm16Value); },
            w, h, pattern);
    // BMP: every common layout.
    for (const auto& [name, options] : std::vector<std::pair<std::string, BmpOptions>>{
             {"bmp_1bit_palette", {1, 0, false}},
             {"bmp_4bit_palette", {4, 0, false}},
             {"bmp_8bit_palette", {8, 0, false}},
             {"bmp_8bit_rle", {8, 1, false}},
             {"bmp_4bit_rle", {4, 2, false}},
             {"bmp_16bit_565", {16, 0, false}},
             {"bmp_24bit", {24, 0, false}},
             {"bmp_24bit_top_down", {24, 0, true}},
             {"bmp_32bit_bitfields", {32, 0, false}}}) {
        const BmpOptions o = options;
        decoded(name, ".bmp", [o] { return Bmp(o); }, w, h, [o](int x, int y) { return BmpLuma(o, x, y); });
    }
    // PNG, JPEG, TIFF, WebP through OpenCV.
    decoded("png_grey", ".png", [] {
        cv::Mat g(PatternHeight, PatternWidth, CV_8U);
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.cols; ++x) g.at<unsigned char>(y, x) = static_cast<unsigned char>(x * 10 + y);
        return Encode(".png", g); }, w, h, [](int x, int y) { return x * 10.0 + y; }, 0);
    decoded("png_colour", ".png", [] { return Encode(".png", Pattern()); }, w, h, pattern);
    decoded("png_colour_alpha", ".png", [] {
        cv::Mat bgra;
        cv::cvtColor(Pattern(), bgra, cv::COLOR_BGR2BGRA);
        return Encode(".png", bgra); }, w, h, pattern);
    decoded("png_16bit", ".png", [] {
        cv::Mat g(PatternHeight, PatternWidth, CV_16U);
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.cols; ++x) g.at<unsigned short>(y, x) = static_cast<unsigned short>(Pgm16Value(x, y, 0));
        return Encode(".png", g); }, w, h, [](int x, int y) { return Pgm16Value(x, y, 0) * 255.0 / 65535.0; }, 0.5);
    decoded("jpeg_colour", ".jpg", [] { return Encode(".jpg", Pattern(), {cv::IMWRITE_JPEG_QUALITY, 95}); }, w, h,
            pattern, 16.0, 3.0);
    decoded("jpeg_exif_turned", ".jpeg", [] { return TurnedJpeg(); }, h, w,
            // Shown turned clockwise: pixel (x, y) of the picture shows (y, h - 1 - x) of the file.
            [](int x, int y) { return PatternLuma(y, PatternHeight - 1 - x); }, 16.0, 3.0);
    decoded("tiff_colour", ".tif", [] { return Encode(".tiff", Pattern()); }, w, h, pattern);
    decoded("tiff_16bit", ".tiff", [] {
        cv::Mat g(PatternHeight, PatternWidth, CV_16U);
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.cols; ++x) g.at<unsigned short>(y, x) = static_cast<unsigned short>(Pgm16Value(x, y, 0));
        return Encode(".tiff", g); }, w, h, [](int x, int y) { return Pgm16Value(x, y, 0) * 255.0 / 65535.0; }, 0.5);
    decoded("webp_lossless", ".webp", [] { return Encode(".webp", Pattern(), {cv::IMWRITE_WEBP_QUALITY, 101}); }, w,
            h, pattern);
    // GIF through giflib: the first frame on its screen.
    decoded("gif_palette", ".gif", [] { return Gif(); }, w, h, palette);
    decoded("gif_interlaced", ".gif", [] {
        GifOptions o;
        o.Interlace = true;
        return Gif(o); }, w, h, palette);
    decoded("gif_first_of_two_frames", ".gif", [] {
        GifOptions o;
        o.SecondFrame = true;
        return Gif(o); }, w, h, palette);
    decoded("gif_transparent_on_background", ".gif", [] {
        GifOptions o;
        o.Transparent = 5;
        o.Background = 9;
        return Gif(o); }, w, h, [](int x, int y) {
            const Rgb c = PaletteColour(PaletteIndex(x, y) == 5 ? 9 : PaletteIndex(x, y));
            return Luma(c.B, c.G, c.R); });
    decoded("gif_frame_inside_screen", ".gif", [] {
        GifOptions o;
        o.ScreenWidth = 30;
        o.ScreenHeight = 20;
        o.Left = 4;
        o.Top = 2;
        o.Background = 3;
        return Gif(o); }, 30, 20, [](int x, int y) {
            const bool inside = x >= 4 && x < 4 + PatternWidth && y >= 2 && y < 2 + PatternHeight;
            const Rgb c = PaletteColour(inside ? PaletteIndex(x - 4, y - 2) : 3);
            return Luma(c.B, c.G, c.R); });
    // A Yale face: a GIF photograph named without a picture's extension.
    decoded("gif_without_extension", ".happy", [] { return Gif(); }, w, h, palette);

    // Refused before or by decoding.
    refused("jpeg_truncated", ".jpg", [] { return Cut(Encode(".jpg", Pattern()), 0.6); }, "truncated");
    refused("png_bad_checksum", ".png", [] { return PngWithBadChecksum(); }, "damaged");
    refused("png_truncated", ".png", [] { return Cut(Encode(".png", Pattern()), 0.6); }, "damaged");
    refused("png_100000_x_100000", ".png", [] { return PngHeader(100000, 100000); }, "more than 100000000 pixels");
    refused("jpeg_65000_x_65000", ".jpg", [] { return JpegHeader(65000, 65000); }, "more than 100000000 pixels");
    refused("tiff_100000_x_100000", ".tif", [] { return TiffHeader(100000, 100000); }, "more than 100000000 pixels");
    refused("gif_screen_65535_x_65535", ".gif", [] {
        GifOptions o;
        o.ScreenWidth = o.ScreenHeight = 65535;
        return Gif(o); }, "more than 100000000 pixels");
    refused("bmp_rle_100000_x_100000", ".bmp", [] {
        Bytes b = Bmp({8, 1, false});
        for (int at : {18, 22}) {
            const Bytes size = {0xA0, 0x86, 0x01, 0x00};   // 100000
            std::copy(size.begin(), size.end(), b.begin() + at);
        }
        return b; }, "more than 100000000 pixels");
    refused("bmp_truncated", ".bmp", [] { return Cut(Bmp(), 0.7); }, "truncated");
    refused("bmp_embedded_jpeg", ".bmp", [] {
        Bytes b = Bmp();
        b[30] = 4;   // BI_JPEG
        return b; }, "its compression 4 is not read");
    refused("pgm_plain_not_numbers", ".pgm", [] {
        const std::string text = "P2\n2 2\n255\n1 2\n3 x\n";
        return Bytes(text.begin(), text.end()); }, "is no digit");
    refused("pgm_truncated", ".pgm", [] { return Cut(Netpbm("P5", PatternWidth, PatternHeight, 255, Pgm100Value), 0.7); },
            "truncated");
    refused("gif_truncated", ".gif", [] { return Cut(Gif(), 0.6); }, "truncated or damaged");
    refused("webp_truncated", ".webp", [] { return Cut(Encode(".webp", Pattern(), {cv::IMWRITE_WEBP_QUALITY, 101}), 0.6); },
            "damaged");
    refused("tiff_damaged_directory", ".tif", [] { return Bytes{'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0}; }, "damaged");
    refused("zero_bytes", ".png", [] { return Bytes{}; }, "empty");
    refused("random_bytes_named_jpg", ".jpg", [] { return RandomBytes(4000, 7); }, "not a picture");
    return cases;
}

}  // namespace pictures_test
