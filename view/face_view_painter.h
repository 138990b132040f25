#pragma once
// TFaceViewPainter: what the eight tabs of the face view show ("input", "reconstruction",
// "components", "in weights", "out weights", "fourier re-im", "fourier mod-arg",
// "nn output"), drawn into an off-screen picture that acts as a cache. A paint redraws the
// picture only when its views are stale: the image views (every tab but the two weight tabs)
// when the selected image or the tab changed, the weight views when the tab or the weights
// scroll bar's unit changed; the workbench's RedrawAll makes both stale. A paint that finds
// nothing stale leaves the picture as it is, so exposing the window costs one stretch.
//
// Nothing stale, nothing foreign: with no image selected the image views are blank; a
// network's views (reconstruction, components, output bars) draw its outputs only when they
// came from the selected image (the network's CurClass and CurSample name it, see
// Lab::ForgetOutputs) and its weights fit the data; the weight views draw only weights that
// fit the loaded images.
//
// The painter only reads the workbench, apart from the selection bookkeeping it owns with
// it: ShownImage <- CurrentImage and RedrawAll cleared.
//
// Requires: the Lab outlives the painter's use of it.
// Ensures: never reads past a vector: a view over a vector shorter than a*b (a cosine or
// block part) draws the values that exist and leaves the other pixels in the blank colour.

#include <QColor>
#include <vector>

#include "view/draw_vectors.h"

class Lab;

enum FaceViewTab : int {
    TabInput = 0,
    TabReconstruction = 1,
    TabComponents = 2,
    TabInWeights = 3,
    TabOutWeights = 4,
    TabFourierReIm = 5,
    TabFourierModArg = 6,
    TabNNOutput = 7,
};
extern const char* const FaceViewTabNames[8];

// What the window holds at the moment of the paint.
struct FaceViewRequest {
    int Tab = 0;              // ViewSheet's tab
    int WeightIndex = 0;      // WScrollBar's position k
    bool ReportStyle = false; // "Report-style view" (UseFill)
    QColor ButtonFace{240, 240, 240};
};

class TFaceViewPainter {
public:
    PictureBitmap Picture;
    int PaintedTab = -1;
    int PaintedWeightIndex = -1;
    // How many times the image views and the weight views were drawn (for tests and
    // diagnostics; a paint that finds nothing stale adds nothing).
    int ImageViewDraws = 0;
    int WeightViewDraws = 0;

    // The painter. Returns false (and does nothing) while lab.Tree.TreeUpdating > 0.
    bool Paint(Lab& lab, const FaceViewRequest& request);

    // The selected image's raw input and the scale that maps it to grey values: its RawInput
    // vector with the scale it was computed with (ActiveInputScale, unless the scale changed
    // since under another input type) when the raw input exists for the loaded database, else
    // the image's pixels minus 128 (what the raw input would hold times its scale) with
    // scale 1. Length 0 when (c, s) has no pixels.
    struct RawView {
        const float* Vector = nullptr;
        int Length = 0;
        float Scale = 1.0f;
        bool FromPixels = false;   // scratch holds the pixels minus 128
    };
    static RawView RawInputView(const Lab& lab, int c, int s, std::vector<float>& scratch);

private:
    void DrawImageViews(Lab& lab, const FaceViewRequest& request, bool draw, bool selectionChanged);
    void DrawWeightViews(Lab& lab, const FaceViewRequest& request);
    std::vector<float> Scratch;
    std::vector<float> TransformScratch;   // the selected image's Fourier arrays
};
