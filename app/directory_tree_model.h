#pragma once
// TDirectoryTreeModel: the directories of the file system as a tree below "/" (the root
// itself is the invalid index; its subdirectories are the top-level rows), for the directory
// trees of the Open Face DB dialog and the Demo sheet. Names only: a directory is listed
// through a TDirectoryReader when it is first expanded (or lies on a path being revealed),
// never on the GUI thread and never by opening an entry. Directories whose names begin with
// "." are left out, except one on a path being revealed.
//
// Requires: reader outlives the model.
// Ensures: a directory that does not answer or cannot be listed shows no children; expanding
//          or revealing it again lists it anew. Listing a directory again keeps the rows of
//          the subdirectories still there (and what is expanded below them).

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "facedb/directory_listing.h"

class TDirectoryReader;

class TDirectoryTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    TDirectoryTreeModel(TDirectoryReader& reader, QObject* parent = nullptr);
    ~TDirectoryTreeModel() override;

    // The directory of index ("/" for the invalid index).
    QString PathOf(const QModelIndex& index) const;
    // The index of path (absolute, cleaned), invalid for "/" and for a path not in the tree
    // (yet).
    QModelIndex IndexOf(const QString& path) const;
    // Lists the directories from "/" down to path, each once its parent has answered, and
    // then emits Revealed with path's index. A later Reveal replaces one not yet done; a
    // component that does not exist (or does not answer) ends it without Revealed.
    void Reveal(const QString& path);
    // Lists index's directory again (the root for the invalid index).
    void Refresh(const QModelIndex& index);
    // True while an answer changes the rows: a view's current row that moves or goes with
    // them was not chosen by anyone.
    bool Updating() const { return Merging > 0; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void Revealed(const QModelIndex& index);

private:
    struct Node;
    Node* NodeOf(const QModelIndex& index) const;
    Node* NodeAt(const QString& path) const;
    QModelIndex IndexOfNode(const Node* node) const;
    QString PathOfNode(const Node* node) const;
    void List(Node* node);
    void Listed(const QString& path, const DirectoryListing& listing);
    void NotAnswering(const QString& path);
    // Makes node's rows the subdirectories of listing (plus keep, a hidden one to reveal).
    void Merge(Node* node, const DirectoryListing& listing);
    void ContinueReveal();

    TDirectoryReader& Reader;
    std::unique_ptr<Node> Root;
    QStringList RevealParts;   // components of the path being revealed, empty when none
    int Merging = 0;
};
