// The split protocol of the File menu: the dialog that chooses it, and the split saved as
// lists that another run (or another program) follows.
#include <QFileDialog>

#include "app/main_form.h"
#include "app/protocol_dialog.h"
#include "workbench/workbench.h"

void TMainForm::MenuSplitProtocolClick() {
    Run([this] {
        if (ProtocolDialog == nullptr) ProtocolDialog = new TProtocolDialog(this);
        ProtocolDialog->Load(Work->Ctl);
        if (ProtocolDialog->exec() != QDialog::Accepted) return;
        ProtocolDialog->Store(Work->Ctl);
        Work->ProtocolChange();
    });
}

void TMainForm::MenuSaveSplitListsClick() {
    const QString train = QFileDialog::getSaveFileName(this, "Save the training list", "train.txt", "Lists (*.txt)");
    if (train.isEmpty()) return;
    const QString test = QFileDialog::getSaveFileName(this, "Save the test list", "test.txt", "Lists (*.txt)");
    if (test.isEmpty()) return;
    Run([&] { Work->SaveSplitLists(train.toStdString(), test.toStdString()); });
}
