// The model-to-record writer of Excel 97-2003 workbooks: the workbook globals (fonts, formats,
// XF records, sheets, names, shared strings) followed by one substream per sheet.
#include "platform/xls/Xls.h"

#include "platform/rtl/FileIO.h"
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/xls/BiffConstants.h"
#include "platform/xls/BiffNumbers.h"
#include "platform/xls/BiffStrings.h"
#include "platform/xls/BiffStyles.h"
#include "platform/xls/OleContainer.h"
#include "platform/xls/XlsError.h"
#include "platform/xls/XlsFormulas.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_map>

namespace vexa::xls {

namespace {

// XF records 0-14 are the style records every file carries; cell XFs follow.
constexpr std::uint16_t kStyleXfCount = 15;
constexpr std::size_t kMaxCellXfs = 4000;
// FONT records 0-3 are the default font (index 4 does not exist); cell fonts follow at 5.
constexpr std::uint16_t kDefaultFontCount = 4;
constexpr std::uint16_t kWindow2Defaults = 0x00B6; // grid, headers, zeros, outline, colours
constexpr std::uint16_t kWindow2Active = 0x0600;   // selected and shown
constexpr std::uint16_t kRowAlwaysSet = 0x0100;
constexpr std::uint16_t kColumnUserSet = 0x02;
constexpr std::uint16_t kNameFunctionFlags = 0x000B; // hidden, function, procedure
constexpr std::size_t kMergesPerRecord = 1026;
constexpr int kRowBlock = 32;

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The text of a string cell or of a formula's text result (an empty text keeps no extra).
const std::string& CellText(const sheet::detail::CellData& cell) {
    static const std::string kEmpty;
    return cell.Extra ? cell.Extra->Text : kEmpty;
}

std::uint64_t CellKey(int sheet, int col, int row) {
    return static_cast<std::uint64_t>(sheet) << 32 | static_cast<std::uint64_t>(row) << 8 |
           static_cast<std::uint64_t>(col);
}

std::uint16_t FileColor(std::uint8_t color, std::uint16_t automatic) {
    return color == sheet::kAutomaticColor ? automatic
                                           : static_cast<std::uint16_t>(color + kFirstPaletteIndex);
}

// A formula's token bytes and the extra data after them.
struct FormulaBytes {
    std::string tokens;
    std::string extra;
};

// A NAME record to write.
struct NameOut {
    std::string name;
    bool function = false;                       // a function stored by name
    int scope = sheet::kGlobalScope;             // the page of a sheet-local name
    const sheet::DefinedName* defined = nullptr; // the model's name, for the model's names
};

class WorkbookWriter {
public:
    explicit WorkbookWriter(const sheet::Workbook& book) : book_(book) {}

    std::string Write() {
        if (book_.SheetCount() == 0)
            throw XlsError("a workbook without sheets cannot be saved");
        PrepareStyles();
        PrepareNames();
        PrepareCells();
        WriteGlobals();
        for (int i = 0; i < book_.SheetCount(); ++i)
            WriteSheet(i);
        return std::move(out_.Stream());
    }

private:
    // --- preparation: everything the globals list before the sheets use it -----------------

    std::uint16_t FontIndex(const sheet::Style& style) {
        BiffFont font;
        font.name = style.FontName.empty() ? book_.DefaultFontName() : style.FontName;
        font.height = style.FontHeight ? style.FontHeight : book_.DefaultFontHeight();
        font.weight = style.Bold ? kBoldWeight : 400;
        font.italic = style.Italic;
        font.underline = style.Underline ? 1 : 0;
        font.strikeout = style.StrikeOut;
        font.color = FileColor(style.FontColor, kColorAutomatic);
        if (font == DefaultFont())
            return 0;
        auto found = std::find(fonts_.begin(), fonts_.end(), font);
        std::size_t position = found - fonts_.begin();
        if (found == fonts_.end())
            fonts_.push_back(font);
        return static_cast<std::uint16_t>(kDefaultFontCount + 1 + position);
    }

    BiffFont DefaultFont() const {
        BiffFont font;
        font.name = book_.DefaultFontName();
        font.height = book_.DefaultFontHeight();
        return font;
    }

    // The number format index of a style, adding a FORMAT record where the format needs one.
    std::uint16_t FormatIndex(const sheet::Style& style) {
        if (style.FormatString.empty() && !BuiltInFormat(style.FormatIndex).empty())
            return style.FormatIndex;
        std::string code = style.FormatString.empty()
                               ? sheet::BuiltinFormatString(style.FormatIndex)
                               : style.FormatString;
        auto same = std::find_if(formats_.begin(), formats_.end(),
                                 [&](const auto& f) { return f.second == code; });
        if (same != formats_.end())
            return same->first;
        std::uint16_t index = style.FormatIndex;
        auto taken = [&](std::uint16_t i) {
            return !BuiltInFormat(i).empty() ||
                   std::any_of(formats_.begin(), formats_.end(),
                               [i](const auto& f) { return f.first == i; });
        };
        if (taken(index))
            for (index = kFirstCustomFormat; taken(index); ++index) {
            }
        formats_.emplace_back(index, code);
        return index;
    }

    BiffXf CellXf(const sheet::Style& style) {
        BiffXf xf;
        xf.font = FontIndex(style);
        xf.format = FormatIndex(style);
        xf.locked = style.Locked;
        xf.hidden = style.HideFormula;
        xf.horizontal = static_cast<std::uint8_t>(style.HAlign);
        xf.vertical = static_cast<std::uint8_t>(style.VAlign);
        xf.wrap = style.WrapText;
        xf.indent = style.Indent;
        xf.usedAttributes = 0x3F;
        const sheet::Border* edges[] = {&style.Left, &style.Right, &style.Top, &style.Bottom};
        for (int side = 0; side < 4; ++side) {
            xf.borderStyle[side] = static_cast<std::uint8_t>(edges[side]->Style);
            xf.borderColor[side] =
                static_cast<std::uint8_t>(FileColor(edges[side]->Color, kColorForeground));
        }
        if (style.BackgroundColor != sheet::kAutomaticColor) {
            xf.pattern = kPatternSolid;
            xf.patternColor = static_cast<std::uint8_t>(FileColor(style.BackgroundColor, 0));
        }
        return xf;
    }

    void PrepareStyles() {
        const sheet::StyleTable& styles = book_.Styles();
        if (styles.Count() > kMaxCellXfs)
            throw XlsError("the workbook has more cell styles than the format holds (4000)");
        for (std::uint32_t i = 0; i < styles.Count(); ++i)
            cellXfs_.push_back(CellXf(styles.At(i)));
    }

    // The 1-based NAME index of a name of a scope, adding a NAME record for it when new (a
    // name formulas use that the workbook lacks gives #NAME?, as it does here).
    std::uint16_t NameIndex(const std::string& name, int scope, bool function) {
        std::string key = Lower(name) + "\n" + std::to_string(scope);
        auto [found, added] = nameIndex_.try_emplace(key, names_.size() + 1);
        if (added)
            names_.push_back({name, function, scope, nullptr});
        return static_cast<std::uint16_t>(found->second);
    }

    // The EXTERNSHEET entry of a span of sheets: one per sheet, numbered like the sheets, then
    // one for each span of several sheets that 3-D references use.
    std::uint16_t SheetsIndex(int first, int last) {
        if (first == last && first >= 0 && first < book_.SheetCount())
            return static_cast<std::uint16_t>(first);
        auto found = std::find(spans_.begin(), spans_.end(), std::make_pair(first, last));
        if (found == spans_.end())
            found = spans_.insert(spans_.end(), {first, last});
        return static_cast<std::uint16_t>(book_.SheetCount() + (found - spans_.begin()));
    }

    // How a formula on a page (kGlobalScope for a name's) numbers what it refers to.
    FormulaNumbering NumberingFrom(int sheet) {
        return {[this, sheet](const std::string& name, int qualified) {
                    int index = qualified != sheet::kOwnSheet
                                    ? book_.FindScopedName(name, qualified)
                                    : book_.NameVisibleFrom(name, std::max(sheet, 0));
                    int scope =
                        index >= 0 ? book_.DefinedNames()[index].Scope : sheet::kGlobalScope;
                    return NameIndex(index >= 0 ? book_.DefinedNames()[index].Name : name, scope,
                                     false);
                },
                [this](const std::string& function) {
                    return NameIndex(function, sheet::kGlobalScope, true);
                },
                [this](int first, int last) { return SheetsIndex(first, last); }};
    }

    void PrepareNames() {
        for (const sheet::DefinedName& defined : book_.DefinedNames()) {
            NameIndex(defined.Name, defined.Scope, false);
            names_.back().defined = &defined;
        }
        // Name formulas may name further names: each gets its record before any is written.
        for (std::size_t i = 0; i < book_.DefinedNames().size(); ++i)
            nameFormulas_.push_back(NameFormula(book_.DefinedNames()[i]));
    }

    void PrepareCells() {
        for (int s = 0; s < book_.SheetCount(); ++s) {
            const sheet::Sheet& page = book_.GetSheet(s);
            FormulaNumbering numbering = NumberingFrom(s);
            for (const sheet::Rect& array : page.ArrayFormulas()) {
                FormulaBytes& bytes = arrays_[CellKey(s, array.Left, array.Top)];
                WriteFormula(FromModelFormula(*page.GetFormula(array.Left, array.Top),
                                              sheet::FormulaRoot::ArrayFormula, numbering),
                             bytes.tokens, bytes.extra);
            }
            const auto& rows = page.RowList();
            for (std::size_t r = 0; r < rows.size(); ++r)
                for (std::size_t c = 0; c < rows[r].Cells.size(); ++c) {
                    const sheet::detail::CellData& cell = rows[r].Cells[c];
                    if (cell.HasFormula()) {
                        FormulaBytes& bytes = formulas_[CellKey(s, int(c), int(r))];
                        if (cell.Extra->InArray)
                            bytes.tokens = ArrayCellTokens(page, int(c), int(r));
                        else
                            WriteFormula(FromModelFormula(*cell.Extra->Parsed,
                                                          sheet::FormulaRoot::Cell, numbering),
                                         bytes.tokens, bytes.extra);
                    } else if (cell.Kind == sheet::ValueKind::String) {
                        SharedString(CellText(cell));
                    }
                }
        }
    }

    // A cell of an array formula points to the array formula's top-left cell.
    static std::string ArrayCellTokens(const sheet::Sheet& page, int col, int row) {
        sheet::Rect array = *page.ArrayFormulaAt(col, row);
        Ptg exp;
        exp.kind = PtgKind::Shared;
        exp.first = {static_cast<std::uint16_t>(array.Top), static_cast<std::uint16_t>(array.Left)};
        std::string tokens, extra;
        WriteFormula({exp}, tokens, extra);
        return tokens;
    }

    std::uint32_t SharedString(const std::string& text) {
        ++sstReferences_;
        auto [found, added] = sstIndex_.try_emplace(text, static_cast<std::uint32_t>(sst_.size()));
        if (added)
            sst_.push_back(text);
        return found->second;
    }

    // --- workbook globals --------------------------------------------------------------------

    void Bof(std::uint16_t substream) {
        BiffBuffer bof;
        bof.U16(kBiff8Version);
        bof.U16(substream);
        bof.U16(0x0DBB); // build and year of the format's reference implementation
        bof.U16(0x07CC);
        bof.U32(0);
        bof.U32(kBiff8Version >> 8);
        out_.Record(rt::Bof, bof.Data());
    }

    void U16Record(std::uint16_t type, std::uint16_t value) {
        BiffBuffer payload;
        payload.U16(value);
        out_.Record(type, payload.Data());
    }

    void WriteWindow1() {
        BiffBuffer window;
        window.U16(0);
        window.U16(0);
        window.U16(0x4000);
        window.U16(0x2000);
        window.U16(0x0038); // scroll bars and sheet tabs shown
        window.U16(static_cast<std::uint16_t>(book_.ActiveSheet()));
        window.U16(0);
        window.U16(1);
        window.U16(600);
        out_.Record(rt::Window1, window.Data());
    }

    void WriteStyleRecords() {
        BiffFont font = DefaultFont();
        for (int i = 0; i < kDefaultFontCount; ++i)
            out_.Record(rt::Font, WriteFont(font));
        for (const BiffFont& cellFont : fonts_)
            out_.Record(rt::Font, WriteFont(cellFont));
        for (const auto& [index, code] : formats_) {
            BiffBuffer format;
            format.U16(index);
            WriteUnicodeString(format, code);
            out_.Record(rt::Format, format.Data());
        }
        BiffXf styleXf;
        styleXf.isStyle = true;
        styleXf.parent = 0xFFF;
        for (int i = 0; i < kStyleXfCount; ++i)
            out_.Record(rt::Xf, WriteXf(styleXf));
        for (const BiffXf& xf : cellXfs_)
            out_.Record(rt::Xf, WriteXf(xf));
        BiffBuffer normal;
        normal.U16(0x8000); // built-in style on XF 0
        normal.U8(0);       // "Normal"
        normal.U8(0xFF);
        out_.Record(rt::Style, normal.Data());
        Palette palette;
        std::copy(book_.Palette().begin(), book_.Palette().end(), palette.begin());
        out_.Record(rt::Palette, WritePalette(palette));
    }

    void WriteBoundSheets() {
        for (int i = 0; i < book_.SheetCount(); ++i) {
            const sheet::Sheet& sheet = book_.GetSheet(i);
            BiffBuffer entry;
            entry.U32(0); // the offset of its BOF, known once written
            entry.U8(static_cast<std::uint8_t>(sheet.Visibility()));
            entry.U8(kWorksheetType);
            WriteShortUnicodeString(entry, sheet.Caption());
            sheetOffsetAt_.push_back(out_.Size() + 4);
            out_.Record(rt::BoundSheet, entry.Data());
        }
    }

    // The EXTERNSHEET entries: one per sheet, numbered like the sheets, then the spans of
    // sheets of 3-D references.
    void WriteLinkTable() {
        BiffBuffer self;
        self.U16(static_cast<std::uint16_t>(book_.SheetCount()));
        self.U16(kSelfReference);
        out_.Record(rt::SupBook, self.Data());
        BiffBuffer entries;
        entries.U16(static_cast<std::uint16_t>(book_.SheetCount() + spans_.size()));
        auto entry = [&](int first, int last) {
            entries.U16(0);
            entries.U16(static_cast<std::uint16_t>(first));
            entries.U16(static_cast<std::uint16_t>(last));
        };
        for (int i = 0; i < book_.SheetCount(); ++i)
            entry(i, i);
        for (auto [first, last] : spans_)
            entry(first, last);
        out_.Record(rt::ExternSheet, entries.Data());
    }

    // The tokens of a model name's formula: its rectangle (or #REF! when deleted) on its
    // sheet, or its formula, with every reference naming its sheet as names must.
    FormulaBytes NameFormula(const sheet::DefinedName& name) {
        sheet::Formula formula;
        if (name.Expression) {
            formula = *name.Expression;
        } else {
            sheet::Token ref;
            ref.Kind = sheet::TokenKind::Area;
            ref.Sheet = name.Sheet;
            ref.Invalid = name.Deleted;
            ref.First = {name.Range.Left, name.Range.Top, true, true};
            ref.Last = {name.Range.Right, name.Range.Bottom, true, true};
            if (name.Range.Width() == 1 && name.Range.Height() == 1)
                ref.Kind = sheet::TokenKind::Ref;
            formula.Tokens.push_back(ref);
        }
        int own = name.Scope == sheet::kGlobalScope ? name.Sheet : name.Scope;
        for (sheet::Token& t : formula.Tokens)
            if ((t.Kind == sheet::TokenKind::Ref || t.Kind == sheet::TokenKind::Area) &&
                t.Sheet == sheet::kOwnSheet)
                t.Sheet = own;
        FormulaBytes bytes;
        WriteFormula(FromModelFormula(formula, sheet::FormulaRoot::Name, NumberingFrom(name.Scope)),
                     bytes.tokens, bytes.extra);
        return bytes;
    }

    void WriteNames() {
        std::size_t defined = 0;
        for (const NameOut& name : names_) {
            FormulaBytes formula;
            if (name.defined) {
                formula = nameFormulas_[defined++];
            } else {
                // A function stored by name, or a name formulas use that the workbook lacks.
                Ptg error;
                error.kind = PtgKind::Error;
                error.code = err::Name;
                WriteFormula({error}, formula.tokens, formula.extra);
            }
            std::optional<std::uint8_t> builtIn =
                name.function ? std::nullopt : BuiltInNameCode(name.name);
            std::size_t length = builtIn ? 1 : Utf16Length(name.name);
            if (length > 255)
                throw XlsError("the name \"" + name.name + "\" is longer than 255 characters");
            BiffBuffer record;
            record.U16(name.function ? kNameFunctionFlags : builtIn ? kNameBuiltIn : 0);
            record.U8(0);
            record.U8(static_cast<std::uint8_t>(length));
            record.U16(static_cast<std::uint16_t>(formula.tokens.size()));
            record.U16(0);                                          // ixals
            record.U16(static_cast<std::uint16_t>(name.scope + 1)); // itab: 0 for workbook-wide
            record.Zeros(4);                                        // four text lengths
            if (builtIn) {
                record.U8(0);
                record.U8(*builtIn);
            } else {
                WriteUnicodeCharacters(record, name.name);
            }
            record.Bytes(formula.tokens);
            record.Bytes(formula.extra);
            out_.Record(rt::Name, record.Data());
        }
    }

    void WriteGlobals() {
        Bof(kGlobalsSubstream);
        U16Record(rt::CodePage, 1200); // texts are UTF-16
        WriteWindow1();
        if (book_.Protected())
            U16Record(rt::Protect, 1);
        U16Record(rt::DateMode, 0);
        WriteStyleRecords();
        WriteBoundSheets();
        WriteLinkTable();
        WriteNames();
        WriteSharedStrings(out_, sst_, sstReferences_);
        out_.Record(rt::Eof, {});
    }

    // --- one sheet -----------------------------------------------------------------------------

    std::uint16_t CellXfIndex(std::uint32_t style) const {
        return static_cast<std::uint16_t>(kStyleXfCount + (style < cellXfs_.size() ? style : 0));
    }

    void CellHeader(BiffBuffer& record, int col, int row, std::uint32_t style) const {
        record.U16(static_cast<std::uint16_t>(row));
        record.U16(static_cast<std::uint16_t>(col));
        record.U16(CellXfIndex(style));
    }

    void WriteColumns(const sheet::Sheet& sheet) {
        U16Record(rt::DefColWidth,
                  static_cast<std::uint16_t>(
                      std::max(0, (sheet.DefaultColumnWidth() - kColumnWidthPadding + 128) / 256)));
        for (int col = 0; col < std::min(sheet.ColumnInfoCount(), sheet::kMaxColumns); ++col) {
            bool hidden = sheet.ColumnHidden(col);
            int width = sheet.ColumnWidth(col);
            if (!hidden && width == sheet.DefaultColumnWidth())
                continue;
            BiffBuffer info;
            info.U16(static_cast<std::uint16_t>(col));
            info.U16(static_cast<std::uint16_t>(col));
            info.U16(static_cast<std::uint16_t>(std::clamp(width, 0, 0xFFFF)));
            info.U16(kStyleXfCount);
            info.U16(static_cast<std::uint16_t>(kColumnUserSet | (hidden ? kColumnHidden : 0)));
            info.U16(0);
            out_.Record(rt::ColInfo, info.Data());
        }
    }

    void WriteDimensions(const sheet::Sheet& sheet) {
        BiffBuffer dimensions;
        dimensions.U32(0);
        dimensions.U32(static_cast<std::uint32_t>(sheet.RowCount()));
        dimensions.U16(0);
        dimensions.U16(static_cast<std::uint16_t>(sheet.ColumnCount()));
        dimensions.U16(0);
        out_.Record(rt::Dimensions, dimensions.Data());
    }

    void WriteRow(const sheet::Sheet& sheet, int row) {
        const sheet::detail::RowData& data = sheet.RowList()[row];
        bool custom = sheet.RowHasCustomHeight(row);
        BiffBuffer record;
        record.U16(static_cast<std::uint16_t>(row));
        record.U16(0);
        record.U16(static_cast<std::uint16_t>(data.Cells.size()));
        record.U16(static_cast<std::uint16_t>(std::clamp(sheet.RowHeight(row), 0, 0x7FFF)));
        record.U32(0);
        record.U32(kRowAlwaysSet | (data.Hidden ? kRowHidden : 0) |
                   (custom ? kRowCustomHeight : 0) |
                   (static_cast<std::uint32_t>(kStyleXfCount) << 16));
        out_.Record(rt::Row, record.Data());
    }

    void WriteFormulaCell(int sheetIndex, int col, int row, const sheet::detail::CellData& cell) {
        const FormulaBytes& bytes = formulas_.at(CellKey(sheetIndex, col, row));
        BiffBuffer record;
        CellHeader(record, col, row, cell.StyleIndex);
        auto special = [&](std::uint8_t type, std::uint8_t value) {
            record.U8(type);
            record.U8(0);
            record.U8(value);
            record.Zeros(3);
            record.U16(kFormulaResultNotNumber);
        };
        bool stringResult = cell.Kind == sheet::ValueKind::String && !CellText(cell).empty();
        switch (cell.Kind) {
        case sheet::ValueKind::Number:
            record.F64(cell.Number);
            break;
        case sheet::ValueKind::Boolean:
            special(1, cell.Number != 0);
            break;
        case sheet::ValueKind::Error:
            special(2, static_cast<std::uint8_t>(cell.Error));
            break;
        default:
            special(stringResult ? 0 : 3, 0);
            break;
        }
        record.U16(0); // flags
        record.U32(0);
        if (bytes.tokens.size() + bytes.extra.size() + record.Size() + 2 > kMaxRecordPayload)
            throw XlsError("a formula is too long for the format");
        record.U16(static_cast<std::uint16_t>(bytes.tokens.size()));
        record.Bytes(bytes.tokens);
        record.Bytes(bytes.extra);
        out_.Record(rt::Formula, record.Data());
        if (auto array = arrays_.find(CellKey(sheetIndex, col, row)); array != arrays_.end())
            WriteArrayRecord(book_.GetSheet(sheetIndex), col, row, array->second);
        if (stringResult) {
            BiffBuffer text;
            WriteUnicodeString(text, CellText(cell));
            out_.Record(rt::String, text.Data());
        }
    }

    void WriteCell(int sheetIndex, int col, int row, const sheet::detail::CellData& cell) {
        if (cell.HasFormula())
            return WriteFormulaCell(sheetIndex, col, row, cell);
        BiffBuffer record;
        CellHeader(record, col, row, cell.StyleIndex);
        switch (cell.Kind) {
        case sheet::ValueKind::Number:
            if (std::optional<std::uint32_t> rk = EncodeRk(cell.Number)) {
                record.U32(*rk);
                return out_.Record(rt::Rk, record.Data());
            }
            record.F64(cell.Number);
            return out_.Record(rt::Number, record.Data());
        case sheet::ValueKind::String:
            record.U32(sstIndex_.at(CellText(cell)));
            return out_.Record(rt::LabelSst, record.Data());
        case sheet::ValueKind::Boolean:
            record.U8(cell.Number != 0);
            record.U8(0);
            return out_.Record(rt::BoolErr, record.Data());
        case sheet::ValueKind::Error:
            record.U8(static_cast<std::uint8_t>(cell.Error));
            record.U8(1);
            return out_.Record(rt::BoolErr, record.Data());
        case sheet::ValueKind::Empty:
            if (cell.StyleIndex != 0)
                out_.Record(rt::Blank, record.Data());
            return;
        }
    }

    // ARRAY: the rectangle and tokens of the array formula whose top-left cell was just written.
    void WriteArrayRecord(const sheet::Sheet& page, int col, int row, const FormulaBytes& bytes) {
        sheet::Rect range = *page.ArrayFormulaAt(col, row);
        BiffBuffer record;
        record.U16(static_cast<std::uint16_t>(range.Top));
        record.U16(static_cast<std::uint16_t>(range.Bottom));
        record.U8(static_cast<std::uint8_t>(range.Left));
        record.U8(static_cast<std::uint8_t>(range.Right));
        record.U16(0); // flags
        record.U32(0); // chn
        if (bytes.tokens.size() + bytes.extra.size() + record.Size() + 2 > kMaxRecordPayload)
            throw XlsError("a formula is too long for the format");
        record.U16(static_cast<std::uint16_t>(bytes.tokens.size()));
        record.Bytes(bytes.tokens);
        record.Bytes(bytes.extra);
        out_.Record(rt::Array, record.Data());
    }

    bool RowNeedsRecord(const sheet::Sheet& sheet, int row) const {
        const sheet::detail::RowData& data = sheet.RowList()[row];
        return !data.Cells.empty() || data.Hidden || sheet.RowHasCustomHeight(row);
    }

    // Rows in blocks of 32: the ROW records of a block, then its cells.
    void WriteRows(const sheet::Sheet& sheet, int sheetIndex) {
        const auto& rows = sheet.RowList();
        for (int block = 0; block < static_cast<int>(rows.size()); block += kRowBlock) {
            int end = std::min<int>(block + kRowBlock, static_cast<int>(rows.size()));
            for (int row = block; row < end; ++row)
                if (RowNeedsRecord(sheet, row))
                    WriteRow(sheet, row);
            for (int row = block; row < end; ++row)
                for (std::size_t col = 0; col < rows[row].Cells.size(); ++col)
                    WriteCell(sheetIndex, static_cast<int>(col), row, rows[row].Cells[col]);
        }
    }

    void WriteWindow2(int sheetIndex) {
        BiffBuffer window;
        window.U16(kWindow2Defaults | (sheetIndex == book_.ActiveSheet() ? kWindow2Active : 0));
        window.U16(0);
        window.U16(0);
        window.U32(kColorForeground);
        window.U16(0);
        window.U16(0);
        window.U32(0);
        out_.Record(rt::Window2, window.Data());
    }

    void WriteMerges(const sheet::Sheet& sheet) {
        const std::vector<sheet::Rect>& merges = sheet.Merges();
        for (std::size_t first = 0; first < merges.size(); first += kMergesPerRecord) {
            std::size_t count = std::min(kMergesPerRecord, merges.size() - first);
            BiffBuffer record;
            record.U16(static_cast<std::uint16_t>(count));
            for (std::size_t i = first; i < first + count; ++i) {
                record.U16(static_cast<std::uint16_t>(merges[i].Top));
                record.U16(static_cast<std::uint16_t>(merges[i].Bottom));
                record.U16(static_cast<std::uint16_t>(merges[i].Left));
                record.U16(static_cast<std::uint16_t>(merges[i].Right));
            }
            out_.Record(rt::MergedCells, record.Data());
        }
    }

    void WriteSheet(int index) {
        const sheet::Sheet& sheet = book_.GetSheet(index);
        out_.PatchU32(sheetOffsetAt_[index], static_cast<std::uint32_t>(out_.Size()));
        Bof(kWorksheetSubstream);
        BiffBuffer rowHeight;
        rowHeight.U16(0);
        rowHeight.U16(static_cast<std::uint16_t>(std::clamp(sheet.DefaultRowHeight(), 0, 0x7FFF)));
        out_.Record(rt::DefaultRowHeight, rowHeight.Data());
        if (sheet.Protected())
            U16Record(rt::Protect, 1);
        WriteColumns(sheet);
        WriteDimensions(sheet);
        WriteRows(sheet, index);
        WriteWindow2(index);
        WriteMerges(sheet);
        out_.Record(rt::Eof, {});
    }

    const sheet::Workbook& book_;
    BiffWriter out_;
    std::vector<BiffFont> fonts_;
    std::vector<std::pair<std::uint16_t, std::string>> formats_;
    std::vector<BiffXf> cellXfs_;
    std::vector<NameOut> names_;
    std::unordered_map<std::string, std::size_t> nameIndex_;
    std::unordered_map<std::uint64_t, FormulaBytes> formulas_;
    std::unordered_map<std::uint64_t, FormulaBytes> arrays_; // by top-left cell
    std::vector<FormulaBytes> nameFormulas_;                 // of the model's names, in order
    std::vector<std::pair<int, int>> spans_;                 // sheets of 3-D references
    std::vector<std::string> sst_;
    std::unordered_map<std::string, std::uint32_t> sstIndex_;
    std::uint32_t sstReferences_ = 0;
    std::vector<std::size_t> sheetOffsetAt_;
};

} // namespace

std::string SaveXls(const sheet::Workbook& book) {
    return WriteWorkbookStream(WorkbookWriter(book).Write());
}

void SaveXlsFile(const sheet::Workbook& book, const std::string& path) {
    rtl::WriteFileAtomically(path, SaveXls(book));
}

} // namespace vexa::xls
