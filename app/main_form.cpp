#include "app/main_form.h"
#include "view/research_tools.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/face_db_open.h"
#include "app/face_tree_widget.h"
#include "app/guide_window.h"
#include "demo/demo_form.h"
#include "demo/start_demo_form.h"
#include "view/face_paint_box.h"
#include "view/face_view_painter.h"
#include "workbench/controls.h"
#include "workbench/workbench.h"

namespace {
constexpr int DesignedClientWidth = 546;
constexpr int DesignedClientHeight = 477;
constexpr int SplitterMargin = 3;     // the split cursor shows within 3 pixels of the tree's edge
constexpr int MinTreeWidth = 32;
// The face views never get narrower than this (designed pixels): enough for a face at zoom 1.
constexpr int MinViewWidth = 128;
// Average character width of the designed font ("MS Sans Serif" 8 pt at 96 dpi), measured as
// the form library measured it: the width of the 52 letters divided by 52.
constexpr double DesignedAverageCharWidth = 5.0;
}  // namespace

namespace {
// The page control gives its corner widget the widget's size hint: the network list asks for
// its designed width and the height its arrow needs, so it is neither pushed past the
// window's edge nor squeezed to the height of the compact tabs.
class TCornerComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    QSize sizeHint() const override { return {minimumWidth(), QComboBox::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
};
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
    setObjectName("MainForm");
    setWindowTitle("Zarvik");
    AppTitle = "Zarvik";
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    // The form library scaled a form designed for one screen font to another by the ratio of
    // their average character widths; only enlarging keeps every designed minimum.
    const QFontMetricsF metrics(small);
    const double averageWidth =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
    GeometryScale = std::max(1.0, averageWidth / DesignedAverageCharWidth);

    BuildMenus();

    // The page control and the network list at its top right.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    PageControl->setUsesScrollButtons(true);
    // Compact tabs, so that all seven fit beside NNList in the designed width.
    PageControl->tabBar()->setStyleSheet("QTabBar::tab { padding: 3px 5px; }");
    FaceSheet = new QWidget;
    FaceSheet->setObjectName("FaceSheet");
    NNParamSheet = new QWidget;
    NNParamSheet->setObjectName("NNParamSheet");
    NNWeightsSheet = new QWidget;
    NNWeightsSheet->setObjectName("NNWeightsSheet");
    NNInputSheet = new QWidget;
    NNInputSheet->setObjectName("NNInputSheet");
    NNDeltaSheet = new QWidget;
    NNDeltaSheet->setObjectName("NNDeltaSheet");
    FourierSheet = new QWidget;
    FourierSheet->setObjectName("FourierSheet");
    DemoSheet = new QWidget;
    DemoSheet->setObjectName("DemoSheet");
    PageControl->addTab(FaceSheet, "Face");
    PageControl->addTab(NNParamSheet, "NN Params");
    PageControl->addTab(NNWeightsSheet, "NN Weights");
    PageControl->addTab(NNInputSheet, "NN Input");
    PageControl->addTab(NNDeltaSheet, "NN Delta");
    PageControl->addTab(FourierSheet, "Fourier");
    PageControl->addTab(DemoSheet, "Demo");
    NNList = new TCornerComboBox(PageControl);
    NNList->setObjectName("NNList");
    NNList->setFixedWidth(Scaled(113));
    for (const char* item : NNListNames) NNList->addItem(item);
    NNList->setToolTip("The network that Init NN and the learning commands act on");
    PageControl->setCornerWidget(NNList, Qt::TopRightCorner);
    // The page control fits its corner widget into the height of the tabs: the compact tabs
    // are made as tall as the list needs for its frame and arrow.
    PageControl->tabBar()->setStyleSheet(
        QString("QTabBar::tab { padding: 3px 5px; min-height: %1px; }").arg(NNList->sizeHint().height() - 4));
    setCentralWidget(PageControl);

    // One-panel status line, with a progress bar that shows only during long commands.
    StatusLine = new QLabel(this);
    StatusLine->setObjectName("StatusLine");
    StatusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StatusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);   // long texts never widen the window
    statusBar()->addWidget(StatusLine, 1);
    statusBar()->setSizeGripEnabled(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setMaximumWidth(140);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    statusBar()->addPermanentWidget(ProgressBar);

    BuildFaceSheet();
    BuildParamSheet();
    BuildGridSheets();
    BuildDemoSheet();
    for (QWidget* sheet : {FaceSheet, NNParamSheet, DemoSheet}) ScaleDesignedGeometry(sheet);
    ArrangeTopRow();
    OpenDialog = new TFaceDBOpen(this);
    OpenInBrowser = OpenInSystemBrowser;
    InputFilter = new BusyFilter(this);

    ModifierSource = [] { return QGuiApplication::queryKeyboardModifiers(); };
    ButtonSource = [] { return QGuiApplication::mouseButtons(); };

    // The designed size: client area 546 x 477 below the menu bar.
    resize(Scaled(DesignedClientWidth), Scaled(DesignedClientHeight) + menuBar()->sizeHint().height());
    MinWidth = LastWidth = width();
    MinHeight = LastHeight = height();
    setMinimumSize(MinWidth, MinHeight);

    // The normalization library before the workbench's start-up, whose credit line replaces
    // the "not found" text.
    LoadNormLibrary();
    Work = std::make_unique<Workbench>(*this, QDir::toNativeSeparators(ExeDirectory).toStdString());
    FaceTree->SetModel(&Work->Tree);
    RefreshWidgets();
    ConnectHandlers();
    InstallResearchTools(this);
    Run([this] { Work->FormCreate(); });
    // The start-up's texts about data not loaded yet are covered by the credit line: the
    // history begins with it.
    History.assign(1, StatusLine->text());
    StatusLine->setToolTip(StatusLine->text());
    FaceSheet->installEventFilter(this);
    FaceSheet->setMouseTracking(true);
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

QStringList TMainForm::StatusHistory() const { return QStringList(History.begin(), History.end()); }

Controls& TMainForm::Ctl() { return Work->Ctl; }

QString TMainForm::StatusText() const { return StatusLine->text(); }

// ---- Host ----

void TMainForm::SetStatus(const std::string& text) { ShowStatus(text, true); }

void TMainForm::ShowStatus(const std::string& text, bool remember) {
    const QString line = QString::fromStdString(text);
    StatusLine->setText(line);
    if (remember) {
        // A run of progress texts ("Learning all loop 7 ...") keeps only its last one.
        const bool progress = line.startsWith("Learning ");
        if (progress && !History.empty() && History.back().startsWith("Learning "))
            History.back() = line;
        else
            History.push_back(line);
        while (History.size() > static_cast<std::size_t>(StatusHistoryLength)) History.pop_front();
        // The tooltip shows the whole line, then the texts before it, newest first.
        QStringList lines(History.rbegin(), History.rend());
        StatusLine->setToolTip(lines.join('\n'));
    } else {
        StatusLine->setToolTip(line);
    }
    // Long commands block the event loop: paint the line now so that progress shows.
    if (isVisible()) StatusLine->repaint();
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
    // The views read the networks as they paint: they wait for the end of the command.
    FacePaintBox->setUpdatesEnabled(false);
}

void TMainForm::LeaveBusy() {
    if (!Busy) return;
    FacePaintBox->setUpdatesEnabled(true);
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

void TMainForm::nfSBClick() {
    if (!NormLib.Loaded()) return;
    QString filter = "Normalized bitmap file (*HB0_0*.bmp)";
    const QStringList files =
        QFileDialog::getOpenFileNames(this, "Normalize Faces", QString(), "Bitmap file (*.bmp);;" + filter, &filter);
    if (files.isEmpty()) return;
    std::vector<std::string> paths;
    for (const QString& file : files) paths.push_back(QDir::toNativeSeparators(file).toStdString());
    Run([this, paths] {
        RunNormalization([&](const NormRunHooks& hooks) {
            return NormalizeFiles(paths, NormLib.NormParams, NormLib.Calls(), hooks);
        });
    });
}

void TMainForm::MenuNormalizeFaceDBClick() {
    if (!NormLib.Loaded()) return;
    // Only the dialog's directory is used; kind and scale are ignored.
    if (OpenDialog->exec() != QDialog::Accepted) return;
    const std::string root = QDir::toNativeSeparators(OpenDialog->Directory()).toStdString();
    Run([this, root] {
        RunNormalization([&](const NormRunHooks& hooks) {
            return NormalizeDatabase(root, NormLib.NormParams, NormLib.Calls(), hooks);
        });
    });
}

void TMainForm::RunNormalization(const std::function<NormRunCounts(const NormRunHooks&)>& run) {
    // Esc stops the run between two images; the images not yet done are sent by the next run.
    // The window is busy from the start: other input is swallowed and Esc is seen.
    EnterBusy();
    NormRunHooks hooks;
    hooks.Status = [this](const std::string& text) { SetStatus(text); };
    hooks.Progress = [this](int done, int total) { BatchProgress(done, total); };
    hooks.StopRequested = [this] { return StopRequested(); };
    const NormRunCounts counts = run(hooks);
    if (!counts.Stopped) {
        SetStatus("Done");
        return;
    }
    const int sent = counts.Normalized + counts.Fallback + counts.Failed;
    char text[160];
    std::snprintf(text, sizeof text, "Stopped by Esc: %d of %d images looked at, %d sent to the library", sent + counts.Skipped,
                  counts.Total, sent);
    SetStatus(text);
}

void TMainForm::LoadNormLibrary() {
    const bool loaded = NormLib.Load();
    if (!loaded) SetStatus(std::string(TNormLibrary::FileName) + " not found!");
    MenuNormalizeFaceDB->setEnabled(loaded);
    nfSB->setEnabled(loaded);
    // A disabled command says why when the pointer rests on it.
    const QString why = QString("%1 not found beside the program (%2)")
                            .arg(TNormLibrary::FileName, QString::fromStdString(NormLib.LastError()));
    nfSB->setToolTip(loaded ? "Normalize Faces" : "Normalize Faces: " + why);
    MenuNormalizeFaceDB->setToolTip(loaded ? "Normalize Face DB" : "Normalize Face DB: " + why);
    for (QObject* holder : MenuNormalizeFaceDB->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(holder)) menu->setToolTipsVisible(true);
}

void TMainForm::ConnectHandlers() {
    // Menus and tool buttons.
    connect(MenuOpenFaceDB, &QAction::triggered, this, &TMainForm::MenuOpenFaceDBClick);
    connect(SBOpenFaceDB, &QToolButton::clicked, this, &TMainForm::MenuOpenFaceDBClick);
    connect(About, &QAction::triggered, this, &TMainForm::AboutClick);
    connect(Description, &QAction::triggered, this, &TMainForm::DescriptionClick);
    connect(MenuNormalizeFaceDB, &QAction::triggered, this, &TMainForm::MenuNormalizeFaceDBClick);
    connect(nfSB, &QToolButton::clicked, this, &TMainForm::nfSBClick);
    connect(Start, &QAction::triggered, this, &TMainForm::StartClick);
    ConnectViewHandlers();

    // Face sheet.
    // Lists react to every choice of an item, the one already shown included (a fresh split,
    // the input computed again after the block edits changed): Qt's activated, not a change
    // of the index.
    connect(dbDrawScale, &QComboBox::activated, this, [this] { Run([this] { Work->dbDrawScaleChange(); }); });
    connect(LearnLoops, &QComboBox::editTextChanged, this, [this] { Run([this] { Work->LearnLoopsChange(); }); });
    connect(TrainingPercent, &QComboBox::activated, this, [this] { Run([this] { Work->TrainingPercentChange(); }); });
    connect(InputType, &QComboBox::activated, this, [this] { Run([this] { Work->InputTypeChange(); }); });
    connect(InitNN, &QPushButton::clicked, this, [this] { Run([this] { Work->InitNNClick(); }); });
    connect(LearnSelected, &QPushButton::clicked, this, [this] { Run([this] { Work->LearnSelectedClick(); }); });
    connect(LearnAll, &QPushButton::clicked, this, [this] { Run([this] { Work->LearnAllClick(); }); });
    connect(rmseSB, &QToolButton::clicked, this, [this] { Run([this] { Work->rmseSBClick(); }); });
    connect(RecognizeAllButton, &QPushButton::clicked, this,
            [this] { Run([this] { Work->RecognizeAllButtonClick(); }); });
    connect(RecognizeTrainingButton, &QPushButton::clicked, this,
            [this] { Run([this] { Work->RecognizeTrainingButtonClick(); }); });
    connect(ClearButton, &QPushButton::clicked, this, [this] { Run([this] { Work->ClearButtonClick(); }); });
    connect(MetricF2, &QToolButton::clicked, this, [this] { Run([this] { Work->MetricF2Click(); }); });
    connect(srSB, &QToolButton::clicked, this, [this] { Run([this] { Work->SRandChange(); }); });
    connect(AddUnknownSB, &QToolButton::clicked, this, [this] {
        QFileDialog* dialog = MakeUnknownImageDialog();
        QString path;
        if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            path = dialog->selectedFiles().front();
        delete dialog;
        if (!path.isEmpty()) Run([this, path] { Work->RecognizeImageFile(path.toStdString()); });
    });

    // The tree: selection recognises, clicks and keys edit the marks.
    FaceTree->SelectionMoved = [this](FaceTreeNode* node) {
        Run([this, node] {
            Work->Tree.Select(node);
            Work->FaceTreeChange(node);
        });
    };
    FaceTree->TreeClicked = [this](bool hasSender) { Run([this, hasSender] { Work->FaceTreeClick(hasSender); }); };
    FaceTree->NegativeTogglePressed = [this] { Run([this] { Work->NegativeToggle(); }); };

    // The parameter panel: edits only mark it changed; it is applied when the sheet is left.
    auto changed = [this](void (Workbench::*handler)()) {
        return [this, handler] {
            if (Refreshing == 0) Run([this, handler] { (Work.get()->*handler)(); });
        };
    };
    connect(NNMethod, &QButtonGroup::idClicked, this, changed(&Workbench::NNMethodClick));
    for (QLineEdit* edit : {NPCANeurons, WeightRange, WeightWidth, SpeedFrom, SpeedTo, LayersCount, Layer2Size,
                            Layer3Size, L0Edit})
        connect(edit, &QLineEdit::textChanged, this, changed(&Workbench::NNMethodClick));
    for (QCheckBox* box : {ConstantFirst, ConstantLast, GaussNoise, ConstantStep, AdaptiveStep, Normalize,
                           SymmetricNPCA})
        connect(box, &QCheckBox::clicked, this, changed(&Workbench::NNMethodClick));
    connect(Metric, &QComboBox::activated, this, changed(&Workbench::NNMethodClick));
    connect(InputScale, &QLineEdit::textChanged, this, changed(&Workbench::InputScaleChange));
    connect(UseMirrors, &QCheckBox::clicked, this, changed(&Workbench::UseMirrorsClick));
    connect(UseNegative, &QCheckBox::clicked, this, changed(&Workbench::UseNegativeClick));
    connect(NNRejectRateEdit, &QLineEdit::editingFinished, this, changed(&Workbench::NNRejectRateEditExit));
    for (QLineEdit* edit : {BlockEdit, BeginEdit, EndEdit})
        connect(edit, &QLineEdit::textChanged, this, changed(&Workbench::BlockEditChange));
    connect(ct_scaleCB, &QCheckBox::clicked, this, changed(&Workbench::BlockEditChange));
    connect(SRand, &QLineEdit::textChanged, this, changed(&Workbench::SRandChange));
    connect(MirrorImages, &QCheckBox::clicked, this, [this] { Run([] {}); });
    connect(NNList, &QComboBox::activated, this, changed(&Workbench::NNListChange));
    // Leaving an edit whose text holds no number shows the value in effect again.
    for (QLineEdit* edit : {NPCANeurons, WeightRange, WeightWidth, SpeedFrom, SpeedTo, LayersCount, Layer2Size,
                            Layer3Size, InputScale, L0Edit, NNRejectRateEdit, BlockEdit, BeginEdit, EndEdit, SRand,
                            LearnLoops->lineEdit()})
        connect(edit, &QLineEdit::editingFinished, this, changed(&Workbench::ShowValuesInEffect));
    connect(PageControl, &QTabWidget::currentChanged, this, &TMainForm::PageControlChange);

    // Demo sheet: drive, directory and file lists; a click recognises the file.
    connect(DemoDrive, &QComboBox::activated, this,
            [this](int index) { DemoDirectoryChange(DemoDrive->itemData(index).toString()); });
    connect(DemoDirectory->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) DemoDirectoryChange(DemoDirModel->filePath(current));
            });
    connect(DemoFilter, &QComboBox::currentIndexChanged, this, [this](int index) {
        DemoFileModel->setNameFilters({DemoFilter->itemData(index).toString()});
    });
    connect(DemoDirModel, &QFileSystemModel::directoryLoaded, this, [this] {
        if (DemoScrollPending) DemoDirectory->scrollTo(DemoDirectory->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    connect(DemoDirectory, &QTreeView::pressed, this, [this] { DemoScrollPending = false; });
    connect(DemoFile, &QListView::clicked, this,
            [this](const QModelIndex& index) { DemoFileClick(DemoFileModel->filePath(index)); });
    DemoDirectoryChange(QDir::currentPath());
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
        RepaintFaceView();
    }
}
