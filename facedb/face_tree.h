#pragma once
// FaceTree: the face tree of the main window as a plain model. Every node has a text, one
// integer of data (a class index, a sample index, or -1 for group nodes) and ordered
// children; the tree has top-level nodes, one selected node, the group-node fields and the
// update-nesting count TreeUpdating that guards the tree's handlers during a rebuild.
//
// Requires: nodes are created only through Add and removed only through Delete,
// DeleteChildren and Clear; a FaceTreeNode* stays valid until its node is deleted.
// Ensures: node identity is stable (each node is owned by a unique_ptr and never moved), so
// a view can map nodes to its own items by pointer. Deleting a node clears every field
// (Selected, the group-node fields) that pointed at it or at one of its descendants.
//
// Change notification: ChangeHook, when set, hears every change. Between BeginUpdate and the
// matching EndUpdate (the view's redrawing is suspended) single changes are not reported;
// the outermost EndUpdate reports one Rebuilt when anything changed inside the batch.
// NodeAboutToBeDeleted comes before the node goes away, while its pointer is still valid.

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FaceTreeNode {
    std::string Text;
    int Data = -1;
    FaceTreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<FaceTreeNode>> Children;

    bool HasChildren() const { return !Children.empty(); }
    FaceTreeNode* FirstChild() const { return Children.empty() ? nullptr : Children.front().get(); }
    int ChildCount() const { return static_cast<int>(Children.size()); }
    FaceTreeNode* Child(int i) const { return Children[static_cast<std::size_t>(i)].get(); }
};

enum class FaceTreeChange {
    Rebuilt,               // node = nullptr: read the whole tree again
    NodeAdded,             // node was appended as the last child of node->Parent (or at top level)
    NodeAboutToBeDeleted,  // node and its subtree are about to go
    NodeRelabelled,        // node->Text changed
    SelectionChanged,      // node = the new selection (may be nullptr)
};

class FaceTree {
public:
    // Group nodes; nullptr while absent.
    FaceTreeNode* AllNode = nullptr;
    FaceTreeNode* TrainingNode = nullptr;
    FaceTreeNode* TestNode = nullptr;
    FaceTreeNode* MatchNode = nullptr;
    FaceTreeNode* UnknownNode = nullptr;
    // Above 0 while the tree is being rebuilt or filled; the tree's handlers then do nothing.
    int TreeUpdating = 0;

    std::function<void(FaceTreeChange, FaceTreeNode*)> ChangeHook;

    FaceTree() = default;
    FaceTree(const FaceTree&) = delete;
    FaceTree& operator=(const FaceTree&) = delete;

    // Appends a node as the last child of parent (top level when parent is nullptr).
    FaceTreeNode* Add(FaceTreeNode* parent, const std::string& text, int data);
    // Deletes node with its subtree. Requires node to belong to this tree (nullptr: nothing).
    void Delete(FaceTreeNode* node);
    // Deletes the children of node; the node itself stays.
    void DeleteChildren(FaceTreeNode* node);
    // Deletes every node; selection and group-node fields become nullptr.
    void Clear();
    void SetText(FaceTreeNode* node, const std::string& text);

    FaceTreeNode* Selected() const { return selected_; }
    void Select(FaceTreeNode* node);

    // Suspends and resumes change reports (nesting allowed).
    void BeginUpdate() { ++updateDepth_; }
    void EndUpdate();

    const std::vector<std::unique_ptr<FaceTreeNode>>& TopLevel() const { return roots_; }
    int TopLevelCount() const { return static_cast<int>(roots_.size()); }
    FaceTreeNode* TopLevelNode(int i) const { return roots_[static_cast<std::size_t>(i)].get(); }
    // Position of node among its siblings; -1 when it is not in the tree.
    int IndexOf(const FaceTreeNode* node) const;
    // Number of nodes in the whole tree.
    int Count() const;
    // First top-level node with this text, or nullptr.
    FaceTreeNode* FindTopLevel(const std::string& text) const;

private:
    void Notify(FaceTreeChange change, FaceTreeNode* node);
    void ForgetSubtree(const FaceTreeNode* node);

    std::vector<std::unique_ptr<FaceTreeNode>> roots_;
    FaceTreeNode* selected_ = nullptr;
    int updateDepth_ = 0;
    bool changedInBatch_ = false;
};
