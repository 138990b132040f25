#pragma once
// The face view's drawing primitives: the off-screen picture (PrepareBitmap) and DrawVectors,
// which paints float vectors of image size into it as grey or colour channels. The face view
// painter, the inverse-transform inspection, the Demo sheet's verdict panel and the
// demonstration all draw through these, so a picture means the same everywhere.
//
// Pixels are plain QImage pixels (Format_RGB32); nothing here needs a window or a display.

#include <QColor>
#include <QImage>
#include <QRect>

// The off-screen picture of a view: Bitmap at its own size, shown stretched into
// (0, 0, PictureWidth, PictureHeight) on the screen.
struct PictureBitmap {
    QImage Bitmap;
    int PictureWidth = 0;
    int PictureHeight = 0;
};

// The size of the loaded images and the zoom of the view (the item index of the zoom box:
// the factor is 2 to this power).
struct PictureGeometry {
    int Width = 0;       // a
    int Height = 0;      // b
    int DrawScale = 0;   // 0..4
};

// Sizes picture.Bitmap to width x height (a when width <= 0, b when height <= 0) and sets
// PictureWidth to drawWidth, or to the bitmap width shifted left by DrawScale when
// drawWidth <= 0 (PictureHeight likewise).
// Requires: nothing; sizes below 1 give an empty (null) bitmap.
// Ensures: when the size changes, what the bitmap held stays in the overlapping top left part
// and the rest is filled with `background`; a bitmap of the same size is left as it was.
void PrepareBitmap(PictureBitmap& picture, const PictureGeometry& geometry, int width, int height, int drawWidth,
                   int drawHeight, QColor background);

// One colour channel of DrawVectors: a vector (or none) with its length, a scale and a mode.
//   Mode 0 with a vector: v * Scale + 127; without one: Scale itself (a constant level).
//   Mode > 0: v * Scale when v > 0, else 0.  Mode < 0: -v * Scale when v < 0, else 0.
struct VectorChannel {
    const float* Vector = nullptr;
    int Length = 0;      // elements of Vector that exist
    float Scale = 1.0f;
    int Mode = 0;
};
// A grey channel: the same vector on red, green and blue.
inline VectorChannel Grey(const float* vector, int length, float scale, int mode = 0) {
    return VectorChannel{vector, length, scale, mode};
}
// A constant level on a channel.
inline VectorChannel Level(float level) { return VectorChannel{nullptr, 0, level, 0}; }

// The channel value of one element before it becomes a colour, truncated toward zero and
// limited to 0..255 (a black raw pixel gives -1 + 127 before the limit).
int ChannelValue(const VectorChannel& channel, int index);

// For every pixel (x, y) of an a x b image (y outer, x inner) sets bitmap pixel
// (x0 + x, y0 + y) to the colour of element x + a*y of the three channels.
// Requires: nothing about the sizes.
// Ensures: never reads an element at or beyond a channel's Length: a pixel whose element is
// missing in any channel that has a vector is set to `blank` instead; pixels outside the
// bitmap are not written.
void DrawVectors(QImage& bitmap, int a, int b, int x0, int y0, const VectorChannel& red, const VectorChannel& green,
                 const VectorChannel& blue, QColor blank);
// Grey picture: one channel on all three colours.
inline void DrawGrey(QImage& bitmap, int a, int b, int x0, int y0, const VectorChannel& grey, QColor blank) {
    DrawVectors(bitmap, a, b, x0, y0, grey, grey, grey, blank);
}

// Bar i of a bar chart: x from 10 i + 10 to 10 i + 20 (exclusive), y between base and the
// truncation of base - height * o (upwards for positive o, downwards for negative), the far
// end exclusive. An o of 0 (or a NaN) gives an empty rectangle.
QRect BarRect(int i, float o, int base, int height);
