// Data sets over the local SQL database: a query (SQL text with named ":Param" parameters,
// always bound as values, never pasted into the SQL) and a table (all rows of one table, with
// insert, edit, post and delete). Both read their rows when opened and offer the current-row
// navigation, the fields by name with typed getters and a record filter of the data modules.
#pragma once

#include "platform/dataset/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::dataset {

class TDatabase;

// One named parameter of a statement.
class TParam {
public:
    // A parameter without a value.
    explicit TParam(std::string name) : name_(std::move(name)) {}

    // The name, without the leading ":".
    const std::string& Name() const { return name_; }
    // True once a value (NULL included) has been given.
    bool Assigned() const { return assigned_; }
    // The value given (NULL while unassigned).
    const TValue& Value() const { return value_; }

    // Gives a text value.
    void SetAsString(std::string value) { Assign(std::move(value)); }
    // Gives an integer value.
    void SetAsInteger(std::int64_t value) { Assign(value); }
    // Gives a float value.
    void SetAsFloat(double value) { Assign(value); }
    // Gives a boolean, stored as the integer 1 or 0.
    void SetAsBoolean(bool value) { Assign(std::int64_t{value ? 1 : 0}); }
    // Gives the NULL value.
    void SetNull() { Assign(std::monostate{}); }
    // Gives any value.
    void SetValue(TValue value) { Assign(std::move(value)); }

private:
    void Assign(TValue value) {
        value_ = std::move(value);
        assigned_ = true;
    }

    std::string name_;
    TValue value_;
    bool assigned_ = false;
};

// The parameters of a statement, in the order of their first use.
class TParams {
public:
    // The parameter of that name (without ":", any letter case); raises EDatabaseError when
    // there is none.
    TParam& ParamByName(std::string_view name);
    // The parameter of that name, or nullptr.
    TParam* FindParam(std::string_view name);
    const TParam* FindParam(std::string_view name) const;
    // Adds a parameter unless one of that name exists; returns it.
    TParam& CreateParam(std::string_view name);
    // The number of parameters.
    int Count() const { return static_cast<int>(items_.size()); }
    // The parameter at a 0-based position.
    TParam& operator[](int index) { return items_.at(static_cast<std::size_t>(index)); }
    // Removes every parameter.
    void Clear() { items_.clear(); }
    // The parameters that the SQL text names (":name" outside quotes and comments).
    static TParams FromSql(std::string_view sql);

private:
    std::vector<TParam> items_;
};

class TDataSet;

// One column of a data set, reading and writing the data set's current row.
class TField {
public:
    // A field of DataSet at the 0-based column Index (created by the data set).
    TField(TDataSet& dataSet, int index, std::string name)
        : dataSet_(dataSet), index_(index), name_(std::move(name)) {}

    // The column name.
    const std::string& FieldName() const { return name_; }
    // The 0-based position among the data set's fields.
    int Index() const { return index_; }
    // The value of the current row.
    const TValue& Value() const;
    // True when the current row holds NULL.
    bool IsNull() const { return dataset::IsNull(Value()); }
    // The value as text (NULL: "").
    std::string AsString() const { return ValueToString(Value()); }
    // The value as a 32-bit integer (NULL: 0); raises when it is not one.
    std::int32_t AsInteger() const { return ValueToInt32(Value()); }
    // The value as a 64-bit integer (NULL: 0); raises when it is not one.
    std::int64_t AsLargeInt() const { return ValueToInt64(Value()); }
    // The value as a float (NULL: 0); raises when it is not a number.
    double AsFloat() const { return ValueToDouble(Value()); }
    // The value as a boolean (NULL: false); raises when it is not one.
    bool AsBoolean() const { return ValueToBoolean(Value()); }

    // Sets the value of the row being edited or inserted; raises in any other state.
    void SetValue(TValue value);
    // Sets a text value.
    void SetAsString(std::string value) { SetValue(std::move(value)); }
    // Sets an integer value.
    void SetAsInteger(std::int64_t value) { SetValue(value); }
    // Sets a float value.
    void SetAsFloat(double value) { SetValue(value); }
    // Sets a boolean, stored as the integer 1 or 0.
    void SetAsBoolean(bool value) { SetValue(std::int64_t{value ? 1 : 0}); }
    // Sets NULL.
    void Clear() { SetValue(std::monostate{}); }

private:
    TDataSet& dataSet_;
    int index_;
    std::string name_;
};

// The state of a data set.
enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// A data set: rows read from the database when it opens, a current row, fields by name and an
// optional filter. Every data set names its database; the connection is looked up in the
// session when the data set opens, so data sets may exist before their connection.
class TDataSet {
public:
    // A closed data set on the database of that name.
    explicit TDataSet(std::string databaseName);
    // Closes the data set.
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // The name of the database the data set reads.
    const std::string& DatabaseName() const { return databaseName_; }

    // Reads the rows and goes to the first. Raises EDatabaseError when the database is not
    // open or the engine fails; the data set stays closed then. Opening an open data set does
    // nothing.
    void Open();
    // Drops the rows; a pending insert or edit is cancelled. Closing a closed data set does
    // nothing.
    void Close();
    // True while open.
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    // The current state.
    TDataSetState State() const { return state_; }

    // Goes to the first row that passes the filter.
    void First();
    // Goes to the next row; at the last row sets Eof and stays.
    void Next();
    // Goes to the previous row; at the first row sets Bof and stays.
    void Prior();
    // Goes to the last row.
    void Last();
    // True after Next went past the last row, or when there is no row.
    bool Eof() const { return eof_; }
    // True at the first row after First or Prior, or when there is no row.
    bool Bof() const { return bof_; }
    // True when no row passes the filter.
    bool IsEmpty() const { return visible_.empty(); }
    // The number of rows that pass the filter.
    int RecordCount() const { return static_cast<int>(visible_.size()); }
    // The 1-based number of the current row among them (0 when there is none).
    int RecNo() const { return visible_.empty() ? 0 : position_ + 1; }

    // The fields, in column order (valid while open).
    const std::vector<std::unique_ptr<TField>>& Fields() const { return fields_; }
    // The field of that name (any letter case), or nullptr.
    TField* FindField(std::string_view name) const;
    // The field of that name (any letter case); raises EDatabaseError when there is none.
    TField& FieldByName(std::string_view name) const;

    // The record filter: while Filtered is set, rows for which it returns false are skipped.
    // It is called with the data set positioned on the row to test.
    std::function<bool(TDataSet&)> OnFilterRecord;
    // Switches the filter on or off; an open data set applies it at once and goes to First.
    void SetFiltered(bool filtered);
    // True while the filter applies.
    bool Filtered() const { return filtered_; }

    // The value of the current row (or of the row being edited) at a column (for TField).
    const TValue& CurrentValue(int column) const;
    // Changes a column of the row being edited or inserted (for TField).
    void SetCurrentValue(int column, TValue value);

protected:
    // One row read from the database, with the key by which a table finds it again.
    struct TRow {
        std::vector<TValue> Values;
        std::int64_t RowId = 0;
    };

    // Reads the column names and rows from the open connection.
    virtual void ReadRows(TDatabase& database, std::vector<std::string>& columns,
                          std::vector<TRow>& rows) = 0;

    // The connection of an open data set.
    TDatabase& Database() const;
    // Raises unless the data set is open and in browse state.
    void RequireBrowse(const char* operation) const;
    // The row under the cursor; raises when there is none.
    TRow& CurrentRow();
    // Re-evaluates the filter over all rows and goes to First.
    void Refilter();
    // Inserts Row after the rows read, makes it current and enters the browse state.
    void AddRowAndGoTo(TRow row);
    // Removes the current row; the cursor moves to the row after it (or the new last one).
    void RemoveCurrentRow();

    TDataSetState state_ = TDataSetState::dsInactive;
    std::vector<TRow> rows_;
    TRow editBuffer_;
    std::vector<bool> modified_;

private:
    bool PassesFilter(std::size_t row);

    std::string databaseName_;
    TDatabase* database_ = nullptr;
    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<std::size_t> visible_;
    const TRow* filterRow_ = nullptr; // the row the filter is testing, if any
    int position_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    bool filtered_ = false;
};

// A query: SQL text with named parameters. Open reads the rows of a SELECT; ExecSQL runs any
// other statement.
class TQuery : public TDataSet {
public:
    // A closed query without SQL on the database of that name.
    explicit TQuery(std::string databaseName) : TDataSet(std::move(databaseName)) {}

    // The SQL text.
    const std::string& SQL() const { return sql_; }
    // Replaces the SQL text (closing the query) and its parameters by those the text names,
    // all unassigned.
    void SetSQL(std::string sql);
    // The parameters of the SQL text.
    TParams& Params() { return params_; }
    // The parameter of that name; raises when the SQL text has none.
    TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }
    // Runs the statement (closing the query first) and returns the rows it affected.
    std::int64_t ExecSQL();
    // The rows the last ExecSQL affected.
    std::int64_t RowsAffected() const { return rowsAffected_; }

protected:
    void ReadRows(TDatabase& database, std::vector<std::string>& columns,
                  std::vector<TRow>& rows) override;

private:
    std::string sql_;
    TParams params_;
    std::int64_t rowsAffected_ = 0;
};

// A table: every row of one table, in the order of its key, editable.
class TTable : public TDataSet {
public:
    // A closed table data set on the database of that name.
    explicit TTable(std::string databaseName) : TDataSet(std::move(databaseName)) {}

    // The table's name.
    const std::string& TableName() const { return tableName_; }
    // Sets the table's name (closing the data set).
    void SetTableName(std::string tableName);

    // Starts a new row with every field NULL; Post writes it.
    void Insert();
    // Same as Insert (rows have no position of their own).
    void Append() { Insert(); }
    // Starts editing the current row; Post writes it.
    void Edit();
    // Writes the inserted or edited row: only the fields that were set, so columns with
    // defaults keep them. The written row is read back (with its assigned key) and is current
    // afterwards. An engine error raises and leaves the row being edited.
    void Post();
    // Drops the pending insert or edit.
    void Cancel();
    // Deletes the current row from the table.
    void Delete();

protected:
    void ReadRows(TDatabase& database, std::vector<std::string>& columns,
                  std::vector<TRow>& rows) override;

private:
    std::string QuotedTableName() const;
    TRow ReadRowById(std::int64_t rowId);

    std::string tableName_;
};

// Closes a data set when the operation that uses it ends, also on failure, so that no query
// stays open on the shared connection between calls.
class TCloseGuard {
public:
    explicit TCloseGuard(TDataSet& DataSet) : dataSet_(DataSet) {}
    ~TCloseGuard() { dataSet_.Close(); }
    TCloseGuard(const TCloseGuard&) = delete;
    TCloseGuard& operator=(const TCloseGuard&) = delete;

    // Closes DataSet at once as well, so that the operation reads afresh even when a caller
    // left the data set open.
    static TCloseGuard Fresh(TDataSet& DataSet) {
        DataSet.Close();
        return TCloseGuard(DataSet);
    }

private:
    TDataSet& dataSet_;
};

// The identifier quoted for SQL ("a""b" for a"b).
std::string QuoteIdentifier(std::string_view name);

} // namespace vexa::dataset
