/*
 * Turns float vectors into pixels of a 32-bit QImage and computes the rectangles of chart bars.
 * PrepareBitmap gives the picture its size first; DrawVectors then writes into that bitmap, asking
 * ChannelValue for the red, green and blue level of a pixel. Nothing is kept between calls: the
 * caller owns the bitmap and the vectors, which need to live only until DrawVectors returns.
 */
#include "view/draw_vectors.h"

#include <QPainter>
#include <cmath>

void PrepareBitmap(PictureBitmap& picture, const PictureGeometry& geometry, int width, int height, int drawWidth,
                   int drawHeight, QColor background) {
    const int w = width > 0 ? width : geometry.Width;
    const int h = height > 0 ? height : geometry.Height;
    // A DrawScale outside 0..4 counts as no zoom, which keeps the shifts below in a defined range:
    // width 92 with DrawScale 2 is shown 368 wide.
    const int shift = geometry.DrawScale >= 0 && geometry.DrawScale <= 4 ? geometry.DrawScale : 0;
    if (w <= 0 || h <= 0) {
        picture.Bitmap = QImage();
    } else if (picture.Bitmap.width() != w || picture.Bitmap.height() != h) {
        QImage resized(w, h, QImage::Format_RGB32);
        // Filled before the old picture is copied in, since a new QImage starts with undefined
        // pixels.
        resized.fill(background);
        if (!picture.Bitmap.isNull()) {
            QPainter painter(&resized);
            painter.drawImage(QPoint(0, 0), picture.Bitmap);
        }
        picture.Bitmap = resized;
    }
    picture.PictureWidth = drawWidth > 0 ? drawWidth : (w > 0 ? w << shift : 0);
    picture.PictureHeight = drawHeight > 0 ? drawHeight : (h > 0 ? h << shift : 0);
}

int ChannelValue(const VectorChannel& channel, int index) {
    float value;
    if (channel.Vector == nullptr) {
        value = channel.Scale;
    } else {
        const float v = channel.Vector[index];
        if (channel.Mode == 0)
            value = v * channel.Scale + 127.0f;
        else if (channel.Mode > 0)
            value = v > 0.0f ? v * channel.Scale : 0.0f;
        else
            value = v < 0.0f ? -v * channel.Scale : 0.0f;
    }
    // Truncation toward zero, then the colour range; NaN shows as 0.
    if (!(value > 0.0f)) return 0;
    // Tested before the cast, because converting a float beyond the int range is undefined.
    if (value >= 255.0f) return 255;
    return static_cast<int>(value);
}

void DrawVectors(QImage& bitmap, int a, int b, int x0, int y0, const VectorChannel& red, const VectorChannel& green,
                 const VectorChannel& blue, QColor blank) {
    if (bitmap.isNull() || a <= 0 || b <= 0) return;
    // The rows are written as QRgb below, so pixels must be 32 bits wide; another format replaces
    // the caller's image.
    if (bitmap.format() != QImage::Format_RGB32 && bitmap.format() != QImage::Format_ARGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    const QRgb blankRgb = blank.rgb();
    auto missing = [](const VectorChannel& channel, int index) {
        return channel.Vector != nullptr && index >= channel.Length;
    };
    // colour(x, y) from element x + a*y of each channel
    for (int y = 0; y < b; ++y) {
        const int py = y0 + y;
        if (py < 0 || py >= bitmap.height()) continue;
        auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(py));
        for (int x = 0; x < a; ++x) {
            const int px = x0 + x;
            if (px < 0 || px >= bitmap.width()) continue;
            // Counted from the unclipped x and y, so an image partly outside the bitmap is cut
            // off, not shifted.
            const int index = x + a * y;
            if (missing(red, index) || missing(green, index) || missing(blue, index)) {
                line[px] = blankRgb;
                continue;
            }
            line[px] = qRgb(ChannelValue(red, index), ChannelValue(green, index), ChannelValue(blue, index));
        }
    }
}

QRect BarRect(int i, float o, int base, int height) {
    const int left = 10 * i + 10;
    const float endValue = static_cast<float>(base) - static_cast<float>(height) * o;
    if (!std::isfinite(endValue)) return QRect(left, base, 10, 0);
    // Truncation toward zero, kept well inside the int range.
    const float limited = std::fmax(std::fmin(endValue, 1.0e6f), -1.0e6f);
    // With base 200 and height 100, o = 0.5 ends at 150 (y 150, height 50) and o = -0.5 ends at
    // 250 (y 200, height 50).
    const int end = static_cast<int>(limited);
    if (end < base) return QRect(left, end, 10, base - end);
    return QRect(left, base, 10, end - base);
}
