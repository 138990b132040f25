// The research commands of the File menu: saving and loading the trained networks, and
// saving the last recognition run as a table.
#include "app/main_form.h"
#include "experiments/result_table.h"
#include "facedb/output_file.h"
#include "view/research_tools.h"
#include "workbench/workbench.h"

namespace {
const QString NetworkFilter = "Zarvik networks (*.zvn)";

// Both save commands build their request here, so the name filter and the suffix passed with it
// stay side by side in each call.
FileDialogRequest SaveRequest(const QString& title, const QString& filter, const QString& suffix) {
    FileDialogRequest request;
    request.Title = title;
    request.Filters = {filter};
    request.Save = true;
    request.Suffix = suffix;
    return request;
}
}  // namespace

void TMainForm::MenuSaveNetworkClick() {
    const QStringList chosen = FileDialogSource(SaveRequest("Save Network", NetworkFilter, "zvn"));
    // Saved under the suffix Load Network's filter shows.
    if (!chosen.isEmpty()) Work->SaveNetworks(WithSuffix(chosen.front(), "zvn").toStdString());
}

void TMainForm::MenuLoadNetworkClick() {
    FileDialogRequest request;
    request.Title = "Load Network";
    request.Filters = {NetworkFilter};
    const QStringList chosen = FileDialogSource(request);
    // The order of the two tests matters: front() must not be called on an empty list, so a
    // cancelled dialog returns first. When LoadNetworks gives false, the panel, the widgets and
    // the research tools are left as they were.
    if (chosen.isEmpty() || !Work->LoadNetworks(chosen.front().toStdString())) return;
    Work->FillParameterPanel();
    RefreshWidgets();
    Research->RefreshAll();
}

void TMainForm::MenuSaveResultsClick() {
    // Tested before the dialog opens, so nobody is asked for a file name when there is no record
    // to write.
    if (Work->Records.empty()) {
        SetStatus("No recognition results to save: select a node and press Recognize all");
        return;
    }
    const QStringList chosen = FileDialogSource(SaveRequest("Save results", "CSV files (*.csv)", "csv"));
    if (chosen.isEmpty()) return;
    // The completed path serves both the write and the message: "run" chosen in the dialog is
    // written, and reported, under the name WithSuffix returns.
    const QString path = WithSuffix(chosen.front(), "csv");
    std::string error;
    if (WriteTextFileAtomically(path.toStdString(), ResultTableCsv(Work->Records, Work->FaceDB), &error))
        SetStatus("Saved to \"" + path.toStdString() + "\"");
    else
        SetStatus(error);
}
