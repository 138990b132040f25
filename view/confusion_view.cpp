/*
 * Turns the counts of a recognition run into a picture and answers what the cell under a point
 * holds. Drawing and hit testing both take their rectangles from LayoutConfusion, fed by Measure,
 * so the cell described is the cell painted as long as size, font, names and counts agree. The
 * widget stores the matrix, names, note and last hover text but no picture: a paint, a mouse move
 * or a tooltip works from the current size. Whatever replaces the matrix also clears the hover
 * text, which spoke of the old one.
 */
#include "view/confusion_view.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace {
constexpr int Margin = 4;     // around the picture
constexpr int Gap = 6;        // between labels, matrix and scale
constexpr int BarWidth = 12;  // the colour scale
constexpr int NumberGap = 3;  // between the scale and its numbers
const QColor TextColor(0, 0, 0);
const QColor FrameColor(96, 96, 96);
const QColor RejectedEdge(200, 0, 0);

// Column ClassCount stands for the rejected images, so callers can loop over 0..ClassCount without
// a special case. The row is not checked here.
int Count(const ConfusionMatrix& m, int row, int column) {
    return column < m.ClassCount ? m.Counts[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
                                 : m.Rejected[static_cast<std::size_t>(row)];
}

// Every k-th of cells `size` pixels apart is named when names need `text` pixels.
int LabelStep(double size, int text) {
    if (size <= 0.0) return 1;
    // Rounded up so that named cells stand at least one text apart: 12-pixel text on 5-pixel cells
    // gives ceil(2.4) = 3, that is a name every 15 pixels.
    return std::max(1, static_cast<int>(std::ceil(static_cast<double>(text) / size)));
}

ConfusionText Measure(const QFontMetrics& fm, const QStringList& names, int classCount, int largest) {
    ConfusionText text;
    // Starts from "rejected" because that word is written in the same band as the names, even when
    // the names are shorter.
    text.LabelWidth = fm.horizontalAdvance("rejected");
    for (int i = 0; i < classCount && i < names.size(); ++i)
        text.LabelWidth = std::max(text.LabelWidth, fm.horizontalAdvance(names[i]));
    text.TextHeight = fm.height();
    text.NumberWidth = fm.horizontalAdvance(QString::number(std::max(largest, 0)));
    return text;
}

// A class without a name is shown by its one-based number: index 2 becomes "3".
QString NameOf(const QStringList& names, int i) { return i < names.size() ? names[i] : QString::number(i + 1); }
}  // namespace

// Computed from the whole width, so rounding never adds up: 10 pixels for 2 classes (3 columns)
// give the edges 0, 3, 6, 10. The last edge falls exactly on the matrix's end, and the 64-bit
// product cannot overflow for int inputs.
int ConfusionGeometry::ColumnEdge(int column) const {
    const long long columns = ClassCount + 1;
    return Cells.left() + static_cast<int>(static_cast<long long>(column) * Cells.width() / columns);
}

int ConfusionGeometry::RowEdge(int row) const {
    return Cells.top() + static_cast<int>(static_cast<long long>(row) * Cells.height() / std::max(ClassCount, 1));
}

QRect ConfusionGeometry::Cell(int row, int column) const {
    // QRect's corner points are inclusive, hence the - 1: neighbouring cells neither overlap nor
    // leave a gap.
    return QRect(QPoint(ColumnEdge(column), RowEdge(row)), QPoint(ColumnEdge(column + 1) - 1, RowEdge(row + 1) - 1));
}

// The proportional guess can miss by rounding, and the loops then settle it against the edges used
// for drawing. With edges 0, 3, 6, 10, x = 3 guesses 3 * 3 / 10 = 0 and is moved on to column 1.
// On false, row and column are left as they were.
bool ConfusionGeometry::CellAt(QPoint point, int& row, int& column) const {
    if (ClassCount <= 0 || !Cells.contains(point)) return false;
    // The edges are rounded down: step back from the proportional guess where needed.
    column = std::min(ClassCount, static_cast<int>(static_cast<long long>(point.x() - Cells.left()) * (ClassCount + 1) /
                                                   std::max(Cells.width(), 1)));
    row = std::min(ClassCount - 1,
                   static_cast<int>(static_cast<long long>(point.y() - Cells.top()) * ClassCount / std::max(Cells.height(), 1)));
    while (column > 0 && point.x() < ColumnEdge(column)) --column;
    while (column < ClassCount && point.x() >= ColumnEdge(column + 1)) ++column;
    while (row > 0 && point.y() < RowEdge(row)) --row;
    while (row < ClassCount - 1 && point.y() >= RowEdge(row + 1)) ++row;
    return true;
}

ConfusionGeometry LayoutConfusion(QSize size, int classCount, const ConfusionText& text) {
    ConfusionGeometry g;
    g.ClassCount = std::max(classCount, 0);
    // Left to right: names, the matrix, the scale and its numbers. Top to bottom: the column
    // names (written upwards), the matrix.
    const int left = Margin + text.LabelWidth + Gap;
    // The column names are turned upright, so the widest label sets the height of the band above
    // the matrix too.
    const int top = Margin + text.LabelWidth + Gap;
    // Worked from the right edge inwards. With a width of 300, LabelWidth 50 and NumberWidth 14,
    // the scale starts at 267 and the matrix spans 60 to 260, 201 pixels.
    const int scaleLeft = size.width() - Margin - text.NumberWidth - NumberGap - BarWidth;
    const int right = scaleLeft - Gap;   // one past the matrix
    const int bottom = size.height() - Margin;
    g.Cells = QRect(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
    g.ScaleBar = QRect(scaleLeft, top, BarWidth, std::max(bottom - top, 0));
    if (g.ClassCount > 0) {
        // An upright name takes one text height across, so the columns use TextHeight as the rows
        // do, not the name's width.
        g.ColumnLabelStep = LabelStep(static_cast<double>(g.Cells.width()) / (g.ClassCount + 1), text.TextHeight);
        g.RowLabelStep = LabelStep(static_cast<double>(g.Cells.height()) / g.ClassCount, text.TextHeight);
    }
    return g;
}

int ConfusionGrey(int count, int largest) {
    if (largest <= 0 || count <= 0) return 255;
    if (count >= largest) return 0;
    // Adding largest / 2 rounds to the nearest level: 1 of 3 gives (255 + 1) / 3 = 85 and so grey
    // 170. The returns above keep the division away from a largest of 0.
    return 255 - (255 * count + largest / 2) / largest;
}

QString ConfusionCellText(const ConfusionMatrix& m, const QStringList& names, int row, int column) {
    // The column may equal ClassCount (rejected), the row may not.
    if (row < 0 || row >= m.ClassCount || column < 0 || column > m.ClassCount) return QString();
    // The total is the row's sum with its rejected images, so the words refer to the images of
    // that person alone.
    int total = m.Rejected[static_cast<std::size_t>(row)];
    for (int n : m.Counts[static_cast<std::size_t>(row)]) total += n;
    const int count = Count(m, row, column);
    QString what = column == m.ClassCount ? QString("%1 rejected").arg(NameOf(names, row))
                                          : QString("%1 recognised as %2").arg(NameOf(names, row), NameOf(names, column));
    if (column == row) what += " (correct)";
    return QString("%1: %2 of its %3 image%4").arg(what).arg(count).arg(total).arg(total == 1 ? "" : "s");
}

QImage DrawConfusion(const ConfusionMatrix& m, const QStringList& names, QSize size, const QFont& font, QColor background) {
    if (m.ClassCount <= 0 || size.isEmpty()) return QImage();
    const int n = m.ClassCount;
    const int largest = m.Largest();
    const QFontMetrics fm(font);
    const ConfusionGeometry g = LayoutConfusion(size, n, Measure(fm, names, n, largest));
    // With at least one pixel per column and row no cell comes out empty. The null image tells
    // Picture to write a text instead.
    if (g.Cells.width() < n + 1 || g.Cells.height() < n) return QImage();

    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.setFont(font);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= n; ++j) {
            const int grey = ConfusionGrey(Count(m, i, j), largest);
            p.fillRect(g.Cell(i, j), QColor(grey, grey, grey));
        }
    // The rejected column stands apart from the persons.
    p.setPen(RejectedEdge);
    // Drawn after the cells because it covers the first pixel column of the rejected ones.
    p.drawLine(g.ColumnEdge(n), g.Cells.top(), g.ColumnEdge(n), g.Cells.bottom());

    // Names: at the rows, right-aligned; above the columns, written upwards.
    p.setPen(TextColor);
    const int labelRight = g.Cells.left() - Gap;
    for (int i = 0; i < n; i += g.RowLabelStep) {
        const QRect row(Margin, g.RowEdge(i), labelRight - Margin, g.RowEdge(i + 1) - g.RowEdge(i));
        // The box is a full text line centred on the row, so a name may reach over thinner
        // neighbouring rows; RowLabelStep leaves them unnamed.
        p.drawText(QRect(row.left(), row.center().y() - fm.height() / 2, row.width(), fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, NameOf(names, i));
    }
    const int labelBottom = g.Cells.top() - Gap;
    auto columnName = [&](int j, const QString& name) {
        const int centre = (g.ColumnEdge(j) + g.ColumnEdge(j + 1)) / 2;
        p.save();
        // The origin is the baseline, with the ascent to its left once turned. Ascent 12 and
        // descent 4 put it 4 pixels right of the centre, which centres the letters on the column.
        p.translate(centre + (fm.ascent() - fm.descent()) / 2, labelBottom);
        p.rotate(-90);
        p.drawText(0, 0, name);
        p.restore();
    };
    // "rejected" comes last; no person's name stands closer to it than the step.
    for (int j = 0; j + g.ColumnLabelStep <= n; j += g.ColumnLabelStep) columnName(j, NameOf(names, j));
    // With 10 classes and a step of 3 the loop names columns 0, 3 and 6; 9 is left out because it
    // would stand right beside this one.
    columnName(n, "rejected");

    // The scale: the largest count at the top, none at the bottom, the same greys as the cells.
    const QRect& bar = g.ScaleBar;
    for (int y = bar.top(); y <= bar.bottom(); ++y) {
        // Dividing by height - 1 makes the top row exactly 1 and the bottom row exactly 0; a bar
        // one pixel high would divide by zero and takes 1.
        const double share = bar.height() > 1 ? static_cast<double>(bar.bottom() - y) / (bar.height() - 1) : 1.0;
        const int grey = 255 - static_cast<int>(std::lround(255.0 * share));
        p.fillRect(bar.left(), y, bar.width(), 1, QColor(grey, grey, grey));
    }
    p.setPen(FrameColor);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, hence the smaller
    // rectangle.
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    p.setPen(TextColor);
    auto number = [&](int value) {
        const double share = largest > 0 ? static_cast<double>(value) / largest : 0.0;
        const int y = bar.bottom() - static_cast<int>(std::lround(share * (bar.height() - 1)));
        p.drawLine(bar.right() + 1, y, bar.right() + NumberGap - 1, y);
        // Keeps the end numbers inside the picture. The inner max is needed because std::clamp
        // requires its upper bound not to be below the lower one.
        const int top = std::clamp(y - fm.height() / 2, 0, std::max(size.height() - fm.height(), 0));
        p.drawText(QRect(bar.right() + NumberGap + 1, top, size.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(value));
    };
    number(0);
    if (largest > 0) number(largest);
    // The middle number needs room for three lines of text. It is placed by its own value, so for
    // a largest of 7 the number 3 stands at 3/7 of the height, not at half.
    if (largest >= 4 && bar.height() >= 3 * fm.height()) number(largest / 2);
    return image;
}

// ---- The widget ----

TConfusionView::TConfusionView(QWidget* parent) : QWidget(parent) {
    setObjectName("ConfusionPicture");
    // Without tracking, Qt sends move events only while a button is held, and hovering would
    // report nothing.
    setMouseTracking(true);
    setMinimumSize(160, 160);
}

void TConfusionView::SetMatrix(const ConfusionMatrix& matrix, const QStringList& names) {
    Matrix = matrix;
    Names = names;
    Note.clear();
    SetHover(QString());
    update();
}

void TConfusionView::SetNote(const QString& text) {
    Matrix = ConfusionMatrix{};
    Names.clear();
    Note = text;
    SetHover(QString());
    update();
}

ConfusionGeometry TConfusionView::Geometry() const {
    const QFontMetrics fm(font());
    return LayoutConfusion(size(), Matrix.ClassCount, Measure(fm, Names, Matrix.ClassCount, Matrix.Largest()));
}

QImage TConfusionView::Picture() const {
    const QColor background = palette().color(QPalette::Window);
    QImage image = DrawConfusion(Matrix, Names, size(), font(), background);
    if (!image.isNull()) return image;
    // At least 1 x 1, so that the painter below has an image to paint on.
    image = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(background);
    QPainter p(&image);
    p.setPen(palette().color(QPalette::WindowText));
    // A note comes first; otherwise HasMatrix tells the two reasons for a null image apart.
    p.drawText(image.rect(), Qt::AlignCenter,
               !Note.isEmpty() ? Note : HasMatrix() ? "Too small for the picture" : "No recognition run yet");
    return image;
}

QString TConfusionView::TextAt(QPoint point) const {
    int row = 0, column = 0;
    if (!HasMatrix() || !Geometry().CellAt(point, row, column)) return QString();
    return ConfusionCellText(Matrix, Names, row, column);
}

void TConfusionView::SetHover(const QString& text) {
    // Moves within one cell give the same words and so emit no signal.
    if (text == Hover) return;
    Hover = text;
    emit Hovered(Hover);
}

void TConfusionView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Picture());
}

void TConfusionView::mouseMoveEvent(QMouseEvent* event) {
    SetHover(TextAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void TConfusionView::leaveEvent(QEvent* event) {
    // No move event follows once the mouse is outside, so the last text would otherwise stay.
    SetHover(QString());
    QWidget::leaveEvent(event);
}

bool TConfusionView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = TextAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Handled even without a text, so QWidget's own tooltip handling does not run.
        return true;
    }
    return QWidget::event(event);
}
