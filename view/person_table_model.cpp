/*
 * Serves a list of per-person results to Qt views in two forms: formatted text for display and
 * plain numbers for sorting. SetRows replaces the whole list, and the other methods only read it.
 * A view or proxy orders rows numerically only if it is told to sort by SortRole, because the
 * display texts would compare as strings.
 */
#include "view/person_table_model.h"

#include <cstdio>
#include <utility>

namespace {

// An absent rate differs from a rate of zero: the first gives "n/a", while 0.0 gives "0.0%".
QString Percent(const std::optional<double>& v) {
    if (!v) return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", *v);
    return text;
}

}  // namespace

void TPersonTableModel::SetRows(std::vector<PersonResult> rows) {
    // The swap must stay between the two reset calls, as views drop their old indexes there and
    // then ask for the new row count.
    beginResetModel();
    Rows = std::move(rows);
    endResetModel();
}

int TPersonTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TPersonTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TPersonTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const PersonResult& r = Rows[static_cast<std::size_t>(index.row())];
    if (role == SortRole) {
        switch (index.column()) {
            case PersonColumn: return r.Class;
            case TestedColumn: return r.Tested;
            // Real rates are not below 0, so -1.0 puts a missing one before 0.0 in ascending
            // order.
            case ErrorColumn: return r.ErrorPercent ? *r.ErrorPercent : -1.0;
            case RejectedColumn: return r.RejectedPercent ? *r.RejectedPercent : -1.0;
            // Sorts by how often the confusion happened, not by the name: "s7 (2)" counts as 2.
            case ConfusedColumn: return r.ConfusedCount;
        }
        return {};
    }
    if (role == Qt::TextAlignmentRole && index.column() != PersonColumn && index.column() != ConfusedColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case PersonColumn: return QString::fromStdString(r.Name);
        case TestedColumn: return r.Tested;
        case ErrorColumn: return Percent(r.ErrorPercent);
        case RejectedColumn: return Percent(r.RejectedPercent);
        case ConfusedColumn:
            // A negative class means there is no such person, so the name and count are not used.
            return r.ConfusedWith < 0 ? QString("-")
                                      : QString::fromStdString(r.ConfusedName) + " (" + QString::number(r.ConfusedCount) + ")";
    }
    return {};
}

QVariant TPersonTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers fall through to the base class, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const titles[ColumnCount] = {"person", "tested", "error", "rejected", "most confused with"};
    return section >= 0 && section < ColumnCount ? QVariant(titles[section]) : QVariant();
}
