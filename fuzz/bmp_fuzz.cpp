// Fuzz target for the bitmap decoder of the loaders and the outside images: any bytes, decoded
// in memory as the loader decodes a bitmap file it has read whole. The header is read first,
// and only a picture of a database's size at most is decoded (as the loader does, so that a lying
// header never costs a large allocation). Decoding ends, reads nothing outside the bytes, and a
// picture it returns has the header's size. A violation aborts, so the fuzzer reports it.
#include <cstdint>

#include "facedb/limits.h"
#include "facedb/picture_decoders.h"
#include "fuzz/invariant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int width = 0, height = 0;
    if (!BmpSize(data, size, width, height)) return 0;
    Invariant(size >= 2 && data[0] == 'B' && data[1] == 'M', "only bitmaps reach the decoder");
    if (width <= 0 || height <= 0 || width > MaxPictureSide || height > MaxPictureSide) return 0;
    const int headerWidth = width, headerHeight = height;
    unsigned char* rgb = DecodeBmpRgb(data, size, width, height);
    if (rgb == nullptr) return 0;
    Invariant(width == headerWidth && height == headerHeight, "the picture has its header's size");
    // Every byte of the picture is read, so that a short allocation shows.
    unsigned sum = 0;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    for (std::size_t i = 0; i < bytes; ++i) sum += rgb[i];
    FreePicture(rgb);
    return static_cast<int>(sum & 0);
}
