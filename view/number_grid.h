#pragma once
// TNumberGrid: a string grid of numbers with one fixed row and one fixed column (the row and
// column headers), default column width 40 and row height 16. The numbers live in a table
// model as floats with their format and become text only when a cell is shown, so a grid of
// 10,305 columns opens at once.
//
// Cells are addressed as in a string grid: (column, row) from 0, the fixed row and column at
// index 0. The fixed cells hold header numbers printed with "%5d"; every other cell holds a
// float printed with its own format ("% 7.3f" for weights and Fourier values, "% 5.3f" for
// layer values and error terms), or nothing.
//
// The grid keeps what it was given (a copy): refilling it is the only way to change it.

#include <QAbstractTableModel>
#include <QTableView>
#include <cstdint>
#include <vector>

class TNumberGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum CellFormat : std::uint8_t { NoValue = 0, WeightFormat = 1, LayerFormat = 2 };

    explicit TNumberGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // The grid's size with the fixed row and column (at least 1 x 1). Keeps the cells that
    // still fit.
    void SetSize(int columnCount, int rowCount);
    int ColumnCount() const { return Columns; }
    int RowCount() const { return Rows; }
    // Empties every cell, the fixed ones included.
    void Clear();
    // Header of column `column` (>= 1) shows `number` ("%5d"); of row `row` likewise.
    void SetColumnHeader(int column, int number);
    void SetRowHeader(int row, int number);
    // Cell (column, row) (both >= 1) shows value in format; outside the grid nothing happens.
    void SetCell(int column, int row, float value, CellFormat format);
    // Cells (firstColumn + i, row) for i < count.
    void SetRowValues(int row, int firstColumn, const float* values, int count, CellFormat format);
    // The text of any cell, fixed ones included ("" when empty or outside the grid).
    QString CellText(int column, int row) const;
    // Sends the accumulated changes to the views (one reset).
    void Publish();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::size_t CellIndex(int column, int row) const {
        return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(Columns - 1) +
               static_cast<std::size_t>(column - 1);
    }
    int Columns = 1, Rows = 1;
    std::vector<float> Values;
    std::vector<std::uint8_t> Formats;
    std::vector<int> ColumnHeaders;   // 0: empty; else the number shown
    std::vector<int> RowHeaders;
    bool HasHeader(const std::vector<int>& headers, int i) const {
        return i >= 0 && i < static_cast<int>(headers.size()) && headers[static_cast<std::size_t>(i)] != 0;
    }
};

class TNumberGrid : public QTableView {
    Q_OBJECT
public:
    explicit TNumberGrid(QWidget* parent = nullptr);
    TNumberGridModel& Model() { return *GridModel; }
    const TNumberGridModel& Model() const { return *GridModel; }

private:
    TNumberGridModel* GridModel;
};

// Every cell of the grid, fixed ones included, becomes empty.
void ClearGrid(TNumberGrid& grid);
// Shows `length` values of a vector as an a x b image: b + 1 rows, a + 1 columns; cell
// (x + 1, y + 1) = element a*y + x with "% 7.3f", headers x + 1 and y + 1.
// Ensures: elements at or beyond length are left empty (a vector shorter than a*b, such as a
// cosine or block part, is never read past its end).
void ShowImageGrid(TNumberGrid& grid, int a, int b, const float* vector, int length);
