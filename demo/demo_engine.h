#pragma once
// DemoEngine: the demonstration window without widgets. It keeps the window's state (the
// chosen demonstration, the training cycle, the slide show, the counts of the database),
// drives the main window's workbench through the steps of a demonstration (prepare, train,
// slides) and describes every page and slide as a list of drawing operations that the window
// renders. TDemoForm owns one engine and is thin; tests drive the engine with a recording
// DemoHost and read the drawing lists, the captions and the timer state.
//
// Requires: the workbench and the host outlive the engine; calls come from one thread and a
// step never starts while another runs (StepRunning).
// Ensures: every change of the workbench goes through the main window's own operations
// (OpenFaceDatabase, SplitTrainingTest, InitNNClick, LearnAllClick, RecognizeImage, ...), so
// the main window shows the same state afterwards; random draws use the program's generator,
// so a seed repeats a demonstration's choices.

#include <cstdint>
#include <string>
#include <vector>

class Workbench;

// A colour as the slides use them: one of the system colours of the window, or an RGB value.
struct DemoColor {
    enum Kind : std::uint8_t { Rgb, ButtonFace, ButtonText, WindowText };
    Kind Source = Rgb;
    std::uint32_t Value = 0;   // 0xRRGGBB when Source is Rgb

    static DemoColor FromRgb(int r, int g, int b) {
        return DemoColor{Rgb, static_cast<std::uint32_t>((r << 16) | (g << 8) | b)};
    }
    bool operator==(const DemoColor&) const = default;
};

namespace demo_colors {
inline const DemoColor Green = DemoColor::FromRgb(0, 128, 0);
inline const DemoColor Red = DemoColor::FromRgb(255, 0, 0);
inline const DemoColor Yellow = DemoColor::FromRgb(255, 255, 0);
inline const DemoColor Purple = DemoColor::FromRgb(128, 0, 128);
inline const DemoColor ButtonFace{DemoColor::ButtonFace, 0};
inline const DemoColor ButtonText{DemoColor::ButtonText, 0};
inline const DemoColor WindowText{DemoColor::WindowText, 0};
}  // namespace demo_colors

// One drawing operation on a canvas (the slide bitmap or the paint box).
struct DrawOp {
    enum Kind : std::uint8_t {
        Fill,            // solid rectangle (X, Y)-(X2, Y2), right and bottom edges excluded, in Color
        Text,            // Content with its top-left corner at (X, Y): FontSize pt, Bold, Color, on Background
        Face,            // raw input of image (Class, Sample) stretched onto (X, Y)-(X2, Y2)
        Reconstruction,  // the recirculation network's reconstruction stretched onto (X, Y)-(X2, Y2)
        Chart,           // the face view's picture of tab Tab, drawn by the face view, copied to (X, Y)
        NetPicture,      // the picture of the demonstrated network at its own size at (X, Y)
        Slide,           // the composed slide at its own size at (X, Y)
    };
    Kind What = Fill;
    int X = 0, Y = 0, X2 = 0, Y2 = 0;
    DemoColor Color;
    DemoColor Background;
    int FontSize = 20;
    bool Bold = false;
    std::string Content;         // the text of a Text operation
    int Class = 0, Sample = 0, Tab = 0;
};
using DrawList = std::vector<DrawOp>;

// The Start Demo dialog's controls as the demonstration reads them, at the moment it reads them.
struct DemoSettings {
    int DemoIndex = 2;               // ChooseDemoRG item
    bool ManualDatabase = false;
    bool SlideShow = false;
    std::string SlidePeriod = "3";   // seconds between slides
    std::string Ticks = "20";        // timer steps per training cycle
};

// Items of ChooseDemoRG, by DemoIndex.
extern const char* const DemoNames[4];

// What the engine needs from the demonstration window and the program around it.
class DemoHost {
public:
    virtual ~DemoHost() = default;
    // The Start Demo dialog's controls now.
    virtual DemoSettings Settings() = 0;
    // Draws straight onto the paint box (the loading line, the progress line, clearing).
    virtual void DrawOnPaintBox(const DrawList& ops) = 0;
    // Renders a composed slide into the slide bitmap (1600 x 1600, cleared first).
    virtual void RenderSlide(const DrawList& ops) = 0;
    // Loads the network's picture; false (picture kept) when the file cannot be read.
    virtual bool LoadNetPicture(const std::string& path) = 0;
    // The "Error" message box with the stop icon.
    virtual void ErrorBox(const std::string& text) = 0;
    // Closes (hides) the demonstration window.
    virtual void CloseWindow() = 0;
    // Repaint the whole window at once / scroll both bars to 0.
    virtual void RepaintWindow() {}
    virtual void ScrollToOrigin() {}
    // The main window's face view shows tab `tab` for the current selection (nothing is copied).
    virtual void ShowFaceView(int /*tab*/) {}
    // Whether the demonstration window is visible (training stops when it is closed).
    virtual bool WindowVisible() { return true; }
    // The window's widgets must show the engine's captions, enabled states and timer again.
    virtual void StateChanged() {}
};

class DemoEngine {
public:
    DemoEngine(Workbench& work, DemoHost& host);

    // ---- Members of the demonstration window ----
    int SlideClass = -1;          // class on the current slide; -1 while none in this cycle
    int SlideSample = 0;
    int TrainCount = 0;           // images with Training set
    int TestCount = 0;            // images with neither Training nor Mirrored set
    int AuthorizedClasses = 0;
    int AuthorizedTestCount = 0;  // images counted in TestCount whose class is authorized
    bool Trained = false;
    bool SummaryPending = false;
    bool SlideShowStopped = true;
    int TicksLeft = 0;
    int DemoIndex = 2;
    bool SlideCorrect = false;
    float TrainingError = 0.0f;
    float TestError = 0.0f;
    std::string DbPath;           // ExeDir + "/orl_faces"
    std::string PicDir;           // ExeDir + "/nnpic/"
    bool Activated = false;

    // ---- Widgets' state ----
    std::string TrainNextCaption = "Train Network";
    bool TrainNextEnabled = true;
    std::string StartStopCaption = "Start Slideshow";
    bool TimerEnabled = false;
    int TimerInterval = 1000;     // ms
    std::string TitleCaption = "Title";
    bool StartStopFocused = false;   // the activation set-up focused StartStopButton
    bool StepRunning = false;     // a step is running (ticks and clicks wait)
    bool ClosePending = false;    // the window was closed: a running training stops

    // The slide composed last (the slide page copies its rendering).
    DrawList SlideOps;

    // ---- Handlers ----
    // Once per showing: presets by the chosen demonstration, PrepareDemo, and the slide show
    // when "Start slide show immediatly" is checked.
    void FormActivate();
    // Timer off; the next activation repeats the set-up; a running training stops.
    void FormHide();
    // Opens a training cycle: database (unless manual), split, new weights, counts.
    void PrepareDemo();
    // One step: the training step, or a slide step. Closes the window without a database.
    void TrainNextButtonClick();
    void StartStopButtonClick();
    void SlideTimerTimer();
    // The progress line of the learning loop, drawn straight onto the paint box.
    void ShowTrainingProgress(int cycle, int total);

    // The page the paint box shows now (description, summary or slide), as drawing
    // operations; the summary page also sets TitleCaption, the first slide after a summary
    // clears SummaryPending. Empty when nothing is to be drawn.
    DrawList DemoPaintBoxPaint();

    // Texts of the pages, by line (for the title and for tests).
    std::vector<std::string> SummaryLines() const;

    // Seconds between slides: the SlidePeriod text as an integer; 1 when it holds no number
    // or a number below 1.
    int PauseSeconds() const;
    // Timer steps per cycle: the Ticks text as an integer, 20 without one, at least 1.
    int TicksSetting() const;

    // Access-control verdict of demonstration 3 (text at (0, 530) and band colour).
    struct Verdict {
        const char* Text;
        DemoColor Color;
    };
    static Verdict AccessVerdict(bool authorized, bool rejected);

private:
    void TrainingStep();
    void SlideStep();
    bool ChooseSlideImage();
    void ComposeReconstructionSlide(DrawList& ops);
    void ComposeNearestSlide(DrawList& ops);
    void ComposeClassifierSlide(DrawList& ops);
    void AddFace(DrawList& ops, int x, int y, int c, int s) const;
    void AddRowOfTraining(DrawList& ops, int c, int y, bool training, int* drawn) const;
    void PaintNow();
    static DrawOp ClearPaintBoxOp();

    Workbench& Work;
    DemoHost& Host;
    int FontSize = 20;            // slide font while composing
    bool FontBold = false;
    DemoColor FontColor = demo_colors::WindowText;
    DemoColor Brush = demo_colors::ButtonFace;
    void TextOut(DrawList& ops, int x, int y, const std::string& text) const;
    void FillRect(DrawList& ops, int x0, int y0, int x1, int y1, DemoColor color) const;
    int FaceWidth() const;
    int FaceHeight() const;
};
