/*
 * Puts number formatting back after Qt's start-up and catches exceptions leaving an event handler,
 * so that the event loop carries on.
 */
#include "app/application.h"

#include <QMessageBox>
#include <clocale>
#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    std::setlocale(LC_NUMERIC, "C");
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        QMessageBox::critical(activeWindow(), "Zarvik", QString::fromLocal8Bit(error.what()));
    } catch (...) {
        QMessageBox::critical(activeWindow(), "Zarvik", "Unknown error");
    }
    // An event whose handler threw is reported as not handled.
    return false;
}
