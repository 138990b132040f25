/*
 * Paints bar charts of classifier outputs into a QImage supplied by the caller. Each chart
 * function first clears the image, then stops if there is nothing to draw, and otherwise places
 * its bars with BarRect around a shared base row. For the output chart, OutputBarLook turns a
 * class's standing into a fill, pattern and label colours, which PaintBar and DrawLabel then
 * apply. Nothing is kept between calls.
 */
#include "view/bar_charts.h"

#include <QFontMetrics>
#include <QPainter>

#include "view/draw_vectors.h"

namespace {
constexpr int ChartBase = 150;
constexpr int ChartHeight = 150;

// A bar as the report-style view draws it: black outline on the bar's own pixels, then the
// brush inside.
void PaintBar(QPainter& painter, const QRect& bar, const BarLook& look) {
    if (bar.isEmpty()) return;
    if (!look.Outline) {
        painter.fillRect(bar, look.Fill);
        return;
    }
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(look.Style == Qt::NoBrush ? QBrush(Qt::NoBrush) : QBrush(look.Fill, look.Style));
    // The outline covers x from left to right - 1, like the bar's fill.
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    painter.setBrush(Qt::NoBrush);
}
}  // namespace

// The order of the tests matters: the own class also satisfies atLeastOwn, since its output equals
// itself, so own must be tested first or its bar would turn red.
BarLook OutputBarLook(bool unauthorizedWinner, bool own, bool atLeastOwn, bool rejected, bool reportStyle) {
    BarLook look;
    if (!reportStyle) {
        if (unauthorizedWinner)
            look.Fill = rejected ? BarColors::Purple : BarColors::Aqua;
        else if (own)
            look.Fill = rejected ? BarColors::Yellow : BarColors::Green;
        else if (atLeastOwn)
            look.Fill = BarColors::Red;
        else
            look.Fill = BarColors::Black;
        look.LabelBackground = look.Fill;
    } else {
        look.Outline = true;
        look.Fill = BarColors::Black;
        if (unauthorizedWinner)
            look.Style = rejected ? Qt::VerPattern : Qt::HorPattern;
        else if (own)
            look.Style = rejected ? Qt::CrossPattern : Qt::SolidPattern;
        else if (atLeastOwn)
            look.Style = Qt::DiagCrossPattern;
        else
            look.Style = Qt::NoBrush;
        // This uses atLeastOwn alone, so in report style the own class gets a black label too,
        // whatever pattern its bar has.
        look.LabelBackground = atLeastOwn ? BarColors::Black : BarColors::White;
    }
    look.LabelText = look.LabelBackground == BarColors::Black ? BarColors::White : BarColors::Black;
    return look;
}

void DrawChartBackground(QImage& image, bool reportStyle, QColor buttonFace) {
    if (!image.isNull()) image.fill(reportStyle ? BarColors::White : buttonFace);
}

QFont ChartLabelFont() {
    QFont font;
    // A size in pixels keeps the text height independent of the image's resolution, which the
    // fixed label rows rely on.
    font.setPixelSize(10);
    return font;
}

void DrawLabel(QImage& image, int x, int y, const QString& text, QColor background) {
    QPainter painter(&image);
    const QFont font = ChartLabelFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QRect box(x, y, metrics.horizontalAdvance(text), metrics.height());
    painter.fillRect(box, background);
    painter.setPen(background == BarColors::Black ? BarColors::White : BarColors::Black);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
}

void DrawComponentsChart(QImage& image, const float* outputs, int count, bool reportStyle, QColor buttonFace) {
    DrawChartBackground(image, reportStyle, buttonFace);
    if (image.isNull() || outputs == nullptr) return;
    QPainter painter(&image);
    for (int i = 0; i < count; ++i) painter.fillRect(BarRect(i, outputs[i], ChartBase, ChartHeight), BarColors::Black);
}

void DrawOutputChart(QImage& image, const OutputChartData& data, bool reportStyle, QColor buttonFace) {
    DrawChartBackground(image, reportStyle, buttonFace);
    if (image.isNull() || data.Outputs == nullptr) return;
    // OwnClass is used as an index unchecked, so it must lie below Count whenever OwnClassValid is
    // set.
    const float own = data.OwnClassValid ? data.Outputs[data.OwnClass] : 0.0f;
    // An empty Bars list means every class in index order; otherwise Bars picks the classes and
    // their order.
    const int bars = data.Bars.empty() ? data.Count : static_cast<int>(data.Bars.size());
    for (int k = 0; k < bars; ++k) {
        const int c = data.Bars.empty() ? k : data.Bars[static_cast<std::size_t>(k)];
        // A skipped entry leaves a gap, because position follows k and not the number of bars
        // drawn.
        if (c < 0 || c >= data.Count) continue;
        const float o = data.Outputs[c];
        const BarLook look =
            OutputBarLook(c == data.Winner && !data.OwnAuthorized, data.OwnClassValid && c == data.OwnClass,
                          data.OwnClassValid && o >= own, data.Rejected, reportStyle);
        {
            // The block ends this painter before DrawLabel opens its own; Qt allows only one
            // active painter on an image.
            QPainter painter(&image);
            PaintBar(painter, BarRect(k, o, ChartBase, ChartHeight), look);
        }
        const QString name = c < static_cast<int>(data.Names.size()) ? data.Names[static_cast<std::size_t>(c)] : QString();
        // Labels cycle through four rows so that neighbours 10 pixels apart overlap less: k = 5
        // gives x = 60, y = 312, and the next label on that row starts 40 pixels further right.
        DrawLabel(image, 10 * k + 10, 300 + 12 * (k % 4), name, look.LabelBackground);
    }
}

void DrawMetricChart(QImage& image, float output, bool sameClass, bool reportStyle, QColor buttonFace) {
    DrawChartBackground(image, reportStyle, buttonFace);
    if (image.isNull()) return;
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(0, ChartBase, 29, ChartBase);   // (0, 150) to (30, 150), the end point excluded
    // Green means the sign agrees with sameClass: -0.3 with sameClass false is green, while
    // exactly 0 counts as different classes.
    painter.fillRect(BarRect(0, output, ChartBase, ChartHeight),
                     (output > 0.0f) == sameClass ? BarColors::Green : BarColors::Red);
}
