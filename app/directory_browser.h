#pragma once
// TDirectoryBrowser: a drive list and a directory tree working as one chooser of a directory,
// as the Open Face DB dialog and the Demo sheet have them. The drives are the mount points,
// "/" and the home directory; choosing one shows it in the tree, and choosing a directory in
// the tree makes it the chosen one. Everything is listed through its TDirectoryReader, off
// the GUI thread: a drive or directory that does not answer leaves the window responsive and
// is reported once (Message).
//
// Requires: drives and tree outlive the browser (they are usually its siblings).
// Ensures: Directory() is the directory last set or chosen (absolute, cleaned), whether or
//          not the tree shows it yet; the tree selects it as soon as its way is listed.

#include <QObject>
#include <QString>
#include <QStringList>

class QComboBox;
class QTreeView;
class TDirectoryReader;
class TDirectoryTreeModel;

class TDirectoryBrowser : public QObject {
    Q_OBJECT
public:
    TDirectoryBrowser(QComboBox* drives, QTreeView* tree, QObject* parent = nullptr);

    // Mount points (without a stat of any, MountPoints), "/" and the home directory, sorted.
    static QStringList DriveRoots();

    TDirectoryReader& Reader() { return *ListingReader; }
    TDirectoryTreeModel& Model() { return *TreeModel; }
    QString Directory() const { return Chosen; }
    // Makes dir the chosen directory: the tree reveals and selects it, the drive list shows
    // the drive holding it. Emits Chosen.
    void SetDirectory(const QString& dir);

signals:
    // The chosen directory changed (set, or picked by the user in either list).
    void DirectoryChosen(const QString& dir);
    // A status text: a directory did not answer in time.
    void Message(const QString& text);

private:
    void ShowDrive(const QString& path);
    void TreeCurrentChanged(const QString& path);

    QComboBox* Drives;
    QTreeView* Tree;
    TDirectoryReader* ListingReader;
    TDirectoryTreeModel* TreeModel;
    QString Chosen;
};
