/*
 * Starts Qt under the C library's numeric format and turns an exception thrown while an event is
 * handled into a message box.
 */
#include "app/application.h"

#include <QMessageBox>
#include <clocale>
#include <exception>

#ifdef ZARVIK_BASELINES
#include "baselines/opencv_baselines.h"
#endif

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    std::setlocale(LC_NUMERIC, "C");
#ifdef ZARVIK_BASELINES
    // The method box lists the classical baselines as available.
    RegisterOpenCvBaselines();
#endif
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        QMessageBox::critical(activeWindow(), "Zarvik", QString::fromLocal8Bit(error.what()));
    } catch (...) {
        QMessageBox::critical(activeWindow(), "Zarvik", "Unknown error");
    }
    // Reached only after an exception, so Qt is told that the receiver did not handle the event.
    return false;
}
