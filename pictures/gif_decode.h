#pragma once
// The first frame of a GIF through giflib: the frame drawn on the picture's logical screen
// (the screen's background colour where the frame does not reach and where its pixels are
// transparent), grey by the luma weights of OpenCV's cvtColor (ITU-R BT.601: 0.299 R +
// 0.587 G + 0.114 B). Later frames of an animation are not read.

#include <cstddef>
#include <string>

#include "pictures/grey_picture.h"

// "" with picture filled; otherwise why not ("truncated or damaged: ...", "its first frame is
// 20000 x 20000, more than 100000000 pixels", ...), picture untouched. The screen's and the
// frame's sizes are checked against maxPixels before anything of their size is allocated.
// Requires: data holds size bytes of a file that begins with a GIF signature.
std::string DecodeGifFirstFrame(const unsigned char* data, std::size_t size, long long maxPixels, GreyPicture& picture);
