#pragma once
// Picture files of every format the import reads, made in memory by the formats' own encoders
// (OpenCV's imencode, giflib) or, for the layouts those do not write and for the broken files,
// byte by byte; and the grey each pixel must become.
//
//   Pattern()         a 24 x 16 colour picture (BGR) whose three channels differ everywhere
//   Luma(b, g, r)     0.299 R + 0.587 G + 0.114 B, the grey a colour must become
//   Encode(ext, m)    cv::imencode's bytes
//   Palette16         16 colours, PaletteIndex(x, y) the index of pixel (x, y)
//   Gif(...)          a GIF written by giflib
//   Bmp(...)          a BMP of the given bits, palette and compression, rows bottom-up or top-down
//   Netpbm(...)       a PGM/PPM of any maxval, binary or plain

#include <gif_lib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace pictures_test {

using Bytes = std::vector<unsigned char>;

constexpr int PatternWidth = 24, PatternHeight = 16;

inline cv::Vec3b PatternColour(int x, int y) {   // B, G, R
    return {static_cast<unsigned char>(10 * x), static_cast<unsigned char>(15 * y),
            static_cast<unsigned char>(255 - 10 * x)};
}

inline cv::Mat Pattern() {
    cv::Mat m(PatternHeight, PatternWidth, CV_8UC3);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x) m.at<cv::Vec3b>(y, x) = PatternColour(x, y);
    return m;
}

inline double Luma(double b, double g, double r) { return 0.299 * r + 0.587 * g + 0.114 * b; }
inline double PatternLuma(int x, int y) {
    const cv::Vec3b c = PatternColour(x, y);
    return Luma(c[0], c[1], c[2]);
}

inline Bytes Encode(const std::string& ext, const cv::Mat& m, const std::vector<int>& params = {}) {
    std::vector<unsigned char> bytes;
    cv::imencode(ext, m, bytes, params);
    return bytes;
}

// 16 colours (R, G, B) and the index each pixel of a palette picture holds.
struct Rgb {
    unsigned char R, G, B;
};
inline Rgb PaletteColour(int i) {
    return {static_cast<unsigned char>(i * 16), static_cast<unsigned char>(255 - i * 16),
            static_cast<unsigned char>((i * 37) % 256)};
}
inline int PaletteIndex(int x, int y) { return (x + 2 * y) % 16; }
inline double PaletteLuma(int x, int y) {
    const Rgb c = PaletteColour(PaletteIndex(x, y));
    return Luma(c.B, c.G, c.R);
}

inline void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v & 255));
    b.push_back(static_cast<unsigned char>((v >> 8) & 255));
}
inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}

// ---- GIF through giflib: the palette picture, optionally interlaced, with a transparent
// index, a frame smaller than the screen, or a second frame.
struct GifOptions {
    int ScreenWidth = PatternWidth, ScreenHeight = PatternHeight;
    int Left = 0, Top = 0, Width = PatternWidth, Height = PatternHeight;
    bool Interlace = false;
    int Transparent = -1;   // an index drawn as the background
    int Background = 0;
    bool SecondFrame = false;   // a second frame of index 0 everywhere
};

inline int WriteGifBytes(GifFileType* gif, const GifByteType* data, int size) {
    Bytes* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

inline Bytes Gif(const GifOptions& o = {}) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteGifBytes, &error);
    if (gif == nullptr) return out;
    EGifSetGifVersion(gif, true);
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = {PaletteColour(i).R, PaletteColour(i).G, PaletteColour(i).B};
    ColorMapObject* map = GifMakeMapObject(16, colours);
    EGifPutScreenDesc(gif, o.ScreenWidth, o.ScreenHeight, 8, o.Background, map);
    auto frame = [&](bool first) {
        if (o.Transparent >= 0) {
            GraphicsControlBlock control{};
            control.TransparentColor = o.Transparent;
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
        }
        EGifPutImageDesc(gif, o.Left, o.Top, o.Width, o.Height, o.Interlace, nullptr);
        std::vector<int> rows;
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        if (o.Interlace)
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < o.Height; y += step[pass]) rows.push_back(y);
        else
            for (int y = 0; y < o.Height; ++y) rows.push_back(y);
        std::vector<GifPixelType> line(static_cast<std::size_t>(o.Width));
        for (int y : rows) {
            for (int x = 0; x < o.Width; ++x) line[static_cast<std::size_t>(x)] = first ? PaletteIndex(x, y) : 0;
            EGifPutLine(gif, line.data(), o.Width);
        }
    };
    frame(true);
    if (o.SecondFrame) frame(false);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// ---- BMP, byte by byte. bits 1, 4, 8: the palette picture (indexes taken modulo the palette's
// size); 16 (5-6-5 bit fields), 24, 32 (bit fields): the pattern. compression 1 (RLE8) and 2
// (RLE4) encode each row as runs of single pixels.
struct BmpOptions {
    int Bits = 24;
    int Compression = 0;
    bool TopDown = false;
    int Width = PatternWidth, Height = PatternHeight;
};

inline int BmpIndex(int bits, int x, int y) { return PaletteIndex(x, y) % (1 << std::min(bits, 4)); }

inline Bytes Bmp(const BmpOptions& o = {}) {
    const int colours = o.Bits <= 8 ? (1 << std::min(o.Bits, 4)) : 0;
    const bool fields = o.Bits == 16 || o.Bits == 32;
    const int stride = (o.Width * o.Bits + 31) / 32 * 4;
    Bytes raster;
    for (int row = 0; row < o.Height; ++row) {
        const int y = o.TopDown ? row : o.Height - 1 - row;
        if (o.Compression == 1 || o.Compression == 2) {
            for (int x = 0; x < o.Width; ++x) {
                const int i = BmpIndex(o.Bits, x, y);
                raster.push_back(1);   // a run of one pixel
                raster.push_back(static_cast<unsigned char>(o.Compression == 1 ? i : i << 4));
            }
            raster.push_back(0);
            raster.push_back(row + 1 == o.Height ? 1 : 0);   // end of line, end of bitmap
            continue;
        }
        Bytes line(static_cast<std::size_t>(stride), 0);
        for (int x = 0; x < o.Width; ++x) {
            const cv::Vec3b c = PatternColour(x, y);
            switch (o.Bits) {
                case 1: line[x / 8] |= static_cast<unsigned char>(BmpIndex(1, x, y) << (7 - x % 8)); break;
                case 4: line[x / 2] |= static_cast<unsigned char>(BmpIndex(4, x, y) << (x % 2 ? 0 : 4)); break;
                case 8: line[x] = static_cast<unsigned char>(BmpIndex(8, x, y)); break;
                case 16: {
                    const unsigned v = (c[2] >> 3) << 11 | (c[1] >> 2) << 5 | c[0] >> 3;
                    line[2 * x] = v & 255;
                    line[2 * x + 1] = static_cast<unsigned char>(v >> 8);
                    break;
                }
                case 24:
                case 32:
                    for (int k = 0; k < 3; ++k) line[(o.Bits / 8) * x + k] = c[k];
                    break;
                default: break;
            }
        }
        raster.insert(raster.end(), line.begin(), line.end());
    }
    const std::uint32_t offset = 14 + 40 + (fields ? 12 : 0) + 4 * colours;
    Bytes b = {'B', 'M'};
    Put32(b, offset + static_cast<std::uint32_t>(raster.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(o.Width));
    Put32(b, static_cast<std::uint32_t>(o.TopDown ? -o.Height : o.Height));
    Put16(b, 1);
    Put16(b, static_cast<unsigned>(o.Bits));
    Put32(b, static_cast<std::uint32_t>(fields ? 3 : o.Compression));
    Put32(b, static_cast<std::uint32_t>(raster.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, static_cast<std::uint32_t>(colours));
    Put32(b, 0);
    if (fields) {
        const std::uint32_t masks16[3] = {0xF800, 0x07E0, 0x001F}, masks32[3] = {0xFF0000, 0xFF00, 0xFF};
        for (int k = 0; k < 3; ++k) Put32(b, o.Bits == 16 ? masks16[k] : masks32[k]);
    }
    for (int i = 0; i < colours; ++i) {
        const Rgb c = PaletteColour(i);
        b.insert(b.end(), {c.B, c.G, c.R, 0});
    }
    b.insert(b.end(), raster.begin(), raster.end());
    return b;
}

// The grey a pixel of such a BMP must become.
inline double BmpLuma(const BmpOptions& o, int x, int y) {
    if (o.Bits <= 8) {
        const Rgb c = PaletteColour(BmpIndex(o.Bits, x, y));
        return Luma(c.B, c.G, c.R);
    }
    cv::Vec3b c = PatternColour(x, y);
    if (o.Bits == 16) {   // 5-6-5 bits, as the decoder widens them
        c = {static_cast<unsigned char>((c[0] >> 3) << 3), static_cast<unsigned char>((c[1] >> 2) << 2),
             static_cast<unsigned char>((c[2] >> 3) << 3)};
    }
    return Luma(c[0], c[1], c[2]);
}

// ---- Netpbm: "P5"/"P6" (binary) or "P2"/"P3" (plain) with any maxval; the value of pixel
// (x, y) (or of its channels) is given.
inline Bytes Netpbm(const std::string& magic, int width, int height, int maxValue,
                    const std::function<unsigned(int x, int y, int channel)>& value) {
    const std::string header = magic + "\n# made by a test\n" + std::to_string(width) + " " + std::to_string(height) +
                               "\n" + std::to_string(maxValue) + "\n";
    Bytes b(header.begin(), header.end());
    const int channels = magic == "P3" || magic == "P6" ? 3 : 1;
    const bool plain = magic == "P2" || magic == "P3";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned v = value(x, y, c);
                if (plain) {
                    const std::string t = std::to_string(v) + " ";
                    b.insert(b.end(), t.begin(), t.end());
                } else if (maxValue > 255) {
                    b.push_back(static_cast<unsigned char>(v >> 8));
                    b.push_back(static_cast<unsigned char>(v & 255));
                } else {
                    b.push_back(static_cast<unsigned char>(v));
                }
            }
    return b;
}

}  // namespace pictures_test
