#pragma once
// The face view's pictures as the slides copy them: a grey face picture of a float vector of
// image size, and the bar charts of the "components" and "nn output" tabs.
//
// Stand-in until the face view painter offers PrepareBitmap, DrawVectors and its charts as
// functions a caller without the main window can use; then these bodies call those instead.
//
// Requires: the workbench holds a database whose Width x Height matches `vector`'s length.
// Ensures: the pictures are new images; nothing of the workbench changes.

#include <QImage>

class Workbench;

// Width x Height grey picture, grey level = value x ActiveInputScale + 127, kept within 0..255.
QImage DemoFacePicture(const Workbench& work, const float* vector);
// The chart of face view tab 2 ("components", (H x 10 + 20) x 300) or 7 ("nn output",
// (C x 10 + 50) x 360); a null image for other tabs.
QImage DemoChartPicture(const Workbench& work, int tab, bool reportStyle);
