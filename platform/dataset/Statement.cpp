// Prepared statements: preparing, binding named parameters and reading rows.
#include "platform/dataset/Statement.h"

#include "platform/dataset/DataSet.h"

namespace vexa::dataset {

// Takes one SQL statement from text to typed result rows and turns engine failures into
// EDatabaseError. The constructor prepares the statement, Bind or BindAt then fills its
// parameters, and Step or RunToEnd runs it; Row is meaningful only after a Step that returned
// true. Error messages are read from the connection, which therefore has to stay open while the
// statement is in use.
void ThrowEngineError(sqlite3* handle, std::string_view context) {
    std::string message(context);
    message += ": ";
    message += handle != nullptr ? sqlite3_errmsg(handle) : "the database is not open";
    throw EDatabaseError(message);
}

TStatement::TStatement(sqlite3* handle, std::string_view sql) : handle_(handle) {
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(handle, sql.data(), static_cast<int>(sql.size()), &statement_, &tail) !=
        SQLITE_OK)
        ThrowEngineError(handle, "SQL error");
    // SQL made only of blanks or comments prepares without an error but yields no statement.
    if (statement_ == nullptr)
        throw EDatabaseError("SQL error: the statement is empty");
    // The engine leaves tail just after the first statement, inside the caller's text. For "UPDATE
    // T SET Flag = 1; DELETE FROM T" the rest is " DELETE FROM T", which is refused before
    // anything has run.
    const std::string_view rest(tail, sql.data() + sql.size() - tail);
    if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos) {
        // The destructor does not run when a constructor throws, so the statement is released by
        // hand.
        sqlite3_finalize(statement_);
        throw EDatabaseError("SQL error: only one statement may be run at a time");
    }
}

TStatement::~TStatement() {
    sqlite3_finalize(statement_);
}

void TStatement::Bind(const TParams* params) {
    const int count = sqlite3_bind_parameter_count(statement_);
    for (int position = 1; position <= count; ++position) {
        const char* name = sqlite3_bind_parameter_name(statement_, position);
        if (name == nullptr)
            throw EDatabaseError("SQL error: parameters must be named");
        // The engine's name includes its prefix character, so ":old" is looked up as "old".
        const TParam* param = params != nullptr ? params->FindParam(name + 1) : nullptr;
        if (param == nullptr || !param->Assigned())
            throw EDatabaseError(std::string("SQL error: no value for the parameter ") + name);
        BindAt(position, param->Value());
    }
}

void TStatement::BindAt(int position, const TValue& value) {
    int result = SQLITE_OK;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        result = sqlite3_bind_int64(statement_, position, *i);
    else if (const auto* d = std::get_if<double>(&value))
        result = sqlite3_bind_double(statement_, position, *d);
    else if (const auto* s = std::get_if<std::string>(&value))
        result = sqlite3_bind_text64(statement_, position, s->data(), s->size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
    else
        result = sqlite3_bind_null(statement_, position);
    if (result != SQLITE_OK)
        ThrowEngineError(handle_, "SQL error");
}

bool TStatement::Step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    ThrowEngineError(handle_, "SQL error");
}

void TStatement::RunToEnd() {
    while (Step()) {
    }
}

std::vector<std::string> TStatement::ColumnNames() const {
    std::vector<std::string> names;
    const int count = sqlite3_column_count(statement_);
    for (int column = 0; column < count; ++column)
        names.emplace_back(sqlite3_column_name(statement_, column));
    return names;
}

std::vector<TValue> TStatement::Row() const {
    std::vector<TValue> values;
    const int count = sqlite3_column_count(statement_);
    values.reserve(static_cast<std::size_t>(count));
    for (int column = 0; column < count; ++column) {
        // SQLite stores a type with each value, not just with the column, so one column can give
        // different alternatives from row to row.
        switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_INTEGER:
            values.emplace_back(std::int64_t{sqlite3_column_int64(statement_, column)});
            break;
        case SQLITE_FLOAT:
            values.emplace_back(sqlite3_column_double(statement_, column));
            break;
        case SQLITE_NULL:
            values.emplace_back(std::monostate{});
            break;
        default: { // text and blob
            // A zero-length blob comes back as a null pointer, which becomes an empty text. The
            // explicit size keeps zero bytes inside the data.
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
            const int size = sqlite3_column_bytes(statement_, column);
            values.emplace_back(
                std::string(bytes != nullptr ? bytes : "", static_cast<std::size_t>(size)));
        }
        }
    }
    return values;
}

} // namespace vexa::dataset
