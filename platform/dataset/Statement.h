// Internal to the database layer: one prepared SQLite statement with its named parameters
// bound from a parameter list, and the reading of result rows into values.
#pragma once

#include "platform/dataset/Value.h"

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

namespace vexa::dataset {

class TParams;

// Raises EDatabaseError with the engine's message for the connection, prefixed by Context.
[[noreturn]] void ThrowEngineError(sqlite3* handle, std::string_view context);

// A prepared statement, finalized on destruction.
class TStatement {
public:
    // Prepares the first statement of Sql; raises on an engine error, on empty SQL and when
    // anything but blanks and ";" follows the first statement.
    TStatement(sqlite3* handle, std::string_view sql);
    ~TStatement();
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    // Binds every named parameter of the statement from Params (names compare without regard
    // to case); a parameter of the statement without a value raises.
    void Bind(const TParams* params);
    // Binds a value to the 1-based parameter position.
    void BindAt(int position, const TValue& value);
    // Runs the statement one step: true when a row is ready, false when it is done.
    bool Step();
    // Runs the statement to its end, discarding rows.
    void RunToEnd();
    // The names of the result columns.
    std::vector<std::string> ColumnNames() const;
    // The values of the current row.
    std::vector<TValue> Row() const;

private:
    sqlite3* handle_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace vexa::dataset
