/*
 * Edits the split protocol as plain texts and a rule number, without checking or reading what the
 * texts name. The constructor builds the form, Load fills it from the controls, and Store copies
 * it back; the caller runs Store only after the dialog was accepted, so Cancel changes nothing.
 * The index in the combo box is the rule number itself, and RuleChange uses it to enable the
 * fields that belong to the rule.
 */
#include "app/protocol_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A line edit for a list file with a button that picks one (the file is not read here).
QLineEdit* ListRow(QWidget* parent, QFormLayout* form, const char* name, const char* label, QPushButton** browse) {
    // The row widget is the parent of the edit and the button, so Qt deletes them together with
    // the dialog; the raw pointers given back own nothing.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(row);
    edit->setObjectName(name);
    edit->setToolTip("One person/file a line, as File > Save Split Lists... writes them");
    *browse = new QPushButton("...", row);
    (*browse)->setObjectName(QString(name) + "Browse");
    layout->addWidget(edit, 1);
    layout->addWidget(*browse);
    form->addRow(label, row);
    // The lambda copies both pointers, since the function's locals are gone when the button is
    // clicked. With parent as the context object the connection ends when the dialog does.
    QObject::connect(*browse, &QPushButton::clicked, parent, [parent, edit] {
        const QString path = QFileDialog::getOpenFileName(parent, "Image list", edit->text(), "Lists (*.txt);;All files (*)");
        // A cancelled dialog returns an empty path and must not wipe out the text already typed.
        if (!path.isEmpty()) edit->setText(path);
    });
    return edit;
}

}  // namespace

TProtocolDialog::TProtocolDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ProtocolDialog");
    setWindowTitle("Split Protocol");
    auto* form = new QFormLayout(this);
    ProtocolRule = new QComboBox(this);
    ProtocolRule->setObjectName("ProtocolRule");
    // The order of ProtocolRuleNames fixes the numbers: the position of an item is what Store
    // saves and what RuleChange compares with 1 to 4.
    for (const char* item : ProtocolRuleNames) ProtocolRule->addItem(item);
    ProtocolRule->setToolTip("How the images are split into training and test images; the seed (srand) deals them");
    form->addRow("Protocol:", ProtocolRule);
    auto edit = [&](const char* name, const char* label, const char* tip) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setToolTip(tip);
        form->addRow(label, e);
        return e;
    };
    ProtocolFolds = edit("ProtocolFolds", "Folds:", "Each person's images are dealt into this many folds");
    ProtocolFold = edit("ProtocolFold", "Fold tested:", "The fold whose images are tested, from 1");
    ProtocolPerPerson = edit("ProtocolPerPerson", "Training images per person:", "The rest of each person's images are tested");
    ProtocolTrainList = ListRow(this, form, "ProtocolTrainList", "Training list:", &TrainBrowse);
    ProtocolTestList = ListRow(this, form, "ProtocolTestList", "Test list:", &TestBrowse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKButton = buttons->button(QDialogButtonBox::Ok);
    OKButton->setObjectName("ProtocolOK");
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after every field exists, because RuleChange dereferences them all; adding the
    // first item to the box already changes its index. The direct call that follows sets the
    // initial state.
    connect(ProtocolRule, &QComboBox::currentIndexChanged, this, [this] { RuleChange(); });
    RuleChange();
}

void TProtocolDialog::Load(const Controls& ctl) {
    // A rule outside 0 to ProtocolRuleCount - 1 falls back to item 0, so the box always has a
    // selection to store.
    ProtocolRule->setCurrentIndex(ctl.ProtocolRule >= 0 && ctl.ProtocolRule < ProtocolRuleCount ? ctl.ProtocolRule : 0);
    ProtocolFolds->setText(QString::fromStdString(ctl.ProtocolFolds));
    ProtocolFold->setText(QString::fromStdString(ctl.ProtocolFold));
    ProtocolPerPerson->setText(QString::fromStdString(ctl.ProtocolPerPerson));
    ProtocolTrainList->setText(QString::fromStdString(ctl.ProtocolTrainList));
    ProtocolTestList->setText(QString::fromStdString(ctl.ProtocolTestList));
    // The box emits no change when the loaded rule is the one it already shows, so the enabled
    // states are set here in either case.
    RuleChange();
}

// The texts of disabled fields are stored as well, so values typed for one rule survive a switch
// to another.
void TProtocolDialog::Store(Controls& ctl) const {
    ctl.ProtocolRule = ProtocolRule->currentIndex();
    ctl.ProtocolFolds = ProtocolFolds->text().toStdString();
    ctl.ProtocolFold = ProtocolFold->text().toStdString();
    ctl.ProtocolPerPerson = ProtocolPerPerson->text().toStdString();
    ctl.ProtocolTrainList = ProtocolTrainList->text().toStdString();
    ctl.ProtocolTestList = ProtocolTestList->text().toStdString();
}

// Rule 1 uses the fold count and the fold tested, rule 2 the fold tested alone, rule 3 the images
// per person and rule 4 the two lists with their buttons. Rule 0 leaves them all disabled.
void TProtocolDialog::RuleChange() {
    const int rule = ProtocolRule->currentIndex();
    ProtocolFolds->setEnabled(rule == 1);
    ProtocolFold->setEnabled(rule == 1 || rule == 2);
    ProtocolPerPerson->setEnabled(rule == 3);
    for (QWidget* w : {static_cast<QWidget*>(ProtocolTrainList), static_cast<QWidget*>(ProtocolTestList),
                       static_cast<QWidget*>(TrainBrowse), static_cast<QWidget*>(TestBrowse)})
        w->setEnabled(rule == 4);
}
