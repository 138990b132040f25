// File > Import Pictures...: pictures of any format and size brought into a database, as
// "zarvik-cli import" brings them. The import runs on a thread of its own while the window
// stays responsive (busy: other input is swallowed), the status bar's progress bar counts the
// pictures, and Esc stops it before the next picture.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProgressBar>

#include <exception>
#include <new>
#include <thread>

#include "app/import_dialog.h"
#include "app/main_form.h"
#include "pictures/import_report.h"
#include "workbench/option_text.h"

namespace {

// Sees Esc before the window's busy filter swallows it (a filter installed later is asked
// first), so that the import is told at once, not at its next report.
class EscWatch : public QObject {
public:
    explicit EscWatch(std::atomic<bool>& stop) : Stop(stop) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Stop = true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::atomic<bool>& Stop;
};

// At most this many refusals go to the status history one by one.
constexpr std::size_t ListedRefusals = 20;

std::string N(int value) { return std::to_string(value); }

}  // namespace

void TMainForm::MenuImportPicturesClick() {
    if (Busy) return;
    if (ImportDialog == nullptr) ImportDialog = new TImportDialog(this);
    if (ImportDialogSource ? !ImportDialogSource(*ImportDialog) : ImportDialog->exec() != QDialog::Accepted) return;
    const std::string source = QDir::toNativeSeparators(ImportDialog->Source()).toStdString();
    const std::string destination = QDir::toNativeSeparators(ImportDialog->Destination()).toStdString();
    ImportOptionTexts options = ImportDialog->Options();
    if (!ImportLibrary.empty()) options.Library = ImportLibrary;
    Run([&] { ImportPictures(source, destination, options); });
}

bool TMainForm::ImportStopRequested() const { return ImportStop; }

void TMainForm::ImportPictures(const std::string& source, const std::string& destination,
                               const ImportOptionTexts& options) {
    ImportPlan plan;
    std::unique_ptr<FaceAligner> aligner;
    try {
        const ImportRequest request = ReadImportRequest(source, destination, options);
        plan = PlanImport(request);
        aligner = LoadAligner(request);
    } catch (const OptionError& e) {
        SetStatus("Import refused: " + e.Message);
        return;
    }
    EnterBusy();
    ImportStop = false;
    EscWatch watch(ImportStop);
    qApp->installEventFilter(&watch);
    ProgressBar->setRange(0, static_cast<int>(plan.Sources.Items.size()));
    ProgressBar->setValue(0);
    ProgressBar->show();
    ShowStatus("Importing pictures into " + destination, false);

    QEventLoop loop;
    ImportReport report;
    std::string failure;
    bool reporting = true;   // progress posted after the end is dropped
    std::thread worker([&] {
        ImportHooks hooks;
        hooks.Progress = [&](int done, int total) {
            QMetaObject::invokeMethod(
                this,
                [this, done, total, &reporting] {
                    if (!reporting) return;
                    ProgressBar->setValue(done);
                    ShowStatus("Importing pictures: " + N(done) + " of " + N(total), false);
                },
                Qt::QueuedConnection);
        };
        hooks.StopRequested = [this] { return ImportStop.load(); };
        try {
            report = RunImport(plan, aligner.get(), hooks);
        } catch (const std::bad_alloc&) {
            failure = "out of memory";
        } catch (const std::exception& e) {
            failure = e.what();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    QCoreApplication::processEvents();   // the progress still queued
    reporting = false;
    qApp->removeEventFilter(&watch);

    if (!failure.empty()) {
        SetStatus("Import failed: " + failure);
        return;
    }
    // Every refusal with its reason in View > Messages, the counts on the status line.
    std::size_t listed = 0;
    for (const auto* list : {&report.Refused, &report.WriteFailures})
        for (const ImportRefusal& f : *list)
            if (listed++ < ListedRefusals)
                SetStatus(std::string(list == &report.Refused ? "Import refused " : "Import could not write ") + f.Picture +
                          ": " + f.Reason);
    if (listed > ListedRefusals)
        SetStatus("Import: " + N(static_cast<int>(listed - ListedRefusals)) +
                  " more not imported (zarvik-cli import lists them all)");
    const ImportRequest& r = plan.Request;
    std::string counts = r.Align == AlignMode::None
                             ? N(report.Resized) + " resized"
                             : N(report.Eyes) + " by the eyes, " + N(report.FaceBox) + " by the face box only, " +
                                   N(report.Cropped) + " cropped and " + N(report.Skipped) + " skipped without a face";
    counts += ", " + N(report.Kept) + " kept, " + N(static_cast<int>(report.Refused.size())) + " refused";
    if (!report.WriteFailures.empty()) counts += ", " + N(static_cast<int>(report.WriteFailures.size())) + " not written";
    if (report.Stopped) {
        SetStatus("Import stopped by Esc: " + N(report.Pictures) + " of " +
                  N(static_cast<int>(plan.Sources.Items.size())) + " looked at (" + counts +
                  "); the next import goes on from there");
        return;
    }
    std::string text = "Imported " + N(report.Pictures) + " pictures of " + N(report.Persons) + " persons into " +
                       destination + ": " + counts;
    text += r.Frame.Width == 92 && r.Frame.Height == 112 ? " (open it as \"orl_faces\")" : " (open it as \"PGM\")";
    SetStatus(text);
}
