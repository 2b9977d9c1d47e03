// Cell values of the workbook: empty, number, text, boolean or an error, with the seven
// error values of the spreadsheet file format and their texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexa::sheet {

// Error values, numbered as the Excel 97-2003 file format stores them.
enum class ErrorCode : uint8_t {
    Null = 0x00,  // #NULL!  empty intersection
    Div0 = 0x07,  // #DIV/0! division by zero
    Value = 0x0F, // #VALUE! wrong type of argument (also a circular reference)
    Ref = 0x17,   // #REF!   reference to a deleted cell
    Name = 0x1D,  // #NAME?  unknown function or name
    Num = 0x24,   // #NUM!   number out of range
    NA = 0x2A,    // #N/A    value not available
};

// The text of an error value ("#DIV/0!").
std::string_view ErrorText(ErrorCode code);

// The error value whose text this is, compared without regard to case.
std::optional<ErrorCode> ErrorFromText(std::string_view text);

// The kind of value a cell or a formula result holds.
enum class ValueKind : uint8_t { Empty, Number, String, Boolean, Error };

// One value: what a cell holds or a formula yields.
struct Value {
    ValueKind Kind = ValueKind::Empty;  // which of the members below is meaningful
    double Number = 0;                  // Number; Boolean as 0 or 1
    std::string Text;                   // String
    ErrorCode Error = ErrorCode::Value; // Error

    // Factories for each kind.
    static Value Empty() { return {}; }
    static Value FromNumber(double n) { return {ValueKind::Number, n, {}, ErrorCode::Value}; }
    static Value FromString(std::string s) {
        return {ValueKind::String, 0, std::move(s), ErrorCode::Value};
    }
    static Value FromBool(bool b) {
        return {ValueKind::Boolean, b ? 1.0 : 0.0, {}, ErrorCode::Value};
    }
    static Value FromError(ErrorCode e) { return {ValueKind::Error, 0, {}, e}; }

    // Kind tests.
    bool IsEmpty() const { return Kind == ValueKind::Empty; }
    bool IsNumber() const { return Kind == ValueKind::Number; }
    bool IsString() const { return Kind == ValueKind::String; }
    bool IsBool() const { return Kind == ValueKind::Boolean; }
    bool IsError() const { return Kind == ValueKind::Error; }
    // The boolean of a Boolean value.
    bool Bool() const { return Number != 0; }

    // Equal kind and content.
    bool operator==(const Value& other) const;
};

} // namespace vexa::sheet
