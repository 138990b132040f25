/*
 * Turns the bytes of one picture file into 8-bit grey, or into a sentence saying why not. The
 * header decides first: a problem found there, or a size above the limit, ends the work before any
 * pixel is decoded. A GIF then goes to its own decoder; the other formats pass through OpenCV,
 * whose result is checked against the header, reduced to one channel, scaled to 0..255 and copied
 * out.
 */
#include "pictures/picture_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "pictures/gif_decode.h"

namespace {

std::string SizeText(long long width, long long height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Values of 0..maxValue to 0..255, rounded to the nearest.
cv::Mat ScaledToBytes(const cv::Mat& grey, int maxValue) {
    cv::Mat clipped = grey;
    if (maxValue < (grey.depth() == CV_16U ? 65535 : 255)) cv::min(grey, cv::Scalar(maxValue), clipped);
    cv::Mat bytes;
    // convertTo rounds and saturates: with a maximum of 1023, the value 512 gives 512 * 255 / 1023
    // = 127.6 and is stored as 128.
    clipped.convertTo(bytes, CV_8U, 255.0 / maxValue);
    return bytes;
}

// OpenCV's decoders give Netpbm pictures their stored values, except the plain 8-bit forms,
// which they scale to 0..255 themselves.
int StoredMaximum(const PictureHeader& header, const cv::Mat& decoded) {
    if (header.Format == PictureFormat::Netpbm) {
        if (header.MaxValue == 1) return 255;   // bitmaps come out as 0 and 255
        if (header.Plain && decoded.depth() == CV_8U) return 255;
        return header.MaxValue;
    }
    return decoded.depth() == CV_16U ? 65535 : 255;
}

}  // namespace

DecodedPicture DecodePicture(const unsigned char* data, std::size_t size, long long maxPixels) {
    DecodedPicture result;
    if (data == nullptr || size == 0) {
        result.Problem = "it is empty";
        return result;
    }
    const PictureHeader header = ReadPictureHeader(data, size);
    result.Format = header.Format;
    if (!header.Problem.empty()) {
        result.Problem = header.Problem;
        return result;
    }
    // Each side is checked first: two sides of 32 bits would overflow their product.
    if (header.Width > maxPixels || header.Height > maxPixels || header.Width * header.Height > maxPixels) {
        result.Problem = "it is " + SizeText(header.Width, header.Height) + ", more than " + std::to_string(maxPixels) +
                         " pixels";
        return result;
    }
    if (header.Format == PictureFormat::Gif) {
        result.Problem = DecodeGifFirstFrame(data, size, maxPixels, result.Picture);
        return result;
    }
    cv::Mat decoded;
    try {
        // The matrix is a one-row view of the caller's bytes, not a copy; imdecode only reads it,
        // hence the const_cast. Its column count is an int, so the length is capped at INT32_MAX.
        const cv::Mat bytes(1, static_cast<int>(std::min<std::size_t>(size, INT32_MAX)), CV_8U, const_cast<unsigned char*>(data));
        decoded = cv::imdecode(bytes, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
    } catch (const cv::Exception&) {
        // An exception from a codec ends as an empty matrix, so the one test below covers both
        // ways of failing.
        decoded.release();
    }
    if (decoded.empty()) {
        result.Problem = std::string("damaged: the ") + PictureFormatName(header.Format) + " decoder cannot read it";
        return result;
    }
    // The header's size, turned by the EXIF orientation at most.
    const long long pixels = static_cast<long long>(decoded.cols) * decoded.rows;
    // Pixel counts are compared, not sides, because a quarter turn swaps them: a header of 4000 x
    // 3000 may decode to 3000 x 4000, 12,000,000 pixels either way.
    if (pixels > header.Width * header.Height || decoded.dims != 2) {
        result.Problem = "damaged: it decodes to " + SizeText(decoded.cols, decoded.rows) + ", its header says " +
                         SizeText(header.Width, header.Height);
        return result;
    }
    if (decoded.depth() != CV_8U && decoded.depth() != CV_16U) {
        result.Problem = "its samples are not 8 or 16-bit integers (floating-point or signed samples are not read)";
        return result;
    }
    cv::Mat grey;
    switch (decoded.channels()) {
        case 1: grey = decoded; break;
        case 3: cv::cvtColor(decoded, grey, cv::COLOR_BGR2GRAY); break;
        case 4: cv::cvtColor(decoded, grey, cv::COLOR_BGRA2GRAY); break;
        default:
            result.Problem = "it has " + std::to_string(decoded.channels()) + " channels (1, 3 or 4 are read)";
            return result;
    }
    const int maximum = StoredMaximum(header, decoded);
    // The depth test catches 16-bit samples whose maximum is 255: their factor is 1, but the row
    // copy below needs one byte per pixel.
    if (maximum != 255 || grey.depth() != CV_8U) grey = ScaledToBytes(grey, maximum);
    GreyPicture picture(grey.cols, grey.rows);
    for (int y = 0; y < grey.rows; ++y)
        std::memcpy(&picture.Pixels[static_cast<std::size_t>(y) * grey.cols], grey.ptr(y), static_cast<std::size_t>(grey.cols));
    result.Picture = std::move(picture);
    return result;
}
