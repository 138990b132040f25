/*
 * Tests how the images of each person are divided into training and test images, how the division
 * appears as a tree and how clicks on its nodes change it. The Split fixture loads a database,
 * seeds the generator and has SplitTrainingTest set the marks on classes and samples and rebuild
 * the tree; the tests then compare marks with nodes. Clicks act on the selected node of that tree,
 * so a split has to run first. The generator's state is shared by the whole program, which is why
 * each run seeds it again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "case_names.h"
#include "facedb/face_db.h"
#include "facedb/face_tree.h"
#include "facedb/random.h"
#include "facedb/split.h"
#include "facedb/synthetic_faces.h"
#include "test_support.h"

using namespace zarvik_test;

namespace {

// 40 persons s1..s40 of ten images 1.pgm..10.pgm, like the ORL database; written once.
const std::string& SampleDatabase() {
    // Both statics are initialised at the first call, in this order, since the path is made from
    // the directory. The tests share the files afterwards, so they may change marks in memory but
    // not the images on disk. If writing fails, the failure is recorded in the test that called
    // first and the path is still returned.
    static TempDir dir("zarvik-split");
    static const std::string path = [] {
        const std::string p = (dir / "db").string();
        std::string error;
        if (!WriteSyntheticDatabase(p, SynthOptions{}, &error)) ADD_FAILURE() << error;
        return p;
    }();
    return path;
}

// Owns one loaded database and its tree. Db is constructed from the pointer to Raw, so Raw must
// stay declared before it. Mirror is kept because the split and the clicks need the same setting
// as the load.
struct Split {
    std::unique_ptr<CClassSet<unsigned char>> Raw = std::make_unique<CClassSet<unsigned char>>();
    std::unique_ptr<CFaceDB> Db = std::make_unique<CFaceDB>(Raw.get());
    FaceTree Tree;
    bool Mirror;

    explicit Split(bool mirror, const std::string& path = SampleDatabase()) : Mirror(mirror) {
        // Kind, scale and mirroring have to be set before LoadDatabase, which reads the images by
        // them.
        Db->ImageType = KindOrlFaces;
        Db->ScaleShift = 3;
        Db->MirrorImages = mirror;
        Db->LoadDatabase(path);
    }
    // Neither marks nor tree are reset here, so a second run starts from what the first one and
    // any hand edits left. The tests of the custom option depend on that.
    void Run(int option, unsigned seed = 1) {
        SeedRandom(seed);
        SplitTrainingTest(*Db, Tree, option, Mirror);
    }
    ClassRecord& Class(int c) { return Db->Classes[c]; }
    // Adds up the 0/1 marks, counting mirrored samples as samples of their own.
    int TrainingCount(int c) {
        int n = 0;
        for (int s = 0; s < Class(c).SampleCount; ++s) n += Class(c).Samples[s].Training;
        return n;
    }
    // Flattens all marks into one list that can be compared as a whole. Each class gives one
    // number, Authorized * 2 + Negative, followed by the marks of its samples; an authorized
    // negative class gives 3. Class 0 therefore stands at index 0.
    std::vector<int> Marks() {
        std::vector<int> v;
        for (int c = 0; c < Db->ClassCount; ++c) {
            v.push_back(Class(c).Authorized * 2 + Class(c).Negative);
            for (int s = 0; s < Class(c).SampleCount; ++s) v.push_back(Class(c).Samples[s].Training);
        }
        return v;
    }
    // Looks among the direct children for the node whose Data is the class index. Position would
    // not do, as a group may lack some classes; null means that the class is not in it. A run
    // rebuilds the tree, so nodes have to be fetched after it.
    FaceTreeNode* ClassNode(FaceTreeNode* group, int c) {
        for (const auto& child : group->Children)
            if (child->Data == c) return child.get();
        return nullptr;
    }
    // Click with the tree as sender (shift/ctrl), or Space (no sender).
    void Click(FaceTreeNode* node, bool shift, bool ctrl, bool sender = true, int option = 2) {
        // FaceTreeClick is given no node and works on the selected one, so the selection has to
        // come first.
        Tree.Select(node);
        FaceTreeClick(*Db, Tree, option, Mirror, shift, ctrl, sender);
    }
};

struct SplitCase {
    const char* Option;
    bool Mirror;
    int Authorized;        // classes with training images
    int TrainingPerClass;  // samples of each authorized class
};

// GoogleTest uses this operator to print the case in its messages.
std::ostream& operator<<(std::ostream& out, const SplitCase& c) {
    return out << c.Option << (c.Mirror ? " mirrored" : "");
}

int OptionIndex(const std::string& item) {
    for (int i = 0; i < TrainingPercentCount; ++i)
        if (item == TrainingPercentNames[i]) return i;
    // No option has this index; the caller asserts on it before it splits.
    return -1;
}

}  // namespace

// Each case runs on the generated database and on the real ORL database (when present):
// both hold 40 persons of 1.pgm .. 10.pgm.
class SplitCounts : public ::testing::TestWithParam<std::tuple<SplitCase, bool>> {};

TEST_P(SplitCounts, MarksAndTreeAgree) {
    const SplitCase tc = std::get<0>(GetParam());
    const bool onOrl = std::get<1>(GetParam());
    // Has to stand before the fixture is built, because its constructor loads the directory at
    // once.
    if (onOrl) ZARVIK_REQUIRE_ORL();
    Split sp(tc.Mirror, onOrl ? OrlDir() : SampleDatabase());
    const int option = OptionIndex(tc.Option);
    ASSERT_GE(option, 0);
    sp.Run(option);
    ASSERT_EQ(sp.Db->ClassCount, 40);
    // Mirroring adds one sample to each image, so ten files give twenty samples.
    const int perClass = tc.Mirror ? 20 : 10;

    int authorized = 0;
    for (int c = 0; c < 40; ++c) {
        ClassRecord& cls = sp.Class(c);
        ASSERT_EQ(cls.SampleCount, perClass);
        EXPECT_EQ(cls.Negative, 0);
        if (!cls.Authorized) {
            // A class that is not authorized may not keep stray training marks; with "50/100" this
            // concerns 20 of the 40 classes.
            EXPECT_EQ(sp.TrainingCount(c), 0) << c;
            continue;
        }
        ++authorized;
        EXPECT_EQ(sp.TrainingCount(c), tc.TrainingPerClass) << c;
        if (tc.Mirror) {   // an image and its mirror always go together
            // An image stands at an even index and its mirror right after it, so the loop compares
            // the pairs 0 and 1, 2 and 3 and so on.
            for (int s = 0; s < perClass; s += 2) EXPECT_EQ(cls.Samples[s].Training, cls.Samples[s + 1].Training);
        }
    }
    EXPECT_EQ(authorized, tc.Authorized);

    // With option 0 every image is a training image, so the tree has no group nodes: the classes
    // stand at the top level in database order, and each label carries the mark " *".
    if (option == 0) {
        EXPECT_EQ(sp.Tree.AllNode, nullptr);
        ASSERT_EQ(sp.Tree.TopLevelCount(), 40);
        for (int c = 0; c < 40; ++c) {
            FaceTreeNode* node = sp.Tree.TopLevelNode(c);
            EXPECT_EQ(node->Text, std::string(sp.Class(c).Name) + " *");
            ASSERT_EQ(node->ChildCount(), perClass);
            for (const auto& sample : node->Children) EXPECT_EQ(sample->Text.substr(sample->Text.size() - 2), " *");
        }
        return;
    }
    ASSERT_EQ(sp.Tree.TopLevelCount(), 4);
    EXPECT_EQ(sp.Tree.AllNode->Text, "all");
    EXPECT_EQ(sp.Tree.MatchNode->Text, "match");
    EXPECT_EQ(sp.Tree.AllNode->ChildCount(), 40);
    EXPECT_EQ(sp.Tree.TrainingNode->ChildCount(), tc.Authorized);
    int testClasses = 0;
    for (int c = 0; c < 40; ++c) {
        // The test group lists original images only, so with mirroring the samples left over are
        // halved. For "100/30" that is (20 - 6) / 2 = 7, the same as (10 - 3) / 1 = 7 without
        // mirrors.
        const int originalTests = (perClass - sp.TrainingCount(c)) / (tc.Mirror ? 2 : 1);
        FaceTreeNode* training = sp.ClassNode(sp.Tree.TrainingNode, c);
        FaceTreeNode* test = sp.ClassNode(sp.Tree.TestNode, c);
        // A class appears under the training group exactly when it is authorized.
        ASSERT_EQ(training != nullptr, sp.Class(c).Authorized != 0) << c;
        if (training) {
            EXPECT_EQ(training->ChildCount(), tc.TrainingPerClass);
            EXPECT_EQ(training->Text, std::string(sp.Class(c).Name) + " *");
        }
        // A class trained with all its images gets no node in the test group, not even an empty
        // one. With "50/100" only the 20 classes left out of the training appear there.
        ASSERT_EQ(test != nullptr, originalTests > 0) << c;
        if (test) {
            ++testClasses;
            EXPECT_EQ(test->ChildCount(), originalTests);
            for (const auto& sample : test->Children) EXPECT_EQ(sp.Class(c).Samples[sample->Data].Mirrored, 0);
        }
    }
    EXPECT_EQ(sp.Tree.TestNode->ChildCount(), testClasses);
}

// Combine pairs each of the 12 cases with both databases, which makes 24 tests.
INSTANTIATE_TEST_SUITE_P(
    Options, SplitCounts,
    ::testing::Combine(::testing::Values(SplitCase{"100/100", false, 40, 10}, SplitCase{"50/100", false, 20, 10},
                      SplitCase{"100/50", false, 40, 5}, SplitCase{"50/50", false, 20, 5},
                      SplitCase{"100/30", false, 40, 3}, SplitCase{"100/70", false, 40, 7},
                      SplitCase{"1-5,5-10", false, 40, 5}, SplitCase{"100/50", true, 40, 10},
                      SplitCase{"50/100", true, 20, 20}, SplitCase{"100/30", true, 40, 6},
                      SplitCase{"100/70", true, 40, 14}, SplitCase{"1-5,5-10", true, 40, 10}),
                       ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<SplitCase, bool>>& info) {
        // Test names have to be unique. The same option occurs plain and mirrored and on both
        // databases, so the name needs both suffixes.
        const SplitCase& c = std::get<0>(info.param);
        return ParamName(c.Option) + (c.Mirror ? "_mirrored" : "") + (std::get<1>(info.param) ? "_orl" : "_generated");
    });

// The second argument is a share in 1024ths. 10 * 337 / 1024 is 3.29 and gives 3; 20 * 337 / 1024
// is 6.58 and still gives 6. An odd count gains one: 41 * 512 / 1024 is 20.5, cut to 20 and raised
// to 21, and a single image is chosen even at share 0.
TEST(ShareCount, RoundsDownThenUpForOddCounts) {
    EXPECT_EQ(ShareCount(10, 337), 3);
    EXPECT_EQ(ShareCount(10, 747), 7);
    EXPECT_EQ(ShareCount(20, 337), 6);
    EXPECT_EQ(ShareCount(41, 512), 21);
    EXPECT_EQ(ShareCount(7, 1024), 7);   // all chosen: no extra one
    EXPECT_EQ(ShareCount(1, 0), 1);
    EXPECT_EQ(ShareCount(0, 512), 0);
}

TEST(FixedRule, TrainsImagesOneToFiveWithTheirMirrors) {
    for (bool mirror : {false, true}) {
        Split sp(mirror);
        sp.Run(TrainingPercentFixedRule);
        std::set<std::string> training, test;
        ClassRecord& cls = sp.Class(7);
        for (int s = 0; s < cls.SampleCount; ++s)
            (cls.Samples[s].Training ? training : test).insert(cls.Samples[s].Name);
        std::set<std::string> expected;
        for (int i = 1; i <= 5; ++i) {
            expected.insert(std::to_string(i) + ".pgm");
            if (mirror) expected.insert(std::to_string(i) + ".pgm mirrored");
        }
        EXPECT_EQ(training, expected) << mirror;
        FaceTreeNode* testNode = sp.ClassNode(sp.Tree.TestNode, 7);
        ASSERT_NE(testNode, nullptr);
        std::set<std::string> listed;
        for (const auto& n : testNode->Children) listed.insert(n->Text);
        // The images 6 to 10 are listed without their mirrors in both rounds, although the mirrors
        // are samples outside the training set too. The set sorts names as text, hence "10.pgm"
        // first.
        EXPECT_EQ(listed, (std::set<std::string>{"10.pgm", "6.pgm", "7.pgm", "8.pgm", "9.pgm"})) << mirror;
    }
}

TEST(FixedRule, ClearsNegativeMarks) {
    Split sp(false);
    // Set before the run, to show that the rule wipes marks left from earlier.
    sp.Class(3).Negative = 1;
    sp.Run(TrainingPercentFixedRule);
    EXPECT_EQ(sp.Class(3).Negative, 0);
    // Class 3 is s12 because the classes are sorted as text: s1, s10, s11, s12.
    EXPECT_EQ(sp.ClassNode(sp.Tree.AllNode, 3)->Text, "s12 *");
}

TEST(SplitRepeat, SameSeedSameMarksOtherSeedOtherMarks) {
    Split sp(false);
    sp.Run(3, 77);
    const auto first = sp.Marks();
    // This run starts from the marks of the one before and must still give the same result, so old
    // marks may not leak into a seeded split.
    sp.Run(3, 77);
    EXPECT_EQ(sp.Marks(), first);
    sp.Run(3, 78);
    EXPECT_NE(sp.Marks(), first);
}

TEST(SplitCustom, KeepsTheMarksAndRebuildsTheTree) {
    Split sp(false);
    sp.Run(2);
    const auto marks = sp.Marks();
    sp.Class(0).Negative = 1;   // a hand mark survives "custom"
    sp.Run(TrainingPercentCustom);
    auto expected = marks;
    // Class 0 was authorized, which counts 2, and its negative mark adds 1.
    expected[0] = 3;
    EXPECT_EQ(sp.Marks(), expected);
    // A negative class shows " #" in place of " *", although it is authorized as well.
    EXPECT_EQ(sp.ClassNode(sp.Tree.AllNode, 0)->Text, std::string(sp.Class(0).Name) + " #");
    // An option outside the box keeps the marks too.
    sp.Run(99);
    EXPECT_EQ(sp.Marks(), expected);
}

TEST(SplitCustom, ClassesWithoutTrainingImagesLoseTheirMark) {
    Split sp(false);
    sp.Run(2);
    // Only the sample marks are cleared; Authorized stays set until the next split notices that no
    // training image is left.
    for (int s = 0; s < sp.Class(5).SampleCount; ++s) sp.Class(5).Samples[s].Training = 0;
    sp.Run(TrainingPercentCustom);
    EXPECT_EQ(sp.Class(5).Authorized, 0);
    EXPECT_EQ(sp.ClassNode(sp.Tree.TrainingNode, 5), nullptr);
    EXPECT_EQ(sp.Tree.TrainingNode->ChildCount(), 39);
    // The "all" node got its label before the correction.
    EXPECT_EQ(sp.ClassNode(sp.Tree.AllNode, 5)->Text, std::string(sp.Class(5).Name) + " *");
}

TEST(SplitEmpty, AnEmptyDatabaseGivesTheGroupNodesOnly) {
    TempDir dir;
    Split sp(false, dir.Str());
    ASSERT_EQ(sp.Db->ClassCount, 0);
    for (int option = 0; option < TrainingPercentCount; ++option) {
        sp.Run(option);
        // Option 0 builds no groups and so leaves the tree empty; every other option makes its
        // four group nodes even without classes.
        EXPECT_EQ(sp.Tree.Count(), option == 0 ? 0 : 4);
    }
}

// ---- Hand edits -------------------------------------------------------------------------------

TEST(HandEdits, ShiftClickTogglesASampleAndTheLastOneTakesTheClassMark) {
    Split sp(false);
    sp.Run(2);
    FaceTreeNode* training = sp.ClassNode(sp.Tree.TrainingNode, 4);
    ASSERT_EQ(training->ChildCount(), 5);
    FaceTreeNode* first = training->Child(0);
    // Data is the sample's index in its class. The position under the training node differs from
    // it, as only the training images are listed there.
    const int s = first->Data;
    sp.Click(first, true, false);
    EXPECT_EQ(sp.Class(4).Samples[s].Training, 0);
    EXPECT_EQ(first->Text, sp.Class(4).Samples[s].Name);
    EXPECT_EQ(sp.Class(4).Authorized, 1);
    // The copies under the other group nodes keep their old labels until the next split.
    FaceTreeNode* all = sp.ClassNode(sp.Tree.AllNode, 4);
    // The class node under "all" lists every sample in order, so here the sample index serves as
    // the position too.
    EXPECT_EQ(all->Child(s)->Text, std::string(sp.Class(4).Samples[s].Name) + " *");

    // Clicks away the remaining four of the five training images; Authorized falls with the last
    // one.
    for (int k = 1; k < 5; ++k) sp.Click(training->Child(k), true, false);
    EXPECT_EQ(sp.TrainingCount(4), 0);
    EXPECT_EQ(sp.Class(4).Authorized, 0);
    EXPECT_EQ(training->Text, sp.Class(4).Name);
    // And back: a training sample makes the class authorized again.
    sp.Click(all->Child(0), true, false);
    EXPECT_EQ(sp.Class(4).Authorized, 1);
    EXPECT_EQ(all->Text, std::string(sp.Class(4).Name) + " *");
}

TEST(HandEdits, CtrlClickTwiceMarksAndUnmarksANegativeClass) {
    Split sp(false);
    sp.Run(2);
    FaceTreeNode* node = sp.ClassNode(sp.Tree.AllNode, 9);
    sp.Click(node, false, true);
    EXPECT_EQ(sp.Class(9).Negative, 1);
    EXPECT_EQ(sp.Class(9).Authorized, 1);
    // Ctrl marks all ten images, not just the five that the split had chosen. The second Ctrl
    // click clears all of them, and does not go back to those five.
    EXPECT_EQ(sp.TrainingCount(9), 10);
    EXPECT_EQ(node->Text, std::string(sp.Class(9).Name) + " #");
    for (const auto& child : node->Children) EXPECT_EQ(child->Text.substr(child->Text.size() - 2), " *");
    sp.Click(node, true, true);   // Ctrl wins over Shift
    EXPECT_EQ(sp.Class(9).Negative, 0);
    EXPECT_EQ(sp.Class(9).Authorized, 0);
    EXPECT_EQ(sp.TrainingCount(9), 0);
    EXPECT_EQ(node->Text, sp.Class(9).Name);
    for (const auto& child : node->Children) EXPECT_EQ(child->Text, sp.Class(9).Samples[child->Data].Name);
}

TEST(HandEdits, PlainClickChangesNothing) {
    Split sp(false);
    sp.Run(2);
    const auto marks = sp.Marks();
    FaceTreeNode* cls = sp.ClassNode(sp.Tree.AllNode, 2);
    // Without Shift or Ctrl a click from the tree merely selects, on a class node and on a sample
    // alike.
    sp.Click(cls, false, false);
    sp.Click(cls->Child(3), false, false);
    EXPECT_EQ(sp.Marks(), marks);
}

TEST(HandEdits, SpaceOnAClassNodeTogglesItWithTheHandShare) {
    for (bool mirror : {false, true}) {
        Split sp(mirror);
        sp.Run(4);   // "100/30": hand share 337
        FaceTreeNode* cls = sp.ClassNode(sp.Tree.TestNode, 6);
        // Without a sender the click counts as Space, which needs no modifier. The split had
        // switched the class on, so this first one switches it off.
        sp.Click(cls, false, false, false, 4);
        EXPECT_EQ(sp.Class(6).Authorized, 0);
        EXPECT_EQ(sp.TrainingCount(6), 0);
        EXPECT_EQ(cls->Text, sp.Class(6).Name);
        sp.Click(cls, false, false, false, 4);
        EXPECT_EQ(sp.Class(6).Authorized, 1);
        // Switching on again takes ShareCount(10, 337) = 3 images, or ShareCount(20, 337) = 6
        // samples with mirrors.
        EXPECT_EQ(sp.TrainingCount(6), mirror ? 6 : 3);
        EXPECT_EQ(cls->Text, std::string(sp.Class(6).Name) + " *");
        // The test node's children are relabelled from their own samples.
        for (const auto& child : cls->Children)
            EXPECT_EQ(child->Text, SampleLabel(sp.Class(6).Samples[child->Data]));
        // "1-5,5-10" and "custom" switch a class on with half its images.
        sp.Click(cls, false, false, false, TrainingPercentFixedRule);
        // The click before this one switched the class off, so this one switches it on: 5 of 10
        // samples, or 10 of 20 with mirrors.
        sp.Click(cls, false, false, false, TrainingPercentFixedRule);
        EXPECT_EQ(sp.TrainingCount(6), mirror ? 10 : 5);
    }
}

TEST(HandEdits, GroupNodesBusyTreeAndForeignIndexesAreLeftAlone) {
    Split sp(false);
    sp.Run(2);
    const auto marks = sp.Marks();
    sp.Click(sp.Tree.AllNode, true, false);
    sp.Click(sp.Tree.AllNode, false, true);
    // While this is non-zero, clicks are ignored. It has to go back to 0 below, or the later
    // clicks would be ignored for this reason and prove nothing about the odd nodes.
    sp.Tree.TreeUpdating = 1;
    sp.Click(sp.ClassNode(sp.Tree.AllNode, 0), true, false);
    sp.Click(sp.ClassNode(sp.Tree.AllNode, 0), false, true);
    sp.Tree.TreeUpdating = 0;
    // A result node under "match" (data -1) with a sample index below it, and a class
    // index beyond the database.
    FaceTreeNode* result = sp.Tree.Add(sp.Tree.MatchNode, "s1/1.pgm ~ s1/2.pgm", -1);
    // Index 3 would be a valid sample, but a sample's class is taken from the parent node, and its
    // -1 names no class.
    FaceTreeNode* stray = sp.Tree.Add(result, "1.pgm", 3);
    sp.Click(stray, true, false);
    // The database has the classes 0 to 39, so 45 must be caught before it is used as an index.
    FaceTreeNode* foreign = sp.Tree.Add(sp.Tree.MatchNode, "nobody", 45);
    sp.Tree.Add(foreign, "x", 0);
    sp.Click(foreign, true, false);
    sp.Click(foreign, false, true);
    EXPECT_EQ(sp.Marks(), marks);
}

TEST(HandEdits, ClassNodesReportRelabelledNodesToTheView) {
    Split sp(false);
    sp.Run(2);
    std::vector<FaceTreeNode*> relabelled;
    // Installed after the split, so that the list holds what the click changed and not the
    // building of the tree.
    sp.Tree.ChangeHook = [&](FaceTreeChange c, FaceTreeNode* n) {
        if (c == FaceTreeChange::NodeRelabelled) relabelled.push_back(n);
    };
    FaceTreeNode* cls = sp.ClassNode(sp.Tree.AllNode, 1);
    sp.Click(cls, false, true);
    // Five test samples gained " *", and the class its " #".
    EXPECT_EQ(relabelled.size(), 6u);
    // The class node is reported last, after its samples.
    EXPECT_EQ(relabelled.back(), cls);
}

namespace {

// The marks of one seeded split, pinned: the draws (classes first, then each class's samples,
// each drawn again while it is already marked) must come in exactly this order.
struct PinnedCase {
    int Option;
    const char* FirstClasses;   // training images of the first three classes
};

class PinnedSplit : public ::testing::TestWithParam<PinnedCase> {};

// Rebuilds the training marks as text and compares them with the pinned string. The classes come
// out as s1, s10, s11 because they are sorted by name as text.
TEST_P(PinnedSplit, SeedOneGivesTheseMarks) {
    Split split(false);
    split.Run(GetParam().Option, 1);
    std::string text;
    for (int c = 0; c < 3; ++c) {
        if (c > 0) text += "; ";
        text += std::string(split.Class(c).Name) + ":";
        bool first = true;
        for (int s = 0; s < split.Class(c).SampleCount; ++s) {
            if (!split.Class(c).Samples[s].Training) continue;
            std::string name = split.Class(c).Samples[s].Name;
            if (!first) text += ',';
            // Cuts the name at its first dot, so "10.pgm" is listed as 10.
            text += name.substr(0, name.find('.'));
            first = false;
        }
    }
    EXPECT_EQ(text, GetParam().FirstClasses);
}

INSTANTIATE_TEST_SUITE_P(Options, PinnedSplit,
                         ::testing::Values(PinnedCase{2, "s1:1,4,5,6,7; s10:2,4,5,7,9; s11:1,3,5,6,7"},
                                           PinnedCase{4, "s1:4,6,7; s10:2,4,5; s11:4,7,8"},
                                           PinnedCase{6, "s1:1,2,3,4,5; s10:1,2,3,4,5; s11:1,2,3,4,5"}),
                         [](const auto& info) { return ParamName(TrainingPercentNames[info.param.Option]); });

}  // namespace
