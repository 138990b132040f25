/*
 * Stores a numeric table behind a Qt view and turns a cell into text only when it is asked for.
 * Callers size the model, clear it, set headers and cells, and then call Publish, since the
 * setters emit no model signals themselves. Cell addresses count the fixed header row and column,
 * while Qt's indexes start at the first value cell, so the overrides shift by one between the two.
 * Values and formats are parallel arrays that share CellIndex.
 */
#include "view/number_grid.h"

#include <QHeaderView>
#include <algorithm>
#include <cstdio>

namespace {
QString FormatNumber(const char* format, double value) {
    // Room for any finite float: the largest has 39 digits before the point, and sign, point and
    // three decimals bring it to 44 characters.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}
QString HeaderText(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%5d", number);
    return QString::fromLatin1(text);
}
}  // namespace

// An unchanged size returns at once and keeps the old contents, so a caller that wants an empty
// grid must also call Clear.
void TNumberGridModel::SetSize(int columnCount, int rowCount) {
    const int columns = std::max(columnCount, 1), rows = std::max(rowCount, 1);
    if (columns == Columns && rows == Rows) return;
    std::vector<float> values(static_cast<std::size_t>(columns - 1) * static_cast<std::size_t>(rows - 1), 0.0f);
    std::vector<std::uint8_t> formats(values.size(), NoValue);
    for (int r = 1; r < std::min(rows, Rows); ++r)
        for (int c = 1; c < std::min(columns, Columns); ++c) {
            // The new index uses the new width, while CellIndex still uses the old one; Columns
            // may therefore change only after this copy. Going from 4 to 6 columns, cell (1, 2)
            // moves from index 3 to index 5.
            const std::size_t to = static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(columns - 1) +
                                   static_cast<std::size_t>(c - 1);
            values[to] = Values[CellIndex(c, r)];
            formats[to] = Formats[CellIndex(c, r)];
        }
    Values.swap(values);
    Formats.swap(formats);
    Columns = columns;
    Rows = rows;
    ColumnHeaders.resize(static_cast<std::size_t>(columns), 0);
    RowHeaders.resize(static_cast<std::size_t>(rows), 0);
}

void TNumberGridModel::Clear() {
    // Resetting the formats is enough: CellText gives no text for NoValue, so the old floats can
    // stay in Values.
    std::fill(Formats.begin(), Formats.end(), NoValue);
    std::fill(ColumnHeaders.begin(), ColumnHeaders.end(), 0);
    std::fill(RowHeaders.begin(), RowHeaders.end(), 0);
}

void TNumberGridModel::SetColumnHeader(int column, int number) {
    if (column >= 1 && column < Columns) ColumnHeaders[static_cast<std::size_t>(column)] = number;
}

void TNumberGridModel::SetRowHeader(int row, int number) {
    if (row >= 1 && row < Rows) RowHeaders[static_cast<std::size_t>(row)] = number;
}

void TNumberGridModel::SetCell(int column, int row, float value, CellFormat format) {
    if (column < 1 || column >= Columns || row < 1 || row >= Rows) return;
    Values[CellIndex(column, row)] = value;
    Formats[CellIndex(column, row)] = format;
}

void TNumberGridModel::SetRowValues(int row, int firstColumn, const float* values, int count, CellFormat format) {
    if (values == nullptr) return;
    for (int i = 0; i < count; ++i) SetCell(firstColumn + i, row, values[i], format);
}

QString TNumberGridModel::CellText(int column, int row) const {
    if (column < 0 || column >= Columns || row < 0 || row >= Rows) return QString();
    // Row 0 is tested first, so the corner (0, 0) reads ColumnHeaders[0], which SetColumnHeader
    // never fills, and stays empty. HasHeader also checks the vector's length, which is 0 until
    // the first resize.
    if (row == 0) return HasHeader(ColumnHeaders, column) ? HeaderText(ColumnHeaders[static_cast<std::size_t>(column)]) : QString();
    if (column == 0) return HasHeader(RowHeaders, row) ? HeaderText(RowHeaders[static_cast<std::size_t>(row)]) : QString();
    const std::size_t i = CellIndex(column, row);
    switch (Formats[i]) {
        case WeightFormat: return FormatNumber("% 7.3f", static_cast<double>(Values[i]));
        case LayerFormat: return FormatNumber("% 5.3f", static_cast<double>(Values[i]));
        default: return QString();
    }
}

// An empty reset makes attached views read sizes, headers and cells again, at the cost of one
// signal pair however many cells were set.
void TNumberGridModel::Publish() {
    beginResetModel();
    endResetModel();
}

// A valid parent means a cell, and cells of a flat table have no children, so both counts are then
// 0.
int TNumberGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Rows - 1; }

int TNumberGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Columns - 1; }

QVariant TNumberGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return CellText(index.column() + 1, index.row() + 1);
    if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TNumberGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    return orientation == Qt::Horizontal ? CellText(section + 1, 0) : CellText(0, section + 1);
}

// The view is the model's QObject parent and so deletes it. Fixed section sizes mean that no
// column is measured by its contents, which keeps very wide grids cheap.
TNumberGrid::TNumberGrid(QWidget* parent) : QTableView(parent), GridModel(new TNumberGridModel(this)) {
    setModel(GridModel);
    horizontalHeader()->setDefaultSectionSize(40);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(16);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumWidth(40);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
}

void ClearGrid(TNumberGrid& grid) {
    grid.Model().Clear();
    grid.Model().Publish();
}

void ShowImageGrid(TNumberGrid& grid, int a, int b, const float* vector, int length) {
    TNumberGridModel& model = grid.Model();
    if (a < 0 || b < 0) return;
    model.SetSize(a + 1, b + 1);
    model.Clear();
    for (int x = 0; x < a; ++x) model.SetColumnHeader(x + 1, x + 1);
    for (int y = 0; y < b; ++y) {
        model.SetRowHeader(y + 1, y + 1);
        if (vector == nullptr) continue;
        const long long first = static_cast<long long>(a) * y;
        // The values left for this row, at most a and never negative. With a = 4 and length = 10,
        // row y = 2 starts at 8 and gets 2 values; y = 3 would start at 12 and gets 0.
        const long long count = std::clamp(static_cast<long long>(length) - first, 0LL, static_cast<long long>(a));
        // The offset is added only when the row has values, so no pointer beyond the vector is
        // formed.
        model.SetRowValues(y + 1, 1, vector + (count > 0 ? first : 0), static_cast<int>(count),
                           TNumberGridModel::WeightFormat);
    }
    model.Publish();
}
