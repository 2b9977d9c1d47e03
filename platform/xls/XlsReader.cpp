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
    int col = 0;
    int row = 0;
    std::uint32_t style = 0;
    std::optional<sheet::TFormula> formula;
    sheet::TCellValue cached;
    std::optional<TPtgCell> sharedAnchor; // the cell belongs to a shared or array formula
    bool undecodable = false;             // its tokens could not be read: an error value
};

// What a formula cell whose tokens cannot be decoded shows: like a function the program does
// not know, and the rest of the workbook still loads.
const sheet::TCellValue UndecodableFormula = sheet::TCellValue::FromError(sheet::TErrorCode::Name);

// A shared formula: its tokens, read again for each cell that uses it.
struct TSharedFormula {
    std::string bytes; // token bytes followed by their extra data
    std::size_t cce = 0;
};

// An array formula: its rectangle and tokens, stored once the sheet is read.
struct TArrayFormula {
    sheet::TRect range;
    TSharedFormula tokens;
};

// A NAME record whose formula waits for the NAME records after it (it may use them).
struct TPendingName {
    std::string name;
    int scope = sheet::GlobalScope;
    std::string bytes;
    std::size_t cce = 0;
};

struct TBoundSheet {
    std::string name;
    std::uint32_t offset = 0;
    std::uint8_t visibility = 0;
    std::uint8_t type = 0;
    int modelIndex = -1; // -1: not a worksheet
};

struct TXti {
    std::uint16_t supBook = 0;
    std::int16_t first = 0;
    std::int16_t last = 0;
};

struct TSupBook {
    bool self = false;
    std::vector<std::string> externNames;
};

// Everything the records of one file tell the records after them.
struct TReadState {
    TReadState(sheet::TWorkbook& workbook, std::size_t streamSize)
        : book(workbook), cellSlotBudget(BaseCellSlots + CellSlotsPerByte * streamSize) {}

    sheet::TWorkbook& book;
    // workbook globals
    std::vector<std::string> sst;
    std::vector<TBiffFont> fonts;
    std::map<std::uint16_t, std::string> formats;
    std::vector<TBiffXf> xfs;
    std::vector<std::optional<std::uint32_t>> styleOfXf;
    TPalette palette = DefaultPalette();
    std::vector<TBoundSheet> sheets;
    std::vector<TSupBook> supBooks;
    std::vector<TXti> xtis;
    TFormulaLinks links;
    std::vector<TPendingName> pendingNames;
    std::uint16_t activeSheet = 0;
    // the worksheet being read; null while reading the globals
    sheet::TSheet* sheet = nullptr;
    std::map<std::pair<int, int>, TSharedFormula> sharedFormulas; // by anchor (row, col)
    std::map<std::pair<int, int>, TArrayFormula> arrayFormulas;   // by anchor (row, col)
    std::vector<TFormulaCell> waitingForShared;
    std::optional<TFormulaCell> waitingForString;
    std::vector<std::uint16_t> rowWidths; // cell slots per row of the current sheet
    std::size_t cellSlotBudget;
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
    return *state.sheet;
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
    if (state.palette[fileIndex] == rgb)
        return static_cast<std::uint8_t>(fileIndex);
    std::size_t best = 0;
    for (std::size_t i = 1; i < state.palette.size(); ++i)
        if (distance(state.palette[i]) < distance(state.palette[best]))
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
    std::size_t position = xf.font < 4 ? xf.font : xf.font - 1u;
    return position < state.fonts.size() ? &state.fonts[position] : nullptr;
}

sheet::TStyle StyleOfXf(const TReadState& state, const TBiffXf& xf) {
    sheet::TStyle style;
    style.Locked = xf.locked;
    style.HideFormula = xf.hidden;
    style.FormatIndex = xf.format;
    if (auto format = state.formats.find(xf.format); format != state.formats.end())
        ModelFormat(format->second, style);
    if (const TBiffFont* font = FontOfXf(state, xf)) {
        if (font->name != state.book.DefaultFontName())
            style.FontName = font->name;
        if (font->height != state.book.DefaultFontHeight())
            style.FontHeight = font->height;
        style.Bold = font->weight >= BoldWeight;
        style.Italic = font->italic;
        style.Underline = font->underline != 0;
        style.StrikeOut = font->strikeout;
        style.FontColor = ModelColor(state, font->color);
    }
    style.HAlign = static_cast<sheet::THorzAlign>(std::min<std::uint8_t>(xf.horizontal, 6));
    style.VAlign = static_cast<sheet::TVertAlign>(std::min<std::uint8_t>(xf.vertical, 3));
    style.WrapText = xf.wrap;
    style.Indent = xf.indent;
    sheet::TBorder* edges[] = {&style.Left, &style.Right, &style.Top, &style.Bottom};
    for (int side = 0; side < 4; ++side) {
        edges[side]->Style =
            static_cast<sheet::TBorderStyle>(std::min<std::uint8_t>(xf.borderStyle[side], 13));
        edges[side]->Color = edges[side]->Style == sheet::TBorderStyle::None
                                 ? sheet::AutomaticColor
                                 : ModelColor(state, xf.borderColor[side]);
    }
    if (xf.pattern != PatternNone)
        style.BackgroundColor = ModelColor(state, xf.patternColor);
    return style;
}

// The model style of a cell's XF index, interned once per XF.
std::uint32_t CellStyle(TReadState& state, std::uint16_t xfIndex) {
    if (xfIndex >= state.xfs.size())
        return 0;
    std::optional<std::uint32_t>& cached = state.styleOfXf[xfIndex];
    if (!cached)
        cached = state.book.Styles().Intern(StyleOfXf(state, state.xfs[xfIndex]));
    return *cached;
}

// Checks a cell position and counts the slots the model will keep for it.
void ClaimCell(TReadState& state, TBiffCursor& in, int col, int row) {
    in.Check(col < sheet::MaxColumns, "a cell lies beyond the last column");
    if (state.rowWidths.size() <= static_cast<std::size_t>(row))
        state.rowWidths.resize(row + 1, 0);
    std::uint16_t& width = state.rowWidths[row];
    if (col >= width) {
        std::size_t added = col + 1u - width;
        in.Check(added <= state.cellSlotBudget, "the file spreads more cells than it can hold");
        state.cellSlotBudget -= added;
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
    if (cell.undecodable)
        state.sheet->SetValue(cell.col, cell.row, UndecodableFormula);
    else if (cell.formula)
        state.sheet->SetFormula(cell.col, cell.row, std::move(*cell.formula), cell.cached);
    else if (!cell.cached.IsEmpty())
        state.sheet->SetValue(cell.col, cell.row, cell.cached);
    if (cell.style)
        state.sheet->SetStyleIndex(cell.col, cell.row, cell.style);
}

// A formula cell is complete: stored now, or kept until its shared formula is known.
void CompleteFormula(TReadState& state, TFormulaCell cell) {
    if (cell.sharedAnchor) {
        StoreFormula(state, cell); // its value until the shared formula turns up
        state.waitingForShared.push_back(std::move(cell));
    } else {
        StoreFormula(state, std::move(cell));
    }
}

std::optional<sheet::TFormula> SharedFormulaAt(const TReadState& state, const TFormulaCell& cell) {
    auto shared = state.sharedFormulas.find({cell.sharedAnchor->row, cell.sharedAnchor->col});
    if (shared == state.sharedFormulas.end())
        return std::nullopt; // an array formula or a table: the cached values stand
    TBiffCursor in(shared->second.bytes, rt::SharedFormula);
    TFormulaBase base{static_cast<std::uint16_t>(cell.row), static_cast<std::uint16_t>(cell.col)};
    return ToModelFormula(ReadFormula(in, shared->second.cce, base), state.links,
                          state.sheet->Index());
}

sheet::TCellValue ErrorValue(std::uint8_t code) {
    return sheet::TCellValue::FromError(ModelError(code));
}

struct TCellHeader {
    int row, col;
    std::uint16_t xf;
};

TCellHeader ReadCellHeader(TBiffCursor& in) {
    TCellHeader header;
    header.row = in.U16();
    header.col = in.U16();
    header.xf = in.U16();
    return header;
}

// --- workbook globals ----------------------------------------------------------------------

void ReadBoundSheet(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TBoundSheet entry;
    entry.offset = in.U32();
    entry.visibility = in.U8() & 0x03;
    entry.type = in.U8();
    entry.name = ReadShortUnicodeString(in);
    if (entry.type == WorksheetType) {
        in.Check(!entry.name.empty(), "a sheet has no name");
        IntoModel("sheet name", [&] {
            sheet::TSheet& sheet = state.book.AddSheet(entry.name);
            sheet.SetVisibility(entry.visibility == 0   ? sheet::TSheetVisibility::Visible
                                : entry.visibility == 1 ? sheet::TSheetVisibility::Hidden
                                                        : sheet::TSheetVisibility::VeryHidden);
            entry.modelIndex = sheet.Index();
        });
    }
    state.sheets.push_back(std::move(entry));
}

void ReadSst(TReadState& state, const TBiffRecord& record) {
    state.sst = ReadSharedStrings(record);
}

void ReadFont(TReadState& state, const TBiffRecord& record) {
    state.fonts.push_back(ReadFont(record));
    if (state.fonts.size() == 1)
        state.book.SetDefaultFont(state.fonts[0].name, state.fonts[0].height);
}

void ReadFormat(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    std::uint16_t index = in.U16();
    state.formats[index] = ReadUnicodeString(in);
}

void ReadXf(TReadState& state, const TBiffRecord& record) {
    state.xfs.push_back(ReadXf(record));
    state.styleOfXf.emplace_back();
}

void ReadPalette(TReadState& state, const TBiffRecord& record) {
    state.palette = ReadPalette(record);
}

void ReadWindow1(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    in.Skip(10);
    state.activeSheet = in.U16();
}

void ReadSupBook(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    in.U16();
    state.supBooks.push_back({in.U16() == SelfReference, {}});
}

void ReadExternName(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    in.Check(!state.supBooks.empty(), "an external name before any SUPBOOK");
    in.Skip(6);
    state.supBooks.back().externNames.push_back(ReadShortUnicodeString(in));
}

// The model sheets an EXTERNSHEET entry spans, or (-1, -1) when they are not all worksheets of
// this workbook; sheets of this workbook numbered below 0 were deleted (0xFFFE, 0xFFFF).
std::pair<int, int> SheetsOfXti(const TReadState& state, const TXti& xti) {
    bool thisBook = xti.supBook < state.supBooks.size() && state.supBooks[xti.supBook].self;
    if (thisBook && (xti.first < 0 || xti.last < 0))
        return {DeletedSheets, DeletedSheets};
    bool ownSheets = thisBook && xti.first >= 0 && xti.first <= xti.last &&
                     static_cast<std::size_t>(xti.last) < state.sheets.size();
    if (!ownSheets)
        return {-1, -1};
    for (int s = xti.first; s <= xti.last; ++s)
        if (state.sheets[s].modelIndex < 0)
            return {-1, -1};
    return {state.sheets[xti.first].modelIndex, state.sheets[xti.last].modelIndex};
}

void ReadExternSheet(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    std::size_t count = in.U16();
    in.Check(count * 6 <= in.Remaining(), "more entries than the record holds");
    state.links.sheetsOfXti.clear();
    state.links.externNamesOfXti.clear();
    for (std::size_t i = 0; i < count; ++i) {
        TXti xti{in.U16(), in.I16(), in.I16()};
        state.links.sheetsOfXti.push_back(SheetsOfXti(state, xti));
        state.links.externNamesOfXti.push_back(xti.supBook < state.supBooks.size()
                                                   ? state.supBooks[xti.supBook].externNames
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
        scope = itab <= state.sheets.size() ? state.sheets[itab - 1].modelIndex : -1;
        onWorksheet = scope >= 0;
    }
    state.links.names.push_back({name, onWorksheet ? scope : -1});
    if ((flags & NameFunction) || !onWorksheet)
        return;
    in.Check(cce <= in.Remaining(), "the formula is longer than its record");
    state.pendingNames.push_back({name, scope, std::string(in.Bytes(in.Remaining())), cce});
}

// The model's name for a NAME record's formula: one rectangle of one sheet is a range name,
// a deleted reference a name that gives #REF!, anything else a formula; a formula that cannot
// be decoded gives #NAME? as such cells do.
void AddDefinedName(TReadState& state, const TPendingName& pending) {
    std::optional<sheet::TFormula> formula;
    try {
        TBiffCursor in(pending.bytes, rt::Name);
        formula = ToModelFormula(ReadFormula(in, pending.cce, {}), state.links, pending.scope);
    } catch (const EXlsError&) {
    }
    if (!formula) {
        formula.emplace();
        sheet::TToken error;
        error.Kind = sheet::TTokenKind::Error;
        error.Error = sheet::TErrorCode::Name;
        formula->Tokens.push_back(error);
    }
    sheet::TWorkbook& book = state.book;
    if (book.FindScopedName(pending.name, pending.scope) >= 0)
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
            book.AddDefinedName(pending.name, t.Sheet,
                                {std::min(t.First.Col, last.Col), std::min(t.First.Row, last.Row),
                                 std::max(t.First.Col, last.Col), std::max(t.First.Row, last.Row)},
                                pending.scope);
        } else {
            book.AddDefinedFormula(pending.name, std::move(*formula), pending.scope);
        }
    });
}

void ReadProtect(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    bool locked = in.U16() != 0;
    if (state.sheet)
        state.sheet->SetProtected(locked);
    else
        state.book.SetProtected(locked);
}

// --- worksheet -----------------------------------------------------------------------------

void ReadNumber(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TCellHeader cell = ReadCellHeader(in);
    StoreValue(state, in, cell.col, cell.row, cell.xf, sheet::TCellValue::FromNumber(in.F64()));
}

void ReadRk(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TCellHeader cell = ReadCellHeader(in);
    StoreValue(state, in, cell.col, cell.row, cell.xf,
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
    StoreValue(state, in, cell.col, cell.row, cell.xf, {});
}

void ReadLabelSst(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TCellHeader cell = ReadCellHeader(in);
    std::uint32_t index = in.U32();
    in.Check(index < state.sst.size(), "a cell names a missing shared string");
    StoreValue(state, in, cell.col, cell.row, cell.xf,
               sheet::TCellValue::FromString(state.sst[index]));
}

void ReadLabel(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TCellHeader cell = ReadCellHeader(in);
    StoreValue(state, in, cell.col, cell.row, cell.xf,
               sheet::TCellValue::FromString(ReadUnicodeString(in)));
}

void ReadBoolErr(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TCellHeader cell = ReadCellHeader(in);
    std::uint8_t value = in.U8();
    bool isError = in.U8() != 0;
    StoreValue(state, in, cell.col, cell.row, cell.xf,
               isError ? ErrorValue(value) : sheet::TCellValue::FromBool(value != 0));
}

void ReadFormula(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    TCellHeader header = ReadCellHeader(in);
    CurrentSheet(state);
    ClaimCell(state, in, header.col, header.row);
    TFormulaCell cell;
    cell.col = header.col;
    cell.row = header.row;
    cell.style = CellStyle(state, header.xf);
    std::string_view result = in.Bytes(8);
    bool isNumber = static_cast<std::uint8_t>(result[6]) != 0xFF ||
                    static_cast<std::uint8_t>(result[7]) != 0xFF;
    if (isNumber) {
        TBiffCursor number(result, rt::Formula);
        cell.cached = sheet::TCellValue::FromNumber(number.F64());
    } else if (result[0] == 1) {
        cell.cached = sheet::TCellValue::FromBool(result[2] != 0);
    } else if (result[0] == 2) {
        cell.cached = ErrorValue(static_cast<std::uint8_t>(result[2]));
    } else if (result[0] == 3) {
        cell.cached = sheet::TCellValue::FromString("");
    }
    in.Skip(2 + 4); // flags, chn
    try {
        std::size_t cce = in.U16();
        std::vector<TPtg> tokens = ReadFormula(
            in, cce,
            {static_cast<std::uint16_t>(header.row), static_cast<std::uint16_t>(header.col)});
        if (tokens.size() == 1 && tokens[0].kind == TPtgKind::Shared)
            cell.sharedAnchor = tokens[0].first;
        else
            cell.formula = ToModelFormula(tokens, state.links, state.sheet->Index());
    } catch (const EXlsError&) {
        cell.undecodable = true;
    }
    if (!isNumber && result[0] == 0)
        state.waitingForString = std::move(cell); // a STRING record brings the text
    else
        CompleteFormula(state, std::move(cell));
}

void ReadString(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    in.Check(state.waitingForString.has_value(), "a string result without a formula");
    TFormulaCell cell = std::move(*state.waitingForString);
    state.waitingForString.reset();
    cell.cached = sheet::TCellValue::FromString(ReadUnicodeString(in));
    CompleteFormula(state, std::move(cell));
}

void ReadSharedFormula(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    int firstRow = in.U16();
    in.U16();
    int firstCol = in.U8();
    in.Skip(3);
    TSharedFormula shared;
    shared.cce = in.U16();
    in.Check(shared.cce <= in.Remaining(), "the formula is longer than its record");
    shared.bytes.assign(in.Bytes(in.Remaining()));
    state.sharedFormulas[{firstRow, firstCol}] = std::move(shared);
}

// ARRAY: the rectangle and tokens of an array formula, whose top-left cell's FORMULA record
// came just before.
void ReadArray(TReadState& state, const TBiffRecord& record) {
    TBiffCursor in(record);
    sheet::TRect range;
    range.Top = in.U16();
    range.Bottom = in.U16();
    range.Left = in.U8();
    range.Right = in.U8();
    in.Skip(2 + 4); // flags, chn
    TArrayFormula array;
    array.range = range;
    array.tokens.cce = in.U16();
    in.Check(range.Top <= range.Bottom && range.Left <= range.Right,
             "an array formula covers no cells");
    in.Check(array.tokens.cce <= in.Remaining(), "the formula is longer than its record");
    array.tokens.bytes.assign(in.Bytes(in.Remaining()));
    state.arrayFormulas[{range.Top, range.Left}] = std::move(array);
}

// Stores the array formulas of the sheet just read over the cached results of their cells;
// one that cannot be decoded, or overlaps another, leaves the cached results as values.
void StoreArrayFormulas(TReadState& state) {
    for (auto& [anchor, array] : state.arrayFormulas) {
        try {
            TBiffCursor in(array.tokens.bytes, rt::Array);
            TFormulaBase base{static_cast<std::uint16_t>(anchor.first),
                              static_cast<std::uint16_t>(anchor.second)};
            std::optional<sheet::TFormula> formula = ToModelFormula(
                ReadFormula(in, array.tokens.cce, base), state.links, state.sheet->Index());
            if (formula)
                state.sheet->SetArrayFormula(array.range, std::move(*formula));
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

// Where a record may stand: in the workbook globals, in a worksheet, or in both.
enum class TWhere { Globals, Sheet, Both };

struct TDispatch {
    std::uint16_t type;
    TWhere where;
    TRecordReader read;
};

constexpr TDispatch Readers[] = {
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
    {rt::Array, TWhere::Sheet, ReadArray},
    {rt::Row, TWhere::Sheet, ReadRow},
    {rt::ColInfo, TWhere::Sheet, ReadColInfo},
    {rt::DefColWidth, TWhere::Sheet, ReadDefColWidth},
    {rt::DefaultRowHeight, TWhere::Sheet, ReadDefaultRowHeight},
    {rt::MergedCells, TWhere::Sheet, ReadMergedCells},
};

// A formula whose text result never came gives the empty text.
void CompleteWithoutString(TReadState& state) {
    if (!state.waitingForString)
        return;
    TFormulaCell cell = std::move(*state.waitingForString);
    state.waitingForString.reset();
    cell.cached = sheet::TCellValue::FromString("");
    CompleteFormula(state, std::move(cell));
}

void DispatchRecord(TReadState& state, const TBiffRecord& record) {
    // A STRING record follows its FORMULA, after the SHRFMLA, ARRAY or TABLE record that the
    // formula may start; anything else means it never came.
    if (record.type != rt::String && record.type != rt::SharedFormula && record.type != rt::Array &&
        record.type != rt::Table)
        CompleteWithoutString(state);
    for (const TDispatch& entry : Readers)
        if (entry.type == record.type) {
            TWhere here = state.sheet ? TWhere::Sheet : TWhere::Globals;
            if (entry.where != TWhere::Both && entry.where != here)
                throw EXlsError(RecordName(record.type) + " record " +
                                (state.sheet ? "inside a worksheet" : "outside a worksheet"));
            entry.read(state, record);
            return;
        }
}

// Reads a BOF record and returns its substream type.
std::uint16_t ReadBof(TBiffRecordReader& reader, TBiffRecord& record) {
    FileCheck(reader.Next(record) && record.type == rt::Bof, "a substream does not start with BOF");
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
        if (record.type == rt::Bof) {
            ++nested;
        } else if (record.type == rt::Eof) {
            if (nested-- == 0)
                return reader.Position();
        } else if (nested == 0) {
            DispatchRecord(state, record);
        }
    }
    throw EXlsError("a substream has no EOF record");
}

void ReadWorksheet(TReadState& state, TBiffRecordReader& reader, const TBoundSheet& entry) {
    state.sheet = &state.book.GetSheet(entry.modelIndex);
    state.sharedFormulas.clear();
    state.arrayFormulas.clear();
    state.waitingForShared.clear();
    state.rowWidths.clear();
    ReadSubstream(state, reader);
    CompleteWithoutString(state);
    for (TFormulaCell& cell : state.waitingForShared) {
        if (state.arrayFormulas.count({cell.sharedAnchor->row, cell.sharedAnchor->col}))
            continue; // its array formula is stored whole below
        try {
            cell.formula = SharedFormulaAt(state, cell);
        } catch (const EXlsError&) {
            cell.undecodable = true;
        }
        if (cell.formula || cell.undecodable)
            StoreFormula(state, std::move(cell));
    }
    StoreArrayFormulas(state);
    state.sheet = nullptr;
}

void ReadWorkbook(TReadState& state, std::string_view stream) {
    TBiffRecordReader reader(stream);
    TBiffRecord record;
    FileCheck(ReadBof(reader, record) == GlobalsSubstream,
              "the workbook stream does not start with the workbook globals");
    std::size_t end = ReadSubstream(state, reader);
    for (const TPendingName& name : state.pendingNames)
        AddDefinedName(state, name);
    state.book.SetPalette(state.palette);
    std::vector<TBoundSheet> worksheets;
    std::copy_if(state.sheets.begin(), state.sheets.end(), std::back_inserter(worksheets),
                 [](const TBoundSheet& entry) { return entry.modelIndex >= 0; });
    std::sort(worksheets.begin(), worksheets.end(),
              [](const TBoundSheet& a, const TBoundSheet& b) { return a.offset < b.offset; });
    // Substreams follow one another: a sheet that starts inside another is a hostile loop.
    for (const TBoundSheet& entry : worksheets) {
        FileCheck(entry.offset >= end, "two sheets overlap in the workbook stream");
        reader.Seek(entry.offset);
        FileCheck(ReadBof(reader, record) == WorksheetSubstream,
                  "a sheet does not start with a worksheet BOF");
        ReadWorksheet(state, reader, entry);
        end = reader.Position();
    }
    if (state.activeSheet < state.sheets.size() && state.sheets[state.activeSheet].modelIndex >= 0)
        state.book.SetActiveSheet(state.sheets[state.activeSheet].modelIndex);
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
