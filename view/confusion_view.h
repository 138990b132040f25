#pragma once
// The confusion picture of a recognition run: one row per person shown, one column per
// person recognised and a last column of rejected images; a cell's grey level tells its
// count (white none, black the largest), the persons' names stand at the rows and (written
// upwards) above the columns, and a colour scale at the right says which grey is which
// count. The cells fill the picture: no band is left empty whatever its size. Pointing at a
// cell tells its count in words.
//
// The layout, the drawing and the words are plain functions (no window needed); the widget
// only paints the picture at its own size and reports the cell under the mouse.

#include <QImage>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include "experiments/result_table.h"

// Where everything of the picture goes. Cell (row, column) spans
// [ColumnEdge(column), ColumnEdge(column + 1)) x [RowEdge(row), RowEdge(row + 1)).
struct ConfusionGeometry {
    int ClassCount = 0;
    QRect Cells;              // the matrix, ClassCount rows x ClassCount + 1 columns
    QRect ScaleBar;           // the colour scale: the largest count at the top, 0 at the bottom
    int RowLabelStep = 1;     // every k-th row is named (names never overlap)
    int ColumnLabelStep = 1;  // the same for the columns
    int ColumnEdge(int column) const;
    int RowEdge(int row) const;
    QRect Cell(int row, int column) const;
    // The cell under point; false outside the matrix.
    bool CellAt(QPoint point, int& row, int& column) const;
};

// The sizes of the texts the picture writes.
struct ConfusionText {
    int LabelWidth = 0;    // the widest name (and "rejected")
    int TextHeight = 0;    // one line
    int NumberWidth = 0;   // the widest number of the scale
};

// Lays out a picture of `size` for classCount persons. Requires classCount >= 1.
// Ensures: the row labels, the matrix, the scale and its numbers fill the width, and the
// column labels and the matrix the height, with fixed margins only.
ConfusionGeometry LayoutConfusion(QSize size, int classCount, const ConfusionText& text);

// The grey level of a count: 255 for 0, 0 for the largest, linear between (rounded).
int ConfusionGrey(int count, int largest);

// What a cell holds, in words: "s3 recognised as s5: 2 of its 5 images", "s3 recognised
// as s3 (correct): ...", "s3 rejected: 1 of its 5 images".
QString ConfusionCellText(const ConfusionMatrix& matrix, const QStringList& names, int row, int column);

// The whole picture at `size` (empty for no classes or a size too small for the cells).
QImage DrawConfusion(const ConfusionMatrix& matrix, const QStringList& names, QSize size, const QFont& font,
                     QColor background);

class TConfusionView : public QWidget {
    Q_OBJECT
public:
    explicit TConfusionView(QWidget* parent = nullptr);
    // The matrix and the persons' names (at least ClassCount); no classes shows the text
    // "No recognition run yet".
    void SetMatrix(const ConfusionMatrix& matrix, const QStringList& names);
    // No matrix, and text where the picture would be (a database of more persons than a
    // picture can show).
    void SetNote(const QString& text);
    bool HasMatrix() const { return Matrix.ClassCount > 0; }
    // The picture as painted now, at the widget's size.
    QImage Picture() const;
    ConfusionGeometry Geometry() const;
    // The words for the cell under the mouse ("" when none).
    const QString& HoverText() const { return Hover; }

signals:
    void Hovered(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void SetHover(const QString& text);
    QString TextAt(QPoint point) const;
    ConfusionMatrix Matrix;
    QStringList Names;
    QString Note;
    QString Hover;
};
