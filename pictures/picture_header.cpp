#include "pictures/picture_header.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include <tiffio.h>
#include <webp/decode.h>

namespace {

using Bytes = const unsigned char*;

std::uint32_t Le16(Bytes p) { return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8; }
std::uint32_t Le32(Bytes p) { return Le16(p) | Le16(p + 2) << 16; }
std::uint32_t Be16(Bytes p) { return static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]); }
std::uint32_t Be32(Bytes p) { return Be16(p) << 16 | Be16(p + 2); }

std::string SizeText(long long width, long long height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

std::string Truncated(const char* what, unsigned long long promised, unsigned long long held) {
    return std::string("truncated: its header promises ") + std::to_string(promised) + " bytes of " + what +
           ", the file holds " + std::to_string(held);
}

// ---- Netpbm: "P1".."P6", then width, height and (but for bitmaps) maxval as decimal numbers
// separated by white space, where "#" begins a comment to the end of its line.

bool NetpbmSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next number at `at`, skipping white space and comments; false at the end of the bytes
// or at anything else. Numbers of more than 9 digits are taken as 10^9 (refused for size).
bool NetpbmNumber(Bytes data, std::size_t size, std::size_t& at, long long& value) {
    while (at < size && (NetpbmSpace(data[at]) || data[at] == '#')) {
        if (data[at] == '#')
            while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
        else
            ++at;
    }
    if (at >= size || data[at] < '0' || data[at] > '9') return false;
    value = 0;
    while (at < size && data[at] >= '0' && data[at] <= '9') {
        if (value < 1000000000LL) value = value * 10 + (data[at] - '0');
        ++at;
    }
    if (value > 1000000000LL) value = 1000000000LL;
    return true;
}

void ReadNetpbm(Bytes data, std::size_t size, PictureHeader& h) {
    const int kind = data[1] - '0';   // 1..6
    h.Plain = kind <= 3;
    std::size_t at = 2;
    long long maxValue = 1;
    if (!NetpbmNumber(data, size, at, h.Width) || !NetpbmNumber(data, size, at, h.Height) ||
        (kind != 1 && kind != 4 && !NetpbmNumber(data, size, at, maxValue))) {
        h.Problem = "truncated or damaged: its header does not give a width, height and maxval";
        return;
    }
    if (maxValue < 1 || maxValue > 65535) {
        h.Problem = "its maxval " + std::to_string(maxValue) + " lies outside 1..65535";
        return;
    }
    h.MaxValue = static_cast<int>(maxValue);
    if (h.Width <= 0 || h.Height <= 0) return;
    if (h.Plain) {
        // Numbers, white space and comments only: anything else is damage.
        for (bool comment = false; at < size; ++at) {
            const unsigned char c = data[at];
            if (c == '\n' || c == '\r') comment = false;
            else if (c == '#') comment = true;
            if (!comment && !NetpbmSpace(c) && !(c >= '0' && c <= '9')) {
                h.Problem = "damaged: byte " + std::to_string(at) + " of its values is no digit";
                return;
            }
        }
        return;
    }
    // The binary forms: one white-space byte, then the raster.
    if (at >= size || !NetpbmSpace(data[at])) {
        h.Problem = "damaged: no white space after its header";
        return;
    }
    ++at;
    const unsigned long long samples = kind == 6 ? 3ULL : 1ULL;
    const unsigned long long bytesPerSample = maxValue > 255 ? 2ULL : 1ULL;
    const unsigned long long w = static_cast<unsigned long long>(h.Width), ht = static_cast<unsigned long long>(h.Height);
    const unsigned long long raster = kind == 4 ? (w + 7) / 8 * ht : w * ht * samples * bytesPerSample;
    if (size - at < raster) h.Problem = Truncated("pixels", raster, size - at);
}

// ---- BMP: the file header (14 bytes), then an info header of 12 (OS/2) or 40 and more bytes.

void ReadBmp(Bytes data, std::size_t size, PictureHeader& h) {
    if (size < 26) {
        h.Problem = "truncated: its header is cut short";
        return;
    }
    const std::uint32_t infoSize = Le32(data + 14);
    long long bits = 0, compression = 0;
    if (infoSize == 12) {
        h.Width = Le16(data + 18);
        h.Height = Le16(data + 20);
        bits = Le16(data + 24);
    } else if (infoSize >= 40 && size >= 34) {
        h.Width = static_cast<std::int32_t>(Le32(data + 18));
        h.Height = static_cast<std::int32_t>(Le32(data + 22));
        if (h.Height < 0) h.Height = -h.Height;   // rows stored top-down
        bits = Le16(data + 28);
        compression = Le32(data + 30);
    } else {
        h.Problem = "truncated or damaged: its info header is " + std::to_string(infoSize) + " bytes long";
        return;
    }
    if (h.Width <= 0 || h.Height <= 0) return;
    // Uncompressed (0), run-length (1, 2) and bit fields (3); not embedded JPEG or PNG (4, 5).
    if (compression > 3) {
        h.Problem = "its compression " + std::to_string(compression) + " is not read (0 to 3 are)";
        return;
    }
    // Run-length rasters have no length to check here.
    if (compression == 1 || compression == 2) return;
    const unsigned long long stride = (static_cast<unsigned long long>(h.Width) * static_cast<unsigned long long>(bits) + 31) / 32 * 4;
    const unsigned long long offset = Le32(data + 10);
    const unsigned long long raster = stride * static_cast<unsigned long long>(h.Height);
    if (offset > size || size - offset < raster)
        h.Problem = Truncated("pixels", raster, offset > size ? 0 : size - offset);
}

// ---- PNG: the signature, then the IHDR chunk: length, "IHDR", width, height (big-endian).

void ReadPng(Bytes data, std::size_t size, PictureHeader& h) {
    if (size < 33 || std::memcmp(data + 12, "IHDR", 4) != 0) {
        h.Problem = "truncated or damaged: no IHDR chunk";
        return;
    }
    h.Width = Be32(data + 16);
    h.Height = Be32(data + 20);
}

// ---- JPEG: marker segments (0xFF, the marker, a two-byte length that counts itself), the
// frame header SOFn giving the size, and after each scan header SOS the entropy-coded data,
// in which 0xFF is followed by 0 or by a restart marker; the picture ends with EOI.

bool JpegFrameMarker(unsigned char m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

void ReadJpeg(Bytes data, std::size_t size, PictureHeader& h) {
    bool frame = false, scan = false;
    std::size_t at = 2;
    while (true) {
        if (at >= size) {
            h.Problem = "truncated: the file ends before the end of its picture";
            return;
        }
        if (data[at] != 0xFF) {
            h.Problem = "damaged: a marker was expected at byte " + std::to_string(at);
            return;
        }
        while (at < size && data[at] == 0xFF) ++at;   // fill bytes
        if (at >= size) continue;
        const unsigned char marker = data[at++];
        if (marker == 0xD9) break;   // EOI
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;   // no length
        if (size - at < 2) {
            at = size;   // truncated: said at the top of the loop
            continue;
        }
        const std::size_t length = Be16(data + at);
        if (length < 2) {
            h.Problem = "damaged: a marker segment of length " + std::to_string(length);
            return;
        }
        if (size - at < length) {
            at = size;
            continue;
        }
        if (JpegFrameMarker(marker) && !frame) {
            if (length < 7) {
                h.Problem = "damaged: its frame header is cut short";
                return;
            }
            h.Height = Be16(data + at + 3);
            h.Width = Be16(data + at + 5);
            frame = true;
        }
        at += length;
        if (marker != 0xDA) continue;
        // Entropy-coded data up to the next marker that is not a restart.
        scan = true;
        while (at < size) {
            if (data[at] == 0xFF && at + 1 < size && data[at + 1] != 0x00 && !(data[at + 1] >= 0xD0 && data[at + 1] <= 0xD7))
                break;
            ++at;
        }
    }
    if (!frame || !scan) h.Problem = "damaged: it ends before its frame or scan header";
    else if (h.Height == 0) h.Problem = "its height is given after the picture (a DNL marker), which is not read";
}

// ---- GIF: "GIF87a" or "GIF89a", then the logical screen's width and height.

void ReadGif(Bytes data, std::size_t size, PictureHeader& h) {
    if (size < 13) {
        h.Problem = "truncated: its header is cut short";
        return;
    }
    h.Width = Le16(data + 6);
    h.Height = Le16(data + 8);
}

// ---- TIFF: through libtiff, which reads the first directory as OpenCV's decoder will.

struct MemoryFile {
    Bytes Data;
    toff_t Size;
    toff_t At = 0;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t count) {
    MemoryFile* f = static_cast<MemoryFile*>(handle);
    if (count <= 0 || f->At >= f->Size) return 0;
    const toff_t n = std::min<toff_t>(static_cast<toff_t>(count), f->Size - f->At);
    std::memcpy(buffer, f->Data + f->At, static_cast<std::size_t>(n));
    f->At += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    MemoryFile* f = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = f->At;
    else if (whence == SEEK_END) base = f->Size;
    // Offsets are unsigned: a move before the start wraps far past the end and reads nothing.
    f->At = base + offset;
    return f->At;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->Size; }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}
// libtiff's messages name the damage; the refusal says it in one line of its own.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

void ReadTiff(Bytes data, std::size_t size, PictureHeader& h) {
    MemoryFile file{data, static_cast<toff_t>(size)};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        h.Problem = "out of memory";
        return;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
    // A directory claims memory by its counts; a header read needs little.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, 64 << 20);
    // "m": the bytes are read through TiffRead, never mapped.
    TIFF* tiff = TIFFClientOpenExt("picture", "rm", &file, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                   TiffUnmap, options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) {
        h.Problem = "damaged: its first directory cannot be read";
        return;
    }
    std::uint32_t width = 0, height = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1)
        h.Problem = "damaged: its first directory gives no size";
    h.Width = width;
    h.Height = height;
    TIFFClose(tiff);
}

// ---- WebP: through libwebp's own header reader.

void ReadWebP(Bytes data, std::size_t size, PictureHeader& h) {
    int width = 0, height = 0;
    if (WebPGetInfo(data, size, &width, &height) == 0) {
        h.Problem = "truncated or damaged: its header cannot be read";
        return;
    }
    h.Width = width;
    h.Height = height;
}

}  // namespace

const char* PictureFormatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Netpbm: return "PGM/PPM";
        case PictureFormat::Bmp: return "BMP";
        case PictureFormat::Png: return "PNG";
        case PictureFormat::Jpeg: return "JPEG";
        case PictureFormat::Gif: return "GIF";
        case PictureFormat::Tiff: return "TIFF";
        case PictureFormat::WebP: return "WebP";
        case PictureFormat::Unknown: break;
    }
    return "unknown";
}

PictureFormat SniffPictureFormat(const unsigned char* data, std::size_t size) {
    auto starts = [&](const char* signature, std::size_t length) {
        return size >= length && std::memcmp(data, signature, length) == 0;
    };
    if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' && (NetpbmSpace(data[2]) || data[2] == '#'))
        return PictureFormat::Netpbm;
    if (starts("BM", 2)) return PictureFormat::Bmp;
    if (starts("\x89PNG\r\n\x1a\n", 8)) return PictureFormat::Png;
    if (starts("\xff\xd8\xff", 3)) return PictureFormat::Jpeg;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return PictureFormat::Gif;
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) return PictureFormat::Tiff;
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) return PictureFormat::WebP;
    return PictureFormat::Unknown;
}

PictureHeader ReadPictureHeader(const unsigned char* data, std::size_t size) {
    PictureHeader h;
    h.Format = SniffPictureFormat(data, size);
    switch (h.Format) {
        case PictureFormat::Netpbm: ReadNetpbm(data, size, h); break;
        case PictureFormat::Bmp: ReadBmp(data, size, h); break;
        case PictureFormat::Png: ReadPng(data, size, h); break;
        case PictureFormat::Jpeg: ReadJpeg(data, size, h); break;
        case PictureFormat::Gif: ReadGif(data, size, h); break;
        case PictureFormat::Tiff: ReadTiff(data, size, h); break;
        case PictureFormat::WebP: ReadWebP(data, size, h); break;
        case PictureFormat::Unknown:
            h.Problem = "not a picture of a format that is read (PGM/PPM, BMP, PNG, JPEG, GIF, TIFF, WebP)";
            return h;
    }
    if (h.Problem.empty() && (h.Width <= 0 || h.Height <= 0))
        h.Problem = "its header gives a size of " + SizeText(h.Width, h.Height);
    return h;
}
