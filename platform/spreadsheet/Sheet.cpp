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

void CheckCell(int col, int row) {
    if (col < 0 || col >= kMaxColumns || row < 0 || row >= kMaxRows)
        throw std::out_of_range("Cell outside the sheet: column " + std::to_string(col) + ", row " +
                                std::to_string(row));
}

// Puts a value into a cell slot (its result when it holds a formula).
void StoreValue(detail::CellData& cell, const Value& value) {
    cell.Kind = value.Kind;
    cell.Number = value.Number;
    cell.Error = value.Error;
    if (value.IsString()) {
        if (!cell.Extra)
            cell.Extra = std::make_unique<detail::CellExtra>();
        cell.Extra->Text = value.Text;
    } else if (cell.Extra) {
        cell.Extra->Text.clear();
    }
}

void DropExtraWhenUnused(detail::CellData& cell) {
    if (cell.Extra && !cell.Extra->Parsed && cell.Extra->Raw.empty() && cell.Extra->Text.empty())
        cell.Extra.reset();
}

} // namespace

Sheet::Sheet(Workbook& book, std::string caption) : Owner(&book), CaptionText(std::move(caption)) {}

void Sheet::SetCaption(const std::string& caption) {
    if (caption.empty())
        throw std::invalid_argument("A sheet caption cannot be empty");
    for (int i = 0; i < Owner->SheetCount(); ++i)
        if (i != IndexValue && rtl::SameText(Owner->GetSheet(i).Caption(), caption))
            throw std::invalid_argument("A sheet named '" + caption + "' already exists");
    CaptionText = caption;
    Owner->StructureChanged();
}

void Sheet::SetVisibility(SheetVisibility visibility) {
    VisibilityValue = visibility;
    Owner->Changed();
}

void Sheet::SetVisible(bool visible) {
    SetVisibility(visible ? SheetVisibility::Visible : SheetVisibility::Hidden);
}

// --- storage ---

const detail::CellData* Sheet::FindCell(int col, int row) const {
    if (row < 0 || row >= static_cast<int>(Rows.size()) || col < 0)
        return nullptr;
    const auto& cells = Rows[row].Cells;
    return col < static_cast<int>(cells.size()) ? &cells[col] : nullptr;
}

detail::RowData& Sheet::RowAt(int row) {
    CheckCell(0, row);
    if (row >= static_cast<int>(Rows.size()))
        Rows.resize(row + 1);
    return Rows[row];
}

detail::CellData& Sheet::CellAt(int col, int row) {
    CheckCell(col, row);
    auto& cells = RowAt(row).Cells;
    if (col >= static_cast<int>(cells.size()))
        cells.resize(col + 1);
    return cells[col];
}

detail::ColumnData& Sheet::ColumnAt(int col) {
    CheckCell(col, 0);
    if (col >= static_cast<int>(Columns.size()))
        Columns.resize(col + 1);
    return Columns[col];
}

// --- contents ---

Value Sheet::GetValue(int col, int row) const {
    const detail::CellData* cell = FindCell(col, row);
    if (!cell)
        return {};
    switch (cell->Kind) {
    case ValueKind::Empty:
        return {};
    case ValueKind::Number:
        return Value::FromNumber(cell->Number);
    case ValueKind::Boolean:
        return Value::FromBool(cell->Number != 0);
    case ValueKind::Error:
        return Value::FromError(cell->Error);
    case ValueKind::String:
        return Value::FromString(cell->Extra ? cell->Extra->Text : std::string());
    }
    return {};
}

std::string Sheet::RawText(int col, int row) const {
    const detail::CellData* cell = FindCell(col, row);
    if (!cell)
        return {};
    if (cell->HasFormula())
        return FormulaText(col, row);
    if (cell->Extra && !cell->Extra->Raw.empty())
        return cell->Extra->Raw;
    return ValueToText(GetValue(col, row));
}

std::string Sheet::DisplayText(int col, int row) const {
    const Style& style = CellStyle(col, row);
    return FormatValue(GetValue(col, row), style.FormatIndex, style.FormatString);
}

bool Sheet::HasFormula(int col, int row) const {
    const detail::CellData* cell = FindCell(col, row);
    return cell && cell->HasFormula();
}

const Formula* Sheet::GetFormula(int col, int row) const {
    const detail::CellData* cell = FindCell(col, row);
    return cell && cell->HasFormula() ? cell->Extra->Parsed.get() : nullptr;
}

std::string Sheet::FormulaText(int col, int row) const {
    const Formula* formula = GetFormula(col, row);
    if (!formula)
        return {};
    return "=" + Owner->PrintFormula(*formula);
}

bool Sheet::IsEmpty(int col, int row) const {
    const detail::CellData* cell = FindCell(col, row);
    return !cell || cell->IsBlank();
}

void Sheet::WriteValue(int col, int row, const Value& value, std::string raw) {
    RefuseArrayPart(col, row);
    detail::CellData& cell = CellAt(col, row);
    bool hadFormula = cell.HasFormula();
    if (cell.Extra) {
        cell.Extra->Parsed.reset();
        cell.Extra->Raw.clear();
        cell.Extra->InArray = false;
    }
    StoreValue(cell, value);
    if (!raw.empty() && raw != ValueToText(value)) {
        if (!cell.Extra)
            cell.Extra = std::make_unique<detail::CellExtra>();
        cell.Extra->Raw = std::move(raw);
    }
    DropExtraWhenUnused(cell);
    Owner->CellEdited(IndexValue, col, row, hadFormula);
}

void Sheet::SetText(int col, int row, std::string_view text) {
    const Style& style = CellStyle(col, row);
    if (IsTextFormat(style.FormatIndex, style.FormatString))
        return SetString(col, row, text);
    if (!text.empty() && text[0] == '=' && text.size() > 1)
        return SetFormula(col, row, text);
    if (text.empty())
        return ClearContents(col, row);
    std::string raw(text);
    if (auto n = ParseTypedNumber(text))
        return WriteValue(col, row, Value::FromNumber(*n), raw);
    if (rtl::SameText(text, "TRUE") || rtl::SameText(text, "FALSE"))
        return WriteValue(col, row, Value::FromBool(text.size() == 4), raw);
    if (auto error = ErrorFromText(text))
        return WriteValue(col, row, Value::FromError(*error), raw);
    WriteValue(col, row, Value::FromString(raw), {});
}

void Sheet::SetString(int col, int row, std::string_view text) {
    if (text.empty())
        return ClearContents(col, row);
    WriteValue(col, row, Value::FromString(std::string(text)), {});
}

void Sheet::SetValue(int col, int row, const Value& value) {
    if (value.IsEmpty())
        return ClearContents(col, row);
    WriteValue(col, row, value, {});
}

void Sheet::SetNumber(int col, int row, double number) {
    WriteValue(col, row, Value::FromNumber(number), {});
}

void Sheet::SetFormula(int col, int row, std::string_view text) {
    CheckCell(col, row);
    RefuseArrayPart(col, row);
    Formula formula = Owner->ParseFormula(text);
    SetFormula(col, row, std::move(formula), Value::FromNumber(0));
}

void Sheet::SetFormula(int col, int row, Formula formula, const Value& cachedResult) {
    RefuseArrayPart(col, row);
    detail::CellData& cell = CellAt(col, row);
    if (!cell.Extra)
        cell.Extra = std::make_unique<detail::CellExtra>();
    cell.Extra->Raw.clear();
    cell.Extra->Parsed = std::make_unique<Formula>(std::move(formula));
    StoreValue(cell, cachedResult);
    Owner->CellEdited(IndexValue, col, row, true);
}

void Sheet::ClearContents(int col, int row) {
    if (std::optional<Rect> array = ArrayFormulaAt(col, row))
        return ClearArrayFormula(*array);
    if (IsEmpty(col, row))
        return;
    WriteValue(col, row, Value::Empty(), {});
}

// --- array formulas ---

std::optional<Rect> Sheet::ArrayFormulaAt(int col, int row) const {
    for (const Rect& a : ArrayList)
        if (a.Contains(col, row))
            return a;
    return std::nullopt;
}

void Sheet::RefuseArrayPart(int col, int row) const {
    if (ArrayFormulaAt(col, row))
        throw std::invalid_argument("Part of an array formula cannot be changed: " +
                                    CellName(col, row));
}

void Sheet::ClearArrayFormula(const Rect& range) {
    std::erase(ArrayList, range);
    Owner->BeginUpdate();
    for (int r = range.Top; r <= range.Bottom; ++r)
        for (int c = range.Left; c <= range.Right; ++c)
            WriteValue(c, r, Value::Empty(), {});
    Owner->EndUpdate();
}

void Sheet::SetArrayFormula(const Rect& range, std::string_view text) {
    SetArrayFormula(range, Owner->ParseFormula(text));
}

void Sheet::SetArrayFormula(const Rect& range, Formula formula) {
    CheckCell(range.Left, range.Top);
    CheckCell(range.Right, range.Bottom);
    if (range.Left > range.Right || range.Top > range.Bottom)
        throw std::out_of_range("An array formula needs a rectangle of cells");
    for (const Rect& a : ArrayList)
        if (a.Intersects(range) &&
            !(range.Contains(a.Left, a.Top) && range.Contains(a.Right, a.Bottom)))
            throw std::invalid_argument("Part of an array formula cannot be changed: " +
                                        RectName(a));
    Owner->BeginUpdate();
    std::erase_if(ArrayList, [&](const Rect& a) { return a.Intersects(range); });
    for (int r = range.Top; r <= range.Bottom; ++r)
        for (int c = range.Left; c <= range.Right; ++c) {
            detail::CellData& cell = CellAt(c, r);
            if (!cell.Extra)
                cell.Extra = std::make_unique<detail::CellExtra>();
            cell.Extra->Raw.clear();
            cell.Extra->Parsed = std::make_unique<Formula>(formula);
            cell.Extra->InArray = true;
            Owner->CellEdited(IndexValue, c, r, true);
        }
    ArrayList.push_back(range);
    Owner->EndUpdate();
}

void Sheet::CheckArraysAllow(const RowShift& shift) const {
    for (const Rect& a : ArrayList) {
        bool splits = shift.Count > 0
                          ? shift.Row > a.Top && shift.Row <= a.Bottom
                          : shift.Row <= a.Bottom && shift.Row - shift.Count > a.Top &&
                                !(shift.Row <= a.Top && shift.Row - shift.Count > a.Bottom);
        if (splits)
            throw std::invalid_argument("Part of an array formula cannot be changed: " +
                                        RectName(a));
    }
}

void Sheet::ShiftArrayFormulas(const RowShift& shift) {
    std::vector<Rect> kept;
    for (const Rect& a : ArrayList)
        if (auto moved = ShiftRect(a, shift))
            kept.push_back(*moved);
    ArrayList = std::move(kept);
}

void Sheet::ClearRange(const Rect& rect, ClearWhat what) {
    Owner->BeginUpdate();
    int bottom = std::min(rect.Bottom, RowCount() - 1);
    for (int r = std::max(rect.Top, 0); r <= bottom; ++r) {
        int right = std::min(rect.Right, static_cast<int>(Rows[r].Cells.size()) - 1);
        for (int c = std::max(rect.Left, 0); c <= right; ++c) {
            if (what != ClearWhat::Formats)
                ClearContents(c, r);
            if (what != ClearWhat::Contents)
                Rows[r].Cells[c].StyleIndex = 0;
        }
    }
    Owner->EndUpdate();
}

// --- formats ---

uint32_t Sheet::StyleIndex(int col, int row) const {
    const detail::CellData* cell = FindCell(col, row);
    if (cell)
        return cell->StyleIndex;
    if (col >= 0 && col < static_cast<int>(Columns.size()))
        return Columns[col].StyleIndex;
    return 0;
}

void Sheet::SetStyleIndex(int col, int row, uint32_t index) {
    CellAt(col, row).StyleIndex = index;
    Owner->Changed();
}

const Style& Sheet::CellStyle(int col, int row) const {
    return Owner->Styles().At(StyleIndex(col, row));
}

void Sheet::SetCellStyle(int col, int row, const Style& style) {
    SetStyleIndex(col, row, Owner->Styles().Intern(style));
}

void Sheet::ChangeStyle(const Rect& rect, const std::function<void(Style&)>& change) {
    for (int r = rect.Top; r <= rect.Bottom; ++r)
        for (int c = rect.Left; c <= rect.Right; ++c) {
            Style style = CellStyle(c, r);
            change(style);
            SetCellStyle(c, r, style);
        }
}

void Sheet::SetLocked(int col, int row, bool locked) {
    ChangeStyle({col, row, col, row}, [locked](Style& s) { s.Locked = locked; });
}

void Sheet::SetReadOnly(int col, int row, bool readOnly) {
    ChangeStyle({col, row, col, row}, [readOnly](Style& s) { s.ReadOnly = readOnly; });
}

void Sheet::SetFormatIndex(int col, int row, uint16_t index) {
    ChangeStyle({col, row, col, row}, [index](Style& s) {
        s.FormatIndex = index;
        s.FormatString.clear();
    });
}

void Sheet::SetBackgroundColor(int col, int row, uint8_t paletteIndex) {
    ChangeStyle({col, row, col, row},
                [paletteIndex](Style& s) { s.BackgroundColor = paletteIndex; });
}

// --- merges ---

void Sheet::Merge(const Rect& rect) {
    CheckCell(rect.Left, rect.Top);
    CheckCell(rect.Right, rect.Bottom);
    for (const Rect& m : MergeList)
        if (m.Intersects(rect))
            throw std::invalid_argument("Merged range " + RectName(rect) + " overlaps " +
                                        RectName(m));
    MergeList.push_back(rect);
    Owner->Changed();
}

void Sheet::Unmerge(int col, int row) {
    std::erase_if(MergeList, [&](const Rect& m) { return m.Contains(col, row); });
    Owner->Changed();
}

std::optional<Rect> Sheet::MergeAt(int col, int row) const {
    for (const Rect& m : MergeList)
        if (m.Contains(col, row))
            return m;
    return std::nullopt;
}

std::pair<int, int> Sheet::MainCell(int col, int row) const {
    if (auto m = MergeAt(col, row))
        return {m->Left, m->Top};
    return {col, row};
}

// --- rows and columns ---

int Sheet::RowHeight(int row) const {
    if (row >= 0 && row < RowCount() && Rows[row].Height)
        return Rows[row].Height;
    return DefaultHeight;
}

void Sheet::SetRowHeight(int row, int twips) {
    RowAt(row).Height = static_cast<uint16_t>(std::clamp(twips, 0, 8192));
    Owner->Changed();
}

bool Sheet::RowHasCustomHeight(int row) const {
    return row >= 0 && row < RowCount() && Rows[row].Height != 0;
}

bool Sheet::RowHidden(int row) const {
    return row >= 0 && row < RowCount() && Rows[row].Hidden;
}

void Sheet::SetRowHidden(int row, bool hidden) {
    RowAt(row).Hidden = hidden;
    Owner->Changed();
}

int Sheet::ColumnWidth(int col) const {
    if (col >= 0 && col < ColumnInfoCount() && Columns[col].Width)
        return Columns[col].Width;
    return DefaultWidth;
}

void Sheet::SetColumnWidth(int col, int width) {
    ColumnAt(col).Width = static_cast<uint16_t>(std::clamp(width, 0, 65535));
    Owner->Changed();
}

bool Sheet::ColumnHidden(int col) const {
    return col >= 0 && col < ColumnInfoCount() && Columns[col].Hidden;
}

void Sheet::SetColumnHidden(int col, bool hidden) {
    ColumnAt(col).Hidden = hidden;
    Owner->Changed();
}

int Sheet::ColumnCount() const {
    size_t count = 0;
    for (const auto& row : Rows)
        count = std::max(count, row.Cells.size());
    return static_cast<int>(count);
}

// --- structure ---

void Sheet::InsertRows(int row, int count) {
    if (count <= 0)
        return;
    CheckCell(0, row);
    int lastUsed = RowCount() - 1;
    if (lastUsed >= row && lastUsed + count >= kMaxRows)
        throw std::out_of_range("Inserting rows would push cells off the sheet");
    CheckArraysAllow(RowShift{IndexValue, row, count});
    if (row < RowCount()) {
        std::vector<detail::RowData> blank(count);
        Rows.insert(Rows.begin() + row, std::make_move_iterator(blank.begin()),
                    std::make_move_iterator(blank.end()));
    }
    Owner->RowsShifted(RowShift{IndexValue, row, count});
}

void Sheet::DeleteRows(int row, int count) {
    if (count <= 0)
        return;
    CheckCell(0, row);
    count = std::min(count, kMaxRows - row);
    CheckArraysAllow(RowShift{IndexValue, row, -count});
    if (row < RowCount())
        Rows.erase(Rows.begin() + row, Rows.begin() + std::min(row + count, RowCount()));
    Owner->RowsShifted(RowShift{IndexValue, row, -count});
}

void Sheet::ShiftMerges(const RowShift& shift) {
    std::vector<Rect> kept;
    for (const Rect& m : MergeList)
        if (auto moved = ShiftRect(m, shift); moved && (moved->Width() > 1 || moved->Height() > 1))
            kept.push_back(*moved);
    MergeList = std::move(kept);
}

void Sheet::CopyFrom(const Sheet& source) {
    VisibilityValue = source.VisibilityValue;
    ProtectedFlag = source.ProtectedFlag;
    DefaultHeight = source.DefaultHeight;
    DefaultWidth = source.DefaultWidth;
    Columns = source.Columns;
    MergeList = source.MergeList;
    ArrayList = source.ArrayList;
    Rows.clear();
    Rows.resize(source.Rows.size());
    for (size_t r = 0; r < source.Rows.size(); ++r) {
        const detail::RowData& from = source.Rows[r];
        detail::RowData& to = Rows[r];
        to.Height = from.Height;
        to.Hidden = from.Hidden;
        to.StyleIndex = from.StyleIndex;
        to.Cells.resize(from.Cells.size());
        for (size_t c = 0; c < from.Cells.size(); ++c) {
            const detail::CellData& a = from.Cells[c];
            detail::CellData& b = to.Cells[c];
            b.Number = a.Number;
            b.StyleIndex = a.StyleIndex;
            b.Kind = a.Kind;
            b.Error = a.Error;
            if (a.Extra) {
                b.Extra = std::make_unique<detail::CellExtra>();
                b.Extra->Raw = a.Extra->Raw;
                b.Extra->Text = a.Extra->Text;
                if (a.Extra->Parsed)
                    b.Extra->Parsed = std::make_unique<Formula>(*a.Extra->Parsed);
                b.Extra->InArray = a.Extra->InArray;
            }
        }
    }
}

} // namespace vexa::sheet
