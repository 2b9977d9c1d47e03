// BIFF8 formula tokens (Ptg): the reverse-Polish token array of FORMULA, SHRFMLA and NAME records
// read into, and written from, a neutral token list. Tokens that only speed Excel's evaluation
// (jumps, spaces, memory areas) are dropped on reading; relative tokens of shared formulas are
// resolved to the cell that uses them.
#pragma once

#include "platform/xls/BiffRecords.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vexa::xls {

// The codes of error values in cells and formulas.
namespace err {
inline constexpr std::uint8_t Null = 0x00;
inline constexpr std::uint8_t Div0 = 0x07;
inline constexpr std::uint8_t Value = 0x0F;
inline constexpr std::uint8_t Ref = 0x17;
inline constexpr std::uint8_t Name = 0x1D;
inline constexpr std::uint8_t Num = 0x24;
inline constexpr std::uint8_t NA = 0x2A;
} // namespace err

// What a token is.
enum class TPtgKind : std::uint8_t {
    // binary operators, in token order
    Add,
    Sub,
    Mul,
    Div,
    Power,
    Concat,
    Lt,
    Le,
    Eq,
    Ge,
    Gt,
    Ne,
    Intersect,
    Union,
    Range,
    // unary operators
    Plus,
    Minus,
    Percent,
    Paren,
    // operands
    Missing,    // an omitted function argument
    Number,     // number
    String,     // text
    Bool,       // TRUE or FALSE (code 0 or 1)
    Error,      // error value (code)
    Array,      // constant array
    Ref,        // one cell, with sheet when is3d
    Area,       // a rectangle, with sheet when is3d
    RefError,   // a deleted cell reference (#REF!)
    AreaError,  // a deleted area reference (#REF!)
    Name,       // a defined name: index, 1-based, into the NAME records
    ExternName, // an external or add-in name: ixti and index into its EXTERNNAME records
    Function,   // a function call: index and argc
    Shared,     // the cell belongs to a shared or array formula or table anchored at first
};

// One cell address of a reference token; relative parts follow the cell when copied.
struct TPtgCell {
    std::uint16_t Row = 0;    // 0-based row
    std::uint16_t Col = 0;    // 0-based column
    bool RowRelative = false; // no "$" before the row
    bool ColRelative = false; // no "$" before the column
    bool operator==(const TPtgCell&) const = default;
};

// An empty element of a constant array.
struct TArrayEmpty {
    bool operator==(const TArrayEmpty&) const = default;
};
// An error element of a constant array.
struct TArrayError {
    std::uint8_t Code = 0;
    bool operator==(const TArrayError&) const = default;
};
// One element of a constant array.
using TArrayValue = std::variant<TArrayEmpty, double, std::string, bool, TArrayError>;

// The class bits of a token that carries one (references, names, arrays, functions): how its
// result is taken. 0 in a Ptg stands for the kind's usual class (reference for reference
// tokens and names, value for functions, array for constant arrays).
namespace ptgclass {
inline constexpr std::uint8_t Reference = 0x20;
inline constexpr std::uint8_t Value = 0x40;
inline constexpr std::uint8_t Array = 0x60;
} // namespace ptgclass

// The function index that calls a function named by the token before its arguments
// (add-in functions and functions newer than the format).
inline constexpr std::uint16_t NamedFunctionIndex = 255;
// The most arguments a BIFF8 function call may have.
inline constexpr std::uint8_t MaxFunctionArgs = 30;

// One formula token.
struct TPtg {
    TPtgKind Kind = TPtgKind::Missing;
    std::uint8_t Cls = 0;    // class bits, or 0 for the kind's usual class
    double Number = 0;       // Number
    std::string Text;        // String
    std::uint8_t Code = 0;   // Bool value, Error code
    TPtgCell First, Last;    // Ref (first), Area, Shared (first)
    bool Is3d = false;       // Ref/Area/RefError/AreaError carry a sheet through ixti
    std::uint16_t Ixti = 0;  // EXTERNSHEET entry of a 3-D token or ExternName
    std::uint16_t Index = 0; // Name, ExternName: 1-based index; Function: function index
    std::uint8_t Argc = 0;   // Function: number of arguments
    std::vector<std::vector<TArrayValue>> Array; // Array: rows of values
    bool operator==(const TPtg&) const = default;
};

// The cell a formula belongs to, against which shared-formula tokens are resolved.
struct TFormulaBase {
    std::uint16_t Row = 0;
    std::uint16_t Col = 0;
};

// Reads cce bytes of tokens from the cursor, then the extra data some tokens keep after them
// (constant arrays), leaving the cursor after both. EXlsError for unknown or truncated tokens.
std::vector<TPtg> ReadFormula(TBiffCursor& cursor, std::size_t cce, TFormulaBase base);

// Writes tokens: the token bytes, and the extra data that follows them, into tokens and extra.
// EXlsError when a value does not fit the format (a text longer than 255 characters).
void WriteFormula(const std::vector<TPtg>& ptgs, std::string& tokens, std::string& extra);

// True when the kind is a binary operator.
bool IsBinaryOperator(TPtgKind kind);
// True when the kind is a unary operator (or parentheses).
bool IsUnaryOperator(TPtgKind kind);

} // namespace vexa::xls
