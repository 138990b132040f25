// The research tools of the window: the learning curve drawn while Learn All runs, the
// acceptance curve and the confusion picture after a recognition run, saved networks and
// results from the File menu.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include <QMenuBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabWidget>
#include <memory>

#include "gui_support.h"
#include "view/confusion_view.h"
#include "view/research_tools.h"

using namespace gui_test;

namespace {

// Checks the research dock at two levels. Plain tests feed hand-made counts and records to the
// drawing and caption functions, while the fixture's tests drive a real window over a small
// database through its buttons and menu actions. In those, a network is initialised and trained
// before a node is selected and recognised, and the dock's series, captions and confusion picture
// are read afterwards. Here a count of 2 against a largest of 4 gives 255 * (1 - 2/4) = 127.5,
// seen as 127.
TEST(ConfusionImage, GreyLevelsFollowTheCounts) {
    ConfusionMatrix m;
    m.ClassCount = 2;
    m.Counts = {{4, 0}, {2, 2}};
    m.Rejected = {0, 0};
    const QFont font;
    const QImage image = DrawConfusion(m, {"s1", "s2"}, QSize(300, 240), font, QColor(240, 240, 240));
    ASSERT_EQ(image.size(), QSize(300, 240));
    // Laid out again from the same size, class count and font as the picture, so that the centres
    // sampled below fall inside the drawn cells.
    const ConfusionGeometry g = LayoutConfusion(QSize(300, 240), 2, ConfusionText{QFontMetrics(font).horizontalAdvance("rejected"),
                                                                                   QFontMetrics(font).height(),
                                                                                   QFontMetrics(font).horizontalAdvance("4")});
    auto at = [&](int row, int column) { return image.pixelColor(g.Cell(row, column).center()); };
    EXPECT_EQ(at(0, 0), QColor(0, 0, 0));          // the largest count: black
    EXPECT_EQ(at(0, 1), QColor(255, 255, 255));    // none: white
    EXPECT_EQ(at(1, 0), QColor(127, 127, 127));    // half of the largest
    // A matrix without classes gives a null image, not a blank one of the requested size.
    EXPECT_TRUE(DrawConfusion(ConfusionMatrix{}, {}, QSize(300, 240), font, Qt::white).isNull());
}

class ResearchToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = ShownWindow();
        OpenSmallDatabase(*Form, Db, 4, 6);
        Dock = Form->findChild<TResearchDock*>("ResearchDock");
        // A fatal failure in SetUp keeps the test body from running, so the tests use Dock without
        // checking it again.
        ASSERT_NE(Dock, nullptr);
    }
    void TearDown() override { Form.reset(); }

    QAction* MenuAction(const QString& name) { return Form->findChild<QAction*>(name); }

    zarvik_test::TempDir Db{"zarvik-gui-research"};
    std::unique_ptr<TMainForm> Form;
    // Found among the window's children and owned by it, so the pointer is no longer valid once
    // Form is reset.
    TResearchDock* Dock = nullptr;
};

TEST_F(ResearchToolsTest, MenusAndPagesAreThere) {
    for (const char* name : {"MenuSaveNetwork", "MenuLoadNetwork", "MenuSaveResults", "MenuResearchTools"})
        EXPECT_NE(MenuAction(name), nullptr) << name;
    EXPECT_EQ(MenuAction("MenuSaveNetwork")->text(), "Save Network...");
    const QStringList pages = {"curves", "acceptance", "confusion", "verification", "scores", "identification", "persons"};
    // The count is asserted first, so the loop never asks for a tab that does not exist.
    ASSERT_EQ(Dock->Pages()->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i) EXPECT_EQ(Dock->Pages()->tabText(i), pages[i]);
    EXPECT_FALSE(Dock->isVisible());
    MenuAction("MenuResearchTools")->trigger();
    Pump();
    EXPECT_TRUE(Dock->isVisible());
}

TEST_F(ResearchToolsTest, LearningCurveIsDrawnWhileLearningOnlyWhenRecorded) {
    MenuAction("MenuResearchTools")->trigger();
    Form->InitNN->click();
    Form->LearnLoops->setEditText("10");
    Form->LearnAll->click();
    EXPECT_EQ(Dock->TrainingSeries()->count(), 0);   // nothing recorded unless asked

    // Recording is switched on only for the second run; the loop count of 10 is still in the box,
    // and the point for loop 0 makes it 11 points.
    Dock->RecordBox()->click();
    Form->InitNN->click();
    Form->LearnAll->click();
    EXPECT_TRUE(Form->StatusText().startsWith("Done in ")) << Form->StatusText().toStdString();
    // Loops 0..10, every loop for so short a run.
    ASSERT_EQ(Dock->TrainingSeries()->count(), 11);
    EXPECT_EQ(Dock->TestSeries()->count(), 11);
    EXPECT_EQ(Dock->TrainingSeries()->at(10).x(), 10.0);
    // The last point must lie below the first, so the curve has to fall over the run and not
    // merely have the right length.
    EXPECT_LT(Dock->TrainingSeries()->at(10).y(), Dock->TrainingSeries()->at(0).y());
}

TEST_F(ResearchToolsTest, RecognitionRunFillsAcceptanceAndConfusion) {
    EXPECT_EQ(Dock->AcceptanceText()->text().toStdString(),
              "No classifier run yet: select a node and press Recognize all");
    Form->InitNN->click();
    Form->LearnLoops->setEditText("5");
    Form->LearnAll->click();
    // The node is selected after training and before the button is pressed, since recognition runs
    // over the selected node.
    ClickNode(*Form, Form->Bench().Tree.TestNode);
    Form->RecognizeAllButton->click();
    ASSERT_TRUE(Form->StatusText().startsWith("(MLP) total err")) << Form->StatusText().toStdString();
    EXPECT_TRUE(Dock->AcceptanceText()->text().startsWith("Acceptance EER "))
        << Dock->AcceptanceText()->text().toStdString();
    EXPECT_TRUE(Dock->AcceptanceText()->text().contains("threshold 1: FAR"));
    EXPECT_GT(Dock->FarSeries()->count(), 2);
    EXPECT_EQ(Dock->CurrentMarker()->count(), 2);
    EXPECT_TRUE(Dock->ConfusionPicture()->HasMatrix());
}

// Strangers only (a split that tests no taught person): there is no false-reject rate and so
// no equal-error rate; the caption says so rather than showing 0.
TEST(AcceptanceCaptionText, WithoutTaughtPersonsTheRatesOverThemAreNotShown) {
    // Authorized is left unset, so all three records count as strangers. Their uncertainties are
    // 0, 0.2 and 0.4, all under the threshold of 1, so each is accepted and FAR is 100%.
    RecognitionRecords records(3);
    for (int i = 0; i < 3; ++i) {
        records[static_cast<std::size_t>(i)].Classifier = true;
        records[static_cast<std::size_t>(i)].Class = i;
        records[static_cast<std::size_t>(i)].Uncertainty = 0.2f * static_cast<float>(i);
    }
    const AcceptanceCurve curve = ComputeAcceptanceCurve(records);
    EXPECT_FALSE(curve.HasEer);
    EXPECT_EQ(AcceptanceCaption(curve, AcceptanceAt(records, 1.0f)),
              "Acceptance EER n/a (no taught person tested); threshold 1: FAR 100.0%, FRR n/a");
    // One taught person beside two strangers gives both error rates something to be computed over,
    // so an equal-error rate exists.
    records[0].Authorized = true;
    const AcceptanceCurve taught = ComputeAcceptanceCurve(records);
    ASSERT_TRUE(taught.HasEer);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(AcceptanceCaption(taught, AcceptanceAt(records, 1.0f)).rfind("Acceptance EER ", 0), 0u);
}

TEST_F(ResearchToolsTest, SavingResultsBeforeAnyRunIsRefused) {
    // Nothing here would close a modal file dialog, so the refusal has to come before one is
    // opened.
    MenuAction("MenuSaveResults")->trigger();
    EXPECT_EQ(Form->StatusText().toStdString(), "No recognition results to save: select a node and press Recognize all");
}

}  // namespace
