// The main window's views: the face view painter, the number pages, the inverse-transform
// inspection, picture export, the weight-noise plot and the Demo sheet's verdict panel. The
// drawing and the numbers come from view/ and features/; this file only connects them to
// the widgets.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPalette>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "app/main_form.h"
#include "view/face_paint_box.h"
#include "view/face_view_painter.h"
#include "view/inverse_views.h"
#include "view/network_grids.h"
#include "view/noise_plot.h"
#include "view/number_grid.h"
#include "view/picture_export.h"
#include "view/verdict_panel.h"
#include "workbench/workbench.h"

// Connects the widgets to the handlers below. It needs the widgets and menu actions to exist
// already, since connect is given their pointers.
void TMainForm::ConnectViewHandlers() {
    connect(ViewTabs, &QTabBar::currentChanged, this, [this] { FacePaintBoxPaint(); });
    connect(WScrollBar, &QScrollBar::valueChanged, this, [this] {
        // Refreshing is a counter: while it is not zero, a value set on the scroll bar paints
        // nothing, and a change at zero paints through Run.
        if (Refreshing == 0) Run([this] { FacePaintBoxPaint(); });
    });
    connect(UseFill, &QCheckBox::toggled, this, [this] {
        // Set before the paint, because the painter gets Work and has to find the flag already
        // there.
        Work->RedrawAll = true;
        FacePaintBoxPaint();
    });
    // The layer and Fourier tabs sit inside a page, so their change is handled as if the current
    // page had been chosen again; FillGridPage then reads the new tab index.
    connect(LayerTabs, &QTabBar::currentChanged, this, [this] { PageControlChange(PageControl->currentIndex()); });
    connect(FourierTabs, &QTabBar::currentChanged, this, [this] { PageControlChange(PageControl->currentIndex()); });
    connect(ictSB, &QToolButton::clicked, this, &TMainForm::ictSBClick);
    connect(bictSB, &QToolButton::clicked, this, &TMainForm::bictSBClick);
    connect(SaveImageSB, &QToolButton::clicked, this, [this] { SaveImageSBClick(false); });
    connect(MenuSaveImage, &QAction::triggered, this, [this] { SaveImageSBClick(false); });
    connect(MenuShiftSaveImage, &QAction::triggered, this, [this] { SaveImageSBClick(true); });
    connect(GenNoiseSB, &QToolButton::clicked, this, &TMainForm::GenNoiseSBClick);
    // A source installed before this call is kept; the file dialog is only the default. Whichever
    // is used, an empty string means that no file was chosen.
    if (!SaveDialogSource)
        SaveDialogSource = [this](const QString& defaultName) {
            FileDialogRequest request;
            request.Title = "Save Image";
            request.Filters = {"Bitmap file (*.bmp)"};
            request.DefaultName = defaultName;
            request.Save = true;
            const QStringList chosen = AskForFiles(this, request);
            return chosen.isEmpty() ? QString() : chosen.front();
        };
}

void TMainForm::RefreshGrids() {
    // A refresh can be asked for before the pages are built, hence the null test.
    if (PageControl != nullptr) PageControlChange(PageControl->currentIndex());
}

void TMainForm::FacePaintBoxPaint() {
    if (!Work || !FacePainter) return;   // start-up: the workbench is still being built
    FaceViewRequest request;
    request.Tab = ViewTabs->currentIndex();
    request.WeightIndex = WScrollBar->value();
    request.ReportStyle = UseFill->isChecked();
    request.ButtonFace = palette().color(QPalette::Button);
    // When Paint returns false the box keeps the picture it already shows.
    if (!FacePainter->Paint(*Work, request)) return;
    const PictureBitmap& picture = FacePainter->Picture;
    FacePaintBox->SetPicture(picture.Bitmap, picture.PictureWidth, picture.PictureHeight);
}

// Chooses the filler by comparing page pointers and passes its result on. A page that matches none
// of the four has no grid to fill here and counts as success. The input and delta pages share
// FillLayerGrid, whose last argument tells them apart: false for the inputs, true for the deltas.
bool TMainForm::FillGridPage(QWidget* page) {
    Workbench& w = *Work;
    if (page == NNWeightsSheet) return FillWeightsGrid(*WeightsGrid, *w.CurrentNet, LayerTabs->currentIndex());
    if (page == NNInputSheet) return FillLayerGrid(*NNInputGrid, *w.CurrentNet, w.FaceDB.SampleSize, false);
    if (page == NNDeltaSheet) return FillLayerGrid(*DeltaGrid, *w.CurrentNet, w.FaceDB.SampleSize, true);
    if (page == FourierSheet) return FillFourierGrid(*FourierGrid, w, FourierTabs->currentIndex());
    return true;
}


namespace {
void ShowPicture(TFacePaintBox& box, const PictureBitmap& picture) {
    box.SetPicture(picture.Bitmap, picture.PictureWidth, picture.PictureHeight);
}
}  // namespace

// Draws into FacePainter's own picture, so the box and a later Save Image both use the
// inspection's drawing. The grids and the box are touched only once the result is Done; before
// that a refusal can change no more than the status line. Shift and Ctrl are read at the click to
// choose the truncation.
void TMainForm::ictSBClick() {
    Run([this] {
        Workbench& w = *Work;
        const InspectionPicture shown = DrawInverseCosinePicture(
            FacePainter->Picture, w, TruncationForKeys(ShiftHeld(), CtrlHeld()), palette().color(QPalette::Button));
        const InspectionResult& r = shown.Result;
        if (!r.Done) {
            if (!r.Status.empty()) SetStatus(r.Status);
            return;
        }
        const int a = w.FaceDB.Width, b = w.FaceDB.Height;
        // The value count travels with the width and height, so the grid is told how many numbers
        // really stand behind the pointer.
        ShowImageGrid(*WeightsGrid, a, b, shown.RawInput.data(), static_cast<int>(shown.RawInput.size()));
        WeightsGrid->show();
        ShowImageGrid(*NNInputGrid, a, b, r.Transform.data(), static_cast<int>(r.Transform.size()));
        ShowImageGrid(*DeltaGrid, a, b, r.Reconstruction.data(), static_cast<int>(r.Reconstruction.size()));
        ShowPicture(*FacePaintBox, FacePainter->Picture);
        // The network in use gives up its weights; until Init NN nothing uses it, and the
        // status line says so.
        const bool released = w.CurrentNet->Ready != 0;
        // Ready is read before this call, because the status text depends on whether there were
        // weights to give up: a network that was not ready gets the plain status.
        w.CurrentNet->FreeWeights();
        SetStatus(released ? ReleasedNetworkStatus(r.Status) : r.Status);
    });
}

void TMainForm::bictSBClick() {
    Run([this] {
        const InspectionPicture shown =
            DrawBlockCosinePicture(FacePainter->Picture, *Work, palette().color(QPalette::Button));
        const InspectionResult& r = shown.Result;
        // Shown before the Done test, so a status that comes with a finished inspection appears
        // too; an empty one leaves the line as it is.
        if (!r.Status.empty()) SetStatus(r.Status);
        if (!r.Done) return;
        // Its own numbers in the grids, as ict lists its: the raw input, F (a per row, every
        // feature) and f; no grid keeps the numbers of an earlier inspection.
        const int a = Work->FaceDB.Width, b = Work->FaceDB.Height;
        const int features = static_cast<int>(r.Features.size());
        ShowImageGrid(*WeightsGrid, a, b, shown.RawInput.data(), static_cast<int>(shown.RawInput.size()));
        WeightsGrid->show();
        // The row count is rounded up so that a last, partly filled row is kept: 100 features at a
        // = 64 give (100 + 63) / 64 = 2 rows, where plain division would give 1. A width of 0
        // gives 0 rows instead of a division by zero.
        ShowImageGrid(*NNInputGrid, a, a > 0 ? (features + a - 1) / a : 0, r.Features.data(), features);
        ShowImageGrid(*DeltaGrid, a, b, r.Reconstruction.data(), static_cast<int>(r.Reconstruction.size()));
        ShowPicture(*FacePaintBox, FacePainter->Picture);
    });
}

void TMainForm::SaveImageSBClick(bool withoutDialog) {
    Workbench& w = *Work;
    // Without a current image the class and sample numbers below may not be used as indexes, so
    // the command ends silently.
    if (w.CurrentImage == nullptr) return;
    const int tab = ViewTabs->currentIndex();
    const int c = w.CurrentClass, s = w.CurrentSample;
    const std::string name =
        DefaultPictureName(tab, ViewTabs->tabText(tab).toStdString(), WScrollBar->value(),
                           dbDrawScale->currentText().toStdString(), w.FaceDB.ScaleShift, w.FaceDB.Classes[c].Name,
                           w.FaceDB.Classes[c].Samples[s].Name);
    QString path = QString::fromStdString(name);
    // Either the argument or a held Shift skips the dialog, and the default name then serves as
    // the path unchanged. In the dialog branch an empty path means cancelled, and nothing is
    // written or reported.
    if (!withoutDialog && !ShiftHeld()) {
        path = SaveDialogSource ? SaveDialogSource(path) : QString();
        if (path.isEmpty()) return;
    }
    const PictureBitmap& picture = FacePainter->Picture;
    // Saves the painter's last picture as it stands, without painting again; the state of Ctrl at
    // this moment is handed to the writer. An empty error text means success.
    const QString error = SavePictureFile(picture.Bitmap, picture.PictureWidth, picture.PictureHeight, CtrlHeld(), path);
    if (!error.isEmpty()) {
        SetStatus("Cannot save the picture to \"" + path.toStdString() + "\": " + error.toStdString());
        return;
    }
    SetStatus("Saved to \"" + path.toStdString() + "\"");
}

void TMainForm::GenNoiseSBClick() {
    // A fresh picture first, which also erases the dots of an earlier plot.
    Work->RedrawAll = true;
    FacePaintBoxPaint();
    FacePaintBox->SetDots(WeightNoiseDots(*Work->CurrentNet));
}

// Puts the unknown picture, the winning person's first sample and the output values together for
// the Demo sheet. The unknown picture is kept in the class slot just past the real ones: with 40
// classes, 0 to 39 are persons and slot 40, sample 0, is the unknown.
void TMainForm::DrawVerdictPanel() {
    const Workbench& w = *Work;
    const int unknown = w.FaceDB.ClassCount;
    const CMLP1& mlp = w.MLP;
    // Each view gets its own scratch vector, declared out here because a view may point into it:
    // both must last until Grey has read them, and a shared one could be overwritten by the second
    // call.
    std::vector<float> unknownScratch, winnerScratch;
    const TFaceViewPainter::RawView image = TFaceViewPainter::RawInputView(w, unknown, 0, unknownScratch);
    const TFaceViewPainter::RawView winner = TFaceViewPainter::RawInputView(w, w.OutputWinner, 0, winnerScratch);
    VerdictPanelData data;
    data.Geometry = {w.FaceDB.Width, w.FaceDB.Height, w.FaceDB.DrawScale};
    data.Unknown = Grey(image.Vector, image.Length, image.Scale);
    data.WinnerSample = Grey(winner.Vector, winner.Length, winner.Scale);
    data.Outputs = mlp.Outputs[mlp.LastLayer];
    // Bounded by both the classes and the output layer, since the count is used to index the class
    // names and goes with the output array: 40 classes and 10 outputs give 10, 10 classes and 40
    // outputs give 10 as well.
    data.Count = std::min(unknown, mlp.Sizes[mlp.LastLayer]);
    data.Winner = w.OutputWinner;
    data.Rejected = mlp.Rejected != 0;
    for (int c = 0; c < data.Count; ++c) data.Names.push_back(QString::fromUtf8(w.FaceDB.Classes[c].Name));
    // The leading :: is required: inside this method the plain name finds the member, which takes
    // no arguments and hides the free function.
    const QImage panel = ::DrawVerdictPanel(data, DemoPaintBox->size(), palette().color(QPalette::Button));
    DemoPaintBox->SetPicture(panel, panel.width(), panel.height());
}
