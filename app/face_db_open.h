#pragma once
// TFaceDBOpen: the modal "Open Face DB" dialog. The user picks a database directory from a
// drive (mount point) list and a directory tree, the database kind ("db type") and the scale
// ("db scale"). Created once and kept, so that it shows the previous choice when opened again.
//
// Requires: a QApplication.
// Ensures: KindIndex() is 0..7, ScaleIndex() 0..3 and Directory() an absolute path; nothing
//          is read or loaded here, the caller opens the database after exec() returns Accepted.

#include <QDialog>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QFileSystemModel;
class QPushButton;
class QTreeView;

class TFaceDBOpen : public QDialog {
    Q_OBJECT
public:
    explicit TFaceDBOpen(QWidget* parent = nullptr);

    // The "drives" of this system: the mount points, the file system root and the home
    // directory, sorted.
    static QStringList DriveRoots();

    int KindIndex() const;
    int ScaleIndex() const;
    QString Directory() const;

    void SetKindIndex(int index);
    void SetScaleIndex(int index);
    // Shows dir as the current directory of the tree (and its drive in the drive list).
    void SetDirectory(const QString& dir);

    QButtonGroup* dbType = nullptr;
    QButtonGroup* dbScale = nullptr;
    QComboBox* DriveComboBox = nullptr;
    QTreeView* DirectoryListBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void DriveComboBoxChange(int index);
    void FillDrives();

    QFileSystemModel* DirModel = nullptr;
    QString CurrentDir;
    bool ScrollPending = false;
};
