// The zarvik program: the workbench's main window over the core.
#include <QMessageBox>
#include <exception>

#include "app/application.h"
#include "app/main_form.h"

// Builds the main window and runs the event loop. The application object stands outside the try
// block, so it still exists when the handler shows its message box and returns 1.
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
