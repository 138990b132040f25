/*
 * Turns PGM and Windows bitmap bytes held in memory into 8-bit pixels. A PGM takes two steps that
 * share a PgmHeader: ReadPgmHeader checks the text header and records where the raster starts,
 * then DecodePgmRaster fills a buffer the caller has sized from it; DecodePgm does both and adds a
 * pixel limit. Bitmaps go to stb_image, but only after IsBitmap has checked the signature and the
 * raster's length. PGM failures come back as text, empty for success, while the bitmap functions
 * return false or null.
 */
#include "facedb/picture_decoders.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include "stb_image.h"

namespace {

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads the decimal number after white space and comments from data[at..); false when there
// is none or it exceeds limit.
bool ReadNumber(const unsigned char* data, std::size_t size, std::size_t& at, long limit, long& value) {
    for (;;) {
        while (at < size && IsSpace(data[at])) ++at;
        if (at < size && data[at] == '#') {
            while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
            continue;
        }
        break;
    }
    // On failure at stays on the byte that stopped the reading, which lets DecodePgmRaster tell a
    // raster that ended from one holding a bad value.
    if (at >= size || data[at] < '0' || data[at] > '9') return false;
    value = 0;
    while (at < size && data[at] >= '0' && data[at] <= '9') {
        value = value * 10 + (data[at] - '0');
        // Testing after each digit keeps value at most limit before the next multiplication, so
        // with a limit of 2^20 it never passes 10485769 and fits a 32-bit long.
        if (value > limit) return false;
        ++at;
    }
    return true;
}

// Builds a little-endian number from the last byte down, so 36 03 00 00 (hex) gives 0x336 = 822.
// The caller must have checked that all the bytes, at most four, are there.
std::uint32_t Le(const unsigned char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool IsBitmap(const unsigned char* data, std::size_t size) {
    // stb_image takes the length as an int, so larger inputs are refused before the casts in
    // BmpSize and DecodeBmpRgb could change the value.
    return size >= 2 && size <= static_cast<std::size_t>(INT_MAX) && data[0] == 'B' && data[1] == 'M' &&
           BmpPixelsInFile(data, size, size);
}

}  // namespace

std::size_t PgmHeader::BinaryRasterBytes() const {
    if (Plain) return 0;
    const std::size_t values = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    return MaxValue > 255 ? 2 * values : values;
}

std::string ReadPgmHeader(const unsigned char* data, std::size_t size, PgmHeader& header) {
    if (size < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '2')) return "not a PGM picture";
    std::size_t at = 2;
    long width = 0, height = 0, maxValue = 0;
    // A number is cut off at a limit above any picture the database holds, so nothing overflows.
    if (at >= size || !IsSpace(data[at]) || !ReadNumber(data, size, at, 1L << 20, width) ||
        !ReadNumber(data, size, at, 1L << 20, height) || !ReadNumber(data, size, at, 1L << 20, maxValue) ||
        at >= size || !IsSpace(data[at]))
        return "not a PGM picture (its header cannot be read)";
    if (width < 1 || height < 1) return "a PGM picture without pixels";
    if (maxValue < 1 || maxValue > 65535)
        return "a PGM picture of maxval " + std::to_string(maxValue) + ", 1 to 65535 are read";
    header.Plain = data[1] == '2';
    header.Width = static_cast<int>(width);
    header.Height = static_cast<int>(height);
    header.MaxValue = static_cast<int>(maxValue);
    // Exactly one white-space byte separates maxval from the raster, as a further one may already
    // be a pixel. For "P5 92 112 255" and a line break, that byte is at 13 and the raster starts
    // at 14.
    header.RasterAt = at + 1;
    return "";
}

std::string DecodePgmRaster(const unsigned char* data, std::size_t size, const PgmHeader& header, PgmValues values,
                            unsigned char* dest) {
    const std::size_t count = static_cast<std::size_t>(header.Width) * static_cast<std::size_t>(header.Height);
    const unsigned maxValue = static_cast<unsigned>(header.MaxValue);
    const bool wide = maxValue > 255;
    if (values == PgmValues::AsStored && wide) return "a 16-bit PGM picture; this kind reads 8-bit ones";
    // v8 = (v * 255 + maxval / 2) / maxval: v for maxval 255, and never above 255 for v <= maxval.
    auto store = [&](std::size_t i, unsigned v) -> bool {
        if (values == PgmValues::AsStored) {
            dest[i] = static_cast<unsigned char>(v);
            return true;
        }
        if (v > maxValue) return false;
        // Adding maxval / 2 rounds to nearest: 8 of 100 gives (2040 + 50) / 100 = 20, 1 of 2 gives
        // 256 / 2 = 128. The largest numerator, 65535 * 255 + 32767, fits 32 bits.
        dest[i] = static_cast<unsigned char>((v * 255u + maxValue / 2u) / maxValue);
        return true;
    };
    const char* aboveMaxval = "a PGM picture with values above its maxval";
    if (header.Plain) {
        std::size_t at = header.RasterAt;
        for (std::size_t i = 0; i < count; ++i) {
            long v = 0;
            if (!ReadNumber(data, size, at, 65535, v)) {
                while (at < size && IsSpace(data[at])) ++at;
                return at >= size ? "a PGM picture whose raster is cut short"
                                  : "a plain PGM picture with a value that is not a number up to 65535";
            }
            if (!store(i, static_cast<unsigned>(v))) return aboveMaxval;
        }
        return "";
    }
    // RasterAt is compared first because size - RasterAt would wrap round to a huge number if
    // RasterAt were the larger.
    if (header.RasterAt > size || size - header.RasterAt < header.BinaryRasterBytes())
        return "a PGM picture whose raster is cut short";
    const unsigned char* raster = data + header.RasterAt;
    if (values == PgmValues::AsStored || maxValue == 255) {
        // The common case in one pass: 8-bit values kept as they are.
        if (values != PgmValues::AsStored)
            for (std::size_t i = 0; i < count; ++i)
                if (raster[i] > maxValue) return aboveMaxval;
        std::memcpy(dest, raster, count);
        return "";
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Two-byte values come high byte first: 01 2C (hex) is 300.
        const unsigned v = wide ? (static_cast<unsigned>(raster[2 * i]) << 8) | raster[2 * i + 1] : raster[i];
        if (!store(i, v)) return aboveMaxval;
    }
    return "";
}

std::string DecodePgm(const unsigned char* data, std::size_t size, int maxPixels, PgmPicture& picture) {
    PgmHeader header;
    if (std::string why = ReadPgmHeader(data, size, header); !why.empty()) return why;
    // Checked before the buffer is allocated, as a few header bytes can ask for 2^40 pixels.
    if (static_cast<long long>(header.Width) * header.Height > maxPixels)
        return "a PGM picture of " + std::to_string(header.Width) + " x " + std::to_string(header.Height) +
               " pixels, larger than any face picture";
    std::vector<unsigned char> pixels(static_cast<std::size_t>(header.Width) * static_cast<std::size_t>(header.Height));
    if (std::string why = DecodePgmRaster(data, size, header, PgmValues::ScaledTo8Bits, pixels.data()); !why.empty())
        return why;
    picture.Width = header.Width;
    picture.Height = header.Height;
    picture.MaxValue = header.MaxValue;
    picture.Pixels = std::move(pixels);
    return "";
}

bool BmpPixelsInFile(const unsigned char* header, std::size_t headerSize, std::uintmax_t fileSize) {
    if (headerSize < 26) return true;   // too short to say; the decoder refuses it
    const std::uint64_t offset = Le(header + 10, 4);
    const std::uint32_t infoSize = Le(header + 14, 4);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    if (infoSize == 12) {   // OS/2: 16-bit sizes
        width = Le(header + 18, 2);
        height = Le(header + 20, 2);
        bits = Le(header + 24, 2);
    } else {
        // The compression field ends at byte 34; the shorter test above covers the 12-byte form,
        // whose last field ends at 26.
        if (headerSize < 34) return true;
        width = static_cast<std::int32_t>(Le(header + 18, 4));
        height = static_cast<std::int32_t>(Le(header + 22, 4));
        bits = Le(header + 28, 2);
        compression = Le(header + 30, 4);
    }
    // Compressed rasters have no fixed length; the decoder reads what it supports.
    if (compression != 0 && compression != 3) return true;
    // Rows of bits x width rounded up to 4 bytes; a height below 0 is a top-down picture.
    const std::uint64_t columns = static_cast<std::uint64_t>(width < 0 ? -width : width);
    // 5 pixels of 24 bits are 120 bits: (120 + 31) / 32 * 4 = 16 bytes, 15 of pixels and one of
    // padding.
    const std::uint64_t row = (static_cast<std::uint64_t>(bits) * columns + 31) / 32 * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    // Dividing instead of multiplying finds a raster size that would overflow 64 bits; without
    // this the sum below could wrap round and seem to fit.
    if (rows != 0 && row > (UINT64_MAX - offset) / rows) return false;
    return offset + row * rows <= fileSize;
}

bool BmpSize(const unsigned char* data, std::size_t size, int& width, int& height) {
    if (!IsBitmap(data, size)) return false;
    int components = 0;
    if (stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &components) == 0) return false;
    // A bitmap whose rows run top-down gives its height negative here (the decoder turns it).
    if (height < 0 && height != INT_MIN) height = -height;
    return true;
}

unsigned char* DecodeBmpRgb(const unsigned char* data, std::size_t size, int& width, int& height) {
    if (!IsBitmap(data, size)) return nullptr;
    int components = 0;
    // The last argument asks for three channels whatever the file stores. The buffer comes from
    // stb_image's allocator, hence FreePicture.
    return stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &components, 3);
}

void FreePicture(unsigned char* rgb) { stbi_image_free(rgb); }
