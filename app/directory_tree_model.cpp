/*
 * Keeps a tree of directory nodes and fills it from answers that arrive later as signals. List
 * marks a node and sends its path to the reader; Listed looks the node up again by that path,
 * merges the entries into its rows and moves a pending reveal one step on. Because requests carry
 * paths and not node pointers, an answer for a node removed meanwhile finds nothing and is
 * dropped. RevealParts is shared by the reveal steps, the merge and the handler for silent
 * directories.
 */
#include "app/directory_tree_model.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QSet>
#include <QStyle>
#include <algorithm>

#include "app/directory_reader.h"

// A node owns its children through unique_ptr, so its address stays the same when the vector
// shifts or grows. Model indexes depend on this, as they carry the raw address. Parent does not
// own and is null only for the root.
struct TDirectoryTreeModel::Node {
    enum State { Unlisted, Listing, Listed, NotAnswered };
    QString Name;
    Node* Parent = nullptr;
    std::vector<std::unique_ptr<Node>> Children;
    QStringList HiddenDirectories;   // from the last listing, shown only when revealed
    State Now = Unlisted;

    int RowOf(const Node* child) const {
        for (std::size_t i = 0; i < Children.size(); ++i)
            if (Children[i].get() == child) return static_cast<int>(i);
        return -1;
    }
    Node* Child(const QString& name) const {
        for (const auto& child : Children)
            if (child->Name == name) return child.get();
        return nullptr;
    }
};

TDirectoryTreeModel::TDirectoryTreeModel(TDirectoryReader& reader, QObject* parent)
    : QAbstractItemModel(parent), Reader(reader), Root(std::make_unique<Node>()) {
    connect(&Reader, &TDirectoryReader::Listed, this, &TDirectoryTreeModel::Listed);
    connect(&Reader, &TDirectoryReader::NotAnswering, this, &TDirectoryTreeModel::NotAnswering);
}

TDirectoryTreeModel::~TDirectoryTreeModel() = default;

TDirectoryTreeModel::Node* TDirectoryTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : Root.get();
}

// Walks down by name from the root: "/home/ann" gives the parts home and ann, while "/" gives none
// and so returns the root itself. Null means that some component has no node.
TDirectoryTreeModel::Node* TDirectoryTreeModel::NodeAt(const QString& path) const {
    Node* node = Root.get();
    for (const QString& part : QDir::cleanPath(path).split('/', Qt::SkipEmptyParts)) {
        node = node->Child(part);
        if (node == nullptr) return nullptr;
    }
    return node;
}

QModelIndex TDirectoryTreeModel::IndexOfNode(const Node* node) const {
    // The root has no row, so it maps to the invalid index, the reverse of NodeOf.
    if (node == nullptr || node == Root.get()) return {};
    return createIndex(node->Parent->RowOf(node), 0, const_cast<Node*>(node));
}

QString TDirectoryTreeModel::PathOfNode(const Node* node) const {
    QStringList parts;
    for (; node != nullptr && node != Root.get(); node = node->Parent) parts.prepend(node->Name);
    return "/" + parts.join('/');
}

QString TDirectoryTreeModel::PathOf(const QModelIndex& index) const { return PathOfNode(NodeOf(index)); }

QModelIndex TDirectoryTreeModel::IndexOf(const QString& path) const { return IndexOfNode(NodeAt(path)); }

// ---- Listing ----

void TDirectoryTreeModel::List(Node* node) {
    // The state must be set before the request: Request can emit NotAnswering before it returns,
    // when an earlier thread for the path still hangs, and the handler passes over a node that is
    // not Listing.
    node->Now = Node::Listing;
    Reader.Request(PathOfNode(node));
}

void TDirectoryTreeModel::Refresh(const QModelIndex& index) { List(NodeOf(index)); }

void TDirectoryTreeModel::Listed(const QString& path, const DirectoryListing& listing) {
    // Also an answer another view asked for: a fresh listing of a directory the tree holds.
    Node* node = NodeAt(path);
    if (node == nullptr) return;
    Merge(node, listing);
    // Rows and state must both be up to date before ContinueReveal, which takes a missing child of
    // a Listed node as final.
    node->Now = Node::Listed;
    ContinueReveal();
}

void TDirectoryTreeModel::NotAnswering(const QString& path) {
    Node* node = NodeAt(path);
    // A node that already has its listing keeps it when a request made by someone else times out.
    if (node == nullptr || node->Now != Node::Listing) return;
    node->Now = Node::NotAnswered;
    // A reveal through it ends here (asking again would only meet the same hang).
    const QStringList parts = QDir::cleanPath(path).split('/', Qt::SkipEmptyParts);
    // With home, ann, db being revealed, silence from "/home/ann" ends the reveal (3 parts against
    // 2, the first two equal). Silence from the target itself does not, since only its parent's
    // listing is needed to find it.
    if (RevealParts.size() > parts.size() && RevealParts.mid(0, parts.size()) == parts) RevealParts.clear();
}

void TDirectoryTreeModel::Merge(Node* node, const DirectoryListing& listing) {
    // Counts Merging up for the length of the merge and down again on each way out, the early
    // return included, so Updating() holds while views react to the row signals.
    struct Scope {
        int& Depth;
        explicit Scope(int& depth) : Depth(depth) { ++Depth; }
        ~Scope() { --Depth; }
    } merging(Merging);
    QStringList wanted;
    node->HiddenDirectories.clear();
    // The component of the path being revealed below node, shown even when hidden.
    QString revealed;
    const QStringList parts = PathOfNode(node).split('/', Qt::SkipEmptyParts);
    // Revealing home, .cache, x while merging "/home" gives parts one element, so revealed becomes
    // RevealParts[1], ".cache".
    if (RevealParts.size() > parts.size() && RevealParts.mid(0, parts.size()) == parts)
        revealed = RevealParts[parts.size()];
    for (const DirectoryEntry& entry : listing.Entries) {
        if (!entry.IsDirectory) continue;
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry.Name));
        if (name.startsWith('.') && name != revealed) {
            node->HiddenDirectories << name;
            continue;
        }
        wanted << name;
    }
    // Rows of directories that are gone go first, then the new ones take their places in
    // the listing's order (the rows kept are in that order already).
    const QModelIndex parentIndex = IndexOfNode(node);
    const QSet<QString> kept(wanted.begin(), wanted.end());
    // Goes from the last row up, so that a removal shifts only rows already checked. Erasing a
    // node also destroys everything below it.
    for (int row = static_cast<int>(node->Children.size()) - 1; row >= 0; --row) {
        if (kept.contains(node->Children[static_cast<std::size_t>(row)]->Name)) continue;
        beginRemoveRows(parentIndex, row, row);
        node->Children.erase(node->Children.begin() + row);
        endRemoveRows();
    }
    auto make = [node](const QString& name) {
        auto child = std::make_unique<Node>();
        child->Name = name;
        child->Parent = node;
        return child;
    };
    // An empty node gets all its rows in one insertion, so views are notified once and not for
    // each directory.
    if (node->Children.empty() && !wanted.isEmpty()) {
        beginInsertRows(parentIndex, 0, static_cast<int>(wanted.size()) - 1);
        for (const QString& name : wanted) node->Children.push_back(make(name));
        endInsertRows();
        return;
    }
    // With rows a, d and wanted a, b, d: row 0 matches, row 1 holds d, so b goes in before it, and
    // row 2 then matches d. Nodes that stay are not rebuilt, which keeps their own children.
    for (int row = 0; row < wanted.size(); ++row) {
        const auto at = static_cast<std::size_t>(row);
        if (at < node->Children.size() && node->Children[at]->Name == wanted[row]) continue;
        beginInsertRows(parentIndex, row, row);
        node->Children.insert(node->Children.begin() + row, make(wanted[row]));
        endInsertRows();
    }
}

// ---- Revealing a path ----

void TDirectoryTreeModel::Reveal(const QString& path) {
    RevealParts = QDir::cleanPath(path).split('/', Qt::SkipEmptyParts);
    // Every directory on the way is listed afresh, so that one made since is found.
    Node* node = Root.get();
    for (int depth = 0; node != nullptr; ++depth) {
        if (node->Now != Node::Listing) List(node);
        // The size is read anew on each pass because List may have cleared RevealParts through an
        // immediate NotAnswering; the walk then stops. It covers only nodes already present, and
        // ContinueReveal lists the deeper ones as they appear.
        node = depth < RevealParts.size() ? node->Child(RevealParts[depth]) : nullptr;
    }
    // A path whose nodes all exist is revealed here at once, without waiting for the new listings.
    ContinueReveal();
}

// Starts from the root each time, so it can be called after any answer. For "/home/ann" in an
// empty tree, the first call waits for the root, the second lists home, and the third finds ann
// and emits Revealed.
void TDirectoryTreeModel::ContinueReveal() {
    if (RevealParts.isEmpty()) return;
    Node* node = Root.get();
    for (const QString& part : RevealParts) {
        Node* child = node->Child(part);
        if (child == nullptr) {
            if (node->Now == Node::Listing) return;   // its answer continues
            if (node->Now == Node::Unlisted) {
                List(node);
                // The walk must end here, since List may have cleared the list this loop runs
                // over.
                return;
            }
            RevealParts.clear();   // listed (or not answering) without it
            return;
        }
        node = child;
    }
    // Cleared before the signal, so that a slot may start another reveal without losing it.
    RevealParts.clear();
    emit Revealed(IndexOfNode(node));
}

// ---- QAbstractItemModel ----

QModelIndex TDirectoryTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* node = NodeOf(parent);
    if (column != 0 || row < 0 || static_cast<std::size_t>(row) >= node->Children.size()) return {};
    return createIndex(row, 0, node->Children[static_cast<std::size_t>(row)].get());
}

QModelIndex TDirectoryTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return IndexOfNode(NodeOf(child)->Parent);
}

int TDirectoryTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    return static_cast<int>(NodeOf(parent)->Children.size());
}

int TDirectoryTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TDirectoryTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return NodeOf(index)->Name;
    if (role == Qt::DecorationRole) return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    if (role == Qt::ToolTipRole) return PathOf(index);
    return {};
}

bool TDirectoryTreeModel::hasChildren(const QModelIndex& parent) const {
    const Node* node = NodeOf(parent);
    // Until it has answered, a directory may hold others: it can be expanded.
    return node->Now != Node::Listed || !node->Children.empty();
}

// A directory that did not answer is not fetched again by the view itself; only Refresh or Reveal
// asks once more.
bool TDirectoryTreeModel::canFetchMore(const QModelIndex& parent) const {
    return NodeOf(parent)->Now == Node::Unlisted;
}

void TDirectoryTreeModel::fetchMore(const QModelIndex& parent) {
    Node* node = NodeOf(parent);
    if (node->Now == Node::Unlisted) List(node);
}
