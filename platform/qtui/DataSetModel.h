// The item model over a data set: what a list or grid shows of a query or table. The model
// reads the rows of the open data set when it is refreshed (data sets send no change
// notices, so whoever reopens the data set refreshes the model), and moves the data set's
// current row along with the view's current row.
#pragma once

#include "platform/dataset/DataSet.h"

#include <QAbstractTableModel>

#include <string>
#include <vector>

namespace vexa::qtui {

// One shown column: the field it shows, its header caption ("" shows the field name) and, for
// a field of date-time numbers, the pattern they show in (rtl::FormatDateTime; "" shows the
// number).
struct TDataSetColumn {
    std::string FieldName;
    std::string Caption;
    std::string DateFormat = {};
};

// A read-only table model of the rows of a data set that pass its filter.
class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* Parent = nullptr);

    // The data set shown (not owned; nullptr shows nothing). Refreshes the model.
    void SetDataSet(dataset::TDataSet* DataSet);
    dataset::TDataSet* DataSet() const { return dataSet_; }

    // The columns shown, in order; empty (the default) shows every field under its name. A
    // column whose field the data set lacks shows empty cells. Refreshes the model.
    void SetColumns(std::vector<TDataSetColumn> Columns);

    // Reads the rows again; a closed data set gives no rows. The data set's current row is
    // kept. While the data set edits or inserts a row nothing is read.
    void Refresh();

    // The value of the field in the model row; NULL when there is no such row or field.
    const dataset::TValue& Value(int Row, const std::string& FieldName) const;

    // Moves the data set to the record of the model row (rows that no longer exist are
    // ignored).
    void SetCurrentRow(int Row);
    // The model row of the data set's current record; -1 when it has none or is closed.
    int CurrentRow() const;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;

private:
    int FieldColumn(const std::string& FieldName) const;

    dataset::TDataSet* dataSet_ = nullptr;
    std::vector<TDataSetColumn> requested_;
    std::vector<TDataSetColumn> columns_; // what is shown
    std::vector<int> sources_;            // field position of each shown column, -1 none
    std::vector<std::string> fieldNames_; // every field of the data set
    std::vector<std::vector<dataset::TValue>> rows_;
};

} // namespace vexa::qtui
