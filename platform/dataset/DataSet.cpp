// Data sets: parameters, fields, navigation and filter, queries and editable tables.
#include "platform/dataset/DataSet.h"

#include "platform/dataset/Database.h"
#include "platform/dataset/Statement.h"

#include <cctype>

namespace vexa::dataset {

namespace {

bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNamePart(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The position after the quoted text, comment or single character that starts at At.
std::size_t SkipSqlToken(std::string_view sql, std::size_t at) {
    // A doubled quote needs no special case: 'a'':b' is skipped as 'a' and then ':b', so the colon
    // inside is never looked at. Text that is never closed runs to the end of the SQL.
    const char c = sql[at];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
        const char close = c == '[' ? ']' : c;
        const std::size_t end = sql.find(close, at + 1);
        return end == std::string_view::npos ? sql.size() : end + 1;
    }
    if (sql.substr(at, 2) == "--") {
        const std::size_t end = sql.find('\n', at);
        return end == std::string_view::npos ? sql.size() : end + 1;
    }
    if (sql.substr(at, 2) == "/*") {
        const std::size_t end = sql.find("*/", at + 2);
        return end == std::string_view::npos ? sql.size() : end + 2;
    }
    return at + 1;
}

} // namespace

// ---- parameters ------------------------------------------------------------------------------

TParam& TParams::ParamByName(std::string_view name) {
    if (TParam* param = FindParam(name))
        return *param;
    throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
}

TParam* TParams::FindParam(std::string_view name) {
    for (TParam& param : items_)
        if (SameName(param.Name(), name))
            return &param;
    return nullptr;
}

const TParam* TParams::FindParam(std::string_view name) const {
    return const_cast<TParams*>(this)->FindParam(name);
}

// Adding a parameter can move the vector's storage, so references and pointers obtained earlier
// from this list may dangle afterwards.
TParam& TParams::CreateParam(std::string_view name) {
    if (TParam* param = FindParam(name))
        return *param;
    return items_.emplace_back(std::string(name));
}

TParams TParams::FromSql(std::string_view sql) {
    TParams params;
    std::size_t at = 0;
    while (at < sql.size()) {
        // A colon starts a parameter only before a letter or underscore and not right after
        // another colon. In "a::b" the first colon is followed by a colon and the second preceded
        // by one, so neither counts.
        const bool named = sql[at] == ':' && at + 1 < sql.size() && IsNameStart(sql[at + 1]) &&
                           (at == 0 || sql[at - 1] != ':');
        if (!named) {
            at = SkipSqlToken(sql, at);
            continue;
        }
        std::size_t end = at + 1;
        while (end < sql.size() && IsNamePart(sql[end]))
            ++end;
        // CreateParam returns the existing entry for a repeated name, so "x = :A OR y = :a" yields
        // one parameter, spelled as at its first use.
        params.CreateParam(sql.substr(at + 1, end - at - 1));
        at = end;
    }
    return params;
}

// ---- fields ----------------------------------------------------------------------------------

const TValue& TField::Value() const {
    return dataSet_.CurrentValue(index_);
}

void TField::SetValue(TValue value) {
    dataSet_.SetCurrentValue(index_, std::move(value));
}

// ---- data sets -------------------------------------------------------------------------------

TDataSet::TDataSet(std::string databaseName) : databaseName_(std::move(databaseName)) {}

TDataSet::~TDataSet() {
    Close();
}

void TDataSet::Open() {
    if (Active())
        return;
    TDatabase& database = TSession::Default().DatabaseByName(databaseName_);
    std::vector<std::string> columns;
    std::vector<TRow> rows;
    // Rows and columns go into locals first; when the lookup or the read raises, no member has
    // changed and the data set is still closed.
    ReadRows(database, columns, rows);
    rows_ = std::move(rows);
    fields_.clear();
    for (std::size_t column = 0; column < columns.size(); ++column)
        fields_.push_back(
            std::make_unique<TField>(*this, static_cast<int>(column), columns[column]));
    database_ = &database;
    database.AttachDataSet(this);
    // Browse state, rows and fields must be in place before Refilter: the filter reads values
    // through the fields, and First, which ends Refilter, raises in any other state.
    state_ = TDataSetState::dsBrowse;
    Refilter();
}

void TDataSet::Close() {
    if (!Active())
        return;
    // Detaching needs database_, so it comes before the pointer is cleared.
    database_->DetachDataSet(this);
    database_ = nullptr;
    state_ = TDataSetState::dsInactive;
    rows_.clear();
    visible_.clear();
    // Destroys the TField objects, so field pointers and references kept by callers are invalid
    // after Close; Open builds new ones.
    fields_.clear();
    editBuffer_ = {};
    modified_.clear();
    position_ = 0;
    eof_ = bof_ = true;
}

TDatabase& TDataSet::Database() const {
    if (database_ == nullptr)
        throw EDatabaseError("The data set is not open");
    return *database_;
}

void TDataSet::RequireBrowse(const char* operation) const {
    if (state_ != TDataSetState::dsBrowse)
        throw EDatabaseError(
            std::string("Cannot ") + operation +
            (Active() ? ": a row is being edited or inserted" : ": the data set is not open"));
}

void TDataSet::First() {
    RequireBrowse("move");
    position_ = 0;
    bof_ = true;
    eof_ = visible_.empty();
}

void TDataSet::Next() {
    RequireBrowse("move");
    // Eof is set only by the call that finds no further row. With three rows, two calls reach
    // position 2 and the third leaves it there and sets Eof, so a loop that runs until Eof still
    // handles the last row. An empty set goes straight to the else branch.
    if (static_cast<std::size_t>(position_) + 1 < visible_.size()) {
        ++position_;
        bof_ = false;
    } else {
        eof_ = true;
    }
}

void TDataSet::Prior() {
    RequireBrowse("move");
    // Arriving at position 0 does not set Bof; the next call does, so a backward loop also handles
    // the first row.
    if (position_ > 0) {
        --position_;
        eof_ = false;
    } else {
        bof_ = true;
    }
}

void TDataSet::Last() {
    RequireBrowse("move");
    position_ = visible_.empty() ? 0 : static_cast<int>(visible_.size()) - 1;
    eof_ = true;
    bof_ = visible_.empty();
}

TField* TDataSet::FindField(std::string_view name) const {
    for (const auto& field : fields_)
        if (SameName(field->FieldName(), name))
            return field.get();
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) const {
    if (TField* field = FindField(name))
        return *field;
    throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

void TDataSet::SetFiltered(bool filtered) {
    filtered_ = filtered;
    // Refilter ends in First, which raises while a row is being edited or inserted, so in those
    // states only the flag changes.
    if (state_ == TDataSetState::dsBrowse)
        Refilter();
}

TDataSet::TRow& TDataSet::CurrentRow() {
    if (visible_.empty())
        throw EDatabaseError("The data set has no current row");
    // position_ counts visible rows, and visible_ translates it into an index in rows_. With
    // visible_ {0, 2, 4}, position 1 is rows_[2].
    return rows_[visible_[static_cast<std::size_t>(position_)]];
}

const TValue& TDataSet::CurrentValue(int column) const {
    static const TValue null;
    const TRow* row = nullptr;
    // The row under test takes precedence because Refilter is still building visible_ then and
    // position_ does not describe that row. Next comes the edit buffer, so fields show unsaved
    // values, and last the stored row. With no row, or a column out of range, the result is the
    // shared NULL, which is static so that the returned reference stays valid.
    if (filterRow_ != nullptr)
        row = filterRow_;
    else if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        row = &editBuffer_;
    else if (!visible_.empty())
        row = &rows_[visible_[static_cast<std::size_t>(position_)]];
    if (row == nullptr || column < 0 || static_cast<std::size_t>(column) >= row->Values.size())
        return null;
    return row->Values[static_cast<std::size_t>(column)];
}

void TDataSet::SetCurrentValue(int column, TValue value) {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw EDatabaseError("The data set is not in edit or insert mode");
    // Only the buffer changes; rows_ keeps the old values until Post, which is why Cancel has
    // nothing to restore. The column counts as modified even when the new value equals the old
    // one.
    editBuffer_.Values.at(static_cast<std::size_t>(column)) = std::move(value);
    modified_.at(static_cast<std::size_t>(column)) = true;
}

bool TDataSet::PassesFilter(std::size_t row) {
    if (!filtered_ || !OnFilterRecord)
        return true;
    filterRow_ = &rows_[row];
    // The destructor clears filterRow_ even when the filter raises; otherwise CurrentValue would
    // keep answering from the tested row.
    struct TReset {
        const TRow*& Target;
        ~TReset() { Target = nullptr; }
    } reset{filterRow_};
    return OnFilterRecord(*this);
}

// visible_ is filled in ascending row order.
void TDataSet::Refilter() {
    visible_.clear();
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (PassesFilter(row))
            visible_.push_back(row);
    First();
}

void TDataSet::AddRowAndGoTo(TRow row) {
    rows_.push_back(std::move(row));
    // The new row has the highest index, so visible_ stays ascending. The filter is not consulted,
    // so the row is visible whether or not it would pass.
    visible_.push_back(rows_.size() - 1);
    position_ = static_cast<int>(visible_.size()) - 1;
    eof_ = bof_ = false;
    state_ = TDataSetState::dsBrowse;
}

// Needs a current row, which Delete ensures by calling CurrentRow first. With visible_ {0, 2, 4}
// and position 1, row 2 is erased, visible_ becomes {0, 4} and then {0, 3}, and position 1 now
// names the row that followed.
void TDataSet::RemoveCurrentRow() {
    const std::size_t removed = visible_[static_cast<std::size_t>(position_)];
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(removed));
    visible_.erase(visible_.begin() + position_);
    for (std::size_t& row : visible_)
        if (row > removed)
            --row;
    // Removing the last visible row leaves the position one past the end, so it steps back to the
    // new last row, or to 0 when none remains.
    if (static_cast<std::size_t>(position_) >= visible_.size())
        position_ = visible_.empty() ? 0 : static_cast<int>(visible_.size()) - 1;
    eof_ = bof_ = visible_.empty();
}

// ---- queries ---------------------------------------------------------------------------------

void TQuery::SetSQL(std::string sql) {
    Close();
    sql_ = std::move(sql);
    // The list is rebuilt from the text, so values given before SetSQL are lost and must be
    // assigned again.
    params_ = TParams::FromSql(sql_);
}

std::int64_t TQuery::ExecSQL() {
    Close();
    rowsAffected_ = TSession::Default().DatabaseByName(DatabaseName()).Execute(sql_, &params_);
    return rowsAffected_;
}

void TQuery::ReadRows(TDatabase& database, std::vector<std::string>& columns,
                      std::vector<TRow>& rows) {
    TStatement statement(database.RequireHandle(), sql_);
    statement.Bind(&params_);
    // Names are taken before the first step, so a result without rows still gets its fields.
    columns = statement.ColumnNames();
    // Query rows have no table key, so RowId is 0.
    while (statement.Step())
        rows.push_back({statement.Row(), 0});
}

// ---- tables ----------------------------------------------------------------------------------

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        // Doubling an embedded quote keeps it from ending the identifier early.
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

void TTable::SetTableName(std::string tableName) {
    Close();
    tableName_ = std::move(tableName);
}

std::string TTable::QuotedTableName() const {
    if (tableName_.empty())
        throw EDatabaseError("The table data set has no table name");
    return QuoteIdentifier(tableName_);
}

void TTable::ReadRows(TDatabase& database, std::vector<std::string>& columns,
                      std::vector<TRow>& rows) {
    // The rowid is fetched ahead of the table's own columns as the key for later updates and
    // deletes. SQLite tables declared WITHOUT ROWID have no such column and cannot be read this
    // way.
    TStatement statement(database.RequireHandle(),
                         "SELECT rowid, * FROM " + QuotedTableName() + " ORDER BY rowid");
    columns = statement.ColumnNames();
    // The key column is dropped by position, here and from each row below, so that field index and
    // value index agree and the key never appears as a field.
    columns.erase(columns.begin());
    while (statement.Step()) {
        std::vector<TValue> values = statement.Row();
        const std::int64_t rowId = ValueToInt64(values.front());
        values.erase(values.begin());
        rows.push_back({std::move(values), rowId});
    }
}

TTable::TRow TTable::ReadRowById(std::int64_t rowId) {
    TStatement statement(Database().RequireHandle(),
                         "SELECT * FROM " + QuotedTableName() + " WHERE rowid = ?1");
    statement.BindAt(1, rowId);
    if (!statement.Step())
        throw EDatabaseError("The row written to " + tableName_ + " cannot be read back");
    // SELECT * gives the same column order as ReadRows does after dropping the key, so the result
    // can stand in rows_ beside the others.
    return {statement.Row(), rowId};
}

void TTable::Insert() {
    RequireBrowse("insert");
    // The buffer gets one NULL for each field. The cursor stays where it was, so Cancel returns to
    // the previous row.
    editBuffer_ = {std::vector<TValue>(Fields().size()), 0};
    modified_.assign(Fields().size(), false);
    state_ = TDataSetState::dsInsert;
}

void TTable::Edit() {
    RequireBrowse("edit");
    // Works on a copy that also carries the RowId for Post. CurrentRow raises on an empty set
    // before the state changes, so the data set stays in browse.
    editBuffer_ = CurrentRow();
    modified_.assign(Fields().size(), false);
    state_ = TDataSetState::dsEdit;
}

void TTable::Post() {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw EDatabaseError("The data set is not in edit or insert mode");
    // Indexes of the fields that were set; their order here fixes both the placeholder numbers and
    // the binding below. With columns id, name, age and the last two set, changed is {1, 2}.
    std::vector<std::size_t> changed;
    for (std::size_t column = 0; column < modified_.size(); ++column)
        if (modified_[column])
            changed.push_back(column);
    sqlite3* handle = Database().RequireHandle();
    std::string sql;
    if (state_ == TDataSetState::dsInsert) {
        std::string names, places;
        for (std::size_t i = 0; i < changed.size(); ++i) {
            names += (i ? ", " : "") + QuoteIdentifier(Fields()[changed[i]]->FieldName());
            places += (i ? ", ?" : "?") + std::to_string(i + 1);
        }
        // An insert without any set field needs DEFAULT VALUES, as SQLite does not accept an empty
        // column list.
        sql = "INSERT INTO " + QuotedTableName() +
              (changed.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + places + ")");
    } else {
        // An edit that set nothing has no SET clause to build, so it ends without touching the
        // database.
        if (changed.empty()) {
            state_ = TDataSetState::dsBrowse;
            return;
        }
        std::string sets;
        for (std::size_t i = 0; i < changed.size(); ++i)
            sets += (i ? ", " : "") + QuoteIdentifier(Fields()[changed[i]]->FieldName()) + " = ?" +
                    std::to_string(i + 1);
        // The key takes the placeholder after the last value: two changed columns give SET "name"
        // = ?1, "age" = ?2 WHERE rowid = ?3.
        sql = "UPDATE " + QuotedTableName() + " SET " + sets + " WHERE rowid = ?" +
              std::to_string(changed.size() + 1);
    }
    TStatement statement(handle, sql);
    for (std::size_t i = 0; i < changed.size(); ++i)
        statement.BindAt(static_cast<int>(i + 1), editBuffer_.Values[changed[i]]);
    if (state_ == TDataSetState::dsEdit)
        statement.BindAt(static_cast<int>(changed.size() + 1), editBuffer_.RowId);
    // The state changes only after this succeeds. When it raises, the buffer and the modified
    // flags are intact, so the caller can correct a value and post again, or cancel.
    statement.RunToEnd();
    if (state_ == TDataSetState::dsInsert) {
        // SQLite keeps the last inserted rowid per connection, so it is read before anything else
        // can insert through this handle. AddRowAndGoTo then returns to browse state.
        AddRowAndGoTo(ReadRowById(sqlite3_last_insert_rowid(handle)));
    } else {
        // Navigation raises during an edit, so the cursor is still on the row that Edit copied.
        // Reading it back picks up what the engine stored, such as converted values. The filter is
        // not run again.
        CurrentRow() = ReadRowById(editBuffer_.RowId);
        state_ = TDataSetState::dsBrowse;
    }
}

void TTable::Cancel() {
    // The buffer may keep its old content, because Insert and Edit both overwrite it and the
    // flags.
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        state_ = TDataSetState::dsBrowse;
}

void TTable::Delete() {
    RequireBrowse("delete");
    const std::int64_t rowId = CurrentRow().RowId;
    TStatement statement(Database().RequireHandle(),
                         "DELETE FROM " + QuotedTableName() + " WHERE rowid = ?1");
    statement.BindAt(1, rowId);
    // The table row goes first; when the engine raises, the row in memory and the cursor are
    // unchanged.
    statement.RunToEnd();
    RemoveCurrentRow();
}

} // namespace vexa::dataset
