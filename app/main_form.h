#pragma once
// TMainForm: the workbench's main window. It owns one Workbench (all data and operations),
// turns widget events into workbench operations, copies every control's value into the
// workbench's Controls and shows what the workbench holds. It implements Host with Qt: the
// one-panel status line, the title, the key and button state of this moment, repaint
// requests and the progress bar of long commands.
//
// Layout: a page control ("Face", "NN Params", "NN Weights", "NN Input", "NN Delta",
// "Fourier", "Demo") over a one-panel status bar; NNList at the top right; menus "&File",
// "&Demo", "&View", "&Help", all built in one place; two floating docks, "Research" and
// "Messages", hidden until View shows them. The sheets' controls keep the designed pixel
// geometry scaled by
// GeometryScale (the platform font's average character width over the designed font's, never
// below 1), and the resize rule and the splitter between the tree and the views move them by
// hand.
//
// Long commands (loading, computing inputs, Learn All, recognition runs) report progress;
// from their first report on the window is busy: menus and pages are disabled, a busy cursor
// shows, pending events are handled at each report with every click and key swallowed, and
// Esc asks Learn All to stop after the loop in hand. The face view keeps painting the picture
// it last drew (resizing, uncovering); the painter, which reads the networks, runs again when
// the command ends.
//
// Requires: a QApplication.
// Ensures: no computation happens here that a test would have to reach through the window:
//          every command is one workbench operation between copying the controls in and
//          refreshing the widgets from them.

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/file_dialogs.h"
#include "app/norm_library.h"
#include "demo/demo_main_window.h"
#include "workbench/host.h"
#include "workbench/status_history.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QTabBar;
class QTabWidget;
class QToolButton;
class QTreeView;
class TDemoForm;
class TDirectoryBrowser;
class TFileListModel;
class TFaceDBOpen;
class TProtocolDialog;
class TImportDialog;
struct ImportOptionTexts;
class TStartDemoForm;
class TFacePaintBox;
class TFaceTreeWidget;
class TFaceViewPainter;
class TNumberGrid;
class TMessageLog;
class TResearchDock;
class Workbench;
struct FaceTreeNode;
struct Controls;

class TMainForm : public QMainWindow, public Host, public DemoMainWindow {
    Q_OBJECT
public:
    // exeDir: the directory of the executable (the description page and the demonstration's
    // files are found there); empty means the application's own directory.
    explicit TMainForm(const QString& exeDir = QString(), QWidget* parent = nullptr);
    ~TMainForm() override;

    Workbench& Bench() override { return *Work; }
    Controls& Ctl();
    TFaceDBOpen* FaceDBOpen() const { return OpenDialog; }
    // The directory chooser of Normalize Face DB (the Open Face DB dialog without kind and scale).
    TFaceDBOpen* NormalizeDirectoryDialog() const { return NormalizeDialog; }
    const QString& ExeDir() const { return ExeDirectory; }
    QString StatusText() const;

    // Host
    void SetStatus(const std::string& text) override;
    void SetTitle(const std::string& title) override;
    std::string Title() override { return AppTitle.toStdString(); }
    bool ShiftHeld() override;
    bool CtrlHeld() override;
    bool LeftButtonHeld() override;
    bool RightButtonHeld() override;
    void RepaintFaceView() override;
    void RepaintTree() override;
    void SetImageStatus(const std::string& text) override;
    void LogText(const std::string& text) override;
    void ExpandTreeNode(FaceTreeNode* node) override;
    void LearningLoopStarted(int cycle, int total) override;
    void BatchProgress(int done, int total) override;
    bool StopRequested() override;

    // The designed geometry is multiplied by this (>= 1) for the platform's font.
    double GeometryScale = 1.0;
    int Scaled(int designed) const;
    // The status texts shown last, oldest first (at most StatusHistoryLength; per-image texts
    // are left out and a run of learning-loop texts keeps only its last), as the dock
    // "Messages" lists them with their times.
    static constexpr int StatusHistoryLength = 1000;
    QStringList StatusHistory() const;
    // Shows the dock "Messages" (View > Messages, or a click on the status line).
    void ShowMessages();
    // The page that was shown when the pages last changed and its grid was filled to the end
    // (nullptr at start); leaving NN Params is seen against it.
    QWidget* PreviousPageShown() const { return PreviousPage; }
    // True while a long command runs with the window busy.
    bool IsBusy() const { return Busy; }

    // How Help > Description opens the guide in the system's browser; false when it cannot
    // (then the guide shows in a window of its own). Tests replace it.
    std::function<bool(const QString& path)> OpenInBrowser;
    // The window of our own that shows the guide (nullptr until first needed).
    QWidget* GuideWindow = nullptr;
    // The file dialog of the "?" button, not yet shown.
    QFileDialog* MakeUnknownImageDialog();
    void RefreshGrids() override;

    // Where the key and button state comes from: Qt's state of this moment unless a test
    // replaces it.
    std::function<Qt::KeyboardModifiers()> ModifierSource;
    std::function<Qt::MouseButtons()> ButtonSource;

    // Commands of the menus and buttons, callable from tests as a click would call them.
    void MenuOpenFaceDBClick();
    // Demo > Start: the Start Demo dialog, then (with OK) the demonstration window.
    void StartClick();
    // DemoMainWindow (main_form_demo.cpp): the demonstration's commands run as the window's
    // own, and it takes its charts from the face view.
    bool RunCommand(const std::function<void()>& command) override;
    const PictureBitmap& ShowFaceView(int tab) override;
    TStartDemoForm* StartDemoForm = nullptr;
    TDemoForm* DemoForm = nullptr;
    void AboutClick();
    void DescriptionClick();
    // Normalization through the library: chosen files / every bitmap of a database tree.
    void nfSBClick();
    void MenuNormalizeFaceDBClick();
    // File > Import Pictures... (main_form_import.cpp): the dialog, then the import on a thread
    // of its own. Where the dialog's answer comes from (a test fills it and returns true); by
    // default the dialog is shown.
    void MenuImportPicturesClick();
    std::function<bool(TImportDialog& dialog)> ImportDialogSource;
    // The normalization library the import loads ("": the one beside the program).
    std::string ImportLibrary;
    // Whether Esc asked the running import to stop (read from its thread).
    bool ImportStopRequested() const;
    // The face view and what draws into it (main_form_views.cpp).
    // Runs the face view painter now (it redraws only stale views) and shows its picture.
    void FacePaintBoxPaint();
    // Inverse cosine transform of the selected image (Shift/Ctrl choose the truncation).
    void ictSBClick();
    // Block inverse cosine transform of the selected image.
    void bictSBClick();
    // Saves the face view's picture; withoutDialog: the "Save Image" item (Shift+Alt+S), as
    // when Shift is held.
    void SaveImageSBClick(bool withoutDialog = false);
    // 200 dots of the current network's initial-weight distribution over the face view.
    void GenNoiseSBClick();
    // A click in the Demo sheet's file list: recognises the file and draws the verdict panel.
    void DemoFileClick(const QString& path);
    // Where the save dialog's answer comes from (a test replaces it): the chosen path, or ""
    // when cancelled.
    std::function<QString(const QString& defaultName)> SaveDialogSource;
    // Where the other file dialogs' answers come from (Save Network, Load Network, Save
    // results, "nf"; a test replaces it): the chosen paths, none when cancelled.
    std::function<QStringList(const FileDialogRequest& request)> FileDialogSource;
    TFaceViewPainter& Painter() { return *FacePainter; }

    // Copies every widget into Controls / every Controls value into the widgets.
    void ReadWidgets();
    void RefreshWidgets();

    // Layout state of the resize rule.
    int MinWidth = 0, MinHeight = 0, LastWidth = 0, LastHeight = 0;

    // Widgets, named after their roles.
    QTabWidget* PageControl = nullptr;
    QWidget* FaceSheet = nullptr;
    QWidget* NNParamSheet = nullptr;
    QWidget* NNWeightsSheet = nullptr;
    QWidget* NNInputSheet = nullptr;
    QWidget* NNDeltaSheet = nullptr;
    QWidget* FourierSheet = nullptr;
    QWidget* DemoSheet = nullptr;
    QComboBox* NNList = nullptr;
    QLabel* StatusLine = nullptr;
    QProgressBar* ProgressBar = nullptr;

    QAction* MenuOpenFaceDB = nullptr;
    QAction* MenuNormalizeFaceDB = nullptr;
    QAction* MenuImportPictures = nullptr;
    QAction* MenuSaveImage = nullptr;
    QAction* MenuShiftSaveImage = nullptr;
    QAction* MenuSaveNetwork = nullptr;
    QAction* MenuLoadNetwork = nullptr;
    QAction* MenuSaveResults = nullptr;
    QAction* MenuSplitProtocol = nullptr;
    QAction* MenuSaveSplitLists = nullptr;
    QAction* Start = nullptr;
    QAction* MenuResearchTools = nullptr;   // View: shows and hides the research dock
    QAction* MenuMessages = nullptr;        // View: shows and hides the message log
    QAction* Description = nullptr;
    QAction* About = nullptr;
    // The research tools (learning curve, acceptance, confusion), a dock hidden until asked for.
    TResearchDock* Research = nullptr;
    // Every status text with its time, hidden until asked for.
    TMessageLog* Messages = nullptr;

    // Face sheet.
    QToolButton* SBOpenFaceDB = nullptr;
    QToolButton* GenNoiseSB = nullptr;
    QToolButton* SaveImageSB = nullptr;
    QToolButton* ictSB = nullptr;
    QToolButton* bictSB = nullptr;
    QToolButton* AddUnknownSB = nullptr;
    QToolButton* nfSB = nullptr;
    QComboBox* dbDrawScale = nullptr;
    QCheckBox* UseFill = nullptr;
    QScrollBar* WScrollBar = nullptr;
    TFaceTreeWidget* FaceTree = nullptr;
    QWidget* ViewSheet = nullptr;
    QTabBar* ViewTabs = nullptr;
    TFacePaintBox* FacePaintBox = nullptr;
    QWidget* LearnPanel = nullptr;
    QPushButton* InitNN = nullptr;
    QPushButton* LearnSelected = nullptr;
    QPushButton* LearnAll = nullptr;
    QComboBox* LearnLoops = nullptr;
    QComboBox* TrainingPercent = nullptr;
    QComboBox* InputType = nullptr;
    QPushButton* RecognizeAllButton = nullptr;
    QPushButton* RecognizeTrainingButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QToolButton* MetricF2 = nullptr;
    QToolButton* rmseSB = nullptr;
    QToolButton* srSB = nullptr;

    // NN Params sheet.
    QButtonGroup* NNMethod = nullptr;
    QLineEdit* NPCANeurons = nullptr;
    QCheckBox* ConstantFirst = nullptr;
    QCheckBox* ConstantLast = nullptr;
    QCheckBox* GaussNoise = nullptr;
    QLineEdit* WeightRange = nullptr;
    QLineEdit* WeightWidth = nullptr;
    QLineEdit* SpeedFrom = nullptr;
    QLineEdit* SpeedTo = nullptr;
    QCheckBox* ConstantStep = nullptr;
    QCheckBox* AdaptiveStep = nullptr;
    QLineEdit* LayersCount = nullptr;
    QLineEdit* Layer2Size = nullptr;
    QLineEdit* Layer3Size = nullptr;
    QCheckBox* SymmetricNPCA = nullptr;
    QLineEdit* InputScale = nullptr;
    QCheckBox* Normalize = nullptr;
    QLineEdit* L0Edit = nullptr;
    QComboBox* Metric = nullptr;
    QLineEdit* NNRejectRateEdit = nullptr;
    QCheckBox* UseMirrors = nullptr;
    QCheckBox* UseNegative = nullptr;
    QLineEdit* BlockEdit = nullptr;
    QLineEdit* BeginEdit = nullptr;
    QLineEdit* EndEdit = nullptr;
    QCheckBox* ct_scaleCB = nullptr;
    QLineEdit* SRand = nullptr;
    QCheckBox* MirrorImages = nullptr;
    QLineEdit* BaselineComponents = nullptr;
    QLineEdit* BaselineThreshold = nullptr;
    QLineEdit* LbphRadius = nullptr;
    QLineEdit* LbphNeighbors = nullptr;
    QLineEdit* LbphGridX = nullptr;
    QLineEdit* LbphGridY = nullptr;

    // Grid sheets (filled by the grid views).
    QTabBar* LayerTabs = nullptr;
    TNumberGrid* WeightsGrid = nullptr;
    TNumberGrid* NNInputGrid = nullptr;
    TNumberGrid* DeltaGrid = nullptr;
    QTabBar* FourierTabs = nullptr;
    TNumberGrid* FourierGrid = nullptr;

    // Demo sheet.
    QComboBox* DemoDrive = nullptr;
    QTreeView* DemoDirectory = nullptr;
    QComboBox* DemoFilter = nullptr;
    QListView* DemoFile = nullptr;
    // The drive list and directory tree as one chooser, and the files of the directory chosen.
    TDirectoryBrowser* DemoBrowser = nullptr;
    TFileListModel* DemoFileModel = nullptr;
    TFacePaintBox* DemoPaintBox = nullptr;
    QLabel* InfoLabel = nullptr;

    TNormLibrary NormLib;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The window's widgets at their designed places (main_form_layout.cpp).
    void BuildWindow();
    void BuildMenus();
    void BuildFaceSheet();
    void BuildParamSheet();
    void BuildGridSheets();
    void BuildDemoSheet();
    // The docks, which show what the workbench holds (after it exists).
    void BuildDocks();
    // Every widget's signal to its handler (main_form_controls.cpp).
    void ConnectHandlers();
    // The normalization library and its commands (main_form_normalize.cpp).
    void LoadNormLibrary();
    // A floating dock shown for the first time goes beside the window (below it when the
    // screen has room), not over it.
    void PlaceDock(QDockWidget* dock, bool below);
    // Scales the designed geometry of every hand-placed widget under root.
    void ScaleDesignedGeometry(QWidget* root);
    void ArrangeTopRow();
    void ShowStatus(const std::string& text, bool remember);
    void EnterBusy();
    void LeaveBusy();
    // One normalization run with the status line, the progress bar and Esc to stop; ends with
    // "Done" unless Esc stopped it.
    void RunNormalization(const std::function<NormRunCounts(const NormRunHooks&)>& run);
    // One import with the progress bar and Esc; its counts end on the status line.
    void ImportPictures(const std::string& source, const std::string& destination, const ImportOptionTexts& options);

    // Runs one workbench command: controls in, the command, widgets out, progress bar off.
    void Run(const std::function<void()>& command);
    // The window's own layout rules.
    void FormResize(int width, int height);
    void FaceSheetMouseMove(int x, Qt::MouseButtons buttons);
    void PageControlChange(int index);
    // The Demo sheet's directory became dir: its files are listed.
    void DemoDirectoryChange(const QString& dir);
    // Fills the grid of the page that is shown; false when it stopped early.
    bool FillGridPage(QWidget* page);
    void ConnectViewHandlers();
    void DrawVerdictPanel();
    // File > Save Network..., Load Network..., Save results... (main_form_research.cpp).
    void MenuSaveNetworkClick();
    void MenuLoadNetworkClick();
    void MenuSaveResultsClick();
    // File > Split Protocol..., Save Split Lists... (main_form_protocol.cpp).
    void MenuSplitProtocolClick();
    void MenuSaveSplitListsClick();
    Qt::KeyboardModifiers Modifiers() const;
    // Mouse input meant for the demonstration window (or a box it opened): it passes while
    // the window is busy, so that Exit stops the demonstration's training.
    bool DemoWindowInput(QObject* watched) const;

    std::unique_ptr<Workbench> Work;
    std::unique_ptr<TFaceViewPainter> FacePainter;
    TFaceDBOpen* OpenDialog = nullptr;
    TFaceDBOpen* NormalizeDialog = nullptr;
    TProtocolDialog* ProtocolDialog = nullptr;   // made when first opened
    TImportDialog* ImportDialog = nullptr;
    std::atomic<bool> ImportStop{false};
    QString ExeDirectory;
    QString AppTitle;
    QWidget* PreviousPage = nullptr;
    int Refreshing = 0;
    ::StatusHistory History{StatusHistoryLength};
    int Commands = 0;   // nesting of Run
    bool Busy = false;
    bool EscPressed = false;
    QWidget* FocusBeforeBusy = nullptr;
    class BusyFilter;
    BusyFilter* InputFilter = nullptr;
};
