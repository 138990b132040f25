#pragma once
// The per-person results of a run (experiments/per_person.h) as a table model: one row per
// taught person, columns "person", "tested", "error", "rejected", "most confused with". The
// display texts are those a reader wants ("12.5%", "s7 (2)", "n/a" for a rate without images);
// the sort role gives numbers, so a sorted column orders 9% before 10%, a rate without a value
// below every rate, and persons by class.

#include <QAbstractTableModel>
#include <vector>

#include "experiments/per_person.h"

class TPersonTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PersonColumn, TestedColumn, ErrorColumn, RejectedColumn, ConfusedColumn, ColumnCount };
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;
    void SetRows(std::vector<PersonResult> rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<PersonResult> Rows;
};
