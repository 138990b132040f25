#include "demo/demo_engine.h"

#include <cstdarg>
#include <cstdio>

#include "facedb/random.h"
#include "workbench/workbench.h"

const char* const DemoNames[4] = {
    "Face Image Dimensionality Reduction using Recirculation Neural Network",
    "Face Recognition in Low-Dimensional Space",
    "Face Recognition Using Neural Network (Multilayer Perceptron)",
    "Access Control by Face Recognition (Multilayer Perceptron)",
};

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Face view tabs the slides take their charts from.
constexpr int ComponentsTab = 2;
constexpr int OutputTab = 7;
constexpr int SlideWidth = 1600;

constexpr const char* NoDatabaseText =
    "ORL database not found in current path or no face database loaded.\n"
    "Please load database manually using 'File/Open Face DB' command.\n";

}  // namespace

DemoEngine::DemoEngine(Workbench& work, DemoHost& host)
    : DbPath(work.ExeDir + "/orl_faces"), PicDir(work.ExeDir + "/nnpic/"), Work(work), Host(host) {}

// ---------------------------------------------------------------------------------------
// Settings read from the Start Demo dialog

int DemoEngine::PauseSeconds() const {
    int pause = 0;
    // Without a number, or with a pause under a second, the show would spin: one second.
    if (!ReadInt(Host.Settings().SlidePeriod, pause) || pause < 1) return 1;
    // The timer takes milliseconds in an int.
    return pause > 100000 ? 100000 : pause;
}

int DemoEngine::TicksSetting() const {
    int ticks = 20;
    ReadInt(Host.Settings().Ticks, ticks);
    return ticks < 1 ? 1 : ticks;
}

// ---------------------------------------------------------------------------------------
// Set-up

void DemoEngine::FormActivate() {
    if (Activated) return;
    Activated = true;
    SlideShowStopped = true;
    ClosePending = false;
    const DemoSettings settings = Host.Settings();
    DemoIndex = settings.DemoIndex >= 0 && settings.DemoIndex < 4 ? settings.DemoIndex : 2;
    TitleCaption = DemoNames[DemoIndex];
    TrainNextCaption = "Train Network";
    TrainNextEnabled = true;
    StartStopCaption = "Start Slideshow";
    TimerEnabled = false;
    TicksLeft = TicksSetting();

    Controls& ctl = Work.Ctl;
    if (DemoIndex <= 1) {
        ctl.NNList = 0;
        Work.NNListChange();
        ctl.NNMethod = MethodNpcaMetric;
        Work.ApplyParameterPanel();
        Host.LoadNetPicture(PicDir + "npca.bmp");
    } else {
        if (DemoIndex == 3 && ctl.NNRejectRateEdit == "1") {
            ctl.NNRejectRateEdit = "0.05";
            ReadFloat(ctl.NNRejectRateEdit, Work.MLP.RejectThreshold);
        }
        ctl.NNList = 1;
        Work.NNListChange();
        ctl.NNMethod = MethodMlp;
        Work.ApplyParameterPanel();
        Host.LoadNetPicture(PicDir + "mlp.bmp");
    }
    PrepareDemo();
    PaintNow();   // the description page
    StartStopFocused = settings.SlideShow;
    Host.StateChanged();
    if (settings.SlideShow) {
        Host.RepaintWindow();
        StartStopButtonClick();
    }
}

void DemoEngine::FormHide() {
    TimerEnabled = false;
    Activated = false;
    // A training running in this window ends at its next loop.
    if (StepRunning) ClosePending = true;
}

DrawOp DemoEngine::ClearPaintBoxOp() {
    DrawOp op;
    op.What = DrawOp::Fill;
    op.X2 = op.Y2 = 2048;
    op.Color = demo_colors::ButtonFace;
    return op;
}

void DemoEngine::PrepareDemo() {
    Trained = false;
    SummaryPending = false;
    SlideClass = -1;
    const DemoSettings settings = Host.Settings();
    if (!settings.ManualDatabase) {
        DrawOp loading;
        loading.What = DrawOp::Text;
        loading.Content = "Loading face database...";
        loading.Color = demo_colors::WindowText;
        loading.Background = demo_colors::ButtonFace;
        Host.DrawOnPaintBox({loading});
        Work.OpenFaceDatabase(0, 1, DbPath);
    }
    TrainCount = TestCount = AuthorizedClasses = AuthorizedTestCount = 0;
    if (Work.FaceDB.ClassCount <= 0) {
        // Nothing to split or train: the next step closes the window.
        Host.DrawOnPaintBox({ClearPaintBoxOp()});
        Host.ErrorBox(NoDatabaseText);
        return;
    }
    Work.Ctl.TrainingPercent = DemoIndex == 3 ? 3 : 2;
    if (!settings.ManualDatabase) Work.SplitTrainingTest();
    Work.InitNNClick();
    Host.DrawOnPaintBox({ClearPaintBoxOp()});

    const CFaceDB& db = Work.FaceDB;
    for (int c = 0; c < db.ClassCount && c < MaxClasses; ++c) {
        const ClassRecord& cls = db.Classes[c];
        if (cls.Authorized) ++AuthorizedClasses;
        for (int s = 0; s < cls.SampleCount && s < MaxSamples; ++s) {
            if (cls.Samples[s].Training) {
                ++TrainCount;
            } else if (!cls.Samples[s].Mirrored) {
                ++TestCount;
                if (cls.Authorized) ++AuthorizedTestCount;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Steps

void DemoEngine::TrainNextButtonClick() {
    if (StepRunning) return;
    if (Work.FaceDB.ClassCount <= 0) {
        Host.CloseWindow();
        return;
    }
    StepRunning = true;
    if (!Trained)
        TrainingStep();
    else
        SlideStep();
    StepRunning = false;
    Host.StateChanged();
}

void DemoEngine::TrainingStep() {
    Trained = true;
    const bool wasEnabled = TrainNextEnabled;
    TrainNextEnabled = false;   // no second step while the loops run
    Host.StateChanged();
    Work.LearnAllClick();
    TrainNextEnabled = wasEnabled;
    if (ClosePending || Work.CurrentNet->StoppedAfterLoop > 0) {
        // The window was closed while it trained: the next showing starts a new cycle.
        ClosePending = false;
        return;
    }
    if (DemoIndex == 1) Work.ComputeMainComponents();
    if (DemoIndex >= 1) {
        Work.TestedCount = Work.AuthorizedTestedCount = Work.MisclassifiedCount = Work.RejectedCount = 0;
        Work.AuthorizedRejectedCount = Work.MisclassifiedRejectedCount = Work.UnauthorizedAcceptedCount = 0;
        const CFaceDB& db = Work.FaceDB;
        for (int c = 0; c < db.ClassCount && c < MaxClasses; ++c)
            for (int s = 0; s < db.Classes[c].SampleCount && s < MaxSamples; ++s)
                if (!db.Classes[c].Samples[s].Training) Work.RecognizeImage(c, s, true);
    } else {
        TrainingError = Work.CurrentNet->MeanError(1);
        TestError = Work.CurrentNet->MeanError(0);
    }
    Host.DrawOnPaintBox({ClearPaintBoxOp()});
    SummaryPending = true;
    PaintNow();
    TrainNextCaption = DemoIndex == 0 ? "Reconstruct" : "Recognize";
}

bool DemoEngine::ChooseSlideImage() {
    const CFaceDB& db = Work.FaceDB;
    // Mirrored copies are never shown (recognition skips them); demonstrations 1 to 3 show
    // only images outside the training set. Without any such image the step ends here
    // instead of drawing for ever.
    auto qualifies = [&](int c, int s) {
        const SampleRecord& sample = db.Classes[c].Samples[s];
        return !sample.Mirrored && (DemoIndex == 0 || !sample.Training);
    };
    bool any = false;
    for (int c = 0; c < db.ClassCount && c < MaxClasses && !any; ++c)
        for (int s = 0; s < db.Classes[c].SampleCount && s < MaxSamples && !any; ++s) any = qualifies(c, s);
    if (!any) {
        Work.WindowHost.SetStatus(DemoIndex == 0 ? "No image to show: the database holds only mirrored copies"
                                                 : "No test image to show: every image is a training image");
        return false;
    }
    const int classes = db.ClassCount < MaxClasses ? db.ClassCount : MaxClasses;
    do {
        SlideClass = RandomIndex(classes);
        const int samples = db.Classes[SlideClass].SampleCount;
        SlideSample = RandomIndex(samples < MaxSamples ? samples : MaxSamples);
    } while (!qualifies(SlideClass, SlideSample));
    return true;
}

void DemoEngine::SlideStep() {
    const int previousClass = SlideClass;
    const int previousSample = SlideSample;
    if (!ChooseSlideImage()) return;
    Work.CurrentClass = SlideClass;
    Work.CurrentSample = SlideSample;
    Work.CurrentImage = Work.RawImages.Vectors[SlideClass][SlideSample];

    DrawList ops;
    FontSize = 20;
    FontBold = false;
    FontColor = demo_colors::WindowText;
    Brush = demo_colors::ButtonFace;
    if (DemoIndex == 0)
        ComposeReconstructionSlide(ops);
    else if (DemoIndex == 1)
        ComposeNearestSlide(ops);
    else
        ComposeClassifierSlide(ops);
    if (ops.empty()) {
        // Recognition was refused (its status text says why): the last slide stays.
        SlideClass = previousClass;
        SlideSample = previousSample;
        return;
    }
    SlideOps = std::move(ops);
    Host.RenderSlide(SlideOps);
    PaintNow();
}

// ---- Composition helpers ----

int DemoEngine::FaceWidth() const { return Work.FaceDB.Width << Work.FaceDB.DrawScale; }
int DemoEngine::FaceHeight() const { return Work.FaceDB.Height << Work.FaceDB.DrawScale; }

void DemoEngine::TextOut(DrawList& ops, int x, int y, const std::string& text) const {
    DrawOp op;
    op.What = DrawOp::Text;
    op.X = x;
    op.Y = y;
    op.Content = text;
    op.FontSize = FontSize;
    op.Bold = FontBold;
    op.Color = FontColor;
    op.Background = Brush;
    ops.push_back(op);
}

void DemoEngine::FillRect(DrawList& ops, int x0, int y0, int x1, int y1, DemoColor color) const {
    DrawOp op;
    op.What = DrawOp::Fill;
    op.X = x0;
    op.Y = y0;
    op.X2 = x1;
    op.Y2 = y1;
    op.Color = color;
    ops.push_back(op);
}

void DemoEngine::AddFace(DrawList& ops, int x, int y, int c, int s) const {
    DrawOp op;
    op.What = DrawOp::Face;
    op.X = x;
    op.Y = y;
    op.X2 = x + FaceWidth();
    op.Y2 = y + FaceHeight();
    op.Class = c;
    op.Sample = s;
    ops.push_back(op);
}

// A row at y of the images of class c whose Training flag equals `training`, in sample order.
void DemoEngine::AddRowOfTraining(DrawList& ops, int c, int y, bool training, int* drawn) const {
    const ClassRecord& cls = Work.FaceDB.Classes[c];
    int k = 0;
    for (int s = 0; s < cls.SampleCount && s < MaxSamples; ++s) {
        if ((cls.Samples[s].Training != 0) != training) continue;
        AddFace(ops, k * (FaceWidth() + 3), y, c, s);
        ++k;
    }
    if (drawn != nullptr) *drawn = k;
}

// ---- The three kinds of slides ----

void DemoEngine::ComposeReconstructionSlide(DrawList& ops) {
    const CFaceDB& db = Work.FaceDB;
    const float error = Work.CurrentNet->SampleError(SlideClass, SlideSample);
    DrawOp chart;
    chart.What = DrawOp::Chart;
    chart.Tab = ComponentsTab;
    chart.Y = 120;
    ops.push_back(chart);
    TextOut(ops, 0, 150, Format("Compressed representation, output of %d hidden units:", Work.CurrentNet->PendingSizes[1]));
    const SampleRecord& sample = db.Classes[SlideClass].Samples[SlideSample];
    TextOut(ops, 0, 0,
            Format("Input Face Image from %s set (image \"%s\" from class \"%s\")", sample.Training ? "training" : "test",
                   sample.Name, db.Classes[SlideClass].Name));
    AddFace(ops, 0, 35, SlideClass, SlideSample);
    TextOut(ops, 0, 350, Format("Reconstructed Face Image, root mean square error %7.4f", static_cast<double>(error)));
    DrawOp reconstruction;
    reconstruction.What = DrawOp::Reconstruction;
    reconstruction.Y = 385;
    reconstruction.X2 = FaceWidth();
    reconstruction.Y2 = 385 + FaceHeight();
    ops.push_back(reconstruction);
    DrawOp picture;
    picture.What = DrawOp::NetPicture;
    picture.Y = 600;
    ops.push_back(picture);
}

void DemoEngine::ComposeNearestSlide(DrawList& ops) {
    const CFaceDB& db = Work.FaceDB;
    Work.RecognizeImage(SlideClass, SlideSample, true);
    if (Work.CandidateCount <= 0) return;
    const Candidate& best = Work.CandidateList[0];
    SlideCorrect = best.Class == SlideClass;
    Work.OutputWinner = -1;
    Host.ShowFaceView(OutputTab);

    FillRect(ops, 0, 33, SlideWidth, 150, demo_colors::Green);
    TextOut(ops, 0, 0, Format("Training set for class \"%s\"", db.Classes[SlideClass].Name));
    AddRowOfTraining(ops, SlideClass, 35, true, nullptr);
    const bool training = db.Classes[SlideClass].Samples[SlideSample].Training != 0;
    TextOut(ops, 0, 150, Format("Test Face Image (class \"%s\", %s set)", db.Classes[SlideClass].Name,
                                training ? "training" : "test"));
    AddFace(ops, 0, 185, SlideClass, SlideSample);
    TextOut(ops, 0, 310, Format("Closest face image distance %6.3f, from range [0; +1]", static_cast<double>(best.Value)));
    FontBold = true;
    FontSize = 30;
    TextOut(ops, 0, 340, std::string("Recognition result: ") + (SlideCorrect ? "CORRECT" : "MISCLASSIFICATION"));
    FontSize = 20;
    FontBold = false;
    TextOut(ops, 0, 405, "Closest ten face images from training set and its Euclidean distances");
    // Fewer than ten training images leave the remaining tiles empty.
    for (int i = 0; i < 10 && i < Work.CandidateCount; ++i) {
        const Candidate& candidate = Work.CandidateList[i];
        FillRect(ops, 135 * i, 440, 135 * (i + 1), 570,
                 candidate.Class == SlideClass ? demo_colors::Green : demo_colors::Red);
        AddFace(ops, 135 * i + 10, 445, candidate.Class, candidate.Sample);
        TextOut(ops, 135 * i + 5, 575, Format("%6.3f", static_cast<double>(candidate.Value)));
    }
    DrawOp picture;
    picture.What = DrawOp::NetPicture;
    picture.Y = 650;
    ops.push_back(picture);
}

DemoEngine::Verdict DemoEngine::AccessVerdict(bool authorized, bool rejected) {
    if (authorized)
        return rejected ? Verdict{"MISTAKE: Access Denied for Authorized Person", demo_colors::Yellow}
                        : Verdict{"CORRECT: Access Allowed for Authorized Person", demo_colors::Green};
    return rejected ? Verdict{"CORRECT: Access Denied for Unauthorized Person", demo_colors::Purple}
                    : Verdict{"MISTAKE: Access Allowed for Unauthorized Person", demo_colors::Red};
}

void DemoEngine::ComposeClassifierSlide(DrawList& ops) {
    const CFaceDB& db = Work.FaceDB;
    Work.RecognizeImage(SlideClass, SlideSample, true);
    if (Work.CandidateCount <= 0) return;
    const Candidate best = Work.CandidateList[0];
    const bool rejected = best.Rejected != 0;
    const bool authorized = db.Classes[SlideClass].Authorized != 0;
    SlideCorrect = best.Class == SlideClass;
    Work.OutputWinner = Work.MLP.Winner;

    TextOut(ops, 0, 600, "Output of Neural Network. Each bar represents confidence strength for one class:");
    DrawOp chart;
    chart.What = DrawOp::Chart;
    chart.Tab = OutputTab;
    chart.Y = 630;
    ops.push_back(chart);

    FillRect(ops, 0, 33, SlideWidth, 150, demo_colors::Green);
    if (authorized) {
        TextOut(ops, 0, 0, Format("Training set for class \"%s\"", db.Classes[SlideClass].Name));
        AddRowOfTraining(ops, SlideClass, 35, true, nullptr);
    } else {
        FontSize = 40;
        Brush = demo_colors::Green;
        TextOut(ops, 10, 60, "Unauthorized Person");
        FontSize = 20;
        Brush = demo_colors::ButtonFace;
    }
    const bool training = db.Classes[SlideClass].Samples[SlideSample].Training != 0;
    TextOut(ops, 0, 150, Format("Test Face Image (class \"%s\", %s set)", db.Classes[SlideClass].Name,
                                training ? "training" : "test"));
    AddFace(ops, 0, 185, SlideClass, SlideSample);

    DemoColor verdictColor = rejected ? demo_colors::Yellow : SlideCorrect ? demo_colors::Green : demo_colors::Red;
    std::string verdictText =
        std::string("Recognition result: ") + (rejected ? "REJECTED" : SlideCorrect ? "CORRECT" : "MISCLASSIFICATION");
    if (DemoIndex == 3) {
        const Verdict verdict = AccessVerdict(authorized, rejected);
        verdictText = verdict.Text;
        verdictColor = verdict.Color;
    }
    FontBold = true;
    FontSize = 30;
    TextOut(ops, 0, 530, verdictText);
    FontSize = 20;
    FontBold = false;
    FillRect(ops, 0, 333, SlideWidth, 450, verdictColor);
    TextOut(ops, 0, 300, Format("Recognized as class \"%s\"", db.Classes[best.Class].Name));
    int drawn = 0;
    AddRowOfTraining(ops, best.Class, 335, !SlideCorrect, &drawn);
    TextOut(ops, 0, 480,
            Format("Maximum response %6.2f, uncertainty %6.2f, rejection threshold %6.2f", static_cast<double>(-best.Value),
                   static_cast<double>(Work.MLP.Uncertainty), static_cast<double>(Work.MLP.RejectThreshold)));
    if (DemoIndex == 3) {
        FontSize = 40;
        FontColor = rejected ? demo_colors::Red : demo_colors::Green;
        TextOut(ops, 40 + drawn * (FaceWidth() + 3), 60, rejected ? "ACCESS DENIED" : "ACCESS PERMITED");
        FontSize = 20;
        FontColor = demo_colors::ButtonText;
    }
    DrawOp picture;
    picture.What = DrawOp::NetPicture;
    picture.Y = 1000;
    ops.push_back(picture);
}

// ---------------------------------------------------------------------------------------
// Slide show

void DemoEngine::StartStopButtonClick() {
    if (SlideShowStopped) {
        StartStopCaption = "Stop Slideshow";
        TrainNextEnabled = false;
        SlideShowStopped = false;
        TimerEnabled = true;
        Host.StateChanged();
        const bool wasTrained = Trained;
        SlideTimerTimer();
        // Closed while the first tick ran: stay stopped.
        if (!Activated || SlideShowStopped) return;
        if (!wasTrained) TimerInterval = 10000 * PauseSeconds();
    } else {
        StartStopCaption = "Start Slideshow";
        TrainNextEnabled = true;
        SlideShowStopped = true;
        TimerEnabled = false;
    }
    Host.StateChanged();
}

void DemoEngine::SlideTimerTimer() {
    if (StepRunning) return;   // a tick never overlaps a step
    --TicksLeft;
    if (TicksLeft > 0) {
        TrainNextButtonClick();
        TimerInterval = 1000 * PauseSeconds();
        Host.StateChanged();
        return;
    }
    // A new training cycle.
    Host.ScrollToOrigin();
    Host.RepaintWindow();
    PrepareDemo();
    PaintNow();
    TimerEnabled = false;
    Host.StateChanged();
    TrainNextButtonClick();
    if (!Activated || SlideShowStopped) return;   // the window was closed meanwhile
    TimerEnabled = true;
    TimerInterval = 1500 * PauseSeconds();
    TicksLeft = TicksSetting();
    Host.StateChanged();
}

void DemoEngine::ShowTrainingProgress(int cycle, int total) {
    if (!Host.WindowVisible()) return;
    DrawOp op;
    op.What = DrawOp::Text;
    op.Bold = true;
    op.Color = demo_colors::WindowText;
    op.Background = demo_colors::ButtonFace;
    op.Content = Format("Training cycle %d of %d ...    ", cycle + 1, total);
    Host.DrawOnPaintBox({op});
}

// ---------------------------------------------------------------------------------------
// Pages

void DemoEngine::PaintNow() {
    const DrawList ops = DemoPaintBoxPaint();
    if (!ops.empty()) Host.DrawOnPaintBox(ops);
    Host.StateChanged();
}

std::vector<std::string> DemoEngine::SummaryLines() const {
    const Workbench& w = Work;
    const int t = w.TestedCount, a = w.AuthorizedTestedCount, m = w.MisclassifiedCount, r = w.RejectedCount;
    const int ar = w.AuthorizedRejectedCount, ua = w.UnauthorizedAcceptedCount;
    const int minutes = w.TrainingSeconds / 60, seconds = w.TrainingSeconds % 60;
    // PercentText gives "%4.1f%%", or " n/a" when the base is 0.
    auto percent = [](int count, int base) { return PercentText(count, base); };
    switch (DemoIndex) {
        case 3:
            return {Format("Total Access Control Error %s (%d wrong cases on %d images)", percent(ar + ua, t).c_str(),
                           ar + ua, t),
                    Format("Authorized Persons Rejected %s (%d wrong cases on %d images)", percent(ar, a).c_str(), ar, a),
                    Format("Unauthorized Persons Accepted %s (%d wrong cases on %d images)", percent(ua, t - a).c_str(),
                           ua, t - a),
                    Format("Training time: %d min, %d sec", minutes, seconds)};
        case 2:
            return {Format("Recognition Error on test set %s (%d wrong cases on %d images)", percent(m + r, t).c_str(),
                           m + r, t),
                    Format("Misclassification %s (%d face images)", percent(m, t).c_str(), m),
                    Format("Rejected %s (%d face images)", percent(r, t).c_str(), r),
                    Format("Training time: %d min, %d sec", minutes, seconds)};
        case 1:
            return {Format("Recognition Error on test set %s (%d wrong cases on %d images)", percent(m + r, t).c_str(),
                           m + r, t),
                    Format("Misclassification %s (%d face images)", percent(m, t).c_str(), m),
                    Format("Training time: %d min, %d sec", minutes, seconds)};
        default:
            return {Format("Root Mean Square Error on Training Set %7.4f, on Test set %7.4f",
                           static_cast<double>(TrainingError), static_cast<double>(TestError)),
                    Format("Training done in %d min, %d sec", minutes, seconds)};
    }
}

DrawList DemoEngine::DemoPaintBoxPaint() {
    DrawList ops;
    auto text = [&ops](int y, const std::string& line, bool bold) {
        DrawOp op;
        op.What = DrawOp::Text;
        op.Y = y;
        op.Content = line;
        op.Bold = bold;
        op.Color = demo_colors::WindowText;
        op.Background = demo_colors::ButtonFace;
        ops.push_back(op);
    };
    if (!Trained) {
        DrawOp picture;
        picture.What = DrawOp::NetPicture;
        picture.Y = 400;
        ops.push_back(picture);
        const CMLP& net = *Work.CurrentNet;
        const int layers = net.LayerCount;
        const int last = layers >= 1 && layers <= MaxLayers ? layers - 1 : 0;
        if (!net.Ready && !net.Refusal.empty()) {
            // Init NN refused the panel's network: say so instead of describing sizes it never took.
            text(40, net.Refusal, false);
            text(80, "Change the network in the main window's NN Params and start the demonstration again", false);
        } else if (DemoIndex >= 2) {
            text(40, Format("Neural network with %d layers", layers - 1), false);
            text(80, Format("%d units in input layer (equal to number of pixels)", net.PendingSizes[0]), false);
            text(120, Format("%d units in first layer", net.PendingSizes[1]), false);
            if (layers == 4) text(160, Format("%d units in second layer", net.PendingSizes[2]), false);
            text(layers == 4 ? 200 : 160,
                 Format("%d units in output layer (equal to number of classes)", net.PendingSizes[last]), false);
            if (DemoIndex == 2) {
                text(260, Format("%d images in training set, %d images in test set", TrainCount, TestCount), false);
            } else {
                text(260,
                     Format("%d authorized persons (%d training and %d test images)", AuthorizedClasses, TrainCount,
                            AuthorizedTestCount),
                     false);
                text(300,
                     Format("%d unauthorized persons (%d test images)", Work.FaceDB.ClassCount - AuthorizedClasses,
                            TestCount - AuthorizedTestCount),
                     false);
                text(340, Format("Rejection Threshold = %6.3f", static_cast<double>(Work.MLP.RejectThreshold)), false);
            }
        } else {
            text(40, "Recirculation Neural Network, one Hidden Layer", false);
            text(80, Format("%d units in input layer (equal to number of pixels)", net.PendingSizes[0]), false);
            text(120, Format("%d units in hidden layer (equal to number of extracted components)", net.PendingSizes[1]),
                 false);
            text(160, Format("%d units in output layer (equal to number of pixels)", net.PendingSizes[last]), false);
            text(200, Format("%d images in training set, %d images in test set", TrainCount, TestCount), false);
            if (DemoIndex == 1) {
                text(260, "Low-dimensional space is formed by commpressed representation obtained by RNN", false);
                text(300, "Recognition is performed by calculating Euclidean distance in this space", false);
            }
        }
        return ops;
    }
    if (SlideClass >= 0) {
        if (SummaryPending) {
            SummaryPending = false;
            ops.push_back(ClearPaintBoxOp());
        }
        DrawOp slide;
        slide.What = DrawOp::Slide;
        ops.push_back(slide);
        return ops;
    }
    if (!SummaryPending) return ops;
    const std::vector<std::string> lines = SummaryLines();
    for (std::size_t i = 0; i < lines.size(); ++i) text(static_cast<int>(40 * i), lines[i], true);
    if (DemoIndex >= 1)
        text(200, "Green color higlights correct class or image, Red color highlights wrong class or image", false);
    if (DemoIndex == 3) {
        text(240, "Purple - Access Denied for Unauthorized Person, Yellow - Access Denied for Authorized Person", false);
        text(280, "Red - Access Allowed for Unauthorized Person, Green - Access Allowed for Authorized Person", false);
    } else if (DemoIndex == 2) {
        text(240, "Yellow - image rejected, person considered as unknown", false);
    }
    TitleCaption = std::string(DemoNames[DemoIndex]) + "\n" + lines[0];
    return ops;
}
