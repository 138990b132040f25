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
// so a seed repeats a demonstration's choices. Slides are laid out at the demonstration's own
// zoom, whatever the main window's: no text or picture on a slide covers another or runs
// past the slide's edge. The panel settings a demonstration changes are put back when its
// window closes.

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

// One drawing operation on a canvas (the slide bitmap or the paint box). Rectangles are
// (X, Y)-(X2, Y2), right and bottom edges excluded.
struct DrawOp {
    enum Kind : std::uint8_t {
        Fill,            // solid rectangle in Color
        Text,            // Content with its top-left corner at (X, Y): FontSize pt, Bold, Color, on
                         // Background; on slides (X2, Y2) is the corner of the box the host measured
        Face,            // raw input of image (Class, Sample) stretched onto the rectangle
        Reconstruction,  // the recirculation network's reconstruction stretched onto the rectangle
        Chart,           // the face view's picture of tab Tab, drawn by the face view, onto the rectangle
        NetPicture,      // the picture of the demonstrated network onto the rectangle (its own size on
                         // slides; at (X, Y) at its own size when the rectangle is empty)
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

// A width and a height in pixels.
struct DemoSize {
    int Width = 0;
    int Height = 0;
};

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
    // The box that text covers when drawn at pointSize (bold or not) on a slide. This
    // estimate (96 dpi, an average glyph a little over half the font's size) serves hosts
    // without fonts; a window measures with the font it draws with.
    virtual DemoSize MeasureText(const std::string& text, int pointSize, bool bold);
    // The size of the demonstrated network's picture (0 x 0 when none is loaded).
    virtual DemoSize NetPictureSize() { return {}; }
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
    bool RestorePending = false;  // the window was closed: the panel settings go back
    // Why the last training ended early ("Training stopped after loop 3 of 100: ...") or was
    // refused, shown on the description page until the next training; empty otherwise.
    std::string StopNote;

    // The slide composed last (the slide page copies its rendering).
    DrawList SlideOps;

    // ---- Handlers ----
    // Once per showing: presets by the chosen demonstration, PrepareDemo, and the slide show
    // when "Start slide show immediatly" is checked.
    void FormActivate();
    // Timer off; the next activation repeats the set-up; a running training stops at its
    // next loop; the panel settings are to be put back (RestorePending).
    void FormHide();
    // Puts back the main window's panel settings that the activation changed (network in
    // use, method, input type, rejection threshold, and the split choice when no split was
    // made with it), each only while it still holds the demonstration's value: what the
    // user changed meanwhile stays. While a handler of the engine runs it waits
    // (RestorePending stays set); the end of that handler does it.
    void RestoreMainWindow();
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

    // Seconds between slides: the SlidePeriod text as an integer; 3 when it holds no number,
    // 1 for a number below 1 (a show without pauses would never let the window breathe).
    int PauseSeconds() const;
    // Timer steps per cycle: the Ticks text as an integer, 20 without one, at least 1.
    int TicksSetting() const;

    // Access-control verdict of demonstration 3 (text at (0, 530) and band colour).
    struct Verdict {
        const char* Text;
        DemoColor Color;
    };
    static Verdict AccessVerdict(bool authorized, bool rejected);

    // Slides are laid out for faces of TileWidth x TileHeight pixels: an ORL image at "1/2"
    // at the demonstration's own zoom, SlideZoom.
    static constexpr int SlideZoom = 2;
    static constexpr int TileWidth = 92;
    static constexpr int TileHeight = 112;
    static constexpr int SlideWidth = 1600;
    static constexpr int SlideHeight = 1600;
    // One face on a slide: the image at SlideZoom, shrunk to the tile (keeping its
    // proportions) when a database loaded by hand has larger images.
    DemoSize FaceSize() const;

private:
    // The panel settings a demonstration sets at activation.
    struct PanelSettings {
        int NNList = 0;
        int NNMethod = 0;
        int InputType = 0;
        int TrainingPercent = 0;
        std::string RejectText;
        float RejectThreshold = 0.0f;
    };
    PanelSettings CurrentPanel() const;
    // Counts the engine's handlers in hand; the outermost one's end finishes a close.
    struct HandlerScope {
        explicit HandlerScope(DemoEngine& engine);
        ~HandlerScope();
        DemoEngine& Engine;
    };

    void TrainingStep();
    void TrainingStopped(bool learnt);
    void StopSlideShow();
    void SlideStep();
    bool ChooseSlideImage();
    void ComposeReconstructionSlide(DrawList& ops);
    void ComposeNearestSlide(DrawList& ops);
    void ComposeClassifierSlide(DrawList& ops);
    void AddFace(DrawList& ops, int x, int y, int c, int s) const;
    // A row at y of the images of class c whose Training flag equals `training`, in sample
    // order, as many as fit in `width` pixels from x = 0; the number drawn. When more of them
    // than fit, those drawn are SeededSubset's with the seed of the run (LastSeed) and the
    // class, never the first ones by name.
    int AddRow(DrawList& ops, int c, int y, bool training, int width) const;
    // The face view's chart of tab at (x, y), at the size the face view draws it (shrunk to
    // the slide's width if need be); its bottom.
    int AddChart(DrawList& ops, int tab, int x, int y) const;
    // The network's picture at (0, y) at its own size, shrunk to what is left of the slide.
    void AddNetPicture(DrawList& ops, int y) const;
    void PaintNow();
    static DrawOp ClearPaintBoxOp();

    Workbench& Work;
    DemoHost& Host;
    int Handlers = 0;             // handlers in hand
    bool FreshNetworkNeeded = false;   // a stopped training left partly learned weights
    bool PresetsInPlace = false;  // the activation's settings are in the panel
    bool SplitMade = false;       // a preparation split the database by its split choice
    PanelSettings Before;         // the panel as the activation found it
    PanelSettings Preset;         // the panel as the activation left it
    int FontSize = 20;            // slide font while composing
    bool FontBold = false;
    DemoColor FontColor = demo_colors::WindowText;
    DemoColor Brush = demo_colors::ButtonFace;
    // Writes text on the slide at (x, y) in the composing font; a text that would run past
    // the slide's right edge is cut and ends in "...". The bottom of the box it covers.
    int TextOut(DrawList& ops, int x, int y, const std::string& text) const;
    void FillRect(DrawList& ops, int x0, int y0, int x1, int y1, DemoColor color) const;
};
