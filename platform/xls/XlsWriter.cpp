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
    const sheet::DefinedName* defined = nullptr; // the range, for the model's names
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

    std::uint16_t NameIndex(const std::string& name, bool function) {
        std::string written = function ? std::string(kFutureFunctionPrefix) + name : name;
        auto [found, added] = nameIndex_.try_emplace(Lower(written), names_.size() + 1);
        if (added)
            names_.push_back({written, function, nullptr});
        return static_cast<std::uint16_t>(found->second);
    }

    void PrepareNames() {
        for (const sheet::DefinedName& defined : book_.DefinedNames()) {
            NameIndex(defined.Name, false);
            names_.back().defined = &defined;
        }
    }

    void PrepareCells() {
        NameIndexer indexer = [this](const std::string& name, bool function) {
            return NameIndex(name, function);
        };
        for (int s = 0; s < book_.SheetCount(); ++s) {
            const auto& rows = book_.GetSheet(s).RowList();
            for (std::size_t r = 0; r < rows.size(); ++r)
                for (std::size_t c = 0; c < rows[r].Cells.size(); ++c) {
                    const sheet::detail::CellData& cell = rows[r].Cells[c];
                    if (cell.HasFormula()) {
                        FormulaBytes& bytes = formulas_[CellKey(s, int(c), int(r))];
                        WriteFormula(FromModelFormula(*cell.Extra->Parsed, indexer), bytes.tokens,
                                     bytes.extra);
                    } else if (cell.Kind == sheet::ValueKind::String) {
                        SharedString(CellText(cell));
                    }
                }
        }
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
        std::copy(sheet::kPalette.begin(), sheet::kPalette.end(), palette.begin());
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

    // One EXTERNSHEET entry per sheet, numbered like the sheets, for 3-D references.
    void WriteLinkTable() {
        BiffBuffer self;
        self.U16(static_cast<std::uint16_t>(book_.SheetCount()));
        self.U16(kSelfReference);
        out_.Record(rt::SupBook, self.Data());
        BiffBuffer entries;
        entries.U16(static_cast<std::uint16_t>(book_.SheetCount()));
        for (int i = 0; i < book_.SheetCount(); ++i) {
            entries.U16(0);
            entries.U16(static_cast<std::uint16_t>(i));
            entries.U16(static_cast<std::uint16_t>(i));
        }
        out_.Record(rt::ExternSheet, entries.Data());
    }

    std::vector<Ptg> NameFormula(const NameOut& name) const {
        Ptg ptg;
        if (!name.defined) {
            // A function stored by name, or a name formulas use that the workbook lacks.
            ptg.kind = PtgKind::Error;
            ptg.code = err::Name;
            return {ptg};
        }
        const sheet::Rect& range = name.defined->Range;
        bool cell = range.Width() == 1 && range.Height() == 1;
        ptg.kind = name.defined->Deleted ? PtgKind::AreaError : cell ? PtgKind::Ref : PtgKind::Area;
        ptg.is3d = true;
        ptg.ixti = static_cast<std::uint16_t>(name.defined->Sheet);
        ptg.first = {static_cast<std::uint16_t>(range.Top), static_cast<std::uint16_t>(range.Left)};
        ptg.last = {static_cast<std::uint16_t>(range.Bottom),
                    static_cast<std::uint16_t>(range.Right)};
        return {ptg};
    }

    void WriteNames() {
        for (const NameOut& name : names_) {
            std::string tokens, extra;
            WriteFormula(NameFormula(name), tokens, extra);
            std::size_t length = Utf16Length(name.name);
            if (length > 255)
                throw XlsError("the name \"" + name.name + "\" is longer than 255 characters");
            BiffBuffer record;
            record.U16(name.function ? kNameFunctionFlags : 0);
            record.U8(0);
            record.U8(static_cast<std::uint8_t>(length));
            record.U16(static_cast<std::uint16_t>(tokens.size()));
            record.Zeros(2 + 2 + 4); // ixals, itab (global), four text lengths
            WriteUnicodeCharacters(record, name.name);
            record.Bytes(tokens);
            record.Bytes(extra);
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
