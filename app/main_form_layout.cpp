// The widgets of the main window at their designed places: pages, menus, status line and
// docks. Handlers are connected in main_form_controls.cpp; nothing here reads or changes
// workbench data.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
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

#include "app/directory_browser.h"
#include "app/face_tree_widget.h"
#include "app/file_list_model.h"
#include "app/main_form.h"
#include "app/parameter_panel.h"
#include "experiments/methods.h"
#include "experiments/metric_notes.h"
#include "experiments/metrics.h"
#include "facedb/split.h"
#include "features/input_types.h"
#include "view/face_paint_box.h"
#include "view/message_log.h"
#include "view/number_grid.h"
#include "view/research_tools.h"
#include "experiments/lab.h"
#include "workbench/controls.h"

namespace {

// Client area in designed pixels, menu bar excluded. BuildWindow scales both numbers, adds the
// menu bar's height and takes the result as the opening size and as the minimum size.
constexpr int DesignedClientWidth = 546;
constexpr int DesignedClientHeight = 477;
// Average character width of the designed font ("MS Sans Serif" 8 pt at 96 dpi), measured as
// the form library measured it: the width of the 52 letters divided by 52.
constexpr double DesignedAverageCharWidth = 5.0;

// The page control gives its corner widget the widget's size hint: the network list asks for
// its designed width and the height its arrow needs, so it is neither pushed past the
// window's edge nor squeezed to the height of the compact tabs.
class TCornerComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // The width comes from minimumWidth(), which is 0 until somebody sets it, so the list needs
    // the setFixedWidth call in BuildWindow to be visible in the corner. The height is still the
    // one the style computes.
    QSize sizeHint() const override { return {minimumWidth(), QComboBox::sizeHint().height()}; }
    // The same size is given as the minimum, so a layout that runs short of room has no smaller
    // hint to fall back on.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// The label first takes its natural size in the parent's font, and a positive w then replaces the
// width alone. Callers that chain controls read x() + width() of the result, so the font must be
// set on the window before this runs.
QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y, int w = -1) {
    auto* label = new QLabel(text, parent);
    label->adjustSize();
    label->move(x, y);
    if (w > 0) label->resize(w, label->height());
    return label;
}

// Positions here and in the helpers below are designed pixels relative to the parent, not to the
// window. ScaleDesignedGeometry enlarges them later, so values passed in must not be scaled
// already.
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

// The buttons share one row: y is 3 and the height 25, so the caller gives only x and, for longer
// captions, a wider w. A button with an icon passes an empty caption.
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

// The list is returned empty. Where its rows come from a table, the caller must add them in table
// order, because tooltips and selections go by index.
QComboBox* MakeList(QWidget* parent, const char* name, int x, int y, int w) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setGeometry(x, y, w, 23);
    return box;
}

// No geometry is set, as each grid goes into its sheet's layout, which sizes it.
TNumberGrid* MakeGrid(QWidget* parent, const char* name) {
    auto* grid = new TNumberGrid(parent);
    grid->setObjectName(name);
    return grid;
}

}  // namespace

void TMainForm::BuildWindow() {
    setObjectName("MainForm");
    setWindowTitle("Zarvik");
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    // The form library scaled a form designed for one screen font to another by the ratio of
    // their average character widths; only enlarging keeps every designed minimum.
    const QFontMetricsF metrics(small);
    // Dividing by 52.0 keeps the fraction, which the ratio below depends on: an alphabet 312
    // pixels wide gives an average of 6.0, and 286 gives 5.5.
    const double averageWidth =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
    // An average of 6.0 gives 6.0 / 5.0 = 1.2, so designed sizes grow by a fifth. An average of
    // 4.0 would give 0.8 and is held at 1.0.
    GeometryScale = std::max(1.0, averageWidth / DesignedAverageCharWidth);

    // The menu bar must have its menus before the end of this method, where its size hint is added
    // to the window's height.
    BuildMenus();

    // The page control and the network list at its top right.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    PageControl->setUsesScrollButtons(true);
    // Compact tabs, so that all seven fit beside NNList in the designed width.
    PageControl->tabBar()->setStyleSheet("QTabBar::tab { padding: 3px 5px; }");
    // Page is a pointer to a member of the form, so one loop can create the pages and store each
    // in its own field.
    struct Sheet {
        QWidget* TMainForm::*Page;
        const char* Name;
        const char* Caption;
    };
    // The order of these rows is the order of the tabs and so fixes their indexes: Face is 0 and
    // Demo is 6. A page inserted in between shifts the indexes after it.
    for (const Sheet& sheet : {Sheet{&TMainForm::FaceSheet, "FaceSheet", "Face"},
                               Sheet{&TMainForm::NNParamSheet, "NNParamSheet", "NN Params"},
                               Sheet{&TMainForm::NNWeightsSheet, "NNWeightsSheet", "NN Weights"},
                               Sheet{&TMainForm::NNInputSheet, "NNInputSheet", "NN Input"},
                               Sheet{&TMainForm::NNDeltaSheet, "NNDeltaSheet", "NN Delta"},
                               Sheet{&TMainForm::FourierSheet, "FourierSheet", "Fourier"},
                               Sheet{&TMainForm::DemoSheet, "DemoSheet", "Demo"}}) {
        // The page is created without a parent; addTab hands it to the page control, which then
        // owns it.
        auto* page = new QWidget;
        page->setObjectName(sheet.Name);
        PageControl->addTab(page, sheet.Caption);
        this->*sheet.Page = page;
    }
    NNList = new TCornerComboBox(PageControl);
    NNList->setObjectName("NNList");
    // This also sets the minimum width, which TCornerComboBox reports as its size hint. With
    // setMaximumWidth alone the hint would stay 0 wide.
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
    // The stretch of 1 gives the text the spare width of the status bar. The progress bar is added
    // below as a permanent widget, so it stands at the right end.
    statusBar()->addWidget(StatusLine, 1);
    statusBar()->setSizeGripEnabled(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setMaximumWidth(140);
    ProgressBar->setTextVisible(false);
    // Hidden until a long command shows it, as ImportPictures does once it has set the range to
    // the number of pictures.
    ProgressBar->hide();
    statusBar()->addPermanentWidget(ProgressBar);

    // The sheet builders write into the page pointers stored by the loop above and would meet
    // unset ones if called earlier.
    BuildFaceSheet();
    BuildParamSheet();
    BuildGridSheets();
    BuildDemoSheet();
    // Only these sheets are placed by hand. The grid sheets are left out because their layouts
    // size the contents. This must run once, after the sheets are complete, as a widget added
    // later would keep its unscaled place.
    for (QWidget* sheet : {FaceSheet, NNParamSheet, DemoSheet}) ScaleDesignedGeometry(sheet);
    // Runs on scaled positions, since it measures the captions again and uses scaled gaps between
    // them.
    ArrangeTopRow();

    // The designed size: client area 546 x 477 below the menu bar.
    resize(Scaled(DesignedClientWidth), Scaled(DesignedClientHeight) + menuBar()->sizeHint().height());
    // Both pairs start from the size just set, so the last known size equals the minimum until the
    // window is resized. The minimum keeps hand-placed controls from being cut off at the edges.
    MinWidth = LastWidth = width();
    MinHeight = LastHeight = height();
    setMinimumSize(MinWidth, MinHeight);
}

// Multiplies the present geometry of the children of root, so it must reach each widget only once:
// a second pass at 1.2 would enlarge it by 1.44. The root itself keeps its geometry.
void TMainForm::ScaleDesignedGeometry(QWidget* root) {
    // Hand-placed widgets are the children of plain containers and group boxes that have no
    // layout; the inner parts of complex widgets (a combo box's edit, a view's viewport) and
    // the children of laid-out containers are left to their owners.
    if (root->layout() != nullptr) return;
    for (QObject* object : root->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // Children that are not widgets have no geometry, and a child that is a window of its own
        // is placed in screen coordinates, which the scale must not touch.
        if (child == nullptr || child->isWindow()) continue;
        const QRect r = child->geometry();
        const int left = Scaled(r.x()), top = Scaled(r.y());
        // The edges are scaled, not the width, so edges that coincide in the design still coincide
        // after rounding. ViewSheet ends at 221 + 316 = 537 and LearnPanel at 8 + 529 = 537, and
        // both land on Scaled(537). A button at 68 with width 92 goes at 1.25 to 85 and 200, so
        // its width becomes 115.
        child->setGeometry(left, top, Scaled(r.x() + r.width()) - left, Scaled(r.y() + r.height()) - top);
        // The comparison of meta-objects accepts a plain QWidget and no subclass of it, so
        // LearnPanel is entered and a combo box is not. ViewSheet is plain too, but its layout
        // ends the recursion at the top of the method.
        if (child->metaObject() == &QWidget::staticMetaObject || qobject_cast<QGroupBox*>(child) != nullptr)
            ScaleDesignedGeometry(child);
    }
}

// Goes from left to right, each control starting where the one before it ends, so the steps cannot
// be reordered. The vertical positions are kept as scaled.
void TMainForm::ArrangeTopRow() {
    // Captions keep their natural width in the platform's font; the weights bar takes what is
    // left up to the views' right edge.
    auto* scaleLabel = FaceSheet->findChild<QLabel*>("ScaleLabel");
    // The two labels have no member of their own and are found by the object names that
    // BuildFaceSheet gives them. Renaming one there makes this method return early, with the row
    // left as it was scaled.
    auto* weightsLabel = FaceSheet->findChild<QLabel*>("WeightsLabel");
    if (scaleLabel == nullptr || weightsLabel == nullptr) return;
    // Scaling has also stretched the label's measured width; this returns it to the width of its
    // text before the next control is placed by it.
    scaleLabel->adjustSize();
    dbDrawScale->move(scaleLabel->x() + scaleLabel->width() + Scaled(3), dbDrawScale->y());
    UseFill->setGeometry(dbDrawScale->x() + dbDrawScale->width() + Scaled(4), UseFill->y(),
                         UseFill->sizeHint().width(), UseFill->height());
    weightsLabel->adjustSize();
    weightsLabel->move(UseFill->x() + UseFill->width() + Scaled(2), weightsLabel->y());
    const int barLeft = weightsLabel->x() + weightsLabel->width() + Scaled(2);
    // The bar ends at the right edge of ViewSheet. With that edge at 537 and barLeft at 437 it is
    // 100 wide; with barLeft at 520 only 17 would remain, so it takes the least width of 32 and
    // passes the edge.
    WScrollBar->setGeometry(barLeft, WScrollBar->y(), std::max(ViewSheet->x() + ViewSheet->width() - barLeft, 32),
                            WScrollBar->height());
}

// The action is taken by reference to its pointer, so each call both creates the menu entry and
// fills the form's member for it.
void TMainForm::BuildMenus() {
    // Every menu of the window, in its order; the handlers are connected elsewhere.
    auto add = [](QMenu* menu, QAction*& action, const char* name, const char* text, QKeySequence keys = {}) {
        action = menu->addAction(text);
        action->setObjectName(name);
        // Entries added without keys get no shortcut. The tooltips of the open and save buttons on
        // the face sheet quote the keys given here, so the two have to be changed together.
        if (!keys.isEmpty()) action->setShortcut(keys);
    };
    QMenu* file = menuBar()->addMenu("&File");
    add(file, MenuOpenFaceDB, "MenuOpenFaceDB", "Open Face DB", QKeySequence(Qt::CTRL | Qt::Key_O));
    add(file, MenuNormalizeFaceDB, "MenuNormalizeFaceDB", "Normalize Face DB", QKeySequence(Qt::CTRL | Qt::Key_N));
    add(file, MenuImportPictures, "MenuImportPictures", "Import Pictures...");
    add(file, MenuSaveImage, "MenuSaveImage", "Save Image As", QKeySequence(Qt::ALT | Qt::Key_S));
    add(file, MenuShiftSaveImage, "MenuShiftSaveImage", "Save Image", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_S));
    file->addSeparator();
    add(file, MenuSaveNetwork, "MenuSaveNetwork", "Save Network...");
    add(file, MenuLoadNetwork, "MenuLoadNetwork", "Load Network...");
    add(file, MenuSaveResults, "MenuSaveResults", "Save results...");
    file->addSeparator();
    add(file, MenuSplitProtocol, "MenuSplitProtocol", "Split Protocol...");
    add(file, MenuSaveSplitLists, "MenuSaveSplitLists", "Save Split Lists...");

    QMenu* demo = menuBar()->addMenu("&Demo");
    add(demo, Start, "Start", "&Start");

    QMenu* view = menuBar()->addMenu("&View");
    add(view, MenuResearchTools, "MenuResearchTools", "Research tools");
    add(view, MenuMessages, "MenuMessages", "Messages");
    // Checkable, so that these two entries can show whether their dock is open.
    for (QAction* dock : {MenuResearchTools, MenuMessages}) dock->setCheckable(true);

    QMenu* help = menuBar()->addMenu("&Help");
    add(help, Description, "Description", "&Description");
    add(help, About, "About", "&About");
}

// Coordinates are designed pixels relative to the sheet, or to the panel for what lies inside
// LearnPanel. Measured caption widths are mixed in along the top row, so those places are
// provisional until ArrangeTopRow sets them after scaling.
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
    scaleLabel->setObjectName("ScaleLabel");
    dbDrawScale = MakeList(sheet, "dbDrawScale", scaleLabel->x() + scaleLabel->width() + 3, 4, 44);
    for (const char* item : DrawScaleNames) dbDrawScale->addItem(item);
    dbDrawScale->setToolTip("Zoom of the face view");
    UseFill = MakeCheck(sheet, "UseFill", "Report-style view", dbDrawScale->x() + dbDrawScale->width() + 4, 7, 40);
    UseFill->setToolTip("White background behind the bar charts");
    // The width of 40 given above is only a placeholder; the box takes the width its caption
    // needs, and the weights label is placed by it.
    UseFill->resize(UseFill->sizeHint().width(), UseFill->height());
    QLabel* weightsLabel = MakeLabel(sheet, "weights", UseFill->x() + UseFill->width() + 2, 8);
    weightsLabel->setObjectName("WeightsLabel");
    const int barLeft = weightsLabel->x() + weightsLabel->width() + 2;
    WScrollBar = new QScrollBar(Qt::Horizontal, sheet);
    WScrollBar->setObjectName("WScrollBar");
    // 537 is the right edge of the views, 221 + 316. The floor of 32 keeps the width positive when
    // a wide font pushes barLeft close to that edge or past it.
    WScrollBar->setGeometry(barLeft, 8, std::max(537 - barLeft, 32), 17);
    // With both ends at 0 the bar cannot move, which suits a window that has no weights to draw
    // yet.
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
    // Because of this layout, scaling changes only the outer rectangle of ViewSheet; the tabs and
    // the paint box follow from it by themselves.
    auto* viewLayout = new QVBoxLayout(ViewSheet);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);
    ViewTabs = new QTabBar(ViewSheet);
    ViewTabs->setObjectName("ViewTabs");
    ViewTabs->setUsesScrollButtons(true);
    ViewTabs->setExpanding(false);
    ViewTabs->setDrawBase(true);
    // The index of a tab selects the view: ShowFaceView is given that number and ignores one
    // outside the row. Adding a view at the end keeps the existing numbers.
    for (const char* tab : {"input", "reconstruction", "components", "in weights", "out weights",
                            "fourier re-im", "fourier mod-arg", "nn output"})
        ViewTabs->addTab(tab);
    viewLayout->addWidget(ViewTabs);
    FacePaintBox = new TFacePaintBox(ViewSheet);
    viewLayout->addWidget(FacePaintBox, 1);

    // The learning panel.
    LearnPanel = new QWidget(sheet);
    LearnPanel->setObjectName("LearnPanel");
    // A plain widget without a layout, which is what lets ScaleDesignedGeometry enter it and scale
    // the buttons too.
    LearnPanel->setGeometry(8, 360, 529, 65);
    QWidget* panel = LearnPanel;
    InitNN = MakeButton(panel, "InitNN", "Init NN", 2, 4, 64);
    InitNN->setToolTip("Initialise the current network with random weights (a baseline method: the baseline "
                       "forgets its training)");
    LearnSelected = MakeButton(panel, "LearnSelected", "Learn Selected", 68, 4, 92);
    LearnSelected->setToolTip("Train the current network on the selected image only");
    LearnAll = MakeButton(panel, "LearnAll", "Learn All", 162, 4, 68);
    LearnAll->setToolTip("Learning loops over the training images (Shift: report the errors); a baseline method "
                         "trains the baseline on the training pictures at once");
    LearnLoops = MakeList(panel, "LearnLoops", 232, 5, 66);
    // Editable, so a number of loops missing from the list can be typed. NoInsert below keeps
    // typed numbers from being added to the list.
    LearnLoops->setEditable(true);
    LearnLoops->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : LearnLoopsItems) LearnLoops->addItem(item);
    LearnLoops->setToolTip("Number of learning loops");
    TrainingPercent = MakeList(panel, "TrainingPercent", 300, 5, 80);
    for (const char* item : TrainingPercentNames) TrainingPercent->addItem(item);
    TrainingPercent->setToolTip("Training/test split: share of classes / share of images, in percent");
    InputType = MakeList(panel, "InputType", 382, 5, 145);
    for (const InputTypeRow& row : InputTypeTable()) {
        InputType->addItem(row.Text);
        // The help text goes to the item at row.Index, while addItem appends. The table's rows
        // must therefore stand in the order of their indexes, counted from 0, or a tooltip would
        // land on another item.
        InputType->setItemData(row.Index, QString(row.Help), Qt::ToolTipRole);
    }
    InputType->setToolTip("Network input computed for every image");

    RecognizeAllButton = MakeButton(panel, "RecognizeAllButton", "Recognize all", 2, 35, 92);
    RecognizeAllButton->setToolTip("Recognise the images of the selected node among all images "
                                   "(Shift: list them under \"match\")");
    RecognizeTrainingButton = MakeButton(panel, "RecognizeTrainingButton", "Recognize training", 96, 35, 114);
    RecognizeTrainingButton->setToolTip("Recognise the images of the selected node among the training images "
                                        "(Shift: list them under \"match\")");
    ClearButton = MakeButton(panel, "ClearButton", "Clear", 212, 35, 50);
    ClearButton->setToolTip("Remove the results listed under \"match\"");
    // The last three buttons of this row keep gaps of 4 pixels: 266 + 181 = 447, then 451 + 44 =
    // 495, then 499 + 28 = 527. That is also where the input list above ends, 382 + 145.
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

// Each group box is created before its edits, as they become its children and their coordinates
// count from its corner. Text edits come from the PanelEdits table; the check boxes, lists and
// radio buttons are placed here.
void TMainForm::BuildParamSheet() {
    QWidget* sheet = NNParamSheet;
    // The labelled edits of one slot, from the panel's table.
    auto edits = [this](PanelSlot slot, QWidget* box) {
        // The whole table is searched for each slot, so its rows need not be grouped. An edit is
        // created, and its member set, only if its slot is passed to this lambda by one of the
        // calls below.
        for (const PanelEditRow& row : PanelEdits) {
            if (row.Slot != slot) continue;
            MakeLabel(box, row.Caption, row.LabelX, row.LabelY);
            QLineEdit* edit = MakeEdit(box, row.Name, row.EditX, row.EditY, row.EditWidth);
            edit->setToolTip(row.Tip);
            // The row names the form's member to fill, so a new edit needs a table row and a
            // member, but no code here.
            this->*row.Edit = edit;
        }
    };

    // First column: method, components, layers, input scale. The method group holds one radio
    // button per method, 19 pixels each under its caption; what follows it stands below its
    // six rows.
    auto* method = new QGroupBox("Method", sheet);
    method->setObjectName("NNMethod");
    const int methods = static_cast<int>(MethodTable().size());
    // Six methods give a height of 21 + 19 * 6 = 135, so the box ends at 139. The last button
    // starts at 18 + 19 * 5 = 113 and ends at 132, inside the frame. The controls below have fixed
    // places and do not move when the table grows.
    method->setGeometry(8, 4, 180, 21 + 19 * methods);
    // The group is exclusive by default and draws nothing; the box is only the frame. The form
    // owns the group.
    NNMethod = new QButtonGroup(this);
    for (const MethodRow& row : MethodTable()) {
        auto* item = new QRadioButton(row.Text, method);
        item->setGeometry(8, 18 + 19 * row.Index, 165, 19);
        // A baseline this build cannot run is listed, greyed, with the reason.
        const std::string unavailable = MethodUnavailableText(row);
        // An empty text means that the method can run. Otherwise the same text disables the button
        // here and is added to its tooltip below.
        item->setEnabled(unavailable.empty());
        item->setToolTip(unavailable.empty() ? QString(row.Help)
                                             : QString(row.Help) + "\nNot available: " + QString::fromStdString(unavailable));
        // The id in the group is the method's table index, so the checked id identifies the method
        // directly.
        NNMethod->addButton(item, row.Index);
    }
    method->setToolTip("Recognition method: main components compared by a metric, main components classified, "
                       "the input classified, or a classical baseline (OpenCV) on the pictures themselves");
    edits(PanelSlot::Components, sheet);
    SymmetricNPCA = MakeCheck(sheet, "SymmetricNPCA", "Symmetric NPCA init weights", 8, 171, 182);
    auto* layers = new QGroupBox("Layers", sheet);
    layers->setGeometry(8, 195, 180, 92);
    edits(PanelSlot::Layers, layers);
    Normalize = MakeCheck(sheet, "Normalize", "Normalize each layer input", 8, 293, 182);
    edits(PanelSlot::Scale, sheet);

    // Second column: initial weights, learning speed, metric.
    auto* weights = new QGroupBox("Initial Weights", sheet);
    weights->setGeometry(196, 4, 168, 124);
    ConstantFirst = MakeCheck(weights, "ConstantFirst", "Constant First Layer", 8, 18, 155);
    ConstantLast = MakeCheck(weights, "ConstantLast", "Constant Last Layer", 8, 37, 155);
    GaussNoise = MakeCheck(weights, "GaussNoise", "Gaussian Noise", 8, 56, 155);
    edits(PanelSlot::InitialWeights, weights);
    auto* speed = new QGroupBox("Learning Speed", sheet);
    speed->setGeometry(196, 134, 168, 110);
    edits(PanelSlot::LearningSpeed, speed);
    ConstantStep = MakeCheck(speed, "ConstantStep", "Constant Step", 8, 66, 155);
    AdaptiveStep = MakeCheck(speed, "AdaptiveStep", "Adaptive Step", 8, 86, 155);
    edits(PanelSlot::Distance, sheet);
    MakeLabel(sheet, "Metric:", 196, 282);
    Metric = MakeList(sheet, "Metric", 244, 278, 120);
    for (const MetricRow& row : MetricTable()) {
        Metric->addItem(row.Text);
        // Warning may be null for a metric that has none, so it is tested before it is appended.
        const QString warning = row.Warning != nullptr ? QString(".\n") + row.Warning : QString();
        // As with the input types, row.Index must equal the item's position in the list.
        Metric->setItemData(row.Index, QString(row.Help) + warning, Qt::ToolTipRole);
    }
    Metric->setToolTip(QString("Distance between main components (each item's tooltip says what it measures).\n") +
                       ConcatenatedMetricWarning);

    // Third column: the classifier's options, the cosine transform, seed and mirrors.
    edits(PanelSlot::Rejection, sheet);
    UseMirrors = MakeCheck(sheet, "UseMirrors", "Use mirrored images", 372, 50, 162);
    UseNegative = MakeCheck(sheet, "UseNegative", "Use negative examples", 372, 70, 162);
    auto* cosine = new QGroupBox("Cosine Transform", sheet);
    cosine->setGeometry(372, 96, 162, 110);
    edits(PanelSlot::Cosine, cosine);
    ct_scaleCB = MakeCheck(cosine, "ct_scaleCB", "Scale", 8, 88, 100);
    ct_scaleCB->setToolTip("Log compression of the coefficients and the smaller divisors");
    edits(PanelSlot::Seed, sheet);
    MirrorImages = MakeCheck(sheet, "MirrorImages", "Mirror images", 372, 242, 162);
    MirrorImages->setToolTip("Add a mirrored copy of every image when a database is loaded");
    auto* baselines = new QGroupBox("Baselines (OpenCV)", sheet);
    baselines->setObjectName("Baselines");
    baselines->setGeometry(372, 264, 162, 160);
    baselines->setToolTip("Parameters of Eigenfaces, Fisherfaces and LBPH (OpenCV's defaults)");
    edits(PanelSlot::Baselines, baselines);
}

// Each of these sheets gets a layout, so the grids grow with the window and need no designed
// geometry. The grids beside a tab bar take a stretch of 1, which leaves the bar at its natural
// height.
void TMainForm::BuildGridSheets() {
    auto* weightsLayout = new QVBoxLayout(NNWeightsSheet);
    weightsLayout->setContentsMargins(4, 4, 4, 4);
    weightsLayout->setSpacing(0);
    LayerTabs = new QTabBar(NNWeightsSheet);
    LayerTabs->setObjectName("LayerTabs");
    LayerTabs->setExpanding(false);
    // One tab for each of the three layers; the index counts from 0, so "layer 1" is tab 0.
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

// The drive list and the tree must exist before the browser that joins them, and the browser
// before the file model, which is given its reader.
void TMainForm::BuildDemoSheet() {
    QWidget* sheet = DemoSheet;
    DemoDrive = MakeList(sheet, "DemoDrive", 8, 4, 145);
    DemoDrive->setToolTip("Drive (mount point)");
    DemoDirectory = new QTreeView(sheet);
    DemoDirectory->setObjectName("DemoDirectory");
    DemoDirectory->setGeometry(8, 30, 145, 150);
    DemoBrowser = new TDirectoryBrowser(DemoDrive, DemoDirectory, this);

    DemoFilter = MakeList(sheet, "DemoFilter", 8, 184, 145);
    // The second argument is the item's data: the user reads the description, while the mask
    // travels with the item.
    DemoFilter->addItem("Normalized bitmap file", "*HB0_0*.bmp");
    DemoFilter->addItem("Bitmap file", "*.bmp");

    // The file list shares the tree's reader: a directory both show is listed once.
    DemoFileModel = new TFileListModel(DemoBrowser->Reader(), this);
    // A combo box selects the first item added to it, so this mask has to equal the first item's;
    // otherwise the list of files would not match the filter shown at the start.
    DemoFileModel->SetMask("*HB0_0*.bmp");
    DemoFile = new QListView(sheet);
    DemoFile->setObjectName("DemoFile");
    DemoFile->setGeometry(8, 210, 145, 214);
    // A view does not take ownership of its model, so the model has the form as its parent.
    DemoFile->setModel(DemoFileModel);
    DemoFile->setToolTip("Click an image to recognise it");

    InfoLabel = new QLabel(sheet);
    InfoLabel->setObjectName("InfoLabel");
    InfoLabel->setGeometry(160, 4, 370, 20);
    DemoPaintBox = new TFacePaintBox(sheet, "DemoPaintBox");
    DemoPaintBox->setGeometry(160, 26, 370, 398);
}

// Needs Work to be set, because it is dereferenced for the research dock, and the window to have
// its size, because the message log copies its width.
void TMainForm::BuildDocks() {
    // Floating and hidden until asked for, so that the main window keeps its designed geometry.
    Research = new TResearchDock(*Work, this);
    // The dock is added to the window before it is made floating, so it already has an area to
    // return to when the user docks it.
    addDockWidget(Qt::RightDockWidgetArea, Research);
    Research->setFloating(true);
    Research->resize(720, 480);
    Research->hide();
    Messages = new TMessageLog(this);
    addDockWidget(Qt::BottomDockWidgetArea, Messages);
    Messages->setFloating(true);
    // Starts as wide as the main window at this moment; the width is taken once and does not
    // follow later resizing.
    Messages->resize(width(), 220);
    Messages->hide();
}
