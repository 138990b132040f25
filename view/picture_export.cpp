/*
 * Proposes a file name for the shown picture and writes the picture as a BMP, either pixel for
 * pixel or stretched to its size on the screen. Saving runs in stages, namely render, check the
 * path, encode in memory, write, and the first that fails ends it with a message for the user.
 */
#include "view/picture_export.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QPainter>

#include "facedb/output_file.h"

namespace {
// Class and sample names may contain path separators, which would otherwise send the file to
// another directory: "a/b" becomes "a_b".
std::string OneFileName(std::string name) {
    for (char& ch : name)
        if (ch == '/' || ch == '\\') ch = '_';
    return name;
}
}  // namespace

std::string DefaultPictureName(int tab, const std::string& caption, int weightIndex, const std::string& zoomText,
                               int scaleShift, const std::string& className, const std::string& sampleName) {
    // With caption "Face", class "s1", sample "3", zoom "2" and shift 0 the result is "Face -
    // s1-3X2x0.bmp"; on tabs 3 and 4 a weightIndex of 4 gives "5" in place of "s1-3".
    std::string name = caption + " - ";
    if (tab == 3 || tab == 4)
        name += std::to_string(weightIndex + 1);
    else
        name += OneFileName(className) + "-" + OneFileName(sampleName);
    return name + "X" + zoomText + "x" + std::to_string(scaleShift) + ".bmp";
}

QString SavePictureFile(const QImage& picture, int drawWidth, int drawHeight, bool imageSize, const QString& path) {
    if (picture.isNull()) return "there is no picture";
    QImage out;
    if (imageSize) {
        out = picture.convertToFormat(QImage::Format_RGB32);
    } else {
        if (drawWidth <= 0 || drawHeight <= 0) return "the picture has no size on the screen";
        out = QImage(drawWidth, drawHeight, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled before painting; white also shows
        // through where the picture is transparent.
        out.fill(Qt::white);
        QPainter painter(&out);
        painter.drawImage(QRect(0, 0, drawWidth, drawHeight), picture);
    }
    // Qt encodes the bitmap in memory; the core's writer puts it in place, so that a FIFO or a
    // device of that name is refused rather than replaced, and a symbolic link is written through.
    const std::string target = QFile::encodeName(path).toStdString();
    const std::string problem = OutputPathProblem(target);
    if (!problem.empty()) return QString::fromStdString(problem);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Encoding ends before the target is touched, so a failure here leaves an existing file as it
    // was.
    if (!buffer.open(QIODevice::WriteOnly) || !out.save(&buffer, "BMP")) return "the bitmap could not be encoded";
    std::string error;
    if (!WriteBytesAtomically(target, bytes.constData(), static_cast<std::size_t>(bytes.size()), &error))
        return QString::fromStdString(error);
    // The empty string means success; every other return carries the reason for the failure.
    return QString();
}
