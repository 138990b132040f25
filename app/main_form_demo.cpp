// The main window's side of the demonstration: its commands run as the window's own, its
// charts come from the face view, and its window takes the mouse while a training runs.
#include <QApplication>
#include <QSignalBlocker>
#include <QTabBar>
#include <QWindow>

#include "app/main_form.h"
#include "demo/demo_form.h"
#include "view/face_view_painter.h"

bool TMainForm::RunCommand(const std::function<void()>& command) {
    if (Busy) return false;
    Run(command);
    return true;
}

const PictureBitmap& TMainForm::ShowFaceView(int tab) {
    if (tab >= 0 && tab < ViewTabs->count()) {
        const QSignalBlocker blocker(ViewTabs);
        ViewTabs->setCurrentIndex(tab);
    }
    FacePaintBoxPaint();
    return FacePainter->Picture;
}

bool TMainForm::DemoWindowInput(QObject* watched) const {
    if (DemoForm == nullptr || !DemoForm->isVisible()) return false;
    const QWidget* widget = qobject_cast<const QWidget*>(watched);
    if (widget == nullptr) {
        // The mouse reaches a window before the widget under it.
        for (const QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == watched) widget = top;
    }
    for (; widget != nullptr; widget = widget->parentWidget())
        if (widget == DemoForm) return true;
    return false;
}
