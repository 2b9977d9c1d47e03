// What LibreOffice shows of a workbook, converted headless to CSV files, one a sheet: the
// fields of such a file, and the check that they show the values of a workbook of ours.
#pragma once

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Workbook.h"

#include "PeerTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vexa::xls::peers {

// The CSV filter that writes every sheet into a file of its own, "<stem>-<sheet>.csv": comma,
// double quotes, UTF-8, values as they are rather than as shown.
inline constexpr const char* CsvOfEverySheet =
    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1";

// The fields of a CSV file (comma, double quotes).
inline std::vector<std::vector<std::string>> ReadCsv(const fs::path& path) {
    std::string text = ReadFile(path);
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                rows.back().back() += text[++i];
            else if (c == '"')
                quoted = false;
            else
                rows.back().back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\n') {
            rows.emplace_back(1);
        } else if (c != '\r') {
            rows.back().back() += c;
        }
    }
    return rows;
}

inline std::string Field(const std::vector<std::vector<std::string>>& rows, int row, int col) {
    return row < static_cast<int>(rows.size()) && col < static_cast<int>(rows[row].size())
               ? rows[row][col]
               : std::string();
}

// The day number of a field LibreOffice writes for a date even unformatted, "2026-12-18" with
// " 12:30:00" or " 12:30" when it has a time; nullopt for another field.
inline std::optional<double> DateSerial(const std::string& field) {
    int year, month, day, hour = 0, minute = 0, second = 0;
    if (std::sscanf(field.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute,
                    &second) < 3)
        return std::nullopt;
    const auto days = std::chrono::sys_days(std::chrono::year(year) / month / day) -
                      std::chrono::sys_days(std::chrono::year(1899) / 12 / 30);
    return days.count() + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// Expects a CSV field to show a value as LibreOffice exports it unformatted.
inline void ExpectField(const sheet::TCellValue& value, const std::string& field) {
    switch (value.Kind) {
    case sheet::TValueKind::Number: {
        const double shown = DateSerial(field).value_or(std::strtod(field.c_str(), nullptr));
        EXPECT_NEAR(shown, value.Number, 1e-9 * std::max(1.0, std::fabs(value.Number))) << field;
        break;
    }
    case sheet::TValueKind::Boolean:
        EXPECT_TRUE(field == (value.Bool() ? "1" : "0") ||
                    field == (value.Bool() ? "TRUE" : "FALSE"))
            << field;
        break;
    default:
        EXPECT_EQ(field, sheet::ValueToText(value));
        break;
    }
}

// Expects the CSV files LibreOffice wrote of a file named stem in dir to show every value of
// every sheet of the workbook.
inline void ExpectCsvShowsEverySheet(const sheet::TWorkbook& book, const fs::path& dir,
                                     const std::string& stem) {
    for (int s = 0; s < book.SheetCount(); ++s) {
        const sheet::TSheet& sheet = book.GetSheet(s);
        SCOPED_TRACE(sheet.Caption());
        const fs::path csv = dir / (stem + "-" + sheet.Caption() + ".csv");
        ASSERT_TRUE(fs::exists(csv));
        const auto rows = ReadCsv(csv);
        for (int r = 0; r < sheet.RowCount(); ++r)
            for (int c = 0; c < sheet.ColumnCount(); ++c) {
                SCOPED_TRACE(sheet::CellName(c, r));
                const sheet::TCellValue value = sheet.GetValue(c, r);
                // LibreOffice shows its compiler's error for a formula that is one error
                // constant, in the files it writes itself too.
                if (value.IsError() && sheet.FormulaText(c, r) == "=" + sheet::ValueToText(value))
                    continue;
                ExpectField(value, Field(rows, r, c));
            }
    }
}

} // namespace vexa::xls::peers
