// Cells, formats, rows, columns and merges of one page.
#include "platform/spreadsheet/Sheet.h"

#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/ReferenceAdjuster.h"
#include "platform/spreadsheet/Workbook.h"

#include <algorithm>
#include <stdexcept>

namespace vexa::sheet {

namespace {

// Keeps the cells of one page in rows that grow on demand and reports edits to the owning book.
// Cell reads go through FindCell, where a position without a stored cell counts as empty; writes
// go through CellAt, which checks the position and makes the missing cells. A cell holds its kind,
// number and error itself, while text, typed form and formula sit in an Extra block made when
// needed. Value writes meet in WriteValue and SetFormula, which refuse cells of an array formula,
// so an array must leave the list before its cells are rewritten.
void CheckCell(int col, int row) {
    if (col < 0 || col >= MaxColumns || row < 0 || row >= MaxRows)
        throw std::out_of_range("Cell outside the sheet: column " + std::to_string(col) + ", row " +
                                std::to_string(row));
}

// Puts a value into a cell slot (its result when it holds a formula).
void StoreValue(detail::TCellData& cell, const TCellValue& value) {
    // The text lives in Extra, which is made here just for strings. Any other kind clears the old
    // text, so that DropExtraWhenUnused can free the block.
    cell.Kind = value.Kind;
    cell.Number = value.Number;
    cell.Error = value.Error;
    if (value.IsString()) {
        if (!cell.Extra)
            cell.Extra = std::make_unique<detail::TCellExtra>();
        cell.Extra->Text = value.Text;
    } else if (cell.Extra) {
        cell.Extra->Text.clear();
    }
}

void DropExtraWhenUnused(detail::TCellData& cell) {
    if (cell.Extra && !cell.Extra->Parsed && cell.Extra->Raw.empty() && cell.Extra->Text.empty())
        cell.Extra.reset();
}

} // namespace

// The sheet keeps the address of the book and calls it on edits, so the book must outlive the
// sheet.
TSheet::TSheet(TWorkbook& book, std::string caption)
    : owner_(&book), captionText_(std::move(caption)) {}

void TSheet::SetCaption(const std::string& caption) {
    if (caption.empty())
        throw std::invalid_argument("A sheet caption cannot be empty");
    // The sheet's own index is skipped, so setting the caption it already has does not count as a
    // clash. All checks come before the assignment, and a refused caption leaves the old one in
    // place.
    for (int i = 0; i < owner_->SheetCount(); ++i)
        if (i != indexValue_ && rtl::SameText(owner_->GetSheet(i).Caption(), caption))
            throw std::invalid_argument("A sheet named '" + caption + "' already exists");
    captionText_ = caption;
    owner_->StructureChanged();
}

void TSheet::SetVisibility(TSheetVisibility visibility) {
    visibilityValue_ = visibility;
    owner_->Changed();
}

void TSheet::SetVisible(bool visible) {
    SetVisibility(visible ? TSheetVisibility::Visible : TSheetVisibility::Hidden);
}

// --- storage ---

const detail::TCellData* TSheet::FindCell(int col, int row) const {
    // Null means that nothing is stored there, not that the position is wrong. The pointer leads
    // into the row vectors and goes stale once RowAt or CellAt makes them grow.
    if (row < 0 || row >= static_cast<int>(rows_.size()) || col < 0)
        return nullptr;
    const auto& cells = rows_[row].Cells;
    return col < static_cast<int>(cells.size()) ? &cells[col] : nullptr;
}

// Makes all rows up to the one asked for: row 99 on an empty sheet leaves 100 entries. The growth
// can move rows_, so references to rows and cells taken earlier must not be used afterwards.
detail::TRowData& TSheet::RowAt(int row) {
    CheckCell(0, row);
    if (row >= static_cast<int>(rows_.size()))
        rows_.resize(row + 1);
    return rows_[row];
}

detail::TCellData& TSheet::CellAt(int col, int row) {
    CheckCell(col, row);
    auto& cells = RowAt(row).Cells;
    if (col >= static_cast<int>(cells.size()))
        cells.resize(col + 1);
    return cells[col];
}

detail::TColumnData& TSheet::ColumnAt(int col) {
    CheckCell(col, 0);
    if (col >= static_cast<int>(columns_.size()))
        columns_.resize(col + 1);
    return columns_[col];
}

// --- contents ---

TCellValue TSheet::GetValue(int col, int row) const {
    const detail::TCellData* cell = FindCell(col, row);
    if (!cell)
        return {};
    switch (cell->Kind) {
    case TValueKind::Empty:
        return {};
    case TValueKind::Number:
        return TCellValue::FromNumber(cell->Number);
    case TValueKind::Boolean:
        return TCellValue::FromBool(cell->Number != 0);
    case TValueKind::Error:
        return TCellValue::FromError(cell->Error);
    // A string with empty text has no Extra left after DropExtraWhenUnused, hence the test before
    // reading it.
    case TValueKind::String:
        return TCellValue::FromString(cell->Extra ? cell->Extra->Text : std::string());
    }
    return {};
}

std::string TSheet::RawText(int col, int row) const {
    const detail::TCellData* cell = FindCell(col, row);
    if (!cell)
        return {};
    // The formula wins over the stored value, then the text as typed, when it was kept, and last
    // the plain text of the value.
    if (cell->HasFormula())
        return FormulaText(col, row);
    if (cell->Extra && !cell->Extra->Raw.empty())
        return cell->Extra->Raw;
    return ValueToText(GetValue(col, row));
}

std::string TSheet::DisplayText(int col, int row) const {
    const TStyle& style = CellStyle(col, row);
    return FormatValue(GetValue(col, row), style.FormatIndex, style.FormatString);
}

bool TSheet::HasFormula(int col, int row) const {
    const detail::TCellData* cell = FindCell(col, row);
    return cell && cell->HasFormula();
}

const TFormula* TSheet::GetFormula(int col, int row) const {
    const detail::TCellData* cell = FindCell(col, row);
    // The formula stays owned by the cell: the pointer dies with the next write that replaces or
    // clears it.
    return cell && cell->HasFormula() ? cell->Extra->Parsed.get() : nullptr;
}

std::string TSheet::FormulaText(int col, int row) const {
    const TFormula* formula = GetFormula(col, row);
    if (!formula)
        return {};
    return "=" + owner_->PrintFormula(*formula);
}

bool TSheet::IsEmpty(int col, int row) const {
    const detail::TCellData* cell = FindCell(col, row);
    return !cell || cell->IsBlank();
}

void TSheet::WriteValue(int col, int row, const TCellValue& value, std::string raw) {
    // The array test comes before CellAt, so a refused write does not grow the storage.
    RefuseArrayPart(col, row);
    detail::TCellData& cell = CellAt(col, row);
    // Read before Parsed is reset below, as the book is told at the end whether a formula was
    // lost.
    bool hadFormula = cell.HasFormula();
    if (cell.Extra) {
        cell.Extra->Parsed.reset();
        cell.Extra->Raw.clear();
        cell.Extra->InArray = false;
    }
    StoreValue(cell, value);
    // The typed text is kept only when it differs from the value's own text: "1.50" becomes the
    // number 1.5 with Raw "1.50", while "15" needs no Raw.
    if (!raw.empty() && raw != ValueToText(value)) {
        if (!cell.Extra)
            cell.Extra = std::make_unique<detail::TCellExtra>();
        cell.Extra->Raw = std::move(raw);
    }
    // This must follow the Raw step, which may just have given Extra a use. The book hears of the
    // edit last, when the cell is complete.
    DropExtraWhenUnused(cell);
    owner_->CellEdited(indexValue_, col, row, hadFormula);
}

void TSheet::SetText(int col, int row, std::string_view text) {
    const TStyle& style = CellStyle(col, row);
    // The text format is tested before everything else, so in such a cell "=A1" or "12" stays
    // text.
    if (IsTextFormat(style.FormatIndex, style.FormatString))
        return SetString(col, row, text);
    // A lone "=" is not taken for a formula and goes on to the readings below.
    if (!text.empty() && text[0] == '=' && text.size() > 1)
        return SetFormula(col, row, text);
    if (text.empty())
        return ClearContents(col, row);
    std::string raw(text);
    if (auto n = ParseTypedNumber(text))
        return WriteValue(col, row, TCellValue::FromNumber(*n), raw);
    // The length tells the two words apart: "TRUE" has 4 letters, "FALSE" 5.
    if (rtl::SameText(text, "TRUE") || rtl::SameText(text, "FALSE"))
        return WriteValue(col, row, TCellValue::FromBool(text.size() == 4), raw);
    if (auto error = ErrorFromText(text))
        return WriteValue(col, row, TCellValue::FromError(*error), raw);
    WriteValue(col, row, TCellValue::FromString(raw), {});
}

void TSheet::SetString(int col, int row, std::string_view text) {
    if (text.empty())
        return ClearContents(col, row);
    WriteValue(col, row, TCellValue::FromString(std::string(text)), {});
}

void TSheet::SetValue(int col, int row, const TCellValue& value) {
    if (value.IsEmpty())
        return ClearContents(col, row);
    WriteValue(col, row, value, {});
}

void TSheet::SetNumber(int col, int row, double number) {
    WriteValue(col, row, TCellValue::FromNumber(number), {});
}

void TSheet::SetFormula(int col, int row, std::string_view text) {
    // Position and array are checked before the text is parsed and again in the overload, which
    // can be called by itself. The new formula starts with 0 as its stored result.
    CheckCell(col, row);
    RefuseArrayPart(col, row);
    TFormula formula = owner_->ParseFormula(text);
    SetFormula(col, row, std::move(formula), TCellValue::FromNumber(0));
}

void TSheet::SetFormula(int col, int row, TFormula formula, const TCellValue& cachedResult) {
    RefuseArrayPart(col, row);
    detail::TCellData& cell = CellAt(col, row);
    if (!cell.Extra)
        cell.Extra = std::make_unique<detail::TCellExtra>();
    // Raw is cleared because RawText prints a formula cell from Parsed. The result is stored as
    // passed in, so a caller that already has one can hand it over with the formula.
    cell.Extra->Raw.clear();
    cell.Extra->Parsed = std::make_unique<TFormula>(std::move(formula));
    StoreValue(cell, cachedResult);
    owner_->CellEdited(indexValue_, col, row, true);
}

void TSheet::ClearContents(int col, int row) {
    // Clearing one cell of an array formula clears the whole array, where the other writes throw.
    if (std::optional<TRect> array = ArrayFormulaAt(col, row))
        return ClearArrayFormula(*array);
    // Stopping here also keeps WriteValue from making a cell just to leave it empty.
    if (IsEmpty(col, row))
        return;
    WriteValue(col, row, TCellValue::Empty(), {});
}

// --- array formulas ---

std::optional<TRect> TSheet::ArrayFormulaAt(int col, int row) const {
    // SetArrayFormula lets no two arrays overlap, so the first hit is the only one. The result is
    // a copy, which ClearArrayFormula relies on when it changes the list.
    for (const TRect& a : arrayList_)
        if (a.Contains(col, row))
            return a;
    return std::nullopt;
}

void TSheet::RefuseArrayPart(int col, int row) const {
    if (ArrayFormulaAt(col, row))
        throw std::invalid_argument("Part of an array formula cannot be changed: " +
                                    CellName(col, row));
}

void TSheet::ClearArrayFormula(const TRect& range) {
    // The range leaves the list first, or RefuseArrayPart would make WriteValue throw on its first
    // cell. The argument must not refer into arrayList_, since it is still read after the erase.
    std::erase(arrayList_, range);
    owner_->BeginUpdate();
    for (int r = range.Top; r <= range.Bottom; ++r)
        for (int c = range.Left; c <= range.Right; ++c)
            WriteValue(c, r, TCellValue::Empty(), {});
    owner_->EndUpdate();
}

void TSheet::SetArrayFormula(const TRect& range, std::string_view text) {
    SetArrayFormula(range, owner_->ParseFormula(text));
}

void TSheet::SetArrayFormula(const TRect& range, TFormula formula) {
    // With both corners on the grid, every cell between them is too, so CellAt cannot throw
    // halfway through the loop below.
    CheckCell(range.Left, range.Top);
    CheckCell(range.Right, range.Bottom);
    if (range.Left > range.Right || range.Top > range.Bottom)
        throw std::out_of_range("An array formula needs a rectangle of cells");
    // An array that the new range covers entirely may be replaced; one that sticks out is refused
    // before anything changes. With an array on A1:B2, a new range A1:C3 passes and B2:C3 throws.
    for (const TRect& a : arrayList_)
        if (a.Intersects(range) &&
            !(range.Contains(a.Left, a.Top) && range.Contains(a.Right, a.Bottom)))
            throw std::invalid_argument("Part of an array formula cannot be changed: " +
                                        RectName(a));
    owner_->BeginUpdate();
    // After the check above, whatever still intersects lies wholly inside the new range.
    std::erase_if(arrayList_, [&](const TRect& a) { return a.Intersects(range); });
    for (int r = range.Top; r <= range.Bottom; ++r)
        for (int c = range.Left; c <= range.Right; ++c) {
            detail::TCellData& cell = CellAt(c, r);
            if (!cell.Extra)
                cell.Extra = std::make_unique<detail::TCellExtra>();
            cell.Extra->Raw.clear();
            // Each cell gets its own copy of the formula, and InArray marks it as part of an
            // array.
            cell.Extra->Parsed = std::make_unique<TFormula>(formula);
            cell.Extra->InArray = true;
            owner_->CellEdited(indexValue_, c, r, true);
        }
    arrayList_.push_back(range);
    owner_->EndUpdate();
}

void TSheet::CheckArraysAllow(const TRowShift& shift) const {
    for (const TRect& a : arrayList_) {
        // An insertion splits an array when it falls below its top row: for rows 2 to 4, inserting
        // at 3 or 4 is refused, while at 2 the array moves down whole. A deletion splits it when
        // it takes some of its rows but not all: deleting row 3 is refused, deleting 2 to 4
        // removes the array.
        bool splits = shift.Count > 0
                          ? shift.Row > a.Top && shift.Row <= a.Bottom
                          : shift.Row <= a.Bottom && shift.Row - shift.Count > a.Top &&
                                !(shift.Row <= a.Top && shift.Row - shift.Count > a.Bottom);
        if (splits)
            throw std::invalid_argument("Part of an array formula cannot be changed: " +
                                        RectName(a));
    }
}

void TSheet::ShiftArrayFormulas(const TRowShift& shift) {
    // Only the list is moved here; the cells move with rows_. Once CheckArraysAllow has passed the
    // shift, an array either keeps its height or vanishes with all its rows.
    std::vector<TRect> kept;
    for (const TRect& a : arrayList_)
        if (auto moved = ShiftRect(a, shift))
            kept.push_back(*moved);
    arrayList_ = std::move(kept);
}

void TSheet::ClearRange(const TRect& rect, TClearWhat what) {
    owner_->BeginUpdate();
    // The rectangle is cut to the rows and cells that are stored, so clearing whole columns costs
    // no more than the stored cells and creates none. With no rows, bottom is -1 and the loop does
    // not run.
    int bottom = std::min(rect.Bottom, RowCount() - 1);
    for (int r = std::max(rect.Top, 0); r <= bottom; ++r) {
        int right = std::min(rect.Right, static_cast<int>(rows_[r].Cells.size()) - 1);
        for (int c = std::max(rect.Left, 0); c <= right; ++c) {
            // An array formula touched by the rectangle is cleared whole, also where it reaches
            // outside.
            if (what != TClearWhat::Formats)
                ClearContents(c, r);
            if (what != TClearWhat::Contents)
                rows_[r].Cells[c].StyleIndex = 0;
        }
    }
    owner_->EndUpdate();
}

// --- formats ---

uint32_t TSheet::StyleIndex(int col, int row) const {
    const detail::TCellData* cell = FindCell(col, row);
    // A stored cell answers with its own style, even style 0; the column's style counts only where
    // no cell is stored.
    if (cell)
        return cell->StyleIndex;
    if (col >= 0 && col < static_cast<int>(columns_.size()))
        return columns_[col].StyleIndex;
    return 0;
}

void TSheet::SetStyleIndex(int col, int row, uint32_t index) {
    CellAt(col, row).StyleIndex = index;
    owner_->Changed();
}

const TStyle& TSheet::CellStyle(int col, int row) const {
    return owner_->Styles().At(StyleIndex(col, row));
}

void TSheet::SetCellStyle(int col, int row, const TStyle& style) {
    SetStyleIndex(col, row, owner_->Styles().Intern(style));
}

void TSheet::ChangeStyle(const TRect& rect, const std::function<void(TStyle&)>& change) {
    for (int r = rect.Top; r <= rect.Bottom; ++r)
        for (int c = rect.Left; c <= rect.Right; ++c) {
            // The style is copied because CellStyle returns the shared table entry, which other
            // cells may use too. Each cell starts from its own style, so attributes that the
            // change leaves alone survive.
            TStyle style = CellStyle(c, r);
            change(style);
            SetCellStyle(c, r, style);
        }
}

void TSheet::SetLocked(int col, int row, bool locked) {
    ChangeStyle({col, row, col, row}, [locked](TStyle& s) { s.Locked = locked; });
}

void TSheet::SetReadOnly(int col, int row, bool readOnly) {
    ChangeStyle({col, row, col, row}, [readOnly](TStyle& s) { s.ReadOnly = readOnly; });
}

void TSheet::SetFormatIndex(int col, int row, uint16_t index) {
    ChangeStyle({col, row, col, row}, [index](TStyle& s) {
        s.FormatIndex = index;
        // A format string left behind would win over the new index, since FormatValue uses the
        // index's built-in text only when the string is empty.
        s.FormatString.clear();
    });
}

void TSheet::SetBackgroundColor(int col, int row, uint8_t paletteIndex) {
    ChangeStyle({col, row, col, row},
                [paletteIndex](TStyle& s) { s.BackgroundColor = paletteIndex; });
}

// --- merges ---

void TSheet::Merge(const TRect& rect) {
    CheckCell(rect.Left, rect.Top);
    CheckCell(rect.Right, rect.Bottom);
    // Any overlap is refused, even with the very same range. Thus a cell has at most one merge,
    // and MergeAt can stop at its first hit.
    for (const TRect& m : mergeList_)
        if (m.Intersects(rect))
            throw std::invalid_argument("Merged range " + RectName(rect) + " overlaps " +
                                        RectName(m));
    mergeList_.push_back(rect);
    owner_->Changed();
}

void TSheet::Unmerge(int col, int row) {
    std::erase_if(mergeList_, [&](const TRect& m) { return m.Contains(col, row); });
    owner_->Changed();
}

std::optional<TRect> TSheet::MergeAt(int col, int row) const {
    for (const TRect& m : mergeList_)
        if (m.Contains(col, row))
            return m;
    return std::nullopt;
}

std::pair<int, int> TSheet::MainCell(int col, int row) const {
    // A merged area is represented by its top left cell; a cell outside any merge stands for
    // itself.
    if (auto m = MergeAt(col, row))
        return {m->Left, m->Top};
    return {col, row};
}

// --- rows and columns ---

int TSheet::RowHeight(int row) const {
    // A stored height of 0 means that the row has none of its own, so SetRowHeight with 0 or less
    // brings back the default. ColumnWidth follows the same rule.
    if (row >= 0 && row < RowCount() && rows_[row].Height)
        return rows_[row].Height;
    return defaultHeight_;
}

void TSheet::SetRowHeight(int row, int twips) {
    RowAt(row).Height = static_cast<uint16_t>(std::clamp(twips, 0, 8192));
    owner_->Changed();
}

bool TSheet::RowHasCustomHeight(int row) const {
    return row >= 0 && row < RowCount() && rows_[row].Height != 0;
}

bool TSheet::RowHidden(int row) const {
    return row >= 0 && row < RowCount() && rows_[row].Hidden;
}

void TSheet::SetRowHidden(int row, bool hidden) {
    // Hiding leaves the height alone, so a row shown again has the height it had before.
    RowAt(row).Hidden = hidden;
    owner_->Changed();
}

int TSheet::ColumnWidth(int col) const {
    if (col >= 0 && col < ColumnInfoCount() && columns_[col].Width)
        return columns_[col].Width;
    return defaultWidth_;
}

void TSheet::SetColumnWidth(int col, int width) {
    // The clamp keeps the width within uint16_t, where a larger number would wrap around.
    ColumnAt(col).Width = static_cast<uint16_t>(std::clamp(width, 0, 65535));
    owner_->Changed();
}

bool TSheet::ColumnHidden(int col) const {
    return col >= 0 && col < ColumnInfoCount() && columns_[col].Hidden;
}

void TSheet::SetColumnHidden(int col, bool hidden) {
    ColumnAt(col).Hidden = hidden;
    owner_->Changed();
}

int TSheet::ColumnCount() const {
    // Goes through all stored rows on each call and counts stored cells, blank or merely formatted
    // ones included.
    size_t count = 0;
    for (const auto& row : rows_)
        count = std::max(count, row.Cells.size());
    return static_cast<int>(count);
}

// --- structure ---

void TSheet::InsertRows(int row, int count) {
    if (count <= 0)
        return;
    CheckCell(0, row);
    int lastUsed = RowCount() - 1;
    // Only an insertion at or above the last stored row moves rows, so one further down needs no
    // limit check.
    if (lastUsed >= row && lastUsed + count >= MaxRows)
        throw std::out_of_range("Inserting rows would push cells off the sheet");
    // This must come before rows_ changes, so that a refused insertion leaves the sheet as it was.
    CheckArraysAllow(TRowShift{indexValue_, row, count});
    if (row < RowCount()) {
        // The blank rows are moved in, since cells own their Extra through a unique_ptr and cannot
        // be copied.
        std::vector<detail::TRowData> blank(count);
        rows_.insert(rows_.begin() + row, std::make_move_iterator(blank.begin()),
                     std::make_move_iterator(blank.end()));
    }
    // The book is told even when no stored row moved, as references and merges can lie below the
    // stored rows. The merge and array lists are not touched here; ShiftMerges and
    // ShiftArrayFormulas adjust them.
    owner_->RowsShifted(TRowShift{indexValue_, row, count});
}

void TSheet::DeleteRows(int row, int count) {
    if (count <= 0)
        return;
    CheckCell(0, row);
    // Cuts the count at the bottom of the sheet, so the shift passed on names only rows that
    // exist.
    count = std::min(count, MaxRows - row);
    CheckArraysAllow(TRowShift{indexValue_, row, -count});
    // The end is limited to the stored rows: with 10 of them, deleting 5 from row 8 erases rows 8
    // and 9.
    if (row < RowCount())
        rows_.erase(rows_.begin() + row, rows_.begin() + std::min(row + count, RowCount()));
    owner_->RowsShifted(TRowShift{indexValue_, row, -count});
}

void TSheet::ShiftMerges(const TRowShift& shift) {
    std::vector<TRect> kept;
    // A merge that shrinks to one cell is dropped: A1:A2 without its second row is just A1, while
    // A1:B2 lives on as A1:B1.
    for (const TRect& m : mergeList_)
        if (auto moved = ShiftRect(m, shift); moved && (moved->Width() > 1 || moved->Height() > 1))
            kept.push_back(*moved);
    mergeList_ = std::move(kept);
}

void TSheet::CopyFrom(const TSheet& source) {
    // Caption, book and index stay those of this sheet. Style indexes are copied as they are, so
    // they must mean the same in this book's style table. The book is not notified here.
    visibilityValue_ = source.visibilityValue_;
    protectedFlag_ = source.protectedFlag_;
    defaultHeight_ = source.defaultHeight_;
    defaultWidth_ = source.defaultWidth_;
    columns_ = source.columns_;
    mergeList_ = source.mergeList_;
    arrayList_ = source.arrayList_;
    // The source must be another sheet, as its rows would be gone at this point if it were this
    // one.
    rows_.clear();
    rows_.resize(source.rows_.size());
    for (size_t r = 0; r < source.rows_.size(); ++r) {
        const detail::TRowData& from = source.rows_[r];
        detail::TRowData& to = rows_[r];
        to.Height = from.Height;
        to.Hidden = from.Hidden;
        to.StyleIndex = from.StyleIndex;
        to.Cells.resize(from.Cells.size());
        for (size_t c = 0; c < from.Cells.size(); ++c) {
            const detail::TCellData& a = from.Cells[c];
            detail::TCellData& b = to.Cells[c];
            b.Number = a.Number;
            b.StyleIndex = a.StyleIndex;
            b.Kind = a.Kind;
            b.Error = a.Error;
            // Extra is copied in depth, formula included, so that later edits on one sheet cannot
            // reach the other.
            if (a.Extra) {
                b.Extra = std::make_unique<detail::TCellExtra>();
                b.Extra->Raw = a.Extra->Raw;
                b.Extra->Text = a.Extra->Text;
                if (a.Extra->Parsed)
                    b.Extra->Parsed = std::make_unique<TFormula>(*a.Extra->Parsed);
                b.Extra->InArray = a.Extra->InArray;
            }
        }
    }
}

} // namespace vexa::sheet
