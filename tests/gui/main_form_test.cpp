// The main window: start-up state as the widgets show it, the resize rule and the splitter,
// the small edits of the Face sheet, and the parameter panel applied when its sheet is left.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "gui_support.h"
#include "view/face_paint_box.h"

using namespace gui_test;

namespace {

// Gives each test a fresh main window, already shown, with the key and mouse button sources
// replaced by fixed answers. Whatever is physically held on the machine running the tests
// therefore cannot change what the form does.
class MainFormTest : public ::testing::Test {
protected:
    // The sources are replaced before show(), so that layout and resize handling triggered by
    // showing the window already sees no key and no button. The final Pump lets the queued events
    // run before a test reads any geometry.
    void SetUp() override {
        Form = std::make_unique<TMainForm>();
        Hold(*Form, Qt::NoModifier);
        Form->ButtonSource = [] { return Qt::MouseButtons(Qt::NoButton); };
        Form->show();
        Pump();
    }
    void TearDown() override { Form.reset(); }
    std::unique_ptr<TMainForm> Form;
};

// Compares the widgets with the workbench behind them, on a window nobody has touched. A changed
// default has to agree on both sides: the loop count, for example, is "100" in the box and 100 in
// the workbench.
TEST_F(MainFormTest, StartUpDefaultsAreShownInTheWidgets) {
    TMainForm& f = *Form;
    EXPECT_EQ(f.windowTitle(), "Zarvik");
    EXPECT_EQ(f.dbDrawScale->currentText(), "2");
    EXPECT_EQ(f.LearnLoops->currentText(), "100");
    EXPECT_EQ(f.Bench().LearnLoopCount, 100);
    EXPECT_EQ(f.TrainingPercent->currentText(), "100/50");
    EXPECT_EQ(f.InputType->currentText(), "raw image vector");
    EXPECT_EQ(f.NNList->currentText(), "MLP");
    ASSERT_NE(f.NNMethod->checkedButton(), nullptr);
    EXPECT_EQ(f.NNMethod->checkedButton()->text(), "MLP");
    EXPECT_EQ(f.LayersCount->text(), "2");
    EXPECT_EQ(f.Layer2Size->text(), "30");
    EXPECT_EQ(f.NPCANeurons->text(), "20");
    EXPECT_EQ(f.SpeedFrom->text(), "1");     // the classifier's own values
    EXPECT_EQ(f.SpeedTo->text(), "0.1");
    EXPECT_EQ(f.Metric->currentText(), "Euclidian");
    EXPECT_EQ(f.NNRejectRateEdit->text(), "1");
    EXPECT_EQ(f.SRand->text(), "1");
    EXPECT_TRUE(f.UseMirrors->isChecked());
    EXPECT_FALSE(f.MirrorImages->isChecked());
    // The seed the clock gave is on show, so that a run can be repeated; the credit line before it.
    EXPECT_EQ(f.StatusText().toStdString(), StartSeedText(f.Bench().LastSeed));
    EXPECT_TRUE(f.StatusText().contains(" " + QString::number(f.Bench().LastSeed) + " ")) << f.StatusText().toStdString();
    // Two messages have been shown by now: the credit line, which is the front entry, and then the
    // seed text that is still on display.
    ASSERT_EQ(f.StatusHistory().size(), 2);
    EXPECT_TRUE(f.StatusHistory().front().startsWith("Experimental-research complex 'Zarvik'"));
    EXPECT_EQ(f.FaceTree->topLevelItemCount(), 0);
    EXPECT_EQ(f.Bench().FaceDB.ClassCount, 0);
    // The classifier is current and initialised with 30 hidden neurons.
    EXPECT_EQ(f.Bench().CurrentNet, &f.Bench().MLP);
    // The network's own layer count is one above the number on show: 3 here against "2" in
    // LayersCount. Index 1 of the pending sizes is the hidden layer, so it matches the "30" of
    // Layer2Size.
    EXPECT_EQ(f.Bench().MLP.LayerCount, 3);
    EXPECT_EQ(f.Bench().MLP.PendingSizes[1], 30);
    EXPECT_EQ(f.Bench().NPCA.HiddenCount, 20);
    // Positions count from zero, so 30 hidden neurons end at 29.
    EXPECT_EQ(f.WScrollBar->maximum(), 29);   // the classifier's hidden neurons
}

TEST_F(MainFormTest, PagesMenusAndShortcutsAreThere) {
    TMainForm& f = *Form;
    const QStringList pages{"Face", "NN Params", "NN Weights", "NN Input", "NN Delta", "Fourier", "Demo"};
    // The count is asserted first because the loop below indexes both the pages and the expected
    // names; a mismatch stops the test instead of reading past the end.
    ASSERT_EQ(f.PageControl->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i) EXPECT_EQ(f.PageControl->tabText(i), pages[i]);
    QStringList menus;
    for (QAction* action : f.menuBar()->actions()) menus << action->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Demo", "&View", "&Help"}));
    EXPECT_EQ(f.MenuOpenFaceDB->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(f.MenuNormalizeFaceDB->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(f.MenuSaveImage->shortcut(), QKeySequence("Alt+S"));
    EXPECT_EQ(f.MenuShiftSaveImage->shortcut(), QKeySequence("Shift+Alt+S"));
    EXPECT_EQ(f.AddUnknownSB->toolTip(), "Open & Recognize Unknown Image");
    // The hint; without the library it goes on to say why the button is off.
    EXPECT_TRUE(f.nfSB->toolTip().startsWith("Normalize Faces"));
    // The bar-chart background box and the weights bar beside it, all of it inside the sheet.
    EXPECT_EQ(f.UseFill->text(), "Report-style view");
    EXPECT_GE(f.WScrollBar->x(), f.UseFill->x() + f.UseFill->width());
    EXPECT_LE(f.WScrollBar->x() + f.WScrollBar->width(), f.ViewSheet->x() + f.ViewSheet->width());
    // The two bounds above would also hold for a bar squeezed to nothing, so a minimum width is
    // required as well.
    EXPECT_GE(f.WScrollBar->width(), 32);
    // The Demo sheet's file filter, in its order; the first one is in force.
    ASSERT_EQ(f.DemoFilter->count(), 2);
    EXPECT_EQ(f.DemoFilter->itemText(0), "Normalized bitmap file");
    EXPECT_EQ(f.DemoFilter->itemText(1), "Bitmap file");
    EXPECT_EQ(f.DemoFilter->currentIndex(), 0);
    // Without the normalization library both normalization commands are off.
    if (!f.NormLib.Loaded()) {
        // Depends on the machine: where the library did load, the test says nothing about whether
        // the commands are enabled.
        EXPECT_FALSE(f.nfSB->isEnabled());
        EXPECT_FALSE(f.MenuNormalizeFaceDB->isEnabled());
    }
    // The designed client area.
    EXPECT_EQ(f.centralWidget()->width(), f.Scaled(546));
}

// The two metrics that feed the metric network concatenated images are kept, but the list
// says, item by item, that they cannot work and what they measured.
TEST_F(MainFormTest, MetricListWarnsOfTheMetricsThatCannotWork) {
    QComboBox* metric = Form->Metric;
    EXPECT_TRUE(metric->toolTip().contains("\"NN only\" and \"NN + diff\" cannot work")) << metric->toolTip().toStdString();
    EXPECT_TRUE(metric->toolTip().contains("97.5-98%"));
    for (int i = 0; i < metric->count(); ++i) {
        const QString tip = metric->itemData(i, Qt::ToolTipRole).toString();
        const bool warned = metric->itemText(i) == "NN only" || metric->itemText(i) == "NN + diff";
        // Comparing with warned checks both directions: the two named metrics must carry the
        // warning, and the other items must not.
        EXPECT_EQ(tip.contains("97.5-98%"), warned) << metric->itemText(i).toStdString();
    }
}

// The lists of "Method", "Metric" and "Input type" are their tables' rows, in order, each
// item with its help as its tooltip.
TEST_F(MainFormTest, ListsShowTheRowsOfTheirTables) {
    TMainForm& f = *Form;
    ASSERT_EQ(f.InputType->count(), static_cast<int>(InputTypeTable().size()));
    for (const InputTypeRow& row : InputTypeTable()) {
        EXPECT_EQ(f.InputType->itemText(row.Index), row.Text);
        EXPECT_EQ(f.InputType->itemData(row.Index, Qt::ToolTipRole).toString(), row.Help);
    }
    ASSERT_EQ(f.Metric->count(), static_cast<int>(MetricTable().size()));
    for (const MetricRow& row : MetricTable()) {
        EXPECT_EQ(f.Metric->itemText(row.Index), row.Text);
        EXPECT_TRUE(f.Metric->itemData(row.Index, Qt::ToolTipRole).toString().startsWith(row.Help)) << row.Text;
    }
    ASSERT_EQ(f.NNMethod->buttons().size(), static_cast<qsizetype>(MethodTable().size()));
    for (const MethodRow& row : MethodTable()) {
        ASSERT_NE(f.NNMethod->button(row.Index), nullptr);
        EXPECT_EQ(f.NNMethod->button(row.Index)->text(), row.Text);
        // A baseline this build cannot run is greyed, its tooltip saying why.
        const std::string unavailable = MethodUnavailableText(row);
        EXPECT_EQ(f.NNMethod->button(row.Index)->isEnabled(), unavailable.empty()) << row.Text;
        EXPECT_EQ(f.NNMethod->button(row.Index)->toolTip(),
                  unavailable.empty() ? QString(row.Help)
                                      : QString(row.Help) + "\nNot available: " + QString::fromStdString(unavailable));
    }
}

// A plain metric added as a row of the metric table is chosen in the panel and recognises.
TEST_F(MainFormTest, CosineMetricRecognisesFromThePanel) {
    TMainForm& f = *Form;
    zarvik_test::TempDir db("zarvik-gui-cosine");
    OpenSmallDatabase(f, db, 4, 6, "3");
    const int cosine = f.Metric->findText("Cosine");
    ASSERT_GE(cosine, 0);
    f.PageControl->setCurrentWidget(f.NNParamSheet);
    f.NNMethod->button(MethodNpcaMetric)->click();
    ChooseItem(f.Metric, cosine);
    f.PageControl->setCurrentWidget(f.FaceSheet);   // leaving the sheet applies the panel
    Workbench& wb = f.Bench();
    EXPECT_EQ(wb.MetricIndex, cosine);
    EXPECT_LT(wb.NNMetric.PairMode, 0);   // no pair layout of the metric network
    ChooseItem(f.NNList, 0);              // "NPCA"
    f.InitNN->click();
    f.LearnLoops->setEditText("3");
    f.LearnAll->click();
    ClickNode(f, wb.Tree.TestNode);
    f.RecognizeAllButton->click();
    EXPECT_TRUE(f.StatusText().startsWith("(NPCA + Cosine metric) total err")) << f.StatusText().toStdString();
    EXPECT_EQ(wb.TestedCount, 12);   // 4 persons x 3 test images
    // The last image's nearest candidate is at its Cosine distance in the components.
    const Candidate& best = wb.CandidateList[0];
    const RecognitionRecord& last = wb.Records.back();
    const int m = wb.NetInput.VectorLength;
    ASSERT_GT(m, 0);
    EXPECT_EQ(best.Value, FindMetric(cosine)->Distance(wb.NetInput.Vectors[last.Class][last.Sample],
                                                      wb.NetInput.Vectors[best.Class][best.Sample], m, 0.0f));
}

// The panel's boxes stand apart: none covers another (the method group grows with its rows).
TEST_F(MainFormTest, ParameterSheetBoxesDoNotOverlap) {
    TMainForm& f = *Form;
    f.PageControl->setCurrentWidget(f.NNParamSheet);
    Pump();
    std::vector<QWidget*> parents = {f.NNParamSheet};
    for (QGroupBox* group : f.NNParamSheet->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) parents.push_back(group);
    for (QWidget* parent : parents) {
        std::vector<QWidget*> boxes;
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible()) boxes.push_back(child);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_TRUE(parent->rect().contains(boxes[i]->geometry())) << boxes[i]->objectName().toStdString();
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(boxes[i]->geometry().intersects(boxes[j]->geometry()))
                    << parent->objectName().toStdString() << ": " << boxes[i]->objectName().toStdString() << " ("
                    << boxes[i]->metaObject()->className() << ") / " << boxes[j]->objectName().toStdString() << " ("
                    << boxes[j]->metaObject()->className() << ")";
        }
    }
}

// A baseline chosen in the method box: Learn All trains it, the runs and the verdicts are its,
// Init NN makes it forget, and its group's edits reach its parameters.
TEST_F(MainFormTest, BaselineTrainsAndRecognisesFromThePanel) {
    if (const std::string why = MethodUnavailableText(*FindMethod(MethodEigenfaces)); !why.empty())
        GTEST_SKIP() << why;
    TMainForm& f = *Form;
    zarvik_test::TempDir db("zarvik-gui-baseline");
    OpenSmallDatabase(f, db, 4, 6, "3");
    Workbench& wb = f.Bench();
    f.PageControl->setCurrentWidget(f.NNParamSheet);
    ASSERT_TRUE(f.NNMethod->button(MethodEigenfaces)->isEnabled());
    f.NNMethod->button(MethodEigenfaces)->click();
    f.BaselineComponents->setText("3");
    f.BaselineThreshold->setText("abc");
    f.PageControl->setCurrentWidget(f.FaceSheet);   // leaving the sheet applies the panel
    EXPECT_EQ(wb.MethodIndex, MethodEigenfaces);
    EXPECT_EQ(wb.Baseline.Components, 3);
    EXPECT_FALSE(wb.Baseline.HasThreshold());
    f.BaselineThreshold->setFocus();
    Pump();
    f.InitNN->setFocus();   // leaving the box shows the value in effect
    Pump();
    EXPECT_EQ(f.BaselineThreshold->text(), "none");

    f.LearnAll->click();
    EXPECT_TRUE(f.StatusText().startsWith("Done in ")) << f.StatusText().toStdString();
    EXPECT_TRUE(f.StatusText().endsWith("Eigenfaces trained on 12 pictures of 4 persons, 3 components"))
        << f.StatusText().toStdString();
    ClickNode(f, wb.Tree.TestNode);
    f.RecognizeAllButton->click();
    EXPECT_TRUE(f.StatusText().startsWith("(Eigenfaces) total err")) << f.StatusText().toStdString();
    EXPECT_EQ(wb.TestedCount, 12);
    ClickNode(f, wb.Tree.TestNode->FirstChild()->FirstChild());
    EXPECT_TRUE(f.StatusText().startsWith("Sample s1/")) << f.StatusText().toStdString();
    EXPECT_TRUE(f.StatusText().contains(" (nearest ")) << f.StatusText().toStdString();

    f.InitNN->click();
    EXPECT_EQ(f.StatusText(), "Eigenfaces forgot its training: Learn All trains it on the training pictures");
    ClickNode(f, wb.Tree.TestNode);
    f.RecognizeAllButton->click();
    EXPECT_EQ(f.StatusText(), "Cannot recognize with Eigenfaces: it is not trained; press Learn All");
}

// Width and height are reduced separately, so each has to snap back by itself. The rectangles
// taken beforehand show that the round trip leaves the tree, the views and the learn panel exactly
// where they were.
TEST_F(MainFormTest, ShrinkingSnapsBackWithoutMovingControls) {
    TMainForm& f = *Form;
    const QSize designed = f.size();
    const QRect tree = f.FaceTree->geometry(), view = f.ViewSheet->geometry(), panel = f.LearnPanel->geometry();
    f.resize(designed.width() - 60, designed.height());
    Pump();
    EXPECT_EQ(f.width(), designed.width());
    f.resize(designed.width(), designed.height() - 60);
    Pump();
    EXPECT_EQ(f.height(), designed.height());
    EXPECT_EQ(f.FaceTree->geometry(), tree);
    EXPECT_EQ(f.ViewSheet->geometry(), view);
    EXPECT_EQ(f.LearnPanel->geometry(), panel);
}

// One way of widening the window: what is held meanwhile, and whether the extra width then goes to
// the tree (TreeWidens) or to the views.
struct WidenCase {
    const char* Name;
    Qt::KeyboardModifiers Modifiers;
    Qt::MouseButtons Buttons;
    bool TreeWidens;
};

class WidenTest : public MainFormTest, public ::testing::WithParamInterface<WidenCase> {};

// The window grows by 40 x 20. The height goes to the tree and the views alike, while the width
// goes to just one of them, chosen by the key or button held during the resize.
TEST_P(WidenTest, WideningBy40GoesToTheViewsOrTheTree) {
    TMainForm& f = *Form;
    const WidenCase& c = GetParam();
    Hold(f, c.Modifiers);
    const Qt::MouseButtons buttons = c.Buttons;
    f.ButtonSource = [buttons] { return buttons; };
    const QRect tree = f.FaceTree->geometry(), view = f.ViewSheet->geometry(), panel = f.LearnPanel->geometry();
    f.resize(f.width() + 40, f.height() + 20);
    Pump();
    // dW is the tree's share of the 40 pixels. With Shift it is 40: the tree is 40 wider and the
    // views move right by 40 at their old width. With nothing held it is 0: the tree keeps its
    // width and the views grow by 40 in place.
    const int dW = c.TreeWidens ? 40 : 0;
    EXPECT_EQ(f.FaceTree->geometry(), QRect(tree.x(), tree.y(), tree.width() + dW, tree.height() + 20));
    EXPECT_EQ(f.ViewSheet->geometry(), QRect(view.x() + dW, view.y(), view.width() + 40 - dW, view.height() + 20));
    // The learn panel keeps its size and only moves down with the bottom edge.
    EXPECT_EQ(f.LearnPanel->geometry(), panel.translated(0, 20));
    // NNList stays at the right edge.
    EXPECT_GE(f.NNList->mapTo(&f, QPoint(f.NNList->width(), 0)).x(), f.width() - 10);
}

// The names become part of the test names, where GoogleTest accepts no spaces, hence "RightButton"
// in one word.
INSTANTIATE_TEST_SUITE_P(Keys, WidenTest,
                         ::testing::Values(WidenCase{"Plain", Qt::NoModifier, Qt::NoButton, false},
                                           WidenCase{"Shift", Qt::ShiftModifier, Qt::NoButton, true},
                                           WidenCase{"RightButton", Qt::NoModifier, Qt::RightButton, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Sends one mouse move to the Face sheet at x, in the sheet's own coordinates. A move changes no
// button, so the event's button is NoButton and a drag shows only in buttons. No press is sent
// first: the held button in the move is enough to drag the splitter.
void MoveOnSheet(TMainForm& f, int x, Qt::MouseButtons buttons) {
    const QPoint pos(x, 100);
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), f.FaceSheet->mapToGlobal(QPointF(pos)), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(f.FaceSheet, &move);
}

TEST_F(MainFormTest, SplitterMovesTheEdgeButKeeps32Pixels) {
    TMainForm& f = *Form;
    const int edge = f.FaceTree->x() + f.FaceTree->width();
    // Two pixels beside the edge already counts as being on it. No button is held, so only the
    // cursor changes.
    MoveOnSheet(f, edge + 2, Qt::NoButton);
    EXPECT_EQ(f.FaceSheet->cursor().shape(), Qt::SplitHCursor);
    const QRect view = f.ViewSheet->geometry();

    // Dragging 50 pixels left narrows the tree and widens the views.
    MoveOnSheet(f, edge - 50, Qt::LeftButton);
    // The edge goes to the pointer itself. The hover 2 pixels to the right is not counted as a
    // grab offset, so the tree loses 50 pixels and not 52.
    EXPECT_EQ(f.FaceTree->width(), f.Scaled(209) - 50);
    // The right side of the views stays put: x falls by 50 and the width rises by 50.
    EXPECT_EQ(f.ViewSheet->geometry(), QRect(view.x() - 50, view.y(), view.width() + 50, view.height()));

    // A drag that would leave less than 32 pixels changes nothing.
    const QRect tree = f.FaceTree->geometry(), view2 = f.ViewSheet->geometry();
    // This would leave the tree 20 pixels wide. The move is refused as a whole, not cut off at 32,
    // so both rectangles must equal those from before it.
    MoveOnSheet(f, f.FaceTree->x() + 20, Qt::LeftButton);
    EXPECT_EQ(f.FaceTree->geometry(), tree);
    EXPECT_EQ(f.ViewSheet->geometry(), view2);

    // Away from the edge the cursor is the default one again.
    MoveOnSheet(f, f.FaceTree->x() + f.FaceTree->width() + 60, Qt::NoButton);
    EXPECT_NE(f.FaceSheet->cursor().shape(), Qt::SplitHCursor);
}

// Each change of the text is tried as a number at once. "x" is not one, so the count stays at the
// last good value, 250. Picking the first list item replaces it with 1.
TEST_F(MainFormTest, LearnLoopsTakesIntegersAndKeepsTheCountOtherwise) {
    TMainForm& f = *Form;
    f.LearnLoops->setEditText("250");
    EXPECT_EQ(f.Bench().LearnLoopCount, 250);
    f.LearnLoops->setEditText("x");
    EXPECT_EQ(f.Bench().LearnLoopCount, 250);
    EXPECT_EQ(f.LearnLoops->currentText(), "x");   // the text stays as typed
    f.LearnLoops->setCurrentIndex(0);
    EXPECT_EQ(f.Bench().LearnLoopCount, 1);
}

TEST_F(MainFormTest, SRandSeedsFromTheTextOrTheClock) {
    TMainForm& f = *Form;
    f.SRand->setText("12345");
    EXPECT_EQ(f.StatusText(), "12345");
    EXPECT_EQ(f.Bench().LastSeed, 12345u);

    // The clock is read on both sides of the call, so the test also holds when the second changes
    // in between.
    const long long before = static_cast<long long>(std::time(nullptr));
    f.SRand->setText("abc");
    const long long after = static_cast<long long>(std::time(nullptr));
    bool isNumber = false;
    const long long shown = f.StatusText().toLongLong(&isNumber);
    // A failed conversion yields 0, so the flag is asserted before the value is compared with the
    // clock.
    ASSERT_TRUE(isNumber) << f.StatusText().toStdString();
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, after);
    EXPECT_EQ(f.SRand->text(), "abc");

    // Shift+click on "sr" ends with "randomized".
    Hold(f, Qt::ShiftModifier);
    // click() carries no modifiers; the button learns of Shift from the source set by Hold.
    f.srSB->click();
    EXPECT_EQ(f.StatusText(), "randomized");
}

// Edits on the sheet only set ParamsChanged. The values reach the network, and the block size the
// workbench, when another page is chosen, which also clears the flag. The test therefore has to
// enter the sheet before typing.
TEST_F(MainFormTest, LeavingNNParamsAppliesThePanelToTheCurrentNetwork) {
    TMainForm& f = *Form;
    f.PageControl->setCurrentWidget(f.NNParamSheet);
    f.SpeedFrom->setText("0.5");
    f.WeightRange->setText("0.2");
    f.BlockEdit->setText("4");
    EXPECT_TRUE(f.Bench().ParamsChanged);
    EXPECT_EQ(f.Bench().MLP.StepFrom, 1.0f);   // the panel is not live
    f.PageControl->setCurrentWidget(f.FaceSheet);
    EXPECT_FALSE(f.Bench().ParamsChanged);
    EXPECT_EQ(f.Bench().MLP.StepFrom, 0.5f);
    EXPECT_EQ(f.Bench().MLP.InitRange, 0.2f);
    EXPECT_EQ(f.Bench().BlockSize, 4);
    // Only the current network takes the panel's values; NPCA is not current here and keeps its
    // own step.
    EXPECT_NE(f.Bench().NPCA.StepFrom, 0.5f);
}

// The order matters: 0.3 was typed for MLP, so it must be stored there before the panel is
// refilled with NPCA's values. Done the other way round, the edit would be lost or land in the
// wrong network.
TEST_F(MainFormTest, ChoosingAnotherNetworkCommitsThePanelFirst) {
    TMainForm& f = *Form;
    f.PageControl->setCurrentWidget(f.NNParamSheet);
    f.SpeedFrom->setText("0.3");
    ChooseItem(f.NNList, 0);   // "NPCA"
    EXPECT_EQ(f.Bench().CurrentNet, &f.Bench().NPCA);
    EXPECT_EQ(f.Bench().MLP.StepFrom, 0.3f);
    EXPECT_EQ(f.SpeedFrom->text(), "0.7");   // the recirculation network's own value
    EXPECT_EQ(f.LayersCount->text(), "2");   // not shown for NPCA: keeps what it showed
}

// Unlike the panel's number fields, these boxes act on the click, without leaving a sheet.
// UseMirrors starts checked, so its click turns the setting off.
TEST_F(MainFormTest, UseNegativeTakesEffectAtOnce) {
    TMainForm& f = *Form;
    f.UseNegative->click();
    EXPECT_EQ(f.Bench().MLP.UseNegativeClasses, 1);
    f.UseMirrors->click();
    EXPECT_EQ(f.Bench().MLP.UseMirrorImages, 0);
}

TEST_F(MainFormTest, RejectionThresholdIsReadWhenTheBoxIsLeft) {
    TMainForm& f = *Form;
    f.NNRejectRateEdit->setText("0.4");
    EXPECT_EQ(f.Bench().MLP.RejectThreshold, 1.0f);
    // setText does not emit editingFinished, so the test emits it in place of the user leaving the
    // box. Until then the threshold is still 1.
    emit f.NNRejectRateEdit->editingFinished();
    EXPECT_FLOAT_EQ(f.Bench().MLP.RejectThreshold, 0.4f);
}

// Text that is no number is replaced by the value in effect, and that value is not touched: "abc"
// turns back into "1" for the threshold and "0.01" for the weight range.
TEST_F(MainFormTest, LeavingAnEditWithoutANumberShowsTheValueInEffect) {
    TMainForm& f = *Form;
    f.PageControl->setCurrentWidget(f.NNParamSheet);
    f.NNRejectRateEdit->setText("abc");
    emit f.NNRejectRateEdit->editingFinished();
    EXPECT_EQ(f.NNRejectRateEdit->text(), "1");
    EXPECT_EQ(f.Bench().MLP.RejectThreshold, 1.0f);
    f.WeightRange->setText("abc");
    emit f.WeightRange->editingFinished();
    EXPECT_EQ(f.WeightRange->text(), "0.01");
    f.WeightRange->setText("0.5");   // a number stays as typed until the panel is applied
    emit f.WeightRange->editingFinished();
    EXPECT_EQ(f.WeightRange->text(), "0.5");
}

TEST_F(MainFormTest, AboutShowsTheInformationBox) {
    QString title, text;
    // Queued before the trigger because the box is modal: trigger() returns only once the box is
    // closed, so the timer has to read and accept it from inside the box's own event loop. If no
    // message box is active, both strings stay empty and the checks below fail.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    Form->About->trigger();
    EXPECT_EQ(title, "About");
    EXPECT_TRUE(text.startsWith("Face Recognition Demonstration")) << text.toStdString();
}

TEST_F(MainFormTest, LongStatusTextsDoNotWidenTheWindow) {
    const int width = Form->width();
    Form->SetStatus(std::string(400, 'x'));
    Pump();
    EXPECT_EQ(Form->width(), width);
    // With the long text still on show, the window must also shrink to MinWidth, so the status
    // line may not impose a minimum width of its own.
    Form->resize(Form->MinWidth, Form->height());
    Pump();
    EXPECT_EQ(Form->width(), Form->MinWidth);
}

}  // namespace
