// The main window's controls: every widget's signal connected to its handler, and the copying
// between the widgets and the workbench's Controls. Widgets are refreshed with their signals
// blocked, so that showing a value never counts as the user changing it.
#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <utility>

#include "app/directory_browser.h"
#include "app/face_db_open.h"
#include "app/face_tree_widget.h"
#include "app/file_list_model.h"
#include "app/main_form.h"
#include "app/parameter_panel.h"
#include "view/message_log.h"
#include "view/research_tools.h"
#include "workbench/controls.h"
#include "workbench/workbench.h"

namespace {

// Gives the edit's text as typed, in UTF-8 and unparsed, so an empty box yields an empty string
// and whatever reads the Controls value has to cope with text that is no number.
std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

// Writes only when the text differs. setText moves the cursor to the end and clears the selection
// and the undo history, so rewriting an equal text after each keystroke would disturb a user
// typing in the middle of a number.
void Show(QLineEdit* edit, const std::string& value) {
    const QString text = QString::fromStdString(value);
    if (edit->text() != text) {
        const QSignalBlocker blocker(edit);
        edit->setText(text);
    }
}

void Show(QCheckBox* box, bool value) {
    if (box->isChecked() != value) {
        const QSignalBlocker blocker(box);
        box->setChecked(value);
    }
}

void Show(QComboBox* box, int index) {
    if (box->currentIndex() != index) {
        const QSignalBlocker blocker(box);
        // An index past the end selects nothing instead of being passed on: with 4 items, 3
        // selects the last one and 4 becomes -1. A negative index passes the comparison and also
        // leaves the list without a choice.
        box->setCurrentIndex(index < box->count() ? index : -1);
    }
}

// The index is the button's id in the group, not its position. An id without a button, such as the
// -1 that checkedId gives for an empty choice, clears the group; ReadWidgets then reads -1 back,
// whatever the id was.
void Show(QButtonGroup* group, int index) {
    QAbstractButton* item = group->button(index);
    if (item == nullptr) {
        // No item: a radio group shows nothing chosen.
        const bool exclusive = group->exclusive();
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // the loop and put back afterwards as it was found.
        group->setExclusive(false);
        for (QAbstractButton* button : group->buttons()) {
            const QSignalBlocker blocker(button);
            button->setChecked(false);
        }
        group->setExclusive(exclusive);
        return;
    }
    if (!item->isChecked()) {
        const QSignalBlocker blocker(item);
        item->setChecked(true);
    }
}

}  // namespace

// Overwrites the Controls values listed here with what the widgets show. A value that the
// workbench changed is therefore lost at the next call unless RefreshWidgets has shown it first.
// MetricF2Caption and the scroll bar's maximum travel only the other way, from the workbench to
// the widgets.
void TMainForm::ReadWidgets() {
    Controls& c = Ctl();
    // Each row of PanelEdits pairs a line edit of this window with a string in Controls through
    // member pointers. RefreshWidgets and ConnectHandlers walk the same table, so a row added
    // there is read, shown and connected.
    for (const PanelEditRow& row : PanelEdits) c.*row.Value = Text(this->*row.Edit);
    c.NNMethod = NNMethod->checkedId();
    c.ConstantFirst = ConstantFirst->isChecked();
    c.ConstantLast = ConstantLast->isChecked();
    c.GaussNoise = GaussNoise->isChecked();
    c.ConstantStep = ConstantStep->isChecked();
    c.AdaptiveStep = AdaptiveStep->isChecked();
    c.SymmetricNPCA = SymmetricNPCA->isChecked();
    c.Normalize = Normalize->isChecked();
    c.Metric = Metric->currentIndex();
    c.UseMirrors = UseMirrors->isChecked();
    c.UseNegative = UseNegative->isChecked();
    c.ct_scaleCB = ct_scaleCB->isChecked();
    c.MirrorImages = MirrorImages->isChecked();
    c.NNList = NNList->currentIndex();
    c.dbDrawScale = dbDrawScale->currentIndex();
    // Taken as text, not as an index, because the box is editable and may hold a number that is
    // not in its list.
    c.LearnLoops = LearnLoops->currentText().toStdString();
    c.TrainingPercent = TrainingPercent->currentIndex();
    c.InputType = InputType->currentIndex();
    c.WScrollBarPosition = WScrollBar->value();
}

void TMainForm::RefreshWidgets() {
    ++Refreshing;
    const Controls& c = Ctl();
    for (const PanelEditRow& row : PanelEdits) Show(this->*row.Edit, c.*row.Value);
    Show(NNMethod, c.NNMethod);
    Show(ConstantFirst, c.ConstantFirst);
    Show(ConstantLast, c.ConstantLast);
    Show(GaussNoise, c.GaussNoise);
    Show(ConstantStep, c.ConstantStep);
    Show(AdaptiveStep, c.AdaptiveStep);
    Show(SymmetricNPCA, c.SymmetricNPCA);
    Show(Normalize, c.Normalize);
    Show(Metric, c.Metric);
    Show(UseMirrors, c.UseMirrors);
    Show(UseNegative, c.UseNegative);
    Show(ct_scaleCB, c.ct_scaleCB);
    Show(MirrorImages, c.MirrorImages);
    Show(NNList, c.NNList);
    Show(dbDrawScale, c.dbDrawScale);
    if (LearnLoops->currentText().toStdString() != c.LearnLoops) {
        const QSignalBlocker blocker(LearnLoops);
        const int item = LearnLoops->findText(QString::fromStdString(c.LearnLoops));
        if (item >= 0) LearnLoops->setCurrentIndex(item);
        LearnLoops->setEditText(QString::fromStdString(c.LearnLoops));
    }
    Show(TrainingPercent, c.TrainingPercent);
    // While a protocol decides the split, the box's item is not in force: its tip says so.
    TrainingPercent->setToolTip(
        Work->Protocol.UsesShares()
            ? QString("Training/test split: share of classes / share of images, in percent")
            : QString::fromStdString("Split by " + Work->Protocol.Describe() +
                                     " (File > Split Protocol...); choosing an item here splits by it instead"));
    Show(InputType, c.InputType);
    {
        const QSignalBlocker blocker(WScrollBar);
        WScrollBar->setRange(0, Work->WScrollBarMax > 0 ? Work->WScrollBarMax : 0);
        WScrollBar->setValue(c.WScrollBarPosition);
    }
    if (MetricF2->text().toStdString() != c.MetricF2Caption)
        MetricF2->setText(QString::fromStdString(c.MetricF2Caption));
    --Refreshing;
}

void TMainForm::ConnectHandlers() {
    // Menus and tool buttons.
    connect(MenuOpenFaceDB, &QAction::triggered, this, &TMainForm::MenuOpenFaceDBClick);
    connect(SBOpenFaceDB, &QToolButton::clicked, this, &TMainForm::MenuOpenFaceDBClick);
    connect(About, &QAction::triggered, this, &TMainForm::AboutClick);
    connect(Description, &QAction::triggered, this, &TMainForm::DescriptionClick);
    connect(MenuNormalizeFaceDB, &QAction::triggered, this, &TMainForm::MenuNormalizeFaceDBClick);
#if ZARVIK_IMPORT
    connect(MenuImportPictures, &QAction::triggered, this, &TMainForm::MenuImportPicturesClick);
#else
    MenuImportPictures->setEnabled(false);
    MenuImportPictures->setToolTip("Import Pictures: not built (OpenCV's image codecs or giflib were missing)");
#endif
    connect(nfSB, &QToolButton::clicked, this, &TMainForm::nfSBClick);
    connect(Start, &QAction::triggered, this, &TMainForm::StartClick);
    connect(MenuSaveNetwork, &QAction::triggered, this, &TMainForm::MenuSaveNetworkClick);
    connect(MenuLoadNetwork, &QAction::triggered, this, &TMainForm::MenuLoadNetworkClick);
    connect(MenuSaveResults, &QAction::triggered, this, &TMainForm::MenuSaveResultsClick);
    connect(MenuSplitProtocol, &QAction::triggered, this, &TMainForm::MenuSplitProtocolClick);
    connect(MenuSaveSplitLists, &QAction::triggered, this, &TMainForm::MenuSaveSplitListsClick);
    // View: an item per dock, ticked while the dock shows. The tick follows the dock without
    // acting on it, so that a dock hidden with the minimized window comes back with it.
    connect(MenuResearchTools, &QAction::toggled, this, [this](bool on) {
        if (on) PlaceDock(Research, false);
        Research->setVisible(on);
    });
    connect(MenuMessages, &QAction::toggled, this, [this](bool on) {
        if (on)
            ShowMessages();
        else
            Messages->hide();
    });
    for (auto [dock, item] : {std::pair<QDockWidget*, QAction*>{Research, MenuResearchTools}, {Messages, MenuMessages}})
        connect(dock, &QDockWidget::visibilityChanged, this, [this, item](bool visible) {
            if (isMinimized()) return;
            const QSignalBlocker quiet(item);
            item->setChecked(visible);
        });
    StatusLine->installEventFilter(this);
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

    // The tree: a node the user selects or clicks again is recognised and drawn (the network
    // may have changed since its image was last drawn); clicks and keys edit the marks.
    FaceTree->SelectionMoved = [this](FaceTreeNode* node) {
        Run([this, node] {
            Work->Tree.Select(node);
            Work->FaceTreeReselect(node);
        });
    };
    FaceTree->SelectedNodeClicked = [this](FaceTreeNode* node) { Run([this, node] { Work->FaceTreeReselect(node); }); };
    FaceTree->TreeClicked = [this](bool hasSender) { Run([this, hasSender] { Work->FaceTreeClick(hasSender); }); };
    FaceTree->NegativeTogglePressed = [this] { Run([this] { Work->NegativeToggle(); }); };

    // The parameter panel: edits only mark it changed; it is applied when the sheet is left.
    auto changed = [this](void (Workbench::*handler)()) {
        return [this, handler] {
            if (Refreshing == 0) Run([this, handler] { (Work.get()->*handler)(); });
        };
    };
    connect(NNMethod, &QButtonGroup::idClicked, this, changed(&Workbench::NNMethodClick));
    for (QCheckBox* box : {ConstantFirst, ConstantLast, GaussNoise, ConstantStep, AdaptiveStep, Normalize,
                           SymmetricNPCA})
        connect(box, &QCheckBox::clicked, this, changed(&Workbench::NNMethodClick));
    connect(Metric, &QComboBox::activated, this, changed(&Workbench::NNMethodClick));
    connect(UseMirrors, &QCheckBox::clicked, this, changed(&Workbench::UseMirrorsClick));
    connect(UseNegative, &QCheckBox::clicked, this, changed(&Workbench::UseNegativeClick));
    connect(ct_scaleCB, &QCheckBox::clicked, this, changed(&Workbench::BlockEditChange));
    connect(MirrorImages, &QCheckBox::clicked, this, [this] { Run([] {}); });
    connect(NNList, &QComboBox::activated, this, changed(&Workbench::NNListChange));
    for (const PanelEditRow& row : PanelEdits) {
        QLineEdit* edit = this->*row.Edit;
        if (row.TextChanged != nullptr)
            connect(edit, &QLineEdit::textChanged, this, changed(row.TextChanged));
        else   // the rejection threshold: read when its box is left
            connect(edit, &QLineEdit::editingFinished, this, changed(&Workbench::NNRejectRateEditExit));
        // Leaving an edit whose text holds no number shows the value in effect again.
        connect(edit, &QLineEdit::editingFinished, this, changed(&Workbench::ShowValuesInEffect));
    }
    connect(LearnLoops->lineEdit(), &QLineEdit::editingFinished, this, changed(&Workbench::ShowValuesInEffect));
    connect(PageControl, &QTabWidget::currentChanged, this, &TMainForm::PageControlChange);
    // The splitter between the tree and the views follows the mouse over the sheet.
    FaceSheet->installEventFilter(this);
    FaceSheet->setMouseTracking(true);

    // Demo sheet: drive, directory and file lists; a click recognises the file. Listing
    // happens off the GUI thread; what does not answer, or cannot be listed, is said.
    connect(DemoBrowser, &TDirectoryBrowser::DirectoryChosen, this, &TMainForm::DemoDirectoryChange);
    for (TDirectoryBrowser* browser : {OpenDialog->Browser, NormalizeDialog->Browser, DemoBrowser})
        connect(browser, &TDirectoryBrowser::Message, this, [this](const QString& text) { SetStatus(text.toStdString()); });
    connect(DemoFileModel, &TFileListModel::Unlistable, this, [this](const QString& dir, const QString& why) {
        SetStatus(QString("Cannot list \"%1\": %2").arg(QDir::toNativeSeparators(dir), why).toStdString());
    });
    connect(DemoFilter, &QComboBox::currentIndexChanged, this,
            [this](int index) { DemoFileModel->SetMask(DemoFilter->itemData(index).toString()); });
    connect(DemoFile, &QListView::clicked, this,
            [this](const QModelIndex& index) { DemoFileClick(DemoFileModel->PathAt(index.row())); });
    DemoBrowser->SetDirectory(QDir::currentPath());
}
