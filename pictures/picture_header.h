#pragma once
// What a picture file is, told from its first bytes, and the size its header promises, read
// before any pixel is decoded: a picture is refused for its size before it can take the memory
// its pixels would need, and a file cut short is refused before a decoder fills the missing
// part with grey. The pixels themselves are decoded elsewhere (picture_decode.h), by OpenCV's
// image codecs and giflib.

#include <cstddef>
#include <string>

enum class PictureFormat { Unknown, Netpbm, Bmp, Png, Jpeg, Gif, Tiff, WebP };

// "PGM/PPM", "BMP", "PNG", "JPEG", "GIF", "TIFF", "WebP"; "unknown".
const char* PictureFormatName(PictureFormat format);

// The format whose signature the bytes begin with (Unknown for none). Needs at most the first
// 12 bytes.
PictureFormat SniffPictureFormat(const unsigned char* data, std::size_t size);

struct PictureHeader {
    PictureFormat Format = PictureFormat::Unknown;
    long long Width = 0;     // as the header gives them (a GIF: its logical screen)
    long long Height = 0;
    int MaxValue = 0;        // Netpbm: the maxval (1 for a bitmap); 0 for the other formats
    bool Plain = false;      // Netpbm: the plain (ASCII) forms P1, P2, P3
    std::string Problem;     // "" when the pixels may be decoded; otherwise why not
};

// The header of the picture in data. Problem names what is wrong: "not a picture of a format
// that is read (PGM/PPM, BMP, PNG, JPEG, GIF, TIFF, WebP)", "truncated: ...", "its header gives
// a size of 0 x 5", ... A JPEG must hold its end marker, an uncompressed BMP or a binary
// Netpbm picture all of its raster. Requires: data holds size bytes. Reads nothing outside.
PictureHeader ReadPictureHeader(const unsigned char* data, std::size_t size);
