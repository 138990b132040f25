/*
 * Decodes the first image of an in-memory GIF with giflib and returns it as a grey picture. The
 * records are walked up to the first image descriptor, remembering the transparent index on the
 * way; the frame is then drawn line by line on an RGB canvas filled with the background, and the
 * canvas is converted to grey. Each failure returns early with a text, and the caller's picture is
 * assigned only at the very end.
 */
#include "pictures/gif_decode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

struct MemoryReader {
    const unsigned char* Data;
    std::size_t Size;
    std::size_t At = 0;
};

// giflib's read callback: copies what is left, up to count bytes, and moves At on. At the end of
// the data it returns 0 or a short count, which giflib takes as a failed read, so a truncated file
// ends in an error and not in a read past Size.
int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int count) {
    MemoryReader* r = static_cast<MemoryReader*>(gif->UserData);
    if (count <= 0 || r->At >= r->Size) return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(count), r->Size - r->At);
    std::memcpy(buffer, r->Data + r->At, n);
    r->At += n;
    return static_cast<int>(n);
}

std::string GifProblem(int error) {
    const char* why = GifErrorString(error);
    return std::string("truncated or damaged: ") + (why != nullptr ? why : "giflib cannot read it");
}

// Closes the decoder however the reading ends.
struct GifCloser {
    GifFileType* Gif;
    ~GifCloser() {
        int error = 0;
        if (Gif != nullptr) DGifCloseFile(Gif, &error);
    }
};

std::string SizeText(long long width, long long height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

std::string DecodeGifFirstFrame(const unsigned char* data, std::size_t size, long long maxPixels, GreyPicture& picture) {
    MemoryReader reader{data, size};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadGifBytes, &error);
    if (gif == nullptr) return GifProblem(error);
    // Declared after reader, so it is destroyed first: the decoder is closed while the reader it
    // points to still exists.
    const GifCloser closer{gif};
    // Widened before multiplying: 65535 x 65535 is 4294836225, too large for a 32-bit int. A
    // screen of size 0 passes this check and is dealt with below.
    const long long screenWidth = gif->SWidth, screenHeight = gif->SHeight;
    if (screenWidth * screenHeight > maxPixels)
        return "its screen is " + SizeText(screenWidth, screenHeight) + ", more than " + std::to_string(maxPixels) +
               " pixels";
    // Pixel indices are 0 to 255, so -1 matches none of them and every pixel is drawn.
    int transparent = -1;   // the colour index shown as the background, from the frame's control block
    while (true) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return GifProblem(gif->Error);
        if (record == TERMINATE_RECORD_TYPE) return "it holds no picture";
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return GifProblem(gif->Error);
            // block[0] is the length of the sub-block and its data starts at block + 1. When
            // several control blocks precede the image, the last one that can be read decides.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
                GraphicsControlBlock control{};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            // The remaining sub-blocks must be read through before the next record type can be
            // asked for; block becomes null after the last one.
            while (block != nullptr)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return GifProblem(gif->Error);
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        // Fills gif->Image, including the frame's own colour table if it has one.
        if (DGifGetImageDesc(gif) == GIF_ERROR) return GifProblem(gif->Error);
        break;
    }
    const GifImageDesc& frame = gif->Image;
    const long long frameWidth = frame.Width, frameHeight = frame.Height;
    if (frameWidth <= 0 || frameHeight <= 0) return "its first frame is " + SizeText(frameWidth, frameHeight);
    if (frameWidth * frameHeight > maxPixels)
        return "its first frame is " + SizeText(frameWidth, frameHeight) + ", more than " + std::to_string(maxPixels) +
               " pixels";
    // The frame's own table takes precedence over the screen's.
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr || colours->Colors == nullptr || colours->ColorCount <= 0) return "it has no colour table";
    // A screen of no size (some writers leave it 0) is the frame's own.
    const bool ownScreen = screenWidth <= 0 || screenHeight <= 0;
    // With the frame as its own screen the offsets are dropped too, so the frame fills the canvas
    // exactly. Either way the canvas has a size already checked against maxPixels.
    const int width = ownScreen ? frame.Width : gif->SWidth, height = ownScreen ? frame.Height : gif->SHeight;
    const int left = ownScreen ? 0 : frame.Left, top = ownScreen ? 0 : frame.Top;

    // Stays black when there is no screen table or the background index lies outside it.
    GifColorType background{0, 0, 0};
    if (gif->SColorMap != nullptr && gif->SBackGroundColor >= 0 && gif->SBackGroundColor < gif->SColorMap->ColorCount)
        background = gif->SColorMap->Colors[gif->SBackGroundColor];
    cv::Mat rgb(height, width, CV_8UC3, cv::Scalar(background.Red, background.Green, background.Blue));

    // An interlaced frame sends rows 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, ...
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(frame.Height));
    if (frame.Interlace) {
        // For a height of 10 the passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9: each row
        // once.
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < frame.Height; y += step[pass]) rows.push_back(y);
    } else {
        for (int y = 0; y < frame.Height; ++y) rows.push_back(y);
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    for (const int y : rows) {
        // Lines come in stream order, so a line that falls off the canvas must still be decoded
        // before it is skipped.
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return GifProblem(gif->Error);
        const int canvasY = top + y;
        if (canvasY < 0 || canvasY >= height) continue;
        unsigned char* out = rgb.ptr(canvasY);
        for (int x = 0; x < frame.Width; ++x) {
            const int canvasX = left + x;
            const int index = line[static_cast<std::size_t>(x)];
            // Skipped pixels keep the background. A frame may reach past the screen: with left 90
            // on a canvas 92 wide, only x = 0 and 1 are drawn.
            if (canvasX < 0 || canvasX >= width || index == transparent) continue;
            // An index beyond the table is drawn in its first colour.
            const GifColorType& c = colours->Colors[index < colours->ColorCount ? index : 0];
            out[3 * canvasX] = c.Red;
            out[3 * canvasX + 1] = c.Green;
            out[3 * canvasX + 2] = c.Blue;
        }
    }
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    GreyPicture result(width, height);
    // Copied row by row because the result is packed, while the matrix is addressed through its
    // own row pointers.
    for (int y = 0; y < height; ++y) std::memcpy(&result.Pixels[static_cast<std::size_t>(y) * width], grey.ptr(y), width);
    picture = std::move(result);
    return "";
}
