#include "app/directory_browser.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>

#include "app/directory_reader.h"
#include "app/directory_tree_model.h"
#include "facedb/directory_listing.h"

TDirectoryBrowser::TDirectoryBrowser(QComboBox* drives, QTreeView* tree, QObject* parent)
    : QObject(parent),
      Drives(drives),
      Tree(tree),
      ListingReader(new TDirectoryReader(this)),
      TreeModel(new TDirectoryTreeModel(*ListingReader, this)) {
    Tree->setModel(TreeModel);
    Tree->header()->hide();
    Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const QString& root : DriveRoots()) Drives->addItem(root, root);

    connect(Drives, &QComboBox::activated, this, [this](int index) { SetDirectory(Drives->itemData(index).toString()); });
    // The user chooses by clicking a directory or by moving the current row with the keys.
    // The view also moves it on its own: to the first row when it gets the focus with none
    // current, and off a row that an answer takes away; neither is anybody's choice.
    connect(Tree, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) TreeCurrentChanged(TreeModel->PathOf(index));
    });
    connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                if (current.isValid() && previous.isValid() && !TreeModel->Updating())
                    TreeCurrentChanged(TreeModel->PathOf(current));
            });
    // Expanding a directory lists it again, so that directories made since show.
    connect(Tree, &QTreeView::expanded, this, [this](const QModelIndex& index) { TreeModel->Refresh(index); });
    connect(TreeModel, &TDirectoryTreeModel::Revealed, this, [this](const QModelIndex& index) {
        // Only the directory still chosen: the user may have picked another meanwhile.
        if (TreeModel->PathOf(index) != Chosen) return;
        Tree->setCurrentIndex(index);
        Tree->expand(index);
        Tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    });
    connect(ListingReader, &TDirectoryReader::NotAnswering, this, [this](const QString& path) {
        emit Message(QString("\"%1\" did not answer within %2 s: its entries are not listed")
                         .arg(QDir::toNativeSeparators(path))
                         .arg(ListingReader->Timeout / 1000.0, 0, 'g', 3));
    });
}

QStringList TDirectoryBrowser::DriveRoots() {
    QStringList roots;
    for (const std::string& point : MountPoints()) roots << QString::fromStdString(point);
    roots << QDir::rootPath() << QDir::homePath();
    roots.removeDuplicates();
    roots.sort();
    return roots;
}

void TDirectoryBrowser::SetDirectory(const QString& dir) {
    const QString path = QDir::cleanPath(QDir(dir).absolutePath());
    Chosen = path;
    ShowDrive(path);
    if (TreeModel->PathOf(Tree->currentIndex()) != path || !Tree->currentIndex().isValid()) TreeModel->Reveal(path);
    emit DirectoryChosen(path);
}

void TDirectoryBrowser::TreeCurrentChanged(const QString& path) {
    if (path == Chosen) return;
    Chosen = path;
    ShowDrive(path);
    emit DirectoryChosen(path);
}

void TDirectoryBrowser::ShowDrive(const QString& path) {
    // The drive of a path is the longest mount point that holds it.
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < Drives->count(); ++i) {
        const QString root = Drives->itemData(i).toString();
        const QString prefix = root.endsWith('/') ? root : root + '/';
        if ((path == root || path.startsWith(prefix)) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    if (best >= 0 && Drives->currentIndex() != best) Drives->setCurrentIndex(best);
}
