#pragma once
// The pictures of the inverse-transform inspection ("ict" and "bict"): the selected image,
// what a truncated cosine representation keeps of it (f) and the difference (d), drawn side
// by side with DrawVectors into the face view's picture. s is the input scale the views use
// (ActiveInputScale); the selected image's raw input is its RawInput vector with scale s, or
// its pixels minus 128 with scale 1 when no raw input exists (TFaceViewPainter::RawInputView).
//
//   ict, 2a x 2b at the zoom:  (0, 0) raw input   | (a, 0) f, scale 1
//                              (0, b) truncated C, grey with scale s | (a, b) d, scale 1
//   bict, 3a x b at the zoom:  (0, 0) raw input | (a, 0) f | (2a, 0) d
//
// f is drawn in mode +1 (its positive part: the kept face in its own grey levels) and d in
// mode -1 (128 + f - p, the error around mid-grey) when the band from 0 was kept (for ict:
// with no key held); otherwise both in mode 0 (value + 127).
//
// Nothing here needs a window: a test calls these on a Lab and reads the picture's pixels.

#include <QColor>
#include <string>
#include <vector>

#include "features/inverse_inspection.h"
#include "view/draw_vectors.h"

class Lab;

// What an inspection drew and what the number grids list beside it.
struct InspectionPicture {
    // Status text, C before and after truncation, f and d. Done false: nothing was drawn
    // (no image selected: an empty status; a refusal: its status text).
    InspectionResult Result;
    // The raw input drawn at (0, 0), a*b values (listed in the weights grid).
    std::vector<float> RawInput;
};

// ict: whole-image cosine transform of the selected image, truncated by `truncation`
// (TruncationForKeys), drawn into picture.
// Requires: lab's selection, if any, names a loaded image.
// Ensures: picture is left as it was unless Result.Done.
InspectionPicture DrawInverseCosinePicture(PictureBitmap& picture, const Lab& lab, CosineTruncation truncation,
                                           QColor blank);

// bict: block cosine features of the selected image with lab's BlockSize, BandBegin, BandEnd.
// Same guarantees as DrawInverseCosinePicture.
InspectionPicture DrawBlockCosinePicture(PictureBitmap& picture, const Lab& lab, QColor blank);

// ict gives the network in use's weights up; the status line says so after the sample size.
std::string ReleasedNetworkStatus(const std::string& status);
