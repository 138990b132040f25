// Fuzz target for the import's decoding path: any bytes, as a file of a picture tree holds
// them, through the header checks, OpenCV's image codecs or giflib, the grey conversion and
// the resizing to a database's size. Whatever they hold, decoding ends, reads nothing outside
// them and takes no more memory than the limit allows; a picture it accepts has the size it
// says, within the limit, and resizes and crops to any size.
#include <cstdint>

#include "fuzz/invariant.h"
#include "pictures/picture_decode.h"
#include "pictures/picture_resize.h"

namespace {
// Smaller than the import's own limit, so that a few bytes promising a large picture decode
// quickly enough for the fuzzer to go on.
constexpr long long FuzzPixels = 1LL << 22;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const DecodedPicture d = DecodePicture(data, size, FuzzPixels);
    if (!d.Problem.empty()) {
        Invariant(d.Picture.Pixels.empty() && d.Picture.Width == 0, "a refused picture is empty");
        return 0;
    }
    const GreyPicture& p = d.Picture;
    Invariant(p.Width >= 1 && p.Height >= 1, "a picture has pixels");
    Invariant(static_cast<long long>(p.Width) * p.Height <= FuzzPixels, "a picture keeps to the limit");
    Invariant(p.Pixels.size() == static_cast<std::size_t>(p.Width) * static_cast<std::size_t>(p.Height),
              "the pixels are the size's");
    const GreyPicture face = ResizeByArea(p, 23, 28);
    Invariant(face.Pixels.size() == 23u * 28u, "a resized picture has the size asked for");
    const GreyPicture crop = CentreCrop(p, 11, 7);
    Invariant(crop.Pixels.size() == 11u * 7u, "a cropped picture has the size asked for");
    return 0;
}
