#pragma once
// The application object of the window and of the window tests.
//
// Ensures: numbers are written and read with a decimal point whatever the user's locale. Qt
// adopts the environment's locale at start-up (LC_ALL=de_DE.UTF-8 would make "%f" write and read
// "0,05"), while the panel's edits, the status texts and the result files all use the C library's
// formatting with the point; LC_NUMERIC goes back to "C" right after Qt's start-up.
// Errors that escape a command reach the user as a message box; the window stays usable.
// The classical baselines are registered when the program was built with OpenCV's face module.
#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
