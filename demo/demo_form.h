#pragma once
// TDemoForm: the demonstration window. A maximised window: a panel with the three buttons
// and the title at the top, the drawing area below. It owns the DemoEngine, renders the
// engine's drawing lists onto the slide bitmap and the drawing area's page (1600 x 1695
// pixels), runs the slide timer, and draws the progress line whenever the main window's
// networks learn while it is visible.
//
// The drawing area shows the part of the page that was drawn on, shrunk to fit the window
// where it is larger (never enlarged), so that nothing is cut and nothing scrolls. A page
// with the classifier's bar chart keeps its own size: the bars' class names are drawn at
// the smallest size that reads, and shrinking them would leave them unreadable; such a
// page scrolls in a window too small for it.
//
// Requires: a QApplication; the main window outlives this window and, while it is busy,
// lets mouse input reach this window.
// Ensures: while a training runs here, Exit, the close box and Esc stop it at its next
// loop; the main window takes no command until the step ends. When the window closes, the
// panel settings the demonstration changed go back as soon as the main window is free.

#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "demo/demo_engine.h"

class DemoMainWindow;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class TStartDemoForm;

// The drawing area: shows what has been drawn onto its page (it keeps its own picture).
class TDemoPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TDemoPaintBox(QWidget* parent = nullptr);
    QImage Canvas;          // the page at its own size
    QSize Used;             // the part of the page drawn on, from its top left corner
    double Scale = 1.0;     // page pixels to screen pixels (at most 1)

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TDemoForm : public QWidget, public DemoHost {
    Q_OBJECT
public:
    TDemoForm(DemoMainWindow& main, TStartDemoForm& dialog, QWidget* parent = nullptr);

    DemoEngine Engine;
    QImage SlideBitmap;
    QImage NetPicture;

    QScrollArea* Scroll = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* TrainNextButton = nullptr;
    QPushButton* StartStopButton = nullptr;
    QPushButton* Exit = nullptr;
    QLabel* TitleLabel = nullptr;
    TDemoPaintBox* DemoPaintBox = nullptr;
    QTimer* SlideTimer = nullptr;

    // The "Error" box; tests replace it.
    std::function<void(const QString&)> ShowError;

    // Handlers, callable as a click or tick would call them.
    void FormActivate();
    void TrainNextButtonClick();
    void StartStopButtonClick();
    void SlideTimerTimer();
    void ExitClick() { close(); }

    // DemoHost
    DemoSettings Settings() override;
    void DrawOnPaintBox(const DrawList& ops) override;
    void RenderSlide(const DrawList& ops) override;
    bool LoadNetPicture(const std::string& path) override;
    void ErrorBox(const std::string& text) override;
    void CloseWindow() override { close(); }
    void RepaintWindow() override;
    void ScrollToOrigin() override;
    void ShowFaceView(int tab) override;
    bool WindowVisible() override { return isVisible(); }
    void StateChanged() override;
    DemoSize MeasureText(const std::string& text, int pointSize, bool bold) override;
    DemoSize NetPictureSize() override { return {NetPicture.width(), NetPicture.height()}; }
    // The font of a text drawn at pointSize on the slides and the drawing area.
    static QFont SlideFont(int pointSize, bool bold);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Runs an engine handler as a main-window command (its widgets refreshed afterwards).
    void Run(const std::function<void()>& handler);
    void LearningLoopStarted(int cycle, int total);
    // Puts the panel settings back once the main window is free (it retries until then).
    void RestoreMainWindow();
    // Draws ops onto canvas; extent grows by what they cover (a fill of the whole canvas
    // clears it) and labelled is set when they draw the classifier's bar chart.
    void Draw(QImage& canvas, const DrawList& ops, QRect& extent, bool& labelled);
    // Sizes the drawing area and its scale for the page and the window (see the top).
    void FitPage();
    QColor ColorOf(const DemoColor& color) const;

    std::vector<float> FaceScratch;
    QRect PageExtent, SlideExtent;
    bool PageLabelled = false, SlideLabelled = false;
    DemoMainWindow& Main;
    TStartDemoForm& Dialog;
};
