// The window a researcher reads: the network list and the status line fit at the start size,
// results under "match" are whole, the views survive shrinking, long commands swallow clicks
// and stop on Esc, and the guide shows without a browser.
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <string>

#include "experiments/lab.h"
#include "gui_support.h"

using namespace gui_test;

namespace {

// Sends one mouse move straight to FaceSheet, handled before the call returns. x is in the sheet's
// own coordinates and the height is fixed at 100. No press or release is ever sent: the held
// buttons are part of the move itself, so a drag is a first call with no button just right of the
// tree, then a second with the left button at the target.
void DragOnSheet(TMainForm& f, int x, Qt::MouseButtons buttons) {
    const QPoint pos(x, 100);
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), f.FaceSheet->mapToGlobal(QPointF(pos)), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(f.FaceSheet, &move);
}

// Every test gets its own shown window with a small database already open, so training, selection
// and status texts never carry over from one test to the next.
class ReadableWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = ShownWindow();
        OpenSmallDatabase(*Form, Db, 4, 6, "3");
    }
    // The window goes first, while Db still exists; the member order (Db before Form) gives the
    // same sequence on destruction.
    void TearDown() override { Form.reset(); }

    Workbench& W() { return Form->Bench(); }
    // A click as the window system delivers it: queued, handled when events are next handled.
    static void PostClick(QWidget* target) {
        const QPointF pos(target->width() / 2.0, target->height() / 2.0);
        // Posted events belong to the queue, which deletes them after delivery, so they must come
        // from new; the stack event in DragOnSheet works only because sendEvent does not take
        // ownership.
        QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, pos, target->mapToGlobal(pos),
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        // The buttons argument is the state after the event: left is down after the press, none
        // after the release.
        QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, pos, target->mapToGlobal(pos),
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }

    zarvik_test::TempDir Db{"zarvik-gui-readable"};
    std::unique_ptr<TMainForm> Form;
};

TEST_F(ReadableWindowTest, NetworkListLiesInsideTheWindowWithItsArrow) {
    TMainForm& f = *Form;
    // Mapped into window coordinates, because the list's own position is relative to its parent
    // and could not be compared with f.rect().
    const QRect list(f.NNList->mapTo(&f, QPoint(0, 0)), f.NNList->size());
    EXPECT_TRUE(f.rect().contains(list)) << list.x() << "," << list.y() << " " << list.width() << "x"
                                         << list.height() << " in " << f.width() << "x" << f.height();
    EXPECT_GE(f.NNList->height(), f.NNList->minimumSizeHint().height());
    EXPECT_GE(f.NNList->width(), f.NNList->minimumSizeHint().width());
    // The arrow's part of the box is painted: nothing covers or clips it.
    QStyleOptionComboBox option;
    option.initFrom(f.NNList);
    option.subControls = QStyle::SC_All;
    const QRect arrow =
        f.NNList->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, f.NNList);
    // An empty arrow rectangle would make the next check pass without proving anything.
    ASSERT_FALSE(arrow.isEmpty());
    // Both regions are in the list's coordinates; what remains after the subtraction is the hidden
    // part of the arrow.
    EXPECT_TRUE((QRegion(arrow) - f.NNList->visibleRegion()).isEmpty());
    // The whole longest item shows beside the arrow.
    const QRect text =
        f.NNList->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, f.NNList);
    EXPECT_GE(text.width(), f.NNList->fontMetrics().horizontalAdvance("NN Metric"));
}

TEST_F(ReadableWindowTest, LongestStatusTextsFitTheStatusLineAtTheStartSize) {
    TMainForm& f = *Form;
    // A run on ORL ("100/50": every person taught) with rejections, under the longest label;
    // the verdict of a selected image; the hint of a classifier that does not fit.
    RecognitionCounts own;
    // Filled in by hand, with no run behind them, so the figures have to agree with each other:
    // the 10 counted as both misclassified and rejected fit within the 13 and within the 20.
    own.Tested = own.AuthorizedTested = 200;
    own.Misclassified = 13;
    own.Rejected = own.AuthorizedRejected = 20;
    own.MisclassifiedRejected = 10;
    const std::string texts[] = {
        RecognitionSummary("(NPCA + Metric)", own),
        "Sample s40/10.pgm recognized as s40, maximum response 0.95, CORRECT, ACCEPTED, uncertainty = 0.12",
        "Cannot recognize with MLP: 10304 inputs, 40 outputs for 10304 values, 41 classes; press Init NN",
    };
    f.srSB->click();   // the status bar as after any command: no progress bar
    for (const std::string& text : texts) {
        f.SetStatus(text);
        Pump();
        // Shows that StatusText returns the text unshortened, so the width measured next is that
        // of the whole text.
        EXPECT_EQ(f.StatusText().toStdString(), text);
        EXPECT_LE(f.StatusLine->fontMetrics().horizontalAdvance(f.StatusText()), f.StatusLine->contentsRect().width())
            << text << " window " << f.width() << " scale " << f.GeometryScale << " bar " << f.statusBar()->width();
    }
}

TEST_F(ReadableWindowTest, MatchResultsAreWholeWithAHorizontalScrollBar) {
    TMainForm& f = *Form;
    f.InitNN->click();
    f.LearnLoops->setEditText("3");
    f.LearnAll->click();
    ClickNode(f, W().Tree.TestNode);
    // Shift counts as held for this one click only; it is released before the drags below, which
    // would otherwise run under it too.
    Hold(f, Qt::ShiftModifier);
    f.RecognizeAllButton->click();
    Hold(f, Qt::NoModifier);
    Pump();
    // The user narrows the tree with the splitter.
    const int edge = f.FaceTree->x() + f.FaceTree->width();
    DragOnSheet(f, edge + 1, Qt::NoButton);
    DragOnSheet(f, f.FaceTree->x() + 120, Qt::LeftButton);
    ASSERT_EQ(f.FaceTree->width(), 120);
    Pump();
    QTreeWidgetItem* match = f.FaceTree->topLevelItem(3);
    ASSERT_EQ(match->text(0), "match");
    ASSERT_GT(match->childCount(), 0);
    int widest = 0;
    for (int i = 0; i < match->childCount(); ++i) {
        const QString text = match->child(i)->text(0);
        // A result sits one level below "match", so its row needs at least one indentation step
        // besides its text.
        widest = std::max(widest, f.FaceTree->fontMetrics().horizontalAdvance(text) + f.FaceTree->indentation());
    }
    // If the results fitted, no scroll bar would be needed and the checks below would say nothing
    // about long ones.
    ASSERT_GT(widest, f.FaceTree->viewport()->width()) << "the fixture's results should be wider than the tree";
    EXPECT_GE(f.FaceTree->header()->sectionSize(0), widest);
    EXPECT_EQ(f.FaceTree->textElideMode(), Qt::ElideNone);
    EXPECT_TRUE(f.FaceTree->horizontalScrollBar()->isVisible());
    // A visible bar could still have nothing to scroll; a maximum above 0 means part of the
    // content lies outside the view.
    EXPECT_GT(f.FaceTree->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ReadableWindowTest, ViewsKeepAUsableWidthAfterShiftWideningAndPlainShrinking) {
    TMainForm& f = *Form;
    const int width = f.width();
    Hold(f, Qt::ShiftModifier);
    // Widened by 400 under Shift and shrunk by the same 400 without it, so the window ends at its
    // starting width having been resized under two different modifiers.
    f.resize(width + 400, f.height());
    Pump();
    Hold(f, Qt::NoModifier);
    f.resize(width, f.height());
    Pump();
    EXPECT_GE(f.ViewSheet->width(), f.Scaled(128));
    EXPECT_GE(f.FaceTree->width(), 32);
    // Tree and views still share the sheet's width without overlapping.
    EXPECT_GE(f.ViewSheet->x(), f.FaceTree->x() + f.FaceTree->width());
    EXPECT_LE(f.ViewSheet->x() + f.ViewSheet->width(), f.FaceSheet->width());
    // The splitter cannot squeeze the views either.
    const QRect tree = f.FaceTree->geometry(), view = f.ViewSheet->geometry();
    const int edge = tree.x() + tree.width();
    DragOnSheet(f, edge + 1, Qt::NoButton);
    DragOnSheet(f, edge + 200, Qt::LeftButton);
    // The drag asks for 200 pixels more tree, and the geometry must stay exactly as it was: the
    // move is refused, not carried out part of the way.
    EXPECT_EQ(f.FaceTree->geometry(), tree);
    EXPECT_EQ(f.ViewSheet->geometry(), view);
}

TEST_F(ReadableWindowTest, ClicksDuringLearnAllAreNotRunAfterwards) {
    TMainForm& f = *Form;
    f.InitNN->click();
    // Selects something to recognise, so that a posted click that did run would leave a Tested
    // count above 0.
    ClickNode(f, W().Tree.TestNode);
    f.LearnLoops->setEditText("20");
    // Each flag starts at the opposite of what is expected, so the test also fails if the timer
    // never fires.
    bool recognizeEnabled = true, menusEnabled = true, busyCursor = false;
    // Nothing handles events between here and the LearnAll click, so the timer fires when the
    // running command handles them and sees the window in its busy state.
    QTimer::singleShot(0, &f, [&] {
        recognizeEnabled = f.RecognizeAllButton->isEnabled();
        menusEnabled = f.menuBar()->isEnabled();
        busyCursor = QApplication::overrideCursor() != nullptr &&
                     QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    });
    PostClick(f.RecognizeAllButton);
    f.LearnAll->click();
    // Delivers whatever is still queued: a click merely put off until after training would run
    // here and change both the status text and the Tested count.
    Pump();
    EXPECT_TRUE(f.StatusText().startsWith("Done in ")) << f.StatusText().toStdString();
    EXPECT_EQ(W().Counts().Tested, 0);
    EXPECT_FALSE(recognizeEnabled);
    EXPECT_FALSE(menusEnabled);
    EXPECT_TRUE(busyCursor);
    // Afterwards the window is itself again.
    EXPECT_TRUE(f.RecognizeAllButton->isEnabled());
    EXPECT_TRUE(f.menuBar()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The same button with the same selection now works, so the count of 0 above came from the
    // swallowed click and not from a missing precondition.
    f.RecognizeAllButton->click();
    EXPECT_TRUE(f.StatusText().startsWith("(MLP) total err")) << f.StatusText().toStdString();
}

TEST_F(ReadableWindowTest, EscStopsLearnAllAfterTheLoopInHand) {
    TMainForm& f = *Form;
    f.InitNN->click();
    f.LearnLoops->setEditText("50");
    // Queued before the command starts, so it is met when training first handles events; the loop
    // in hand still finishes, hence "loop 1 of 50".
    QCoreApplication::postEvent(&f, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    f.LearnAll->click();
    EXPECT_EQ(f.StatusText(), "Stopped after loop 1 of 50");
    EXPECT_EQ(f.windowTitle(), "Zarvik");
    EXPECT_TRUE(f.LearnAll->isEnabled());
    // The next Learn All runs to its end: the stop was for that command only.
    f.LearnLoops->setEditText("2");
    f.LearnAll->click();
    EXPECT_TRUE(f.StatusText().startsWith("Done in ")) << f.StatusText().toStdString();
}

TEST_F(ReadableWindowTest, StatusHistoryKeepsTheLatestTexts) {
    // A fresh window's history starts with the credit line and the seed, not the start-up's texts.
    TMainForm fresh;
    ASSERT_EQ(fresh.StatusHistory().size(), 2);
    EXPECT_TRUE(fresh.StatusHistory().front().startsWith("Experimental-research complex 'Zarvik'"));
    EXPECT_TRUE(fresh.StatusHistory().back().startsWith("Random seed ")) << fresh.StatusHistory().back().toStdString();

    TMainForm& f = *Form;
    f.SetStatus("first");
    f.SetImageStatus("s1 - 1.pgm");
    for (int n = 1; n <= 3; ++n) f.SetStatus("Learning all loop " + std::to_string(n) + " ...");
    f.SetStatus("Done in 0 sec");
    QStringList history = f.StatusHistory();
    ASSERT_GE(history.size(), 3);
    // Six calls leave three entries: the image status is not recorded, and the three loop texts
    // collapse into the latest, loop 3.
    EXPECT_EQ(history.mid(history.size() - 3), (QStringList{"first", "Learning all loop 3 ...", "Done in 0 sec"}));
    for (int n = 0; n < TMainForm::StatusHistoryLength + 50; ++n) f.SetStatus("text " + std::to_string(n));
    history = f.StatusHistory();
    ASSERT_EQ(history.size(), TMainForm::StatusHistoryLength);
    // Texts 0 to StatusHistoryLength + 49 are set and the last StatusHistoryLength kept, so the
    // oldest is number 50. Texts differing only in their number are therefore not merged in
    // general, as the loop texts are.
    EXPECT_EQ(history.front(), "text 50");
    EXPECT_EQ(history.back(), "text " + QString::number(TMainForm::StatusHistoryLength + 49));
}

TEST(GuideWindow, ShowsTheGuideWhenNoBrowserOpensIt) {
    zarvik_test::TempDir dir("zarvik-gui-guide");
    std::filesystem::create_directories(dir.Path() / "Description");
    {
        // The inner block closes the file, and so writes it out, before the form looks for it.
        QFile page(QString::fromStdString((dir.Path() / "Description" / "Description.htm").string()));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body><h1>Zarvik user guide</h1><p>Open a face database.</p></body></html>");
    }
    TMainForm form(QString::fromStdString(dir.Str()));
    QString asked;
    bool browserOpens = true;
    // Stands in for the real browser. Its result says whether the page was shown, and browserOpens
    // is captured by reference, so one handler serves both halves of the test.
    form.OpenInBrowser = [&](const QString& path) {
        asked = path;
        return browserOpens;
    };
    form.DescriptionClick();
    EXPECT_TRUE(asked.endsWith("/Description/Description.htm")) << asked.toStdString();
    EXPECT_EQ(form.GuideWindow, nullptr);   // the browser showed it

    browserOpens = false;
    form.DescriptionClick();
    ASSERT_NE(form.GuideWindow, nullptr);
    EXPECT_TRUE(form.GuideWindow->isVisible());
    auto* browser = form.GuideWindow->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains("Zarvik user guide")) << browser->toPlainText().toStdString();
}

TEST(GuideWindow, MissingPageShowsNothing) {
    zarvik_test::TempDir dir("zarvik-gui-noguide");
    TMainForm form(QString::fromStdString(dir.Str()));
    bool asked = false;
    form.OpenInBrowser = [&](const QString&) {
        asked = true;
        // This answer opens the guide window in the test above, so here its absence is due to the
        // missing page alone.
        return false;
    };
    form.DescriptionClick();
    EXPECT_FALSE(asked);
    EXPECT_EQ(form.GuideWindow, nullptr);
}

TEST_F(ReadableWindowTest, UnknownImageDialogOffersFaceImagesFirst) {
    // The caller owns the dialog. As a local it is destroyed before TearDown destroys the form, so
    // it never outlives the window that made it.
    std::unique_ptr<QFileDialog> dialog(Form->MakeUnknownImageDialog());
    const QStringList filters = dialog->nameFilters();
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters[0], "Face images (*.pgm *.bmp)");
    EXPECT_TRUE(filters.contains("Bitmap file (*.bmp)"));
    EXPECT_TRUE(filters.contains("Normalized bitmap file (*HB0_0*.bmp)"));
    EXPECT_EQ(dialog->selectedNameFilter(), filters[0]);
}

}  // namespace
