#include "view/inverse_views.h"

#include <QPoint>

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

// Where an inspection puts its pictures, in units of a x b: the raw input at (0, 0) always.
struct Layout {
    int Columns, Rows;
    QPoint Coefficients;     // the truncated C; (-1, -1): not drawn
    QPoint Reconstruction;   // f
    QPoint Difference;       // d
};

// The set-up both inspections share: the selection, the inspection `inspect` computes from
// it (given its raw input and that input's scale), and the pictures of `layout`.
template <typename Inspect>
InspectionPicture DrawInspection(PictureBitmap& picture, const Lab& lab, QColor blank, const Layout& layout,
                                 Inspect inspect) {
    InspectionPicture shown;
    Inspected image;
    if (!InspectSelection(lab, image, shown)) return shown;
    InspectionResult& r = shown.Result;
    r = inspect(image, shown.RawInput.data());
    if (!r.Done) return shown;
    const int a = image.A, b = image.B, n = a * b;
    const int mode = r.SignedModes ? 1 : 0;
    PrepareBitmap(picture, {a, b, image.DrawScale}, layout.Columns * a, layout.Rows * b, 0, 0, blank);
    auto draw = [&](QPoint at, const VectorChannel& grey) {
        DrawGrey(picture.Bitmap, a, b, at.x() * a, at.y() * b, grey, blank);
    };
    draw({0, 0}, Grey(shown.RawInput.data(), n, image.RawScale));
    if (layout.Coefficients.x() >= 0) draw(layout.Coefficients, Grey(r.Coefficients.data(), n, image.InputScale));
    draw(layout.Reconstruction, Grey(r.Reconstruction.data(), n, 1.0f, mode));
    draw(layout.Difference, Grey(r.Difference.data(), n, 1.0f, -mode));
    return shown;
}

}  // namespace

InspectionPicture DrawInverseCosinePicture(PictureBitmap& picture, const Lab& lab, CosineTruncation truncation,
                                           QColor blank) {
    return DrawInspection(picture, lab, blank, Layout{2, 2, {0, 1}, {1, 0}, {1, 1}},
                          [&](const Inspected& image, const float* raw) {
                              return InverseCosineInspection(image.A, image.B, image.Pixels, raw, image.RawScale,
                                                             truncation, lab.BandBegin, lab.BandEnd);
                          });
}

InspectionPicture DrawBlockCosinePicture(PictureBitmap& picture, const Lab& lab, QColor blank) {
    return DrawInspection(picture, lab, blank, Layout{3, 1, {-1, -1}, {1, 0}, {2, 0}},
                          [&](const Inspected& image, const float* raw) {
                              return BlockCosineInspection(image.A, image.B, image.Pixels, raw, image.RawScale,
                                                           lab.BlockSize, lab.BandBegin, lab.BandEnd);
                          });
}

std::string ReleasedNetworkStatus(const std::string& status) {
    return status + "; the network was released: press Init NN";
}
