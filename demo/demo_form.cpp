/*
 * Turns the engine's lists of drawing operations into pictures and carries clicks, timer ticks and
 * activation to the engine as commands of the main window. The engine answers through the DemoHost
 * methods: captions and timer state go to the widgets, while drawing goes through Draw into an
 * off-screen image. A slide is first rendered into SlideBitmap and reaches the page canvas only by
 * a later Slide operation. Draw also records how much of each image is used, and FitPage turns
 * that extent into the scale and size at which the paint box shows the canvas. Hiding the window
 * ends the show and queues the return of the main window's panel settings.
 */
#include "demo/demo_form.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHideEvent>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "demo/demo_main_window.h"
#include "demo/start_demo_form.h"
#include "view/draw_vectors.h"
#include "view/face_view_painter.h"
#include "workbench/workbench.h"

namespace {
constexpr int PageWidth = 1600;
constexpr int PageHeight = 1695;   // the designed 1800 of the window, less the panel
constexpr int PanelHeight = 105;
// Must equal the engine's SlideWidth and SlideHeight: slides are laid out against those, and
// whatever lies beyond the bitmap is clipped.
constexpr int SlideSize = 1600;
}  // namespace

TDemoPaintBox::TDemoPaintBox(QWidget* parent) : QWidget(parent) {
    setObjectName("DemoPaintBox");
    // Qt does not erase the background of an opaque widget, so paintEvent has to cover every pixel
    // itself. Its first fill does that, also where the widget is larger than the canvas.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDemoPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (Canvas.isNull()) return;
    // A page at its own size is copied pixel for pixel; smoothing is kept for pages that are
    // shrunk.
    if (Scale >= 1.0 || Used.isEmpty()) {
        painter.drawImage(0, 0, Canvas);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the used corner of the canvas is scaled. With Used 1200 x 600 and Scale 0.5 it lands on
    // 600 x 300, and the blank remainder of the canvas is left out.
    painter.drawImage(QRectF(0, 0, Used.width() * Scale, Used.height() * Scale), Canvas,
                      QRectF(0, 0, Used.width(), Used.height()));
}

// The engine receives this form as its host before any widget exists, so its constructor must not
// call the host back. The workbench comes from the main window, which therefore has to outlive the
// form.
TDemoForm::TDemoForm(DemoMainWindow& main, TStartDemoForm& dialog, QWidget* parent)
    : QWidget(parent, Qt::Window), Engine(main.Bench(), *this), Main(main), Dialog(dialog) {
    setObjectName("DemoForm");
    setWindowTitle("Demo");
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    // The window is still hidden, so Qt holds the resize event back until it is shown. That
    // matters because resizeEvent calls FitPage, which needs Scroll and DemoPaintBox.
    resize(631, 503);

    // The panel stays in sight at the top; the drawing area below takes the rest.
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setFixedHeight(PanelHeight);
    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName("Panel2");
    Panel2->setGeometry(1, 1, 152, PanelHeight - 2);
    QFont buttonFont = font();
    buttonFont.setPixelSize(16);
    // Buttons are 25 pixels high at a pitch of 32. The last one, at 72, ends at 97 and so fits the
    // 103 pixels of Panel2.
    auto button = [&](const char* name, const char* text, int y) {
        auto* b = new QPushButton(text, Panel2);
        b->setObjectName(name);
        b->setGeometry(8, y, 137, 25);
        b->setFont(buttonFont);
        return b;
    };
    TrainNextButton = button("TrainNextButton", "Train Network", 8);
    StartStopButton = button("StartStopButton", "Start Slideshow", 40);
    Exit = button("Exit", "Exit", 72);
    Exit->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    TitleLabel = new QLabel("Title", Panel1);
    TitleLabel->setObjectName("TitleLabel");
    QFont titleFont = font();
    titleFont.setPixelSize(27);
    titleFont.setBold(true);
    TitleLabel->setFont(titleFont);
    TitleLabel->setWordWrap(true);
    TitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    TitleLabel->setGeometry(153, 1, PageWidth - 154, PanelHeight - 2);

    Scroll = new QScrollArea(this);
    Scroll->setObjectName("DemoScroll");
    Scroll->setFrameShape(QFrame::NoFrame);
    DemoPaintBox = new TDemoPaintBox;
    DemoPaintBox->Canvas = QImage(PageWidth, PageHeight, QImage::Format_RGB32);
    DemoPaintBox->Canvas.fill(palette().color(QPalette::Button));
    // The scroll area takes ownership of the paint box. It is not told to resize its widget, so
    // FitPage alone decides the box's size.
    Scroll->setWidget(DemoPaintBox);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(Scroll, 1);
    FitPage();

    SlideTimer = new QTimer(this);
    SlideTimer->setObjectName("SlideTimer");

    ShowError = [this](const QString& text) { QMessageBox::critical(this, "Error", text, QMessageBox::Ok); };

    connect(TrainNextButton, &QPushButton::clicked, this, &TDemoForm::TrainNextButtonClick);
    connect(StartStopButton, &QPushButton::clicked, this, &TDemoForm::StartStopButtonClick);
    connect(Exit, &QPushButton::clicked, this, &TDemoForm::ExitClick);
    connect(SlideTimer, &QTimer::timeout, this, &TDemoForm::SlideTimerTimer);

    // The progress line and the way out of a training that runs in this window. (The metric
    // network's learning reports no loops.)
    Workbench& work = main.Bench();
    // The earlier progress hook is kept and runs first. It may let a close through, so the
    // visibility test in LearningLoopStarted has to come after it. The stop hook reads
    // ClosePending afresh at each call, which is how closing this window reaches a training
    // already under way. Both hooks hold a pointer to this form, so no training may run after its
    // destruction.
    for (CMLP* net : {static_cast<CMLP*>(&work.NPCA), static_cast<CMLP*>(&work.MLP)}) {
        auto previous = net->TrainingProgressHook;
        net->TrainingProgressHook = [this, previous](int cycle, int total) {
            if (previous) previous(cycle, total);
            LearningLoopStarted(cycle, total);
        };
        net->StopRequestedHook = [this] { return Engine.ClosePending; };
    }
}

// ---- Handlers ----

void TDemoForm::Run(const std::function<void()>& handler) { Main.RunCommand(handler); }

// Does nothing if the window has been shown again meanwhile; the next real hide queues another
// attempt. When the command is not carried out, or the engine still has a handler in hand and
// leaves RestorePending set, it tries again after 100 ms.
void TDemoForm::RestoreMainWindow() {
    if (!Engine.RestorePending || isVisible()) return;
    if (!Main.RunCommand([this] { Engine.RestoreMainWindow(); }) || Engine.RestorePending)
        QTimer::singleShot(100, this, &TDemoForm::RestoreMainWindow);
}

// Reached both from the timer of showEvent and from changeEvent, in either order; Activated lets
// the set-up happen once per showing. Focus goes to the training button unless the set-up has
// chosen the slide show button.
void TDemoForm::FormActivate() {
    if (Engine.Activated) return;
    Run([this] { Engine.FormActivate(); });
    if (!Engine.StartStopFocused) TrainNextButton->setFocus();
}

// The result of the command is ignored here, so unlike the restoring of the panel a click or tick
// that is not carried out is not repeated.
void TDemoForm::TrainNextButtonClick() { Run([this] { Engine.TrainNextButtonClick(); }); }
void TDemoForm::StartStopButtonClick() { Run([this] { Engine.StartStopButtonClick(); }); }
void TDemoForm::SlideTimerTimer() { Run([this] { Engine.SlideTimerTimer(); }); }

void TDemoForm::LearningLoopStarted(int cycle, int total) {
    // Whoever started the training. The main window's own progress report has just let the
    // pending events through (Exit, the close box, Esc), swallowing anything that would
    // start another command.
    if (isVisible()) Engine.ShowTrainingProgress(cycle, total);
}

void TDemoForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Offscreen and some window managers never activate the window: run the set-up anyway.
    QTimer::singleShot(0, this, [this] {
        // The window may have been hidden again before the queued call runs.
        if (isVisible()) FormActivate();
    });
}

void TDemoForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt sends this event on losing activation too, hence the test for the active window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible()) FormActivate();
}

void TDemoForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitPage();
}

// Chooses scale and size for the page. It runs after each drawing on the canvas and each resize,
// since both the used extent and the room can change.
void TDemoForm::FitPage() {
    TDemoPaintBox& box = *DemoPaintBox;
    // The viewport's size as if no scroll bars were shown, so the scale does not depend on whether
    // bars happen to be visible now.
    const QSize room = Scroll->maximumViewportSize();
    // Measured from the canvas origin, so a blank margin left of or above the drawing counts as
    // used. QRect's right and bottom are the last pixels inside, hence the added 1.
    const QSize used = PageExtent.isEmpty() ? QSize() : QSize(PageExtent.right() + 1, PageExtent.bottom() + 1);
    double scale = 1.0;
    // Pages are shrunk but never enlarged. A labelled page, one holding the chart of
    // DemoOutputTab, stays at full size and scrolls instead.
    if (!used.isEmpty() && !PageLabelled && room.width() > 0 && room.height() > 0)
        scale = std::min({1.0, static_cast<double>(room.width()) / used.width(),
                          static_cast<double>(room.height()) / used.height()});
    box.Used = used;
    box.Scale = scale;
    // The area fills the room, and goes beyond it only for a page that keeps its own size.
    const QSize shown(static_cast<int>(std::ceil(used.width() * scale)), static_cast<int>(std::ceil(used.height() * scale)));
    // A used extent of 1200 x 600 in a room of 600 x 400 gives scale 0.5 and a shown size of 600 x
    // 300; the box becomes 600 x 400, so no scroll bar appears. A labelled page of 1600 x 1000 in
    // the same room makes the box 1600 x 1000.
    box.resize(std::max(room.width(), std::min(shown.width(), PageWidth)),
               std::max(room.height(), std::min(shown.height(), PageHeight)));
    box.update();
}

void TDemoForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;   // minimised, not closed
    Engine.FormHide();
    SlideTimer->stop();
    // Not from inside the hide: the main window may be in the middle of a command.
    QTimer::singleShot(0, this, &TDemoForm::RestoreMainWindow);
}

// ---- DemoHost ----

DemoSettings TDemoForm::Settings() { return Dialog.Settings(); }

// Copies the engine's state to the widgets and can be called at any time, as repeating it with the
// same state changes nothing but the focus.
void TDemoForm::StateChanged() {
    TrainNextButton->setText(QString::fromStdString(Engine.TrainNextCaption));
    TrainNextButton->setEnabled(Engine.TrainNextEnabled);
    StartStopButton->setText(QString::fromStdString(Engine.StartStopCaption));
    // No show to start or stop in the middle of a step: Exit and Esc end a training.
    StartStopButton->setEnabled(!Engine.StepRunning);
    TitleLabel->setText(QString::fromStdString(Engine.TitleCaption));
    if (Engine.TimerEnabled) {
        // Starting a running QTimer begins its interval anew. Without this test, a call 2 seconds
        // into a 3 second pause would put the next slide off by another 3 seconds.
        if (SlideTimer->interval() != Engine.TimerInterval || !SlideTimer->isActive())
            SlideTimer->start(Engine.TimerInterval);
    } else {
        SlideTimer->stop();
    }
    if (Engine.StartStopFocused && isVisible()) StartStopButton->setFocus();
}

// System colours are looked up in the palette at the moment of drawing. For an RGB value Qt
// ignores the missing alpha byte, so 0x008000 becomes an opaque dark green.
QColor TDemoForm::ColorOf(const DemoColor& color) const {
    switch (color.Source) {
        case DemoColor::ButtonFace: return palette().color(QPalette::Button);
        case DemoColor::ButtonText: return palette().color(QPalette::ButtonText);
        case DemoColor::WindowText: return palette().color(QPalette::WindowText);
        default: return QColor::fromRgb(color.Value);
    }
}

// Used for both measuring and drawing, so that the boxes the engine lays out match the text. It
// starts from the application's font, not the 8 point font of this form.
QFont TDemoForm::SlideFont(int pointSize, bool bold) {
    QFont f = QApplication::font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

DemoSize TDemoForm::MeasureText(const std::string& text, int pointSize, bool bold) {
    // Measured on an image, as the slides are drawn: the image's resolution, not the screen's.
    static const QImage device(1, 1, QImage::Format_RGB32);
    const QFontMetrics metrics(SlideFont(pointSize, bold), &device);
    // Rectangle, flags and text decoding must stay the same as in Draw's Text case, or texts would
    // cover more or less than the layout reserved. Without a wrap flag, long lines stay whole.
    const QRect box = metrics.boundingRect(QRect(0, 0, 4000, 400), Qt::AlignLeft | Qt::AlignTop,
                                           QString::fromLocal8Bit(text.c_str()));
    return {box.width(), box.height()};
}

// Carries out the operations in order, later ones over earlier ones. The extent and the labelled
// flag are added to rather than reset, so they describe everything on the canvas since it was last
// cleared, over several calls.
void TDemoForm::Draw(QImage& canvas, const DrawList& ops, QRect& extent, bool& labelled) {
    Workbench& work = Main.Bench();
    QPainter p(&canvas);
    const QRect whole = canvas.rect();
    // Clipped to the canvas, so text running past an edge cannot make the page seem larger than
    // its image.
    auto cover = [&](const QRect& r) { extent |= r & whole; };
    for (const DrawOp& op : ops) {
        // DrawOp excludes the right and bottom edges while QRect's corner is included: X 0 and X2
        // 92 give columns 0 to 91, a width of 92.
        const QRect target(QPoint(op.X, op.Y), QPoint(op.X2 - 1, op.Y2 - 1));
        switch (op.What) {
            case DrawOp::Fill:
                p.fillRect(target, ColorOf(op.Color));
                // Covering the whole canvas erases what was there, so the extent starts again from
                // nothing. The fill itself does not count as used, otherwise each page would
                // measure the full canvas.
                if (target.contains(whole)) {
                    extent = QRect();   // cleared
                    labelled = false;
                } else {
                    cover(target);
                }
                break;
            case DrawOp::Text: {
                // Set before measuring, because the painter's metrics are those of its current
                // font.
                p.setFont(SlideFont(op.FontSize, op.Bold));
                const QString text = QString::fromLocal8Bit(op.Content.c_str());
                const QRect box = p.fontMetrics().boundingRect(QRect(op.X, op.Y, 4000, 400), Qt::AlignLeft | Qt::AlignTop, text);
                p.fillRect(box, ColorOf(op.Background));
                p.setPen(ColorOf(op.Color));
                p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
                cover(box);
                break;
            }
            case DrawOp::Face:
            case DrawOp::Reconstruction: {
                // The face view's "input" picture of one vector, stretched onto the target.
                TFaceViewPainter::RawView view;
                if (op.What == DrawOp::Face) {
                    view = TFaceViewPainter::RawInputView(work, op.Class, op.Sample, FaceScratch);
                } else if (work.NPCA.Ready) {
                    // The output layer of the network holds whatever it computed last, so the
                    // caller has to run the wanted image through it before this operation is
                    // drawn.
                    view.Vector = work.NPCA.Outputs[work.NPCA.LastLayer];
                    view.Length = work.NPCA.Sizes[work.NPCA.LastLayer];
                    view.Scale = work.Input.ActiveInputScale;
                }
                const PictureGeometry geometry{work.FaceDB.Width, work.FaceDB.Height, work.FaceDB.DrawScale};
                PictureBitmap face;
                PrepareBitmap(face, geometry, 0, 0, 0, 0, ColorOf(demo_colors::ButtonFace));
                // With nothing to show, the target keeps its earlier pixels and is not counted as
                // used.
                if (view.Vector == nullptr || face.Bitmap.isNull()) break;
                DrawGrey(face.Bitmap, geometry.Width, geometry.Height, 0, 0,
                         Grey(view.Vector, view.Length, view.Scale), ColorOf(demo_colors::ButtonFace));
                p.drawImage(target, face.Bitmap);
                cover(target);
                break;
            }
            case DrawOp::Chart: {
                // The main window's face view draws the chart; the slide copies its picture.
                work.RedrawAll = true;
                const PictureBitmap& chart = Main.ShowFaceView(op.Tab);
                if (!chart.Bitmap.isNull()) p.drawImage(target, chart.Bitmap);
                cover(target);
                if (op.Tab == DemoOutputTab) labelled = true;
                break;
            }
            case DrawOp::NetPicture:
                if (NetPicture.isNull()) break;
                // An empty rectangle asks for the picture's own size at (X, Y).
                if (op.X2 > op.X && op.Y2 > op.Y) {
                    p.drawImage(target, NetPicture);
                    cover(target);
                } else {
                    p.drawImage(op.X, op.Y, NetPicture);
                    cover(QRect(QPoint(op.X, op.Y), NetPicture.size()));
                }
                break;
            case DrawOp::Slide:
                if (SlideBitmap.isNull()) break;
                p.drawImage(op.X, op.Y, SlideBitmap);
                // Only the used part of the slide counts. A slide filled to 900 x 700 and placed
                // at the origin makes the page 900 x 700, not 1600 x 1600.
                cover(SlideExtent.translated(op.X, op.Y));
                labelled = labelled || SlideLabelled;
                break;
        }
    }
}

void TDemoForm::DrawOnPaintBox(const DrawList& ops) {
    Draw(DemoPaintBox->Canvas, ops, PageExtent, PageLabelled);
    // Refitted before painting, so the new drawing appears at its own scale. The repaint is
    // immediate because a running training may not return to the event loop soon.
    FitPage();
    if (isVisible()) DemoPaintBox->repaint();
}

// Starts from a new bitmap with no extent and no label, so nothing of the previous slide remains.
// The window does not change until a Slide operation copies the result.
void TDemoForm::RenderSlide(const DrawList& ops) {
    SlideBitmap = QImage(SlideSize, SlideSize, QImage::Format_RGB32);
    SlideBitmap.fill(palette().color(QPalette::Button));
    SlideExtent = QRect();
    SlideLabelled = false;
    Draw(SlideBitmap, ops, SlideExtent, SlideLabelled);
}

bool TDemoForm::LoadNetPicture(const std::string& path) {
    // Loaded into a local image first, so a failure leaves the previous picture in place.
    QImage picture;
    if (!picture.load(QString::fromLocal8Bit(path.c_str()))) return false;
    NetPicture = picture.convertToFormat(QImage::Format_RGB32);
    return true;
}

void TDemoForm::ErrorBox(const std::string& text) {
    // ShowError can be replaced; when it is empty the message is dropped.
    if (ShowError) ShowError(QString::fromLocal8Bit(text.c_str()));
}

void TDemoForm::RepaintWindow() {
    if (isVisible()) repaint();
}

void TDemoForm::ScrollToOrigin() {
    Scroll->horizontalScrollBar()->setValue(0);
    Scroll->verticalScrollBar()->setValue(0);
}

void TDemoForm::ShowFaceView(int tab) { Main.ShowFaceView(tab); }
