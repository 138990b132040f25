#pragma once
// TFileListModel: the picture files of one directory whose names match a mask (matched
// case-insensitively, as the loaders match theirs), for the Demo sheet's file list. Names
// only, listed through a TDirectoryReader: nothing is listed on the GUI thread and no entry
// is opened. Only regular files are listed (a FIFO, a device or a socket never is), so a
// click can only ever open a plain file.
//
// Requires: reader outlives the model.
// Ensures: the rows are those of the last answer for Directory() (none while it is being
//          listed, has not answered or cannot be listed), sorted by name in byte order.

#include <QAbstractListModel>
#include <QString>
#include <QStringList>

#include "facedb/directory_listing.h"

class TDirectoryReader;

class TFileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    TFileListModel(TDirectoryReader& reader, QObject* parent = nullptr);

    // Lists dir (again, when it is already the one shown).
    void SetDirectory(const QString& dir);
    QString Directory() const { return Dir; }
    // A wildcard mask such as "*HB0_0*.bmp"; applied to the last listing at once.
    void SetMask(const QString& mask);
    QString Mask() const { return FileMask; }
    // The path of the file of row (empty outside the rows).
    QString PathAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    // The directory shown answered: the rows are its files now.
    void Filled();
    // The directory shown answered but could not be listed (why: the system's text).
    void Unlistable(const QString& dir, const QString& why);

private:
    void Listed(const QString& path, const DirectoryListing& listing);
    void Filter();

    TDirectoryReader& Reader;
    QString Dir;
    QString FileMask = "*";
    QStringList Files;      // regular files of the last listing of Dir
    QStringList Shown;      // those matching the mask
};
