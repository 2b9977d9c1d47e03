// The parsed form of a cell formula and the public entry points to turn formula text into it
// and back.
//
// A formula is stored in a cell as a token vector in RPN (postfix) order, the same order the
// Excel 97-2003 file format uses: operands push, operators and functions pop their arguments.
// "=A1+B1*2" is [Ref A1, Ref B1, Number 2, Mul, Add]; "=SUM(A1:B2,3)" is
// [Area A1:B2, Number 3, Function SUM argc 2]; parentheses written in the text are kept as a
// Paren token after their content so that printing gives the text back.
// References name their sheet by index into the workbook (OwnSheet for an unqualified
// reference, which means the sheet the formula lives on); text uses sheet captions. A 3-D
// reference ("Sheet1:Sheet3!H1") names its first and last sheet. Whole columns ("A:A") and
// whole rows ("1:1") are areas that span every row or every column of the grid.
#pragma once

#include "platform/rtl/PlatformError.h"
#include "platform/spreadsheet/CellValue.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::sheet {

// The sheet index of a reference written without a sheet; as the last sheet of a reference,
// the reference names one sheet only.
constexpr int OwnSheet = -1;

// What one token is.
enum class TTokenKind : uint8_t {
    // operands
    Number,  // Number
    String,  // Text
    Boolean, // Number 0 or 1
    Error,   // Error
    Missing, // an omitted function argument: "IF(A1,,2)"
    Ref,     // one cell: Sheet (LastSheet), First; Invalid after its cell was deleted
    Area,    // a rectangle: Sheet (LastSheet), First, Last; Invalid after its cells were deleted
    Name,    // a defined name: Text; Sheet names the page of a sheet-local name ("S1!x")
    Array,   // a constant array "{1,2;3,4}": Rows, Cols and Items row by row
    // unary operators
    Plus,    // +x
    Minus,   // -x
    Percent, // x%
    // binary operators
    Add,
    Sub,
    Mul,
    Div,
    Pow,
    Concat, // &
    Lt,
    Le,
    Eq,
    Ge,
    Gt,
    Ne,
    Intersect, // the space operator between two references
    Union,     // the "," operator between two references: "(A1:B2,D4)"
    // grouping and calls
    Paren,    // parentheses around the preceding operand
    Function, // Function (index into the function table), ArgCount; Text holds the name
};

// One corner of a reference with its "$" flags.
struct TCellRef {
    int Col = 0;
    int Row = 0;
    bool ColAbsolute = false;
    bool RowAbsolute = false;
    bool operator==(const TCellRef&) const = default;
};

// The values of a constant array ("{1,2;3,4}"), row by row.
struct TArrayConstant {
    uint16_t Rows = 0;
    uint16_t Cols = 0;
    std::vector<TCellValue> Items;

    // True when there are values and they fill the rows and columns.
    bool WellFormed() const { return !Items.empty() && Items.size() == size_t(Rows) * Cols; }

    bool operator==(const TArrayConstant&) const = default;
};

// A constant array held apart from its token, so that the tokens of the many formulas without
// one stay small (recalculation walks them all); it never changes once made, so copies of a
// formula share it. Compares by its values.
struct TSharedArray {
    std::shared_ptr<const TArrayConstant> Values;

    explicit operator bool() const { return Values != nullptr; }
    const TArrayConstant* operator->() const { return Values.get(); }
    const TArrayConstant& operator*() const { return *Values; }
    bool operator==(const TSharedArray& other) const {
        return Values == other.Values || (Values && other.Values && *Values == *other.Values);
    }
};

// One RPN token. Only the members its kind names are meaningful.
struct TToken {
    TTokenKind Kind = TTokenKind::Missing;
    bool Invalid = false;                 // Ref/Area: the referenced cells were deleted (#REF!)
    uint8_t ArgCount = 0;                 // Function: number of arguments taken from the stack
    uint16_t Function = 0;                // Function: index into the function table
    TErrorCode Error = TErrorCode::Value; // Error literal
    int Sheet = OwnSheet;                 // Ref/Area: sheet index, or OwnSheet
    int LastSheet = OwnSheet;             // Ref/Area: last sheet of a 3-D reference, or OwnSheet
    TCellRef First;                       // Ref/Area: the cell, or the top-left corner
    TCellRef Last;                        // Area: the bottom-right corner
    double Number = 0;                    // Number, Boolean
    std::string Text;                     // String literal, Name, Function name as written
    TSharedArray Array;                   // Array: the values

    // True for a reference that spans several sheets.
    bool Is3D() const { return LastSheet != OwnSheet && LastSheet != Sheet; }

    bool operator==(const TToken&) const = default;
};

// A parsed formula: its tokens in RPN order.
struct TFormula {
    std::vector<TToken> Tokens;

    // How each token is evaluated (worked out by the interpreter once per formula and kept
    // here; not part of the formula's identity).
    mutable std::vector<uint8_t> Contexts;
    mutable uint8_t ContextsRoot = 0;

    bool operator==(const TFormula& other) const { return Tokens == other.Tokens; }
};

// A formula text that cannot be parsed. The message names the problem and its position.
class EFormulaError : public EPlatformError {
public:
    EFormulaError(const std::string& message, size_t position);
    // 0-based character offset in the formula text where the problem was found.
    size_t Position() const { return pos_; }

private:
    size_t pos_;
};

// Parses a formula text (with or without the leading "="). Sheet-qualified references are
// resolved against the captions (position = sheet index): quoted captions ('My sheet'!A1) and
// unquoted ones, where the longest known caption that the text starts with wins, so that
// captions with "-", all digits or Chinese letters work without quotes; "First:Last!A1" names
// a span of sheets. An unknown sheet or a syntax error raises EFormulaError. An unknown
// function name is kept and evaluates to #NAME?.
TFormula ParseFormula(std::string_view text, const std::vector<std::string>& sheetCaptions);

// The formula text without the leading "=", references named by caption (quoted where the
// caption needs it). A formula whose tokens do not form a whole expression raises
// EFormulaError.
std::string PrintFormula(const TFormula& formula, const std::vector<std::string>& sheetCaptions);

// True when the caption must be quoted in a reference ("2024", "a-b", "my sheet").
bool CaptionNeedsQuotes(std::string_view caption);

} // namespace vexa::sheet
