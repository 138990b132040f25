/*
 * Sets up and runs file dialogs as a FileDialogRequest describes them. AskForFiles gets a dialog
 * from MakeFileDialog, runs it modally and hands back the chosen paths, while the dialog draws its
 * icons and type texts from the one provider behind NameOnlyIcons. WithSuffix works on the path
 * text alone and is not applied to the chosen paths here.
 */
#include "app/file_dialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

QIcon TNameOnlyIconProvider::icon(IconType type) const {
    QStyle* style = QApplication::style();
    switch (type) {
        case Computer: return style->standardIcon(QStyle::SP_ComputerIcon);
        case Drive: return style->standardIcon(QStyle::SP_DriveHDIcon);
        case Trashcan: return style->standardIcon(QStyle::SP_TrashIcon);
        case Network: return style->standardIcon(QStyle::SP_DriveNetIcon);
        case Folder: return style->standardIcon(QStyle::SP_DirIcon);
        default: return style->standardIcon(QStyle::SP_FileIcon);
    }
}

QIcon TNameOnlyIconProvider::icon(const QFileInfo& info) const {
    // The kind the listing already knows; the root stands for the computer.
    if (info.isRoot()) return icon(Computer);
    return icon(info.isDir() ? Folder : File);
}

QString TNameOnlyIconProvider::type(const QFileInfo& info) const {
    if (info.isDir()) return "Folder";
    // suffix() is what follows the last dot: "a.tar.gz" gives "GZ File", "README" gives "File".
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? "File" : suffix.toUpper() + " File";
}

namespace {
// Shared by every dialog and kept to the end of the program; the dialogs only read it.
TNameOnlyIconProvider& NameOnlyIcons() {
    static TNameOnlyIconProvider provider;
    return provider;
}
}  // namespace

QFileDialog* MakeFileDialog(QWidget* parent, const FileDialogRequest& request) {
    auto* dialog = new QFileDialog(parent, request.Title);
    // The dialog does not take ownership of the provider, which therefore has to outlive it.
    dialog->setIconProvider(&NameOnlyIcons());
    dialog->setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The first flag that is set wins: Folder over Save over Several. AnyFile lets a save name a
    // file that does not exist yet.
    dialog->setFileMode(request.Folder    ? QFileDialog::Directory
                        : request.Save    ? QFileDialog::AnyFile
                        : request.Several ? QFileDialog::ExistingFiles
                                          : QFileDialog::ExistingFile);
    if (request.Folder) dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setNameFilters(request.Filters);
    // front() needs a non-empty list; without filters SelectedFilter is ignored too.
    if (!request.Filters.isEmpty())
        dialog->selectNameFilter(request.SelectedFilter.isEmpty() ? request.Filters.front() : request.SelectedFilter);
    // A name typed without any suffix gets it before the dialog asks about replacing a file.
    if (!request.Suffix.isEmpty()) dialog->setDefaultSuffix(request.Suffix);
    // For a folder, DefaultName is the directory the dialog opens in, not an entry selected in it.
    if (request.Folder && !request.DefaultName.isEmpty())
        dialog->setDirectory(request.DefaultName);
    else if (!request.DefaultName.isEmpty())
        dialog->selectFile(request.DefaultName);
    return dialog;
}

QStringList AskForFiles(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog* dialog = MakeFileDialog(parent, request);
    QStringList chosen;
    if (dialog->exec() == QDialog::Accepted) chosen = dialog->selectedFiles();
    // The paths are read before this, as they come from the dialog itself.
    delete dialog;
    return chosen;
}

QString WithSuffix(const QString& path, const QString& suffix) {
    if (path.isEmpty() || suffix.isEmpty()) return path;
    // The dot takes part in the comparison: with "zvn", "myzvn" becomes "myzvn.zvn".
    const QString ending = "." + suffix;
    return QFileInfo(path).fileName().endsWith(ending, Qt::CaseInsensitive) ? path : path + ending;
}
