// Reading a data set's rows into the model and keeping the current rows together.
#include "platform/qtui/DataSetModel.h"

#include "platform/rtl/DateTime.h"

#include <variant>

namespace vexa::qtui {

namespace {

// Gives Value and data something to refer to where there is no cell, as Value returns a reference.
const dataset::TValue Null;

QVariant EditValue(const dataset::TValue& value) {
    // The cast picks a type QVariant knows by itself: std::int64_t may be long, which is distinct
    // from qlonglong even at the same size.
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return QVariant::fromValue(static_cast<qlonglong>(*integer));
    if (const auto* real = std::get_if<double>(&value))
        return *real;
    if (const auto* text = std::get_if<std::string>(&value))
        return QString::fromStdString(*text);
    return QVariant();
}

// Goes to the 1-based record RecNo of an open data set (First, then Next).
void MoveTo(dataset::TDataSet& dataSet, int recNo) {
    dataSet.First();
    // For recNo 3 it steps twice from the first record. 0 and 1 both stay on the first, and a
    // number past the end stops at Eof.
    for (int i = 1; i < recNo && !dataSet.Eof(); ++i)
        dataSet.Next();
}

} // namespace

TDataSetModel::TDataSetModel(QObject* Parent) : QAbstractTableModel(Parent) {}

void TDataSetModel::SetDataSet(dataset::TDataSet* DataSet) {
    // Kept as a bare pointer, so the data set must stay alive while the model uses it; nullptr
    // detaches it and empties the rows.
    dataSet_ = DataSet;
    Refresh();
}

void TDataSetModel::SetColumns(std::vector<TDataSetColumn> Columns) {
    // An empty list stands for all fields of the data set, captioned with their names.
    requested_ = std::move(Columns);
    Refresh();
}

void TDataSetModel::Refresh() {
    // A row being edited or inserted must not lose its changes to a walk over the rows; the
    // model shows the rows read last until the data set is back in browse state.
    if (dataSet_ != nullptr && dataSet_->Active() &&
        dataSet_->State() != dataset::TDataSetState::dsBrowse)
        return;
    // Views must not read the model until endResetModel, because rows_, columns_ and sources_ do
    // not match one another in between.
    beginResetModel();
    rows_.clear();
    fieldNames_.clear();
    if (dataSet_ != nullptr && dataSet_->Active()) {
        for (const auto& field : dataSet_->Fields())
            fieldNames_.push_back(field->FieldName());
        // The walk below moves the data set's own record, so the position is remembered and
        // restored afterwards.
        const int current = dataSet_->RecNo();
        for (dataSet_->First(); !dataSet_->Eof(); dataSet_->Next()) {
            std::vector<dataset::TValue> row;
            row.reserve(fieldNames_.size());
            // Same order as fieldNames_, so one index finds both a field's name and its value in a
            // row.
            for (const auto& field : dataSet_->Fields())
                row.push_back(field->Value());
            rows_.push_back(std::move(row));
        }
        MoveTo(*dataSet_, current);
    }
    columns_.clear();
    sources_.clear();
    if (requested_.empty()) {
        for (const std::string& name : fieldNames_)
            columns_.push_back({name, name});
    } else {
        // The requested columns stay even when the data set is closed, so the headers remain over
        // an empty table.
        for (const TDataSetColumn& column : requested_)
            columns_.push_back({column.FieldName,
                                column.Caption.empty() ? column.FieldName : column.Caption,
                                column.DateFormat});
    }
    // Maps each shown column to its place in a row, so data needs no search by name. With fields
    // ID, NAME, PRICE and requested columns PRICE, ID it holds 2, 0; a column without a field gets
    // -1 and shows the null value.
    for (const TDataSetColumn& column : columns_)
        sources_.push_back(FieldColumn(column.FieldName));
    endResetModel();
}

int TDataSetModel::FieldColumn(const std::string& FieldName) const {
    for (std::size_t i = 0; i < fieldNames_.size(); ++i)
        if (dataset::SameName(fieldNames_[i], FieldName))
            return static_cast<int>(i);
    return -1;
}

const dataset::TValue& TDataSetModel::Value(int Row, const std::string& FieldName) const {
    const int column = FieldColumn(FieldName);
    if (Row < 0 || Row >= static_cast<int>(rows_.size()) || column < 0)
        return Null;
    // The reference lasts until the next Refresh that rereads the rows.
    return rows_[static_cast<std::size_t>(Row)][static_cast<std::size_t>(column)];
}

void TDataSetModel::SetCurrentRow(int Row) {
    // Checked against the data set's own count and not rows_, which may be older while a record is
    // being edited.
    if (dataSet_ == nullptr || !dataSet_->Active() || Row < 0 || Row >= dataSet_->RecordCount())
        return;
    // Rows count from 0 and records from 1: row 4 is record 5.
    MoveTo(*dataSet_, Row + 1);
}

int TDataSetModel::CurrentRow() const {
    if (dataSet_ == nullptr || !dataSet_->Active())
        return -1;
    return dataSet_->RecNo() - 1;
}

int TDataSetModel::rowCount(const QModelIndex& Parent) const {
    // A table has no child rows, so a valid parent, which is a cell, has none.
    return Parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDataSetModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TDataSetModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= static_cast<int>(rows_.size()) ||
        Index.column() >= static_cast<int>(columns_.size()))
        return QVariant();
    const int source = sources_[static_cast<std::size_t>(Index.column())];
    const dataset::TValue& value =
        source < 0 ? Null
                   : rows_[static_cast<std::size_t>(Index.row())][static_cast<std::size_t>(source)];
    const std::string& dateFormat = columns_[static_cast<std::size_t>(Index.column())].DateFormat;
    switch (Role) {
    // The date format applies to numbers only; text and null take the ordinary conversion even in
    // a column that has one.
    case Qt::DisplayRole:
        // Whole days come back from the database as integers.
        if (!dateFormat.empty() &&
            (std::holds_alternative<double>(value) || std::holds_alternative<std::int64_t>(value)))
            return QString::fromStdString(
                rtl::FormatDateTime(dateFormat, dataset::ValueToDouble(value)));
        return QString::fromStdString(dataset::ValueToString(value));
    case Qt::EditRole:
        // Gives the typed value, so a formatted date column still hands out its number here.
        return EditValue(value);
    case Qt::TextAlignmentRole:
        // Goes by the stored value, not the shown text, so formatted dates are aligned right as
        // well.
        if (std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant TDataSetModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Role != Qt::DisplayRole)
        return QVariant();
    // Row headers are numbered from 1, in step with the data set's record numbers.
    if (Orientation == Qt::Vertical)
        return Section + 1;
    if (Section < 0 || Section >= static_cast<int>(columns_.size()))
        return QVariant();
    return QString::fromStdString(columns_[static_cast<std::size_t>(Section)].Caption);
}

} // namespace vexa::qtui
