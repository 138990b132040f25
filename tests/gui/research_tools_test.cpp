// The research tools of the window: the learning curve drawn while Learn All runs, the
// acceptance curve and the confusion picture after a recognition run, saved networks and
// results from the File menu.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineSeries>
#include <QMenuBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabWidget>
#include <memory>

#include "app/file_dialogs.h"
#include "gui_support.h"
#include "view/confusion_view.h"
#include "view/research_tools.h"

using namespace gui_test;

namespace {

TEST(ConfusionImage, GreyLevelsFollowTheCounts) {
    ConfusionMatrix m;
    m.ClassCount = 2;
    m.Counts = {{4, 0}, {2, 2}};
    m.Rejected = {0, 0};
    const QFont font;
    const QImage image = DrawConfusion(m, {"s1", "s2"}, QSize(300, 240), font, QColor(240, 240, 240));
    ASSERT_EQ(image.size(), QSize(300, 240));
    const ConfusionGeometry g = LayoutConfusion(QSize(300, 240), 2, ConfusionText{QFontMetrics(font).horizontalAdvance("rejected"),
                                                                                   QFontMetrics(font).height(),
                                                                                   QFontMetrics(font).horizontalAdvance("4")});
    auto at = [&](int row, int column) { return image.pixelColor(g.Cell(row, column).center()); };
    EXPECT_EQ(at(0, 0), QColor(0, 0, 0));          // the largest count: black
    EXPECT_EQ(at(0, 1), QColor(255, 255, 255));    // none: white
    EXPECT_EQ(at(1, 0), QColor(127, 127, 127));    // half of the largest
    EXPECT_TRUE(DrawConfusion(ConfusionMatrix{}, {}, QSize(300, 240), font, Qt::white).isNull());
}

class ResearchToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = ShownWindow();
        OpenSmallDatabase(*Form, Db, 4, 6);
        Dock = Form->findChild<TResearchDock*>("ResearchDock");
        ASSERT_NE(Dock, nullptr);
    }
    void TearDown() override { Form.reset(); }

    QAction* MenuAction(const QString& name) { return Form->findChild<QAction*>(name); }

    zarvik_test::TempDir Db{"zarvik-gui-research"};
    std::unique_ptr<TMainForm> Form;
    TResearchDock* Dock = nullptr;
};

TEST_F(ResearchToolsTest, MenusAndPagesAreThere) {
    for (const char* name : {"MenuSaveNetwork", "MenuLoadNetwork", "MenuSaveResults", "MenuResearchTools"})
        EXPECT_NE(MenuAction(name), nullptr) << name;
    EXPECT_EQ(MenuAction("MenuSaveNetwork")->text(), "Save Network...");
    const QStringList pages = {"curves", "acceptance", "confusion", "verification", "scores", "identification", "persons"};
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

    Dock->RecordBox()->click();
    Form->InitNN->click();
    Form->LearnAll->click();
    EXPECT_TRUE(Form->StatusText().startsWith("Done in ")) << Form->StatusText().toStdString();
    // Loops 0..10, every loop for so short a run.
    ASSERT_EQ(Dock->TrainingSeries()->count(), 11);
    EXPECT_EQ(Dock->TestSeries()->count(), 11);
    EXPECT_EQ(Dock->TrainingSeries()->at(10).x(), 10.0);
    EXPECT_LT(Dock->TrainingSeries()->at(10).y(), Dock->TrainingSeries()->at(0).y());
}

TEST_F(ResearchToolsTest, RecognitionRunFillsAcceptanceAndConfusion) {
    EXPECT_EQ(Dock->AcceptanceText()->text().toStdString(),
              "No classifier run yet: select a node and press Recognize all");
    Form->InitNN->click();
    Form->LearnLoops->setEditText("5");
    Form->LearnAll->click();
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
    records[0].Authorized = true;
    const AcceptanceCurve taught = ComputeAcceptanceCurve(records);
    ASSERT_TRUE(taught.HasEer);
    EXPECT_EQ(AcceptanceCaption(taught, AcceptanceAt(records, 1.0f)).rfind("Acceptance EER ", 0), 0u);
}

TEST_F(ResearchToolsTest, SavingResultsBeforeAnyRunIsRefused) {
    MenuAction("MenuSaveResults")->trigger();
    EXPECT_EQ(Form->StatusText().toStdString(), "No recognition results to save: select a node and press Recognize all");
}

// A name chosen without the suffix of its kind is saved with it, so that the file shows under
// the filter that loads it again: the saved network is offered by Load Network.
TEST_F(ResearchToolsTest, SavedNetworksAndResultsCarryTheirSuffix) {
    zarvik_test::TempDir out("zarvik-gui-suffix");
    Form->InitNN->click();
    Form->LearnLoops->setEditText("2");
    Form->LearnAll->click();
    ClickNode(*Form, Form->Bench().Tree.TestNode);
    Form->RecognizeAllButton->click();
    std::vector<FileDialogRequest> asked;
    QString answer;
    Form->FileDialogSource = [&](const FileDialogRequest& request) {
        asked.push_back(request);
        return QStringList{answer};
    };
    answer = QString::fromStdString((out / "mlp").string());
    MenuAction("MenuSaveNetwork")->trigger();
    const QString saved = QString::fromStdString((out / "mlp.zvn").string());
    EXPECT_EQ(Form->StatusText(), "Saved network to \"" + saved + "\"");
    EXPECT_TRUE(QFileInfo(saved).isFile());
    EXPECT_FALSE(QFileInfo(answer).exists());

    answer = QString();
    MenuAction("MenuLoadNetwork")->trigger();   // cancelled: only its filter is looked at
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].Save);
    EXPECT_FALSE(asked[1].Save);
    ASSERT_EQ(asked[1].Filters.size(), 1);
    EXPECT_TRUE(QDir(out.Str().c_str(), "*.zvn").entryList().contains("mlp.zvn"));
    EXPECT_EQ(asked[1].Filters[0], "Zarvik networks (*.zvn)");

    answer = QString::fromStdString((out / "run 1").string());
    MenuAction("MenuSaveResults")->trigger();
    EXPECT_TRUE(QFileInfo(QString::fromStdString((out / "run 1.csv").string())).isFile()) << Form->StatusText().toStdString();
}

struct SuffixCase {
    const char* Name;
    const char* Path;
    const char* Saved;
};
void PrintTo(const SuffixCase& c, std::ostream* os) { *os << c.Name; }
class SuffixTest : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(SuffixTest, IsAddedUnlessTheNameEndsWithIt) {
    EXPECT_EQ(WithSuffix(GetParam().Path, "zvn"), GetParam().Saved);
}

INSTANTIATE_TEST_SUITE_P(Names, SuffixTest,
                         ::testing::Values(SuffixCase{"Bare", "/d/net", "/d/net.zvn"},
                                           SuffixCase{"OtherSuffix", "/d/net.v2", "/d/net.v2.zvn"},
                                           SuffixCase{"Already", "/d/net.zvn", "/d/net.zvn"},
                                           SuffixCase{"OtherCase", "/d/NET.ZVN", "/d/NET.ZVN"},
                                           SuffixCase{"DirectoryWithTheSuffix", "/d.zvn/net", "/d.zvn/net.zvn"},
                                           SuffixCase{"Empty", "", ""}),
                         [](const ::testing::TestParamInfo<SuffixCase>& info) { return std::string(info.param.Name); });

}  // namespace
