// The face tree in the window: clicks and keys edit the training marks through the
// workbench, and the Qt tree follows the model's labels.
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>
#include <set>

#include "app/directory_browser.h"
#include "app/directory_reader.h"
#include "app/directory_tree_model.h"
#include "facedb/face_tree.h"
#include "features/block_cosine.h"
#include "features/network_input.h"
#include "gui_support.h"

using namespace gui_test;

namespace {

// Runs each test on a fresh main window that has opened its own small database of 4 persons with 6
// images each. A test sends clicks, keys or list choices to the widgets, then compares the marks
// in FaceDB, the labels of the model's nodes and the text of the Qt items, which have to agree. A
// node's Data leads from the tree back to the database: the class index on a person's node, the
// sample index on an image's node.
class FaceTreeTest : public ::testing::Test {
protected:
    // The window has to exist first, because the database is opened through it.
    void SetUp() override {
        Form = ShownWindow();
        OpenSmallDatabase(*Form, Db, 4, 6, "3");
    }
    void TearDown() override { Form.reset(); }

    Workbench& W() { return Form->Bench(); }
    // The node must have an item in the Qt tree, since the result of ItemOf is dereferenced at
    // once.
    QString ItemText(const FaceTreeNode* node) { return Form->FaceTree->ItemOf(node)->text(0); }
    // The first training sample node under "training" and its class index.
    FaceTreeNode* TrainingClass() { return W().Tree.TrainingNode->Child(0); }

    // Declared before Form, so it is destroyed after it: the directory outlives the window that
    // reads from it.
    zarvik_test::TempDir Db{"zarvik-gui-tree"};
    std::unique_ptr<TMainForm> Form;
};

TEST_F(FaceTreeTest, TreeMirrorsTheModel) {
    ASSERT_EQ(W().FaceDB.ClassCount, 4);
    QTreeWidget* tree = Form->FaceTree;
    // Asserted rather than expected, because the lines below dereference items 0 to 3.
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "all");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "training");
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "test");
    EXPECT_EQ(tree->topLevelItem(3)->text(0), "match");
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 4);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->childCount(), 3);   // "100/50" of 6 images
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QString::fromStdString(W().Tree.AllNode->Child(0)->Text));
    EXPECT_EQ(Form->StatusText(), "4 faces");
}

TEST_F(FaceTreeTest, PlainClickSelectsAndRecognisesButChangesNoMark) {
    FaceTreeNode* cls = TrainingClass();
    FaceTreeNode* sample = cls->Child(0);
    // The position under "training" is not the sample index: with 3 of the 6 images in the group,
    // Child(0) may be sample 2, for instance. FaceDB has to be addressed through Data.
    const int c = cls->Data, s = sample->Data;
    ASSERT_EQ(W().FaceDB.Sample(c, s).Training, 1);
    Form->InitNN->click();   // the classifier takes the database's sizes
    ClickNode(*Form, sample);
    EXPECT_EQ(W().Tree.Selected(), sample);
    EXPECT_EQ(W().CurrentClass, c);
    EXPECT_EQ(W().CurrentSample, s);
    EXPECT_EQ(W().FaceDB.Sample(c, s).Training, 1);
    EXPECT_TRUE(Form->StatusText().startsWith("Sample ")) << Form->StatusText().toStdString();
}

TEST_F(FaceTreeTest, ShiftClickTurnsATrainingImageIntoATestImage) {
    FaceTreeNode* cls = TrainingClass();
    FaceTreeNode* sample = cls->Child(0);
    const int c = cls->Data, s = sample->Data;
    ASSERT_TRUE(ItemText(sample).endsWith(" *"));
    // Shift is given twice, as the held keyboard state and as the modifier of the click event.
    Hold(*Form, Qt::ShiftModifier);
    ClickNode(*Form, sample, Qt::ShiftModifier);
    EXPECT_EQ(W().FaceDB.Sample(c, s).Training, 0);
    // The node is still valid after the edit: the label loses its star in place.
    EXPECT_FALSE(ItemText(sample).endsWith(" *"));
    EXPECT_TRUE(ItemText(cls).endsWith(" *"));   // other training images remain
}

TEST_F(FaceTreeTest, SpaceTogglesTheSelectedClass) {
    FaceTreeNode* cls = W().Tree.AllNode->Child(1);
    const int c = cls->Data;
    ClickNode(*Form, cls);
    ASSERT_EQ(W().FaceDB.Class(c).Authorized, 1);
    Key(Form->FaceTree, Qt::Key_Space, " ");
    EXPECT_EQ(W().FaceDB.Class(c).Authorized, 0);
    // Taking the authorization from a class also clears the training mark of each of its images.
    for (int s = 0; s < W().FaceDB.Class(c).SampleCount; ++s) EXPECT_EQ(W().FaceDB.Sample(c, s).Training, 0);
    EXPECT_FALSE(ItemText(cls).endsWith(" *"));
    Key(Form->FaceTree, Qt::Key_Space, " ");
    EXPECT_EQ(W().FaceDB.Class(c).Authorized, 1);
    EXPECT_TRUE(ItemText(cls).endsWith(" *"));
}

// The edit goes to the node that is current when the key arrives, and only then does the selection
// move. Were the order reversed, sample 1 would be toggled instead of sample 0. The test relies on
// the children under "all" standing in sample order, so that Child(0) and Child(1) are samples 0
// and 1.
TEST_F(FaceTreeTest, ShiftDownActsOnTheNodeSelectedBeforeTheMove) {
    FaceTreeNode* cls = W().Tree.AllNode->Child(0);
    FaceTreeNode* first = cls->Child(0);
    const int c = cls->Data;
    ClickNode(*Form, first);
    // The split decides which images start marked, so the starting values are read here instead of
    // assumed.
    const unsigned char before0 = W().FaceDB.Sample(c, 0).Training;
    const unsigned char before1 = W().FaceDB.Sample(c, 1).Training;
    // Without Shift the keys only move.
    Key(Form->FaceTree, Qt::Key_Down);
    EXPECT_EQ(W().Tree.Selected(), cls->Child(1));
    // Back to the first image, so that Shift+Down below starts from it.
    Key(Form->FaceTree, Qt::Key_Up);
    EXPECT_EQ(W().Tree.Selected(), first);
    EXPECT_EQ(W().FaceDB.Sample(c, 0).Training, before0);
    Hold(*Form, Qt::ShiftModifier);
    Key(Form->FaceTree, Qt::Key_Down, QString(), Qt::ShiftModifier);
    // The mark is 0 or 1, so the exclusive or gives its opposite: 1 becomes 0 and 0 becomes 1.
    EXPECT_EQ(W().FaceDB.Sample(c, 0).Training, before0 ^ 1);
    EXPECT_EQ(W().FaceDB.Sample(c, 1).Training, before1);
    EXPECT_EQ(W().Tree.Selected(), cls->Child(1));
}

TEST_F(FaceTreeTest, CtrlClickAndTildeToggleTheNegativeMark) {
    FaceTreeNode* cls = W().Tree.AllNode->Child(2);
    const int c = cls->Data;
    ClickNode(*Form, cls);
    Hold(*Form, Qt::ControlModifier);
    ClickNode(*Form, cls, Qt::ControlModifier);
    // Qt's single selection mode would let Ctrl+click deselect the selected item, hence this
    // check.
    EXPECT_EQ(W().Tree.Selected(), cls);   // Ctrl+click keeps the selection
    EXPECT_EQ(W().FaceDB.Class(c).Negative, 1);
    EXPECT_TRUE(ItemText(cls).endsWith(" #"));
    // A negative class trains on all its images, so the 3 left out by the split are marked too.
    for (int s = 0; s < W().FaceDB.Class(c).SampleCount; ++s) EXPECT_EQ(W().FaceDB.Sample(c, s).Training, 1);

    // Ctrl is released first, so that the keys below arrive without a held modifier.
    Hold(*Form, Qt::NoModifier);
    Key(Form->FaceTree, Qt::Key_AsciiTilde, "~");
    EXPECT_EQ(W().FaceDB.Class(c).Negative, 0);
    // Removing the negative mark does not bring back the authorization the class had at the start:
    // it is now neither.
    EXPECT_EQ(W().FaceDB.Class(c).Authorized, 0);
    EXPECT_FALSE(ItemText(cls).endsWith(" #"));
    Key(Form->FaceTree, Qt::Key_QuoteLeft, "`");
    EXPECT_EQ(W().FaceDB.Class(c).Negative, 1);
}

TEST_F(FaceTreeTest, GroupNodesIgnoreEdits) {
    FaceTreeNode* training = W().Tree.TrainingNode;
    ClickNode(*Form, training);
    // A copy of the label, so that a later change to the node cannot change the value compared
    // against.
    const std::string before = training->Child(0)->Text;
    Key(Form->FaceTree, Qt::Key_Space, " ");
    Key(Form->FaceTree, Qt::Key_AsciiTilde, "~");
    EXPECT_EQ(training->Child(0)->Text, before);
    EXPECT_EQ(Form->FaceTree->topLevelItem(1)->childCount(), 4);
}

TEST_F(FaceTreeTest, RecognitionWithShiftListsUnderMatchAndClearRemovesIt) {
    Form->InitNN->click();
    Form->LearnLoops->setEditText("3");
    Form->LearnAll->click();
    EXPECT_TRUE(Form->StatusText().startsWith("Done in ")) << Form->StatusText().toStdString();
    // The selected group decides what is recognised: with "test" selected, the 12 test images are
    // listed below.
    ClickNode(*Form, W().Tree.TestNode);
    // click() carries no modifiers, so the button can learn of Shift only from the held state.
    Hold(*Form, Qt::ShiftModifier);
    Form->RecognizeAllButton->click();
    EXPECT_TRUE(Form->StatusText().startsWith("(MLP) total err")) << Form->StatusText().toStdString();
    QTreeWidgetItem* match = Form->FaceTree->topLevelItem(3);
    EXPECT_EQ(match->text(0), "match");
    EXPECT_EQ(match->childCount(), 12);   // 4 persons x 3 test images
    EXPECT_TRUE(match->isExpanded());
    EXPECT_EQ(Form->FaceTree->currentItem(), match->child(11));   // the last image listed
    Hold(*Form, Qt::NoModifier);
    Form->ClearButton->click();
    EXPECT_EQ(match->childCount(), 0);
    // Clearing removes the children but keeps the "match" item itself, so the pointer taken
    // earlier stays valid.
    EXPECT_EQ(Form->FaceTree->topLevelItem(3), match);
}

TEST_F(FaceTreeTest, ChangingTheSplitRebuildsTheTree) {
    ChooseItem(Form->TrainingPercent, 0);   // "100/100": classes at top level
    // The count alone proves nothing, as the four groups also made 4 top-level items. The star and
    // the 6 children below show that these are persons.
    EXPECT_EQ(Form->FaceTree->topLevelItemCount(), 4);
    EXPECT_TRUE(Form->FaceTree->topLevelItem(0)->text(0).endsWith(" *"));
    EXPECT_EQ(Form->FaceTree->topLevelItem(0)->childCount(), 6);
}

}  // namespace

namespace {

TEST_F(FaceTreeTest, MetricFace2TakesTheSelectedImage) {
    Form->MetricF2->click();
    EXPECT_EQ(Form->MetricF2->text(), "metric face2");   // nothing selected: unchanged
    FaceTreeNode* cls = W().Tree.AllNode->Child(1);
    ClickNode(*Form, cls->Child(2));
    Form->MetricF2->click();
    // Class and sample name joined by the platform's separator.
    const QString expected = QString::fromStdString(std::string(W().FaceDB.Class(cls->Data).Name) + "/" +
                                                    W().FaceDB.Sample(cls->Data, cls->Child(2)->Data).Name);
    EXPECT_EQ(Form->MetricF2->text(), expected);
    // The choice reaches the metric network as a class index, besides the button's text.
    EXPECT_EQ(W().NNMetric.SecondClass, cls->Data);
}

TEST_F(FaceTreeTest, ClickingAFileOfTheDemoSheetRecognisesItAsUnknown) {
    zarvik_test::TempDir outside("zarvik-gui-outside");
    std::vector<unsigned char> pixels(92 * 112, 90);
    zarvik_test::WritePgm(outside / "face_HB0_0.bmp", 92, 112, pixels);
    Form->InitNN->click();
    Form->PageControl->setCurrentWidget(Form->DemoSheet);
    // The directory as the drive list or the tree chooses it; both lists fill in the
    // background, the tree selecting the directory once its way is listed (however long a
    // loaded machine takes: no directory is given up on here).
    Form->DemoBrowser->Reader().Timeout = 60000;
    const QString dir = QString::fromStdString(outside.Str());
    // Returns before the lists are filled, so the test has to wait for both the file row and the
    // tree's current directory. Either may be ready first.
    Form->DemoBrowser->SetDirectory(dir);
    QAbstractItemModel* files = Form->DemoFile->model();
    ASSERT_TRUE(WaitUntil([&] {
        return files->rowCount() == 1 && Form->DemoBrowser->Model().PathOf(Form->DemoDirectory->currentIndex()) == dir;
    })) << files->rowCount();
    // Taken only after the wait, because an index does not survive a model being refilled.
    const QModelIndex file = files->index(0, 0);
    EXPECT_EQ(file.data().toString(), "face_HB0_0.bmp");
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the list
    // itself.
    ClickAt(Form->DemoFile->viewport(), Form->DemoFile->visualRect(file).center());
    ASSERT_NE(W().Tree.UnknownNode, nullptr);
    QTreeWidgetItem* last = Form->FaceTree->topLevelItem(Form->FaceTree->topLevelItemCount() - 1);
    EXPECT_EQ(last->text(0), "unknown");
    // One past the last valid class index, 4 with 4 persons: the image belongs to no class of the
    // database.
    EXPECT_EQ(W().CurrentClass, W().FaceDB.ClassCount);
    EXPECT_TRUE(Form->StatusText().startsWith("Unknown sample recognized as ")) << Form->StatusText().toStdString();
    EXPECT_TRUE(Form->InfoLabel->text().contains(", confidence = ")) << Form->InfoLabel->text().toStdString();
}

}  // namespace

namespace {

// Choosing the item a list already shows runs its handler, as any other choice does.

// The training marks of every image, in class and sample order.
std::string TrainingMarks(const Workbench& w) {
    // One character per image, 24 for 4 persons with 6 images, so two strings are equal only when
    // the same images are marked.
    std::string marks;
    for (int c = 0; c < w.FaceDB.ClassCount; ++c)
        for (int s = 0; s < w.FaceDB.Classes[c].SampleCount; ++s)
            marks += w.FaceDB.Classes[c].Samples[s].Training ? '1' : '0';
    return marks;
}

TEST_F(FaceTreeTest, RepickingTheSplitDrawsAFreshOne) {
    ASSERT_EQ(Form->TrainingPercent->currentText(), "100/50");
    // Starts with the split in force after opening, so the set can reach 5 entries. A single entry
    // would mean that no repick changed anything.
    std::set<std::string> splits{TrainingMarks(W())};
    for (int i = 0; i < 4; ++i) {
        // Item 2 is already current. QComboBox reports no index change for it, so the redraw must
        // hang on the choice itself.
        ChooseItem(Form->TrainingPercent, 2);
        splits.insert(TrainingMarks(W()));
    }
    EXPECT_EQ(Form->TrainingPercent->currentText(), "100/50");
    EXPECT_GT(splits.size(), 1u);   // four fresh draws of 3 of 6 images for 4 persons
}

TEST_F(FaceTreeTest, RepickingTheInputTypeComputesItAgain) {
    ChooseItem(Form->InputType, InputCosineBlockPart);
    EXPECT_EQ(Form->StatusText(), QString::fromStdString(BlockStatusText(23, 28, 8, 0, 8)));
    // A new block size, read when the parameter sheet is left; the list still shows the type.
    Form->PageControl->setCurrentWidget(Form->NNParamSheet);
    Form->BlockEdit->setText("4");
    // Setting the text alone does not apply it; leaving the sheet does.
    Form->PageControl->setCurrentWidget(Form->FaceSheet);
    ChooseItem(Form->InputType, InputCosineBlockPart);
    EXPECT_EQ(Form->StatusText(), QString::fromStdString(BlockStatusText(23, 28, 4, 0, 8)));
    // Checks the computed vectors too, since the status line alone could change without them.
    EXPECT_EQ(W().TransformInput.VectorLength, BlockSampleSize(23, 28, 4, 0, 8));
}

TEST_F(FaceTreeTest, RepickingTheNetworkCommitsThePanel) {
    Form->PageControl->setCurrentWidget(Form->NNParamSheet);
    Form->SpeedFrom->setText("0.3");
    // The page is not left here, so the new speed can reach the network only through this choice.
    ChooseItem(Form->NNList, 1);   // "MLP", already shown
    EXPECT_EQ(W().MLP.StepFrom, 0.3f);
    EXPECT_FALSE(W().ParamsChanged);
}

}  // namespace
