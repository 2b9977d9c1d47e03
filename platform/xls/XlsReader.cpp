// The record-to-model reader of Excel 97-2003 workbooks: one function per record type, called
// through one dispatch table, filling a new workbook.
#include "platform/xls/Xls.h"

#include "platform/rtl/FileIO.h"
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Style.h"
#include "platform/xls/BiffConstants.h"
#include "platform/xls/BiffNumbers.h"
#include "platform/xls/BiffStrings.h"
#include "platform/xls/BiffStyles.h"
#include "platform/xls/OleContainer.h"
#include "platform/xls/XlsError.h"
#include "platform/xls/XlsFormulas.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <optional>

namespace vexa::xls {

namespace {

// Cells the model keeps in dense rows: a file may make it allocate this many cell slots, and
// eight more per byte of workbook stream, which no real file comes near.
constexpr std::size_t BaseCellSlots = 1 << 20;
constexpr std::size_t CellSlotsPerByte = 8;

// A formula cell waiting for the record that completes it.
struct TFormulaCell {
    int Col = 0;
    int Row = 0;
    std::uint32_t Style = 0;
    std::optional<sheet::TFormula> Formula;
    sheet::TCellValue Cached;
    std::optional<TPtgCell> SharedAnchor; // the cell belongs to a shared or array formula
    bool Undecodable = false;             // its tokens could not be read: an error value
};

// What a formula cell whose tokens cannot be decoded shows: like a function the program does
// not know, and the rest of the workbook still loads.
const sheet::TCellValue UndecodableFormula = sheet::TCellValue::FromError(sheet::TErrorCode::Name);

// A shared formula: its tokens, read again for each cell that uses it.
struct TSharedFormula {
    std::string Bytes; // token bytes followed by their extra data
    std::size_t Cce = 0;
};

// An array formula: its rectangle and tokens, stored once the sheet is read.
struct TArrayFormula {
    sheet::TRect Range;
    TSharedFormula Tokens;
};

// A NAME record whose formula waits for the NAME records after it (it may use them).
struct TPendingName {
    std::string Name;
    int Scope = sheet::GlobalScope;
    std::string Bytes;
    std::size_t Cce = 0;
};

struct TBoundSheet {
    std::string Name;
    std::uint32_t Offset = 0;
    std::uint8_t Visibility = 0;
    std::uint8_t Type = 0;
    int ModelIndex = -1; // -1: not a worksheet
};

struct TXti {
    std::uint16_t SupBook = 0;
    std::int16_t First = 0;
    std::int16_t Last = 0;
};

struct TSupBook {
    bool Self = false;
    std::vector<std::string> ExternNames;
};

// Everything the records of one file tell the records after them.
struct TReadState {
    TReadState(sheet::TWorkbook& workbook, std::size_t streamSize)
        : Book(workbook), CellSlotBudget(BaseCellSlots + CellSlotsPerByte * streamSize) {}

    sheet::TWorkbook& Book;
    // workbook globals
    std::vector<std::string> Sst;
    std::vector<TBiffFont> Fonts;
    std::map<std::uint16_t, std::string> Formats;
    std::vector<TBiffXf> Xfs;
    std::vector<std::optional<std::uint32_t>> StyleOfXf;
    TPalette Palette = DefaultPalette();
    std::vector<TBoundSheet> Sheets;
    std::vector<TSupBook> SupBooks;
    std::vector<TXti> Xtis;
    TFormulaLinks Links;
    std::vector<TPendingName> PendingNames;
    std::uint16_t ActiveSheet = 0;
    // the worksheet being read; null while reading the globals
    sheet::TSheet* Sheet = nullptr;
    std::map<std::pair<int, int>, TSharedFormula> SharedFormulas; // by anchor (row, col)
    std::map<std::pair<int, int>, TArrayFormula> ArrayFormulas;   // by anchor (row, col)
    std::vector<TFormulaCell> WaitingForShared;
    std::optional<TFormulaCell> WaitingForString;
    std::vector<std::uint16_t> RowWidths; // cell slots per row of the current sheet
    std::size_t CellSlotBudget;
};

// --- helpers ---------------------------------------------------------------------------------

// Calls into the model with what a file gave; the model's refusals become file errors.
template <typename Call> void IntoModel(const char* what, Call call) {
    try {
        call();
    } catch (const EXlsError&) {
        throw;
    } catch (const std::exception& e) {
        throw EXlsError(std::string(what) + ": " + e.what());
    }
}

sheet::TSheet& CurrentSheet(TReadState& state) {
    assert(state.sheet && "sheet records are dispatched inside worksheets only");
    return *state.Sheet;
}

// The model's palette index of a file's colour index: the model keeps the file's palette, so
// indexes 8-63 map one to one; the fixed colours 0-7 map to the nearest palette colour.
std::uint8_t ModelColor(const TReadState& state, std::uint16_t fileIndex) {
    if (fileIndex >= FirstPaletteIndex + PaletteSize)
        return sheet::AutomaticColor;
    if (fileIndex >= FirstPaletteIndex)
        return static_cast<std::uint8_t>(fileIndex - FirstPaletteIndex);
    std::uint32_t rgb = DefaultPalette()[fileIndex];
    auto distance = [rgb](std::uint32_t other) {
        auto channel = [](std::uint32_t c, int shift) {
            return static_cast<int>((c >> shift) & 0xFF);
        };
        int dr = channel(rgb, 16) - channel(other, 16), dg = channel(rgb, 8) - channel(other, 8),
            db = channel(rgb, 0) - channel(other, 0);
        return dr * dr + dg * dg + db * db;
    };
    // The fixed colour at its own place in the file's palette when it is still there.
    if (state.Palette[fileIndex] == rgb)
        return static_cast<std::uint8_t>(fileIndex);
    std::size_t best = 0;
    for (std::size_t i = 1; i < state.Palette.size(); ++i)
        if (distance(state.Palette[i]) < distance(state.Palette[best]))
            best = i;
    return static_cast<std::uint8_t>(best);
}

// A number format the file spells out: the model keeps only what its index does not say.
void ModelFormat(const std::string& code, sheet::TStyle& style) {
    if (code == "General" || code == "GENERAL")
        style.FormatIndex = 0;
    else if (code != BuiltInFormat(style.FormatIndex) &&
             code != sheet::BuiltinFormatString(style.FormatIndex))
        style.FormatString = code;
}

const TBiffFont* FontOfXf(const TReadState& state, const TBiffXf& xf) {
    // Font index 4 does not exist: the fifth FONT record is index 5.
    std::size_t position = xf.Font < 4 ? xf.Font : xf.Font - 1u;
    return position < state.Fonts.size() ? &state.Fonts[position] : nullptr;
}

sheet::TStyle StyleOfXf(const TReadState& state, const TBiffXf& xf) {
    sheet::TStyle style;
    style.Locked = xf.Locked;
    style.HideFormula = xf.Hidden;
    style.FormatIndex = xf.Format;
    if (auto format = state.Formats.find(xf.Format); format != state.Formats.end())
        ModelFormat(format->second, style);
    if (const TBiffFont* font = FontOfXf(state, xf)) {
        if (font->Name != state.Book.DefaultFontName())
            style.FontName = font->Name;
        if (font->Height != state.Book.DefaultFontHeight())
            style.FontHeight = font->Height;
        style.Bold = font->Weight >= BoldWeight;
        style.Italic = font->Italic;
        style.Underline = font->Underline != 0;
        style.StrikeOut = font->Strikeout;
        style.FontColor = ModelColor(state, font->Color);
    }
    style.HAlign = static_cast<sheet::THorzAlign>(std::min<std::uint8_t>(xf.Horizontal, 6));
    style.VAlign = static_cast<sheet::TVertAlign>(std::min<std::uint8_t>(xf.Vertical, 3));
    style.WrapText = xf.Wrap;
    style.Indent = xf.Indent;
    sheet::TBorder* edges[] = {&style.Left, &style.Right, &style.Top, &style.Bottom};
    for (int side = 0; side < 4; ++side) {
        edges[side]->Style =
            static_cast<sheet::TBorderStyle>(std::min<std::uint8_t>(xf.BorderStyle[side], 13));
        edges[side]->Color = edges[side]->Style == sheet::TBorderStyle::None
                                 ? sheet::AutomaticColor
                                 : ModelColor(state, xf.BorderColor[side]);
    }
    if (xf.Pattern != PatternNone)
        style.BackgroundColor = ModelColor(state, xf.PatternColor);
    return style;
}

// The model style of a cell's XF index, interned once per XF.
std::uint32_t CellStyle(TReadState& state, std::uint16_t xfIndex) {
    if (xfIndex >= state.Xfs.size())
        return 0;
    std::optional<std::uint32_t>& cached = state.StyleOfXf[xfIndex];
    if (!cached)
        cached = state.Book.Styles().Intern(StyleOfXf(state, state.Xfs[xfIndex]));
    return *cached;
}

// Checks a cell position and counts the slots the model will keep for it.
void ClaimCell(TReadState& state, TBiffCursor& in, int col, int row) {
    in.Check(col < sheet::MaxColumns, "a cell lies beyond the last column");
    if (state.RowWidths.size() <= static_cast<std::size_t>(row))
        state.RowWidths.resize(row + 1, 0);
    std::uint16_t& width = state.RowWidths[row];
    if (col >= width) {
        std::size_t added = col + 1u - width;
        in.Check(added <= state.CellSlotBudget, "the file spreads more cells than it can hold");
        state.CellSlotBudget -= added;
        width = static_cast<std::uint16_t>(col + 1);
    }
}

void StoreValue(TReadState& state, TBiffCursor& in, int col, int row, std::uint16_t xf,
                const sheet::TCellValue& value) {
    sheet::TSheet& sheet = CurrentSheet(state);
    ClaimCell(state, in, col, row);
    if (!value.IsEmpty())
        sheet.SetValue(col, row, value);
    if (std::uint32_t style = CellStyle(state, xf))
        sheet.SetStyleIndex(col, row, style);
}

void StoreFormula(TReadState& state, TFormulaCell cell) {
    if (cell.Undecodable)
        state.Sheet->SetValue(cell.Col, cell.Row, UndecodableFormula);
    else if (cell.Formula)
        state.Sheet->SetFormula(cell.Col, cell.Row, std::move(*cell.Formula), cell.Cached);
    else if (!cell.Cached.IsEmpty())
        state.Sheet->SetValue(cell.Col, cell.Row, cell.Cached);
    if (cell.Style)
        state.Sheet->SetStyleIndex(cell.Col, cell.Row, cell.Style);
}

// A formula cell is complete: stored now, or kept until its shared formula is known.
void CompleteFormula(TReadState& state, TFormulaCell cell) {
    if (cell.SharedAnchor) {
        StoreFormula(state, cell); // its value until the shared formula turns up
        state.WaitingForShared.push_back(std::move(cell));
    } else {
        StoreFormula(state, std::move(cell));
    }
}

std::optional<sheet::TFormula> SharedFormulaAt(const TReadState& state, const TFormulaCell& cell) {
    auto shared = state.SharedFormulas.find({cell.SharedAnchor->Row, cell.SharedAnchor->Col});
    if (shared == state.SharedFormulas.end())
        return std::nullopt; // an array formula or a table: the cached values stand
    TBiffCursor in(shared->second.Bytes, rt::SharedFormula);
    TFormulaBase base{static_cast<std::uint16_t>(cell.Row), static_cast<std::uint16_t>(cell.Col)};
    return ToModelFormula(ReadFormula(in, shared->second.Cce, base), state.Links,
                          state.Sheet->Index());
}

sheet::TCellValue ErrorValue(std::uint8_t code) {
    return sheet::TCellValue::FromError(ModelError(code));
}

struct TCellHeader {
    int Row, Col;
    std::uint16_t Xf;
};

TCellHeader ReadCellHeader(TBiffCursor& in) {
    TCellHeader header;
    header.Row = in.U16();
    header.Col = in.U16();
    header.Xf = in.U16();
    return header;
}

// --- workbook globals ----------------------------------------------------------------------

void ReadBoundSheet(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TBoundSheet entry;
    entry.Offset = in.U32();
    entry.Visibility = in.U8() & 0x03;
    entry.Type = in.U8();
    entry.Name = ReadShortUnicodeString(in);
    if (entry.Type == WorksheetType) {
        in.Check(!entry.Name.empty(), "a sheet has no name");
        IntoModel("sheet name", [&] {
            sheet::TSheet& sheet = state.Book.AddSheet(entry.Name);
            sheet.SetVisibility(entry.Visibility == 0   ? sheet::TSheetVisibility::Visible
                                : entry.Visibility == 1 ? sheet::TSheetVisibility::Hidden
                                                        : sheet::TSheetVisibility::VeryHidden);
            entry.ModelIndex = sheet.Index();
        });
    }
    state.Sheets.push_back(std::move(entry));
}

void ReadSst(TReadState& state, const TBiffRecord& record) {
    state.Sst = ReadSharedStrings(record);
}

void ReadFont(TReadState& state, const TBiffRecord& record) {
    state.Fonts.push_back(ReadFont(record));
    if (state.Fonts.size() == 1)
        state.Book.SetDefaultFont(state.Fonts[0].Name, state.Fonts[0].Height);
}

void ReadFormat(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    std::uint16_t index = in.U16();
    state.Formats[index] = ReadUnicodeString(in);
}

void ReadXf(TReadState& state, const TBiffRecord& record) {
    state.Xfs.push_back(ReadXf(record));
    state.StyleOfXf.emplace_back();
}

void ReadPalette(TReadState& state, const TBiffRecord& record) {
    state.Palette = ReadPalette(record);
}

void ReadWindow1(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    in.Skip(10);
    state.ActiveSheet = in.U16();
}

void ReadSupBook(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    in.U16();
    state.SupBooks.push_back({in.U16() == SelfReference, {}});
}

void ReadExternName(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    in.Check(!state.SupBooks.empty(), "an external name before any SUPBOOK");
    in.Skip(6);
    state.SupBooks.back().ExternNames.push_back(ReadShortUnicodeString(in));
}

// The model sheets an EXTERNSHEET entry spans, or (-1, -1) when they are not all worksheets of
// this workbook; sheets of this workbook numbered below 0 were deleted (0xFFFE, 0xFFFF).
std::pair<int, int> SheetsOfXti(const TReadState& state, const TXti& xti) {
    bool thisBook = xti.SupBook < state.SupBooks.size() && state.SupBooks[xti.SupBook].Self;
    if (thisBook && (xti.First < 0 || xti.Last < 0))
        return {DeletedSheets, DeletedSheets};
    bool ownSheets = thisBook && xti.First >= 0 && xti.First <= xti.Last &&
                     static_cast<std::size_t>(xti.Last) < state.Sheets.size();
    if (!ownSheets)
        return {-1, -1};
    for (int s = xti.First; s <= xti.Last; ++s)
        if (state.Sheets[s].ModelIndex < 0)
            return {-1, -1};
    return {state.Sheets[xti.First].ModelIndex, state.Sheets[xti.Last].ModelIndex};
}

void ReadExternSheet(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    std::size_t count = in.U16();
    in.Check(count * 6 <= in.Remaining(), "more entries than the record holds");
    state.Links.SheetsOfXti.clear();
    state.Links.ExternNamesOfXti.clear();
    for (std::size_t i = 0; i < count; ++i) {
        TXti xti{in.U16(), in.I16(), in.I16()};
        state.Links.SheetsOfXti.push_back(SheetsOfXti(state, xti));
        state.Links.ExternNamesOfXti.push_back(xti.SupBook < state.SupBooks.size()
                                                   ? state.SupBooks[xti.SupBook].ExternNames
                                                   : std::vector<std::string>{});
    }
}

void ReadName(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    std::uint16_t flags = in.U16();
    in.U8();
    std::size_t length = in.U8();
    std::size_t cce = in.U16();
    in.Skip(2);
    std::size_t itab = in.U16();
    in.Skip(4); // four text lengths
    std::string name = ReadUnicodeCharacters(in, length);
    if (flags & NameBuiltIn)
        name = BuiltInNameText(name.empty() ? 0 : static_cast<std::uint8_t>(name[0]));
    // A name of a sheet that is no worksheet (a chart) belongs to no page the model has.
    int scope = sheet::GlobalScope;
    bool onWorksheet = true;
    if (itab != 0) {
        scope = itab <= state.Sheets.size() ? state.Sheets[itab - 1].ModelIndex : -1;
        onWorksheet = scope >= 0;
    }
    state.Links.Names.push_back({name, onWorksheet ? scope : -1});
    if ((flags & NameFunction) || !onWorksheet)
        return;
    in.Check(cce <= in.Remaining(), "the formula is longer than its record");
    state.PendingNames.push_back({name, scope, std::string(in.Bytes(in.Remaining())), cce});
}

// The model's name for a NAME record's formula: one rectangle of one sheet is a range name,
// a deleted reference a name that gives #REF!, anything else a formula; a formula that cannot
// be decoded gives #NAME? as such cells do.
void AddDefinedName(TReadState& state, const TPendingName& pending) {
    std::optional<sheet::TFormula> formula;
    try {
        TBiffCursor in(pending.Bytes, rt::Name);
        formula = ToModelFormula(ReadFormula(in, pending.Cce, {}), state.Links, pending.Scope);
    } catch (const EXlsError&) {
    }
    if (!formula) {
        formula.emplace();
        sheet::TToken error;
        error.Kind = sheet::TTokenKind::Error;
        error.Error = sheet::TErrorCode::Name;
        formula->Tokens.push_back(error);
    }
    sheet::TWorkbook& book = state.Book;
    if (book.FindScopedName(pending.Name, pending.Scope) >= 0)
        return; // the model keeps the first of two equal names of one scope
    const std::vector<sheet::TToken>& tokens = formula->Tokens;
    bool single =
        tokens.size() == 1 &&
        (tokens[0].Kind == sheet::TTokenKind::Ref || tokens[0].Kind == sheet::TTokenKind::Area) &&
        !tokens[0].Is3D();
    IntoModel("defined name", [&] {
        if (single && !tokens[0].Invalid && tokens[0].Sheet >= 0) {
            const sheet::TToken& t = tokens[0];
            const sheet::TCellRef& last = t.Kind == sheet::TTokenKind::Area ? t.Last : t.First;
            book.AddDefinedName(pending.Name, t.Sheet,
                                {std::min(t.First.Col, last.Col), std::min(t.First.Row, last.Row),
                                 std::max(t.First.Col, last.Col), std::max(t.First.Row, last.Row)},
                                pending.Scope);
        } else {
            book.AddDefinedFormula(pending.Name, std::move(*formula), pending.Scope);
        }
    });
}

void ReadProtect(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    bool locked = in.U16() != 0;
    if (state.Sheet)
        state.Sheet->SetProtected(locked);
    else
        state.Book.SetProtected(locked);
}

// --- worksheet -----------------------------------------------------------------------------

void ReadNumber(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TCellHeader cell = ReadCellHeader(in);
    StoreValue(state, in, cell.Col, cell.Row, cell.Xf, sheet::TCellValue::FromNumber(in.F64()));
}

void ReadRk(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TCellHeader cell = ReadCellHeader(in);
    StoreValue(state, in, cell.Col, cell.Row, cell.Xf,
               sheet::TCellValue::FromNumber(DecodeRk(in.U32())));
}

// MULRK and MULBLANK: a row, a first column, entries of a fixed size, a last column.
template <typename ReadEntry>
void ReadMultiple(TBiffCursor& in, std::size_t entrySize, ReadEntry readEntry) {
    int row = in.U16();
    int first = in.U16();
    in.Check(in.Remaining() >= 2 && (in.Remaining() - 2) % entrySize == 0,
             "entries do not fill the record");
    std::size_t count = (in.Remaining() - 2) / entrySize;
    for (std::size_t i = 0; i < count; ++i)
        readEntry(static_cast<int>(first + i), row);
    in.Check(in.U16() + 1u == first + count, "the last column does not match the entries");
}

void ReadMulRk(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    ReadMultiple(in, 6, [&](int col, int row) {
        std::uint16_t xf = in.U16();
        StoreValue(state, in, col, row, xf, sheet::TCellValue::FromNumber(DecodeRk(in.U32())));
    });
}

void ReadMulBlank(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    ReadMultiple(in, 2, [&](int col, int row) { StoreValue(state, in, col, row, in.U16(), {}); });
}

void ReadBlank(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TCellHeader cell = ReadCellHeader(in);
    StoreValue(state, in, cell.Col, cell.Row, cell.Xf, {});
}

void ReadLabelSst(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TCellHeader cell = ReadCellHeader(in);
    std::uint32_t index = in.U32();
    in.Check(index < state.Sst.size(), "a cell names a missing shared string");
    StoreValue(state, in, cell.Col, cell.Row, cell.Xf,
               sheet::TCellValue::FromString(state.Sst[index]));
}

void ReadLabel(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TCellHeader cell = ReadCellHeader(in);
    StoreValue(state, in, cell.Col, cell.Row, cell.Xf,
               sheet::TCellValue::FromString(ReadUnicodeString(in)));
}

void ReadBoolErr(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TCellHeader cell = ReadCellHeader(in);
    std::uint8_t value = in.U8();
    bool isError = in.U8() != 0;
    StoreValue(state, in, cell.Col, cell.Row, cell.Xf,
               isError ? ErrorValue(value) : sheet::TCellValue::FromBool(value != 0));
}

void ReadFormula(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TCellHeader header = ReadCellHeader(in);
    CurrentSheet(state);
    ClaimCell(state, in, header.Col, header.Row);
    TFormulaCell cell;
    cell.Col = header.Col;
    cell.Row = header.Row;
    cell.Style = CellStyle(state, header.Xf);
    std::string_view result = in.Bytes(8);
    bool isNumber = static_cast<std::uint8_t>(result[6]) != 0xFF ||
                    static_cast<std::uint8_t>(result[7]) != 0xFF;
    if (isNumber) {
        TBiffCursor number(result, rt::Formula);
        cell.Cached = sheet::TCellValue::FromNumber(number.F64());
    } else if (result[0] == 1) {
        cell.Cached = sheet::TCellValue::FromBool(result[2] != 0);
    } else if (result[0] == 2) {
        cell.Cached = ErrorValue(static_cast<std::uint8_t>(result[2]));
    } else if (result[0] == 3) {
        cell.Cached = sheet::TCellValue::FromString("");
    }
    in.Skip(2 + 4); // flags, chn
    try {
        std::size_t cce = in.U16();
        std::vector<TPtg> tokens = ReadFormula(
            in, cce,
            {static_cast<std::uint16_t>(header.Row), static_cast<std::uint16_t>(header.Col)});
        if (tokens.size() == 1 && tokens[0].Kind == TPtgKind::Shared)
            cell.SharedAnchor = tokens[0].First;
        else
            cell.Formula = ToModelFormula(tokens, state.Links, state.Sheet->Index());
    } catch (const EXlsError&) {
        cell.Undecodable = true;
    }
    if (!isNumber && result[0] == 0)
        state.WaitingForString = std::move(cell); // a STRING record brings the text
    else
        CompleteFormula(state, std::move(cell));
}

void ReadString(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    in.Check(state.WaitingForString.has_value(), "a string result without a formula");
    TFormulaCell cell = std::move(*state.WaitingForString);
    state.WaitingForString.reset();
    cell.Cached = sheet::TCellValue::FromString(ReadUnicodeString(in));
    CompleteFormula(state, std::move(cell));
}

void ReadSharedFormula(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    int firstRow = in.U16();
    in.U16();
    int firstCol = in.U8();
    in.Skip(3);
    TSharedFormula shared;
    shared.Cce = in.U16();
    in.Check(shared.Cce <= in.Remaining(), "the formula is longer than its record");
    shared.Bytes.assign(in.Bytes(in.Remaining()));
    state.SharedFormulas[{firstRow, firstCol}] = std::move(shared);
}

// ARRAY: the rectangle and tokens of an array formula, whose top-left cell's FORMULA record
// came just before.
void ReadArrayRecord(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    sheet::TRect range;
    range.Top = in.U16();
    range.Bottom = in.U16();
    range.Left = in.U8();
    range.Right = in.U8();
    in.Skip(2 + 4); // flags, chn
    TArrayFormula array;
    array.Range = range;
    array.Tokens.Cce = in.U16();
    in.Check(range.Top <= range.Bottom && range.Left <= range.Right,
             "an array formula covers no cells");
    in.Check(array.Tokens.Cce <= in.Remaining(), "the formula is longer than its record");
    array.Tokens.Bytes.assign(in.Bytes(in.Remaining()));
    state.ArrayFormulas[{range.Top, range.Left}] = std::move(array);
}

// Stores the array formulas of the sheet just read over the cached results of their cells;
// one that cannot be decoded, or overlaps another, leaves the cached results as values.
void StoreArrayFormulas(TReadState& state) {
    for (auto& [anchor, array] : state.ArrayFormulas) {
        try {
            TBiffCursor in(array.Tokens.Bytes, rt::Array);
            TFormulaBase base{static_cast<std::uint16_t>(anchor.first),
                              static_cast<std::uint16_t>(anchor.second)};
            std::optional<sheet::TFormula> formula = ToModelFormula(
                ReadFormula(in, array.Tokens.Cce, base), state.Links, state.Sheet->Index());
            if (formula)
                state.Sheet->SetArrayFormula(array.Range, std::move(*formula));
        } catch (const EXlsError&) {
        } catch (const std::logic_error&) {
            // an array over part of another one, or beyond the sheet
        }
    }
}

void ReadRow(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    sheet::TSheet& sheet = CurrentSheet(state);
    int row = in.U16();
    in.Skip(4);
    int height = in.U16() & 0x7FFF;
    in.Skip(4);
    std::uint32_t flags = in.U32();
    if (flags & RowCustomHeight)
        sheet.SetRowHeight(row, height);
    if (flags & RowHidden)
        sheet.SetRowHidden(row, true);
}

void ReadColInfo(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    sheet::TSheet& sheet = CurrentSheet(state);
    int first = in.U16();
    // Some writers end the last range one past the grid.
    int last = std::min<int>(in.U16(), sheet::MaxColumns - 1);
    int width = in.U16();
    in.U16();
    bool hidden = in.U16() & ColumnHidden;
    in.Check(first <= last, "a column range is empty or beyond the last column");
    for (int col = first; col <= last; ++col) {
        sheet.SetColumnWidth(col, width);
        if (hidden)
            sheet.SetColumnHidden(col, true);
    }
}

void ReadDefColWidth(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    CurrentSheet(state).SetDefaultColumnWidth(in.U16() * 256 + ColumnWidthPadding);
}

void ReadDefaultRowHeight(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    sheet::TSheet& sheet = CurrentSheet(state);
    in.U16();
    sheet.SetDefaultRowHeight(in.U16());
}

void ReadMergedCells(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    sheet::TSheet& sheet = CurrentSheet(state);
    std::size_t count = in.U16();
    in.Check(count * 8 <= in.Remaining(), "more ranges than the record holds");
    for (std::size_t i = 0; i < count; ++i) {
        sheet::TRect rect;
        rect.Top = in.U16();
        rect.Bottom = in.U16();
        rect.Left = in.U16();
        rect.Right = in.U16();
        in.Check(rect.Top <= rect.Bottom && rect.Left <= rect.Right &&
                     rect.Right < sheet::MaxColumns,
                 "a merged range is empty or beyond the last column");
        if (rect.Width() > 1 || rect.Height() > 1)
            IntoModel("merged cells", [&] { sheet.Merge(rect); });
    }
}

// --- dispatch ------------------------------------------------------------------------------

using TRecordReader = void (*)(TReadState&, const TBiffRecord&);

// Every record after FILEPASS is encrypted: read as it stands, it would give garbage.
[[noreturn]] void ReadFilePass(TReadState&, const TBiffRecord&) {
    throw EXlsError("the workbook is encrypted with a password to open");
}

// Where a record may stand: in the workbook globals, in a worksheet, or in both.
enum class TWhere { Globals, Sheet, Both };

struct TDispatch {
    std::uint16_t Type;
    TWhere Where;
    TRecordReader Read;
};

constexpr TDispatch Readers[] = {
    {rt::FilePass, TWhere::Globals, ReadFilePass},
    {rt::BoundSheet, TWhere::Globals, ReadBoundSheet},
    {rt::Sst, TWhere::Globals, ReadSst},
    {rt::Font, TWhere::Globals, ReadFont},
    {rt::Format, TWhere::Globals, ReadFormat},
    {rt::Xf, TWhere::Globals, ReadXf},
    {rt::Palette, TWhere::Globals, ReadPalette},
    {rt::Window1, TWhere::Globals, ReadWindow1},
    {rt::SupBook, TWhere::Globals, ReadSupBook},
    {rt::ExternName, TWhere::Globals, ReadExternName},
    {rt::ExternSheet, TWhere::Globals, ReadExternSheet},
    {rt::Name, TWhere::Globals, ReadName},
    {rt::Protect, TWhere::Both, ReadProtect},
    {rt::Number, TWhere::Sheet, ReadNumber},
    {rt::Rk, TWhere::Sheet, ReadRk},
    {rt::MulRk, TWhere::Sheet, ReadMulRk},
    {rt::MulBlank, TWhere::Sheet, ReadMulBlank},
    {rt::Blank, TWhere::Sheet, ReadBlank},
    {rt::LabelSst, TWhere::Sheet, ReadLabelSst},
    {rt::Label, TWhere::Sheet, ReadLabel},
    {rt::BoolErr, TWhere::Sheet, ReadBoolErr},
    {rt::Formula, TWhere::Sheet, ReadFormula},
    {rt::String, TWhere::Sheet, ReadString},
    {rt::SharedFormula, TWhere::Sheet, ReadSharedFormula},
    {rt::Array, TWhere::Sheet, ReadArrayRecord},
    {rt::Row, TWhere::Sheet, ReadRow},
    {rt::ColInfo, TWhere::Sheet, ReadColInfo},
    {rt::DefColWidth, TWhere::Sheet, ReadDefColWidth},
    {rt::DefaultRowHeight, TWhere::Sheet, ReadDefaultRowHeight},
    {rt::MergedCells, TWhere::Sheet, ReadMergedCells},
};

// A formula whose text result never came gives the empty text.
void CompleteWithoutString(TReadState& state) {
    if (!state.WaitingForString)
        return;
    TFormulaCell cell = std::move(*state.WaitingForString);
    state.WaitingForString.reset();
    cell.Cached = sheet::TCellValue::FromString("");
    CompleteFormula(state, std::move(cell));
}

void DispatchRecord(TReadState& state, const TBiffRecord& record) {
    // A STRING record follows its FORMULA, after the SHRFMLA, ARRAY or TABLE record that the
    // formula may start; anything else means it never came.
    if (record.Type != rt::String && record.Type != rt::SharedFormula && record.Type != rt::Array &&
        record.Type != rt::Table)
        CompleteWithoutString(state);
    for (const TDispatch& entry : Readers)
        if (entry.Type == record.Type) {
            TWhere here = state.Sheet ? TWhere::Sheet : TWhere::Globals;
            if (entry.Where != TWhere::Both && entry.Where != here)
                throw EXlsError(RecordName(record.Type) + " record " +
                                (state.Sheet ? "inside a worksheet" : "outside a worksheet"));
            entry.Read(state, record);
            return;
        }
}

// Reads a BOF record and returns its substream type.
std::uint16_t ReadBof(TBiffRecordReader& reader, TBiffRecord& record) {
    FileCheck(reader.Next(record) && record.Type == rt::Bof, "a substream does not start with BOF");
    TBiffCursor in(record);
    std::uint16_t version = in.U16();
    std::uint16_t type = in.U16();
    FileCheck(version == Biff8Version, "the workbook is not in the Excel 97-2003 (BIFF8) format");
    return type;
}

// Reads records up to the EOF of the substream, skipping the substreams nested in it (charts
// embedded in a sheet). Returns the stream offset after its EOF.
std::size_t ReadSubstream(TReadState& state, TBiffRecordReader& reader) {
    TBiffRecord record;
    int nested = 0;
    while (reader.Next(record)) {
        if (record.Type == rt::Bof) {
            ++nested;
        } else if (record.Type == rt::Eof) {
            if (nested-- == 0)
                return reader.Position();
        } else if (nested == 0) {
            DispatchRecord(state, record);
        }
    }
    throw EXlsError("a substream has no EOF record");
}

void ReadWorksheet(TReadState& state, TBiffRecordReader& reader, const TBoundSheet& entry) {
    state.Sheet = &state.Book.GetSheet(entry.ModelIndex);
    state.SharedFormulas.clear();
    state.ArrayFormulas.clear();
    state.WaitingForShared.clear();
    state.RowWidths.clear();
    ReadSubstream(state, reader);
    CompleteWithoutString(state);
    for (TFormulaCell& cell : state.WaitingForShared) {
        if (state.ArrayFormulas.count({cell.SharedAnchor->Row, cell.SharedAnchor->Col}))
            continue; // its array formula is stored whole below
        try {
            cell.Formula = SharedFormulaAt(state, cell);
        } catch (const EXlsError&) {
            cell.Undecodable = true;
        }
        if (cell.Formula || cell.Undecodable)
            StoreFormula(state, std::move(cell));
    }
    StoreArrayFormulas(state);
    state.Sheet = nullptr;
}

void ReadWorkbook(TReadState& state, std::string_view stream) {
    TBiffRecordReader reader(stream);
    TBiffRecord record;
    FileCheck(ReadBof(reader, record) == GlobalsSubstream,
              "the workbook stream does not start with the workbook globals");
    std::size_t end = ReadSubstream(state, reader);
    for (const TPendingName& name : state.PendingNames)
        AddDefinedName(state, name);
    state.Book.SetPalette(state.Palette);
    std::vector<TBoundSheet> worksheets;
    std::copy_if(state.Sheets.begin(), state.Sheets.end(), std::back_inserter(worksheets),
                 [](const TBoundSheet& entry) { return entry.ModelIndex >= 0; });
    std::sort(worksheets.begin(), worksheets.end(),
              [](const TBoundSheet& a, const TBoundSheet& b) { return a.Offset < b.Offset; });
    // Substreams follow one another: a sheet that starts inside another is a hostile loop.
    for (const TBoundSheet& entry : worksheets) {
        FileCheck(entry.Offset >= end, "two sheets overlap in the workbook stream");
        reader.Seek(entry.Offset);
        FileCheck(ReadBof(reader, record) == WorksheetSubstream,
                  "a sheet does not start with a worksheet BOF");
        ReadWorksheet(state, reader, entry);
        end = reader.Position();
    }
    if (state.ActiveSheet < state.Sheets.size() && state.Sheets[state.ActiveSheet].ModelIndex >= 0)
        state.Book.SetActiveSheet(state.Sheets[state.ActiveSheet].ModelIndex);
}

} // namespace

std::unique_ptr<sheet::TWorkbook> LoadXls(std::string_view bytes) {
    std::string stream = ReadWorkbookStream(bytes);
    auto book = std::make_unique<sheet::TWorkbook>();
    TReadState state(*book, stream.size());
    book->BeginUpdate();
    ReadWorkbook(state, stream);
    FileCheck(book->SheetCount() > 0, "the workbook has no worksheet");
    // The formulas keep the results the file cached until something recalculates them.
    book->DiscardPendingRecalc();
    book->EndUpdate();
    return book;
}

std::unique_ptr<sheet::TWorkbook> LoadXlsFile(const std::string& path) {
    return LoadXls(rtl::ReadFileBytes(path));
}

} // namespace vexa::xls
