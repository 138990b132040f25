#pragma once
// The window's file dialogs (Save Network, Load Network, Save results, Save Image, the "nf"
// and "?" buttons, the folders of Import Pictures). Their icons and type texts come from the names alone: the platform's icon
// provider guesses a file's type from its first bytes, read on the GUI thread for every file
// listed, and a file such as /proc/kmsg never answers. A name saved without the suffix of its
// kind gets it, so that the file shows under the filter that loads it again.
//
// Requires: a QApplication.

#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QString>
#include <QStringList>

// Icons and type texts from a file's name and kind, never from its content.
class TNameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

struct FileDialogRequest {
    QString Title;
    QStringList Filters;          // "Zarvik networks (*.zvn)", ...; the first is preselected
    QString SelectedFilter;       // preselected instead of the first when not empty
    QString DefaultName;          // the name the dialog starts with
    bool Save = false;            // a dialog that saves (asks before replacing a file)
    bool Several = false;         // several existing files may be chosen
    bool Folder = false;          // a folder is chosen, not a file (no filters, folders shown only)
    QString Suffix;               // saving: the suffix a name without one gets ("zvn")
};

// A dialog for request, with name-only icons; the caller owns it.
QFileDialog* MakeFileDialog(QWidget* parent, const FileDialogRequest& request);
// Shows MakeFileDialog's dialog: the chosen paths, none when cancelled.
QStringList AskForFiles(QWidget* parent, const FileDialogRequest& request);

// path, with "." + suffix appended unless its file name ends with it already (in any case):
// "net" and "net.v2" become "net.zvn" and "net.v2.zvn", "net.ZVN" stays. An empty path stays
// empty.
QString WithSuffix(const QString& path, const QString& suffix);
