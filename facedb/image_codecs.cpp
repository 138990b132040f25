// The image codecs of the core, compiled here from the system's stb headers rather than
// linked from a prebuilt library, so that the sanitizer build instruments them too.
//
// Reading decodes Windows bitmaps only. Every other decoder of stb_image picks its format
// from the file's content, not from its name, so a file of another format that happens to
// be called "*.bmp" would reach code the loader never needs (and some of those decoders can
// spin forever or read out of bounds on a crafted file). Writing keeps all of stb_image_write.

// The headers are third-party code: their own style is not ours to warn about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#define STBI_ONLY_BMP
// The loader refuses a picture wider or taller than MaxPictureSide from its header, before
// decoding; the decoder itself refuses a header beyond this before any allocation.
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

#pragma GCC diagnostic pop
