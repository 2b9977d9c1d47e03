// Values of BIFF8 record fields that the workbook reader and writer share.
#pragma once

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexa::xls {

inline constexpr std::uint16_t Biff8Version = 0x0600;       // BOF: the BIFF8 format
inline constexpr std::uint16_t GlobalsSubstream = 0x0005;   // BOF: workbook globals
inline constexpr std::uint16_t WorksheetSubstream = 0x0010; // BOF: a worksheet
inline constexpr std::uint8_t WorksheetType = 0;            // BOUNDSHEET: a worksheet
inline constexpr std::uint16_t SelfReference = 0x0401;      // SUPBOOK: this workbook
inline constexpr std::uint16_t NameBuiltIn = 0x0020;        // NAME: a built-in name
inline constexpr std::uint16_t NameFunction = 0x0002;       // NAME: a function, not a range
inline constexpr std::uint32_t RowHidden = 0x20;            // ROW: hidden
inline constexpr std::uint32_t RowCustomHeight = 0x40;      // ROW: height set by the user
inline constexpr std::uint16_t ColumnHidden = 0x01;         // COLINFO: hidden
// FORMULA: the last two bytes of a result that is not a number.
inline constexpr std::uint16_t FormulaResultNotNumber = 0xFFFF;
// The extra width, in 1/256 of a character, a column has over the whole characters that
// DEFCOLWIDTH counts (cell margins).
inline constexpr int ColumnWidthPadding = 110;

// The names of the built-in names, by the code a NAME record with the built-in flag holds.
inline constexpr std::array<std::string_view, 14> BuiltInNames = {
    "Consolidate_Area", "Auto_Open",       "Auto_Close",   "Extract",        "Database",
    "Criteria",         "Print_Area",      "Print_Titles", "Recorder",       "Data_Form",
    "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase"};

// The text of a built-in name's code.
inline std::string BuiltInNameText(std::uint8_t code) {
    return code < BuiltInNames.size() ? std::string(BuiltInNames[code])
                                      : "Built_in_" + std::to_string(code);
}

// The code of a built-in name's text (compared without regard to case), or nothing.
inline std::optional<std::uint8_t> BuiltInNameCode(std::string_view name) {
    for (std::size_t i = 0; i < BuiltInNames.size(); ++i)
        if (rtl::SameText(name, BuiltInNames[i]))
            return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

} // namespace vexa::xls
