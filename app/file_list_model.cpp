/*
 * Keeps two lists: Files, the regular files of the last listing, and Shown, those the mask lets
 * through, which are the rows. SetDirectory asks the reader, whose answer arrives in Listed; that
 * refills Files and has Filter rebuild Shown. SetMask runs Filter alone, so a new mask needs no
 * new listing.
 */
#include "app/file_list_model.h"

#include <fnmatch.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QStyle>

#include "app/directory_reader.h"

TFileListModel::TFileListModel(TDirectoryReader& reader, QObject* parent) : QAbstractListModel(parent), Reader(reader) {
    connect(&Reader, &TDirectoryReader::Listed, this, &TFileListModel::Listed);
}

void TFileListModel::SetDirectory(const QString& dir) {
    // Listed compares the answer's path with this cleaned form; "/faces/" and "/faces" are one
    // directory, whose rows stay while it is listed again.
    const QString path = QDir::cleanPath(dir);
    if (path != Dir) {
        // The rows of another directory would open its files: none until this one answers.
        beginResetModel();
        Dir = path;
        Files.clear();
        Shown.clear();
        endResetModel();
    }
    Reader.Request(Dir);
}

void TFileListModel::SetMask(const QString& mask) {
    FileMask = mask;
    Filter();
}

void TFileListModel::Listed(const QString& path, const DirectoryListing& listing) {
    // PathAt would join another directory's names to Dir and give wrong paths.
    if (path != Dir) return;
    Files.clear();
    for (const DirectoryEntry& entry : listing.Entries)
        if (entry.IsRegularFile) Files << QFile::decodeName(QByteArray::fromStdString(entry.Name));
    Filter();
    // A failed listing emits Unlistable and then Filled as well, both after the rows are settled.
    if (!listing.Error.empty()) emit Unlistable(Dir, QString::fromStdString(listing.Error));
    emit Filled();
}

void TFileListModel::Filter() {
    const QByteArray mask = QFile::encodeName(FileMask);
    QStringList shown;
    for (const QString& name : Files)
        if (::fnmatch(mask.constData(), QFile::encodeName(name).constData(), FNM_CASEFOLD) == 0) shown << name;
    // A reset would cost the view its selection, so an unchanged result does none.
    if (shown == Shown) return;
    beginResetModel();
    Shown = shown;
    endResetModel();
}

QString TFileListModel::PathAt(int row) const {
    if (row < 0 || row >= Shown.size()) return {};
    return Dir == "/" ? "/" + Shown[row] : Dir + "/" + Shown[row];
}

int TFileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(Shown.size()); }

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Shown.size()) return {};
    if (role == Qt::DisplayRole) return Shown[index.row()];
    if (role == Qt::DecorationRole) return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    if (role == Qt::ToolTipRole) return PathAt(index.row());
    return {};
}
