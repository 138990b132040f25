#pragma once
// The Demo sheet's verdict panel after an outside image was recognised: the image, the
// recognised person's first sample beside it (tinted red when the classifier rejected), both
// at the face view's zoom, and one bar per class with the class names below.

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

#include "view/draw_vectors.h"

struct VerdictPanelData {
    PictureGeometry Geometry;                 // a, b and the zoom
    VectorChannel Unknown;                    // the outside image's raw input (grey scale s)
    VectorChannel WinnerSample;               // sample 0 of the recognised class
    const float* Outputs = nullptr;           // the classifier's class outputs
    int Count = 0;
    int Winner = 0;
    bool Rejected = false;
    std::vector<QString> Names;               // class names, at least Count
};

// The panel as the Demo sheet's paint box shows it, `size` pixels large: the 1024 x 1024
// picture filled with button face, the unknown image at (0, 0) and the winner's sample at
// (a + 20, 0) stretched by the zoom; then for every class c a bar from x = 10c + 10 to
// 10c + 20 between y = 350 and 350 - 100 o_c (black; the winner aqua, or purple when
// rejected) and its name at (10c + 10, 450 + 12 (c mod 4)) on the bar's colour.
// Requires: the channels' vectors hold their Length values.
QImage DrawVerdictPanel(const VerdictPanelData& data, QSize size, QColor buttonFace);
