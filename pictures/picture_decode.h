#pragma once
// Any picture a researcher brings, decoded to grey: PGM/PPM (8 and 16 bits), BMP (every common
// layout, run-length and palette ones included), PNG, JPEG, TIFF and WebP through OpenCV's
// image codecs, and the first frame of a GIF through giflib. Colour becomes grey by the luma
// weights of OpenCV's cvtColor (ITU-R BT.601: 0.299 R + 0.587 G + 0.114 B); 16-bit values
// (and Netpbm values of another maxval) are scaled to 0..255 and rounded. A JPEG's EXIF
// orientation is applied, so that a photograph comes out upright.
//
// The header is read first (picture_header.h): a picture of more than MaxImportPixels, a file
// cut short or one that is no picture is refused before its pixels are decoded.

#include <cstddef>
#include <string>

#include "pictures/grey_picture.h"
#include "pictures/picture_header.h"

// Pictures whose header promises more pixels than this (100 megapixels) are refused unread.
constexpr long long MaxImportPixels = 100000000LL;

struct DecodedPicture {
    PictureFormat Format = PictureFormat::Unknown;
    GreyPicture Picture;    // empty when refused
    std::string Problem;    // "" when decoded; otherwise why not
};

// Requires: data holds size bytes (null only with size 0). Ensures: nothing outside them is
// read; a refusal leaves Picture empty; a decoded picture is at least 1 x 1 and at most
// maxPixels pixels.
DecodedPicture DecodePicture(const unsigned char* data, std::size_t size, long long maxPixels = MaxImportPixels);
