/*
 * Turns workbench data into standalone images: a float vector becomes a grey face, and network
 * outputs become bar charts. Both functions only read the workbench and return a null image when
 * they have nothing to draw. The charts share Bar, which sets the zero line at y = 150.
 */
#include "demo/demo_pictures.h"

#include <QPainter>
#include <QPalette>
#include <QApplication>

#include "workbench/workbench.h"

QImage DemoFacePicture(const Workbench& work, const float* vector) {
    const int a = work.FaceDB.Width, b = work.FaceDB.Height;
    if (a <= 0 || b <= 0 || vector == nullptr) return QImage();
    QImage image(a, b, QImage::Format_RGB32);
    const float scale = work.Input.ActiveInputScale;
    for (int y = 0; y < b; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < a; ++x) {
            // With scale 64, a value of 0 gives grey 127 and a value of 1 gives 191; the next line
            // clamps results outside a byte.
            int g = static_cast<int>(vector[x + a * y] * scale + 127.0f);
            g = g < 0 ? 0 : g > 255 ? 255 : g;
            row[x] = qRgb(g, g, g);
        }
    }
    return image;
}

namespace {
// Bar i spans x from 10 i + 10 to 10 i + 20 and y from 150 to 150 - 150 o.
QRect Bar(int i, float o) {
    // An output of 0.5 gives top 75 and a bar over rows 75 to 149; -0.2 gives 180 and a bar
    // hanging from 150 to 179. Zero gives an empty rectangle.
    const int top = static_cast<int>(150.0f - 150.0f * o);
    return QRect(QPoint(10 * i + 10, top < 150 ? top : 150), QPoint(10 * i + 19, top < 150 ? 149 : top - 1));
}
}  // namespace

QImage DemoChartPicture(const Workbench& work, int tab, bool reportStyle) {
    const QColor background = reportStyle ? QColor(Qt::white) : QApplication::palette().color(QPalette::Button);
    if (tab == 2) {
        // A count outside 1 to MaxNeurons becomes 0, leaving an empty chart 20 pixels wide.
        const int h = work.NPCA.HiddenCount > 0 && work.NPCA.HiddenCount <= MaxNeurons ? work.NPCA.HiddenCount : 0;
        QImage image(h * 10 + 20, 300, QImage::Format_RGB32);
        image.fill(background);
        QPainter p(&image);
        for (int i = 0; i < h && work.NPCA.Ready; ++i) p.fillRect(Bar(i, work.NPCA.Outputs[1][i]), Qt::black);
        return image;
    }
    if (tab != 7) return QImage();
    const int classes = work.FaceDB.ClassCount;
    QImage image(classes * 10 + 50, 360, QImage::Format_RGB32);
    image.fill(background);
    const CMLP1& mlp = work.MLP;
    if (work.CurrentNet != &work.MLP || !mlp.Ready) return image;
    QPainter p(&image);
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    const float* o = mlp.Outputs[mlp.LastLayer];
    const int t = mlp.CurClass;
    for (int c = 0; c < classes && c < MaxNeurons; ++c) {
        QColor colour = Qt::black;
        // The first match wins, so the order matters. With target output 0.6, another class at 0.7
        // turns red and one at 0.5 stays black. A target out of range leaves every bar black.
        if (c == work.OutputWinner && t >= 0 && t < classes && !work.FaceDB.Classes[t].Authorized)
            colour = mlp.Rejected ? QColor(128, 0, 128) : QColor(0, 255, 255);
        else if (c == t)
            colour = mlp.Rejected ? QColor(255, 255, 0) : QColor(0, 128, 0);
        else if (t >= 0 && t < classes && o[c] >= o[t])
            colour = QColor(255, 0, 0);
        p.fillRect(Bar(c, o[c]), colour);
        p.setPen(colour == Qt::black ? Qt::white : Qt::black);
        const QString label = QString::fromLocal8Bit(work.FaceDB.Classes[c].Name);
        const QRect box = p.fontMetrics().boundingRect(label);
        // Bars are only 10 pixels apart, so labels cycle through four rows: class 5 lands at x =
        // 60, y = 312.
        const QRect at(10 * c + 10, 300 + 12 * (c % 4), box.width(), box.height());
        p.fillRect(at, colour);
        p.drawText(at, Qt::AlignLeft | Qt::AlignTop, label);
    }
    return image;
}
