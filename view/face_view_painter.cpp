/*
 * Brings the off-screen picture of the face view up to date for the requested tab. Paint compares
 * the request and the selection with what it recorded last time, then hands over to DrawImageViews
 * or DrawWeightViews, which pass vectors with their lengths to the drawing primitives. The bitmap
 * is sized before anything is drawn into it, and its contents are redrawn only when stale. Network
 * results are shown only if the network fits the data and, for image views, last ran on the
 * selected image. The scratch vectors are shared between views, so what points into them lasts
 * only until the next use.
 */
#include "view/face_view_painter.h"

#include "experiments/lab.h"
#include "experiments/output_bars.h"
#include "view/bar_charts.h"

#include <algorithm>

const char* const FaceViewTabNames[8] = {"input",         "reconstruction", "components",      "in weights",
                                         "out weights",   "fourier re-im",  "fourier mod-arg", "nn output"};

namespace {
// 127 / (pi/2) and 255 / (pi/2): the argument's range on a colour channel.
constexpr float ArgumentMid = 80.85071f;
// The one-sided modes use this scale, so an argument of pi/2 reaches about 255. ArgumentMid
// belongs to mode 0, which adds 127: -pi/2 comes out near 0, 0 at 127 and pi/2 near 254.
constexpr float ArgumentFull = 162.33804f;
// In mode 0 a value of 4 becomes 4 * 25 + 127 = 227; values beyond about 5.1 either way are cut
// off at black or full colour.
constexpr float FourierScale = 25.0f;

PictureGeometry GeometryOf(const Lab& lab) { return {lab.FaceDB.Width, lab.FaceDB.Height, lab.FaceDB.DrawScale}; }

// The vector of (c, s) in a set when the set holds vectors of `length` values, else none.
const float* SlotOf(const CClassSet<float>& set, int c, int s, int length) {
    // The length must match exactly: a set built for another image size counts as having no
    // vector, so callers may read `length` values from a non-null result.
    if (set.Empty || set.VectorLength != length || length <= 0) return nullptr;
    return set.At(c, s);
}
}  // namespace

// Prefers the prepared raw input and falls back to the image's pixels. In the second case the view
// points into scratch, so it must be used before scratch changes. A view without a vector means
// neither source had the image.
TFaceViewPainter::RawView TFaceViewPainter::RawInputView(const Lab& lab, int c, int s, std::vector<float>& scratch) {
    const int n = lab.FaceDB.SampleSize;
    RawView view;
    if (n <= 0 || c < 0 || s < 0) return view;
    // A scale of 0 would turn the picture into an even grey of 127, so it counts as no prepared
    // input.
    if (const float* raw = SlotOf(lab.RawInput, c, s, n); raw != nullptr && lab.Input.RawInputScale != 0.0f) {
        view.Vector = raw;
        view.Length = n;
        view.Scale = lab.Input.RawInputScale;
        return view;
    }
    const unsigned char* pixels = lab.RawImages.VectorLength == n ? lab.RawImages.At(c, s) : nullptr;
    if (pixels == nullptr) return view;
    scratch.resize(static_cast<std::size_t>(n));
    // Centres the pixels for mode 0, which adds 127 again: pixel 200 becomes 72 and is drawn as
    // 199, pixel 0 becomes -128 and is limited from -1 to 0.
    for (int i = 0; i < n; ++i) scratch[static_cast<std::size_t>(i)] = static_cast<float>(pixels[i]) - 128.0f;
    view.Vector = scratch.data();
    view.Length = n;
    view.Scale = 1.0f;
    view.FromPixels = true;
    return view;
}

namespace {

// Whether net's outputs are what it computed for the selected image, with weights that fit
// the data: otherwise its views stay blank rather than show another image's or a refused
// network's numbers.
bool RanOnSelection(const Lab& lab, const CMLP& net) {
    // Also false without a selected image, which is why the network views below do not test the
    // selection themselves.
    return lab.CurrentImage != nullptr && net.Ready && !net.NeedsInit() && net.DataMismatch().empty() &&
           net.CurClass == lab.CurrentClass && net.CurSample == lab.CurrentSample;
}

}  // namespace

bool TFaceViewPainter::Paint(Lab& lab, const FaceViewRequest& request) {
    // Leaves before any state is touched: RedrawAll and ShownImage keep their values, so the next
    // call still sees what has changed.
    if (lab.Tree.TreeUpdating > 0) return false;
    const int tab = request.Tab;
    const int k = request.WeightIndex;
    // Another selection (none included) makes the image views stale: a picture of the image
    // selected before never stays under a new one.
    const bool selectionChanged = lab.CurrentImage != lab.ShownImage;
    bool imagesStale = selectionChanged || tab != PaintedTab;
    // The selection plays no part here, since weights do not depend on the image. Changed weights
    // therefore appear only after RedrawAll, another tab or another index.
    bool weightsStale = tab != PaintedTab || k != PaintedWeightIndex;
    if (lab.RedrawAll) {
        imagesStale = weightsStale = true;
        lab.RedrawAll = false;
    }
    if (tab == TabInWeights || tab == TabOutWeights) {
        // Runs even when nothing is stale, because it also sets the size on the screen: a width of
        // 92 at DrawScale 1 becomes 184 without redrawing the pixels.
        PrepareBitmap(Picture, GeometryOf(lab), 0, 0, 0, 0, request.ButtonFace);
        if (weightsStale) DrawWeightViews(lab, request);
    } else {
        DrawImageViews(lab, request, imagesStale, selectionChanged);
    }
    PaintedTab = tab;
    PaintedWeightIndex = k;
    // Recorded on the weight tabs too. Going back to an image tab still redraws, because the tab
    // differs from PaintedTab.
    lab.ShownImage = lab.CurrentImage;
    return true;
}

// The cases size the bitmap first and then return if draw is false, so a new zoom takes effect
// while the pixels stay. ImageViewDraws counts only the actual redraws.
void TFaceViewPainter::DrawImageViews(Lab& lab, const FaceViewRequest& request, bool draw, bool selectionChanged) {
    const PictureGeometry geometry = GeometryOf(lab);
    // Without a selection every image view is blank: no face and no chart of an image.
    const bool selected = lab.CurrentImage != nullptr;
    const int a = geometry.Width, b = geometry.Height, n = lab.FaceDB.SampleSize;
    const QColor blank = request.ButtonFace;
    const int c = lab.CurrentClass, s = lab.CurrentSample;
    const float scale = lab.Input.ActiveInputScale;
    switch (request.Tab) {
        case TabInput: {
            PrepareBitmap(Picture, geometry, 0, 0, 0, 0, blank);
            if (!draw) return;
            ++ImageViewDraws;
            if (!selected) {
                Picture.Bitmap.fill(blank);
                return;
            }
            const RawView raw = RawInputView(lab, c, s, Scratch);
            DrawGrey(Picture.Bitmap, a, b, 0, 0, Grey(raw.Vector, raw.Length, raw.Scale), blank);
            return;
        }
        case TabReconstruction: {
            // A type of two image-sized halves (spectrum & phase) shows each half as a picture.
            const InputTypeRow* type = FindInputType(lab.Input.InputTypeIndex);
            const bool halves = type != nullptr && type->Provided() &&
                                type->Length(lab.FaceDB.Width, lab.FaceDB.Height, lab.LastInputSettings) == 2 * n;
            PrepareBitmap(Picture, geometry, 2 * a, halves ? 2 * b : b, 0, 0, blank);
            if (!draw) return;
            ++ImageViewDraws;
            const CNPCA& net = lab.NPCA;
            // Outputs[2] and Sizes[2] are read below, so a network that ends before layer 2 gets a
            // blank picture.
            if (!RanOnSelection(lab, net) || net.LastLayer < 2) {
                Picture.Bitmap.fill(blank);
                return;
            }
            const int outLength = net.Sizes[2], inLength = net.Sizes[0];
            // The network's output goes on the left and its input, layer 0, on the right at x = a,
            // both at the same scale so that they can be compared.
            DrawGrey(Picture.Bitmap, a, b, 0, 0, Grey(net.Outputs[2], outLength, scale), blank);
            DrawGrey(Picture.Bitmap, a, b, a, 0, Grey(net.Outputs[0], inLength, scale), blank);
            // halves comes from the input type but the lengths come from the network. If a layer
            // has no second half, its remaining length is 0 and DrawVectors fills that quarter
            // with blank.
            if (halves) {
                // The second halves: the phase part of spectrum & phase.
                DrawGrey(Picture.Bitmap, a, b, 0, b, Grey(net.Outputs[2] + n, std::max(outLength - n, 0), scale), blank);
                DrawGrey(Picture.Bitmap, a, b, a, b, Grey(net.Outputs[0] + n, std::max(inLength - n, 0), scale), blank);
            }
            return;
        }
        case TabComponents: {
            const int h = lab.NPCA.HiddenCount > 0 ? lab.NPCA.HiddenCount : 0;
            // The draw size is given explicitly, so the chart ignores the zoom of the images. 12
            // hidden units give a picture 140 pixels wide.
            PrepareBitmap(Picture, geometry, h * 10 + 20, 300, h * 10 + 20, 300, blank);
            if (!draw) return;
            ++ImageViewDraws;
            const CNPCA& net = lab.NPCA;
            // Only the hidden units the network has.
            const int count = RanOnSelection(lab, net) && net.LastLayer >= 2 ? std::min(h, net.Sizes[1]) : 0;
            // With a count of 0 the outputs pointer need not hold any values.
            DrawComponentsChart(Picture.Bitmap, net.Outputs[1], count, request.ReportStyle, blank);
            return;
        }
        case TabFourierReIm:
        case TabFourierModArg: {
            // The selected image's arrays, computed for it once an input has needed the
            // database's Fourier data.
            const bool have = selected && ImageTransformData(InputSource::Fourier, lab.FaceDB, lab.RawImages,
                                                             lab.Input, c, s, TransformScratch);
            const float* data = have ? TransformScratch.data() : nullptr;
            // The bitmap must not be sized before this test: sizing could cut or extend the
            // picture that is to be left in place.
            if (data == nullptr) {
                // Choosing the tab leaves the previous picture; a picture of an image no longer
                // selected goes.
                if (draw && (!selected || selectionChanged)) {
                    PrepareBitmap(Picture, geometry, 2 * a, 2 * b, 0, 0, blank);
                    ++ImageViewDraws;
                    if (!Picture.Bitmap.isNull()) Picture.Bitmap.fill(blank);
                }
                return;
            }
            PrepareBitmap(Picture, geometry, 2 * a, 2 * b, 0, 0, blank);
            if (!draw) return;
            ++ImageViewDraws;
            // The scratch vector holds four arrays of n values one after the other; with n = 4 the
            // modulus starts at element 8 and the argument at 12.
            const float* re = data;
            const float* im = data + n;
            const float* modulus = data + 2 * n;
            const float* argument = data + 3 * n;
            const VectorChannel zero = Level(0.0f);
            const VectorChannel reC{re, n, FourierScale, 0}, imC{im, n, FourierScale, 0};
            const VectorChannel modC{modulus, n, FourierScale, 0};
            // Splits the argument by sign into two channels, of which at most one is above 0 at a
            // pixel: pi/4 gives 127 in argPos and 0 in argNeg.
            const VectorChannel argPos{argument, n, ArgumentFull, 1}, argNeg{argument, n, ArgumentFull, -1};
            QImage& bitmap = Picture.Bitmap;
            if (request.Tab == TabFourierReIm) {
                // Four quarters: both parts together at the top left, the real part alone (green)
                // at the top right, the imaginary part alone (blue) at the bottom left, modulus
                // and argument at the bottom right.
                DrawVectors(bitmap, a, b, 0, 0, zero, reC, imC, blank);
                DrawVectors(bitmap, a, b, a, 0, zero, reC, zero, blank);
                DrawVectors(bitmap, a, b, 0, b, zero, zero, imC, blank);
                DrawVectors(bitmap, a, b, a, b, modC, modC, VectorChannel{argument, n, ArgumentMid, 0}, blank);
            } else {
                // Here the combined quarter shows the modulus in green with positive arguments in
                // red and negative ones in blue. The next two quarters take modulus and argument
                // apart, and the last shows the real and imaginary parts.
                DrawVectors(bitmap, a, b, 0, 0, argPos, modC, argNeg, blank);
                DrawVectors(bitmap, a, b, a, 0, zero, modC, zero, blank);
                DrawVectors(bitmap, a, b, 0, b, argPos, zero, argNeg, blank);
                DrawVectors(bitmap, a, b, a, b, zero, reC, imC, blank);
            }
            return;
        }
        case TabNNOutput: {
            const int classes = lab.FaceDB.ClassCount;
            const int width = OutputBarCount(classes) * 10 + 50;
            // The class names start at 300, 312, 324 or 336, so a height of 360 leaves room below
            // the lowest of the four rows.
            PrepareBitmap(Picture, geometry, width, 360, width, 360, blank);
            if (!draw) return;
            ++ImageViewDraws;
            if (lab.CurrentNet == &lab.MLP && RanOnSelection(lab, lab.MLP)) {
                const CMLP1& net = lab.MLP;
                OutputChartData chart;
                chart.Outputs = net.Outputs[net.LastLayer];
                // The smaller of the two counts, because it bounds reads from the outputs as well
                // as from the database's classes.
                chart.Count = std::min(classes, net.Sizes[net.LastLayer]);
                chart.Winner = lab.OutputWinner;
                chart.OwnClass = net.CurClass;
                chart.OwnClassValid = net.CurClass >= 0 && net.CurClass < chart.Count;
                // Tested against the database, not chart.Count: with 5 classes and 4 outputs,
                // class 4 has no bar of its own but its Authorized mark can still be read.
                chart.OwnAuthorized = net.CurClass >= 0 && net.CurClass < lab.FaceDB.ClassCount &&
                                      lab.FaceDB.Classes[net.CurClass].Authorized != 0;
                chart.Rejected = net.Rejected != 0;
                chart.Bars = OutputBarClasses(chart.Outputs, chart.Count, net.CurClass, chart.Winner);
                chart.Names.resize(static_cast<std::size_t>(chart.Count));
                // Only classes that get a bar receive a name; the other entries stay empty. This c
                // is a bar's class and hides the selected class c.
                for (int c : chart.Bars) chart.Names[static_cast<std::size_t>(c)] = QString::fromUtf8(lab.FaceDB.Classes[c].Name);
                DrawOutputChart(Picture.Bitmap, chart, request.ReportStyle, blank);
            } else if (lab.CurrentNet == &lab.NNMetric && RanOnSelection(lab, lab.NNMetric)) {
                const CNNMetric& net = lab.NNMetric;
                DrawMetricChart(Picture.Bitmap, net.Outputs[net.LastLayer][0], net.CurClass == net.SecondClass,
                                request.ReportStyle, blank);
            } else {
                // Reached for any other network, and also when the current one has not run on the
                // selected image.
                DrawChartBackground(Picture.Bitmap, request.ReportStyle, blank);
            }
            return;
        }
        default:
            return;
    }
}

// Expects Paint to have sized the bitmap to one image. The picture is blanked before the checks,
// so leaving early shows no weights of an earlier network or unit.
void TFaceViewPainter::DrawWeightViews(Lab& lab, const FaceViewRequest& request) {
    const PictureGeometry geometry = GeometryOf(lab);
    const int a = geometry.Width, b = geometry.Height;
    const QColor blank = request.ButtonFace;
    const int k = request.WeightIndex;
    const float scale = lab.Input.ActiveInputScale;
    ++WeightViewDraws;
    if (Picture.Bitmap.isNull()) return;
    Picture.Bitmap.fill(blank);
    // Weights of a network that does not fit the data (another database, another input) are
    // not drawn as pictures of these images.
    auto usable = [](const CMLP& net, int layer) {
        // The layer test lets the callers read Sizes and Weights of that layer.
        return net.Ready && !net.NeedsInit() && net.LastLayer >= layer && net.DataMismatch().empty();
    };
    if (request.Tab == TabInWeights) {
        const bool mlp = ClassifiesInputs(lab.Method());
        // The casts give both branches the same base type, so net refers to the network itself.
        const CMLP& net = mlp ? static_cast<const CMLP&>(lab.MLP) : static_cast<const CMLP&>(lab.NPCA);
        if (!usable(net, 1) || k < 0 || k >= net.Sizes[1] || net.Weights[1][k] == nullptr) return;
        // A weight of 0 appears as grey 127. If the unit has fewer weights than the image has
        // pixels, the rest stays blank.
        DrawGrey(Picture.Bitmap, a, b, 0, 0, Grey(net.Weights[1][k], net.Sizes[0], mlp ? 0.2f * scale : scale), blank);
    } else {
        // Pixel j: the weight from hidden unit k to output unit j.
        const CNPCA& net = lab.NPCA;
        if (!usable(net, 2) || k < 0 || k >= net.Sizes[1]) return;
        const int outputs = net.Sizes[2];
        // Weights are stored by receiving unit, so those leaving unit k lie in different rows and
        // must be gathered before drawing. A missing row counts as 0 and is drawn as grey 127.
        Scratch.resize(static_cast<std::size_t>(outputs));
        for (int j = 0; j < outputs; ++j)
            Scratch[static_cast<std::size_t>(j)] = net.Weights[2][j] != nullptr ? net.Weights[2][j][k] : 0.0f;
        DrawGrey(Picture.Bitmap, a, b, 0, 0, Grey(Scratch.data(), outputs, 0.5f * scale), blank);
    }
}
