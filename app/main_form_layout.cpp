// The widgets of the main window at their designed places. Handlers are connected in
// main_form.cpp; nothing here reads or changes workbench data.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/face_db_open.h"
#include "app/face_tree_widget.h"
#include "app/main_form.h"
#include "facedb/split.h"
#include "features/network_input.h"
#include "view/face_paint_box.h"
#include "view/number_grid.h"
#include "experiments/lab.h"
#include "workbench/controls.h"

namespace {

QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y, int w = -1) {
    auto* label = new QLabel(text, parent);
    label->adjustSize();
    label->move(x, y);
    if (w > 0) label->resize(w, label->height());
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int w) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(x, y, w, 21);
    return edit;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption, int x, int y, int w) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setGeometry(x, y, w, 19);
    return box;
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                             int x, int w = 25) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setGeometry(x, 3, w, 25);
    return button;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int x, int y, int w) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(x, y, w, 25);
    return button;
}

QComboBox* MakeList(QWidget* parent, const char* name, int x, int y, int w) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setGeometry(x, y, w, 23);
    return box;
}

TNumberGrid* MakeGrid(QWidget* parent, const char* name) {
    auto* grid = new TNumberGrid(parent);
    grid->setObjectName(name);
    return grid;
}

}  // namespace

void TMainForm::BuildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    MenuOpenFaceDB = file->addAction("Open Face DB");
    MenuOpenFaceDB->setObjectName("MenuOpenFaceDB");
    MenuOpenFaceDB->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    MenuNormalizeFaceDB = file->addAction("Normalize Face DB");
    MenuNormalizeFaceDB->setObjectName("MenuNormalizeFaceDB");
    MenuNormalizeFaceDB->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    MenuSaveImage = file->addAction("Save Image As");
    MenuSaveImage->setObjectName("MenuSaveImage");
    MenuSaveImage->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    MenuShiftSaveImage = file->addAction("Save Image");
    MenuShiftSaveImage->setObjectName("MenuShiftSaveImage");
    MenuShiftSaveImage->setShortcut(QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_S));

    QMenu* demo = menuBar()->addMenu("&Demo");
    Start = demo->addAction("&Start");
    Start->setObjectName("Start");

    QMenu* help = menuBar()->addMenu("&Help");
    Description = help->addAction("&Description");
    Description->setObjectName("Description");
    About = help->addAction("&About");
    About->setObjectName("About");
}

void TMainForm::BuildFaceSheet() {
    QWidget* sheet = FaceSheet;
    const QStyle* style = this->style();

    // Tool buttons along the top.
    SBOpenFaceDB = MakeSpeedButton(sheet, "SBOpenFaceDB", QString(), "Open Face DB (Ctrl-O)", 8);
    SBOpenFaceDB->setIcon(style->standardIcon(QStyle::SP_DirOpenIcon));
    GenNoiseSB = MakeSpeedButton(sheet, "GenNoiseSB", "~", "Generate Noise", 34);
    SaveImageSB = MakeSpeedButton(sheet, "SaveImageSB", QString(), "Save Image - (Shft-)Alt-S", 60);
    SaveImageSB->setIcon(style->standardIcon(QStyle::SP_DialogSaveButton));
    ictSB = MakeSpeedButton(sheet, "ictSB", "ict", "Inverse Cosine Transform", 90, 27);
    bictSB = MakeSpeedButton(sheet, "bictSB", "bict", "Block Inverse Cosine Transform", 118, 31);
    AddUnknownSB = MakeSpeedButton(sheet, "AddUnknownSB", "?", "Open & Recognize Unknown Image", 152);
    nfSB = MakeSpeedButton(sheet, "nfSB", "nf", "Normalize Faces", 178);

    // From the zoom box on, each control follows the one before it, so that the weights bar
    // gets what is left up to the views' right edge.
    QLabel* scaleLabel = MakeLabel(sheet, "image scale", 206, 8);
    dbDrawScale = MakeList(sheet, "dbDrawScale", scaleLabel->x() + scaleLabel->width() + 3, 4, 44);
    for (const char* item : DrawScaleNames) dbDrawScale->addItem(item);
    dbDrawScale->setToolTip("Zoom of the face view");
    UseFill = MakeCheck(sheet, "UseFill", "Report-style view", dbDrawScale->x() + dbDrawScale->width() + 4, 7, 40);
    UseFill->setToolTip("White background behind the bar charts");
    UseFill->resize(UseFill->sizeHint().width(), UseFill->height());
    QLabel* weightsLabel = MakeLabel(sheet, "weights", UseFill->x() + UseFill->width() + 2, 8);
    const int barLeft = weightsLabel->x() + weightsLabel->width() + 2;
    WScrollBar = new QScrollBar(Qt::Horizontal, sheet);
    WScrollBar->setObjectName("WScrollBar");
    WScrollBar->setGeometry(barLeft, 8, std::max(537 - barLeft, 32), 17);
    WScrollBar->setRange(0, 0);
    WScrollBar->setToolTip("Neuron whose weights are drawn");

    // The tree and the views, split by hand at the tree's right edge.
    FaceTree = new TFaceTreeWidget(sheet);
    FaceTree->setGeometry(8, 32, 209, 329);
    FaceTree->setToolTip("Click: select and recognise; Shift+click, Shift+Up/Down, Space: training marks; "
                         "Ctrl+click, ` or ~: negative class");

    ViewSheet = new QWidget(sheet);
    ViewSheet->setObjectName("ViewSheet");
    // A 4-pixel strip of the sheet between the tree and the views carries the splitter.
    ViewSheet->setGeometry(221, 32, 316, 329);
    auto* viewLayout = new QVBoxLayout(ViewSheet);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);
    ViewTabs = new QTabBar(ViewSheet);
    ViewTabs->setObjectName("ViewTabs");
    ViewTabs->setUsesScrollButtons(true);
    ViewTabs->setExpanding(false);
    ViewTabs->setDrawBase(true);
    for (const char* tab : {"input", "reconstruction", "components", "in weights", "out weights",
                            "fourier re-im", "fourier mod-arg", "nn output"})
        ViewTabs->addTab(tab);
    viewLayout->addWidget(ViewTabs);
    FacePaintBox = new TFacePaintBox(ViewSheet);
    viewLayout->addWidget(FacePaintBox, 1);

    // The learning panel.
    LearnPanel = new QWidget(sheet);
    LearnPanel->setObjectName("LearnPanel");
    LearnPanel->setGeometry(8, 360, 529, 65);
    QWidget* panel = LearnPanel;
    InitNN = MakeButton(panel, "InitNN", "Init NN", 2, 4, 64);
    InitNN->setToolTip("Initialise the current network with random weights");
    LearnSelected = MakeButton(panel, "LearnSelected", "Learn Selected", 68, 4, 92);
    LearnSelected->setToolTip("Train the current network on the selected image only");
    LearnAll = MakeButton(panel, "LearnAll", "Learn All", 162, 4, 68);
    LearnAll->setToolTip("Learning loops over the training images (Shift: report the errors)");
    LearnLoops = MakeList(panel, "LearnLoops", 232, 5, 66);
    LearnLoops->setEditable(true);
    LearnLoops->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : LearnLoopsItems) LearnLoops->addItem(item);
    LearnLoops->setToolTip("Number of learning loops");
    TrainingPercent = MakeList(panel, "TrainingPercent", 300, 5, 80);
    for (const char* item : TrainingPercentNames) TrainingPercent->addItem(item);
    TrainingPercent->setToolTip("Training/test split: share of classes / share of images, in percent");
    InputType = MakeList(panel, "InputType", 382, 5, 145);
    for (const char* item : InputTypeNames) InputType->addItem(item);
    InputType->setToolTip("Network input computed for every image");

    RecognizeAllButton = MakeButton(panel, "RecognizeAllButton", "Recognize all", 2, 35, 92);
    RecognizeAllButton->setToolTip("Recognise the images of the selected node among all images "
                                   "(Shift: list them under \"match\")");
    RecognizeTrainingButton = MakeButton(panel, "RecognizeTrainingButton", "Recognize training", 96, 35, 114);
    RecognizeTrainingButton->setToolTip("Recognise the images of the selected node among the training images "
                                        "(Shift: list them under \"match\")");
    ClearButton = MakeButton(panel, "ClearButton", "Clear", 212, 35, 50);
    ClearButton->setToolTip("Remove the results listed under \"match\"");
    MetricF2 = new QToolButton(panel);
    MetricF2->setObjectName("MetricF2");
    MetricF2->setText("metric face2");
    MetricF2->setToolTip("Make the selected image the second face of the metric network");
    MetricF2->setGeometry(266, 35, 181, 25);
    rmseSB = new QToolButton(panel);
    rmseSB->setObjectName("rmseSB");
    rmseSB->setText("rmse");
    rmseSB->setToolTip("Mean errors on the training and test images (Shift: error of the selected image)");
    rmseSB->setGeometry(451, 35, 44, 25);
    srSB = new QToolButton(panel);
    srSB->setObjectName("srSB");
    srSB->setText("sr");
    srSB->setToolTip("Seed the random generator from \"srand\" (Shift: from the clock)");
    srSB->setGeometry(499, 35, 28, 25);
}

void TMainForm::BuildParamSheet() {
    QWidget* sheet = NNParamSheet;

    // First column: method, components, layers, input scale.
    auto* method = new QGroupBox("Method", sheet);
    method->setObjectName("NNMethod");
    method->setGeometry(8, 4, 180, 78);
    NNMethod = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* item = new QRadioButton(NNMethodNames[i], method);
        item->setGeometry(8, 18 + 19 * i, 165, 19);
        NNMethod->addButton(item, i);
    }
    method->setToolTip("Recognition method: main components compared by a metric, "
                       "main components classified, or the input classified");
    MakeLabel(sheet, "NPCA Hidden Neurons:", 8, 91);
    NPCANeurons = MakeEdit(sheet, "NPCANeurons", 144, 88, 44);
    NPCANeurons->setToolTip("Main components of the recirculation network");
    SymmetricNPCA = MakeCheck(sheet, "SymmetricNPCA", "Symmetric NPCA init weights", 8, 114, 182);

    auto* layers = new QGroupBox("Layers", sheet);
    layers->setGeometry(8, 138, 180, 92);
    MakeLabel(layers, "Layers count", 8, 22);
    LayersCount = MakeEdit(layers, "LayersCount", 116, 18, 54);
    LayersCount->setToolTip("1: input and output layer only; 2 and 3 add hidden layers");
    MakeLabel(layers, "Layer 1 size", 8, 46);
    Layer2Size = MakeEdit(layers, "Layer2Size", 116, 42, 54);
    Layer2Size->setToolTip("Neurons of the first hidden layer");
    MakeLabel(layers, "Layer 2 size", 8, 70);
    Layer3Size = MakeEdit(layers, "Layer3Size", 116, 66, 54);
    Layer3Size->setToolTip("Neurons of the second hidden layer");

    Normalize = MakeCheck(sheet, "Normalize", "Normalize each layer input", 8, 236, 182);
    MakeLabel(sheet, "Input Scale:", 8, 263);
    InputScale = MakeEdit(sheet, "InputScale", 90, 260, 98);
    InputScale->setToolTip("Raw input = (pixel - 128) / Input Scale");

    // Second column: initial weights, learning speed, metric.
    auto* weights = new QGroupBox("Initial Weights", sheet);
    weights->setGeometry(196, 4, 168, 124);
    ConstantFirst = MakeCheck(weights, "ConstantFirst", "Constant First Layer", 8, 18, 155);
    ConstantLast = MakeCheck(weights, "ConstantLast", "Constant Last Layer", 8, 37, 155);
    GaussNoise = MakeCheck(weights, "GaussNoise", "Gaussian Noise", 8, 56, 155);
    MakeLabel(weights, "Range", 8, 80);
    WeightRange = MakeEdit(weights, "WeightRange", 56, 77, 104);
    WeightRange->setToolTip("Range of the initial weights");
    MakeLabel(weights, "Width", 8, 102);
    WeightWidth = MakeEdit(weights, "WeightWidth", 56, 99, 104);
    WeightWidth->setToolTip("Width of the initial weights' distribution");

    auto* speed = new QGroupBox("Learning Speed", sheet);
    speed->setGeometry(196, 134, 168, 110);
    MakeLabel(speed, "From", 8, 22);
    SpeedFrom = MakeEdit(speed, "SpeedFrom", 56, 18, 104);
    SpeedFrom->setToolTip("Learning step: the fixed step with Constant Step, else the schedule starts at From - To");
    MakeLabel(speed, "To", 8, 46);
    SpeedTo = MakeEdit(speed, "SpeedTo", 56, 42, 104);
    SpeedTo->setToolTip("Subtracted from From where the falling step schedule starts (Constant Step clear)");
    ConstantStep = MakeCheck(speed, "ConstantStep", "Constant Step", 8, 66, 155);
    AdaptiveStep = MakeCheck(speed, "AdaptiveStep", "Adaptive Step", 8, 86, 155);

    MakeLabel(sheet, "L0 threshold:", 196, 255);
    L0Edit = MakeEdit(sheet, "L0Edit", 276, 252, 88);
    L0Edit->setToolTip("Components differing by more than this count in the L0 metric");
    MakeLabel(sheet, "Metric:", 196, 282);
    Metric = MakeList(sheet, "Metric", 244, 278, 120);
    for (const char* item : MetricItemNames) Metric->addItem(item);
    Metric->setToolTip("Distance between main components (items from \"NN only\" on use the metric network)");

    // Third column: the classifier's options, the cosine transform, seed and mirrors.
    MakeLabel(sheet, "MLP Rejection threshold [0; 1]", 372, 6);
    NNRejectRateEdit = MakeEdit(sheet, "NNRejectRateEdit", 372, 24, 80);
    NNRejectRateEdit->setToolTip("Answers less certain than this are rejected (read when the box is left)");
    UseMirrors = MakeCheck(sheet, "UseMirrors", "Use mirrored images", 372, 50, 162);
    UseNegative = MakeCheck(sheet, "UseNegative", "Use negative examples", 372, 70, 162);

    auto* cosine = new QGroupBox("Cosine Transform", sheet);
    cosine->setGeometry(372, 96, 162, 110);
    MakeLabel(cosine, "block", 8, 22);
    BlockEdit = MakeEdit(cosine, "BlockEdit", 56, 18, 98);
    BlockEdit->setToolTip("Block size of the block cosine features");
    MakeLabel(cosine, "begin", 8, 46);
    BeginEdit = MakeEdit(cosine, "BeginEdit", 56, 42, 98);
    BeginEdit->setToolTip("First diagonal of the coefficient band");
    MakeLabel(cosine, "end", 8, 70);
    EndEdit = MakeEdit(cosine, "EndEdit", 56, 66, 98);
    EndEdit->setToolTip("End of the coefficient band");
    ct_scaleCB = MakeCheck(cosine, "ct_scaleCB", "Scale", 8, 88, 100);
    ct_scaleCB->setToolTip("Log compression of the coefficients and the smaller divisors");

    MakeLabel(sheet, "srand", 372, 217);
    SRand = MakeEdit(sheet, "SRand", 412, 214, 122);
    SRand->setToolTip("Seed of the random generator (not a number: the clock)");
    MirrorImages = MakeCheck(sheet, "MirrorImages", "Mirror images", 372, 242, 162);
    MirrorImages->setToolTip("Add a mirrored copy of every image when a database is loaded");
}

void TMainForm::BuildGridSheets() {
    auto* weightsLayout = new QVBoxLayout(NNWeightsSheet);
    weightsLayout->setContentsMargins(4, 4, 4, 4);
    weightsLayout->setSpacing(0);
    LayerTabs = new QTabBar(NNWeightsSheet);
    LayerTabs->setObjectName("LayerTabs");
    LayerTabs->setExpanding(false);
    for (const char* tab : {"layer 1", "layer 2", "layer 3"}) LayerTabs->addTab(tab);
    weightsLayout->addWidget(LayerTabs);
    WeightsGrid = MakeGrid(NNWeightsSheet, "WeightsGrid");
    weightsLayout->addWidget(WeightsGrid, 1);

    auto* inputLayout = new QVBoxLayout(NNInputSheet);
    inputLayout->setContentsMargins(4, 4, 4, 4);
    NNInputGrid = MakeGrid(NNInputSheet, "NNInputGrid");
    inputLayout->addWidget(NNInputGrid);

    auto* deltaLayout = new QVBoxLayout(NNDeltaSheet);
    deltaLayout->setContentsMargins(4, 4, 4, 4);
    DeltaGrid = MakeGrid(NNDeltaSheet, "DeltaGrid");
    deltaLayout->addWidget(DeltaGrid);

    auto* fourierLayout = new QVBoxLayout(FourierSheet);
    fourierLayout->setContentsMargins(4, 4, 4, 4);
    fourierLayout->setSpacing(0);
    FourierTabs = new QTabBar(FourierSheet);
    FourierTabs->setObjectName("FourierTabs");
    FourierTabs->setExpanding(false);
    for (const char* tab : {"re", "im", "mod", "arg", "cosine", "current"}) FourierTabs->addTab(tab);
    fourierLayout->addWidget(FourierTabs);
    FourierGrid = MakeGrid(FourierSheet, "FourierGrid");
    fourierLayout->addWidget(FourierGrid, 1);
}

void TMainForm::BuildDemoSheet() {
    QWidget* sheet = DemoSheet;
    DemoDrive = MakeList(sheet, "DemoDrive", 8, 4, 145);
    DemoDrive->setToolTip("Drive (mount point)");
    for (const QString& root : TFaceDBOpen::DriveRoots()) DemoDrive->addItem(root, root);

    DemoDirModel = new QFileSystemModel(this);
    DemoDirModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    DemoDirModel->setRootPath(QDir::rootPath());
    DemoDirectory = new QTreeView(sheet);
    DemoDirectory->setObjectName("DemoDirectory");
    DemoDirectory->setGeometry(8, 30, 145, 150);
    DemoDirectory->setModel(DemoDirModel);
    DemoDirectory->setRootIndex(DemoDirModel->index(QDir::rootPath()));
    DemoDirectory->header()->hide();
    for (int column = 1; column < DemoDirModel->columnCount(); ++column) DemoDirectory->hideColumn(column);

    DemoFilter = MakeList(sheet, "DemoFilter", 8, 184, 145);
    DemoFilter->addItem("Normalized bitmap file", "*HB0_0*.bmp");
    DemoFilter->addItem("Bitmap file", "*.bmp");

    DemoFileModel = new QFileSystemModel(this);
    DemoFileModel->setFilter(QDir::Files | QDir::Hidden);
    DemoFileModel->setNameFilters({"*HB0_0*.bmp"});
    DemoFileModel->setNameFilterDisables(false);
    DemoFile = new QListView(sheet);
    DemoFile->setObjectName("DemoFile");
    DemoFile->setGeometry(8, 210, 145, 214);
    DemoFile->setModel(DemoFileModel);
    DemoFile->setToolTip("Click an image to recognise it");

    InfoLabel = new QLabel(sheet);
    InfoLabel->setObjectName("InfoLabel");
    InfoLabel->setGeometry(160, 4, 370, 20);
    DemoPaintBox = new TFacePaintBox(sheet, "DemoPaintBox");
    DemoPaintBox->setGeometry(160, 26, 370, 398);
}
