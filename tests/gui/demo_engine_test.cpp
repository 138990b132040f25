// The demonstration's engine without a window: presets per demonstration and their undoing at
// close, the step states and captions, a stopped training, the pages' texts and positions,
// the slides' layout, the access-control verdicts, the slide show's training cycles, and the
// cases without a database or without a test image.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"
#include "demo/demo_engine.h"
#include "facedb/seeded_subset.h"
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
    DemoSize Picture{760, 420};   // the size of the built network pictures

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
    DemoSize NetPictureSize() override { return Picture; }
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
const DrawOp* TextStarting(const DrawList& ops, const std::string& start) {
    for (const DrawOp& op : ops)
        if (op.What == DrawOp::Text && op.Content.rfind(start, 0) == 0) return &op;
    return nullptr;
}

// What a slide covers: every text and every picture, with the rectangle it takes (bands of
// colour are backgrounds and left out).
struct SlideBox {
    int X, Y, X2, Y2;
    std::string What;
};
std::vector<SlideBox> Boxes(const DrawList& ops) {
    std::vector<SlideBox> boxes;
    for (const DrawOp& op : ops) {
        if (op.What == DrawOp::Fill || op.What == DrawOp::Slide) continue;
        const char* kind = op.What == DrawOp::Text         ? "text"
                           : op.What == DrawOp::Face       ? "face"
                           : op.What == DrawOp::Chart      ? "chart"
                           : op.What == DrawOp::NetPicture ? "picture"
                                                           : "reconstruction";
        boxes.push_back({op.X, op.Y, op.X2, op.Y2, std::string(kind) + " " + op.Content});
    }
    return boxes;
}
// The first fault of a slide's layout: a box off the slide, or two boxes that overlap; "" when none.
std::string LayoutFault(const std::vector<SlideBox>& boxes) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const SlideBox& a = boxes[i];
        if (a.X < 0 || a.Y < 0 || a.X2 > DemoEngine::SlideWidth || a.Y2 > DemoEngine::SlideHeight || a.X2 <= a.X ||
            a.Y2 <= a.Y)
            return a.What + " leaves the slide";
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const SlideBox& b = boxes[j];
            if (a.X < b.X2 && b.X < a.X2 && a.Y < b.Y2 && b.Y < a.Y2) return a.What + " overlaps " + b.What;
        }
    }
    return "";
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
    const char* Name;
    int Demo;
    const char* Network;   // NNList item
    int Method;
    int Split;
    const char* Picture;
    const char* RejectText;
};
void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.Name; }

class DemoPresetTest : public DemoEngineTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(DemoPresetTest, ActivationWritesThePresetsIntoTheMainWindow) {
    const PresetCase& c = GetParam();
    Make();
    // Whatever input the main window used, the network reads the raw image, as the
    // description says ("equal to number of pixels").
    Work->Ctl.InputType = InputCosineTransform;
    Work->InputTypeChange();
    Activate(c.Demo);
    EXPECT_EQ(Work->Ctl.InputType, InputRawImage);
    EXPECT_EQ(Work->CurrentNet->PendingSizes[0], 46 * 56);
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
                         ::testing::Values(PresetCase{"Reduction", 0, "NPCA", MethodNpcaMetric, 2, "npca.bmp", "1"},
                                           PresetCase{"LowDimensional", 1, "NPCA", MethodNpcaMetric, 2, "npca.bmp", "1"},
                                           PresetCase{"Perceptron", 2, "MLP", MethodMlp, 2, "mlp.bmp", "1"},
                                           PresetCase{"AccessControl", 3, "MLP", MethodMlp, 3, "mlp.bmp", "0.05"}),
                         zarvik_test::ByName{});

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
    // Top to bottom: the face at (0, 35), 92 x 112 at zoom "2"; the caption of the components;
    // their chart (20 bars) under it; the caption of the reconstruction; the reconstruction;
    // the network's picture. Each under the one before, nothing covering another.
    std::vector<SlideBox> column;
    for (const SlideBox& box : Boxes(slide))
        if (box.Y > 0) column.push_back(box);
    ASSERT_EQ(column.size(), 6u);
    EXPECT_EQ(column[0].What, "face ");
    EXPECT_EQ((std::vector<int>{column[0].X, column[0].Y, column[0].X2, column[0].Y2}), (std::vector<int>{0, 35, 92, 147}));
    EXPECT_EQ(column[1].What, "text Compressed representation, output of 20 hidden units:");
    EXPECT_EQ(column[1].Y, 150);
    EXPECT_EQ(column[2].What, "chart ");
    EXPECT_EQ(column[2].X2 - column[2].X, 220);
    EXPECT_EQ(column[2].Y2 - column[2].Y, 300);
    EXPECT_EQ(column[3].What.rfind("text Reconstructed Face Image, root mean square error ", 0), 0u);
    EXPECT_EQ(column[4].What, "reconstruction ");
    EXPECT_EQ(column[4].X2 - column[4].X, 92);
    EXPECT_EQ(column[4].Y2 - column[4].Y, 112);
    EXPECT_EQ(column[5].What, "picture ");
    EXPECT_EQ(column[5].X2 - column[5].X, 760);
    for (std::size_t i = 1; i < column.size(); ++i) EXPECT_GE(column[i].Y, column[i - 1].Y2) << column[i].What;
    EXPECT_EQ(LayoutFault(Boxes(slide)), "");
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
    const DrawOp* result = TextStarting(slide, "Recognition result: ");
    ASSERT_NE(result, nullptr);
    EXPECT_GE(result->Y, 340);
    EXPECT_EQ(result->FontSize, 30);
    EXPECT_TRUE(result->Bold);
    EXPECT_EQ(result->Content,
              std::string("Recognition result: ") + (Engine->SlideCorrect ? "CORRECT" : "MISCLASSIFICATION"));
    EXPECT_EQ(Demo.FaceViewTabs, std::vector<int>{7});
    EXPECT_EQ(Work->OutputWinner, -1);
}

// A person with more training images than a row holds: the row shows as many as fit, chosen
// by the run's seed over all of them, not the first ones by name; the same seed, the same row.
TEST_F(DemoEngineTest, ARowOfMoreTrainingImagesThanFitShowsASeededChoice) {
    Make(2, 60);   // "100/50": 30 training images a person, 16 tiles fit the slide's width
    Activate(1);
    Engine->TrainNextButtonClick();
    Engine->TrainNextButtonClick();
    ASSERT_EQ(Demo.Slides.size(), 1u);
    auto row = [&](const DrawList& slide) {
        std::vector<int> samples;
        for (const DrawOp& op : slide)
            if (op.What == DrawOp::Face && op.Y == 35) {
                EXPECT_EQ(op.Class, Engine->SlideClass);
                EXPECT_TRUE(Work->FaceDB.Classes[op.Class].Samples[op.Sample].Training);
                samples.push_back(op.Sample);
            }
        return samples;
    };
    const std::vector<int> shown = row(Demo.Slides[0]);
    std::vector<int> training;
    for (int s = 0; s < Work->FaceDB.Classes[Engine->SlideClass].SampleCount; ++s)
        if (Work->FaceDB.Classes[Engine->SlideClass].Samples[s].Training) training.push_back(s);
    ASSERT_EQ(training.size(), 30u);
    // Tiles of 92 pixels and their gaps: 16 of them in the slide's 1600.
    const std::size_t fit = shown.size();
    ASSERT_EQ(fit, 16u);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_NE(shown, std::vector<int>(training.begin(), training.begin() + static_cast<std::ptrdiff_t>(fit)));
    EXPECT_GT(shown.back(), training[fit - 1]);
    const std::vector<int> chosen = SeededSubset(30, static_cast<int>(fit), SubsetSeed(Work->LastSeed, Engine->SlideClass));
    for (std::size_t k = 0; k < fit; ++k) EXPECT_EQ(shown[k], training[static_cast<std::size_t>(chosen[k])]);
}

struct VerdictCase {
    const char* Name;
    bool Authorized, Rejected;
    const char* Text;
    DemoColor Color;
};
void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.Name; }
class AccessVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(AccessVerdictTest, TextAndColourFollowThePersonAndTheRejection) {
    const VerdictCase& c = GetParam();
    const DemoEngine::Verdict v = DemoEngine::AccessVerdict(c.Authorized, c.Rejected);
    EXPECT_STREQ(v.Text, c.Text);
    EXPECT_EQ(v.Color, c.Color);
}

INSTANTIATE_TEST_SUITE_P(
    FourCases, AccessVerdictTest,
    ::testing::Values(
        VerdictCase{"AuthorizedRejected", true, true, "MISTAKE: Access Denied for Authorized Person", demo_colors::Yellow},
        VerdictCase{"AuthorizedAccepted", true, false, "CORRECT: Access Allowed for Authorized Person", demo_colors::Green},
        VerdictCase{"StrangerRejected", false, true, "CORRECT: Access Denied for Unauthorized Person", demo_colors::Purple},
        VerdictCase{"StrangerAccepted", false, false, "MISTAKE: Access Allowed for Unauthorized Person", demo_colors::Red}),
    zarvik_test::ByName{});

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
    const char* Name;
    const char* LayersCount;   // the panel's "Layers count" (hidden layers + output)
    std::vector<Placed> Lines;
};
void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.Name; }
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
        DescriptionCase{"OneHiddenLayer", "2",
                        {{0, 40, "Neural network with 2 layers"},
                         {0, 80, "2576 units in input layer (equal to number of pixels)"},
                         {0, 120, "12 units in first layer"},
                         {0, 160, "4 units in output layer (equal to number of classes)"},
                         {0, 260, "8 images in training set, 8 images in test set"}}},
        DescriptionCase{"TwoHiddenLayers", "3",
                        {{0, 40, "Neural network with 3 layers"},
                         {0, 80, "2576 units in input layer (equal to number of pixels)"},
                         {0, 120, "12 units in first layer"},
                         {0, 160, "7 units in second layer"},
                         {0, 200, "4 units in output layer (equal to number of classes)"},
                         {0, 260, "8 images in training set, 8 images in test set"}}},
        // Three hidden layers, the third of no neurons (the panel sizes two): Init NN refuses
        // it, and the page says so instead of describing sizes the network never took.
        DescriptionCase{"ThirdHiddenLayerRefused", "4",
                        {{0, 40, "Cannot initialize MLP: layer 3 of 0 neurons requested, a hidden layer needs 1 to 10304"},
                         {0, 80, "Change the network in the main window's NN Params and start the demonstration again"}}}),
    zarvik_test::ByName{});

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
    const char* Name;
    int Demo;
    int T, A, M, R, AR, UA, Seconds;
    std::vector<Placed> Lines;   // all texts of the page, legend included
};
void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.Name; }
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
        SummaryCase{"AccessControl", 3, 20, 10, 0, 0, 1, 2, 75,
                    {{0, 0, "Total Access Control Error 15.0% (3 wrong cases on 20 images)"},
                     {0, 40, "Authorized Persons Rejected 10.0% (1 wrong cases on 10 images)"},
                     {0, 80, "Unauthorized Persons Accepted 20.0% (2 wrong cases on 10 images)"},
                     {0, 120, "Training time: 1 min, 15 sec"},
                     {0, 200, "Green color higlights correct class or image, Red color highlights wrong class or image"},
                     {0, 240, "Purple - Access Denied for Unauthorized Person, Yellow - Access Denied for Authorized Person"},
                     {0, 280, "Red - Access Allowed for Unauthorized Person, Green - Access Allowed for Authorized Person"}}},
        // Every test image authorized: no unauthorized base.
        SummaryCase{"AccessControlWithoutStrangers", 3, 4, 4, 0, 0, 1, 0, 0,
                    {{0, 0, "Total Access Control Error 25.0% (1 wrong cases on 4 images)"},
                     {0, 40, "Authorized Persons Rejected 25.0% (1 wrong cases on 4 images)"},
                     {0, 80, "Unauthorized Persons Accepted  n/a (0 wrong cases on 0 images)"},
                     {0, 120, "Training time: 0 min, 0 sec"},
                     {0, 200, "Green color higlights correct class or image, Red color highlights wrong class or image"},
                     {0, 240, "Purple - Access Denied for Unauthorized Person, Yellow - Access Denied for Authorized Person"},
                     {0, 280, "Red - Access Allowed for Unauthorized Person, Green - Access Allowed for Authorized Person"}}},
        SummaryCase{"Perceptron", 2, 8, 8, 1, 2, 0, 0, 61,
                    {{0, 0, "Recognition Error on test set 37.5% (3 wrong cases on 8 images)"},
                     {0, 40, "Misclassification 12.5% (1 face images)"},
                     {0, 80, "Rejected 25.0% (2 face images)"},
                     {0, 120, "Training time: 1 min, 1 sec"},
                     {0, 200, "Green color higlights correct class or image, Red color highlights wrong class or image"},
                     {0, 240, "Yellow - image rejected, person considered as unknown"}}},
        // No test image recognised.
        SummaryCase{"LowDimensionalWithoutTestImages", 1, 0, 0, 0, 0, 0, 0, 0,
                    {{0, 0, "Recognition Error on test set  n/a (0 wrong cases on 0 images)"},
                     {0, 40, "Misclassification  n/a (0 face images)"},
                     {0, 80, "Training time: 0 min, 0 sec"},
                     {0, 200, "Green color higlights correct class or image, Red color highlights wrong class or image"}}},
        SummaryCase{"Reduction", 0, 0, 0, 0, 0, 0, 0, 130,
                    {{0, 0, "Root Mean Square Error on Training Set  0.1250, on Test set  0.5000"},
                     {0, 40, "Training done in 2 min, 10 sec"}}}),
    zarvik_test::ByName{});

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
    const char* Name;
    const char* Text;
    int Seconds;
};
void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.Name; }
class PauseTest : public DemoEngineTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseTest, PauseTextBecomesSeconds) {
    Make(1, 1);
    Demo.Now.SlidePeriod = GetParam().Text;
    EXPECT_EQ(Engine->PauseSeconds(), GetParam().Seconds);
}

// No number: the default of 3 seconds. Below a second: one second, or the show would spin.
INSTANTIATE_TEST_SUITE_P(Texts, PauseTest,
                         ::testing::Values(PauseCase{"Three", "3", 3}, PauseCase{"LeadingNumber", " 5s", 5},
                                           PauseCase{"Zero", "0", 1}, PauseCase{"Negative", "-4", 1},
                                           PauseCase{"Empty", "", 3}, PauseCase{"Letters", "abc", 3},
                                           PauseCase{"Fraction", "0.5", 1}, PauseCase{"Huge", "99999999999", 100000}),
                         zarvik_test::ByName{});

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
              "Please load database manually using 'File\\Open Face DB' command.\n");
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

// ---- Slides laid out at the demonstration's own zoom ----

struct FaceSizeCase {
    const char* Name;
    int Scale;           // db scale item: "1", "1/2", "1/4", "1/8"
    int Width, Height;   // one face on the slides
};
void PrintTo(const FaceSizeCase& c, std::ostream* os) { *os << c.Name; }
class SlideFaceSizeTest : public DemoEngineTest, public ::testing::WithParamInterface<FaceSizeCase> {};

// The ORL faces at "1/2" are shown at zoom 2 whatever the main window's zoom; a database
// loaded by hand at another scale keeps zoom 2 unless its faces would outgrow the tile.
TEST_P(SlideFaceSizeTest, FacesAreTheImageAtZoomTwoAtMostATile) {
    Make(2, 2);
    for (int zoom = 0; zoom < 5; ++zoom) {
        Work->Ctl.dbDrawScale = zoom;
        Work->dbDrawScaleChange();
        Work->OpenFaceDatabase(0, GetParam().Scale, (Exe / "orl_faces").string());
        const DemoSize face = Engine->FaceSize();
        EXPECT_EQ(face.Width, GetParam().Width) << "zoom item " << zoom;
        EXPECT_EQ(face.Height, GetParam().Height) << "zoom item " << zoom;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, SlideFaceSizeTest,
                         ::testing::Values(FaceSizeCase{"Full", 0, 92, 112}, FaceSizeCase{"Half", 1, 92, 112},
                                           FaceSizeCase{"Quarter", 2, 46, 56}, FaceSizeCase{"Eighth", 3, 22, 28}),
                         zarvik_test::ByName{});

// A database loaded by hand: full-size images, 30 per person, names as long as the loader
// keeps them. Every slide of every demonstration stays on the slide, nothing overlapping.
TEST_F(DemoEngineTest, HandLoadedDatabaseWithLargeImagesLongRowsAndLongNamesStaysOnTheSlide) {
    const std::string longClass(31, 'p');
    const std::string longSample = std::string(110, 'n') + ".pgm";
    for (int p = 0; p < 4; ++p) {
        const auto dir = Exe / "manual" / (longClass.substr(0, 30) + std::to_string(p));
        std::filesystem::create_directories(dir);
        for (int i = 0; i < 30; ++i) {
            std::vector<unsigned char> pixels(92 * 112);
            for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<unsigned char>((k * (p + 3) + 11 * i) & 255);
            zarvik_test::WritePgm(dir / (std::to_string(10 + i) + longSample), 92, 112, pixels);
        }
    }
    Work = std::make_unique<Workbench>(Fake, Exe.Str());
    Work->Ctl.LearnLoops = "1";
    Work->LearnLoopsChange();
    Engine = std::make_unique<DemoEngine>(*Work, Demo);
    ASSERT_TRUE(Work->OpenFaceDatabase(0, 0, (Exe / "manual").string()));
    Demo.Now.ManualDatabase = true;
    for (int demo = 0; demo < 4; ++demo) {
        Work->Ctl.TrainingPercent = demo == 3 ? 3 : 2;
        Work->SplitTrainingTest();
        Engine->FormHide();
        Activate(demo);
        Engine->TrainNextButtonClick();
        ASSERT_TRUE(Engine->Trained) << demo;
        for (int slide = 0; slide < 6; ++slide) {
            Engine->TrainNextButtonClick();
            const std::string fault = LayoutFault(Boxes(Engine->SlideOps));
            EXPECT_EQ(fault, "") << "demonstration " << demo;
            if (!fault.empty()) break;
        }
        if (demo == 0) {
            // "Input Face Image from ... set (image "<long name>" from class "<long name>")", cut.
            const DrawOp* heading = TextAt(Engine->SlideOps, 0, 0);
            ASSERT_NE(heading, nullptr);
            EXPECT_EQ(heading->Content.substr(heading->Content.size() - 3), "...");
        }
    }
}

// ---- A training that does not finish ----

struct UnfinishedCase {
    const char* Name;
    bool Refused;   // Learn All refused (a layer of no neurons), instead of stopped after a loop
    int NoteY;      // where the page says why
    const char* Note;
};
void PrintTo(const UnfinishedCase& c, std::ostream* os) { *os << c.Name; }
class UnfinishedTrainingTest : public DemoEngineTest, public ::testing::WithParamInterface<UnfinishedCase> {};

// Esc (or Exit) stops the training between two loops, or Learn All refuses: the demonstration
// is not trained. Button, page and title agree, and the next press trains a new network
// rather than showing a slide of a half-taught one.
TEST_P(UnfinishedTrainingTest, LeavesTheDemonstrationUntrainedAndTheNextPressTrainsAnew) {
    const UnfinishedCase& c = GetParam();
    Make();
    Work->Ctl.LearnLoops = "3";
    Work->LearnLoopsChange();
    if (c.Refused) Work->Ctl.LayersCount = "4";
    Activate(2);
    bool stop = !c.Refused;
    Work->MLP.StopRequestedHook = [&stop] { return stop; };
    Engine->TrainNextButtonClick();
    EXPECT_FALSE(Engine->Trained);
    EXPECT_FALSE(Engine->SummaryPending);
    EXPECT_EQ(Engine->SlideClass, -1);
    EXPECT_EQ(Engine->TrainNextCaption, "Train Network");
    EXPECT_TRUE(Engine->TrainNextEnabled);
    EXPECT_EQ(Engine->TitleCaption, DemoNames[2]);   // no summary line
    ASSERT_FALSE(Demo.PaintBoxDrawings.empty());
    const DrawList page = Demo.PaintBoxDrawings.back();
    ASSERT_NE(TextAt(page, 0, c.NoteY), nullptr);
    EXPECT_EQ(TextAt(page, 0, c.NoteY)->Content.rfind(c.Note, 0), 0u) << TextAt(page, 0, c.NoteY)->Content;
    ASSERT_NE(TextAt(page, 0, 40), nullptr);   // the description (or the refusal) below it
    EXPECT_TRUE(Demo.Slides.empty());

    if (c.Refused) {
        // Still refused: still untrained, no summary covers the refusal.
        Engine->TrainNextButtonClick();
        EXPECT_FALSE(Engine->Trained);
        EXPECT_EQ(Engine->TitleCaption, DemoNames[2]);
        return;
    }
    stop = false;
    Fake.Statuses.clear();
    Engine->TrainNextButtonClick();
    EXPECT_TRUE(Engine->Trained);
    EXPECT_TRUE(Engine->SummaryPending);
    EXPECT_EQ(Engine->TrainNextCaption, "Recognize");
    EXPECT_EQ(Work->TestedCount, 8);
    // New weights before the loops, then all three loops.
    const auto init = std::find(Fake.Statuses.begin(), Fake.Statuses.end(), "MLP Init Done");
    const auto done = std::find_if(Fake.Statuses.begin(), Fake.Statuses.end(),
                                   [](const std::string& t) { return t.rfind("Done in", 0) == 0; });
    EXPECT_TRUE(init < done && done != Fake.Statuses.end());
    EXPECT_EQ(Work->MLP.StoppedAfterLoop, 0);
    const DrawList summary = Engine->DemoPaintBoxPaint();
    const DrawOp* note = TextAt(summary, 0, 0);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->Content.rfind("Recognition Error on test set", 0), 0u) << note->Content;   // the summary
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UnfinishedTrainingTest,
    ::testing::Values(
        UnfinishedCase{"Stopped", false, 0, "Training stopped after loop 1 of 3: the next step trains a new network"},
        UnfinishedCase{"Refused", true, 40, "Cannot initialize MLP: "}),
    zarvik_test::ByName{});

TEST_F(DemoEngineTest, AStoppedTrainingStopsTheSlideShowToo) {
    Make(2, 2);
    Activate(2);
    Work->MLP.StopRequestedHook = [] { return true; };
    Engine->StartStopButtonClick();   // the first tick trains, and is stopped
    EXPECT_FALSE(Engine->Trained);
    EXPECT_TRUE(Engine->SlideShowStopped);
    EXPECT_FALSE(Engine->TimerEnabled);
    EXPECT_EQ(Engine->StartStopCaption, "Start Slideshow");
    EXPECT_TRUE(Engine->TrainNextEnabled);
}

// ---- The main window's settings come back ----

struct RestoreCase {
    const char* Name;
    int Demo;
    int InputBefore;           // the main window's input type before the demonstration
    const char* UserReject;    // typed into the rejection box while the demonstration is open, or nullptr
    int ListAfter, MethodAfter, InputAfter;
    const char* RejectAfter;
    float ThresholdAfter;
};
void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.Name; }
class RestorePanelTest : public DemoEngineTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestorePanelTest, ClosingPutsBackWhatTheDemonstrationChanged) {
    const RestoreCase& c = GetParam();
    Make();
    Work->Ctl.InputType = c.InputBefore;
    Work->InputTypeChange();
    Activate(c.Demo);
    if (c.UserReject != nullptr) {
        Work->Ctl.NNRejectRateEdit = c.UserReject;
        Work->NNRejectRateEditExit();
    }
    Engine->TrainNextButtonClick();
    Engine->FormHide();
    EXPECT_TRUE(Engine->RestorePending);
    Engine->RestoreMainWindow();
    EXPECT_FALSE(Engine->RestorePending);
    EXPECT_EQ(Work->Ctl.NNList, c.ListAfter);
    EXPECT_EQ(Work->CurrentNet, c.ListAfter == 0 ? static_cast<CMLP*>(&Work->NPCA) : static_cast<CMLP*>(&Work->MLP));
    EXPECT_EQ(Work->Ctl.NNMethod, c.MethodAfter);
    EXPECT_EQ(Work->MethodIndex, c.MethodAfter);
    EXPECT_EQ(Work->Ctl.InputType, c.InputAfter);
    EXPECT_EQ(Work->Input.InputTypeIndex, c.InputAfter);   // the inputs computed again
    EXPECT_EQ(Work->Ctl.NNRejectRateEdit, c.RejectAfter);
    EXPECT_FLOAT_EQ(Work->MLP.RejectThreshold, c.ThresholdAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestorePanelTest,
    ::testing::Values(
        RestoreCase{"AccessControlThreshold", 3, InputRawImage, nullptr, 1, MethodMlp, InputRawImage, "1", 1.0f},
        RestoreCase{"ThresholdTheUserTypedStays", 3, InputRawImage, "0.3", 1, MethodMlp, InputRawImage, "0.3", 0.3f},
        RestoreCase{"NetworkAndMethod", 0, InputRawImage, nullptr, 1, MethodMlp, InputRawImage, "1", 1.0f},
        RestoreCase{"InputType", 2, InputCosineTransform, nullptr, 1, MethodMlp, InputCosineTransform, "1", 1.0f},
        RestoreCase{"EverythingAtOnce", 1, InputFourierSpectrum, nullptr, 1, MethodMlp, InputFourierSpectrum, "1", 1.0f}),
    zarvik_test::ByName{});

// The split choice describes the marks of the database: after access control on its own
// database ("50/50" marks) it stays; on a database loaded by hand, whose marks the
// demonstration kept, it goes back to the choice that made them.
TEST_F(DemoEngineTest, TheSplitChoiceComesBackOnlyWhereTheMarksStayed) {
    Make();
    Activate(3);
    Engine->FormHide();
    Engine->RestoreMainWindow();
    EXPECT_EQ(Work->Ctl.TrainingPercent, 3);

    Work->Ctl.TrainingPercent = 1;
    Work->SplitTrainingTest();
    Demo.Now.ManualDatabase = true;
    Activate(3);
    EXPECT_EQ(Work->Ctl.TrainingPercent, 3);
    Engine->FormHide();
    Engine->RestoreMainWindow();
    EXPECT_EQ(Work->Ctl.TrainingPercent, 1);
}

// Closed in the middle of a training: the training stops at its next loop, and the panel (and
// with it the network in use and its inputs) changes only after the learning has returned.
TEST_F(DemoEngineTest, ClosingDuringATrainingRestoresAfterTheTrainingStopped) {
    Make();
    Work->Ctl.LearnLoops = "50";
    Work->LearnLoopsChange();
    Activate(3);
    int loopsAsked = 0;
    std::string thresholdSeen;
    Work->MLP.StopRequestedHook = [&] {
        if (++loopsAsked == 2) {
            Engine->FormHide();             // the close box, during loop 3,
            Engine->RestoreMainWindow();    // and the window asking for the panel at once
        }
        thresholdSeen = Work->Ctl.NNRejectRateEdit;
        return Engine->ClosePending;
    };
    Engine->TrainNextButtonClick();
    EXPECT_EQ(Work->MLP.StoppedAfterLoop, 2);
    EXPECT_EQ(thresholdSeen, "0.05");   // unchanged while Learn ran
    EXPECT_FALSE(Engine->ClosePending);
    EXPECT_FALSE(Engine->RestorePending);
    EXPECT_EQ(Work->Ctl.NNRejectRateEdit, "1");
    EXPECT_FLOAT_EQ(Work->MLP.RejectThreshold, 1.0f);
    EXPECT_FALSE(Engine->Trained);
}

// Shown again before the main window could take the settings back: the next close still puts
// back the user's settings, not the last demonstration's.
TEST_F(DemoEngineTest, ShowingAgainBeforeTheRestoreStillRestoresTheUsersSettings) {
    Make();
    Activate(3);
    Engine->FormHide();   // the restore not run yet
    Activate(3);
    EXPECT_EQ(Work->Ctl.NNRejectRateEdit, "0.05");
    Engine->FormHide();
    Engine->RestoreMainWindow();
    EXPECT_EQ(Work->Ctl.NNRejectRateEdit, "1");
    EXPECT_FLOAT_EQ(Work->MLP.RejectThreshold, 1.0f);
}

}  // namespace
