#include "demo/demo_engine.h"

#include <algorithm>

#include "experiments/output_bars.h"
#include "facedb/random.h"
#include "facedb/seeded_subset.h"
#include "facedb/text_format.h"
#include "workbench/workbench.h"

const char* const DemoNames[4] = {
    "Face Image Dimensionality Reduction using Recirculation Neural Network",
    "Face Recognition in Low-Dimensional Space",
    "Face Recognition Using Neural Network (Multilayer Perceptron)",
    "Access Control by Face Recognition (Multilayer Perceptron)",
};

namespace {

// Face view tabs the slides take their charts from.
constexpr int ComponentsTab = 2;
constexpr int OutputTab = DemoOutputTab;
// Between the faces of a row.
constexpr int RowGap = 3;

// The menu path is written as the menus show it, not as a file path.
constexpr const char* NoDatabaseText =
    "ORL database not found in current path or no face database loaded.\n"
    "Please load database manually using 'File\\Open Face DB' command.\n";

}  // namespace

DemoSize DemoHost::MeasureText(const std::string& text, int pointSize, bool bold) {
    const int pixels = pointSize * 4 / 3;
    const int glyph = pixels * (bold ? 12 : 11) / 20;
    return {static_cast<int>(text.size()) * glyph, pixels * 6 / 5};
}

DemoEngine::DemoEngine(Workbench& work, DemoHost& host)
    : DbPath(work.ExeDir + "/orl_faces"), PicDir(work.ExeDir + "/nnpic/"), Work(work), Host(host) {}

DemoEngine::HandlerScope::HandlerScope(DemoEngine& engine) : Engine(engine) { ++Engine.Handlers; }

DemoEngine::HandlerScope::~HandlerScope() {
    if (--Engine.Handlers > 0) return;
    // The window was closed while the handler ran: its training has stopped by now, and the
    // panel can go back.
    Engine.ClosePending = false;
    if (Engine.RestorePending && !Engine.Activated) Engine.RestoreMainWindow();
}

// ---------------------------------------------------------------------------------------
// Settings read from the Start Demo dialog

int DemoEngine::PauseSeconds() const {
    int pause = 3;
    if (!ReadInt(Host.Settings().SlidePeriod, pause)) return 3;
    // A pause under a second would let the show spin: one second.
    if (pause < 1) return 1;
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

DemoEngine::PanelSettings DemoEngine::CurrentPanel() const {
    PanelSettings panel;
    panel.NNList = Work.Ctl.NNList;
    panel.NNMethod = Work.Ctl.NNMethod;
    panel.InputType = Work.Ctl.InputType;
    panel.TrainingPercent = Work.Ctl.TrainingPercent;
    panel.RejectText = Work.Ctl.NNRejectRateEdit;
    panel.RejectThreshold = Work.MLP.RejectThreshold;
    return panel;
}

void DemoEngine::FormActivate() {
    if (Activated) return;
    // Shown again before the last close was finished: the panel goes back first, so that
    // this showing remembers the user's settings, not the last demonstration's.
    if (RestorePending) RestoreMainWindow();
    HandlerScope scope(*this);
    Activated = true;
    SlideShowStopped = true;
    ClosePending = false;
    StopNote.clear();
    FreshNetworkNeeded = false;
    SplitMade = false;
    const DemoSettings settings = Host.Settings();
    DemoIndex = settings.DemoIndex >= 0 && settings.DemoIndex < 4 ? settings.DemoIndex : 2;
    TitleCaption = DemoNames[DemoIndex];
    TrainNextCaption = "Train Network";
    TrainNextEnabled = true;
    StartStopCaption = "Start Slideshow";
    TimerEnabled = false;
    TicksLeft = TicksSetting();

    Controls& ctl = Work.Ctl;
    Before = CurrentPanel();
    // Every description counts the input layer in pixels: the network reads the raw image.
    ctl.InputType = InputRawImage;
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
    Preset = CurrentPanel();
    PresetsInPlace = true;
    PrepareDemo();
    if (!Activated) return;   // closed while the database loaded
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
    // A training running in this window ends at its next loop; the panel goes back when the
    // handler in hand ends, or when the host calls RestoreMainWindow.
    if (Handlers > 0) ClosePending = true;
    RestorePending = PresetsInPlace;
}

void DemoEngine::RestoreMainWindow() {
    if (!RestorePending || Handlers > 0) return;
    RestorePending = false;
    PresetsInPlace = false;
    Controls& ctl = Work.Ctl;
    // A setting goes back only while it holds what the activation put there.
    bool apply = false;
    if (ctl.NNMethod == Preset.NNMethod && Preset.NNMethod != Before.NNMethod) {
        ctl.NNMethod = Before.NNMethod;
        apply = true;
    }
    if (ctl.InputType == Preset.InputType && Preset.InputType != Before.InputType) {
        ctl.InputType = Before.InputType;
        apply = true;
    }
    // The split choice describes the marks: it goes back only when the database kept the
    // marks it had (a database loaded by hand).
    const int demoSplit = DemoIndex == 3 ? 3 : 2;
    if (!SplitMade && ctl.TrainingPercent == demoSplit && Before.TrainingPercent != demoSplit)
        ctl.TrainingPercent = Before.TrainingPercent;
    if (ctl.NNRejectRateEdit == Preset.RejectText && Work.MLP.RejectThreshold == Preset.RejectThreshold &&
        (Preset.RejectText != Before.RejectText || Preset.RejectThreshold != Before.RejectThreshold)) {
        ctl.NNRejectRateEdit = Before.RejectText;
        Work.MLP.RejectThreshold = Before.RejectThreshold;
    }
    if (ctl.NNList == Preset.NNList && Preset.NNList != Before.NNList) {
        // Applies the panel (method and input as they were) before the network changes.
        ctl.NNList = Before.NNList;
        Work.NNListChange();
    } else if (apply) {
        Work.ApplyParameterPanel();
    }
    RestoreSelection();
}

void DemoEngine::RestoreSelection() {
    if (!SlideSelected) return;
    SlideSelected = false;
    // The slides selected their images in the main window behind the tree's back: the image
    // the tree selects comes back (recognised anew), or none, so that no view goes on
    // showing a slide's image with nothing selected.
    FaceTreeNode* selected = Work.Tree.Selected();
    if (selected != nullptr && selected->Data >= 0) {
        Work.FaceTreeReselect(selected);
        return;
    }
    Work.CurrentImage = Work.ShownImage = nullptr;
    Work.RedrawAll = true;
    Work.WindowHost.RepaintFaceView();
}

DrawOp DemoEngine::ClearPaintBoxOp() {
    DrawOp op;
    op.What = DrawOp::Fill;
    op.X2 = op.Y2 = 2048;
    op.Color = demo_colors::ButtonFace;
    return op;
}

void DemoEngine::PrepareDemo() {
    HandlerScope scope(*this);
    Trained = false;
    SummaryPending = false;
    SlideClass = -1;
    StopNote.clear();
    FreshNetworkNeeded = false;
    const DemoSettings settings = Host.Settings();
    if (!settings.ManualDatabase) {
        DrawOp loading;
        loading.What = DrawOp::Text;
        loading.Content = "Loading face database...";
        loading.Color = demo_colors::WindowText;
        loading.Background = demo_colors::ButtonFace;
        Host.DrawOnPaintBox({loading});
        // Its own database is split by its own rule, whatever protocol the window follows.
        Work.ClearProtocol();
        Work.OpenFaceDatabase(0, 1, DbPath);
        if (ClosePending) return;   // closed while it loaded: the next showing prepares anew
    }
    TrainCount = TestCount = AuthorizedClasses = AuthorizedTestCount = 0;
    if (Work.FaceDB.ClassCount <= 0) {
        // Nothing to split or train: the next step closes the window.
        Host.DrawOnPaintBox({ClearPaintBoxOp()});
        Host.ErrorBox(NoDatabaseText);
        return;
    }
    Work.Ctl.TrainingPercent = DemoIndex == 3 ? 3 : 2;
    if (!settings.ManualDatabase) {
        Work.SplitTrainingTest();
        SplitMade = true;
    }
    Work.InitNNClick();
    Host.DrawOnPaintBox({ClearPaintBoxOp()});

    const CFaceDB& db = Work.FaceDB;
    for (int c = 0; c < db.ClassCount; ++c) {
        const ClassRecord& cls = db.Classes[c];
        if (cls.Authorized) ++AuthorizedClasses;
        for (int s = 0; s < cls.SampleCount; ++s) {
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
    if (StepRunning || ClosePending) return;
    HandlerScope scope(*this);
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
    // After a stopped training the weights are partly learned: this cycle's network starts
    // afresh, as the description page says.
    if (FreshNetworkNeeded) {
        Work.InitNNClick();
        FreshNetworkNeeded = false;
    }
    if (!StopNote.empty()) {
        // The progress line takes the note's place: the page without it.
        StopNote.clear();
        Host.DrawOnPaintBox({ClearPaintBoxOp()});
        PaintNow();
    }
    const bool wasEnabled = TrainNextEnabled;
    TrainNextEnabled = false;   // no second step while the loops run
    Host.StateChanged();
    const bool learnt = Work.LearnAllClick();
    TrainNextEnabled = wasEnabled;
    if (!learnt || ClosePending || Work.CurrentNet->StoppedAfterLoop > 0) {
        TrainingStopped(learnt);
        return;
    }
    Trained = true;
    if (DemoIndex == 1) Work.ComputeMainComponents();
    if (DemoIndex >= 1) {
        Work.TestedCount = Work.AuthorizedTestedCount = Work.MisclassifiedCount = Work.RejectedCount = 0;
        Work.AuthorizedRejectedCount = Work.MisclassifiedRejectedCount = Work.UnauthorizedAcceptedCount = 0;
        const CFaceDB& db = Work.FaceDB;
        for (int c = 0; c < db.ClassCount; ++c)
            for (int s = 0; s < db.Classes[c].SampleCount; ++s)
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

// Esc, Exit or the close box stopped the training, or Learn All refused: the
// demonstration stays untrained (description page, "Train Network"), and the slide show
// stops with it. Nothing of the unfinished network is summarised or shown on a slide.
void DemoEngine::TrainingStopped(bool learnt) {
    Trained = false;
    SummaryPending = false;
    SlideClass = -1;
    const int loops = Work.CurrentNet->StoppedAfterLoop;
    if (!learnt) {
        // No weight was changed; the description page says why (the network's refusal) or,
        // when the network is fine, this note does.
        if (Work.CurrentNet->Ready) StopNote = Work.LastRefusal;
    } else if (loops > 0) {
        FreshNetworkNeeded = true;
        StopNote = Format("Training stopped after loop %d of %d: the next step trains a new network", loops,
                          Work.LearnLoopCount);
    }
    TrainNextCaption = "Train Network";
    if (!SlideShowStopped) StopSlideShow();
    if (!Activated) return;   // closed: the next showing prepares anew
    Host.DrawOnPaintBox({ClearPaintBoxOp()});
    PaintNow();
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
    for (int c = 0; c < db.ClassCount && !any; ++c)
        for (int s = 0; s < db.Classes[c].SampleCount && !any; ++s) any = qualifies(c, s);
    if (!any) {
        Work.WindowHost.SetStatus(DemoIndex == 0 ? "No image to show: the database holds only mirrored copies"
                                                 : "No test image to show: every image is a training image");
        return false;
    }
    do {
        SlideClass = RandomIndex(db.ClassCount);
        SlideSample = RandomIndex(db.Classes[SlideClass].SampleCount);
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
    SlideSelected = true;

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

DemoSize DemoEngine::FaceSize() const {
    const int a = Work.FaceDB.Width, b = Work.FaceDB.Height;
    if (a <= 0 || b <= 0) return {};
    if (a * SlideZoom <= TileWidth && b * SlideZoom <= TileHeight) return {a * SlideZoom, b * SlideZoom};
    if (a * TileHeight >= b * TileWidth) return {TileWidth, std::max(1, b * TileWidth / a)};
    return {std::max(1, a * TileHeight / b), TileHeight};
}

int DemoEngine::TextOut(DrawList& ops, int x, int y, const std::string& text) const {
    DrawOp op;
    op.What = DrawOp::Text;
    op.X = x;
    op.Y = y;
    op.Content = text;
    op.FontSize = FontSize;
    op.Bold = FontBold;
    op.Color = FontColor;
    op.Background = Brush;
    DemoSize box = Host.MeasureText(op.Content, FontSize, FontBold);
    if (x + box.Width > SlideWidth) {
        // A long file or class name: cut whole characters off the end until it fits.
        std::string kept = text;
        do {
            while (!kept.empty() && (static_cast<unsigned char>(kept.back()) & 0xC0) == 0x80) kept.pop_back();
            if (!kept.empty()) kept.pop_back();
            op.Content = kept + "...";
            box = Host.MeasureText(op.Content, FontSize, FontBold);
        } while (!kept.empty() && x + box.Width > SlideWidth);
    }
    op.X2 = x + box.Width;
    op.Y2 = y + box.Height;
    ops.push_back(op);
    return op.Y2;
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
    const DemoSize face = FaceSize();
    DrawOp op;
    op.What = DrawOp::Face;
    op.X = x;
    op.Y = y;
    op.X2 = x + face.Width;
    op.Y2 = y + face.Height;
    op.Class = c;
    op.Sample = s;
    ops.push_back(op);
}

int DemoEngine::AddRow(DrawList& ops, int c, int y, bool training, int width) const {
    const ClassRecord& cls = Work.FaceDB.Classes[c];
    const int step = FaceSize().Width + RowGap;
    std::vector<int> samples;
    for (int s = 0; s < cls.SampleCount; ++s)
        if ((cls.Samples[s].Training != 0) == training) samples.push_back(s);
    // The row holds as many faces as fit; when the class has more, those shown are a subset
    // drawn with the run's seed, not the first ones by name.
    const int fit = step > 0 ? std::max(0, (width + RowGap) / step) : 0;
    const std::vector<int> shown =
        SeededSubset(static_cast<int>(samples.size()), fit, SubsetSeed(Work.LastSeed, c));
    int k = 0;
    for (int i : shown) {
        AddFace(ops, k * step, y, c, samples[static_cast<std::size_t>(i)]);
        ++k;
    }
    return k;
}

int DemoEngine::AddChart(DrawList& ops, int tab, int x, int y) const {
    // The face view draws its charts at a fixed size, whatever its zoom: a bar of 10 pixels
    // per hidden unit or per class shown.
    DemoSize size = tab == ComponentsTab ? DemoSize{std::max(Work.NPCA.HiddenCount, 0) * 10 + 20, 300}
                                         : DemoSize{OutputBarCount(Work.FaceDB.ClassCount) * 10 + 50, 360};
    if (x + size.Width > SlideWidth) {
        size.Height = size.Height * (SlideWidth - x) / size.Width;
        size.Width = SlideWidth - x;
    }
    DrawOp chart;
    chart.What = DrawOp::Chart;
    chart.Tab = tab;
    chart.X = x;
    chart.Y = y;
    chart.X2 = x + size.Width;
    chart.Y2 = y + size.Height;
    ops.push_back(chart);
    return chart.Y2;
}

void DemoEngine::AddNetPicture(DrawList& ops, int x, int y) const {
    DemoSize size = Host.NetPictureSize();
    if (size.Width <= 0 || size.Height <= 0 || x >= SlideWidth) return;
    // Any bitmap will do as the picture: one too large for the slide is shrunk to fit.
    if (x + size.Width > SlideWidth) {
        size.Height = std::max(1, size.Height * (SlideWidth - x) / size.Width);
        size.Width = SlideWidth - x;
    }
    if (y + size.Height > SlideHeight) {
        if (y >= SlideHeight) return;
        size.Width = std::max(1, size.Width * (SlideHeight - y) / size.Height);
        size.Height = SlideHeight - y;
    }
    DrawOp picture;
    picture.What = DrawOp::NetPicture;
    picture.X = x;
    picture.Y = y;
    picture.X2 = x + size.Width;
    picture.Y2 = y + size.Height;
    ops.push_back(picture);
}

// ---- The three kinds of slides ----
//
// The designed places hold at zoom 2 with the designed font; where a text of the platform's
// font runs a pixel or two into what follows it, or where a designed place covers another
// picture, the later item moves down just below it.

void DemoEngine::ComposeReconstructionSlide(DrawList& ops) {
    const CFaceDB& db = Work.FaceDB;
    const float error = Work.CurrentNet->SampleError(SlideClass, SlideSample);
    const SampleRecord& sample = db.Classes[SlideClass].Samples[SlideSample];
    TextOut(ops, 0, 0,
            Format("Input Face Image from %s set (image \"%s\" from class \"%s\")", sample.Training ? "training" : "test",
                   sample.Name, db.Classes[SlideClass].Name));
    AddFace(ops, 0, 35, SlideClass, SlideSample);
    // The components chart (300 pixels high) goes under its caption instead of over the
    // face, the caption and the reconstruction.
    int y = std::max(150, 35 + FaceSize().Height + RowGap);
    y = TextOut(ops, 0, y,
                Format("Compressed representation, output of %d hidden units:", Work.CurrentNet->PendingSizes[1]));
    y = AddChart(ops, ComponentsTab, 0, y + RowGap);
    y = TextOut(ops, 0, std::max(350, y + 5),
                Format("Reconstructed Face Image, root mean square error %7.4f", static_cast<double>(error)));
    DrawOp reconstruction;
    reconstruction.What = DrawOp::Reconstruction;
    reconstruction.Y = std::max(385, y + RowGap);
    reconstruction.X2 = FaceSize().Width;
    reconstruction.Y2 = reconstruction.Y + FaceSize().Height;
    ops.push_back(reconstruction);
    AddNetPicture(ops, 0, std::max(600, reconstruction.Y2 + 5));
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
    AddRow(ops, SlideClass, 35, true, SlideWidth);
    const bool training = db.Classes[SlideClass].Samples[SlideSample].Training != 0;
    TextOut(ops, 0, 150, Format("Test Face Image (class \"%s\", %s set)", db.Classes[SlideClass].Name,
                                training ? "training" : "test"));
    AddFace(ops, 0, 185, SlideClass, SlideSample);
    int y = TextOut(ops, 0, 310,
                    Format("Closest face image distance %6.3f, from range [0; +1]", static_cast<double>(best.Value)));
    FontBold = true;
    FontSize = 30;
    y = TextOut(ops, 0, std::max(340, y),
                std::string("Recognition result: ") + (SlideCorrect ? "CORRECT" : "MISCLASSIFICATION"));
    FontSize = 20;
    FontBold = false;
    y = TextOut(ops, 0, std::max(405, y), "Closest ten face images from training set and its Euclidean distances");
    // Tiles of 135 x 130 pixels, the face 10 pixels in, its distance under it. Fewer than
    // ten training images leave the remaining tiles empty.
    const int top = std::max(440, y + RowGap);
    int bottom = top + 130;
    for (int i = 0; i < 10 && i < Work.CandidateCount; ++i) {
        const Candidate& candidate = Work.CandidateList[i];
        FillRect(ops, 135 * i, top, 135 * (i + 1), top + 130,
                 candidate.Class == SlideClass ? demo_colors::Green : demo_colors::Red);
        AddFace(ops, 135 * i + 10, top + 5, candidate.Class, candidate.Sample);
        bottom = std::max(bottom, TextOut(ops, 135 * i + 5, top + 135, Format("%6.3f", static_cast<double>(candidate.Value))));
    }
    AddNetPicture(ops, 0, std::max(650, bottom + 5));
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
    const int step = FaceSize().Width + RowGap;

    const int captionBottom =
        TextOut(ops, 0, 600, "Output of Neural Network. Each bar represents confidence strength for one class:");
    const int chartTop = std::max(630, captionBottom);
    const int chartBottom = AddChart(ops, OutputTab, 0, chartTop);
    const int chartRight = ops.back().X2;

    // Access control writes its verdict beside the top band's row: that row leaves it room.
    const char* accessText = rejected ? "ACCESS DENIED" : "ACCESS PERMITED";
    const int accessWidth = DemoIndex == 3 ? Host.MeasureText(accessText, 40, false).Width : 0;
    FillRect(ops, 0, 33, SlideWidth, 150, demo_colors::Green);
    int topRight = 0;   // where the top band's row or text ends
    if (authorized) {
        TextOut(ops, 0, 0, Format("Training set for class \"%s\"", db.Classes[SlideClass].Name));
        const int width = DemoIndex == 3 ? SlideWidth - 40 - accessWidth : SlideWidth;
        topRight = AddRow(ops, SlideClass, 35, true, width) * step - RowGap;
    } else {
        FontSize = 40;
        Brush = demo_colors::Green;
        TextOut(ops, 10, 60, "Unauthorized Person");
        topRight = ops.back().X2;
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
    const int drawn = AddRow(ops, best.Class, 335, !SlideCorrect, SlideWidth);
    TextOut(ops, 0, 480,
            Format("Maximum response %6.2f, uncertainty %6.2f, rejection threshold %6.2f", static_cast<double>(-best.Value),
                   static_cast<double>(Work.MLP.Uncertainty), static_cast<double>(Work.MLP.RejectThreshold)));
    if (DemoIndex == 3) {
        // Designed after the row of the recognised class; moved past the top band's row or
        // "Unauthorized Person" where those are wider, and kept on the slide.
        int x = std::max(40 + drawn * step, topRight + 40);
        x = std::min(x, SlideWidth - accessWidth);
        FontSize = 40;
        FontColor = rejected ? demo_colors::Red : demo_colors::Green;
        TextOut(ops, x, 60, accessText);
        FontSize = 20;
        FontColor = demo_colors::ButtonText;
    }
    // The network's picture beside the chart where the slide has room for it there, so that
    // the slide fits a maximised window at its own size (the chart's labels are never
    // shrunk); below it otherwise, at its designed place.
    const int pictureLeft = chartRight + 40;
    if (Host.NetPictureSize().Width <= SlideWidth - pictureLeft)
        AddNetPicture(ops, pictureLeft, chartTop);
    else
        AddNetPicture(ops, 0, std::max(1000, chartBottom + 5));
}

// ---------------------------------------------------------------------------------------
// Slide show

void DemoEngine::StopSlideShow() {
    StartStopCaption = "Start Slideshow";
    TrainNextEnabled = true;
    SlideShowStopped = true;
    TimerEnabled = false;
    Host.StateChanged();
}

void DemoEngine::StartStopButtonClick() {
    HandlerScope scope(*this);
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
        Host.StateChanged();
    } else {
        StopSlideShow();
    }
}

void DemoEngine::SlideTimerTimer() {
    if (StepRunning || ClosePending) return;   // a tick never overlaps a step
    HandlerScope scope(*this);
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
    if (!Activated) return;   // the window was closed meanwhile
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
        if (!StopNote.empty()) text(0, StopNote, true);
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
