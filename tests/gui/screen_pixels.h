#pragma once
// What the window system shows of a widget at this moment, read from its window's backing
// store (the offscreen platform keeps one per window) without painting anything: a picture
// drawn once and not repainted shows here until something repaints it.

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace gui_test {

inline QImage OnScreen(QWidget* widget) {
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

}  // namespace gui_test
