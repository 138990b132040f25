#pragma once
// The picture formats of face image files, decoded from bytes in memory: binary PGM (the
// "orl_faces" and "faces_4" kinds) and Windows bitmaps (the bitmap kinds). The loaders read
// a file's bytes and hand them here; the fuzz targets feed these functions directly.
//
// Requires: data points to size readable bytes (null only with size 0).
// Ensures: nothing is read outside data, whatever it holds; a failure allocates nothing that
// is left behind.

#include <cstddef>
#include <cstdint>
#include <string>

// A binary 8-bit PGM: "P5", width, height and maxval (1..255) as decimal numbers separated by
// white space (a "#" comment runs to the end of its line), one white-space byte, then the
// raster of width x height bytes, row by row. Bytes after the raster are not part of it.
struct PgmPicture {
    int Width = 0;
    int Height = 0;
    int MaxValue = 0;
    const unsigned char* Raster = nullptr;   // inside the decoded bytes
};

// "" with picture filled when data begins with a whole such picture whose every value is at
// most its maxval and whose width x height is at most maxPixels; otherwise why not ("not a
// binary PGM picture", "its raster is cut short", ...), picture untouched.
std::string DecodePgm(const unsigned char* data, std::size_t size, int maxPixels, PgmPicture& picture);

// Windows bitmaps (the file begins with "BM"; nothing else reaches the decoder, nor a file cut
// short before the end of its uncompressed raster). The size from the header alone: false when
// it is not a bitmap header the decoder accepts.
bool BmpSize(const unsigned char* data, std::size_t size, int& width, int& height);
// The whole picture as RGB (3 bytes a pixel, rows top first), to be freed with FreePicture;
// null when it does not decode. Check BmpSize first: this allocates width x height x 3 bytes.
unsigned char* DecodeBmpRgb(const unsigned char* data, std::size_t size, int& width, int& height);
void FreePicture(unsigned char* rgb);
// Whether a file of fileSize bytes beginning with this bitmap header holds all of the
// uncompressed raster the header describes (true when the header does not tell).
bool BmpPixelsInFile(const unsigned char* header, std::size_t headerSize, std::uintmax_t fileSize);
