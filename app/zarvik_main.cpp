// The zarvik program: the workbench's main window over the core.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/main_form.h"

namespace {

// Errors that escape a command reach the user as a message box; the window stays usable.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            QMessageBox::critical(activeWindow(), "Zarvik", QString::fromLocal8Bit(error.what()));
        } catch (...) {
            QMessageBox::critical(activeWindow(), "Zarvik", "Unknown error");
        }
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    TApplication app(argc, argv);
    TApplication::setApplicationName("Zarvik");
    try {
        TMainForm form(QCoreApplication::applicationDirPath());
        form.show();
        return TApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, "Zarvik", QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
