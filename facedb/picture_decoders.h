#pragma once
// The picture formats of face image files, decoded from bytes in memory: PGM (the "orl_faces",
// "faces_4" and "PGM" kinds) and Windows bitmaps (the bitmap kinds). The loaders read
// a file's bytes and hand them here; the fuzz targets feed these functions directly.
//
// Requires: data points to size readable bytes (null only with size 0).
// Ensures: nothing is read outside data, whatever it holds; a failure allocates nothing that
// is left behind.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// PGM pictures, binary ("P5") and plain ("P2"): the magic, then width, height and maxval
// (1..65535) as decimal numbers separated by white space (a "#" comment runs to the end of its
// line), one white-space byte, then the raster, row by row: one byte a value up to maxval 255,
// two (most significant first) above it, or decimal numbers for P2. Bytes after the raster are
// not part of it (a file may hold more pictures; the first is read).
struct PgmHeader {
    bool Plain = false;          // P2
    int Width = 0;
    int Height = 0;
    int MaxValue = 0;
    std::size_t RasterAt = 0;    // offset of the raster's first byte
    // Bytes a binary raster takes; 0 for a plain one, whose length the values decide.
    std::size_t BinaryRasterBytes() const;
};

// "" with header filled when data begins with a PGM header; otherwise why not ("not a PGM
// picture", "not a PGM picture (its header cannot be read)", "a PGM picture without pixels",
// "a PGM picture of maxval 0, 1 to 65535 are read"). Width and height are read up to 2^20.
std::string ReadPgmHeader(const unsigned char* data, std::size_t size, PgmHeader& header);

enum class PgmValues {
    ScaledTo8Bits,   // v * 255 / maxval, rounded (the identity for maxval 255); values above maxval refuse
    AsStored,        // 8-bit values as they are, even above maxval; a 16-bit raster refuses
};
// Decodes the raster of the picture whose header was read from data into dest (Width x Height
// bytes). "" when decoded; otherwise why not ("a PGM picture whose raster is cut short", "a PGM
// picture with values above its maxval", ...), with dest's content undefined.
std::string DecodePgmRaster(const unsigned char* data, std::size_t size, const PgmHeader& header, PgmValues values,
                            unsigned char* dest);

// A whole picture, its values scaled to 8 bits.
struct PgmPicture {
    int Width = 0;
    int Height = 0;
    int MaxValue = 0;
    std::vector<unsigned char> Pixels;   // Width x Height, 0..255
};

// "" with picture filled when data begins with a whole PGM picture of at most maxPixels pixels;
// otherwise why not, picture untouched.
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
