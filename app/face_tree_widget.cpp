/*
 * Keeps a tree of Qt items in step with the FaceTree model and passes user input on to the
 * handlers. Model changes arrive through ChangeHook in ModelChanged(), which either patches the
 * affected item or runs a full Sync(). Each item stores its node's address, and Items maps the
 * node back to its item; both directions have to agree before NodeOf() returns a node. Syncing is
 * above zero while the view itself changes items or the selection, so that only moves made by the
 * user reach SelectionMoved.
 */
#include "app/face_tree_widget.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {
constexpr int NodeRole = Qt::UserRole + 1;

// The address may belong to a node that is already gone: compare it or look it up in Items, but do
// not dereference it before that.
const FaceTreeNode* StoredNode(const QTreeWidgetItem* item) {
    return reinterpret_cast<const FaceTreeNode*>(item->data(0, NodeRole).value<quintptr>());
}
}  // namespace

TFaceTreeWidget::TFaceTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("FaceTree");
    setColumnCount(1);
    header()->hide();
    // Whole texts (a result under "match" lists its best candidates): the column is as wide
    // as its longest text and a horizontal scroll bar shows the rest.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        // Changes made by a sync come from the model and must not be reported back to it as user
        // moves.
        if (Syncing > 0 || current == nullptr) return;
        FaceTreeNode* node = NodeOf(current);
        if (node != nullptr && SelectionMoved) SelectionMoved(node);
    });
}

void TFaceTreeWidget::SetModel(FaceTree* model) {
    // The old model's hook captures this widget, so it is taken off before the model is let go.
    // SetModel(nullptr) thereby detaches the view, and the Sync() below empties it.
    if (Model != nullptr) Model->ChangeHook = nullptr;
    Model = model;
    if (Model != nullptr)
        Model->ChangeHook = [this](FaceTreeChange change, FaceTreeNode* node) { ModelChanged(change, node); };
    Sync();
}

QTreeWidgetItem* TFaceTreeWidget::ItemOf(const FaceTreeNode* node) const {
    const auto found = Items.find(node);
    return found == Items.end() ? nullptr : found->second;
}

FaceTreeNode* TFaceTreeWidget::NodeOf(const QTreeWidgetItem* item) const {
    if (item == nullptr) return nullptr;
    const FaceTreeNode* node = StoredNode(item);
    // Only nodes the last sync saw are handed out: a stale item never yields a pointer.
    const auto found = Items.find(node);
    return found != Items.end() && found->second == item ? const_cast<FaceTreeNode*>(node) : nullptr;
}

void TFaceTreeWidget::Sync() {
    // A counter rather than a flag, because SyncSelection() raises it again inside this call and
    // its decrement must not end the outer guard.
    ++Syncing;
    // The map is rebuilt by SyncChildren(), and SyncSelection() looks the selected node up in it,
    // so the selection comes last.
    Items.clear();
    if (Model == nullptr) {
        clear();
    } else {
        setUpdatesEnabled(false);
        SyncChildren(nullptr, Model->TopLevel());
        setUpdatesEnabled(true);
    }
    SyncSelection();
    --Syncing;
}

// Matches one level of items to nodes from left to right, then goes down into each node's
// children. With items A B C D and nodes A C E: A stays, C is found at 2 so B is deleted, E is not
// found and gets a new item at 2, and the leftover D is deleted at the end. A node moved behind a
// later one gets a fresh item and loses its expansion.
void TFaceTreeWidget::SyncChildren(QTreeWidgetItem* parentItem,
                                   const std::vector<std::unique_ptr<FaceTreeNode>>& nodes) {
    auto itemCount = [&] { return parentItem ? parentItem->childCount() : topLevelItemCount(); };
    auto itemAt = [&](int i) { return parentItem ? parentItem->child(i) : topLevelItem(i); };
    auto takeAt = [&](int i) { return parentItem ? parentItem->takeChild(i) : takeTopLevelItem(i); };
    for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
        const FaceTreeNode* node = nodes[static_cast<std::size_t>(i)].get();
        // Reuse the item of this node when it is still further down: the items between are stale.
        int match = -1;
        for (int j = i; j < itemCount(); ++j)
            if (StoredNode(itemAt(j)) == node) {
                match = j;
                break;
            }
        QTreeWidgetItem* item = nullptr;
        if (match >= 0) {
            // Taking an item out shifts the rest down, so the stale ones are all removed at
            // position i and the match ends up there.
            for (int j = i; j < match; ++j) delete takeAt(i);
            item = itemAt(i);
        } else {
            item = new QTreeWidgetItem();
            item->setData(0, NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
            if (parentItem)
                parentItem->insertChild(i, item);
            else
                insertTopLevelItem(i, item);
        }
        const QString text = QString::fromStdString(node->Text);
        if (item->text(0) != text) item->setText(0, text);
        Items[node] = item;
        SyncChildren(item, node->Children);
    }
    while (itemCount() > static_cast<int>(nodes.size())) delete takeAt(itemCount() - 1);
}

// Removes the map entries of a whole subtree while its items still exist, since the keys are read
// from them. An entry that already points to another item is kept.
void TFaceTreeWidget::ForgetItem(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) ForgetItem(item->child(i));
    const auto found = Items.find(StoredNode(item));
    if (found != Items.end() && found->second == item) Items.erase(found);
}

void TFaceTreeWidget::SyncSelection() {
    ++Syncing;
    QTreeWidgetItem* item = Model != nullptr ? ItemOf(Model->Selected()) : nullptr;
    if (item != currentItem()) {
        if (item != nullptr)
            setCurrentItem(item);
        else {
            setCurrentItem(nullptr);
            clearSelection();
        }
    }
    if (item != nullptr) scrollToItem(item);
    --Syncing;
}

void TFaceTreeWidget::ModelChanged(FaceTreeChange change, FaceTreeNode* node) {
    switch (change) {
    case FaceTreeChange::Rebuilt:
        Sync();
        break;
    case FaceTreeChange::NodeAdded: {
        QTreeWidgetItem* parentItem = node->Parent ? ItemOf(node->Parent) : nullptr;
        // The view does not know the parent yet, so a single insertion has no place to go; the
        // full sync brings in parent and child together.
        if (node->Parent != nullptr && parentItem == nullptr) {
            Sync();
            break;
        }
        ++Syncing;
        auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(node->Text)});
        item->setData(0, NodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
        if (parentItem)
            parentItem->addChild(item);
        else
            addTopLevelItem(item);
        Items[node] = item;
        // A node added with children already in place (not the model's way, but cheap to honour).
        SyncChildren(item, node->Children);
        --Syncing;
        break;
    }
    case FaceTreeChange::NodeAboutToBeDeleted:
        if (QTreeWidgetItem* item = ItemOf(node)) {
            // Deleting the current item makes Qt choose another one, which must not pass for a
            // user's move. SyncSelection() afterwards goes back to the model's selection.
            ++Syncing;
            ForgetItem(item);
            delete item;
            --Syncing;
            SyncSelection();
        }
        break;
    case FaceTreeChange::NodeRelabelled:
        if (QTreeWidgetItem* item = ItemOf(node)) item->setText(0, QString::fromStdString(node->Text));
        break;
    case FaceTreeChange::SelectionChanged:
        SyncSelection();
        break;
    }
}

void TFaceTreeWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        // Acts (with Shift) on the node selected before the move.
        if (TreeClicked) TreeClicked(true);
        QTreeWidget::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    if (text == " ") {
        // Space is not passed to the base class, so Qt's own handling of the key does not run.
        if (TreeClicked) TreeClicked(false);
        event->accept();
        return;
    }
    if (text == "`" || text == "~") {
        if (NegativeTogglePressed) NegativeTogglePressed();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TFaceTreeWidget::mousePressEvent(QMouseEvent* event) {
    // Only the left button selects.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // Remembered before Qt handles the press: afterwards the current item is the clicked one
    // either way, and a repeated click could not be told from a new selection.
    QTreeWidgetItem* before = currentItem();
    QTreeWidgetItem* hit = itemAt(event->position().toPoint());
    // Ctrl+click marks a class; it must not take the selection away as Qt's Ctrl+click does.
    if (event->modifiers() & Qt::ControlModifier) {
        QMouseEvent plain(event->type(), event->position(), event->scenePosition(), event->globalPosition(),
                          event->button(), event->buttons(), event->modifiers() & ~Qt::ControlModifier,
                          event->pointingDevice());
        QTreeWidget::mousePressEvent(&plain);
    } else {
        QTreeWidget::mousePressEvent(event);
    }
    if (hit != nullptr && hit == before && currentItem() == before && SelectedNodeClicked)
        if (FaceTreeNode* node = NodeOf(hit)) SelectedNodeClicked(node);
    // Comes after the selection has moved, unlike the arrow keys, and also for a click on empty
    // space.
    if (TreeClicked) TreeClicked(true);
}
