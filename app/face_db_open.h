#pragma once
// TFaceDBOpen: the modal "Open Face DB" dialog. The user picks a database directory from a
// drive (mount point) list and a directory tree, the database kind ("db type") and the scale
// ("db scale"). Created once and kept, so that it shows the previous choice when opened again.
// The same dialog without the kind and scale, titled by its purpose, picks the tree that
// Normalize Face DB works on (UseDirectoryOnly).
//
// Requires: a QApplication.
// Ensures: KindIndex() is 0..7, ScaleIndex() 0..3 and Directory() an absolute path; nothing
//          is read or loaded here, the caller opens the database after exec() returns Accepted.
//          The directory tree lists names only, off the GUI thread (TDirectoryBrowser).

#include <QDialog>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QPushButton;
class QTreeView;
class TDirectoryBrowser;

class TFaceDBOpen : public QDialog {
    Q_OBJECT
public:
    enum Use { OpenDatabase, UseDirectoryOnly };
    // title: the caption for UseDirectoryOnly (the command it serves).
    explicit TFaceDBOpen(QWidget* parent = nullptr, Use use = OpenDatabase, const QString& title = QString());

    int KindIndex() const;
    int ScaleIndex() const;
    QString Directory() const;

    void SetKindIndex(int index);
    void SetScaleIndex(int index);
    // Shows dir as the current directory of the tree (and its drive in the drive list).
    void SetDirectory(const QString& dir);

    // Null with UseDirectoryOnly.
    QButtonGroup* dbType = nullptr;
    QButtonGroup* dbScale = nullptr;
    QComboBox* DriveComboBox = nullptr;
    QTreeView* DirectoryListBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    TDirectoryBrowser* Browser = nullptr;
};
