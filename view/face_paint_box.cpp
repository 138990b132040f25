/*
 * Paints a stored picture and, for one paint, dots over it. The setters change the state and ask
 * for a paint; Render draws for both the screen and Rendered, and paintEvent then clears the dots
 * flag, which Rendered leaves set.
 */
#include "view/face_paint_box.h"

#include <QPainter>
#include <QPalette>

TFacePaintBox::TFacePaintBox(QWidget* parent, const char* name) : QWidget(parent) {
    setObjectName(name);
    // Qt then erases nothing before a paint, so Render must cover the whole box, starting with its
    // background fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFacePaintBox::SetPicture(const QImage& picture, int drawWidth, int drawHeight) {
    Image = picture.copy();
    DrawWidth = drawWidth;
    DrawHeight = drawHeight;
    DrawDots = false;
    update();
}

void TFacePaintBox::ClearPicture() {
    Image = QImage();
    DrawWidth = DrawHeight = 0;
    DrawDots = false;
    update();
}

void TFacePaintBox::SetDots(std::vector<QPoint> dots) {
    DotList = std::move(dots);
    DrawDots = true;
    // Onto the screen now; a paint that comes later is a repaint, which removes them.
    repaint();
}

void TFacePaintBox::Render(QPainter& painter) {
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (!Image.isNull() && DrawWidth > 0 && DrawHeight > 0)
        painter.drawImage(QRect(0, 0, DrawWidth, DrawHeight), Image);
    if (!DrawDots) return;
    painter.setPen(Qt::white);
    for (const QPoint& dot : DotList) painter.drawPoint(dot);
}

QImage TFacePaintBox::Rendered() {
    // At least 1 x 1, since QPainter cannot paint on a null image.
    QImage out(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter painter(&out);
    Render(painter);
    return out;
}

void TFacePaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Render(painter);
    DrawDots = false;
}
