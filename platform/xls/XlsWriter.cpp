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
constexpr std::uint16_t StyleXfCount = 15;
// PrepareStyles checks this limit before converting any style, so a workbook over it fails before
// a record is written.
constexpr std::size_t MaxCellXfs = 4000;
// FONT records 0-3 are the default font (index 4 does not exist); cell fonts follow at 5.
constexpr std::uint16_t DefaultFontCount = 4;
constexpr std::uint16_t Window2Defaults = 0x00B6; // grid, headers, zeros, outline, colours
constexpr std::uint16_t Window2Active = 0x0600;   // selected and shown
constexpr std::uint16_t RowAlwaysSet = 0x0100;
constexpr std::uint16_t ColumnUserSet = 0x02;
constexpr std::uint16_t NameFunctionFlags = 0x000B; // hidden, function, procedure
// A merge takes four 16-bit values, 8 bytes, so a full record holds 2 + 1026 * 8 = 8210 bytes,
// which stays under the 8224-byte payload limit of a BIFF8 record.
constexpr std::size_t MergesPerRecord = 1026;
constexpr int RowBlock = 32;

// Folds byte by byte with std::tolower, so in the default C locale A to Z change and bytes above
// 127 pass through. The cast to unsigned char is needed because a negative char is undefined input
// to tolower.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The text of a string cell or of a formula's text result (an empty text keeps no extra).
const std::string& CellText(const sheet::detail::TCellData& cell) {
    // Static, so that the reference returned for a cell without Extra stays valid after the call.
    static const std::string Empty;
    return cell.Extra ? cell.Extra->Text : Empty;
}

// Packs a cell position into one map key: the column in the low 8 bits, the row above it, the
// sheet from bit 32 up. Sheet 1, column 2, row 3 gives 0x100000302. Columns must stay below 256,
// or they would run into the row bits and two cells could share a key.
std::uint64_t CellKey(int sheet, int col, int row) {
    return static_cast<std::uint64_t>(sheet) << 32 | static_cast<std::uint64_t>(row) << 8 |
           static_cast<std::uint64_t>(col);
}

// Model colours count from 0, while file colours start at FirstPaletteIndex, so model colour 2
// becomes FirstPaletteIndex + 2. The automatic colour has no palette entry; the caller passes the
// file value that means automatic in its context, which differs between fonts and borders.
std::uint16_t FileColor(std::uint8_t color, std::uint16_t automatic) {
    return color == sheet::AutomaticColor ? automatic
                                          : static_cast<std::uint16_t>(color + FirstPaletteIndex);
}

// A formula's token bytes and the extra data after them.
struct TFormulaBytes {
    // The two parts are kept separate because a record states the length of the tokens alone; the
    // extra data follows them uncounted.
    std::string Tokens;
    std::string Extra;
};

// A NAME record to write.
struct TNameOut {
    // Defined is set for the model's own names. An entry without it, whether a function or an
    // unknown name, is written with a #NAME? formula.
    std::string Name;
    bool Function = false;                        // a function stored by name
    int Scope = sheet::GlobalScope;               // the page of a sheet-local name
    const sheet::TDefinedName* Defined = nullptr; // the model's name, for the model's names
};

// Works in two passes. The Prepare methods walk the whole model and collect the fonts, formats,
// XFs, names, sheet spans and strings that cells and formulas need, handing out their final
// indexes on the way. The Write methods then emit the globals from these tables and the sheets
// from the model, looking up what the first pass stored. Anything that hands out a new index must
// therefore run before WriteGlobals, or the sheets would refer to entries the globals lack.
class TWorkbookWriter {
public:
    // Keeps a reference, and names_ holds pointers into the workbook, so the workbook must outlive
    // the writer and stay unchanged while it runs.
    explicit TWorkbookWriter(const sheet::TWorkbook& book) : book_(book) {}

    // Call it once per writer: the preparation appends to the member tables, and the last step
    // moves the finished stream out of out_.
    std::string Write() {
        if (book_.SheetCount() == 0)
            throw EXlsError("a workbook without sheets cannot be saved");
        // PrepareNames must come before PrepareCells: it gives the model's names the first NAME
        // indexes, in model order, and names met only in cell formulas are appended after them.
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

    std::uint16_t FontIndex(const sheet::TStyle& style) {
        // Builds the complete font record first, filling unset name and height from the workbook
        // defaults, so that styles which differ only in spelling out a default share one font.
        TBiffFont font;
        font.Name = style.FontName.empty() ? book_.DefaultFontName() : style.FontName;
        font.Height = style.FontHeight ? style.FontHeight : book_.DefaultFontHeight();
        font.Weight = style.Bold ? BoldWeight : 400;
        font.Italic = style.Italic;
        font.Underline = style.Underline ? 1 : 0;
        font.Strikeout = style.StrikeOut;
        font.Color = FileColor(style.FontColor, ColorAutomatic);
        // The default font is already among the records written up front, so it needs no entry in
        // fonts_.
        if (font == DefaultFont())
            return 0;
        auto found = std::find(fonts_.begin(), fonts_.end(), font);
        // Taken before push_back, which may invalidate the iterator. When the font is new, this is
        // the old size of fonts_, which is the position it is about to get.
        std::size_t position = found - fonts_.begin();
        if (found == fonts_.end())
            fonts_.push_back(font);
        // The extra 1 skips the missing index 4: the first cell font, at position 0, gets 4 + 1 +
        // 0 = 5, the next one 6.
        return static_cast<std::uint16_t>(DefaultFontCount + 1 + position);
    }

    // Members not set here keep the defaults of TBiffFont. FontIndex compares against this result,
    // so a change here also changes which styles map to font 0.
    TBiffFont DefaultFont() const {
        TBiffFont font;
        font.Name = book_.DefaultFontName();
        font.Height = book_.DefaultFontHeight();
        return font;
    }

    // The number format index of a style, adding a FORMAT record where the format needs one.
    std::uint16_t FormatIndex(const sheet::TStyle& style) {
        // A built-in index with no text of its own is understood by readers as it is, so no FORMAT
        // record is added.
        if (style.FormatString.empty() && !BuiltInFormat(style.FormatIndex).empty())
            return style.FormatIndex;
        // Reached when the style carries its own text, or when its index is one that BuiltInFormat
        // has no text for. In the second case the text comes from the spreadsheet library's table,
        // so that the file can spell it out.
        std::string code = style.FormatString.empty()
                               ? sheet::BuiltinFormatString(style.FormatIndex)
                               : style.FormatString;
        // Formats are matched by text, not by index: two styles with the same code share the
        // record of whichever came first, even if their own indexes differ.
        auto same = std::find_if(formats_.begin(), formats_.end(),
                                 [&](const auto& f) { return f.second == code; });
        if (same != formats_.end())
            return same->first;
        // The style's own index is kept if neither a built-in format nor an earlier record holds
        // it. Otherwise the search starts at FirstCustomFormat and takes the first free number; if
        // that one and the next are taken, the new format gets FirstCustomFormat + 2.
        std::uint16_t index = style.FormatIndex;
        auto taken = [&](std::uint16_t i) {
            return !BuiltInFormat(i).empty() ||
                   std::any_of(formats_.begin(), formats_.end(),
                               [i](const auto& f) { return f.first == i; });
        };
        if (taken(index))
            for (index = FirstCustomFormat; taken(index); ++index) {
            }
        formats_.emplace_back(index, code);
        return index;
    }

    // Calls FontIndex and FormatIndex, which may add to fonts_ and formats_, so these tables are
    // complete only after the last style has been converted.
    TBiffXf CellXf(const sheet::TStyle& style) {
        TBiffXf xf;
        xf.Font = FontIndex(style);
        xf.Format = FormatIndex(style);
        xf.Locked = style.Locked;
        xf.Hidden = style.HideFormula;
        xf.Horizontal = static_cast<std::uint8_t>(style.HAlign);
        xf.Vertical = static_cast<std::uint8_t>(style.VAlign);
        xf.Wrap = style.WrapText;
        xf.Indent = style.Indent;
        xf.UsedAttributes = 0x3F;
        // The order left, right, top, bottom must match the side numbering of BorderStyle and
        // BorderColor in TBiffXf.
        const sheet::TBorder* edges[] = {&style.Left, &style.Right, &style.Top, &style.Bottom};
        for (int side = 0; side < 4; ++side) {
            xf.BorderStyle[side] = static_cast<std::uint8_t>(edges[side]->Style);
            xf.BorderColor[side] =
                static_cast<std::uint8_t>(FileColor(edges[side]->Color, ColorForeground));
        }
        // An automatic background leaves the pattern members at their defaults, so the cell gets
        // no solid fill. Inside the branch the colour is known not to be automatic, so the 0
        // passed to FileColor is not used.
        if (style.BackgroundColor != sheet::AutomaticColor) {
            xf.Pattern = PatternSolid;
            xf.PatternColor = static_cast<std::uint8_t>(FileColor(style.BackgroundColor, 0));
        }
        return xf;
    }

    void PrepareStyles() {
        const sheet::TStyleTable& styles = book_.Styles();
        if (styles.Count() > MaxCellXfs)
            throw EXlsError("the workbook has more cell styles than the format holds (4000)");
        // Converts styles in table order and without merging equal ones, so style i is
        // cellXfs_[i]. CellXfIndex relies on this to turn a cell's StyleIndex into a file index by
        // adding 15.
        for (std::uint32_t i = 0; i < styles.Count(); ++i)
            cellXfs_.push_back(CellXf(styles.At(i)));
    }

    // The 1-based NAME index of a name of a scope, adding a NAME record for it when new (a
    // name formulas use that the workbook lacks gives #NAME?, as it does here).
    std::uint16_t NameIndex(const std::string& name, int scope, bool function) {
        // Lower-casing makes the lookup ignore case, and the scope keeps equal names of different
        // sheets apart. The line break separates the two, so a name ending in digits cannot run
        // into the scope number.
        std::string key = Lower(name) + "\n" + std::to_string(scope);
        // The size is read before the push below, so the first name gets 1 and the stored number
        // matches the record's place in names_.
        auto [found, added] = nameIndex_.try_emplace(key, names_.size() + 1);
        if (added)
            names_.push_back({name, function, scope, nullptr});
        return static_cast<std::uint16_t>(found->second);
    }

    // The EXTERNSHEET entry of a span of sheets: one per sheet, numbered like the sheets, then
    // one for each span of several sheets that 3-D references use.
    std::uint16_t SheetsIndex(int first, int last) {
        // A single existing sheet needs no search, because WriteLinkTable writes one entry per
        // sheet first. All other pairs go to spans_, including a single sheet number out of range.
        if (first == last && first >= 0 && first < book_.SheetCount())
            return static_cast<std::uint16_t>(first);
        auto found = std::find(spans_.begin(), spans_.end(), std::make_pair(first, last));
        // The iterator is replaced by the one insert returns, as growing the vector may invalidate
        // the old one.
        if (found == spans_.end())
            found = spans_.insert(spans_.end(), {first, last});
        // Spans are numbered after the sheets: in a workbook of 3 sheets the first span gets 3 and
        // the second 4.
        return static_cast<std::uint16_t>(book_.SheetCount() + (found - spans_.begin()));
    }

    // How a formula on a page (GlobalScope for a name's) numbers what it refers to.
    TFormulaNumbering NumberingFrom(int sheet) {
        // Returns three callbacks, for names, for functions stored by name and for sheet spans.
        // They may add entries to names_ and spans_, so converting a formula has side effects and
        // belongs in the preparation. They capture this and must not outlive the writer.
        return {[this, sheet](const std::string& name, int qualified) {
                    // A name qualified with a sheet is looked up in that scope; an unqualified one
                    // is looked up as seen from the formula's page. Formulas of workbook-wide
                    // names have no page and resolve as seen from page 0.
                    int index = qualified != sheet::OwnSheet
                                    ? book_.FindScopedName(name, qualified)
                                    : book_.NameVisibleFrom(name, std::max(sheet, 0));
                    // For a name that was found, the model's own spelling and scope are used, so
                    // NameIndex hits the record PrepareNames made. A name that was not found
                    // becomes a workbook-wide entry.
                    int scope = index >= 0 ? book_.DefinedNames()[index].Scope : sheet::GlobalScope;
                    return NameIndex(index >= 0 ? book_.DefinedNames()[index].Name : name, scope,
                                     false);
                },
                [this](const std::string& function) {
                    return NameIndex(function, sheet::GlobalScope, true);
                },
                [this](int first, int last) { return SheetsIndex(first, last); }};
    }

    void PrepareNames() {
        // Two loops are needed: all model names must have their index before the first name
        // formula is converted, because a formula may use a name that comes later in the list.
        for (const sheet::TDefinedName& defined : book_.DefinedNames()) {
            NameIndex(defined.Name, defined.Scope, false);
            // Relies on NameIndex having just appended an entry, that is, on model names being
            // distinct within a scope when case is ignored.
            names_.back().Defined = &defined;
        }
        // Name formulas may name further names: each gets its record before any is written.
        for (std::size_t i = 0; i < book_.DefinedNames().size(); ++i)
            nameFormulas_.push_back(NameFormula(book_.DefinedNames()[i]));
    }

    void PrepareCells() {
        for (int s = 0; s < book_.SheetCount(); ++s) {
            const sheet::TSheet& page = book_.GetSheet(s);
            TFormulaNumbering numbering = NumberingFrom(s);
            // The formula of an array is converted once and stored under its top-left cell, where
            // WriteFormulaCell looks it up to write the ARRAY record.
            for (const sheet::TRect& array : page.ArrayFormulas()) {
                TFormulaBytes& bytes = arrays_[CellKey(s, array.Left, array.Top)];
                WriteFormula(FromModelFormula(*page.GetFormula(array.Left, array.Top),
                                              sheet::TFormulaRoot::ArrayFormula, numbering),
                             bytes.Tokens, bytes.Extra);
            }
            const auto& rows = page.RowList();
            for (std::size_t r = 0; r < rows.size(); ++r)
                for (std::size_t c = 0; c < rows[r].Cells.size(); ++c) {
                    const sheet::detail::TCellData& cell = rows[r].Cells[c];
                    if (cell.HasFormula()) {
                        // Stored for every formula cell, so that the at() lookup in
                        // WriteFormulaCell finds it. The reference stays valid while other entries
                        // are added, since unordered_map does not move its elements.
                        TFormulaBytes& bytes = formulas_[CellKey(s, int(c), int(r))];
                        if (cell.Extra->InArray)
                            bytes.Tokens = ArrayCellTokens(page, int(c), int(r));
                        else
                            WriteFormula(FromModelFormula(*cell.Extra->Parsed,
                                                          sheet::TFormulaRoot::Cell, numbering),
                                         bytes.Tokens, bytes.Extra);
                    } else if (cell.Kind == sheet::TValueKind::String) {
                        // Called here for its effect on the table; the index is looked up again in
                        // WriteCell. Text results of formulas are left out, as they travel in a
                        // STRING record behind the formula.
                        SharedString(CellText(cell));
                    }
                }
        }
    }

    // A cell of an array formula points to the array formula's top-left cell.
    static std::string ArrayCellTokens(const sheet::TSheet& page, int col, int row) {
        sheet::TRect array = *page.ArrayFormulaAt(col, row);
        TPtg exp;
        exp.Kind = TPtgKind::Shared;
        // Row first, then column. The top-left cell itself also gets this pointer token, and the
        // real formula follows it in the ARRAY record.
        exp.First = {static_cast<std::uint16_t>(array.Top), static_cast<std::uint16_t>(array.Left)};
        std::string tokens, extra;
        WriteFormula({exp}, tokens, extra);
        return tokens;
    }

    // Counts uses and distinct texts separately, since WriteSharedStrings takes both. Three cells
    // holding "a", "b", "a" leave sstReferences_ at 3 and sst_ with 2 entries, and both "a" cells
    // get index 0.
    std::uint32_t SharedString(const std::string& text) {
        ++sstReferences_;
        auto [found, added] = sstIndex_.try_emplace(text, static_cast<std::uint32_t>(sst_.size()));
        if (added)
            sst_.push_back(text);
        return found->second;
    }

    // --- workbook globals --------------------------------------------------------------------

    void Bof(std::uint16_t substream) {
        TBiffBuffer bof;
        bof.U16(Biff8Version);
        bof.U16(substream);
        bof.U16(0x0DBB); // build and year of the format's reference implementation
        bof.U16(0x07CC);
        bof.U32(0);
        bof.U32(Biff8Version >> 8);
        out_.Record(rt::Bof, bof.Data());
    }

    void U16Record(std::uint16_t type, std::uint16_t value) {
        TBiffBuffer payload;
        payload.U16(value);
        out_.Record(type, payload.Data());
    }

    void WriteWindow1() {
        TBiffBuffer window;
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

    // Records carry no number of their own for fonts and XFs: their position is their index. The
    // default entries must therefore come first and the cell entries in table order, as FontIndex
    // and CellXfIndex assume.
    void WriteStyleRecords() {
        TBiffFont font = DefaultFont();
        for (int i = 0; i < DefaultFontCount; ++i)
            out_.Record(rt::Font, WriteFont(font));
        for (const TBiffFont& cellFont : fonts_)
            out_.Record(rt::Font, WriteFont(cellFont));
        // A FORMAT record does state its index, so these may appear in the order in which the
        // styles needed them.
        for (const auto& [index, code] : formats_) {
            TBiffBuffer number;
            number.U16(index);
            TContinuedRecord format;
            format.Fixed(number.Data());
            format.String(code);
            out_.RecordParts(rt::Format, format.Parts());
        }
        TBiffXf styleXf;
        styleXf.IsStyle = true;
        styleXf.Parent = 0xFFF;
        for (int i = 0; i < StyleXfCount; ++i)
            out_.Record(rt::Xf, WriteXf(styleXf));
        for (const TBiffXf& xf : cellXfs_)
            out_.Record(rt::Xf, WriteXf(xf));
        TBiffBuffer normal;
        normal.U16(0x8000); // built-in style on XF 0
        normal.U8(0);       // "Normal"
        normal.U8(0xFF);
        out_.Record(rt::Style, normal.Data());
        TPalette palette;
        // The workbook's palette must not have more entries than TPalette, as the copy does not
        // check the target's size.
        std::copy(book_.Palette().begin(), book_.Palette().end(), palette.begin());
        out_.Record(rt::Palette, WritePalette(palette));
    }

    void WriteBoundSheets() {
        for (int i = 0; i < book_.SheetCount(); ++i) {
            const sheet::TSheet& sheet = book_.GetSheet(i);
            TBiffBuffer entry;
            entry.U32(0); // the offset of its BOF, known once written
            entry.U8(static_cast<std::uint8_t>(sheet.Visibility()));
            entry.U8(WorksheetType);
            WriteShortUnicodeString(entry, sheet.Caption());
            // The record starts with a 4-byte header of type and length, so the offset field,
            // first in the payload, lies 4 bytes past the current end. It is noted before the
            // record is written, and WriteSheet fills it in.
            sheetOffsetAt_.push_back(out_.Size() + 4);
            out_.Record(rt::BoundSheet, entry.Data());
        }
    }

    // The EXTERNSHEET entries: one per sheet, numbered like the sheets, then the spans of
    // sheets of 3-D references.
    void WriteLinkTable() {
        TBiffBuffer self;
        self.U16(static_cast<std::uint16_t>(book_.SheetCount()));
        self.U16(SelfReference);
        out_.Record(rt::SupBook, self.Data());
        TBiffBuffer entries;
        entries.U16(static_cast<std::uint16_t>(book_.SheetCount() + spans_.size()));
        auto entry = [&](int first, int last) {
            // Index 0 refers to the one SUPBOOK record above, the workbook itself.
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
    TFormulaBytes NameFormula(const sheet::TDefinedName& name) {
        // A copy, since the sheets of its references are filled in below while the model stays
        // untouched.
        sheet::TFormula formula;
        if (name.Expression) {
            formula = *name.Expression;
        } else {
            sheet::TToken ref;
            ref.Kind = sheet::TTokenKind::Area;
            ref.Sheet = name.Sheet;
            ref.Invalid = name.Deleted;
            // Column and row are both marked absolute, so the name means the same cells wherever
            // it is used.
            ref.First = {name.Range.Left, name.Range.Top, true, true};
            ref.Last = {name.Range.Right, name.Range.Bottom, true, true};
            // A range of one cell is written as a single reference instead of an area.
            if (name.Range.Width() == 1 && name.Range.Height() == 1)
                ref.Kind = sheet::TTokenKind::Ref;
            formula.Tokens.push_back(ref);
        }
        // A reference without a sheet gets the sheet the name belongs to: the sheet of its scope
        // for a sheet-local name, otherwise the sheet stored with the name. References that
        // already name a sheet are left alone.
        int own = name.Scope == sheet::GlobalScope ? name.Sheet : name.Scope;
        for (sheet::TToken& t : formula.Tokens)
            if ((t.Kind == sheet::TTokenKind::Ref || t.Kind == sheet::TTokenKind::Area) &&
                t.Sheet == sheet::OwnSheet)
                t.Sheet = own;
        TFormulaBytes bytes;
        WriteFormula(
            FromModelFormula(formula, sheet::TFormulaRoot::Name, NumberingFrom(name.Scope)),
            bytes.Tokens, bytes.Extra);
        return bytes;
    }

    void WriteNames() {
        // Walks nameFormulas_ in step with the model's names, which stand first in names_ and in
        // the same order. It advances only for entries that have Defined set.
        std::size_t defined = 0;
        for (const TNameOut& name : names_) {
            TFormulaBytes formula;
            if (name.Defined) {
                formula = nameFormulas_[defined++];
            } else {
                // A function stored by name, or a name formulas use that the workbook lacks.
                TPtg error;
                error.Kind = TPtgKind::Error;
                error.Code = err::Name;
                WriteFormula({error}, formula.Tokens, formula.Extra);
            }
            // A built-in name is stored as a one-character code instead of its text. Functions are
            // excluded, so a function whose name matches a built-in one keeps its text.
            std::optional<std::uint8_t> builtIn =
                name.Function ? std::nullopt : BuiltInNameCode(name.Name);
            // The length field is one byte and counts UTF-16 units, not bytes of the string, hence
            // the limit of 255.
            std::size_t length = builtIn ? 1 : Utf16Length(name.Name);
            if (length > 255)
                throw EXlsError("the name \"" + name.Name + "\" is longer than 255 characters");
            TBiffBuffer record;
            record.U16(name.Function ? NameFunctionFlags : builtIn ? NameBuiltIn : 0);
            record.U8(0);
            record.U8(static_cast<std::uint8_t>(length));
            // Counts the tokens alone; the extra data is written after them at the end of the
            // record.
            record.U16(static_cast<std::uint16_t>(formula.Tokens.size()));
            record.U16(0);                                          // ixals
            record.U16(static_cast<std::uint16_t>(name.Scope + 1)); // itab: 0 for workbook-wide
            record.Zeros(4);                                        // four text lengths
            if (builtIn) {
                // The byte of string flags, 0 for one byte per character, followed by the code as
                // the single character.
                record.U8(0);
                record.U8(*builtIn);
            } else {
                WriteUnicodeCharacters(record, name.Name);
            }
            record.Bytes(formula.Tokens);
            record.Bytes(formula.Extra);
            out_.Record(rt::Name, record.Data());
        }
    }

    // Reads only what the preparation collected. The sheet offsets are still 0 when this returns
    // and are filled in as the sheets are written.
    void WriteGlobals() {
        Bof(GlobalsSubstream);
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
        // Style 2 becomes XF 15 + 2 = 17. A style number outside the table falls back to XF 15,
        // the workbook's first style.
        return static_cast<std::uint16_t>(StyleXfCount + (style < cellXfs_.size() ? style : 0));
    }

    void CellHeader(TBiffBuffer& record, int col, int row, std::uint32_t style) const {
        record.U16(static_cast<std::uint16_t>(row));
        record.U16(static_cast<std::uint16_t>(col));
        record.U16(CellXfIndex(style));
    }

    void WriteColumns(const sheet::TSheet& sheet) {
        // DEFCOLWIDTH holds whole characters, while widths here are in 1/256 of a character.
        // Adding 128 rounds to nearest: 2200 units after the padding give 2328 / 256 = 9. A
        // default narrower than the padding could go negative and is cut to 0.
        U16Record(rt::DefColWidth,
                  static_cast<std::uint16_t>(
                      std::max(0, (sheet.DefaultColumnWidth() - ColumnWidthPadding + 128) / 256)));
        for (int col = 0; col < std::min(sheet.ColumnInfoCount(), sheet::MaxColumns); ++col) {
            bool hidden = sheet.ColumnHidden(col);
            int width = sheet.ColumnWidth(col);
            // Columns that look like the default need no record. A hidden column is written even
            // at default width, since otherwise its hidden state would be lost.
            if (!hidden && width == sheet.DefaultColumnWidth())
                continue;
            TBiffBuffer info;
            // The record covers a span from first to last column; here both are the same, so equal
            // neighbours are not joined.
            info.U16(static_cast<std::uint16_t>(col));
            info.U16(static_cast<std::uint16_t>(col));
            info.U16(static_cast<std::uint16_t>(std::clamp(width, 0, 0xFFFF)));
            info.U16(StyleXfCount);
            info.U16(static_cast<std::uint16_t>(ColumnUserSet | (hidden ? ColumnHidden : 0)));
            info.U16(0);
            out_.Record(rt::ColInfo, info.Data());
        }
    }

    void WriteDimensions(const sheet::TSheet& sheet) {
        TBiffBuffer dimensions;
        // The first row and column are written as 0 and the ends are exclusive, so the model's
        // counts can be used directly.
        dimensions.U32(0);
        dimensions.U32(static_cast<std::uint32_t>(sheet.RowCount()));
        dimensions.U16(0);
        dimensions.U16(static_cast<std::uint16_t>(sheet.ColumnCount()));
        dimensions.U16(0);
        out_.Record(rt::Dimensions, dimensions.Data());
    }

    void WriteRow(const sheet::TSheet& sheet, int row) {
        const sheet::detail::TRowData& data = sheet.RowList()[row];
        bool custom = sheet.RowHasCustomHeight(row);
        TBiffBuffer record;
        record.U16(static_cast<std::uint16_t>(row));
        // The first column is 0 and the end is exclusive, so the cell count serves as the end.
        record.U16(0);
        record.U16(static_cast<std::uint16_t>(data.Cells.size()));
        // The height has 15 bits, as the top bit of this field is a flag, so it is held to 0x7FFF.
        record.U16(static_cast<std::uint16_t>(std::clamp(sheet.RowHeight(row), 0, 0x7FFF)));
        record.U32(0);
        // The low 16 bits hold the flags and the high 16 the row's XF, here 15, the first cell XF.
        record.U32(RowAlwaysSet | (data.Hidden ? RowHidden : 0) | (custom ? RowCustomHeight : 0) |
                   (static_cast<std::uint32_t>(StyleXfCount) << 16));
        out_.Record(rt::Row, record.Data());
    }

    // Writes the FORMULA record with its cached result, then the ARRAY record if the cell is the
    // top-left of an array formula, then the STRING record with a text result. Readers expect them
    // in this order directly behind the formula.
    void WriteFormulaCell(int sheetIndex, int col, int row, const sheet::detail::TCellData& cell) {
        const TFormulaBytes& bytes = formulas_.at(CellKey(sheetIndex, col, row));
        TBiffBuffer record;
        CellHeader(record, col, row, cell.StyleIndex);
        // Results that are not numbers share the 8 bytes of the double: 1 + 1 + 1 + 3 bytes and a
        // 2-byte marker that tells a reader not to take them for a number.
        auto special = [&](std::uint8_t type, std::uint8_t value) {
            record.U8(type);
            record.U8(0);
            record.U8(value);
            record.Zeros(3);
            record.U16(FormulaResultNotNumber);
        };
        // An empty text is written as type 3, which needs no STRING record; type 0 announces one,
        // so the same flag must decide both.
        bool stringResult = cell.Kind == sheet::TValueKind::String && !CellText(cell).empty();
        switch (cell.Kind) {
        case sheet::TValueKind::Number:
            record.F64(cell.Number);
            break;
        case sheet::TValueKind::Boolean:
            special(1, cell.Number != 0);
            break;
        case sheet::TValueKind::Error:
            special(2, static_cast<std::uint8_t>(cell.Error));
            break;
        default:
            special(stringResult ? 0 : 3, 0);
            break;
        }
        record.U16(0); // flags
        record.U32(0);
        // At this point the record holds 6 bytes of cell header, 8 of result and 6 of flags and
        // reserved data. With the 2-byte length still to come, tokens and extra data must fit in
        // MaxRecordPayload - 22.
        if (bytes.Tokens.size() + bytes.Extra.size() + record.Size() + 2 > MaxRecordPayload)
            throw EXlsError("a formula is too long for the format");
        record.U16(static_cast<std::uint16_t>(bytes.Tokens.size()));
        record.Bytes(bytes.Tokens);
        record.Bytes(bytes.Extra);
        out_.Record(rt::Formula, record.Data());
        if (auto array = arrays_.find(CellKey(sheetIndex, col, row)); array != arrays_.end())
            WriteArrayRecord(book_.GetSheet(sheetIndex), col, row, array->second);
        if (stringResult) {
            TContinuedRecord text;
            text.String(CellText(cell));
            out_.RecordParts(rt::String, text.Parts());
        }
    }

    // Picks the record by the cell's kind. The lookups rely on PrepareCells having visited the
    // same cells.
    void WriteCell(int sheetIndex, int col, int row, const sheet::detail::TCellData& cell) {
        if (cell.HasFormula())
            return WriteFormulaCell(sheetIndex, col, row, cell);
        TBiffBuffer record;
        CellHeader(record, col, row, cell.StyleIndex);
        switch (cell.Kind) {
        case sheet::TValueKind::Number:
            // RK packs a number into 4 bytes where it can do so; numbers without such a form take
            // the 8-byte NUMBER record.
            if (std::optional<std::uint32_t> rk = EncodeRk(cell.Number)) {
                record.U32(*rk);
                return out_.Record(rt::Rk, record.Data());
            }
            record.F64(cell.Number);
            return out_.Record(rt::Number, record.Data());
        case sheet::TValueKind::String:
            record.U32(sstIndex_.at(CellText(cell)));
            return out_.Record(rt::LabelSst, record.Data());
        case sheet::TValueKind::Boolean:
            record.U8(cell.Number != 0);
            // The second byte tells the two uses of BOOLERR apart: 0 for a boolean, 1 for an error
            // code.
            record.U8(0);
            return out_.Record(rt::BoolErr, record.Data());
        case sheet::TValueKind::Error:
            record.U8(static_cast<std::uint8_t>(cell.Error));
            record.U8(1);
            return out_.Record(rt::BoolErr, record.Data());
        case sheet::TValueKind::Empty:
            // An empty cell is written only for the sake of its formatting. With style 0 there is
            // nothing to keep.
            if (cell.StyleIndex != 0)
                out_.Record(rt::Blank, record.Data());
            return;
        }
    }

    // ARRAY: the rectangle and tokens of the array formula whose top-left cell was just written.
    void WriteArrayRecord(const sheet::TSheet& page, int col, int row, const TFormulaBytes& bytes) {
        sheet::TRect range = *page.ArrayFormulaAt(col, row);
        TBiffBuffer record;
        record.U16(static_cast<std::uint16_t>(range.Top));
        record.U16(static_cast<std::uint16_t>(range.Bottom));
        // Rows take 16 bits but columns 8 in this record, unlike in the cell headers.
        record.U8(static_cast<std::uint8_t>(range.Left));
        record.U8(static_cast<std::uint8_t>(range.Right));
        record.U16(0); // flags
        record.U32(0); // chn
        // The same check as for a cell's formula, with 12 bytes written so far and 2 for the
        // length.
        if (bytes.Tokens.size() + bytes.Extra.size() + record.Size() + 2 > MaxRecordPayload)
            throw EXlsError("a formula is too long for the format");
        record.U16(static_cast<std::uint16_t>(bytes.Tokens.size()));
        record.Bytes(bytes.Tokens);
        record.Bytes(bytes.Extra);
        out_.Record(rt::Array, record.Data());
    }

    // A row without cells still needs a record if it is hidden or has its own height, as these are
    // stored nowhere else.
    bool RowNeedsRecord(const sheet::TSheet& sheet, int row) const {
        const sheet::detail::TRowData& data = sheet.RowList()[row];
        return !data.Cells.empty() || data.Hidden || sheet.RowHasCustomHeight(row);
    }

    // Rows in blocks of 32: the ROW records of a block, then its cells.
    void WriteRows(const sheet::TSheet& sheet, int sheetIndex) {
        const auto& rows = sheet.RowList();
        // With 70 rows the blocks are 0-31, 32-63 and 64-69; the last one is cut at the row count.
        for (int block = 0; block < static_cast<int>(rows.size()); block += RowBlock) {
            int end = std::min<int>(block + RowBlock, static_cast<int>(rows.size()));
            for (int row = block; row < end; ++row)
                if (RowNeedsRecord(sheet, row))
                    WriteRow(sheet, row);
            for (int row = block; row < end; ++row)
                for (std::size_t col = 0; col < rows[row].Cells.size(); ++col)
                    WriteCell(sheetIndex, static_cast<int>(col), row, rows[row].Cells[col]);
        }
    }

    void WriteWindow2(int sheetIndex) {
        TBiffBuffer window;
        // Exactly the sheet that WINDOW1 names as active is marked as selected and shown.
        window.U16(Window2Defaults | (sheetIndex == book_.ActiveSheet() ? Window2Active : 0));
        window.U16(0);
        window.U16(0);
        window.U32(ColorForeground);
        window.U16(0);
        window.U16(0);
        window.U32(0);
        out_.Record(rt::Window2, window.Data());
    }

    void WriteMerges(const sheet::TSheet& sheet) {
        const std::vector<sheet::TRect>& merges = sheet.Merges();
        // Lists too long for one record are split: 2000 merges give records of 1026 and 974.
        // Without merges the loop does not run and no record is written.
        for (std::size_t first = 0; first < merges.size(); first += MergesPerRecord) {
            std::size_t count = std::min(MergesPerRecord, merges.size() - first);
            TBiffBuffer record;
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
        const sheet::TSheet& sheet = book_.GetSheet(index);
        // Must come before the BOF record: the current size is the offset at which the BOF will
        // start, which is what the sheet's BOUNDSHEET entry has to hold.
        out_.PatchU32(sheetOffsetAt_[index], static_cast<std::uint32_t>(out_.Size()));
        Bof(WorksheetSubstream);
        TBiffBuffer rowHeight;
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

    const sheet::TWorkbook& book_;
    TBiffWriter out_;
    std::vector<TBiffFont> fonts_;
    std::vector<std::pair<std::uint16_t, std::string>> formats_;
    std::vector<TBiffXf> cellXfs_;
    // Only ever appended to, as the stored NAME indexes are positions in this list plus one.
    std::vector<TNameOut> names_;
    std::unordered_map<std::string, std::size_t> nameIndex_;
    std::unordered_map<std::uint64_t, TFormulaBytes> formulas_;
    std::unordered_map<std::uint64_t, TFormulaBytes> arrays_; // by top-left cell
    std::vector<TFormulaBytes> nameFormulas_;                 // of the model's names, in order
    std::vector<std::pair<int, int>> spans_;                  // sheets of 3-D references
    std::vector<std::string> sst_;
    std::unordered_map<std::string, std::uint32_t> sstIndex_;
    std::uint32_t sstReferences_ = 0;
    // Where in the stream the BOF offset of each sheet is to be patched, indexed by sheet.
    std::vector<std::size_t> sheetOffsetAt_;
};

} // namespace

std::string SaveXls(const sheet::TWorkbook& book) {
    // The writer produces the bare workbook stream; WriteWorkbookStream puts it into the OLE
    // container that makes it an .xls file.
    return WriteWorkbookStream(TWorkbookWriter(book).Write());
}

void SaveXlsFile(const sheet::TWorkbook& book, const std::string& path) {
    // The workbook is built completely in memory before the file call starts, so an EXlsError
    // leaves an existing file at the path as it was.
    rtl::WriteFileAtomically(path, SaveXls(book));
}

} // namespace vexa::xls
