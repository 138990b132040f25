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
#include <QUrl>
#include <cstdio>

#include "app/face_db_open.h"
#include "app/face_tree_widget.h"
#include "view/face_paint_box.h"
#include "workbench/controls.h"
#include "workbench/workbench.h"

namespace {
constexpr int DesignedClientWidth = 546;
constexpr int DesignedClientHeight = 477;
constexpr int SplitterMargin = 3;     // the split cursor shows within 3 pixels of the tree's edge
constexpr int MinTreeWidth = 32;
}  // namespace

TMainForm::TMainForm(const QString& exeDir, QWidget* parent)
    : QMainWindow(parent), ExeDirectory(exeDir.isEmpty() ? QCoreApplication::applicationDirPath() : exeDir) {
    setObjectName("MainForm");
    setWindowTitle("Zarvik");
    AppTitle = "Zarvik";
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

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
    NNList = new QComboBox(PageControl);
    NNList->setObjectName("NNList");
    NNList->setFixedWidth(113);
    for (const char* item : NNListNames) NNList->addItem(item);
    NNList->setToolTip("The network that Init NN and the learning commands act on");
    PageControl->setCornerWidget(NNList, Qt::TopRightCorner);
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
    OpenDialog = new TFaceDBOpen(this);

    ModifierSource = [] { return QGuiApplication::queryKeyboardModifiers(); };
    ButtonSource = [] { return QGuiApplication::mouseButtons(); };

    // The designed size: client area 546 x 477 below the menu bar.
    resize(DesignedClientWidth, DesignedClientHeight + menuBar()->sizeHint().height());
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
    FaceSheet->installEventFilter(this);
    FaceSheet->setMouseTracking(true);
}

TMainForm::~TMainForm() {
    if (FaceTree != nullptr) FaceTree->SetModel(nullptr);
}

Controls& TMainForm::Ctl() { return Work->Ctl; }

QString TMainForm::StatusText() const { return StatusLine->text(); }

// ---- Host ----

void TMainForm::SetStatus(const std::string& text) {
    StatusLine->setText(QString::fromStdString(text));
    StatusLine->setToolTip(StatusLine->text());   // the whole line, when the window is narrower
    // Long commands block the event loop: paint the line now so that progress shows.
    if (isVisible()) StatusLine->repaint();
}

void TMainForm::SetImageStatus(const std::string& text) {
    // Loading a database: the number of images is not known yet, so the bar only says "busy"
    // until a command reports counts.
    if (!ProgressBar->isVisible()) {
        ProgressBar->setRange(0, 0);
        ProgressBar->show();
    }
    SetStatus(text);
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

void TMainForm::RepaintFaceView() { FacePaintBox->update(); }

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
    if (!ProgressBar->isVisible()) ProgressBar->show();
    if (ProgressBar->maximum() != total) ProgressBar->setRange(0, total);
    ProgressBar->setValue(done);
    // Only the status bar is painted: no other event runs inside a command.
    if (isVisible()) statusBar()->repaint();
}

// ---- Commands ----

void TMainForm::Run(const std::function<void()>& command) {
    ReadWidgets();
    command();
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

void TMainForm::AboutClick() {
    QMessageBox::information(this, "About",
                             "Face Recognition Demonstration\n\n"
                             "Zarvik, experimental-research complex for face recognition with neural networks.\n"
                             "Laboratory of neural network image recognition.\n"
                             "Questions and reports: see the README of the source distribution.");
}

void TMainForm::DescriptionClick() {
    // The result is not checked: a missing page or viewer is not reported.
    QDesktopServices::openUrl(QUrl::fromLocalFile(ExeDirectory + "/Description/Description.htm"));
}

void TMainForm::nfSBClick() {
    if (!NormLib.Loaded()) return;
    QString filter = "Normalized bitmap file (*HB0_0*.bmp)";
    const QStringList files =
        QFileDialog::getOpenFileNames(this, "Normalize Faces", QString(), "Bitmap file (*.bmp);;" + filter, &filter);
    if (files.isEmpty()) return;
    Run([this, files] {
        for (const QString& file : files) {
            const std::string path = QDir::toNativeSeparators(file).toStdString();
            if (!NeedsNormalizing(path, NormLib.NormParams)) continue;
            SetStatus(path);
            NormLib.GetNormFace(path.c_str(), 1);
        }
        SetStatus("Done");
    });
}

void TMainForm::MenuNormalizeFaceDBClick() {
    if (!NormLib.Loaded()) return;
    // Only the dialog's directory is used; kind and scale are ignored.
    if (OpenDialog->exec() != QDialog::Accepted) return;
    const std::string root = QDir::toNativeSeparators(OpenDialog->Directory()).toStdString();
    Run([this, root] {
        const std::vector<NormJob> jobs = DatabaseNormJobs(root, NormLib.NormParams);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            SetStatus(jobs[i].ClassName + " - " + jobs[i].FileName);
            BatchProgress(static_cast<int>(i) + 1, static_cast<int>(jobs.size()));
            NormLib.GetNormFace(jobs[i].Path.c_str(), 1);
        }
        SetStatus("Done");
    });
}

void TMainForm::LoadNormLibrary() {
    const bool loaded = NormLib.Load();
    if (!loaded) SetStatus(std::string(TNormLibrary::FileName) + " not found!");
    MenuNormalizeFaceDB->setEnabled(loaded);
    nfSB->setEnabled(loaded);
}

void TMainForm::ConnectHandlers() {
    // Menus and tool buttons.
    connect(MenuOpenFaceDB, &QAction::triggered, this, &TMainForm::MenuOpenFaceDBClick);
    connect(SBOpenFaceDB, &QToolButton::clicked, this, &TMainForm::MenuOpenFaceDBClick);
    connect(About, &QAction::triggered, this, &TMainForm::AboutClick);
    connect(Description, &QAction::triggered, this, &TMainForm::DescriptionClick);
    connect(MenuNormalizeFaceDB, &QAction::triggered, this, &TMainForm::MenuNormalizeFaceDBClick);
    connect(nfSB, &QToolButton::clicked, this, &TMainForm::nfSBClick);
    // The demonstration, the picture export, the noise plot and the inverse transforms come
    // with their own views; until then they stay inactive.
    for (QAction* action : {Start, MenuSaveImage, MenuShiftSaveImage}) action->setEnabled(false);
    for (QToolButton* button : {GenNoiseSB, SaveImageSB, ictSB, bictSB}) button->setEnabled(false);

    // Face sheet.
    connect(dbDrawScale, &QComboBox::currentIndexChanged, this, [this] { Run([this] { Work->dbDrawScaleChange(); }); });
    connect(WScrollBar, &QScrollBar::valueChanged, this, [this] { Run([this] { RepaintFaceView(); }); });
    connect(ViewTabs, &QTabBar::currentChanged, this, [this] { RepaintFaceView(); });
    connect(LearnLoops, &QComboBox::editTextChanged, this, [this] { Run([this] { Work->LearnLoopsChange(); }); });
    connect(TrainingPercent, &QComboBox::currentIndexChanged, this,
            [this] { Run([this] { Work->TrainingPercentChange(); }); });
    connect(InputType, &QComboBox::currentIndexChanged, this,
            [this] { Run([this] { Work->InputTypeChange(); }); });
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
        QString filter = "Normalized bitmap file (*HB0_0*.bmp)";
        const QString path = QFileDialog::getOpenFileName(this, "Open & Recognize Unknown Image", QString(),
                                                          "Bitmap file (*.bmp);;" + filter, &filter);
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
    connect(Metric, &QComboBox::currentIndexChanged, this, changed(&Workbench::NNMethodClick));
    connect(InputScale, &QLineEdit::textChanged, this, changed(&Workbench::InputScaleChange));
    connect(UseMirrors, &QCheckBox::clicked, this, changed(&Workbench::UseMirrorsClick));
    connect(UseNegative, &QCheckBox::clicked, this, changed(&Workbench::UseNegativeClick));
    connect(NNRejectRateEdit, &QLineEdit::editingFinished, this, changed(&Workbench::NNRejectRateEditExit));
    for (QLineEdit* edit : {BlockEdit, BeginEdit, EndEdit})
        connect(edit, &QLineEdit::textChanged, this, changed(&Workbench::BlockEditChange));
    connect(ct_scaleCB, &QCheckBox::clicked, this, changed(&Workbench::BlockEditChange));
    connect(SRand, &QLineEdit::textChanged, this, changed(&Workbench::SRandChange));
    connect(MirrorImages, &QCheckBox::clicked, this, [this] { Run([] {}); });
    connect(NNList, &QComboBox::currentIndexChanged, this, changed(&Workbench::NNListChange));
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
    PreviousPage = page;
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
    if (w.Tree.UnknownNode == nullptr || w.CurrentClass != w.FaceDB.ClassCount || winner < 0 ||
        winner >= w.FaceDB.ClassCount || w.MLP.LastLayer <= 0)
        return;
    char confidence[32];
    std::snprintf(confidence, sizeof confidence, "%4.2f", static_cast<double>(w.MLP.Outputs[w.MLP.LastLayer][winner]));
    InfoLabel->setText(QString(w.MLP.Rejected ? "REJECTED" : "ACCEPTED") + ", confidence = " + confidence);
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
