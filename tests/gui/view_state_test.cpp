// What the face view shows as the network and the selection change: after learning the views
// show the network as learned for the selected image; clicking an image recognises and draws
// it again; with nothing selected no tab shows a face or a chart, and a database opened
// afterwards shows nothing of the one before. Small ORL-style database at 1/4 (23 x 28).
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <memory>

#include "gui_support.h"
#include "screen_pixels.h"
#include "view/face_paint_box.h"
#include "view/face_view_painter.h"

using namespace gui_test;

namespace {

constexpr int ChartBase = 150;   // bar charts: base line and pixels per unit

// Whether every pixel of image is `colour`.
bool AllPixels(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != colour) return false;
    return true;
}

// Bar i of a chart shows o: its far end is row trunc(150 - 150 o); the row just beyond it is
// background. Returns false (and says why) otherwise.
::testing::AssertionResult ShowsBar(const QImage& chart, int i, float o, QRgb background) {
    const int end = static_cast<int>(static_cast<float>(ChartBase) - static_cast<float>(ChartBase) * o);
    const int x = 10 * i + 15;
    if (end == ChartBase) return ::testing::AssertionSuccess();   // too small to show
    const int inside = end < ChartBase ? end : end - 1;
    const int beyond = end < ChartBase ? end - 1 : end;
    if (chart.pixel(x, inside) == background || chart.pixel(x, beyond) != background)
        return ::testing::AssertionFailure() << "bar " << i << " of " << o << " should end at row " << end;
    return ::testing::AssertionSuccess();
}

int GreyOf(float v, float scale) {
    const float level = v * scale + 127.0f;
    return level <= 0.0f ? 0 : level >= 255.0f ? 255 : static_cast<int>(level);
}

class ViewStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = ShownWindow();
        OpenSmallDatabase(*Form, Db, 4, 4, "5");
        Background = Form->palette().color(QPalette::Button).rgb();
    }
    void TearDown() override { Form.reset(); }

    Workbench& W() { return Form->Bench(); }
    const QImage& Picture() { return Form->Painter().Picture.Bitmap; }
    QImage Shown() { return Form->FacePaintBox->Rendered(); }
    FaceTreeNode* Sample(int c, int s) { return W().Tree.AllNode->Child(c)->Child(s); }
    void Select(int c, int s) { ClickNode(*Form, Sample(c, s)); }
    void Loops(const char* loops) { Form->LearnLoops->setEditText(loops); }
    // The picture and the box show nothing but the background.
    ::testing::AssertionResult Blank() {
        if (!AllPixels(Picture(), Background)) return ::testing::AssertionFailure() << "the picture shows something";
        if (!AllPixels(Shown(), Background)) return ::testing::AssertionFailure() << "the box shows something";
        return ::testing::AssertionSuccess();
    }

    zarvik_test::TempDir Db{"zarvik-gui-state"};
    std::unique_ptr<TMainForm> Form;
    QRgb Background = 0;
};

// ---- Views after learning ----

struct LearnedCase {
    const char* Name;
    int NetItem;         // NNList: 0 NPCA, 1 MLP
    int Tab;
    bool SelectedOnly;   // Learn Selected rather than Learn All
};
void PrintTo(const LearnedCase& c, std::ostream* os) { *os << c.Name; }

const LearnedCase LearnedCases[] = {
    {"OutputBarsAfterLearnAll", 1, TabNNOutput, false},
    {"OutputBarsAfterLearnSelected", 1, TabNNOutput, true},
    {"ReconstructionAfterLearnAll", 0, TabReconstruction, false},
    {"ReconstructionAfterLearnSelected", 0, TabReconstruction, true},
    {"ComponentsAfterLearnAll", 0, TabComponents, false},
};

class LearnedViews : public ViewStateTest, public ::testing::WithParamInterface<LearnedCase> {};

TEST_P(LearnedViews, ShowTheLearnedNetworkForTheSelectedImage) {
    const LearnedCase& param = GetParam();
    ChooseItem(Form->NNList, param.NetItem);
    Form->InitNN->click();
    Select(2, 1);
    Form->ViewTabs->setCurrentIndex(param.Tab);
    Loops("8");
    (param.SelectedOnly ? Form->LearnSelected : Form->LearnAll)->click();
    ASSERT_TRUE(Form->StatusText().startsWith(param.SelectedOnly ? "Done" : "Done in ")) << Form->StatusText().toStdString();
    const QImage shown = Shown();

    // What the learned network answers for the selected image, computed afresh.
    CMLP& net = param.NetItem == 0 ? static_cast<CMLP&>(W().NPCA) : static_cast<CMLP&>(W().MLP);
    net.SetInput(2, 1);
    net.Forward();
    int bars = 0;
    if (param.Tab == TabNNOutput) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_TRUE(ShowsBar(shown, c, net.Outputs[net.LastLayer][c], Background));
            bars += std::fabs(net.Outputs[net.LastLayer][c]) > 0.01f;
        }
        EXPECT_GT(bars, 0);
    } else if (param.Tab == TabComponents) {
        for (int i = 0; i < net.Sizes[1]; ++i) {
            EXPECT_TRUE(ShowsBar(shown, i, net.Outputs[1][i], Background));
            bars += std::fabs(net.Outputs[1][i]) > 0.01f;
        }
        EXPECT_GT(bars, 0);
    } else {
        // Reconstruction at (0, 0), the input at (23, 0), zoom 2.
        const float s = W().Input.ActiveInputScale;
        for (int i : {0, 100, 333, 643}) {
            const int x = i % 23, y = i / 23;
            const int r = GreyOf(net.Outputs[2][i], s), in = GreyOf(net.Outputs[0][i], s);
            EXPECT_EQ(shown.pixel(2 * x + 1, 2 * y + 1), qRgb(r, r, r)) << i;
            EXPECT_EQ(shown.pixel(2 * (23 + x) + 1, 2 * y + 1), qRgb(in, in, in)) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, LearnedViews, ::testing::ValuesIn(LearnedCases),
                         [](const ::testing::TestParamInfo<LearnedCase>& info) { return std::string(info.param.Name); });

// ---- Clicking an image again ----

struct ReclickCase {
    const char* Name;
    bool ViaAnotherNode;   // the test node first, then the image
};
void PrintTo(const ReclickCase& c, std::ostream* os) { *os << c.Name; }

const ReclickCase ReclickCases[] = {{"SameNode", false}, {"AfterAnotherNode", true}};

class Reclick : public ViewStateTest, public ::testing::WithParamInterface<ReclickCase> {};

TEST_P(Reclick, RecognisesAndDrawsTheImageAgain) {
    Form->InitNN->click();
    Loops("8");
    Form->LearnAll->click();
    Select(2, 1);
    Form->ViewTabs->setCurrentIndex(TabNNOutput);
    ASSERT_TRUE(Form->StatusText().startsWith("Sample s3/2.pgm recognized as")) << Form->StatusText().toStdString();
    // The mean errors run the classifier over every image: its outputs are another image's.
    Form->rmseSB->click();
    ASSERT_TRUE(Form->StatusText().startsWith("rmse(training)"));
    if (GetParam().ViaAnotherNode) ClickNode(*Form, W().Tree.TestNode);
    Select(2, 1);
    EXPECT_TRUE(Form->StatusText().startsWith("Sample s3/2.pgm recognized as")) << Form->StatusText().toStdString();
    const QImage shown = Shown();
    const CMLP1& mlp = W().MLP;
    EXPECT_EQ(mlp.CurClass, 2);
    EXPECT_EQ(mlp.CurSample, 1);
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(ShowsBar(shown, c, mlp.Outputs[mlp.LastLayer][c], Background));
}

INSTANTIATE_TEST_SUITE_P(Clicks, Reclick, ::testing::ValuesIn(ReclickCases),
                         [](const ::testing::TestParamInfo<ReclickCase>& info) { return std::string(info.param.Name); });

// ---- A busy window still paints ----

struct BusyCase {
    const char* Name;
    int Tab;
};
void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.Name; }

const BusyCase BusyCases[] = {{"Input", TabInput}, {"NNOutput", TabNNOutput}};

class BusyWindow : public ViewStateTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyWindow, ResizedWhileLearningShowsWhatWasLastDrawn) {
    Form->InitNN->click();
    Select(1, 3);
    Form->ViewTabs->setCurrentIndex(GetParam().Tab);
    const QImage before = Shown();
    const int draws = Form->Painter().ImageViewDraws;
    Loops("300");
    bool busy = false;
    QImage screen;
    int drawsWhileBusy = -1;
    QTimer::singleShot(0, Form.get(), [&] {
        busy = Form->IsBusy();
        Form->resize(Form->width() + 40, Form->height() + 30);
        Pump();
        screen = OnScreen(Form->FacePaintBox);
        drawsWhileBusy = Form->Painter().ImageViewDraws;
    });
    Form->LearnAll->click();
    ASSERT_TRUE(busy);
    ASSERT_FALSE(screen.isNull());
    // The views wait for the end of the run to read the network; the box shows its picture.
    EXPECT_EQ(drawsWhileBusy, draws);
    const QSize shownSize = Form->FacePaintBox->DrawSize();
    int differing = 0;
    for (int y = 0; y < shownSize.height(); ++y)
        for (int x = 0; x < shownSize.width(); ++x) differing += screen.pixel(x, y) != before.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Tabs, BusyWindow, ::testing::ValuesIn(BusyCases),
                         [](const ::testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.Name); });

// ---- Nothing stale, nothing foreign ----

struct TabCase {
    const char* Name;
    int Tab;
};
void PrintTo(const TabCase& c, std::ostream* os) { *os << c.Name; }

const TabCase ImageTabs[] = {
    {"Input", TabInput},           {"Reconstruction", TabReconstruction}, {"Components", TabComponents},
    {"FourierReIm", TabFourierReIm}, {"FourierModArg", TabFourierModArg},  {"NNOutput", TabNNOutput},
};

std::string TabName(const ::testing::TestParamInfo<TabCase>& info) { return info.param.Name; }

class NothingSelected : public ViewStateTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(NothingSelected, AfterLearnAllNoTabShowsAFaceOrAChart) {
    Form->InitNN->click();
    Loops("3");
    Form->LearnAll->click();   // repaints every view while "input" is shown
    ASSERT_EQ(W().CurrentImage, nullptr);
    Form->ViewTabs->setCurrentIndex(GetParam().Tab);
    EXPECT_TRUE(Blank());
}

INSTANTIATE_TEST_SUITE_P(Tabs, NothingSelected, ::testing::ValuesIn(ImageTabs), TabName);

struct DatabaseCase {
    const char* Name;
    int Tab;
    int NetItem;     // the network in use when the tab is shown: 0 NPCA, 1 MLP
    bool SameSize;   // another database of the same image size, else the same files at 1/2
};
void PrintTo(const DatabaseCase& c, std::ostream* os) { *os << c.Name; }

// The weights of a network that fits the new images are its own, not the database's: they
// are drawn, so the weight tabs take part only when the size changes.
const DatabaseCase DatabaseCases[] = {
    {"InputSameSize", TabInput, 1, true},
    {"ComponentsSameSize", TabComponents, 0, true},
    {"FourierReImSameSize", TabFourierReIm, 1, true},
    {"NNOutputSameSize", TabNNOutput, 1, true},
    {"InputOtherSize", TabInput, 1, false},
    {"ComponentsOtherSize", TabComponents, 0, false},
    {"InWeightsOtherSize", TabInWeights, 1, false},
    {"OutWeightsOtherSize", TabOutWeights, 0, false},
    {"FourierReImOtherSize", TabFourierReIm, 1, false},
    {"NNOutputOtherSize", TabNNOutput, 1, false},
};

class AnotherDatabase : public ViewStateTest, public ::testing::WithParamInterface<DatabaseCase> {};

TEST_P(AnotherDatabase, ShowsNothingOfTheDatabaseBefore) {
    const DatabaseCase& param = GetParam();
    // Both networks trained on the first database, the one in use last; its image on the tab.
    ChooseItem(Form->InputType, InputFourierSpectrum);
    for (int item : {1 - param.NetItem, param.NetItem}) {
        ChooseItem(Form->NNList, item);
        Form->InitNN->click();
        Loops("3");
        Form->LearnAll->click();
    }
    Select(1, 2);
    Form->ViewTabs->setCurrentIndex(param.Tab);
    ASSERT_FALSE(AllPixels(Picture(), Background)) << "the first database's view shows something";

    zarvik_test::TempDir other{"zarvik-gui-state2"};
    if (param.SameSize) {
        WriteFaceDb(other.Path(), 3, 4);
        W().OpenFaceDatabase(0, 2, other.Str());
    } else {
        W().OpenFaceDatabase(0, 1, Db.Str());   // the same files at 1/2: 46 x 56
    }
    Form->RefreshWidgets();
    ASSERT_EQ(W().FaceDB.Width, param.SameSize ? 23 : 46);
    Form->FacePaintBoxPaint();   // an ordinary repaint, as uncovering the window asks for
    EXPECT_TRUE(Blank());
}

INSTANTIATE_TEST_SUITE_P(Tabs, AnotherDatabase, ::testing::ValuesIn(DatabaseCases),
                         [](const ::testing::TestParamInfo<DatabaseCase>& info) { return std::string(info.param.Name); });

}  // namespace
