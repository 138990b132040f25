/*
 * Drives a face tree through adding, relabelling, deleting and batching, and checks both its
 * contents and the changes it reports. A recorder hooked into the tree collects each reported
 * change with its node, in order, so the tests can compare the list afterwards. Only changes made
 * after the recorder is attached are seen, which is why its place in each test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "facedb/face_tree.h"

namespace {

struct Recorder {
    std::vector<std::pair<FaceTreeChange, FaceTreeNode*>> Events;
    explicit Recorder(FaceTree& tree) {
        // The hook keeps a pointer to this recorder, so the recorder must stay at its address and
        // outlive the last change reported.
        tree.ChangeHook = [this](FaceTreeChange c, FaceTreeNode* n) { Events.emplace_back(c, n); };
    }
};

}  // namespace

TEST(FaceTree, SingleChangesAreReportedWithStableNodes) {
    FaceTree tree;
    Recorder rec(tree);
    FaceTreeNode* all = tree.Add(nullptr, "all", -1);
    FaceTreeNode* cls = tree.Add(all, "s1", 0);
    FaceTreeNode* sample = tree.Add(cls, "1.pgm", 0);
    tree.Add(nullptr, "match", -1);
    for (int i = 0; i < 100; ++i) tree.Add(cls, "x", i);   // growing siblings moves no node
    EXPECT_EQ(cls->Child(0), sample);
    EXPECT_EQ(sample->Parent, cls);
    EXPECT_EQ(tree.IndexOf(sample), 0);
    EXPECT_EQ(tree.IndexOf(cls->Child(100)), 100);
    EXPECT_EQ(tree.Count(), 104);
    tree.SetText(sample, "1.pgm *");
    tree.SetText(sample, "1.pgm *");   // unchanged: no report
    // 4 named nodes plus 100 siblings give 104 additions, and the first SetText adds one
    // relabelling.
    ASSERT_EQ(rec.Events.size(), 105u);
    EXPECT_EQ(rec.Events[1], std::make_pair(FaceTreeChange::NodeAdded, cls));
    EXPECT_EQ(rec.Events.back(), std::make_pair(FaceTreeChange::NodeRelabelled, sample));
}

TEST(FaceTree, DeletingClearsSelectionAndGroupFieldsInsideTheSubtree) {
    FaceTree tree;
    tree.AllNode = tree.Add(nullptr, "all", -1);
    tree.MatchNode = tree.Add(nullptr, "match", -1);
    FaceTreeNode* cls = tree.Add(tree.AllNode, "s1", 0);
    FaceTreeNode* sample = tree.Add(cls, "1.pgm", 0);
    tree.Select(sample);
    // Attached after the setup and the selection, so the list holds only what Delete reports.
    Recorder rec(tree);
    tree.Delete(tree.AllNode);
    EXPECT_EQ(tree.AllNode, nullptr);
    EXPECT_EQ(tree.Selected(), nullptr);
    EXPECT_NE(tree.MatchNode, nullptr);
    EXPECT_EQ(tree.TopLevelCount(), 1);
    // The subtree holds three nodes but gives one deletion report, followed by the cleared
    // selection.
    ASSERT_EQ(rec.Events.size(), 2u);
    EXPECT_EQ(rec.Events[0].first, FaceTreeChange::NodeAboutToBeDeleted);
    EXPECT_EQ(rec.Events[1], std::make_pair(FaceTreeChange::SelectionChanged, static_cast<FaceTreeNode*>(nullptr)));

    FaceTreeNode* result = tree.Add(tree.MatchNode, "r", -1);
    tree.Add(result, "s1", 0);
    tree.DeleteChildren(tree.MatchNode);
    EXPECT_FALSE(tree.MatchNode->HasChildren());
    EXPECT_EQ(tree.Count(), 1);
}

TEST(FaceTree, ABatchReportsOneRebuildAtTheOutermostEnd) {
    FaceTree tree;
    Recorder rec(tree);
    tree.BeginUpdate();
    tree.BeginUpdate();
    FaceTreeNode* n = tree.Add(nullptr, "all", -1);
    tree.SetText(n, "ALL");
    tree.EndUpdate();
    // The inner EndUpdate only takes the nesting from 2 to 1, so the report is still held back.
    EXPECT_TRUE(rec.Events.empty());
    tree.EndUpdate();
    ASSERT_EQ(rec.Events.size(), 1u);
    EXPECT_EQ(rec.Events[0].first, FaceTreeChange::Rebuilt);
    tree.BeginUpdate();
    tree.EndUpdate();   // nothing changed: nothing reported
    tree.EndUpdate();   // unbalanced: ignored
    EXPECT_EQ(rec.Events.size(), 1u);
}
