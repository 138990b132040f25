// The demonstration window on screen (offscreen platform): Demo > Start, the set-up on
// showing, the buttons and title through a training and a slide, closing and showing again
// (the panel put back), no database, slides that hold up at every zoom of the main window,
// Exit, the close box and Esc while the network learns, and the progress line.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <ostream>

#include "demo/demo_form.h"
#include "view/face_paint_box.h"
#include "view/face_view_painter.h"
#include "demo/start_demo_form.h"
#include "gui_support.h"

using namespace gui_test;

namespace {

class DemoFormTest : public ::testing::Test {
protected:
    void Make(bool withDatabase = true) {
        if (withDatabase) WriteFaceDb(Exe / "orl_faces", 3, 4);
        Form = std::make_unique<TMainForm>(QString::fromStdString(Exe.Str()));
        Hold(*Form, Qt::NoModifier);
        Form->ButtonSource = [] { return Qt::MouseButtons(Qt::NoButton); };
        Form->LearnLoops->setEditText("2");
        Demo = Form->DemoForm;
        Demo->ShowError = [this](const QString& text) { Errors << text; };
        Form->show();
        Pump();
    }
    void Choose(int demo) { Form->StartDemoForm->ChooseDemoGroup->button(demo)->setChecked(true); }
    void ShowDemo() {
        Demo->showMaximized();
        Pump(10);
    }
    QRgb CanvasPixel(int x, int y) const { return Demo->DemoPaintBox->Canvas.pixel(x, y); }
    // Something other than the button face in the paint box between rows y0 and y1, x < 400.
    bool Inked(int y0, int y1) const {
        const QRgb face = Demo->palette().color(QPalette::Button).rgb();
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 400; ++x)
                if (CanvasPixel(x, y) != face) return true;
        return false;
    }

    zarvik_test::TempDir Exe{"zarvik-demo-form"};
    std::unique_ptr<TMainForm> Form;
    TDemoForm* Demo = nullptr;
    QStringList Errors;
};

TEST_F(DemoFormTest, StartDemoDialogShowsItsControlsAndTheNote) {
    Make(false);
    EXPECT_TRUE(Form->Start->isEnabled());
    TStartDemoForm& d = *Form->StartDemoForm;
    EXPECT_EQ(d.windowTitle(), "Start Demo");
    EXPECT_EQ(d.ChooseDemoGroup->checkedId(), 2);
    EXPECT_EQ(d.ChooseDemoGroup->button(3)->text(), "Access Control by Face Recognition (Multilayer Perceptron)");
    EXPECT_FALSE(d.NoTraining->isEnabled());
    EXPECT_EQ(d.SlidePeriod->text(), "3");
    EXPECT_EQ(d.Ticks->text(), "20");
    EXPECT_TRUE(d.Memo1->isReadOnly());
    EXPECT_TRUE(d.Memo1->toPlainText().startsWith("Note:\nORL base (http"));
    EXPECT_TRUE(d.Memo1->toPlainText().contains("'/orl_faces' in same directory with this program ('zarvik')"));
}

TEST_F(DemoFormTest, TrainingThenASlideAsTheUserSeesThem) {
    Make();
    Choose(2);
    ShowDemo();
    ASSERT_TRUE(Demo->Engine.Activated);
    EXPECT_EQ(Demo->TitleLabel->text(), "Face Recognition Using Neural Network (Multilayer Perceptron)");
    EXPECT_EQ(Form->NNList->currentText(), "MLP");
    EXPECT_EQ(Form->TrainingPercent->currentText(), "100/50");
    EXPECT_EQ(Demo->TrainNextButton->text(), "Train Network");
    EXPECT_EQ(Demo->StartStopButton->text(), "Start Slideshow");
    // The description page: its first line at (0, 40).
    const QRgb face = Demo->palette().color(QPalette::Button).rgb();
    auto inked = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 300; ++x)
                if (CanvasPixel(x, y) != face) return true;
        return false;
    };
    EXPECT_TRUE(inked(40, 70));
    EXPECT_FALSE(inked(300, 330));

    Demo->TrainNextButton->click();
    Pump();
    EXPECT_EQ(Demo->TrainNextButton->text(), "Recognize");
    EXPECT_TRUE(Demo->TitleLabel->text().startsWith(
        "Face Recognition Using Neural Network (Multilayer Perceptron)\nRecognition Error on test set "))
        << Demo->TitleLabel->text().toStdString();
    EXPECT_TRUE(inked(0, 30));    // the summary's first line
    EXPECT_FALSE(inked(300, 330));

    Demo->TrainNextButton->click();
    Pump();
    ASSERT_GE(Demo->Engine.SlideClass, 0);
    // The green band behind the training row, and the verdict band's colour.
    EXPECT_EQ(CanvasPixel(1590, 100), qRgb(0, 128, 0));
    const QRgb verdict = CanvasPixel(1590, 400);
    EXPECT_TRUE(verdict == qRgb(0, 128, 0) || verdict == qRgb(255, 0, 0) || verdict == qRgb(255, 255, 0));
    // The main window shows the slide's image and its output chart.
    EXPECT_EQ(Form->ViewTabs->currentIndex(), 7);
    EXPECT_EQ(Form->Bench().CurrentClass, Demo->Engine.SlideClass);
}

TEST_F(DemoFormTest, ClosingAndShowingAgainRepeatsTheSetUp) {
    Make();
    Choose(2);
    ShowDemo();
    Demo->TrainNextButton->click();
    Pump();
    Demo->Exit->click();
    Pump();
    EXPECT_FALSE(Demo->isVisible());
    EXPECT_FALSE(Demo->Engine.Activated);
    Choose(0);
    Form->SetStatus("");
    ShowDemo();
    EXPECT_EQ(Demo->TitleLabel->text(), "Face Image Dimensionality Reduction using Recirculation Neural Network");
    EXPECT_EQ(Demo->TrainNextButton->text(), "Train Network");
    EXPECT_FALSE(Demo->Engine.Trained);
    EXPECT_EQ(Form->NNList->currentText(), "NPCA");
    EXPECT_EQ(Form->NNMethod->checkedButton()->text(), "NPCA + Metric");
    EXPECT_EQ(Form->Bench().FaceDB.ClassCount, 3);   // opened anew
}

TEST_F(DemoFormTest, WithoutADatabaseTheErrorBoxThenTheFirstStepClosesTheWindow) {
    Make(false);
    ShowDemo();
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].startsWith("ORL database not found in current path or no face database loaded."));
    EXPECT_TRUE(Demo->isVisible());
    Demo->TrainNextButton->click();
    Pump();
    EXPECT_FALSE(Demo->isVisible());
}

TEST_F(DemoFormTest, SlideShowStartsAtActivationAndStopsWhenClosed) {
    Make();
    Form->StartDemoForm->SlideShow->setChecked(true);
    Form->StartDemoForm->SlidePeriod->setText("1");
    Choose(3);
    ShowDemo();
    EXPECT_EQ(Form->NNRejectRateEdit->text(), "0.05");
    EXPECT_EQ(Demo->StartStopButton->text(), "Stop Slideshow");
    EXPECT_FALSE(Demo->TrainNextButton->isEnabled());
    EXPECT_TRUE(Demo->Engine.Trained);   // the first tick trained
    EXPECT_TRUE(Demo->SlideTimer->isActive());
    EXPECT_EQ(Demo->SlideTimer->interval(), 10000);
    Demo->close();
    Pump();
    EXPECT_FALSE(Demo->SlideTimer->isActive());
}

TEST_F(DemoFormTest, ExitWhileTheNetworkLearnsStopsTheTraining) {
    Make();
    Form->LearnLoops->setEditText("100000");
    Choose(2);
    ShowDemo();
    // Exit is pressed while the loops run (the window handles events between loops).
    QTimer::singleShot(0, Demo, [this] { Demo->Exit->click(); });
    Demo->TrainNextButton->click();
    Pump();
    EXPECT_FALSE(Demo->isVisible());
    EXPECT_TRUE(Form->StatusText().startsWith("Stopped after loop")) << Form->StatusText().toStdString();
    EXPECT_FALSE(Demo->Engine.SummaryPending);
    EXPECT_TRUE(Form->isEnabled());
    EXPECT_TRUE(Form->Bench().MLP.StoppedAfterLoop > 0);
}

// ---- Slides that hold up at every zoom of the main window ----

struct LayoutCase {
    const char* Name;
    int Demo;
    int Zoom;        // the main window's zoom item: "1", "2", "4", "8", "16"
    bool Orl;        // on the real ORL database (skipped without it), else on 4 x 4 faces
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.Name; }
class DemoLayoutTest : public DemoFormTest, public ::testing::WithParamInterface<LayoutCase> {};

// Every text (measured with the font it is drawn with) and every picture of a slide lies on
// the 1600 x 1600 slide, and none covers another. The faces are drawn at zoom 2: the band
// behind the training row shows between two faces.
TEST_P(DemoLayoutTest, NoTextOrPictureOverlapsAnotherOrLeavesTheSlide) {
    const LayoutCase& c = GetParam();
    if (c.Orl) {
        ZARVIK_REQUIRE_ORL();
        std::filesystem::create_directory_symlink(zarvik_test::OrlDir(), Exe / "orl_faces");
    } else {
        WriteFaceDb(Exe / "orl_faces", 4, 4);
    }
    Make(false);
    ChooseItem(Form->dbDrawScale, c.Zoom);
    ASSERT_EQ(Form->Bench().FaceDB.DrawScale, c.Zoom);
    Choose(c.Demo);
    ShowDemo();
    Demo->TrainNextButton->click();
    Pump();
    ASSERT_TRUE(Demo->Engine.Trained);
    const QImage device(1, 1, QImage::Format_RGB32);
    auto textBox = [&](const DrawOp& op) {
        const QFontMetrics metrics(TDemoForm::SlideFont(op.FontSize, op.Bold), &device);
        return metrics.boundingRect(QRect(op.X, op.Y, 4000, 400), Qt::AlignLeft | Qt::AlignTop,
                                    QString::fromLocal8Bit(op.Content.c_str()));
    };
    const QRect slideRect(0, 0, 1600, 1600);
    bool strangerSeen = false, ownSeen = false;
    for (int n = 0; n < 40 && !(n >= 6 && (c.Demo != 3 || (strangerSeen && ownSeen))); ++n) {
        Demo->TrainNextButton->click();
        Pump(1);
        ASSERT_GE(Demo->Engine.SlideClass, 0);
        const bool stranger = Form->Bench().FaceDB.Classes[Demo->Engine.SlideClass].Authorized == 0;
        (stranger ? strangerSeen : ownSeen) = true;
        std::vector<std::pair<QRect, std::string>> boxes;
        for (const DrawOp& op : Demo->Engine.SlideOps) {
            if (op.What == DrawOp::Fill) continue;
            const QRect box = op.What == DrawOp::Text ? textBox(op) : QRect(QPoint(op.X, op.Y), QPoint(op.X2 - 1, op.Y2 - 1));
            boxes.emplace_back(box, op.What == DrawOp::Text ? op.Content : "picture " + std::to_string(op.What));
        }
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_TRUE(slideRect.contains(boxes[i].first)) << boxes[i].second << " leaves the slide";
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(boxes[i].first.intersects(boxes[j].first)) << boxes[i].second << " / " << boxes[j].second;
        }
        if (HasFailure()) return;
        // The first face of the green band's row ends 92 pixels in; the band shows in the gap.
        if (c.Demo >= 1 && !stranger) {
            const QImage& slide = Demo->SlideBitmap;
            EXPECT_EQ(slide.pixel(93, 90), qRgb(0, 128, 0));
            const QColor face = slide.pixelColor(45, 90);
            EXPECT_TRUE(face.red() == face.green() && face.green() == face.blue()) << "a grey face pixel";
        }
    }
    if (c.Demo == 3) {
        EXPECT_TRUE(strangerSeen);
        EXPECT_TRUE(ownSeen);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zooms, DemoLayoutTest,
    ::testing::Values(LayoutCase{"ReductionZoom1", 0, 0, false}, LayoutCase{"ReductionZoom8", 0, 3, false},
                      LayoutCase{"LowDimensionalZoom2", 1, 1, false}, LayoutCase{"LowDimensionalZoom16", 1, 4, false},
                      LayoutCase{"PerceptronZoom4", 2, 2, false}, LayoutCase{"PerceptronZoom8", 2, 3, false},
                      LayoutCase{"AccessControlZoom1", 3, 0, false}, LayoutCase{"AccessControlZoom8", 3, 3, false},
                      LayoutCase{"AccessControlZoom16", 3, 4, false}, LayoutCase{"OrlReductionZoom8", 0, 3, true},
                      LayoutCase{"OrlLowDimensionalZoom8", 1, 3, true}, LayoutCase{"OrlPerceptronZoom8", 2, 3, true},
                      LayoutCase{"OrlAccessControlZoom8", 3, 3, true}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.Name); });

// ---- The page fits the window ----

struct FitCase {
    const char* Name;
    int Demo;
    int Width, Height;   // the window's
    bool Shrunk;         // the slides are larger than the room and shrink to fit
    bool Scrolls;        // a slide with the classifier's chart keeps its size and scrolls instead
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.Name; }
class DemoFitTest : public DemoFormTest, public ::testing::WithParamInterface<FitCase> {};

// A maximised 1600 x 1200 window has 1181 pixels of room. On 40 persons of ORL's size every
// page shows whole at its own size: the network's picture at the bottom is in sight, nothing
// scrolls, and the classifier's chart, labels and all, is the face view's own picture pixel
// for pixel. In a window of 1280 x 720 a slide is shrunk to fit, except one with the
// classifier's chart, whose labels would not read shrunk: that one scrolls.
TEST_P(DemoFitTest, EveryPageShowsWholeWithReadableBarLabels) {
    const FitCase& c = GetParam();
    WriteFaceDb(Exe / "orl_faces", 40, 2);
    // The network's picture, of the built ones' size, in a colour found nowhere else.
    const QColor netColour(201, 183, 161);
    std::filesystem::create_directory(Exe / "nnpic");
    for (const char* name : {"mlp.bmp", "npca.bmp"}) {
        QImage picture(760, 420, QImage::Format_RGB32);
        picture.fill(netColour);
        ASSERT_TRUE(picture.save(QString::fromStdString((Exe / "nnpic" / name).string()), "BMP"));
    }
    Make(false);
    Choose(c.Demo);
    Demo->show();
    Demo->resize(c.Width, c.Height);
    Pump(10);
    ASSERT_TRUE(Demo->Engine.Activated);
    QWidget* viewport = Demo->Scroll->viewport();
    auto netPictureInSight = [&] {
        // The bottom right corner of the picture, where the screen shows it.
        const QImage seen = viewport->grab().toImage();
        const double scale = Demo->DemoPaintBox->Scale;
        for (const DrawOp& op : Demo->Engine.SlideOps)
            if (op.What == DrawOp::NetPicture) {
                const QPoint corner(static_cast<int>((op.X2 - 2) * scale), static_cast<int>((op.Y2 - 2) * scale));
                return seen.rect().contains(corner) && seen.pixelColor(corner) == netColour;
            }
        return false;
    };
    for (int step = 0; step < 4; ++step) {
        Demo->TrainNextButton->click();
        Pump();
        const bool slide = Demo->Engine.SlideClass >= 0;
        const bool fits = !slide || !c.Scrolls;
        SCOPED_TRACE(step);
        EXPECT_EQ(Demo->Scroll->verticalScrollBar()->isVisible(), !fits);
        EXPECT_EQ(Demo->Scroll->horizontalScrollBar()->isVisible(), !fits && c.Width < 1600);
        if (!slide) continue;
        EXPECT_EQ(Demo->DemoPaintBox->Scale < 1.0, c.Shrunk);
        if (fits) {
            EXPECT_TRUE(netPictureInSight());
        }
        if (c.Demo < 2) continue;
        // The chart as the face view drew it, at its own size where it stands on the slide.
        const QImage seen = viewport->grab().toImage();
        const QImage& chart = Form->Painter().Picture.Bitmap;
        for (const DrawOp& op : Demo->Engine.SlideOps)
            if (op.What == DrawOp::Chart) {
                ASSERT_EQ(QSize(op.X2 - op.X, op.Y2 - op.Y), chart.size());
                if (!fits) continue;
                EXPECT_EQ(seen.copy(op.X, op.Y, chart.width(), chart.height()).convertToFormat(QImage::Format_RGB32),
                          chart.convertToFormat(QImage::Format_RGB32));
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, DemoFitTest,
                         ::testing::Values(FitCase{"Reduction1600", 0, 1600, 1181, false, false},
                                           FitCase{"LowDimensional1600", 1, 1600, 1181, false, false},
                                           FitCase{"Perceptron1600", 2, 1600, 1181, false, false},
                                           FitCase{"AccessControl1600", 3, 1600, 1181, false, false},
                                           FitCase{"Reduction1280", 0, 1280, 720, true, false},
                                           FitCase{"LowDimensional1280", 1, 1280, 720, true, false},
                                           FitCase{"Perceptron1280", 2, 1280, 720, false, true}),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.Name); });

// ---- Stopping a training ----

enum class StopBy { ExitButton, CloseBox, EscKey };
struct StopCase {
    const char* Name;
    StopBy How;
    bool StaysOpen;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.Name; }
class DemoStopTest : public DemoFormTest, public ::testing::WithParamInterface<StopCase> {};

// A training of 10,000 loops; during its first loop the user clicks Exit (through the main
// window's busy filter, as a real click goes), clicks the close box or presses Esc. The
// learning stops at the start of the second loop. (If the way out does not work, the test
// closes the window at loop 30, so that it ends quickly and fails.)
TEST_P(DemoStopTest, StopsTheTrainingAtItsNextLoop) {
    const StopCase& c = GetParam();
    Make();
    Form->LearnLoops->setEditText("10000");
    Choose(2);
    ShowDemo();
    CMLP1& mlp = Form->Bench().MLP;
    auto previous = mlp.TrainingProgressHook;
    mlp.TrainingProgressHook = [this, previous](int n, int total) {
        previous(n, total);
        if (n == 30) Demo->close();
    };
    QTimer::singleShot(0, Demo, [this, how = c.How] {
        switch (how) {
            case StopBy::ExitButton: ClickAt(Demo->Exit, Demo->Exit->rect().center()); break;
            case StopBy::CloseBox: Demo->close(); break;
            case StopBy::EscKey: Key(Demo->TrainNextButton, Qt::Key_Escape); break;
        }
    });
    Demo->TrainNextButton->click();
    Pump();
    EXPECT_EQ(mlp.StoppedAfterLoop, 1);
    EXPECT_EQ(Form->StatusText(), "Stopped after loop 1 of 10000");
    EXPECT_EQ(Demo->isVisible(), c.StaysOpen);
    EXPECT_FALSE(Demo->Engine.Trained);
    EXPECT_FALSE(Form->IsBusy());
    EXPECT_TRUE(Form->menuBar()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Ways, DemoStopTest,
                         ::testing::Values(StopCase{"Exit", StopBy::ExitButton, false},
                                           StopCase{"CloseBox", StopBy::CloseBox, false},
                                           StopCase{"Esc", StopBy::EscKey, true}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.Name); });

// After Esc the window agrees with itself: "Train Network", the description with a line that
// says the training stopped, no summary in the title; the next press trains and summarises.
TEST_F(DemoFormTest, AfterEscTheNextPressTrainsAndSummarises) {
    Make();
    Form->LearnLoops->setEditText("10000");
    Choose(2);
    ShowDemo();
    QTimer::singleShot(0, Demo, [this] { Key(Demo->TrainNextButton, Qt::Key_Escape); });
    Demo->TrainNextButton->click();
    Pump();
    ASSERT_TRUE(Demo->isVisible());
    EXPECT_EQ(Demo->TrainNextButton->text(), "Train Network");
    EXPECT_TRUE(Demo->TrainNextButton->isEnabled());
    EXPECT_TRUE(Demo->StartStopButton->isEnabled());
    EXPECT_EQ(Demo->TitleLabel->text(), "Face Recognition Using Neural Network (Multilayer Perceptron)");
    EXPECT_TRUE(Inked(0, 32));     // "Training stopped after loop 1 of 10000: ..."
    EXPECT_TRUE(Inked(40, 70));    // the description
    EXPECT_FALSE(Inked(300, 330));

    // While it trains again, the progress line stands alone: the longer note has gone.
    Form->LearnLoops->setEditText("2");
    const QRgb face = Demo->palette().color(QPalette::Button).rgb();
    bool noteLeft = false;
    CMLP1& mlp = Form->Bench().MLP;
    auto previous = mlp.TrainingProgressHook;
    mlp.TrainingProgressHook = [&, previous](int n, int total) {
        previous(n, total);
        for (int y = 0; y < 32; ++y)
            for (int x = 700; x < 1100; ++x) noteLeft = noteLeft || CanvasPixel(x, y) != face;
    };
    Demo->TrainNextButton->click();
    Pump();
    EXPECT_FALSE(noteLeft);
    EXPECT_EQ(Demo->TrainNextButton->text(), "Recognize");
    EXPECT_TRUE(Demo->TitleLabel->text().contains("\nRecognition Error on test set "));
    EXPECT_EQ(Form->Bench().MLP.StoppedAfterLoop, 0);
    Demo->TrainNextButton->click();
    Pump();
    EXPECT_GE(Demo->Engine.SlideClass, 0);
}

// ---- The main window as it was ----

TEST_F(DemoFormTest, ClosingPutsBackThePanelTheDemonstrationChanged) {
    Make();
    ChooseItem(Form->InputType, InputCosineTransform);
    ASSERT_EQ(Form->Ctl().InputType, InputCosineTransform);
    Choose(3);
    ShowDemo();
    EXPECT_EQ(Form->NNRejectRateEdit->text(), "0.05");
    EXPECT_EQ(Form->InputType->currentIndex(), InputRawImage);
    Demo->TrainNextButton->click();
    Pump();
    ClickAt(Demo->Exit, Demo->Exit->rect().center());
    Pump();
    ASSERT_FALSE(Demo->isVisible());
    EXPECT_EQ(Form->NNRejectRateEdit->text(), "1");
    EXPECT_FLOAT_EQ(Form->Bench().MLP.RejectThreshold, 1.0f);
    EXPECT_EQ(Form->InputType->currentIndex(), InputCosineTransform);
    EXPECT_EQ(Form->Bench().Input.InputTypeIndex, InputCosineTransform);
    EXPECT_EQ(Form->NNList->currentText(), "MLP");
    EXPECT_EQ(Form->NNMethod->checkedButton()->text(), "MLP");
}

// The slides select their images in the main window; once the window has closed, the main
// window's face view shows no chart of the last slide's image while its tree selects nothing.
TEST_F(DemoFormTest, AfterClosingTheFaceViewShowsNoSlideImageNobodySelected) {
    Make();
    Choose(2);
    ShowDemo();
    Demo->TrainNextButton->click();
    Pump();
    Demo->TrainNextButton->click();
    Pump();
    ASSERT_GE(Demo->Engine.SlideClass, 0);
    ASSERT_EQ(Form->ViewTabs->currentIndex(), 7);   // "nn output"
    Demo->Exit->click();
    ASSERT_TRUE(WaitUntil([&] { return !Demo->Engine.RestorePending; }));
    Pump();
    EXPECT_EQ(Form->FaceTree->currentItem(), nullptr);
    EXPECT_EQ(Form->Bench().CurrentImage, nullptr);
    // What the face view shows is its empty chart: the button face, no bar.
    const QImage shown = Form->FacePaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb face = Form->palette().color(QPalette::Button).rgb();
    int inked = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) inked += shown.pixel(x, y) != face;
    EXPECT_EQ(inked, 0);
}

// ---- The progress line ----

// A Learn All started in the main window while the demonstration window is open draws the
// progress line on it; with the window closed nothing is drawn there.
TEST_F(DemoFormTest, ProgressLineForALearnAllOfTheMainWindow) {
    Make();
    Form->LearnLoops->setEditText("3");
    Choose(2);
    ShowDemo();
    ASSERT_FALSE(Inked(0, 32));
    Form->LearnAll->click();
    Pump();
    EXPECT_TRUE(Form->StatusText().startsWith("Done in"));
    EXPECT_TRUE(Inked(0, 32));   // "Training cycle 3 of 3 ...    "

    Demo->close();
    Pump();
    Demo->DemoPaintBox->Canvas.fill(Demo->palette().color(QPalette::Button));
    Form->LearnAll->click();
    Pump();
    EXPECT_FALSE(Inked(0, 32));
}

}  // namespace
