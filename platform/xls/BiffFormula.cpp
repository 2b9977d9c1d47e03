// Reading and writing of BIFF8 formula token arrays.
#include "platform/xls/BiffFormula.h"

#include "platform/spreadsheet/FunctionTable.h"
#include "platform/xls/BiffStrings.h"
#include "platform/xls/XlsError.h"

#include <cmath>
#include <optional>

namespace vexa::xls {

namespace {

// Token numbers (reference tokens in their reference class).
namespace ptg {
// Converts BIFF8 token bytes to a list of TPtg and back. ReadFormula first reads the token bytes
// one by one, noting which tokens have data behind the token array, and then reads that data in
// the same order; WriteFormula fills one buffer for tokens and one for that data in a single pass.
// Both directions share the token numbers and the rule that class 0 means the usual class of a
// kind. A round trip keeps the meaning but not always the bytes: jumps, spaces and memory tokens
// disappear, and some tokens come back in another form.
constexpr std::uint8_t Exp = 0x01;
constexpr std::uint8_t Tbl = 0x02;
// The binary operators take 0x03 to 0x11 in the order of TPtgKind, Add to Range, so conversion is
// plain arithmetic; a change in the enum's order would break it.
constexpr std::uint8_t FirstBinary = 0x03;
// Plus, Minus, Percent and Paren take 0x12 to 0x15, again in enum order.
constexpr std::uint8_t FirstUnary = 0x12;
constexpr std::uint8_t MissArg = 0x16;
constexpr std::uint8_t Str = 0x17;
constexpr std::uint8_t Attr = 0x19;
constexpr std::uint8_t Err = 0x1C;
constexpr std::uint8_t Bool = 0x1D;
constexpr std::uint8_t Int = 0x1E;
constexpr std::uint8_t Num = 0x1F;
// From here on a token id carries class bits (mask 0x60). The numbers listed are those with class
// 0x20; a Ref, for example, can appear as 0x24, 0x44 or 0x64.
constexpr std::uint8_t Array = 0x20;
constexpr std::uint8_t Func = 0x21;
constexpr std::uint8_t FuncVar = 0x22;
constexpr std::uint8_t Name = 0x23;
constexpr std::uint8_t Ref = 0x24;
constexpr std::uint8_t Area = 0x25;
constexpr std::uint8_t MemArea = 0x26;
constexpr std::uint8_t MemErr = 0x27;
constexpr std::uint8_t MemNoMem = 0x28;
constexpr std::uint8_t MemFunc = 0x29;
constexpr std::uint8_t RefErr = 0x2A;
constexpr std::uint8_t AreaErr = 0x2B;
constexpr std::uint8_t RefN = 0x2C;
constexpr std::uint8_t AreaN = 0x2D;
constexpr std::uint8_t MemAreaN = 0x2E;
constexpr std::uint8_t MemNoMemN = 0x2F;
constexpr std::uint8_t NameX = 0x39;
constexpr std::uint8_t Ref3d = 0x3A;
constexpr std::uint8_t Area3d = 0x3B;
constexpr std::uint8_t RefErr3d = 0x3C;
constexpr std::uint8_t AreaErr3d = 0x3D;
} // namespace ptg

constexpr std::uint8_t AttrChoose = 0x04;
constexpr std::uint8_t AttrSum = 0x10;
// The column field of a reference holds the column in its low byte and the two relative flags, for
// row and column alike, in its top bits.
constexpr std::uint16_t ColRelative = 0x4000;
constexpr std::uint16_t RowRelative = 0x8000;

// The tag byte in front of each element of a constant array.
enum TArrayElement : std::uint8_t {
    ArrayEmpty = 0x00,
    ArrayNumber = 0x01,
    ArrayString = 0x02,
    ArrayBool = 0x04,
    ArrayError = 0x10,
};

// For example, the field 0xC003 is column 3 with row and column both relative.
TPtgCell CellFromFields(std::uint16_t row, std::uint16_t colField) {
    return {row, static_cast<std::uint16_t>(colField & 0x00FF), (colField & RowRelative) != 0,
            (colField & ColRelative) != 0};
}

// A shared-formula cell: relative parts are offsets from the cell that uses the formula.
TPtgCell RelativeCellFromFields(std::uint16_t row, std::uint16_t colField, TFormulaBase base) {
    TPtgCell cell = CellFromFields(row, colField);
    // The stored row is a signed 16-bit offset: 0xFFFE in a formula used at row 10 means row 8.
    // The cast back wraps at the sheet's edge, so offset -1 from row 0 is row 65535.
    if (cell.RowRelative)
        cell.Row = static_cast<std::uint16_t>(base.Row + static_cast<std::int16_t>(row));
    // The column offset is a signed byte and wraps at 256 columns: 0xFF used at column 0 gives
    // column 255.
    if (cell.ColRelative)
        cell.Col = static_cast<std::uint8_t>(base.Col + static_cast<std::int8_t>(colField & 0xFF));
    return cell;
}

// The inverse of CellFromFields: column 3 with both parts relative gives 0xC003.
std::uint16_t ColField(const TPtgCell& cell) {
    return static_cast<std::uint16_t>(cell.Col | (cell.ColRelative ? ColRelative : 0) |
                                      (cell.RowRelative ? RowRelative : 0));
}

TPtg Operand(TPtgKind kind) {
    TPtg token;
    token.Kind = kind;
    return token;
}

TPtg FunctionCall(std::uint16_t index, std::uint8_t argc) {
    TPtg token = Operand(TPtgKind::Function);
    token.Index = index;
    token.Argc = argc;
    return token;
}

// The class a token of this kind usually has, which a Ptg leaves at 0.
std::uint8_t UsualClass(TPtgKind kind) {
    switch (kind) {
    case TPtgKind::Function:
        return ptgclass::Value;
    case TPtgKind::Array:
        return ptgclass::Array;
    default:
        return ptgclass::Reference;
    }
}

// The class bits to write for a token.
std::uint8_t ClassOf(const TPtg& token) {
    // Real class bits are never 0, so 0 is free to stand for the usual class.
    return token.Cls ? token.Cls : UsualClass(token.Kind);
}

// Reads the token that starts with id; returns false for tokens that carry no meaning for us.
bool ReadTokenBody(TBiffCursor& in, std::uint8_t id, TFormulaBase base, TPtg& token,
                   std::vector<std::size_t>& arrays, std::vector<std::size_t>& memAreas,
                   std::size_t position) {
    // For example, 0x05 - 0x03 = 2, which is Mul.
    if (id >= ptg::FirstBinary && id < ptg::FirstUnary) {
        token = Operand(static_cast<TPtgKind>(id - ptg::FirstBinary));
        return true;
    }
    if (id >= ptg::FirstUnary && id < ptg::MissArg) {
        token =
            Operand(static_cast<TPtgKind>(static_cast<int>(TPtgKind::Plus) + id - ptg::FirstUnary));
        return true;
    }
    switch (id) {
    case ptg::Exp:
    case ptg::Tbl:
        // Both tokens hold only the anchor cell, as a plain row and column without relative flags.
        // They share one kind, so a Tbl is written back as an Exp.
        token = Operand(TPtgKind::Shared);
        token.First.Row = in.U16();
        token.First.Col = in.U16();
        return true;
    case ptg::MissArg:
        token = Operand(TPtgKind::Missing);
        return true;
    case ptg::Str:
        token = Operand(TPtgKind::String);
        token.Text = ReadShortUnicodeString(in);
        return true;
    case ptg::Attr: {
        std::uint8_t type = in.U8();
        std::uint16_t data = in.U16();
        // A CHOOSE jump table follows, with one two-byte offset more than data says: data 3 means
        // 8 bytes. Left unread, the offsets would be taken for tokens.
        if (type & AttrChoose)
            in.Skip((static_cast<std::size_t>(data) + 1) * 2);
        // A short form of SUM with one argument. It becomes an ordinary call of function 4, so
        // users of the list need not know the short form.
        if (type & AttrSum) {
            token = FunctionCall(4, 1);
            return true;
        }
        // The remaining attributes are dropped, but their fields have been read, so the next token
        // starts at the right byte.
        return false;
    }
    case ptg::Err:
        token = Operand(TPtgKind::Error);
        token.Code = in.U8();
        return true;
    case ptg::Bool:
        token = Operand(TPtgKind::Bool);
        token.Code = in.U8() != 0;
        return true;
    case ptg::Int:
        token = Operand(TPtgKind::Number);
        // Int and Num both become Number; WriteToken chooses the form again from the value alone.
        token.Number = in.U16();
        return true;
    case ptg::Num:
        token = Operand(TPtgKind::Number);
        token.Number = in.F64();
        return true;
    default:
        break;
    }
    // Ids below 0x20 that matched no case above end here as well, before the folding below could
    // mistake them for a class-bearing token.
    in.Check(id >= 0x20 && id < 0x80, "unknown formula token");
    // Folds the three classes onto the listed numbers: 0x44 and 0x64 both become 0x24, a Ref.
    // ReadToken takes the class from the original id.
    switch ((id & 0x1F) | 0x20) {
    case ptg::Array:
        // The token itself holds only seven filler bytes. Its values follow the whole token array,
        // so the position is noted for ReadFormula to fill in later.
        in.Skip(7);
        token = Operand(TPtgKind::Array);
        arrays.push_back(position);
        return true;
    case ptg::Func: {
        std::uint16_t index = in.U16();
        std::optional<std::uint16_t> function = sheet::FindFunctionByExcelId(index);
        // This token stores no argument count, so the count must come from the function table; a
        // function that is missing there or takes a varying number cannot be read.
        in.Check(function &&
                     sheet::FunctionAt(*function).MinArgs == sheet::FunctionAt(*function).MaxArgs,
                 "unknown function in a formula");
        token = FunctionCall(index, sheet::FunctionAt(*function).MinArgs);
        return true;
    }
    case ptg::FuncVar: {
        // The count precedes the index, so it is read in a statement of its own. The top bit of
        // each field is no part of the number and is masked off.
        std::uint8_t argc = in.U8() & 0x7F;
        token = FunctionCall(in.U16() & 0x7FFF, argc);
        return true;
    }
    case ptg::Name:
        token = Operand(TPtgKind::Name);
        token.Index = in.U16();
        in.Skip(2);
        return true;
    case ptg::Ref:
    case ptg::RefN: {
        bool relative = ((id & 0x1F) | 0x20) == ptg::RefN;
        std::uint16_t row = in.U16();
        std::uint16_t col = in.U16();
        token = Operand(TPtgKind::Ref);
        token.First = relative ? RelativeCellFromFields(row, col, base) : CellFromFields(row, col);
        return true;
    }
    case ptg::Area:
    case ptg::AreaN: {
        bool relative = ((id & 0x1F) | 0x20) == ptg::AreaN;
        // Both rows come before both columns. Declarators are evaluated from left to right, which
        // keeps the reads in file order; reads placed in the arguments of one call would have no
        // fixed order.
        std::uint16_t r1 = in.U16(), r2 = in.U16(), c1 = in.U16(), c2 = in.U16();
        token = Operand(TPtgKind::Area);
        token.First = relative ? RelativeCellFromFields(r1, c1, base) : CellFromFields(r1, c1);
        token.Last = relative ? RelativeCellFromFields(r2, c2, base) : CellFromFields(r2, c2);
        return true;
    }
    case ptg::MemArea:
        // Dropped, but its list of rectangles still follows the token array, so the position is
        // noted to let ReadFormula skip the list.
        in.Skip(6);
        memAreas.push_back(position);
        return false;
    case ptg::MemErr:
    case ptg::MemNoMem:
        // The same size as MemArea, but with no list behind the token array, so no position is
        // noted.
        in.Skip(6);
        return false;
    case ptg::MemFunc:
    case ptg::MemAreaN:
    case ptg::MemNoMemN:
        in.Skip(2);
        return false;
    case ptg::RefErr:
        // The old address is not kept; WriteToken puts zeros in its place.
        in.Skip(4);
        token = Operand(TPtgKind::RefError);
        return true;
    case ptg::AreaErr:
        in.Skip(8);
        token = Operand(TPtgKind::AreaError);
        return true;
    case ptg::NameX:
        token = Operand(TPtgKind::ExternName);
        token.Ixti = in.U16();
        token.Index = in.U16();
        in.Skip(2);
        return true;
    case ptg::Ref3d: {
        token = Operand(TPtgKind::Ref);
        token.Is3d = true;
        token.Ixti = in.U16();
        std::uint16_t row = in.U16();
        // References with a sheet are taken as stored; the base cell is not applied to them.
        token.First = CellFromFields(row, in.U16());
        return true;
    }
    case ptg::Area3d: {
        token = Operand(TPtgKind::Area);
        token.Is3d = true;
        token.Ixti = in.U16();
        std::uint16_t r1 = in.U16(), r2 = in.U16(), c1 = in.U16(), c2 = in.U16();
        token.First = CellFromFields(r1, c1);
        token.Last = CellFromFields(r2, c2);
        return true;
    }
    case ptg::RefErr3d:
        token = Operand(TPtgKind::RefError);
        token.Is3d = true;
        token.Ixti = in.U16();
        in.Skip(4);
        return true;
    case ptg::AreaErr3d:
        token = Operand(TPtgKind::AreaError);
        token.Is3d = true;
        token.Ixti = in.U16();
        in.Skip(8);
        return true;
    default:
        in.Check(false, "unknown formula token");
        return false;
    }
}

// Apart from text, each element takes nine bytes, the tag and eight more, so the shorter values
// skip their filler.
TArrayValue ReadArrayValue(TBiffCursor& in) {
    switch (in.U8()) {
    case ArrayEmpty:
        in.Skip(8);
        return TArrayEmpty{};
    case ArrayNumber:
        return in.F64();
    case ArrayString:
        return ReadUnicodeString(in);
    case ArrayBool: {
        bool value = in.U8() != 0;
        in.Skip(7);
        return value;
    }
    case ArrayError: {
        TArrayError error{in.U8()};
        in.Skip(7);
        return error;
    }
    default:
        in.Check(false, "unknown value in a constant array");
        return TArrayEmpty{};
    }
}

void ReadArray(TBiffCursor& in, TPtg& token) {
    // Both counts are stored less one: a byte of 0 is one column and 255 is 256 columns. With at
    // most 65536 rows the product below stays under 2^25 and cannot overflow.
    std::size_t cols = in.U8() + 1u;
    std::size_t rows = in.U16() + 1u;
    // The smallest element takes four bytes: refuse counts the record cannot hold.
    in.Check(rows * cols <= in.Remaining() / 4, "a constant array is larger than its record");
    token.Array.assign(rows, std::vector<TArrayValue>());
    for (auto& row : token.Array) {
        row.reserve(cols);
        for (std::size_t c = 0; c < cols; ++c)
            row.push_back(ReadArrayValue(in));
    }
}

// Must match ReadArrayValue byte for byte, filler included, because an element's length is not
// stored.
void WriteArrayValue(TBiffBuffer& out, const TArrayValue& value) {
    if (const double* number = std::get_if<double>(&value)) {
        out.U8(ArrayNumber);
        out.F64(*number);
    } else if (const std::string* text = std::get_if<std::string>(&value)) {
        out.U8(ArrayString);
        WriteUnicodeString(out, *text);
    } else if (const bool* flag = std::get_if<bool>(&value)) {
        out.U8(ArrayBool);
        out.U8(*flag);
        out.Zeros(7);
    } else if (const TArrayError* error = std::get_if<TArrayError>(&value)) {
        out.U8(ArrayError);
        out.U8(error->Code);
        out.Zeros(7);
    } else {
        out.U8(ArrayEmpty);
        out.Zeros(8);
    }
}

void WriteArray(TBiffBuffer& out, const TPtg& token) {
    std::size_t rows = token.Array.size();
    // The first row sets the width; the test for no rows keeps front() from being called on an
    // empty array.
    std::size_t cols = rows ? token.Array.front().size() : 0;
    // Checked before the counts are reduced by one and narrowed: 256 columns become 255 and still
    // fit a byte, while 0 would wrap round to 255.
    if (rows == 0 || cols == 0 || cols > 256 || rows > 65536)
        throw EXlsError("a constant array has a size the format cannot hold");
    out.U8(static_cast<std::uint8_t>(cols - 1));
    out.U16(static_cast<std::uint16_t>(rows - 1));
    for (const auto& row : token.Array) {
        // The format does not mark where a row ends, so a short row would shift all the values
        // after it.
        if (row.size() != cols)
            throw EXlsError("a constant array has rows of different lengths");
        for (const TArrayValue& value : row)
            WriteArrayValue(out, value);
    }
}

// Reads one token; returns false for tokens that carry no meaning for us.
bool ReadToken(TBiffCursor& in, TFormulaBase base, TPtg& token, std::vector<std::size_t>& arrays,
               std::vector<std::size_t>& memAreas, std::size_t position) {
    std::uint8_t id = in.U8();
    bool meaningful = ReadTokenBody(in, id, base, token, arrays, memAreas, position);
    // Operators and plain constants have ids below 0x20 and no class. The SUM short form stays at
    // 0 too and so gets the usual class of a function.
    if (meaningful && id >= ptg::Array) {
        std::uint8_t cls = id & 0x60;
        // The usual class is stored as 0, so tokens that mean the same compare equal: 0x24 gives a
        // Ref with 0, 0x44 one with 0x40, and a function read from 0x41 has 0.
        token.Cls = cls == UsualClass(token.Kind) ? 0 : cls;
    }
    return meaningful;
}

// A token id of a class-bearing token: its base number (in the reference class) with the
// token's class bits.
std::uint8_t Classed(std::uint8_t base, const TPtg& token) {
    // For example, Func 0x21 in the value class becomes 0x01 | 0x40 = 0x41.
    return static_cast<std::uint8_t>((base & 0x1F) | ClassOf(token));
}

void WriteToken(TBiffBuffer& out, TBiffBuffer& extra, const TPtg& token) {
    switch (token.Kind) {
    case TPtgKind::Missing:
        out.U8(ptg::MissArg);
        break;
    case TPtgKind::Number:
        // Int holds whole numbers from 0 to 65535. Negative zero passes the range test but would
        // lose its sign, so it goes to Num, as do 1.5, -1 and NaN, which fails the comparisons.
        // The range is tested before the cast to 16 bits.
        if (token.Number >= 0 && token.Number <= 65535 &&
            std::floor(token.Number) == token.Number && !std::signbit(token.Number)) {
            out.U8(ptg::Int);
            out.U16(static_cast<std::uint16_t>(token.Number));
        } else {
            out.U8(ptg::Num);
            out.F64(token.Number);
        }
        break;
    case TPtgKind::String:
        out.U8(ptg::Str);
        WriteShortUnicodeString(out, token.Text);
        break;
    case TPtgKind::Bool:
        out.U8(ptg::Bool);
        out.U8(token.Code != 0);
        break;
    case TPtgKind::Error:
        out.U8(ptg::Err);
        out.U8(token.Code);
        break;
    case TPtgKind::Array:
        out.U8(Classed(ptg::Array, token));
        out.Zeros(7);
        // Values go to the second buffer in token order, the order in which ReadFormula hands them
        // back to their tokens.
        WriteArray(extra, token);
        break;
    case TPtgKind::Ref:
        out.U8(Classed(token.Is3d ? ptg::Ref3d : ptg::Ref, token));
        if (token.Is3d)
            out.U16(token.Ixti);
        out.U16(token.First.Row);
        out.U16(ColField(token.First));
        break;
    case TPtgKind::Area:
        out.U8(Classed(token.Is3d ? ptg::Area3d : ptg::Area, token));
        if (token.Is3d)
            out.U16(token.Ixti);
        // Both rows, then both columns, as ReadTokenBody expects them.
        out.U16(token.First.Row);
        out.U16(token.Last.Row);
        out.U16(ColField(token.First));
        out.U16(ColField(token.Last));
        break;
    case TPtgKind::RefError:
        out.U8(Classed(token.Is3d ? ptg::RefErr3d : ptg::RefErr, token));
        if (token.Is3d)
            out.U16(token.Ixti);
        out.Zeros(4);
        break;
    case TPtgKind::AreaError:
        out.U8(Classed(token.Is3d ? ptg::AreaErr3d : ptg::AreaErr, token));
        if (token.Is3d)
            out.U16(token.Ixti);
        out.Zeros(8);
        break;
    case TPtgKind::Name:
        out.U8(Classed(ptg::Name, token));
        out.U16(token.Index);
        out.U16(0);
        break;
    case TPtgKind::ExternName:
        out.U8(Classed(ptg::NameX, token));
        out.U16(token.Ixti);
        out.U16(token.Index);
        out.U16(0);
        break;
    case TPtgKind::Function: {
        std::optional<std::uint16_t> function = sheet::FindFunctionByExcelId(token.Index);
        bool fixed = function &&
                     sheet::FunctionAt(*function).MinArgs == sheet::FunctionAt(*function).MaxArgs;
        // Func has no room for a count, so it is used only when the reader would find the same
        // count in the table. Unknown functions, those with a varying count and calls whose count
        // differs take FuncVar, which stores it.
        if (fixed && token.Argc == sheet::FunctionAt(*function).MinArgs) {
            out.U8(Classed(ptg::Func, token));
            out.U16(token.Index);
        } else {
            out.U8(Classed(ptg::FuncVar, token));
            out.U8(token.Argc);
            out.U16(token.Index);
        }
        break;
    }
    case TPtgKind::Shared:
        out.U8(ptg::Exp);
        out.U16(token.First.Row);
        out.U16(token.First.Col);
        break;
    default:
        // Only operators are left here, since each operand kind has its own case; a new operand
        // kind needs one too, or it would be written as a unary operator. Mul (2) gives 0x05, and
        // Minus, one after Plus, gives 0x13.
        if (IsBinaryOperator(token.Kind))
            out.U8(static_cast<std::uint8_t>(ptg::FirstBinary + static_cast<int>(token.Kind)));
        else
            out.U8(static_cast<std::uint8_t>(ptg::FirstUnary + static_cast<int>(token.Kind) -
                                             static_cast<int>(TPtgKind::Plus)));
        break;
    }
}

} // namespace

bool IsBinaryOperator(TPtgKind kind) {
    // Relies on the binary operators standing first in the enum, with Range as the last of them.
    return kind <= TPtgKind::Range;
}

bool IsUnaryOperator(TPtgKind kind) {
    return kind >= TPtgKind::Plus && kind <= TPtgKind::Paren;
}

std::vector<TPtg> ReadFormula(TBiffCursor& cursor, std::size_t cce, TFormulaBase base) {
    // A cursor over just the cce token bytes: a token cut short fails there instead of reading on
    // into the extra data, where the outer cursor now stands.
    TBiffCursor in(cursor.Bytes(cce), cursor.RecordType());
    std::vector<TPtg> tokens;
    std::vector<std::size_t> arrays, memAreas;
    while (in.Remaining() > 0) {
        TPtg token;
        // The position passed is the index this token gets if it is kept. A dropped memory token
        // thus notes the index of the next token kept.
        if (ReadToken(in, base, token, arrays, memAreas, tokens.size()))
            tokens.push_back(std::move(token));
    }
    // Extra data follows in token order: constant arrays and the area lists of memory tokens.
    // A memory token and the array after it share a position, the memory token coming first.
    std::size_t nextArray = 0, nextMem = 0;
    while (nextArray < arrays.size() || nextMem < memAreas.size()) {
        // Merges the two ascending lists. With arrays {2} and memAreas {0, 2} the order is memory,
        // memory, array, the strict comparison giving way to memory at 2.
        bool arrayFirst = nextMem == memAreas.size() ||
                          (nextArray < arrays.size() && arrays[nextArray] < memAreas[nextMem]);
        if (arrayFirst) {
            ReadArray(cursor, tokens[arrays[nextArray++]]);
        } else {
            // A count and then eight bytes for each rectangle: a count of 3 skips 24 bytes.
            cursor.Skip(static_cast<std::size_t>(cursor.U16()) * 8);
            ++nextMem;
        }
    }
    return tokens;
}

void WriteFormula(const std::vector<TPtg>& ptgs, std::string& tokens, std::string& extra) {
    TBiffBuffer out, trailing;
    for (const TPtg& token : ptgs)
        WriteToken(out, trailing, token);
    // The results are handed over only after each token has been written, so an exception leaves
    // the caller's strings as they were.
    tokens = std::move(out.Data());
    extra = std::move(trailing.Data());
}

} // namespace vexa::xls
