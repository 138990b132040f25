/*
 * Owns the tree as nested vectors of unique_ptr and routes changes through Notify, which either
 * calls ChangeHook at once or, inside a batch, only remembers that something changed. Lookups walk
 * raw Parent pointers upwards and the owning Children vectors downwards, with roots_ standing in
 * for Children at top level. Removal clears the selection and group-node fields before memory is
 * freed, so they don't dangle.
 */
#include "facedb/face_tree.h"

#include <algorithm>

namespace {

int CountSubtree(const FaceTreeNode& node) {
    int n = 1;
    for (const auto& child : node.Children) n += CountSubtree(*child);
    return n;
}

bool IsInSubtree(const FaceTreeNode* candidate, const FaceTreeNode* root) {
    for (const FaceTreeNode* p = candidate; p != nullptr; p = p->Parent)
        if (p == root) return true;
    return false;
}

}  // namespace

void FaceTree::Notify(FaceTreeChange change, FaceTreeNode* node) {
    // Inside a batch the node pointer is dropped, not queued, since the node may be gone by the
    // time the batch ends.
    if (updateDepth_ > 0) {
        changedInBatch_ = true;
        return;
    }
    if (ChangeHook) ChangeHook(change, node);
}

void FaceTree::EndUpdate() {
    if (updateDepth_ == 0) return;
    // With two nested BeginUpdate calls, the first EndUpdate takes the depth from 2 to 1 and stays
    // silent; the second reaches 0 and reports once. An unmatched call returned above, so the
    // depth can't go negative.
    if (--updateDepth_ > 0 || !changedInBatch_) return;
    // Cleared before the hook runs, so that a batch opened by the hook starts with a clean flag.
    changedInBatch_ = false;
    if (ChangeHook) ChangeHook(FaceTreeChange::Rebuilt, nullptr);
}

FaceTreeNode* FaceTree::Add(FaceTreeNode* parent, const std::string& text, int data) {
    auto node = std::make_unique<FaceTreeNode>();
    node->Text = text;
    node->Data = data;
    node->Parent = parent;
    FaceTreeNode* raw = node.get();
    (parent != nullptr ? parent->Children : roots_).push_back(std::move(node));
    Notify(FaceTreeChange::NodeAdded, raw);
    return raw;
}

void FaceTree::ForgetSubtree(const FaceTreeNode* node) {
    FaceTreeNode** fields[] = {&selected_, &AllNode, &TrainingNode, &TestNode, &MatchNode, &UnknownNode};
    for (FaceTreeNode** field : fields)
        if (*field != nullptr && IsInSubtree(*field, node)) *field = nullptr;
}

void FaceTree::Delete(FaceTreeNode* node) {
    if (node == nullptr) return;
    auto& siblings = node->Parent != nullptr ? node->Parent->Children : roots_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& p) { return p.get() == node; });
    if (it == siblings.end()) return;
    // The hook must leave this sibling list unchanged, because the iterator found above is used
    // for the erase after it returns.
    Notify(FaceTreeChange::NodeAboutToBeDeleted, node);
    // Must be worked out before ForgetSubtree, which sets selected_ to null.
    const bool wasSelected = selected_ != nullptr && IsInSubtree(selected_, node);
    ForgetSubtree(node);
    siblings.erase(it);
    if (wasSelected) Notify(FaceTreeChange::SelectionChanged, nullptr);
}

void FaceTree::DeleteChildren(FaceTreeNode* node) {
    if (node == nullptr) return;
    while (!node->Children.empty()) Delete(node->Children.back().get());
}

// Reports one Rebuilt instead of a deletion per node, and nothing if the tree was already empty.
void FaceTree::Clear() {
    const bool hadNodes = !roots_.empty();
    selected_ = AllNode = TrainingNode = TestNode = MatchNode = UnknownNode = nullptr;
    roots_.clear();
    if (hadNodes) Notify(FaceTreeChange::Rebuilt, nullptr);
}

void FaceTree::SetText(FaceTreeNode* node, const std::string& text) {
    if (node == nullptr || node->Text == text) return;
    node->Text = text;
    Notify(FaceTreeChange::NodeRelabelled, node);
}

void FaceTree::Select(FaceTreeNode* node) {
    if (node == selected_) return;
    selected_ = node;
    Notify(FaceTreeChange::SelectionChanged, node);
}

// Reads node->Parent, so node must still be alive even though the answer may be -1.
int FaceTree::IndexOf(const FaceTreeNode* node) const {
    if (node == nullptr) return -1;
    const auto& siblings = node->Parent != nullptr ? node->Parent->Children : roots_;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == node) return static_cast<int>(i);
    return -1;
}

int FaceTree::Count() const {
    int n = 0;
    for (const auto& root : roots_) n += CountSubtree(*root);
    return n;
}

FaceTreeNode* FaceTree::FindTopLevel(const std::string& text) const {
    for (const auto& root : roots_)
        if (root->Text == text) return root.get();
    return nullptr;
}
