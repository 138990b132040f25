#pragma once
// TFaceTreeWidget: the Qt view of the workbench's FaceTree model. It mirrors the model's
// nodes (text, children, selection) item for item and turns the tree's own mouse and key
// events into the handlers of the main window:
//   left click             -> TreeClicked (with sender); other buttons do not select;
//                             on the item already current, SelectedNodeClicked first
//   Up/Down                -> TreeClicked (with sender) for the node selected before the move
//   Space                  -> TreeClicked (without sender)
//   grave accent or tilde  -> NegativeTogglePressed
// The marks themselves are changed by the workbench, never here.
//
// Requires: a QApplication; SetModel before any event.
// Ensures: after Sync() every model node has exactly one item, in the same order with the
//          same text, and the current item is the model's selected node.

#include <QTreeWidget>
#include <functional>
#include <unordered_map>

#include "facedb/face_tree.h"

class TFaceTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit TFaceTreeWidget(QWidget* parent = nullptr);

    void SetModel(FaceTree* model);
    // Reads the whole model again, keeping the items (and their expansion) that still match.
    void Sync();
    // The item of a model node, or nullptr.
    QTreeWidgetItem* ItemOf(const FaceTreeNode* node) const;
    // The model node of an item, or nullptr.
    FaceTreeNode* NodeOf(const QTreeWidgetItem* item) const;

    // Handlers, set by the main window.
    std::function<void(bool hasSender)> TreeClicked;
    std::function<void()> NegativeTogglePressed;
    // The user made node the current one (mouse or keys); not called while syncing.
    std::function<void(FaceTreeNode* node)> SelectionMoved;
    // A left click on the node that was already the current one (no selection moves).
    std::function<void(FaceTreeNode* node)> SelectedNodeClicked;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ModelChanged(FaceTreeChange change, FaceTreeNode* node);
    void SyncChildren(QTreeWidgetItem* parentItem, const std::vector<std::unique_ptr<FaceTreeNode>>& nodes);
    void ForgetItem(QTreeWidgetItem* item);
    void SyncSelection();

    FaceTree* Model = nullptr;
    std::unordered_map<const FaceTreeNode*, QTreeWidgetItem*> Items;
    int Syncing = 0;
};
