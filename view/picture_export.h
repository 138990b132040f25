#pragma once
// Saving the face view's picture as a Windows bitmap file, and its default file name.

#include <QImage>
#include <QString>
#include <string>

// The default name of the picture of a face view tab:
//   weight tabs (3, 4): caption " - " (unit + 1) "X" zoom "x" scaleShift ".bmp"
//   other tabs:         caption " - " className "-" sampleName "X" zoom "x" scaleShift ".bmp"
// e.g. "input - s1-1.pgmX8x2.bmp", "in weights - 3X8x2.bmp". A path separator inside a name
// (the outside image's sample is named by its full path) becomes '_', so the name stays one
// file name in the chosen directory.
std::string DefaultPictureName(int tab, const std::string& caption, int weightIndex, const std::string& zoomText,
                               int scaleShift, const std::string& className, const std::string& sampleName);

// Writes picture as a BMP file: at image size (one bitmap pixel per image pixel) or stretched
// to drawWidth x drawHeight. The file goes through the core's OutputFile (facedb/output_file.h):
// written beside its final name and renamed into place only when complete, so a failure
// (unwritable directory, full disk) leaves no half-written file under the name; a symbolic
// link is written through; a FIFO, a device or a directory of that name is refused and left
// as it is. Returns "" on success, else the reason (e.g. "it is a FIFO, not a regular file").
QString SavePictureFile(const QImage& picture, int drawWidth, int drawHeight, bool imageSize, const QString& path);
