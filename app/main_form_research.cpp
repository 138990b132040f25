// The research commands of the File menu: saving and loading the trained networks, and
// saving the last recognition run as a table.
#include <QFileDialog>

#include "app/main_form.h"
#include "experiments/result_table.h"
#include "facedb/output_file.h"
#include "view/research_tools.h"
#include "workbench/workbench.h"

// Each command asks for a path first and treats an empty one as a cancelled dialog, leaving
// everything as it was. The workbench then saves or loads the networks, while the results go out
// as CSV text built from its records and face database.
void TMainForm::MenuSaveNetworkClick() {
    const QString path = QFileDialog::getSaveFileName(this, "Save Network", QString(), "Zarvik networks (*.zvn)");
    if (!path.isEmpty()) Work->SaveNetworks(path.toStdString());
}

void TMainForm::MenuLoadNetworkClick() {
    const QString path = QFileDialog::getOpenFileName(this, "Load Network", QString(), "Zarvik networks (*.zvn)");
    // The panel, widgets and research views are refreshed only after a successful load.
    if (path.isEmpty() || !Work->LoadNetworks(path.toStdString())) return;
    Work->FillParameterPanel();
    RefreshWidgets();
    Research->RefreshAll();
}

void TMainForm::MenuSaveResultsClick() {
    if (Work->Records.empty()) {
        SetStatus("No recognition results to save: select a node and press Recognize all");
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, "Save results", QString(), "CSV files (*.csv)");
    if (path.isEmpty()) return;
    std::string error;
    // On failure the writer's own error text becomes the status line.
    if (WriteTextFileAtomically(path.toStdString(), ResultTableCsv(Work->Records, Work->FaceDB), &error))
        SetStatus("Saved to \"" + path.toStdString() + "\"");
    else
        SetStatus(error);
}
