#pragma once
// The face view's bar charts: "components" (the recirculation network's hidden outputs) and
// "nn output" (the classifier's class outputs, or the metric network's one output), drawn
// into a QImage. Bar i spans x from 10 i + 10 to 10 i + 20 and y from the base line to
// base - 150 o (BarRect in draw_vectors.h).
//
// The report-style view ("UseFill") draws on white with black outlines and hatch brushes, so
// that a chart printed in black and white still tells the bars apart.

#include <QColor>
#include <QImage>
#include <QString>
#include <vector>

// Colours of the normal view.
namespace BarColors {
inline const QColor Aqua{0, 255, 255};
inline const QColor Purple{128, 0, 128};
inline const QColor Green{0, 128, 0};
inline const QColor Yellow{255, 255, 0};
inline const QColor Red{255, 0, 0};
inline const QColor Black{0, 0, 0};
inline const QColor White{255, 255, 255};
}  // namespace BarColors

// How one bar and its label look.
struct BarLook {
    QColor Fill;                        // brush colour of the bar
    Qt::BrushStyle Style = Qt::SolidPattern;   // Qt::NoBrush: outline only
    bool Outline = false;               // a black outline (report-style view)
    QColor LabelBackground;             // the label is written on this colour ...
    QColor LabelText;                   // ... in white on black, black otherwise
};

// The look of class c's bar in "nn output", by the first matching rule:
//   unauthorizedWinner: c is the recognised class and the class of the image is not Authorized;
//   own: c is the class of the image;  atLeastOwn: o_c >= o_T;  otherwise the plain bar.
// Accepted / rejected follows the classifier's Rejected.
BarLook OutputBarLook(bool unauthorizedWinner, bool own, bool atLeastOwn, bool rejected, bool reportStyle);

// "components": one black bar per element of outputs on a (count*10 + 20) x 300 picture.
// Requires: image already sized; outputs holds count values (or count is 0).
void DrawComponentsChart(QImage& image, const float* outputs, int count, bool reportStyle, QColor buttonFace);

// The classifier's outputs for the "nn output" chart.
struct OutputChartData {
    const float* Outputs = nullptr;   // one per class
    int Count = 0;                    // classes with an output
    int Winner = 0;                   // OutputWinner
    int OwnClass = 0;                 // the class of the image the classifier processed last
    bool OwnClassValid = false;       // OwnClass < Count (false for the outside image)
    bool OwnAuthorized = false;       // class OwnClass is marked Authorized
    bool Rejected = false;
    std::vector<QString> Names;       // class names, at least Count
    // The class of each bar, in order (experiments/output_bars.h); empty: every class.
    std::vector<int> Bars;
};
// "nn output" of the classifier: bar k (of class c = Bars[k], or k), then its class name at
// (10k + 10, 300 + 12 (k mod 4)).
void DrawOutputChart(QImage& image, const OutputChartData& data, bool reportStyle, QColor buttonFace);
// "nn output" of the metric network: a line from (0, 150) to (30, 150) and one bar, green when
// (o > 0) agrees with sameClass, red otherwise.
void DrawMetricChart(QImage& image, float output, bool sameClass, bool reportStyle, QColor buttonFace);
// Only the background of a chart (any other network, or one not ready).
void DrawChartBackground(QImage& image, bool reportStyle, QColor buttonFace);

// The label font: the smallest readable size, as a font size of 1 asks for.
QFont ChartLabelFont();
// Writes text with its top left corner at (x, y) on a background of `background`.
void DrawLabel(QImage& image, int x, int y, const QString& text, QColor background);
