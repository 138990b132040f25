#include "view/inverse_views.h"

#include <initializer_list>

#include "experiments/lab.h"
#include "view/face_view_painter.h"

namespace {

// The selected image as both inspections read it.
struct Inspected {
    int A = 0, B = 0;
    const unsigned char* Pixels = nullptr;
    float RawScale = 1.0f;     // of InspectionPicture::RawInput
    float InputScale = 0.0f;   // s
    int DrawScale = 0;
};

// The selection's geometry and raw input (into shown.RawInput); false when nothing is
// selected.
bool InspectSelection(const Lab& lab, Inspected& image, InspectionPicture& shown) {
    if (lab.CurrentImage == nullptr) return false;
    image.A = lab.FaceDB.Width;
    image.B = lab.FaceDB.Height;
    image.Pixels = lab.CurrentImage;
    image.InputScale = lab.Input.ActiveInputScale;
    image.DrawScale = lab.FaceDB.DrawScale;
    std::vector<float> scratch;
    const TFaceViewPainter::RawView raw =
        TFaceViewPainter::RawInputView(lab, lab.CurrentClass, lab.CurrentSample, scratch);
    const int n = image.A > 0 && image.B > 0 ? image.A * image.B : 0;
    if (raw.Vector != nullptr && raw.Length == n) {
        shown.RawInput.assign(raw.Vector, raw.Vector + n);
        image.RawScale = raw.Scale;
    } else {
        // p - 128, what the raw input times its scale would hold
        shown.RawInput.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) shown.RawInput[static_cast<std::size_t>(i)] = static_cast<float>(image.Pixels[i]) - 128.0f;
        image.RawScale = 1.0f;
    }
    return true;
}

// One a x b grey picture at (Column * a, Row * b).
struct Panel {
    int Column, Row;
    VectorChannel Grey;
};

void DrawPanels(PictureBitmap& picture, const Inspected& image, int columns, int rows, std::initializer_list<Panel> panels,
                QColor blank) {
    const int a = image.A, b = image.B;
    PrepareBitmap(picture, {a, b, image.DrawScale}, columns * a, rows * b, 0, 0, blank);
    for (const Panel& panel : panels) DrawGrey(picture.Bitmap, a, b, panel.Column * a, panel.Row * b, panel.Grey, blank);
}

}  // namespace

InspectionPicture DrawInverseCosinePicture(PictureBitmap& picture, const Lab& lab, CosineTruncation truncation,
                                           QColor blank) {
    InspectionPicture shown;
    Inspected image;
    if (!InspectSelection(lab, image, shown)) return shown;
    InspectionResult& r = shown.Result;
    r = InverseCosineInspection(image.A, image.B, image.Pixels, shown.RawInput.data(), image.RawScale, truncation,
                                lab.BandBegin, lab.BandEnd);
    if (!r.Done) return shown;
    const int n = image.A * image.B;
    const int mode = r.SignedModes ? 1 : 0;
    DrawPanels(picture, image, 2, 2,
               {{0, 0, Grey(shown.RawInput.data(), n, image.RawScale)},
                {0, 1, Grey(r.Coefficients.data(), n, image.InputScale)},
                {1, 0, Grey(r.Reconstruction.data(), n, 1.0f, mode)},
                {1, 1, Grey(r.Difference.data(), n, 1.0f, -mode)}},
               blank);
    return shown;
}

InspectionPicture DrawBlockCosinePicture(PictureBitmap& picture, const Lab& lab, QColor blank) {
    InspectionPicture shown;
    Inspected image;
    if (!InspectSelection(lab, image, shown)) return shown;
    InspectionResult& r = shown.Result;
    r = BlockCosineInspection(image.A, image.B, image.Pixels, shown.RawInput.data(), image.RawScale, lab.BlockSize,
                              lab.BandBegin, lab.BandEnd);
    if (!r.Done) return shown;
    const int n = image.A * image.B;
    const int mode = r.SignedModes ? 1 : 0;
    DrawPanels(picture, image, 3, 1,
               {{0, 0, Grey(shown.RawInput.data(), n, image.RawScale)},
                {1, 0, Grey(r.Reconstruction.data(), n, 1.0f, mode)},
                {2, 0, Grey(r.Difference.data(), n, 1.0f, -mode)}},
               blank);
    return shown;
}

std::string ReleasedNetworkStatus(const std::string& status) {
    return status + "; the network was released: press Init NN";
}
