/*
 * Filters the application's events from construction to destruction. StopRequested() sends the
 * waiting events through this filter, which latches Esc: once set, Pressed stays true for the
 * object's life.
 */
#include "app/escape_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

TEscapeWatch::TEscapeWatch() { QCoreApplication::instance()->installEventFilter(this); }

TEscapeWatch::~TEscapeWatch() { QCoreApplication::instance()->removeEventFilter(this); }

bool TEscapeWatch::StopRequested() {
    QCoreApplication::processEvents();
    return Pressed;
}

bool TEscapeWatch::eventFilter(QObject* /*watched*/, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Pressed = true;
            return true;
        case QEvent::Close:
            // Swallowing alone is not enough: a close event starts out accepted, and the window
            // would still close.
            event->ignore();
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}
