// The demonstration window on screen (offscreen platform): Demo > Start, the set-up on
// showing, the buttons and title through a training and a slide, closing and showing again,
// no database, and Exit while the network learns.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "demo/demo_form.h"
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

}  // namespace
