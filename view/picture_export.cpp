#include "view/picture_export.h"

#include <QPainter>
#include <QSaveFile>

namespace {
std::string OneFileName(std::string name) {
    for (char& ch : name)
        if (ch == '/' || ch == '\\') ch = '_';
    return name;
}
}  // namespace

std::string DefaultPictureName(int tab, const std::string& caption, int weightIndex, const std::string& zoomText,
                               int scaleShift, const std::string& className, const std::string& sampleName) {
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
        out.fill(Qt::white);
        QPainter painter(&out);
        painter.drawImage(QRect(0, 0, drawWidth, drawHeight), picture);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (!out.save(&file, "BMP")) {
        file.cancelWriting();
        return file.error() != QFileDevice::NoError ? file.errorString() : QString("the bitmap could not be written");
    }
    if (!file.commit()) return file.errorString();
    return QString();
}
