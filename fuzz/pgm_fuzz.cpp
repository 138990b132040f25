// Fuzz target for the PGM decoder that decides whether an outside image is a picture: any
// bytes, decoded in memory. Whatever they hold, decoding ends, reads nothing outside them, and
// a picture it accepts is whole: its raster lies inside the bytes, fits the work buffers and
// holds no value above its maxval. A violation aborts, so the fuzzer reports it like a crash.
#include <cstdint>

#include "facedb/limits.h"
#include "facedb/picture_decoders.h"
#include "fuzz/invariant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PgmPicture picture;
    if (!DecodePgm(data, size, MaxImagePixels, picture).empty()) {
        Invariant(picture.Raster == nullptr, "a refused picture leaves its result untouched");
        return 0;
    }
    Invariant(picture.Width >= 1 && picture.Height >= 1, "a picture has pixels");
    Invariant(picture.Width * picture.Height <= MaxImagePixels, "a picture fits the work buffers");
    Invariant(picture.MaxValue >= 1 && picture.MaxValue <= 255, "8-bit grey levels");
    const std::size_t pixels = static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height);
    Invariant(picture.Raster > data && picture.Raster + pixels <= data + size, "the raster lies inside the bytes");
    for (std::size_t i = 0; i < pixels; ++i) Invariant(picture.Raster[i] <= picture.MaxValue, "values within maxval");
    return 0;
}
