// Cell values of the workbook: empty, number, text, boolean or an error, with the seven
// error values of the spreadsheet file format and their texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexa::sheet {

// Error values, numbered as the Excel 97-2003 file format stores them.
enum class TErrorCode : uint8_t {
    Null = 0x00,  // #NULL!  empty intersection
    Div0 = 0x07,  // #DIV/0! division by zero
    Value = 0x0F, // #VALUE! wrong type of argument (also a circular reference)
    Ref = 0x17,   // #REF!   reference to a deleted cell
    Name = 0x1D,  // #NAME?  unknown function or name
    Num = 0x24,   // #NUM!   number out of range
    NA = 0x2A,    // #N/A    value not available
};

// The text of an error value ("#DIV/0!").
std::string_view ErrorText(TErrorCode code);

// The error value whose text this is, compared without regard to case.
std::optional<TErrorCode> ErrorFromText(std::string_view text);

// The kind of value a cell or a formula result holds.
enum class TValueKind : uint8_t { Empty, Number, String, Boolean, Error };

// One value: what a cell holds or a formula yields.
struct TCellValue {
    TValueKind Kind = TValueKind::Empty;  // which of the members below is meaningful
    double Number = 0;                    // Number; Boolean as 0 or 1
    std::string Text;                     // String
    TErrorCode Error = TErrorCode::Value; // Error

    // Factories for each kind.
    static TCellValue Empty() { return {}; }
    static TCellValue FromNumber(double n) {
        return {TValueKind::Number, n, {}, TErrorCode::Value};
    }
    static TCellValue FromString(std::string s) {
        return {TValueKind::String, 0, std::move(s), TErrorCode::Value};
    }
    static TCellValue FromBool(bool b) {
        return {TValueKind::Boolean, b ? 1.0 : 0.0, {}, TErrorCode::Value};
    }
    static TCellValue FromError(TErrorCode e) { return {TValueKind::Error, 0, {}, e}; }

    // Kind tests.
    bool IsEmpty() const { return Kind == TValueKind::Empty; }
    bool IsNumber() const { return Kind == TValueKind::Number; }
    bool IsString() const { return Kind == TValueKind::String; }
    bool IsBool() const { return Kind == TValueKind::Boolean; }
    bool IsError() const { return Kind == TValueKind::Error; }
    // The boolean of a Boolean value.
    bool Bool() const { return Number != 0; }

    // Equal kind and content.
    bool operator==(const TCellValue& other) const;
};

} // namespace vexa::sheet
