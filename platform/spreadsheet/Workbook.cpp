// Pages, names, brackets, notifications, recalculation and copy and paste of a workbook.
#include "platform/spreadsheet/Workbook.h"

#include "platform/spreadsheet/Engine.h"
#include "platform/spreadsheet/FormulaInterpreter.h"
#include "platform/spreadsheet/ReferenceAdjuster.h"

#include <stdexcept>
#include <strings.h>

namespace vexa::sheet {

namespace {
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
} // namespace

Workbook::Workbook() : EngineImpl(std::make_unique<Engine>(*this)) {}

Workbook::~Workbook() {
    const auto observers = Observers;
    for (const Observer& observer : observers)
        if (observer.Destroyed)
            observer.Destroyed();
}

// --- pages ---

Sheet& Workbook::GetSheet(int index) {
    if (index < 0 || index >= SheetCount())
        throw std::out_of_range("No sheet with index " + std::to_string(index));
    return *Sheets[index];
}

const Sheet& Workbook::GetSheet(int index) const {
    return const_cast<Workbook*>(this)->GetSheet(index);
}

Sheet* Workbook::FindSheet(std::string_view caption) {
    for (auto& sheet : Sheets)
        if (EqualsNoCase(sheet->Caption(), caption))
            return sheet.get();
    return nullptr;
}

Sheet& Workbook::AddSheet(const std::string& caption) {
    std::string name = caption;
    for (int n = SheetCount() + 1; name.empty(); ++n)
        if (!FindSheet("Sheet" + std::to_string(n)))
            name = "Sheet" + std::to_string(n);
    if (FindSheet(name))
        throw std::invalid_argument("A sheet named '" + name + "' already exists");
    Sheets.push_back(std::make_unique<Sheet>(*this, name));
    RenumberSheets();
    StructureChanged();
    return *Sheets.back();
}

Sheet& Workbook::CopySheet(int source, const std::string& caption) {
    const Sheet& from = GetSheet(source);
    Sheet& copy = AddSheet(caption);
    copy.CopyFrom(from);
    StructureChanged();
    if (AutoRecalcFlag && !Updating())
        EngineImpl->RecalculateChanged();
    return copy;
}

std::vector<std::string> Workbook::SheetCaptions() const {
    std::vector<std::string> captions;
    captions.reserve(Sheets.size());
    for (const auto& sheet : Sheets)
        captions.push_back(sheet->Caption());
    return captions;
}

void Workbook::SetActiveSheet(int index) {
    GetSheet(index);
    Active = index;
    Shown();
}

void Workbook::RenumberSheets() {
    for (size_t i = 0; i < Sheets.size(); ++i)
        Sheets[i]->IndexValue = static_cast<int>(i);
}

// --- defined names ---

int Workbook::AddDefinedName(const std::string& name, int sheet, const Rect& range) {
    if (name.empty())
        throw std::invalid_argument("A defined name cannot be empty");
    if (FindDefinedName(name) >= 0)
        throw std::invalid_argument("The name '" + name + "' is already defined");
    GetSheet(sheet);
    Names.push_back({name, sheet, range, false});
    NamesChanged();
    return static_cast<int>(Names.size()) - 1;
}

void Workbook::SetDefinedNameRange(int index, const Rect& range) {
    if (index < 0 || index >= static_cast<int>(Names.size()))
        throw std::out_of_range("No defined name at position " + std::to_string(index));
    Names[index].Range = range;
    Names[index].Deleted = false;
    NamesChanged();
}

int Workbook::FindDefinedName(std::string_view name) const {
    for (size_t i = 0; i < Names.size(); ++i)
        if (EqualsNoCase(Names[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

void Workbook::SetDefaultFont(const std::string& name, uint16_t heightTwips) {
    FontName = name;
    FontHeight = heightTwips;
}

// --- brackets and notifications ---

void Workbook::BeginUpdate() {
    ++UpdateDepth;
}

void Workbook::EndUpdate() {
    if (UpdateDepth == 0)
        return;
    if (--UpdateDepth > 0)
        return;
    if (AutoRecalcFlag && EngineImpl->HasPending())
        EngineImpl->RecalculateChanged();
    bool show = PendingChange || PendingShow;
    PendingShow = false;
    if (PendingChange) {
        PendingChange = false;
        if (Notify && OnChanged)
            OnChanged();
    }
    if (show)
        TellObservers();
}

void Workbook::Changed() {
    if (Updating()) {
        PendingChange = true;
        return;
    }
    if (Notify && OnChanged)
        OnChanged();
    TellObservers();
}

void Workbook::Shown() {
    if (Updating())
        PendingShow = true;
    else
        TellObservers();
}

int Workbook::AddObserver(std::function<void()> changed, std::function<void()> destroyed) {
    Observers.push_back({NextObserverId, std::move(changed), std::move(destroyed)});
    return NextObserverId++;
}

void Workbook::RemoveObserver(int id) {
    std::erase_if(Observers, [id](const Observer& observer) { return observer.Id == id; });
}

void Workbook::TellObservers() {
    // A copy: an observer may add or remove observers while it is told.
    const auto observers = Observers;
    for (const Observer& observer : observers)
        observer.Changed();
}

void Workbook::StructureChanged() {
    EngineImpl->StructureChanged();
    Changed();
}

void Workbook::NamesChanged() {
    EngineImpl->NamesChanged();
    Changed();
    if (AutoRecalcFlag && !Updating())
        EngineImpl->RecalculateChanged();
}

void Workbook::CellEdited(int sheet, int col, int row, bool formulaChanged) {
    EngineImpl->CellChanged(sheet, col, row, formulaChanged);
    if (Notify && OnCellChanged)
        OnCellChanged(sheet, col, row);
    if (AutoRecalcFlag && !Updating())
        EngineImpl->RecalculateChanged();
    Changed();
}

void Workbook::RowsShifted(const RowShift& shift) {
    // Only formulas whose references now cover other cells can change value; the others
    // moved together with what they read.
    EngineImpl->StructureChanged();
    for (auto& sheet : Sheets) {
        auto& rows = sheet->Rows;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int c = 0; c < static_cast<int>(rows[r].Cells.size()); ++c) {
                detail::CellData& cell = rows[r].Cells[c];
                if (cell.HasFormula() &&
                    ShiftFormulaRows(*cell.Extra->Parsed, sheet->IndexValue, shift))
                    EngineImpl->CellChanged(sheet->IndexValue, c, r, true);
            }
    }
    for (DefinedName& name : Names) {
        if (name.Sheet != shift.Sheet || name.Deleted)
            continue;
        auto moved = ShiftRect(name.Range, shift);
        if (!moved || moved->Height() != name.Range.Height())
            EngineImpl->NamesChanged();
        if (moved)
            name.Range = *moved;
        else
            name.Deleted = true;
    }
    Sheets[shift.Sheet]->ShiftMerges(shift);
    Changed();
    if (AutoRecalcFlag && !Updating())
        EngineImpl->RecalculateChanged();
}

// --- formulas ---

void Workbook::SetAutoRecalc(bool value) {
    AutoRecalcFlag = value;
    if (value && !Updating() && EngineImpl->HasPending())
        EngineImpl->RecalculateChanged();
}

void Workbook::Recalculate() {
    EngineImpl->RecalculateAll();
    Shown();
}

void Workbook::RecalculateChanged() {
    EngineImpl->RecalculateChanged();
    Shown();
}

size_t Workbook::LastRecalculatedCount() const {
    return EngineImpl->LastEvaluatedCount();
}

void Workbook::DiscardPendingRecalc() {
    EngineImpl->DiscardPending();
}

Formula Workbook::ParseFormula(std::string_view text) const {
    return vexa::sheet::ParseFormula(text, SheetCaptions());
}

std::string Workbook::PrintFormula(const Formula& formula) const {
    return vexa::sheet::PrintFormula(formula, SheetCaptions());
}

Value Workbook::EvaluateFormula(int sheet, int row, int col, std::string_view text) const {
    GetSheet(sheet);
    if (col < 0 || col >= kMaxColumns || row < 0 || row >= kMaxRows)
        throw std::out_of_range("Cell outside the sheet: column " + std::to_string(col) + ", row " +
                                std::to_string(row));
    Formula formula = ParseFormula(text);
    return Interpreter(*this, sheet, col, row).Run(formula);
}

// --- copy and paste ---

RangeClip Workbook::CopyRange(int sheet, const Rect& rect) const {
    const Sheet& from = GetSheet(sheet);
    RangeClip clip;
    clip.SourceSheetIndex = sheet;
    clip.SourceRect = rect;
    for (int r = rect.Top; r <= rect.Bottom; ++r) {
        const detail::RowData* row = r < from.RowCount() ? &from.Rows[r] : nullptr;
        clip.RowInfo.push_back({row ? row->Height : uint16_t(0)});
        for (int c = rect.Left; c <= rect.Right; ++c) {
            RangeClip::CopiedCell cell;
            cell.CellValue = from.GetValue(c, r);
            cell.StyleIndex = from.StyleIndex(c, r);
            if (const detail::CellData* data = from.FindCell(c, r); data && data->Extra) {
                cell.Raw = data->Extra->Raw;
                if (data->Extra->Parsed)
                    cell.Parsed = std::make_unique<Formula>(*data->Extra->Parsed);
            }
            clip.Cells.push_back(std::move(cell));
        }
    }
    for (const Rect& m : from.Merges())
        if (m.Left >= rect.Left && m.Right <= rect.Right && m.Top >= rect.Top &&
            m.Bottom <= rect.Bottom)
            clip.Merges.push_back(
                {m.Left - rect.Left, m.Top - rect.Top, m.Right - rect.Left, m.Bottom - rect.Top});
    return clip;
}

void Workbook::Paste(const RangeClip& clip, int sheet, int col, int row) {
    Sheet& to = GetSheet(sheet);
    const Rect& source = clip.SourceRect;
    if (col < 0 || row < 0 || col + source.Width() > kMaxColumns ||
        row + source.Height() > kMaxRows)
        throw std::out_of_range("The pasted range does not fit on the sheet");
    int dCol = col - source.Left, dRow = row - source.Top;
    BeginUpdate();
    Rect target{col, row, col + source.Width() - 1, row + source.Height() - 1};
    std::erase_if(to.MergeList, [&](const Rect& m) { return m.Intersects(target); });
    size_t i = 0;
    for (int r = 0; r < source.Height(); ++r) {
        const auto& info = clip.RowInfo[r];
        to.RowAt(row + r).Height = info.Height;
        for (int c = 0; c < source.Width(); ++c, ++i) {
            const RangeClip::CopiedCell& cell = clip.Cells[i];
            if (cell.Parsed) {
                Formula moved = *cell.Parsed;
                MoveRelativeReferences(moved, dCol, dRow);
                to.SetFormula(col + c, row + r, std::move(moved), cell.CellValue);
            } else if (!cell.Raw.empty()) {
                to.WriteValue(col + c, row + r, cell.CellValue, cell.Raw);
            } else {
                to.SetValue(col + c, row + r, cell.CellValue);
            }
            to.CellAt(col + c, row + r).StyleIndex = cell.StyleIndex;
        }
    }
    for (const Rect& m : clip.Merges)
        to.MergeList.push_back({m.Left + col, m.Top + row, m.Right + col, m.Bottom + row});
    PendingChange = true;
    EndUpdate();
}

} // namespace vexa::sheet
