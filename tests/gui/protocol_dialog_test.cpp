// File > Split Protocol...: the dialog edits the protocol, and the tree shows its split.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "app/protocol_dialog.h"
#include "gui_support.h"

using namespace gui_test;

namespace {

// Answers the modal split dialog from a zero-delay timer and then follows the choice through the
// window: the protocol held by the workbench, the status line, the images under the tree's test
// node, the remembered fold setting and the tooltip of the training percentage.
TEST(ProtocolDialog, FoldsChosenInTheDialogSplitTheTree) {
    zarvik_test::TempDir dir("zarvik-gui-protocol");
    WriteFaceDb(dir / "db", 4, 5);
    auto form = std::make_unique<TMainForm>();
    Hold(*form, Qt::NoModifier);
    form->ButtonSource = [] { return Qt::MouseButtons(Qt::NoButton); };
    form->show();
    Pump();
    Workbench& wb = form->Bench();
    ASSERT_TRUE(wb.OpenFaceDatabase(KindOrlFaces, 3, (dir / "db").string()));
    Pump();
    bool seen = false;
    // Armed before the menu action is triggered, because the trigger does not return until the
    // dialog is closed; the lambda runs inside the dialog's own event loop and ends it with OK.
    QTimer::singleShot(0, form.get(), [&] {
        auto* dialog = qobject_cast<TProtocolDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        // Only what the chosen rule reads can be edited.
        dialog->ProtocolRule->setCurrentIndex(1);
        EXPECT_TRUE(dialog->ProtocolFolds->isEnabled());
        EXPECT_FALSE(dialog->ProtocolPerPerson->isEnabled());
        EXPECT_FALSE(dialog->ProtocolTrainList->isEnabled());
        dialog->ProtocolFolds->setText("5");
        dialog->ProtocolFold->setText("4");
        dialog->OKButton->click();
    });
    form->MenuSplitProtocol->trigger();
    // ASSERT_NE inside the lambda leaves only the lambda, so this flag shows that the dialog was
    // really found and filled in.
    EXPECT_TRUE(seen);
    EXPECT_EQ(wb.Protocol.Describe(), "5-fold cross-validation, fold 4");
    EXPECT_EQ(form->StatusText().toStdString(),
              "Split by 5-fold cross-validation, fold 4: 16 training images, 4 test images");
    // Four persons with five images make 20; one fold of five holds 4 of them and leaves 16 for
    // training.
    int tested = 0;
    for (const auto& cls : wb.Tree.TestNode->Children) tested += static_cast<int>(cls->Children.size());
    EXPECT_EQ(tested, 4);
    EXPECT_EQ(wb.Ctl.ProtocolFolds, "5");
    EXPECT_TRUE(form->TrainingPercent->toolTip().startsWith("Split by 5-fold cross-validation, fold 4"))
        << form->TrainingPercent->toolTip().toStdString();
}

}  // namespace
