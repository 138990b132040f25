#pragma once
// Bringing a grey picture to the database's size: the whole picture resized by area (each
// output pixel the mean of the source pixels it covers, as OpenCV's INTER_AREA computes it),
// or its largest centred part of the output's proportions, resized so.

#include "pictures/grey_picture.h"

// The whole picture at width x height (its proportions are not kept). A picture of that size
// already comes out unchanged. Requires: width, height >= 1 and a picture of at least 1 x 1.
GreyPicture ResizeByArea(const GreyPicture& picture, int width, int height);

// The largest window of width : height proportions centred in the picture, resized by area to
// width x height. Requires as ResizeByArea.
GreyPicture CentreCrop(const GreyPicture& picture, int width, int height);
