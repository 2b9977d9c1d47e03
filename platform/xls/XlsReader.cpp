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
constexpr std::size_t kBaseCellSlots = 1 << 20;
constexpr std::size_t kCellSlotsPerByte = 8;

// A formula cell waiting for the record that completes it.
struct FormulaCell {
    int col = 0;
    int row = 0;
    std::uint32_t style = 0;
    std::optional<sheet::Formula> formula;
    sheet::Value cached;
    std::optional<PtgCell> sharedAnchor; // the cell belongs to a shared or array formula
    bool undecodable = false;            // its tokens could not be read: an error value
};

// What a formula cell whose tokens cannot be decoded shows: like a function the program does
// not know, and the rest of the workbook still loads.
const sheet::Value kUndecodableFormula = sheet::Value::FromError(sheet::ErrorCode::Name);

// A shared formula: its tokens, read again for each cell that uses it.
struct SharedFormula {
    std::string bytes; // token bytes followed by their extra data
    std::size_t cce = 0;
};

// An array formula: its rectangle and tokens, stored once the sheet is read.
struct ArrayFormula {
    sheet::Rect range;
    SharedFormula tokens;
};

// A NAME record whose formula waits for the NAME records after it (it may use them).
struct PendingName {
    std::string name;
    int scope = sheet::kGlobalScope;
    std::string bytes;
    std::size_t cce = 0;
};

struct BoundSheet {
    std::string name;
    std::uint32_t offset = 0;
    std::uint8_t visibility = 0;
    std::uint8_t type = 0;
    int modelIndex = -1; // -1: not a worksheet
};

struct Xti {
    std::uint16_t supBook = 0;
    std::int16_t first = 0;
    std::int16_t last = 0;
};

struct SupBook {
    bool self = false;
    std::vector<std::string> externNames;
};

// Everything the records of one file tell the records after them.
struct ReadState {
    ReadState(sheet::Workbook& workbook, std::size_t streamSize)
        : book(workbook), cellSlotBudget(kBaseCellSlots + kCellSlotsPerByte * streamSize) {}

    sheet::Workbook& book;
    // workbook globals
    std::vector<std::string> sst;
    std::vector<BiffFont> fonts;
    std::map<std::uint16_t, std::string> formats;
    std::vector<BiffXf> xfs;
    std::vector<std::optional<std::uint32_t>> styleOfXf;
    Palette palette = DefaultPalette();
    std::vector<BoundSheet> sheets;
    std::vector<SupBook> supBooks;
    std::vector<Xti> xtis;
    FormulaLinks links;
    std::vector<PendingName> pendingNames;
    std::uint16_t activeSheet = 0;
    // the worksheet being read; null while reading the globals
    sheet::Sheet* sheet = nullptr;
    std::map<std::pair<int, int>, SharedFormula> sharedFormulas; // by anchor (row, col)
    std::map<std::pair<int, int>, ArrayFormula> arrayFormulas;   // by anchor (row, col)
    std::vector<FormulaCell> waitingForShared;
    std::optional<FormulaCell> waitingForString;
    std::vector<std::uint16_t> rowWidths; // cell slots per row of the current sheet
    std::size_t cellSlotBudget;
};

// --- helpers ---------------------------------------------------------------------------------

// Calls into the model with what a file gave; the model's refusals become file errors.
template <typename Call> void IntoModel(const char* what, Call call) {
    try {
        call();
    } catch (const XlsError&) {
        throw;
    } catch (const std::exception& e) {
        throw XlsError(std::string(what) + ": " + e.what());
    }
}

sheet::Sheet& CurrentSheet(ReadState& state) {
    assert(state.sheet && "sheet records are dispatched inside worksheets only");
    return *state.sheet;
}

// The model's palette index of a file's colour index: the model keeps the file's palette, so
// indexes 8-63 map one to one; the fixed colours 0-7 map to the nearest palette colour.
std::uint8_t ModelColor(const ReadState& state, std::uint16_t fileIndex) {
    if (fileIndex >= kFirstPaletteIndex + kPaletteSize)
        return sheet::kAutomaticColor;
    if (fileIndex >= kFirstPaletteIndex)
        return static_cast<std::uint8_t>(fileIndex - kFirstPaletteIndex);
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
void ModelFormat(const std::string& code, sheet::Style& style) {
    if (code == "General" || code == "GENERAL")
        style.FormatIndex = 0;
    else if (code != BuiltInFormat(style.FormatIndex) &&
             code != sheet::BuiltinFormatString(style.FormatIndex))
        style.FormatString = code;
}

const BiffFont* FontOfXf(const ReadState& state, const BiffXf& xf) {
    // Font index 4 does not exist: the fifth FONT record is index 5.
    std::size_t position = xf.font < 4 ? xf.font : xf.font - 1u;
    return position < state.fonts.size() ? &state.fonts[position] : nullptr;
}

sheet::Style StyleOfXf(const ReadState& state, const BiffXf& xf) {
    sheet::Style style;
    style.Locked = xf.locked;
    style.HideFormula = xf.hidden;
    style.FormatIndex = xf.format;
    if (auto format = state.formats.find(xf.format); format != state.formats.end())
        ModelFormat(format->second, style);
    if (const BiffFont* font = FontOfXf(state, xf)) {
        if (font->name != state.book.DefaultFontName())
            style.FontName = font->name;
        if (font->height != state.book.DefaultFontHeight())
            style.FontHeight = font->height;
        style.Bold = font->weight >= kBoldWeight;
        style.Italic = font->italic;
        style.Underline = font->underline != 0;
        style.StrikeOut = font->strikeout;
        style.FontColor = ModelColor(state, font->color);
    }
    style.HAlign = static_cast<sheet::HorzAlign>(std::min<std::uint8_t>(xf.horizontal, 6));
    style.VAlign = static_cast<sheet::VertAlign>(std::min<std::uint8_t>(xf.vertical, 3));
    style.WrapText = xf.wrap;
    style.Indent = xf.indent;
    sheet::Border* edges[] = {&style.Left, &style.Right, &style.Top, &style.Bottom};
    for (int side = 0; side < 4; ++side) {
        edges[side]->Style =
            static_cast<sheet::BorderStyle>(std::min<std::uint8_t>(xf.borderStyle[side], 13));
        edges[side]->Color = edges[side]->Style == sheet::BorderStyle::None
                                 ? sheet::kAutomaticColor
                                 : ModelColor(state, xf.borderColor[side]);
    }
    if (xf.pattern != kPatternNone)
        style.BackgroundColor = ModelColor(state, xf.patternColor);
    return style;
}

// The model style of a cell's XF index, interned once per XF.
std::uint32_t CellStyle(ReadState& state, std::uint16_t xfIndex) {
    if (xfIndex >= state.xfs.size())
        return 0;
    std::optional<std::uint32_t>& cached = state.styleOfXf[xfIndex];
    if (!cached)
        cached = state.book.Styles().Intern(StyleOfXf(state, state.xfs[xfIndex]));
    return *cached;
}

// Checks a cell position and counts the slots the model will keep for it.
void ClaimCell(ReadState& state, BiffCursor& in, int col, int row) {
    in.Check(col < sheet::kMaxColumns, "a cell lies beyond the last column");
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

void StoreValue(ReadState& state, BiffCursor& in, int col, int row, std::uint16_t xf,
                const sheet::Value& value) {
    sheet::Sheet& sheet = CurrentSheet(state);
    ClaimCell(state, in, col, row);
    if (!value.IsEmpty())
        sheet.SetValue(col, row, value);
    if (std::uint32_t style = CellStyle(state, xf))
        sheet.SetStyleIndex(col, row, style);
}

void StoreFormula(ReadState& state, FormulaCell cell) {
    if (cell.undecodable)
        state.sheet->SetValue(cell.col, cell.row, kUndecodableFormula);
    else if (cell.formula)
        state.sheet->SetFormula(cell.col, cell.row, std::move(*cell.formula), cell.cached);
    else if (!cell.cached.IsEmpty())
        state.sheet->SetValue(cell.col, cell.row, cell.cached);
    if (cell.style)
        state.sheet->SetStyleIndex(cell.col, cell.row, cell.style);
}

// A formula cell is complete: stored now, or kept until its shared formula is known.
void CompleteFormula(ReadState& state, FormulaCell cell) {
    if (cell.sharedAnchor) {
        StoreFormula(state, cell); // its value until the shared formula turns up
        state.waitingForShared.push_back(std::move(cell));
    } else {
        StoreFormula(state, std::move(cell));
    }
}

std::optional<sheet::Formula> SharedFormulaAt(const ReadState& state, const FormulaCell& cell) {
    auto shared = state.sharedFormulas.find({cell.sharedAnchor->row, cell.sharedAnchor->col});
    if (shared == state.sharedFormulas.end())
        return std::nullopt; // an array formula or a table: the cached values stand
    BiffCursor in(shared->second.bytes, rt::SharedFormula);
    FormulaBase base{static_cast<std::uint16_t>(cell.row), static_cast<std::uint16_t>(cell.col)};
    return ToModelFormula(ReadFormula(in, shared->second.cce, base), state.links,
                          state.sheet->Index());
}

sheet::Value ErrorValue(std::uint8_t code) {
    return sheet::Value::FromError(ModelError(code));
}

struct CellHeader {
    int row, col;
    std::uint16_t xf;
};

CellHeader ReadCellHeader(BiffCursor& in) {
    CellHeader header;
    header.row = in.U16();
    header.col = in.U16();
    header.xf = in.U16();
    return header;
}

// --- workbook globals ----------------------------------------------------------------------

void ReadBoundSheet(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    BoundSheet entry;
    entry.offset = in.U32();
    entry.visibility = in.U8() & 0x03;
    entry.type = in.U8();
    entry.name = ReadShortUnicodeString(in);
    if (entry.type == kWorksheetType) {
        in.Check(!entry.name.empty(), "a sheet has no name");
        IntoModel("sheet name", [&] {
            sheet::Sheet& sheet = state.book.AddSheet(entry.name);
            sheet.SetVisibility(entry.visibility == 0   ? sheet::SheetVisibility::Visible
                                : entry.visibility == 1 ? sheet::SheetVisibility::Hidden
                                                        : sheet::SheetVisibility::VeryHidden);
            entry.modelIndex = sheet.Index();
        });
    }
    state.sheets.push_back(std::move(entry));
}

void ReadSst(ReadState& state, const BiffRecord& record) {
    state.sst = ReadSharedStrings(record);
}

void ReadFont(ReadState& state, const BiffRecord& record) {
    state.fonts.push_back(ReadFont(record));
    if (state.fonts.size() == 1)
        state.book.SetDefaultFont(state.fonts[0].name, state.fonts[0].height);
}

void ReadFormat(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    std::uint16_t index = in.U16();
    state.formats[index] = ReadUnicodeString(in);
}

void ReadXf(ReadState& state, const BiffRecord& record) {
    state.xfs.push_back(ReadXf(record));
    state.styleOfXf.emplace_back();
}

void ReadPalette(ReadState& state, const BiffRecord& record) {
    state.palette = ReadPalette(record);
}

void ReadWindow1(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    in.Skip(10);
    state.activeSheet = in.U16();
}

void ReadSupBook(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    in.U16();
    state.supBooks.push_back({in.U16() == kSelfReference, {}});
}

void ReadExternName(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    in.Check(!state.supBooks.empty(), "an external name before any SUPBOOK");
    in.Skip(6);
    state.supBooks.back().externNames.push_back(ReadShortUnicodeString(in));
}

// The model sheets an EXTERNSHEET entry spans, or (-1, -1) when they are not all worksheets of
// this workbook; sheets of this workbook numbered below 0 were deleted (0xFFFE, 0xFFFF).
std::pair<int, int> SheetsOfXti(const ReadState& state, const Xti& xti) {
    bool thisBook = xti.supBook < state.supBooks.size() && state.supBooks[xti.supBook].self;
    if (thisBook && (xti.first < 0 || xti.last < 0))
        return {kDeletedSheets, kDeletedSheets};
    bool ownSheets = thisBook && xti.first >= 0 && xti.first <= xti.last &&
                     static_cast<std::size_t>(xti.last) < state.sheets.size();
    if (!ownSheets)
        return {-1, -1};
    for (int s = xti.first; s <= xti.last; ++s)
        if (state.sheets[s].modelIndex < 0)
            return {-1, -1};
    return {state.sheets[xti.first].modelIndex, state.sheets[xti.last].modelIndex};
}

void ReadExternSheet(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    std::size_t count = in.U16();
    in.Check(count * 6 <= in.Remaining(), "more entries than the record holds");
    state.links.sheetsOfXti.clear();
    state.links.externNamesOfXti.clear();
    for (std::size_t i = 0; i < count; ++i) {
        Xti xti{in.U16(), in.I16(), in.I16()};
        state.links.sheetsOfXti.push_back(SheetsOfXti(state, xti));
        state.links.externNamesOfXti.push_back(xti.supBook < state.supBooks.size()
                                                   ? state.supBooks[xti.supBook].externNames
                                                   : std::vector<std::string>{});
    }
}

void ReadName(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    std::uint16_t flags = in.U16();
    in.U8();
    std::size_t length = in.U8();
    std::size_t cce = in.U16();
    in.Skip(2);
    std::size_t itab = in.U16();
    in.Skip(4); // four text lengths
    std::string name = ReadUnicodeCharacters(in, length);
    if (flags & kNameBuiltIn)
        name = BuiltInNameText(name.empty() ? 0 : static_cast<std::uint8_t>(name[0]));
    // A name of a sheet that is no worksheet (a chart) belongs to no page the model has.
    int scope = sheet::kGlobalScope;
    bool onWorksheet = true;
    if (itab != 0) {
        scope = itab <= state.sheets.size() ? state.sheets[itab - 1].modelIndex : -1;
        onWorksheet = scope >= 0;
    }
    state.links.names.push_back({name, onWorksheet ? scope : -1});
    if ((flags & kNameFunction) || !onWorksheet)
        return;
    in.Check(cce <= in.Remaining(), "the formula is longer than its record");
    state.pendingNames.push_back({name, scope, std::string(in.Bytes(in.Remaining())), cce});
}

// The model's name for a NAME record's formula: one rectangle of one sheet is a range name,
// a deleted reference a name that gives #REF!, anything else a formula; a formula that cannot
// be decoded gives #NAME? as such cells do.
void AddDefinedName(ReadState& state, const PendingName& pending) {
    std::optional<sheet::Formula> formula;
    try {
        BiffCursor in(pending.bytes, rt::Name);
        formula = ToModelFormula(ReadFormula(in, pending.cce, {}), state.links, pending.scope);
    } catch (const XlsError&) {
    }
    if (!formula) {
        formula.emplace();
        sheet::Token error;
        error.Kind = sheet::TokenKind::Error;
        error.Error = sheet::ErrorCode::Name;
        formula->Tokens.push_back(error);
    }
    sheet::Workbook& book = state.book;
    if (book.FindScopedName(pending.name, pending.scope) >= 0)
        return; // the model keeps the first of two equal names of one scope
    const std::vector<sheet::Token>& tokens = formula->Tokens;
    bool single =
        tokens.size() == 1 &&
        (tokens[0].Kind == sheet::TokenKind::Ref || tokens[0].Kind == sheet::TokenKind::Area) &&
        !tokens[0].Is3D();
    IntoModel("defined name", [&] {
        if (single && !tokens[0].Invalid && tokens[0].Sheet >= 0) {
            const sheet::Token& t = tokens[0];
            const sheet::CellRef& last = t.Kind == sheet::TokenKind::Area ? t.Last : t.First;
            book.AddDefinedName(pending.name, t.Sheet,
                                {std::min(t.First.Col, last.Col), std::min(t.First.Row, last.Row),
                                 std::max(t.First.Col, last.Col), std::max(t.First.Row, last.Row)},
                                pending.scope);
        } else {
            book.AddDefinedFormula(pending.name, std::move(*formula), pending.scope);
        }
    });
}

void ReadProtect(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    bool locked = in.U16() != 0;
    if (state.sheet)
        state.sheet->SetProtected(locked);
    else
        state.book.SetProtected(locked);
}

// --- worksheet -----------------------------------------------------------------------------

void ReadNumber(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    CellHeader cell = ReadCellHeader(in);
    StoreValue(state, in, cell.col, cell.row, cell.xf, sheet::Value::FromNumber(in.F64()));
}

void ReadRk(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    CellHeader cell = ReadCellHeader(in);
    StoreValue(state, in, cell.col, cell.row, cell.xf,
               sheet::Value::FromNumber(DecodeRk(in.U32())));
}

// MULRK and MULBLANK: a row, a first column, entries of a fixed size, a last column.
template <typename ReadEntry>
void ReadMultiple(BiffCursor& in, std::size_t entrySize, ReadEntry readEntry) {
    int row = in.U16();
    int first = in.U16();
    in.Check(in.Remaining() >= 2 && (in.Remaining() - 2) % entrySize == 0,
             "entries do not fill the record");
    std::size_t count = (in.Remaining() - 2) / entrySize;
    for (std::size_t i = 0; i < count; ++i)
        readEntry(static_cast<int>(first + i), row);
    in.Check(in.U16() + 1u == first + count, "the last column does not match the entries");
}

void ReadMulRk(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    ReadMultiple(in, 6, [&](int col, int row) {
        std::uint16_t xf = in.U16();
        StoreValue(state, in, col, row, xf, sheet::Value::FromNumber(DecodeRk(in.U32())));
    });
}

void ReadMulBlank(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    ReadMultiple(in, 2, [&](int col, int row) { StoreValue(state, in, col, row, in.U16(), {}); });
}

void ReadBlank(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    CellHeader cell = ReadCellHeader(in);
    StoreValue(state, in, cell.col, cell.row, cell.xf, {});
}

void ReadLabelSst(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    CellHeader cell = ReadCellHeader(in);
    std::uint32_t index = in.U32();
    in.Check(index < state.sst.size(), "a cell names a missing shared string");
    StoreValue(state, in, cell.col, cell.row, cell.xf, sheet::Value::FromString(state.sst[index]));
}

void ReadLabel(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    CellHeader cell = ReadCellHeader(in);
    StoreValue(state, in, cell.col, cell.row, cell.xf,
               sheet::Value::FromString(ReadUnicodeString(in)));
}

void ReadBoolErr(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    CellHeader cell = ReadCellHeader(in);
    std::uint8_t value = in.U8();
    bool isError = in.U8() != 0;
    StoreValue(state, in, cell.col, cell.row, cell.xf,
               isError ? ErrorValue(value) : sheet::Value::FromBool(value != 0));
}

void ReadFormula(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    CellHeader header = ReadCellHeader(in);
    CurrentSheet(state);
    ClaimCell(state, in, header.col, header.row);
    FormulaCell cell;
    cell.col = header.col;
    cell.row = header.row;
    cell.style = CellStyle(state, header.xf);
    std::string_view result = in.Bytes(8);
    bool isNumber = static_cast<std::uint8_t>(result[6]) != 0xFF ||
                    static_cast<std::uint8_t>(result[7]) != 0xFF;
    if (isNumber) {
        BiffCursor number(result, rt::Formula);
        cell.cached = sheet::Value::FromNumber(number.F64());
    } else if (result[0] == 1) {
        cell.cached = sheet::Value::FromBool(result[2] != 0);
    } else if (result[0] == 2) {
        cell.cached = ErrorValue(static_cast<std::uint8_t>(result[2]));
    } else if (result[0] == 3) {
        cell.cached = sheet::Value::FromString("");
    }
    in.Skip(2 + 4); // flags, chn
    try {
        std::size_t cce = in.U16();
        std::vector<Ptg> tokens = ReadFormula(
            in, cce,
            {static_cast<std::uint16_t>(header.row), static_cast<std::uint16_t>(header.col)});
        if (tokens.size() == 1 && tokens[0].kind == PtgKind::Shared)
            cell.sharedAnchor = tokens[0].first;
        else
            cell.formula = ToModelFormula(tokens, state.links, state.sheet->Index());
    } catch (const XlsError&) {
        cell.undecodable = true;
    }
    if (!isNumber && result[0] == 0)
        state.waitingForString = std::move(cell); // a STRING record brings the text
    else
        CompleteFormula(state, std::move(cell));
}

void ReadString(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    in.Check(state.waitingForString.has_value(), "a string result without a formula");
    FormulaCell cell = std::move(*state.waitingForString);
    state.waitingForString.reset();
    cell.cached = sheet::Value::FromString(ReadUnicodeString(in));
    CompleteFormula(state, std::move(cell));
}

void ReadSharedFormula(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    int firstRow = in.U16();
    in.U16();
    int firstCol = in.U8();
    in.Skip(3);
    SharedFormula shared;
    shared.cce = in.U16();
    in.Check(shared.cce <= in.Remaining(), "the formula is longer than its record");
    shared.bytes.assign(in.Bytes(in.Remaining()));
    state.sharedFormulas[{firstRow, firstCol}] = std::move(shared);
}

// ARRAY: the rectangle and tokens of an array formula, whose top-left cell's FORMULA record
// came just before.
void ReadArray(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    sheet::Rect range;
    range.Top = in.U16();
    range.Bottom = in.U16();
    range.Left = in.U8();
    range.Right = in.U8();
    in.Skip(2 + 4); // flags, chn
    ArrayFormula array;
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
void StoreArrayFormulas(ReadState& state) {
    for (auto& [anchor, array] : state.arrayFormulas) {
        try {
            BiffCursor in(array.tokens.bytes, rt::Array);
            FormulaBase base{static_cast<std::uint16_t>(anchor.first),
                             static_cast<std::uint16_t>(anchor.second)};
            std::optional<sheet::Formula> formula = ToModelFormula(
                ReadFormula(in, array.tokens.cce, base), state.links, state.sheet->Index());
            if (formula)
                state.sheet->SetArrayFormula(array.range, std::move(*formula));
        } catch (const XlsError&) {
        } catch (const std::logic_error&) {
            // an array over part of another one, or beyond the sheet
        }
    }
}

void ReadRow(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    sheet::Sheet& sheet = CurrentSheet(state);
    int row = in.U16();
    in.Skip(4);
    int height = in.U16() & 0x7FFF;
    in.Skip(4);
    std::uint32_t flags = in.U32();
    if (flags & kRowCustomHeight)
        sheet.SetRowHeight(row, height);
    if (flags & kRowHidden)
        sheet.SetRowHidden(row, true);
}

void ReadColInfo(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    sheet::Sheet& sheet = CurrentSheet(state);
    int first = in.U16();
    // Some writers end the last range one past the grid.
    int last = std::min<int>(in.U16(), sheet::kMaxColumns - 1);
    int width = in.U16();
    in.U16();
    bool hidden = in.U16() & kColumnHidden;
    in.Check(first <= last, "a column range is empty or beyond the last column");
    for (int col = first; col <= last; ++col) {
        sheet.SetColumnWidth(col, width);
        if (hidden)
            sheet.SetColumnHidden(col, true);
    }
}

void ReadDefColWidth(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    CurrentSheet(state).SetDefaultColumnWidth(in.U16() * 256 + kColumnWidthPadding);
}

void ReadDefaultRowHeight(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    sheet::Sheet& sheet = CurrentSheet(state);
    in.U16();
    sheet.SetDefaultRowHeight(in.U16());
}

void ReadMergedCells(ReadState& state, const BiffRecord& record) {
    BiffCursor in(record);
    sheet::Sheet& sheet = CurrentSheet(state);
    std::size_t count = in.U16();
    in.Check(count * 8 <= in.Remaining(), "more ranges than the record holds");
    for (std::size_t i = 0; i < count; ++i) {
        sheet::Rect rect;
        rect.Top = in.U16();
        rect.Bottom = in.U16();
        rect.Left = in.U16();
        rect.Right = in.U16();
        in.Check(rect.Top <= rect.Bottom && rect.Left <= rect.Right &&
                     rect.Right < sheet::kMaxColumns,
                 "a merged range is empty or beyond the last column");
        if (rect.Width() > 1 || rect.Height() > 1)
            IntoModel("merged cells", [&] { sheet.Merge(rect); });
    }
}

// --- dispatch ------------------------------------------------------------------------------

using RecordReader = void (*)(ReadState&, const BiffRecord&);

// Where a record may stand: in the workbook globals, in a worksheet, or in both.
enum class Where { Globals, Sheet, Both };

struct Dispatch {
    std::uint16_t type;
    Where where;
    RecordReader read;
};

constexpr Dispatch kReaders[] = {
    {rt::BoundSheet, Where::Globals, ReadBoundSheet},
    {rt::Sst, Where::Globals, ReadSst},
    {rt::Font, Where::Globals, ReadFont},
    {rt::Format, Where::Globals, ReadFormat},
    {rt::Xf, Where::Globals, ReadXf},
    {rt::Palette, Where::Globals, ReadPalette},
    {rt::Window1, Where::Globals, ReadWindow1},
    {rt::SupBook, Where::Globals, ReadSupBook},
    {rt::ExternName, Where::Globals, ReadExternName},
    {rt::ExternSheet, Where::Globals, ReadExternSheet},
    {rt::Name, Where::Globals, ReadName},
    {rt::Protect, Where::Both, ReadProtect},
    {rt::Number, Where::Sheet, ReadNumber},
    {rt::Rk, Where::Sheet, ReadRk},
    {rt::MulRk, Where::Sheet, ReadMulRk},
    {rt::MulBlank, Where::Sheet, ReadMulBlank},
    {rt::Blank, Where::Sheet, ReadBlank},
    {rt::LabelSst, Where::Sheet, ReadLabelSst},
    {rt::Label, Where::Sheet, ReadLabel},
    {rt::BoolErr, Where::Sheet, ReadBoolErr},
    {rt::Formula, Where::Sheet, ReadFormula},
    {rt::String, Where::Sheet, ReadString},
    {rt::SharedFormula, Where::Sheet, ReadSharedFormula},
    {rt::Array, Where::Sheet, ReadArray},
    {rt::Row, Where::Sheet, ReadRow},
    {rt::ColInfo, Where::Sheet, ReadColInfo},
    {rt::DefColWidth, Where::Sheet, ReadDefColWidth},
    {rt::DefaultRowHeight, Where::Sheet, ReadDefaultRowHeight},
    {rt::MergedCells, Where::Sheet, ReadMergedCells},
};

// A formula whose text result never came gives the empty text.
void CompleteWithoutString(ReadState& state) {
    if (!state.waitingForString)
        return;
    FormulaCell cell = std::move(*state.waitingForString);
    state.waitingForString.reset();
    cell.cached = sheet::Value::FromString("");
    CompleteFormula(state, std::move(cell));
}

void DispatchRecord(ReadState& state, const BiffRecord& record) {
    // A STRING record follows its FORMULA, after the SHRFMLA, ARRAY or TABLE record that the
    // formula may start; anything else means it never came.
    if (record.type != rt::String && record.type != rt::SharedFormula && record.type != rt::Array &&
        record.type != rt::Table)
        CompleteWithoutString(state);
    for (const Dispatch& entry : kReaders)
        if (entry.type == record.type) {
            Where here = state.sheet ? Where::Sheet : Where::Globals;
            if (entry.where != Where::Both && entry.where != here)
                throw XlsError(RecordName(record.type) + " record " +
                               (state.sheet ? "inside a worksheet" : "outside a worksheet"));
            entry.read(state, record);
            return;
        }
}

// Reads a BOF record and returns its substream type.
std::uint16_t ReadBof(BiffRecordReader& reader, BiffRecord& record) {
    FileCheck(reader.Next(record) && record.type == rt::Bof, "a substream does not start with BOF");
    BiffCursor in(record);
    std::uint16_t version = in.U16();
    std::uint16_t type = in.U16();
    FileCheck(version == kBiff8Version, "the workbook is not in the Excel 97-2003 (BIFF8) format");
    return type;
}

// Reads records up to the EOF of the substream, skipping the substreams nested in it (charts
// embedded in a sheet). Returns the stream offset after its EOF.
std::size_t ReadSubstream(ReadState& state, BiffRecordReader& reader) {
    BiffRecord record;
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
    throw XlsError("a substream has no EOF record");
}

void ReadWorksheet(ReadState& state, BiffRecordReader& reader, const BoundSheet& entry) {
    state.sheet = &state.book.GetSheet(entry.modelIndex);
    state.sharedFormulas.clear();
    state.arrayFormulas.clear();
    state.waitingForShared.clear();
    state.rowWidths.clear();
    ReadSubstream(state, reader);
    CompleteWithoutString(state);
    for (FormulaCell& cell : state.waitingForShared) {
        if (state.arrayFormulas.count({cell.sharedAnchor->row, cell.sharedAnchor->col}))
            continue; // its array formula is stored whole below
        try {
            cell.formula = SharedFormulaAt(state, cell);
        } catch (const XlsError&) {
            cell.undecodable = true;
        }
        if (cell.formula || cell.undecodable)
            StoreFormula(state, std::move(cell));
    }
    StoreArrayFormulas(state);
    state.sheet = nullptr;
}

void ReadWorkbook(ReadState& state, std::string_view stream) {
    BiffRecordReader reader(stream);
    BiffRecord record;
    FileCheck(ReadBof(reader, record) == kGlobalsSubstream,
              "the workbook stream does not start with the workbook globals");
    std::size_t end = ReadSubstream(state, reader);
    for (const PendingName& name : state.pendingNames)
        AddDefinedName(state, name);
    state.book.SetPalette(state.palette);
    std::vector<BoundSheet> worksheets;
    std::copy_if(state.sheets.begin(), state.sheets.end(), std::back_inserter(worksheets),
                 [](const BoundSheet& entry) { return entry.modelIndex >= 0; });
    std::sort(worksheets.begin(), worksheets.end(),
              [](const BoundSheet& a, const BoundSheet& b) { return a.offset < b.offset; });
    // Substreams follow one another: a sheet that starts inside another is a hostile loop.
    for (const BoundSheet& entry : worksheets) {
        FileCheck(entry.offset >= end, "two sheets overlap in the workbook stream");
        reader.Seek(entry.offset);
        FileCheck(ReadBof(reader, record) == kWorksheetSubstream,
                  "a sheet does not start with a worksheet BOF");
        ReadWorksheet(state, reader, entry);
        end = reader.Position();
    }
    if (state.activeSheet < state.sheets.size() && state.sheets[state.activeSheet].modelIndex >= 0)
        state.book.SetActiveSheet(state.sheets[state.activeSheet].modelIndex);
}

} // namespace

std::unique_ptr<sheet::Workbook> LoadXls(std::string_view bytes) {
    std::string stream = ReadWorkbookStream(bytes);
    auto book = std::make_unique<sheet::Workbook>();
    ReadState state(*book, stream.size());
    book->BeginUpdate();
    ReadWorkbook(state, stream);
    FileCheck(book->SheetCount() > 0, "the workbook has no worksheet");
    // The formulas keep the results the file cached until something recalculates them.
    book->DiscardPendingRecalc();
    book->EndUpdate();
    return book;
}

std::unique_ptr<sheet::Workbook> LoadXlsFile(const std::string& path) {
    return LoadXls(rtl::ReadFileBytes(path));
}

} // namespace vexa::xls
