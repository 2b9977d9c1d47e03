// The import from the previous product without its window: the taxpayers of the previous
// program's Access database (QYSDS.mdb in its installation folder, read with libmdb), the
// checks before an import, and one initial-data file per chosen taxpayer written into a
// private folder for the account manager to import. Messages go through the message-box
// presenter.
#pragma once

#include "core/xml/XXmlDom.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexa {

// One value read from the previous product's database.
enum class TOldKind { Number, Text, Date };

struct TOldValue {
    TOldKind Kind = TOldKind::Text;
    bool Null = true;
    double Number = 0; // Number and Date (days since 1899-12-30)
    std::string Text;  // Text
};

// A table of the previous product's database: its columns (name and kind) and rows.
struct TOldTable {
    std::vector<std::pair<std::string, TOldKind>> Columns;
    std::vector<std::vector<TOldValue>> Rows;

    // The column's position (names compare without regard to case); -1 when there is none.
    int ColumnIndex(std::string_view Name) const;
    // A row of NULLs of the table's columns: what a query that found nothing offers.
    std::vector<TOldValue> EmptyRow() const;
};

// The previous product's database, or a stand-in for it.
class TOldProductDatabase {
public:
    virtual ~TOldProductDatabase() = default;
    // The whole table; raises TVexaException when the database has no such table.
    virtual TOldTable ReadTable(const std::string& Name) = 0;
};

// Opens an Access (JET) database with libmdb; null when the file is missing or no such
// database. libmdb reads the file in a short-lived helper process, once to open it and once
// for each table, so that a damaged file that crashes or hangs it only fails the read.
// ReadTable raises TVexaException naming the table when the table is damaged: its column list
// is not what its definition declares, or its rows do not add up to the declared count.
std::unique_ptr<TOldProductDatabase> OpenOldProductDatabase(const std::string& FileName);

// A value of a row read as the previous product's data layer read it.
class TOldRow {
public:
    TOldRow(const TOldTable& Table, const std::vector<TOldValue>& Values)
        : table_(Table), values_(Values) {}
    // The value as text: "" for NULL or a missing column, numbers in their shortest text,
    // dates as "yyyy-mm-dd" (with the time when it is not midnight).
    std::string Text(std::string_view Column) const;
    // The value as an integer: numbers rounded (NULL reads as 0), texts only when they are
    // integers; nothing for a missing column, a number beyond 64 bits, a NULL text or anything
    // else.
    std::optional<std::int64_t> Integer(std::string_view Column) const;

private:
    const TOldValue* Find(std::string_view Column) const;
    const TOldTable& table_;
    const std::vector<TOldValue>& values_;
};

// The initial-data document of one taxpayer: its JC_QYXX row, its JC_BBSZ row of the highest
// year (a row of NULLs when it has none) and its SB_BBMX rows.
std::unique_ptr<TXmlDDocument> BuildOldDataDocument(const TOldRow& Taxpayer,
                                                    const TOldRow& Settings,
                                                    const std::vector<TOldRow>& Losses);

// One taxpayer of the list: its number, name and opening date, and whether it is ticked.
struct TOldTaxpayer {
    std::string NSRSBH, NSRMC, CLRQ;
    bool Ticked = true;
};

// The folder the last successful import wrote (read by the account manager).
extern std::string INIT_OUTFILESPATH;

class TImportOldData {
public:
    TImportOldData();
    ~TImportOldData();

    // The path box: the previous product's installation folder.
    std::string Path = "C:\\禾岭汇通 V3.1";
    // The taxpayer list.
    std::vector<TOldTaxpayer> Items;
    // Opens the database file; libmdb unless a test puts a stand-in in its place.
    std::function<std::unique_ptr<TOldProductDatabase>(const std::string&)> OpenDatabase =
        OpenOldProductDatabase;

    // On show: connects and lists the taxpayers when the path holds the database, else empties
    // the path.
    void GetInfo();
    // A folder chosen in the folder dialog: connects and lists.
    void SelectFolder(const std::string& Folder);
    // Opens the database of the path; false after the message when it cannot.
    bool ConnectionToDB();
    // Lists every taxpayer of JC_QYXX, ticked.
    void GetInfolv();
    // The checks before an import (see the window's rules); false after the message.
    bool CheckInfolv();
    // Writes one file per ticked taxpayer into a new private folder, which then becomes
    // INIT_OUTFILESPATH. False after the message when reading or writing failed.
    bool ExportData();
    // The import button: true when the window closes with OK.
    bool btnImportClick();

private:
    std::string DatabaseFile() const;

    std::unique_ptr<TOldProductDatabase> database_;
};

} // namespace vexa
