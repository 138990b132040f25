#include "view/face_paint_box.h"

#include <QPainter>
#include <QPalette>

TFacePaintBox::TFacePaintBox(QWidget* parent) : QWidget(parent) {
    setObjectName("FacePaintBox");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFacePaintBox::SetPicture(const QImage& picture, int drawWidth, int drawHeight) {
    Image = picture.copy();
    DrawWidth = drawWidth;
    DrawHeight = drawHeight;
    update();
}

void TFacePaintBox::ClearPicture() {
    Image = QImage();
    DrawWidth = DrawHeight = 0;
    update();
}

void TFacePaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (!Image.isNull() && DrawWidth > 0 && DrawHeight > 0)
        painter.drawImage(QRect(0, 0, DrawWidth, DrawHeight), Image);
}
