/*
 * Works in two stages: both pictures are drawn unscaled into one bitmap, whose top-left part is
 * then enlarged onto the panel. Bars and labels follow in panel coordinates, so the zoom leaves
 * them unchanged.
 */
#include "view/verdict_panel.h"

#include <QPainter>

#include "view/bar_charts.h"

QImage DrawVerdictPanel(const VerdictPanelData& data, QSize size, QColor buttonFace) {
    // A null image cannot be painted on, so an empty size still yields one pixel.
    QImage panel(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    panel.fill(buttonFace);
    PictureBitmap picture;
    PrepareBitmap(picture, data.Geometry, 1024, 1024, 0, 0, buttonFace);
    picture.Bitmap.fill(buttonFace);
    const int a = data.Geometry.Width, b = data.Geometry.Height;
    DrawGrey(picture.Bitmap, a, b, 0, 0, data.Unknown, buttonFace);
    // Accepted: grey; rejected: the red channel at full scale, green and blue at 0.8 of it.
    VectorChannel red = data.WinnerSample, dimmed = data.WinnerSample;
    if (data.Rejected) dimmed.Scale = 0.8f * data.WinnerSample.Scale;
    DrawVectors(picture.Bitmap, a, b, a + 20, 0, red, dimmed, dimmed, buttonFace);
    {
        // Only the part of the zoomed picture that falls on the panel is stretched.
        QPainter painter(&panel);
        // DrawScale is an exponent: 3 gives zoom 8, and values outside 0 to 4 give 1.
        const int zoom = 1 << (data.Geometry.DrawScale >= 0 && data.Geometry.DrawScale <= 4 ? data.Geometry.DrawScale : 0);
        // The extra column covers the division's remainder: width 701 at zoom 2 takes 351 columns,
        // painted 702 wide and clipped.
        const int sourceWidth = std::min(1024, panel.width() / zoom + 1);
        const int sourceHeight = std::min(1024, panel.height() / zoom + 1);
        painter.drawImage(QRect(0, 0, sourceWidth * zoom, sourceHeight * zoom), picture.Bitmap,
                          QRect(0, 0, sourceWidth, sourceHeight));
    }
    for (int c = 0; c < data.Count && data.Outputs != nullptr; ++c) {
        const QColor color = c != data.Winner ? BarColors::Black : data.Rejected ? BarColors::Purple : BarColors::Aqua;
        {
            // Ends before DrawLabel gets the panel, since a paint device allows one active
            // painter.
            QPainter painter(&panel);
            painter.fillRect(BarRect(c, data.Outputs[c], 350, 100), color);
        }
        const QString name = c < static_cast<int>(data.Names.size()) ? data.Names[static_cast<std::size_t>(c)] : QString();
        DrawLabel(panel, 10 * c + 10, 450 + 12 * (c % 4), name, color);
    }
    return panel;
}
