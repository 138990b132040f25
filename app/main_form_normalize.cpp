// The normalization commands of the window: the "nf" button (chosen files) and File >
// Normalize Face DB (every bitmap of a database tree) through the optional library, with the
// status line, the progress bar and Esc to stop.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QToolButton>
#include <cstdio>

#include "app/face_db_open.h"
#include "app/main_form.h"

void TMainForm::nfSBClick() {
    if (!NormLib.Loaded()) return;
    QString filter = "Normalized bitmap file (*HB0_0*.bmp)";
    const QStringList files =
        QFileDialog::getOpenFileNames(this, "Normalize Faces", QString(), "Bitmap file (*.bmp);;" + filter, &filter);
    if (files.isEmpty()) return;
    std::vector<std::string> paths;
    for (const QString& file : files) paths.push_back(QDir::toNativeSeparators(file).toStdString());
    Run([this, paths] {
        RunNormalization([&](const NormRunHooks& hooks) {
            return NormalizeFiles(paths, NormLib.NormParams, NormLib.Calls(), hooks);
        });
    });
}

void TMainForm::MenuNormalizeFaceDBClick() {
    if (!NormLib.Loaded()) return;
    // Only the dialog's directory is used; kind and scale are ignored.
    if (OpenDialog->exec() != QDialog::Accepted) return;
    const std::string root = QDir::toNativeSeparators(OpenDialog->Directory()).toStdString();
    Run([this, root] {
        RunNormalization([&](const NormRunHooks& hooks) {
            return NormalizeDatabase(root, NormLib.NormParams, NormLib.Calls(), hooks);
        });
    });
}

void TMainForm::RunNormalization(const std::function<NormRunCounts(const NormRunHooks&)>& run) {
    // Esc stops the run between two images; the images not yet done are sent by the next run.
    // The window is busy from the start: other input is swallowed and Esc is seen.
    EnterBusy();
    NormRunHooks hooks;
    hooks.Status = [this](const std::string& text) { SetStatus(text); };
    hooks.Progress = [this](int done, int total) { BatchProgress(done, total); };
    hooks.StopRequested = [this] { return StopRequested(); };
    const NormRunCounts counts = run(hooks);
    // "Done" only when pictures were written and none was refused: the counts say what happened.
    if (!counts.Stopped) {
        SetStatus(NormRunSummary(counts));
        return;
    }
    const int sent = counts.Sent();
    char text[160];
    std::snprintf(text, sizeof text, "Stopped by Esc: %d of %d images looked at, %d sent to the library",
                  sent + counts.Blocked + counts.Skipped, counts.Total, sent);
    SetStatus(text);
}

void TMainForm::LoadNormLibrary() {
    const bool loaded = NormLib.Load();
    if (!loaded) SetStatus(std::string(TNormLibrary::FileName) + " not found!");
    MenuNormalizeFaceDB->setEnabled(loaded);
    nfSB->setEnabled(loaded);
    // A disabled command says why when the pointer rests on it.
    const QString why = QString("%1 not found beside the program (%2)")
                            .arg(TNormLibrary::FileName, QString::fromStdString(NormLib.LastError()));
    nfSB->setToolTip(loaded ? "Normalize Faces" : "Normalize Faces: " + why);
    MenuNormalizeFaceDB->setToolTip(loaded ? "Normalize Face DB" : "Normalize Face DB: " + why);
    for (QObject* holder : MenuNormalizeFaceDB->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(holder)) menu->setToolTipsVisible(true);
}
