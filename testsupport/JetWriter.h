// A small writer of Access (JET 4) database files for the tests: tables of text, integer,
// floating-point and date columns with their rows, readable by libmdb and the mdbtools
// programs. It writes what a reader needs and no more: the header page, the catalog table
// MSysObjects, one definition page per table, data pages, and the usage maps that list each
// table's data pages. No indexes, no long values, no encryption.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vexa::testsupport {

// Column types, numbered as the file format numbers them.
enum class JetType : std::uint8_t {
    Int = 0x03,      // 16-bit integer
    Long = 0x04,     // 32-bit integer
    Double = 0x07,   // 64-bit float
    DateTime = 0x08, // days since 1899-12-30 as a 64-bit float
    Text = 0x0A,     // up to 255 characters, stored as UCS-2
    Ole = 0x0B,      // long binary data; written NULL only (the catalog's LvProp)
};

struct JetColumn {
    std::string Name; // UTF-8
    JetType Type = JetType::Text;
    int MaxChars = 255; // Text only
};

// A cell: NULL, an integer (Int, Long), a float (Double, DateTime) or a text (UTF-8).
using JetValue = std::variant<std::monostate, std::int32_t, double, std::string>;

struct JetTable {
    std::string Name;
    std::vector<JetColumn> Columns;
    std::vector<std::vector<JetValue>> Rows;
};

// The bytes of a JET 4 database holding the tables. Throws std::invalid_argument for a row of
// the wrong width, a value of the wrong kind or a text longer than its column.
std::string WriteJet4Database(const std::vector<JetTable>& tables);

} // namespace vexa::testsupport
