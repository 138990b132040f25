// Fuzz target for the PGM decoder of the loaders and the outside images: any bytes, decoded in
// memory. Whatever they hold, decoding ends, reads nothing outside them, and a picture it
// accepts is whole: of at most the pixels asked for, every pixel there, and a binary 8-bit
// raster of maxval 255 taken as it is. A violation aborts, so the fuzzer reports it like a
// crash.
#include <cstdint>
#include <cstring>

#include "facedb/limits.h"
#include "facedb/picture_decoders.h"
#include "fuzz/invariant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PgmPicture picture;
    if (!DecodePgm(data, size, MaxPicturePixels, picture).empty()) {
        Invariant(picture.Pixels.empty() && picture.Width == 0, "a refused picture leaves its result untouched");
        return 0;
    }
    Invariant(picture.Width >= 1 && picture.Height >= 1, "a picture has pixels");
    const std::size_t pixels = static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height);
    Invariant(pixels <= static_cast<std::size_t>(MaxPicturePixels), "a picture fits the loader's limit");
    Invariant(picture.Pixels.size() == pixels, "every pixel is there");
    Invariant(picture.MaxValue >= 1 && picture.MaxValue <= 65535, "maxval within 1..65535");
    PgmHeader header;
    Invariant(ReadPgmHeader(data, size, header).empty(), "an accepted picture has a header");
    if (!header.Plain && header.MaxValue == 255) {
        Invariant(header.RasterAt + pixels <= size, "the raster lies inside the bytes");
        Invariant(std::memcmp(picture.Pixels.data(), data + header.RasterAt, pixels) == 0, "8-bit values as stored");
    }
    return 0;
}
