#include "app/main_form.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTime>
#include <QTreeView>
#include <QCloseEvent>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>

#include "app/face_db_open.h"
#include "app/face_tree_widget.h"
#include "app/guide_window.h"
#include "demo/demo_form.h"
#include "demo/start_demo_form.h"
#include "view/face_paint_box.h"
#include "view/face_view_painter.h"
#include "view/message_log.h"
#include "workbench/controls.h"
#include "workbench/workbench.h"

namespace {
constexpr int SplitterMargin = 3;     // the split cursor shows within 3 pixels of the tree's edge
constexpr int MinTreeWidth = 32;
// The face views never get narrower than this (designed pixels): enough for a face at zoom 1.
constexpr int MinViewWidth = 128;
}  // namespace

// While the window is busy: swallows every click, key and wheel turn meant for any widget, so
// nothing is queued to run after the command; Esc is kept as a request to stop. The mouse
// still reaches the demonstration window, whose Exit stops its training.
class TMainForm::BusyFilter : public QObject {
public:
    explicit BusyFilter(TMainForm* form) : QObject(form), Form(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!Form->Busy) return QObject::eventFilter(watched, event);
        switch (event->type()) {
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Form->EscPressed = true;
                return true;
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                return !Form->DemoWindowInput(watched);
            default:
                return QObject::eventFilter(watched, event);
        }
    }

private:
    TMainForm* Form;
};

TMainForm::TMainForm(const QString& exeDir, QWidget* parent)
    : QMainWindow(parent), FacePainter(std::make_unique<TFaceViewPainter>()), ExeDirectory(exeDir.isEmpty() ? QCoreApplication::applicationDirPath() : exeDir) {
    AppTitle = "Zarvik";
    BuildWindow();
    OpenDialog = new TFaceDBOpen(this);
    OpenInBrowser = OpenInSystemBrowser;
    InputFilter = new BusyFilter(this);
    ModifierSource = [] { return QGuiApplication::queryKeyboardModifiers(); };
    ButtonSource = [] { return QGuiApplication::mouseButtons(); };

    // The normalization library before the workbench's start-up, whose credit line replaces
    // the "not found" text.
    LoadNormLibrary();
    Work = std::make_unique<Workbench>(*this, QDir::toNativeSeparators(ExeDirectory).toStdString());
    FaceTree->SetModel(&Work->Tree);
    BuildDocks();
    RefreshWidgets();
    ConnectHandlers();
    Run([this] { Work->FormCreate(); });
    // The start-up's texts about data not loaded yet are covered by the credit line: the
    // history begins with it and the seed the clock gave.
    History.Clear();
    SetStatus(CreditLine);
    SetStatus(StartSeedText(Work->LastSeed));
    Messages->ShowAll(History);
    StartDemoForm = new TStartDemoForm(this);
    // The dialog's designed geometry grows with the platform's font as the window's does.
    ScaleDesignedGeometry(StartDemoForm);
    StartDemoForm->setFixedSize(Scaled(StartDemoForm->width()), Scaled(StartDemoForm->height()));
    // A window of its own (not a child): the main window is disabled while the demonstration
    // trains, the demonstration window is not. Deleted in the destructor.
    DemoForm = new TDemoForm(*this, *StartDemoForm);
}

TMainForm::~TMainForm() {
    if (Busy) LeaveBusy();
    delete DemoForm;   // its hooks live in the workbench's networks
    DemoForm = nullptr;
    if (FaceTree != nullptr) FaceTree->SetModel(nullptr);
}

int TMainForm::Scaled(int designed) const { return static_cast<int>(std::lround(designed * GeometryScale)); }

QStringList TMainForm::StatusHistory() const {
    QStringList texts;
    for (const StatusEntry& entry : History.Entries()) texts << QString::fromStdString(entry.Text);
    return texts;
}

Controls& TMainForm::Ctl() { return Work->Ctl; }

QString TMainForm::StatusText() const { return StatusLine->text(); }

// ---- Host ----

void TMainForm::SetStatus(const std::string& text) { ShowStatus(text, true); }

void TMainForm::ShowStatus(const std::string& text, bool remember) {
    const QString line = QString::fromStdString(text);
    StatusLine->setText(line);
    // The whole line, however narrow the window; the texts before it are in "Messages".
    StatusLine->setToolTip(line + "\n(click: every message so far)");
    if (remember) LogText(text);
    // Long commands block the event loop: paint the line now so that progress shows.
    if (isVisible()) StatusLine->repaint();
}

void TMainForm::ShowMessages() {
    if (!Messages->isVisible()) PlaceDock(Messages, true);
    Messages->show();
    Messages->raise();
}

void TMainForm::PlaceDock(QDockWidget* dock, bool below) {
    if (!dock->isFloating() || dock->property("placed").toBool()) return;
    dock->setProperty("placed", true);
    const QRect frame = frameGeometry();
    const QRect room = screen() != nullptr ? screen()->availableGeometry() : QRect();
    QRect place(frame.left(), frame.bottom() + 1, frame.width(), dock->height());
    if (!below || !room.contains(place)) place = QRect(frame.right() + 1, frame.top(), dock->width(), dock->height());
    if (room.contains(place)) dock->setGeometry(place);
}

void TMainForm::SetImageStatus(const std::string& text) {
    // Loading a database: the number of images is not known yet, so the bar only says "busy"
    // until a command reports counts.
    // Only a command of the window hides the bar again at its end.
    if (!ProgressBar->isVisible() && Commands > 0) {
        ProgressBar->setRange(0, 0);
        ProgressBar->show();
    }
    ShowStatus(text, false);
}

void TMainForm::LogText(const std::string& text) {
    const auto how = History.Add(text, QTime::currentTime().toString("HH:mm:ss").toStdString());
    if (Messages != nullptr) Messages->ShowAdded(History, how);
}

void TMainForm::SetTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

Qt::KeyboardModifiers TMainForm::Modifiers() const {
    return ModifierSource ? ModifierSource() : QGuiApplication::queryKeyboardModifiers();
}
bool TMainForm::ShiftHeld() { return Modifiers().testFlag(Qt::ShiftModifier); }
bool TMainForm::CtrlHeld() { return Modifiers().testFlag(Qt::ControlModifier); }
bool TMainForm::LeftButtonHeld() {
    return (ButtonSource ? ButtonSource() : QGuiApplication::mouseButtons()).testFlag(Qt::LeftButton);
}
bool TMainForm::RightButtonHeld() {
    return (ButtonSource ? ButtonSource() : QGuiApplication::mouseButtons()).testFlag(Qt::RightButton);
}

void TMainForm::RepaintFaceView() { FacePaintBoxPaint(); }

void TMainForm::RepaintTree() { FaceTree->viewport()->update(); }

void TMainForm::ExpandTreeNode(FaceTreeNode* node) {
    QTreeWidgetItem* item = FaceTree->ItemOf(node);
    if (item == nullptr) {
        FaceTree->Sync();   // a batch may still be pending in the view
        item = FaceTree->ItemOf(node);
    }
    if (item != nullptr) item->setExpanded(true);
}

void TMainForm::LearningLoopStarted(int cycle, int total) { BatchProgress(cycle, total); }

void TMainForm::BatchProgress(int done, int total) {
    if (total <= 0) return;
    if (!ProgressBar->isVisible() && Commands > 0) ProgressBar->show();
    if (ProgressBar->maximum() != total) ProgressBar->setRange(0, total);
    ProgressBar->setValue(done);
    if (isVisible()) statusBar()->repaint();
    // Inside a command of the window, the window stays responsive: Esc is seen, clicks are
    // swallowed, and no command runs. Called from elsewhere (a test driving the workbench
    // directly) nothing else happens.
    if (Commands == 0) return;
    EnterBusy();
    QCoreApplication::processEvents();
}

bool TMainForm::StopRequested() {
    if (Busy) QCoreApplication::processEvents();
    return EscPressed;
}

void TMainForm::EnterBusy() {
    if (Busy) return;
    Busy = true;
    FocusBeforeBusy = QApplication::focusWidget();
    qApp->installEventFilter(InputFilter);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    menuBar()->setEnabled(false);
    PageControl->setEnabled(false);
    // The face view keeps painting what it last drew (resizing, uncovering); the painter,
    // which reads the networks, waits for the end of the command.
}

void TMainForm::LeaveBusy() {
    if (!Busy) return;
    PageControl->setEnabled(true);
    menuBar()->setEnabled(true);
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(InputFilter);
    Busy = false;
    if (QApplication::focusWidget() == nullptr && FocusBeforeBusy != nullptr && FocusBeforeBusy->isEnabled())
        FocusBeforeBusy->setFocus();
    FocusBeforeBusy = nullptr;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Closing in the middle of a command would destroy what it works on.
    if (Busy) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// ---- Commands ----

void TMainForm::Run(const std::function<void()>& command) {
    // Events handled while a long command runs never start another one.
    if (Busy) return;
    if (Commands == 0) EscPressed = false;
    ++Commands;
    ReadWidgets();
    command();
    --Commands;
    if (Commands == 0) {
        LeaveBusy();
        EscPressed = false;
    }
    ProgressBar->hide();
    ProgressBar->setRange(0, 1);
    RefreshWidgets();
}

void TMainForm::MenuOpenFaceDBClick() {
    Run([this] {
        if (Work->OpenFixedDatabase()) return;
        if (OpenDialog->exec() != QDialog::Accepted) return;
        Work->OpenFaceDatabase(OpenDialog->KindIndex(), OpenDialog->ScaleIndex(),
                               QDir::toNativeSeparators(OpenDialog->Directory()).toStdString());
    });
}

void TMainForm::StartClick() {
    if (StartDemoForm->exec() != QDialog::Accepted) return;
    // Already visible: only brought to the front; a changed choice counts from the next showing.
    DemoForm->showMaximized();
    DemoForm->raise();
    DemoForm->activateWindow();
}

void TMainForm::AboutClick() {
    QMessageBox::information(this, "About",
                             "Face Recognition Demonstration\n\n"
                             "Zarvik, experimental-research complex for face recognition with neural networks.\n"
                             "Laboratory of neural network image recognition.\n"
                             "Questions and reports: see the README of the source distribution.");
}

void TMainForm::DescriptionClick() {
    // A missing page is not reported; without a browser the guide shows in our own window.
    const QString path = ExeDirectory + "/Description/Description.htm";
    if (!QFileInfo(path).isFile()) return;
    if (OpenInBrowser && OpenInBrowser(path)) return;
    auto* guide = qobject_cast<TGuideWindow*>(GuideWindow);
    if (guide == nullptr) {
        guide = new TGuideWindow(this);
        GuideWindow = guide;
    }
    guide->ShowPage(path);
}

QFileDialog* TMainForm::MakeUnknownImageDialog() {
    auto* dialog = new QFileDialog(this, "Open & Recognize Unknown Image");
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Face images of both kinds first, then the bitmap filters as the button always had them.
    dialog->setNameFilters(
        {"Face images (*.pgm *.bmp)", "Bitmap file (*.bmp)", "Normalized bitmap file (*HB0_0*.bmp)"});
    dialog->selectNameFilter("Face images (*.pgm *.bmp)");
    return dialog;
}

// ---- Pages ----

void TMainForm::PageControlChange(int index) {
    QWidget* page = PageControl->widget(index);
    if (PreviousPage == NNParamSheet && page != NNParamSheet) Run([this] { Work->LeaveParameterSheet(); });
    if (FillGridPage(page)) PreviousPage = page;
}

void TMainForm::DemoDirectoryChange(const QString& dir) {
    const QString path = QDir(dir).absolutePath();
    DemoFile->setRootIndex(DemoFileModel->setRootPath(path));
    const QModelIndex dirIndex = DemoDirModel->index(path);
    if (dirIndex.isValid() && DemoDirectory->currentIndex() != dirIndex) {
        DemoDirectory->setCurrentIndex(dirIndex);
        DemoDirectory->expand(dirIndex);
        DemoDirectory->scrollTo(dirIndex, QAbstractItemView::PositionAtCenter);
        DemoScrollPending = true;
    }
}

void TMainForm::DemoFileClick(const QString& path) {
    Run([this, path] { Work->RecognizeImageFile(path.toStdString()); });
    // The verdict panel's line: the classifier's decision on the outside image.
    const Workbench& w = *Work;
    const int winner = w.OutputWinner;
    // Only a verdict of this click: a refused or ignored file, or a method whose classifier did
    // not run on the image, leaves no "Unknown sample" line and the panel as it was.
    if (w.Tree.UnknownNode == nullptr || w.CurrentClass != w.FaceDB.ClassCount || winner < 0 ||
        winner >= w.FaceDB.ClassCount || w.MLP.LastLayer <= 0 || w.MLP.CurClass != w.FaceDB.ClassCount ||
        !StatusText().startsWith("Unknown sample recognized as"))
        return;
    char confidence[32];
    std::snprintf(confidence, sizeof confidence, "%4.2f", static_cast<double>(w.MLP.Outputs[w.MLP.LastLayer][winner]));
    InfoLabel->setText(QString(w.MLP.Rejected ? "REJECTED" : "ACCEPTED") + ", confidence = " + confidence);
    DrawVerdictPanel();
}

// ---- Layout ----

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize(event->size().width(), event->size().height());
}

void TMainForm::FormResize(int width, int height) {
    if (MinWidth == 0) return;   // still being built
    const int dW = width - LastWidth;
    const int dH = height - LastHeight;
    // Never smaller than designed: snap back without moving anything.
    if (width < MinWidth) {
        resize(MinWidth, height);
        return;
    }
    if (height < MinHeight) {
        resize(width, MinHeight);
        return;
    }
    // NNList sits in the page control's corner and follows its right edge by itself.
    auto grow = [](QWidget* w, int dx, int dy, int dw, int dh) {
        const QRect r = w->geometry();
        w->setGeometry(r.x() + dx, r.y() + dy, r.width() + dw, r.height() + dh);
    };
    grow(FaceTree, 0, 0, 0, dH);
    if (RightButtonHeld() || ShiftHeld()) {
        grow(FaceTree, 0, 0, dW, 0);
        grow(ViewSheet, dW, 0, 0, 0);
    } else {
        grow(ViewSheet, 0, 0, dW, 0);
    }
    grow(ViewSheet, 0, 0, 0, dH);
    // Shrinking with Shift held never takes the tree below its 32 pixels.
    const int treeLack = MinTreeWidth - FaceTree->width();
    if (treeLack > 0) {
        grow(FaceTree, 0, 0, treeLack, 0);
        grow(ViewSheet, treeLack, 0, -treeLack, 0);
    }
    // Shrinking after a Shift-widening takes from the tree, so that the views stay usable.
    const int lack = Scaled(MinViewWidth) - ViewSheet->width();
    if (lack > 0) {
        const int take = std::min(lack, FaceTree->width() - MinTreeWidth);
        if (take > 0) {
            grow(FaceTree, 0, 0, -take, 0);
            grow(ViewSheet, -take, 0, take, 0);
        }
    }
    grow(LearnPanel, 0, dH, 0, 0);
    grow(DemoFile, 0, 0, 0, dH);
    grow(DemoPaintBox, 0, 0, dW, dH);
    LastWidth = width;
    LastHeight = height;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // A click on the status line (not the end of selecting some of its text) opens the log.
    if (watched == StatusLine && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !StatusLine->hasSelectedText())
        ShowMessages();
    if (watched == FaceSheet && event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        FaceSheetMouseMove(static_cast<int>(move->position().x()), move->buttons());
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FaceSheetMouseMove(int x, Qt::MouseButtons buttons) {
    const int edge = FaceTree->x() + FaceTree->width();
    if (FaceSheet->cursor().shape() == Qt::SplitHCursor && buttons.testFlag(Qt::LeftButton)) {
        const int d = edge - x;
        if (FaceTree->width() - d < MinTreeWidth) return;   // the tree keeps at least 32 pixels
        if (ViewSheet->width() + d < Scaled(MinViewWidth)) return;
        FaceTree->resize(FaceTree->width() - d, FaceTree->height());
        ViewSheet->setGeometry(ViewSheet->x() - d, ViewSheet->y(), ViewSheet->width() + d, ViewSheet->height());
        return;
    }
    if (edge - SplitterMargin <= x && x <= edge + SplitterMargin)
        FaceSheet->setCursor(Qt::SplitHCursor);
    else
        FaceSheet->unsetCursor();
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && Work) {
        Work->RedrawAll = true;
        // A long command repaints the views itself when it ends.
        if (!Busy) RepaintFaceView();
    }
}
