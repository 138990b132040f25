// The demonstration's engine without a window: presets per demonstration, the step states and
// captions, the pages' texts and positions, the access-control verdicts, the slide show's
// training cycles, and the cases without a database or without a test image.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "demo/demo_engine.h"
#include "fake_host.h"
#include "gui_support.h"
#include "workbench/workbench.h"

namespace {

using zarvik_test::TempDir;

class RecordingDemoHost : public DemoHost {
public:
    DemoSettings Now;
    std::vector<DrawList> PaintBoxDrawings;
    std::vector<DrawList> Slides;
    std::vector<std::string> LoadedPictures;
    std::vector<std::string> Errors;
    std::vector<int> FaceViewTabs;
    int Closes = 0;
    bool Visible = true;

    DemoSettings Settings() override { return Now; }
    void DrawOnPaintBox(const DrawList& ops) override { PaintBoxDrawings.push_back(ops); }
    void RenderSlide(const DrawList& ops) override { Slides.push_back(ops); }
    bool LoadNetPicture(const std::string& path) override {
        LoadedPictures.push_back(path);
        return false;
    }
    void ErrorBox(const std::string& text) override { Errors.push_back(text); }
    void CloseWindow() override { ++Closes; }
    void ShowFaceView(int tab) override { FaceViewTabs.push_back(tab); }
    bool WindowVisible() override { return Visible; }
};

// The texts of a drawing list, with their positions.
struct Placed {
    int X, Y;
    std::string Text;
    bool operator==(const Placed&) const = default;
};
std::vector<Placed> Texts(const DrawList& ops) {
    std::vector<Placed> out;
    for (const DrawOp& op : ops)
        if (op.What == DrawOp::Text) out.push_back({op.X, op.Y, op.Content});
    return out;
}
const DrawOp* TextAt(const DrawList& ops, int x, int y) {
    for (const DrawOp& op : ops)
        if (op.What == DrawOp::Text && op.X == x && op.Y == y) return &op;
    return nullptr;
}

class DemoEngineTest : public ::testing::Test {
protected:
    // persons x images ORL-style faces in <exe>/orl_faces; two learning loops keep it quick.
    void Make(int persons = 4, int images = 4) {
        gui_test::WriteFaceDb(Exe / "orl_faces", persons, images);
        Work = std::make_unique<Workbench>(Fake, Exe.Str());
        Work->Ctl.LearnLoops = "2";
        Work->LearnLoopsChange();
        Engine = std::make_unique<DemoEngine>(*Work, Demo);
    }
    void Activate(int demo) {
        Demo.Now.DemoIndex = demo;
        Engine->FormActivate();
    }
    int Trainings() const {
        return static_cast<int>(std::count_if(Fake.Statuses.begin(), Fake.Statuses.end(),
                                              [](const std::string& s) { return s.rfind("Done in", 0) == 0; }));
    }

    TempDir Exe{"zarvik-demo"};
    FakeHost Fake;
    RecordingDemoHost Demo;
    std::unique_ptr<Workbench> Work;
    std::unique_ptr<DemoEngine> Engine;
};

struct PresetCase {
    int Demo;
    const char* Network;   // NNList item
    int Method;
    int Split;
    const char* Picture;
    const char* RejectText;
};

class DemoPresetTest : public DemoEngineTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(DemoPresetTest, ActivationWritesThePresetsIntoTheMainWindow) {
    const PresetCase& c = GetParam();
    Make();
    Activate(c.Demo);
    EXPECT_EQ(std::string(NNListNames[Work->Ctl.NNList]), c.Network);
    EXPECT_EQ(Work->CurrentNet, c.Demo <= 1 ? static_cast<CMLP*>(&Work->NPCA) : static_cast<CMLP*>(&Work->MLP));
    EXPECT_EQ(Work->Ctl.NNMethod, c.Method);
    EXPECT_EQ(Work->MethodIndex, c.Method);
    EXPECT_EQ(Work->Ctl.TrainingPercent, c.Split);
    EXPECT_EQ(Work->Ctl.NNRejectRateEdit, c.RejectText);
    EXPECT_FLOAT_EQ(Work->MLP.RejectThreshold, c.Demo == 3 ? 0.05f : 1.0f);
    ASSERT_EQ(Demo.LoadedPictures.size(), 1u);
    EXPECT_EQ(Demo.LoadedPictures[0], Exe.Str() + "/nnpic/" + c.Picture);
    EXPECT_EQ(Engine->TitleCaption, DemoNames[c.Demo]);
    // Untrained: the description page, "Train Network", the timer off.
    EXPECT_FALSE(Engine->Trained);
    EXPECT_EQ(Engine->SlideClass, -1);
    EXPECT_EQ(Engine->TrainNextCaption, "Train Network");
    EXPECT_EQ(Engine->StartStopCaption, "Start Slideshow");
    EXPECT_FALSE(Engine->TimerEnabled);
    EXPECT_EQ(Work->FaceDB.ClassCount, 4);
    EXPECT_EQ(Work->FaceDB.Width, 46);   // scale "1/2"
}

INSTANTIATE_TEST_SUITE_P(Demos, DemoPresetTest,
                         ::testing::Values(PresetCase{0, "NPCA", MethodNpcaMetric, 2, "npca.bmp", "1"},
                                           PresetCase{1, "NPCA", MethodNpcaMetric, 2, "npca.bmp", "1"},
                                           PresetCase{2, "MLP", MethodMlp, 2, "mlp.bmp", "1"},
                                           PresetCase{3, "MLP", MethodMlp, 3, "mlp.bmp", "0.05"}));

TEST_F(DemoEngineTest, AccessControlKeepsARejectionThresholdTheUserChanged) {
    Make();
    Work->Ctl.NNRejectRateEdit = "0.2";
    Work->MLP.RejectThreshold = 0.7f;   // the box was not left yet: the threshold differs
    Activate(3);
    EXPECT_EQ(Work->Ctl.NNRejectRateEdit, "0.2");
    EXPECT_FLOAT_EQ(Work->MLP.RejectThreshold, 0.7f);
}

TEST_F(DemoEngineTest, StepsGoFromDescriptionToSummaryToSlides) {
    Make();
    Activate(2);
    // 4 persons x 4 images, "100/50": two training and two test images each.
    EXPECT_EQ(Engine->TrainCount, 8);
    EXPECT_EQ(Engine->TestCount, 8);
    const DrawList description = Engine->DemoPaintBoxPaint();
    EXPECT_EQ(Texts(description)[0], (Placed{0, 40, "Neural network with 2 layers"}));

    Engine->TrainNextButtonClick();
    EXPECT_TRUE(Engine->Trained);
    EXPECT_TRUE(Engine->SummaryPending);
    EXPECT_EQ(Engine->TrainNextCaption, "Recognize");
    EXPECT_EQ(Work->TestedCount, 8);   // the test images were recognised for the summary
    ASSERT_FALSE(Demo.PaintBoxDrawings.empty());
    const DrawList summary = Demo.PaintBoxDrawings.back();
    ASSERT_NE(TextAt(summary, 0, 0), nullptr);
    EXPECT_EQ(Engine->TitleCaption, std::string(DemoNames[2]) + "\n" + TextAt(summary, 0, 0)->Content);

    Engine->TrainNextButtonClick();
    EXPECT_GE(Engine->SlideClass, 0);
    EXPECT_FALSE(Engine->SummaryPending);   // the slide page cleared the summary
    EXPECT_EQ(Engine->TrainNextCaption, "Recognize");
    const SampleRecord& shown = Work->FaceDB.Classes[Engine->SlideClass].Samples[Engine->SlideSample];
    EXPECT_FALSE(shown.Training);
    EXPECT_EQ(Work->CurrentClass, Engine->SlideClass);
    EXPECT_EQ(Work->CurrentImage, Work->RawImages.Vectors[Engine->SlideClass][Engine->SlideSample]);
    // The paint box was cleared, then the slide copied.
    const DrawList page = Demo.PaintBoxDrawings.back();
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].What, DrawOp::Fill);
    EXPECT_EQ(page[1].What, DrawOp::Slide);
    // A repaint of a slide only copies it again.
    const DrawList again = Engine->DemoPaintBoxPaint();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].What, DrawOp::Slide);
    ASSERT_EQ(Demo.Slides.size(), 1u);
    EXPECT_EQ(Demo.FaceViewTabs.size(), 0u);   // the chart is copied while the slide renders
}

TEST_F(DemoEngineTest, ReconstructionSlideShowsTheImageItsReconstructionAndTheComponents) {
    Make();
    Activate(0);
    Engine->TrainNextButtonClick();
    EXPECT_EQ(Engine->TrainNextCaption, "Reconstruct");
    const std::vector<std::string> lines = Engine->SummaryLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Root Mean Square Error on Training Set ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "Training done in 0 min, 0 sec");
    Engine->TrainNextButtonClick();
    ASSERT_EQ(Demo.Slides.size(), 1u);
    const DrawList& slide = Demo.Slides[0];
    const SampleRecord& sample = Work->FaceDB.Classes[Engine->SlideClass].Samples[Engine->SlideSample];
    const std::string heading = std::string("Input Face Image from ") + (sample.Training ? "training" : "test") +
                                " set (image \"" + sample.Name + "\" from class \"" +
                                Work->FaceDB.Classes[Engine->SlideClass].Name + "\")";
    ASSERT_NE(TextAt(slide, 0, 0), nullptr);
    EXPECT_EQ(TextAt(slide, 0, 0)->Content, heading);
    ASSERT_NE(TextAt(slide, 0, 150), nullptr);
    EXPECT_EQ(TextAt(slide, 0, 150)->Content, "Compressed representation, output of 20 hidden units:");
    ASSERT_NE(TextAt(slide, 0, 350), nullptr);
    EXPECT_EQ(TextAt(slide, 0, 350)->Content.rfind("Reconstructed Face Image, root mean square error ", 0), 0u);
    // Face at (0, 35) and reconstruction at (0, 385), both 92 x 112 at zoom "2"; chart at (0, 120).
    std::vector<std::pair<DrawOp::Kind, int>> pictures;
    for (const DrawOp& op : slide)
        if (op.What != DrawOp::Text) pictures.push_back({op.What, op.Y});
    EXPECT_EQ(pictures, (std::vector<std::pair<DrawOp::Kind, int>>{
                            {DrawOp::Chart, 120}, {DrawOp::Face, 35}, {DrawOp::Reconstruction, 385}, {DrawOp::NetPicture, 600}}));
    for (const DrawOp& op : slide)
        if (op.What == DrawOp::Face) {
            EXPECT_EQ(op.X2 - op.X, 92);
        }
}

TEST_F(DemoEngineTest, NearestNeighbourSlideWithFewerThanTenTrainingImagesLeavesTilesEmpty) {
    Make(2, 4);   // four training images in all
    Activate(1);
    Engine->TrainNextButtonClick();
    EXPECT_EQ(Engine->SummaryLines().size(), 3u);
    Engine->TrainNextButtonClick();
    ASSERT_EQ(Demo.Slides.size(), 1u);
    const DrawList& slide = Demo.Slides[0];
    int tiles = 0;
    for (const DrawOp& op : slide)
        if (op.What == DrawOp::Fill && op.Y == 440) {
            EXPECT_EQ(op.X, 135 * tiles);
            EXPECT_EQ(op.X2, 135 * (tiles + 1));
            EXPECT_EQ(op.Y2, 570);
            const int cls = Work->CandidateList[tiles].Class;
            EXPECT_EQ(op.Color, cls == Engine->SlideClass ? demo_colors::Green : demo_colors::Red);
            ++tiles;
        }
    EXPECT_EQ(tiles, 4);
    const DrawOp* result = TextAt(slide, 0, 340);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->FontSize, 30);
    EXPECT_TRUE(result->Bold);
    EXPECT_EQ(result->Content,
              std::string("Recognition result: ") + (Engine->SlideCorrect ? "CORRECT" : "MISCLASSIFICATION"));
    EXPECT_EQ(Demo.FaceViewTabs, std::vector<int>{7});
    EXPECT_EQ(Work->OutputWinner, -1);
}

struct VerdictCase {
    bool Authorized, Rejected;
    const char* Text;
    DemoColor Color;
};
class AccessVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(AccessVerdictTest, TextAndColourFollowThePersonAndTheRejection) {
    const VerdictCase& c = GetParam();
    const DemoEngine::Verdict v = DemoEngine::AccessVerdict(c.Authorized, c.Rejected);
    EXPECT_STREQ(v.Text, c.Text);
    EXPECT_EQ(v.Color, c.Color);
}

INSTANTIATE_TEST_SUITE_P(
    FourCases, AccessVerdictTest,
    ::testing::Values(VerdictCase{true, true, "MISTAKE: Access Denied for Authorized Person", demo_colors::Yellow},
                      VerdictCase{true, false, "CORRECT: Access Allowed for Authorized Person", demo_colors::Green},
                      VerdictCase{false, true, "CORRECT: Access Denied for Unauthorized Person", demo_colors::Purple},
                      VerdictCase{false, false, "MISTAKE: Access Allowed for Unauthorized Person", demo_colors::Red}));

// On real slides of demonstration 3, with thresholds that reject everything or nothing.
TEST_F(DemoEngineTest, AccessControlSlidesCarryTheVerdictOfTheirImage) {
    Make(4, 4);
    Activate(3);
    Engine->TrainNextButtonClick();
    for (const float threshold : {-1.0f, 2.0f}) {
        Work->MLP.RejectThreshold = threshold;
        for (int i = 0; i < 6; ++i) {
            Engine->TrainNextButtonClick();
            const DrawList& slide = Demo.Slides.back();
            const bool authorized = Work->FaceDB.Classes[Engine->SlideClass].Authorized != 0;
            const bool rejected = threshold < 0.0f;
            const DemoEngine::Verdict v = DemoEngine::AccessVerdict(authorized, rejected);
            const DrawOp* text = TextAt(slide, 0, 530);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->Content, v.Text);
            const auto band = std::find_if(slide.begin(), slide.end(),
                                           [](const DrawOp& op) { return op.What == DrawOp::Fill && op.Y == 333; });
            ASSERT_NE(band, slide.end());
            EXPECT_EQ(band->Color, v.Color);
            EXPECT_EQ(band->Y2, 450);
            // "ACCESS DENIED" / "ACCESS PERMITED" at 40 pt beside the row of step 12.
            const auto access = std::find_if(slide.begin(), slide.end(), [](const DrawOp& op) {
                return op.What == DrawOp::Text && op.Y == 60 && op.FontSize == 40 && op.X >= 40;
            });
            ASSERT_NE(access, slide.end());
            EXPECT_EQ(access->Content, rejected ? "ACCESS DENIED" : "ACCESS PERMITED");
            EXPECT_EQ(access->Color, rejected ? demo_colors::Red : demo_colors::Green);
            if (!authorized) {
                const DrawOp* unauthorized = TextAt(slide, 10, 60);
                ASSERT_NE(unauthorized, nullptr);
                EXPECT_EQ(unauthorized->Content, "Unauthorized Person");
                EXPECT_EQ(unauthorized->Background, demo_colors::Green);
            }
        }
    }
}

struct DescriptionCase {
    const char* LayersCount;   // the panel's "Layers count" (hidden layers + output)
    std::vector<Placed> Lines;
};
class DescriptionPageTest : public DemoEngineTest, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(DescriptionPageTest, PerceptronLinesFollowTheLayerCount) {
    Make(4, 4);
    Work->Ctl.LayersCount = GetParam().LayersCount;
    Work->Ctl.Layer2Size = "12";
    Work->Ctl.Layer3Size = "7";
    Activate(2);
    std::vector<Placed> texts = Texts(Engine->DemoPaintBoxPaint());
    EXPECT_EQ(texts, GetParam().Lines);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, DescriptionPageTest,
    ::testing::Values(
        DescriptionCase{"2",
                        {{0, 40, "Neural network with 2 layers"},
                         {0, 80, "2576 units in input layer (equal to number of pixels)"},
                         {0, 120, "12 units in first layer"},
                         {0, 160, "4 units in output layer (equal to number of classes)"},
                         {0, 260, "8 images in training set, 8 images in test set"}}},
        DescriptionCase{"3",
                        {{0, 40, "Neural network with 3 layers"},
                         {0, 80, "2576 units in input layer (equal to number of pixels)"},
                         {0, 120, "12 units in first layer"},
                         {0, 160, "7 units in second layer"},
                         {0, 200, "4 units in output layer (equal to number of classes)"},
                         {0, 260, "8 images in training set, 8 images in test set"}}},
        // Three hidden layers, the third of no neurons (the panel sizes two): Init NN refuses
        // it, and the page says so instead of describing sizes the network never took.
        DescriptionCase{"4",
                        {{0, 40, "Cannot initialize MLP: layer 3 of 0 neurons requested, a hidden layer needs 1 to 10304"},
                         {0, 80, "Change the network in the main window's NN Params and start the demonstration again"}}}));

TEST_F(DemoEngineTest, DescriptionPagesOfTheOtherDemonstrations) {
    Make(4, 4);
    Activate(3);
    std::vector<Placed> texts = Texts(Engine->DemoPaintBoxPaint());
    ASSERT_EQ(texts.size(), 7u);
    // "50/50": two authorized persons with two training images each; the other two persons'
    // images are all test images.
    EXPECT_EQ(texts[4], (Placed{0, 260, "2 authorized persons (4 training and 4 test images)"}));
    EXPECT_EQ(texts[5], (Placed{0, 300, "2 unauthorized persons (8 test images)"}));
    EXPECT_EQ(texts[6], (Placed{0, 340, "Rejection Threshold =  0.050"}));

    Demo.Now.DemoIndex = 1;
    Engine->FormHide();
    Engine->FormActivate();
    texts = Texts(Engine->DemoPaintBoxPaint());
    EXPECT_EQ(texts, (std::vector<Placed>{
                         {0, 40, "Recirculation Neural Network, one Hidden Layer"},
                         {0, 80, "2576 units in input layer (equal to number of pixels)"},
                         {0, 120, "20 units in hidden layer (equal to number of extracted components)"},
                         {0, 160, "2576 units in output layer (equal to number of pixels)"},
                         {0, 200, "8 images in training set, 8 images in test set"},
                         {0, 260, "Low-dimensional space is formed by commpressed representation obtained by RNN"},
                         {0, 300, "Recognition is performed by calculating Euclidean distance in this space"}}));
}

struct SummaryCase {
    int Demo;
    int T, A, M, R, AR, UA, Seconds;
    std::vector<Placed> Lines;   // all texts of the page, legend included
};
class SummaryPageTest : public DemoEngineTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryPageTest, LinesLegendAndTitle) {
    const SummaryCase& c = GetParam();
    Make(2, 2);
    Activate(c.Demo);
    Work->TestedCount = c.T;
    Work->AuthorizedTestedCount = c.A;
    Work->MisclassifiedCount = c.M;
    Work->RejectedCount = c.R;
    Work->AuthorizedRejectedCount = c.AR;
    Work->UnauthorizedAcceptedCount = c.UA;
    Work->TrainingSeconds = c.Seconds;
    Engine->Trained = true;
    Engine->SummaryPending = true;
    Engine->TrainingError = 0.125f;
    Engine->TestError = 0.5f;
    const DrawList page = Engine->DemoPaintBoxPaint();
    EXPECT_EQ(Texts(page), c.Lines);
    // The result lines are bold, the legend is not.
    for (const DrawOp& op : page) {
        EXPECT_EQ(op.Bold, op.Y < 200) << op.Content;
    }
    EXPECT_EQ(Engine->TitleCaption, std::string(DemoNames[c.Demo]) + "\n" + c.Lines[0].Text);
    EXPECT_TRUE(Engine->SummaryPending);   // only a slide clears it
}

INSTANTIATE_TEST_SUITE_P(
    Demos, SummaryPageTest,
    ::testing::Values(
        SummaryCase{3, 20, 10, 0, 0, 1, 2, 75,
                    {{0, 0, "Total Access Control Error 15.0% (3 wrong cases on 20 images)"},
                     {0, 40, "Authorized Persons Rejected 10.0% (1 wrong cases on 10 images)"},
                     {0, 80, "Unauthorized Persons Accepted 20.0% (2 wrong cases on 10 images)"},
                     {0, 120, "Training time: 1 min, 15 sec"},
                     {0, 200, "Green color higlights correct class or image, Red color highlights wrong class or image"},
                     {0, 240, "Purple - Access Denied for Unauthorized Person, Yellow - Access Denied for Authorized Person"},
                     {0, 280, "Red - Access Allowed for Unauthorized Person, Green - Access Allowed for Authorized Person"}}},
        // Every test image authorized: no unauthorized base.
        SummaryCase{3, 4, 4, 0, 0, 1, 0, 0,
                    {{0, 0, "Total Access Control Error 25.0% (1 wrong cases on 4 images)"},
                     {0, 40, "Authorized Persons Rejected 25.0% (1 wrong cases on 4 images)"},
                     {0, 80, "Unauthorized Persons Accepted  n/a (0 wrong cases on 0 images)"},
                     {0, 120, "Training time: 0 min, 0 sec"},
                     {0, 200, "Green color higlights correct class or image, Red color highlights wrong class or image"},
                     {0, 240, "Purple - Access Denied for Unauthorized Person, Yellow - Access Denied for Authorized Person"},
                     {0, 280, "Red - Access Allowed for Unauthorized Person, Green - Access Allowed for Authorized Person"}}},
        SummaryCase{2, 8, 8, 1, 2, 0, 0, 61,
                    {{0, 0, "Recognition Error on test set 37.5% (3 wrong cases on 8 images)"},
                     {0, 40, "Misclassification 12.5% (1 face images)"},
                     {0, 80, "Rejected 25.0% (2 face images)"},
                     {0, 120, "Training time: 1 min, 1 sec"},
                     {0, 200, "Green color higlights correct class or image, Red color highlights wrong class or image"},
                     {0, 240, "Yellow - image rejected, person considered as unknown"}}},
        // No test image recognised.
        SummaryCase{1, 0, 0, 0, 0, 0, 0, 0,
                    {{0, 0, "Recognition Error on test set  n/a (0 wrong cases on 0 images)"},
                     {0, 40, "Misclassification  n/a (0 face images)"},
                     {0, 80, "Training time: 0 min, 0 sec"},
                     {0, 200, "Green color higlights correct class or image, Red color highlights wrong class or image"}}},
        SummaryCase{0, 0, 0, 0, 0, 0, 0, 130,
                    {{0, 0, "Root Mean Square Error on Training Set  0.1250, on Test set  0.5000"},
                     {0, 40, "Training done in 2 min, 10 sec"}}}));

TEST_F(DemoEngineTest, TicksOneRetrainsOnEveryTick) {
    Make(2, 2);
    Demo.Now.Ticks = "1";
    Activate(2);
    Engine->StartStopButtonClick();
    EXPECT_EQ(Engine->StartStopCaption, "Stop Slideshow");
    EXPECT_FALSE(Engine->TrainNextEnabled);
    EXPECT_TRUE(Engine->TimerEnabled);
    EXPECT_EQ(Trainings(), 1);
    // The tick that trained on starting: the summary stays ten pauses.
    EXPECT_EQ(Engine->TimerInterval, 30000);
    for (int tick = 0; tick < 3; ++tick) {
        Engine->SlideTimerTimer();
        EXPECT_EQ(Engine->SlideClass, -1);   // a new cycle, no slide
        EXPECT_TRUE(Engine->SummaryPending);
        EXPECT_EQ(Engine->TimerInterval, 4500);
    }
    EXPECT_EQ(Trainings(), 4);
    EXPECT_TRUE(Demo.Slides.empty());
    Engine->StartStopButtonClick();
    EXPECT_EQ(Engine->StartStopCaption, "Start Slideshow");
    EXPECT_TRUE(Engine->TrainNextEnabled);
    EXPECT_FALSE(Engine->TimerEnabled);
}

TEST_F(DemoEngineTest, TicksTwoShowOneSlidePerCycle) {
    Make(2, 2);
    Demo.Now.Ticks = "2";
    Demo.Now.SlidePeriod = "2";
    Activate(2);
    Engine->StartStopButtonClick();   // trains
    EXPECT_EQ(Trainings(), 1);
    EXPECT_EQ(Engine->TimerInterval, 20000);
    Engine->SlideTimerTimer();         // new cycle: trains again
    EXPECT_EQ(Trainings(), 2);
    EXPECT_EQ(Engine->TimerInterval, 3000);
    Engine->SlideTimerTimer();         // a slide
    EXPECT_EQ(Trainings(), 2);
    EXPECT_EQ(Demo.Slides.size(), 1u);
    EXPECT_EQ(Engine->TimerInterval, 2000);
    Engine->SlideTimerTimer();         // new cycle
    EXPECT_EQ(Trainings(), 3);
    EXPECT_EQ(Engine->SlideClass, -1);
}

TEST_F(DemoEngineTest, StartingTheShowAfterTrainingShowsASlideAtOnce) {
    Make(2, 2);
    Activate(2);
    Engine->TrainNextButtonClick();
    Engine->StartStopButtonClick();
    EXPECT_EQ(Demo.Slides.size(), 1u);
    EXPECT_EQ(Engine->TimerInterval, 3000);
    EXPECT_EQ(Engine->TicksLeft, 19);   // manual steps did not count
}

struct PauseCase {
    const char* Text;
    int Seconds;
};
class PauseTest : public DemoEngineTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseTest, PauseTextBecomesSeconds) {
    Make(1, 1);
    Demo.Now.SlidePeriod = GetParam().Text;
    EXPECT_EQ(Engine->PauseSeconds(), GetParam().Seconds);
}

INSTANTIATE_TEST_SUITE_P(Texts, PauseTest,
                         ::testing::Values(PauseCase{"3", 3}, PauseCase{" 5s", 5}, PauseCase{"0", 1}, PauseCase{"-4", 1},
                                           PauseCase{"", 1}, PauseCase{"abc", 1}, PauseCase{"0.5", 1},
                                           PauseCase{"99999999999", 100000}));

TEST_F(DemoEngineTest, TicksTextBecomesAtLeastOneStep) {
    Make(1, 1);
    for (const auto& [text, ticks] : std::vector<std::pair<const char*, int>>{{"20", 20}, {"2", 2}, {"0", 1}, {"-3", 1},
                                                                               {"many", 20}, {"", 20}}) {
        Demo.Now.Ticks = text;
        EXPECT_EQ(Engine->TicksSetting(), ticks) << text;
    }
}

TEST_F(DemoEngineTest, WithoutADatabaseTheErrorBoxThenTheNextStepCloses) {
    Work = std::make_unique<Workbench>(Fake, Exe.Str());   // no orl_faces beside the program
    Engine = std::make_unique<DemoEngine>(*Work, Demo);
    const int splitBefore = Work->Ctl.TrainingPercent;
    Activate(3);
    ASSERT_EQ(Demo.Errors.size(), 1u);
    EXPECT_EQ(Demo.Errors[0],
              "ORL database not found in current path or no face database loaded.\n"
              "Please load database manually using 'File/Open Face DB' command.\n");
    EXPECT_EQ(Work->Ctl.TrainingPercent, splitBefore);   // nothing prepared on an empty database
    EXPECT_EQ(Engine->TrainCount + Engine->TestCount, 0);
    EXPECT_EQ(Demo.Closes, 0);
    Engine->TrainNextButtonClick();
    EXPECT_EQ(Demo.Closes, 1);
    EXPECT_FALSE(Engine->Trained);
}

TEST_F(DemoEngineTest, ManualDatabaseKeepsItsMarksAndNoTestImageEndsTheStep) {
    Make(2, 2);
    Work->OpenFaceDatabase(0, 1, (Exe / "orl_faces").string());
    Work->Ctl.TrainingPercent = 0;   // "100/100": every image a training image
    Work->SplitTrainingTest();
    Demo.Now.ManualDatabase = true;
    Activate(2);
    // No loading line was written, the split was not made again.
    for (const DrawList& drawing : Demo.PaintBoxDrawings)
        for (const Placed& p : Texts(drawing)) EXPECT_NE(p.Text, "Loading face database...");
    EXPECT_EQ(Work->Ctl.TrainingPercent, 2);
    EXPECT_EQ(Engine->TrainCount, 4);
    EXPECT_EQ(Engine->TestCount, 0);
    Engine->TrainNextButtonClick();   // trains
    Engine->TrainNextButtonClick();   // no image qualifies
    EXPECT_EQ(Engine->SlideClass, -1);
    EXPECT_TRUE(Demo.Slides.empty());
    EXPECT_EQ(Fake.LastStatus(), "No test image to show: every image is a training image");
}

TEST_F(DemoEngineTest, ProgressLineOnlyWhileTheWindowIsVisible) {
    Make(1, 1);
    Engine->ShowTrainingProgress(2, 100);
    ASSERT_EQ(Demo.PaintBoxDrawings.size(), 1u);
    EXPECT_EQ(Texts(Demo.PaintBoxDrawings[0]), (std::vector<Placed>{{0, 0, "Training cycle 3 of 100 ...    "}}));
    EXPECT_TRUE(Demo.PaintBoxDrawings[0][0].Bold);
    Demo.Visible = false;
    Engine->ShowTrainingProgress(3, 100);
    EXPECT_EQ(Demo.PaintBoxDrawings.size(), 1u);
}

}  // namespace
