// The zarvik program: the workbench's main window over the core.
#include <QMessageBox>
#include <exception>

#include "app/application.h"
#include "app/main_form.h"
#include "facedb/temporary_cleanup.h"

int main(int argc, char* argv[]) {
    TApplication app(argc, argv);
    TApplication::setApplicationName("Zarvik");
    // A window ended by SIGINT or SIGTERM while it writes a file leaves no temporary behind.
    InstallTemporaryCleanup();
    try {
        TMainForm form(QCoreApplication::applicationDirPath());
        form.show();
        return TApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, "Zarvik", QString::fromLocal8Bit(error.what()));
        return 1;
    }
}
