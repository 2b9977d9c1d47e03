// Pages, names, brackets, notifications, recalculation and copy and paste of a workbook.
#include "platform/spreadsheet/Workbook.h"

#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/Engine.h"
#include "platform/spreadsheet/FormulaInterpreter.h"
#include "platform/spreadsheet/ReferenceAdjuster.h"

#include <algorithm>
#include <stdexcept>

namespace vexa::sheet {

namespace {} // namespace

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
        if (rtl::SameText(sheet->Caption(), caption))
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
    CopyLocalNames(source, copy.Index());
    EngineImpl->NamesChanged();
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

namespace {
void CheckNewName(const Workbook& book, const std::string& name, int scope) {
    if (name.empty())
        throw std::invalid_argument("A defined name cannot be empty");
    if (scope != kGlobalScope)
        book.GetSheet(scope);
    if (book.FindScopedName(name, scope) >= 0)
        throw std::invalid_argument("The name '" + name + "' is already defined");
}
} // namespace

int Workbook::AddDefinedName(const std::string& name, int sheet, const Rect& range, int scope) {
    CheckNewName(*this, name, scope);
    GetSheet(sheet);
    Names.push_back({name, sheet, range, false, scope, std::nullopt});
    NamesChanged();
    return static_cast<int>(Names.size()) - 1;
}

int Workbook::AddDefinedFormula(const std::string& name, std::string_view formula, int scope) {
    CheckNewName(*this, name, scope);
    return AddDefinedFormula(name, ParseFormula(formula), scope);
}

int Workbook::AddDefinedFormula(const std::string& name, Formula parsed, int scope) {
    CheckNewName(*this, name, scope);
    int own = scope == kGlobalScope ? 0 : scope;
    for (Token& t : parsed.Tokens)
        if ((t.Kind == TokenKind::Ref || t.Kind == TokenKind::Area) && t.Sheet == kOwnSheet)
            t.Sheet = own;
    Names.push_back({name, own, {}, false, scope, std::move(parsed)});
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
    int first = -1;
    for (size_t i = 0; i < Names.size(); ++i)
        if (rtl::SameText(Names[i].Name, name)) {
            if (Names[i].Scope == kGlobalScope)
                return static_cast<int>(i);
            if (first < 0)
                first = static_cast<int>(i);
        }
    return first;
}

int Workbook::NameVisibleFrom(std::string_view name, int sheet) const {
    int local = FindScopedName(name, sheet);
    return local >= 0 ? local : FindScopedName(name, kGlobalScope);
}

int Workbook::FindScopedName(std::string_view name, int scope) const {
    for (size_t i = 0; i < Names.size(); ++i)
        if (Names[i].Scope == scope && rtl::SameText(Names[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

bool Workbook::PaletteColor(uint8_t index, uint32_t& rgb) const {
    if (index >= Colors.size())
        return false;
    rgb = Colors[index];
    return true;
}

void Workbook::CopyLocalNames(int from, int to) {
    std::vector<DefinedName> copies;
    for (const DefinedName& name : Names) {
        if (name.Scope != from)
            continue;
        DefinedName copy = name;
        copy.Scope = to;
        if (copy.Sheet == from)
            copy.Sheet = to;
        if (copy.Expression)
            for (Token& t : copy.Expression->Tokens)
                if (t.Sheet == from && !t.Is3D())
                    t.Sheet = to;
        copies.push_back(std::move(copy));
    }
    Names.insert(Names.end(), copies.begin(), copies.end());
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
        if (name.Expression) {
            if (ShiftFormulaRows(*name.Expression, name.Sheet, shift))
                EngineImpl->NamesChanged();
            continue;
        }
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
    Sheets[shift.Sheet]->ShiftArrayFormulas(shift);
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
                // A cell of an array formula travels as a value; a whole array formula is
                // pasted as one below.
                if (data->Extra->Parsed && !data->Extra->InArray)
                    cell.Parsed = std::make_unique<Formula>(*data->Extra->Parsed);
            }
            clip.Cells.push_back(std::move(cell));
        }
    }
    auto inside = [&](const Rect& m) {
        return m.Left >= rect.Left && m.Right <= rect.Right && m.Top >= rect.Top &&
               m.Bottom <= rect.Bottom;
    };
    auto relative = [&](const Rect& m) {
        return Rect{m.Left - rect.Left, m.Top - rect.Top, m.Right - rect.Left, m.Bottom - rect.Top};
    };
    for (const Rect& m : from.Merges())
        if (inside(m))
            clip.Merges.push_back(relative(m));
    for (const Rect& a : from.ArrayFormulas())
        if (inside(a)) {
            clip.Arrays.push_back(relative(a));
            clip.Cells[static_cast<size_t>(a.Top - rect.Top) * rect.Width() + (a.Left - rect.Left)]
                .Parsed = std::make_unique<Formula>(*from.GetFormula(a.Left, a.Top));
        }
    return clip;
}

void Workbook::Paste(const RangeClip& clip, int sheet, int col, int row) {
    Sheet& to = GetSheet(sheet);
    const Rect& source = clip.SourceRect;
    if (col < 0 || row < 0 || col + source.Width() > kMaxColumns ||
        row + source.Height() > kMaxRows)
        throw std::out_of_range("The pasted range does not fit on the sheet");
    int dCol = col - source.Left, dRow = row - source.Top;
    Rect target{col, row, col + source.Width() - 1, row + source.Height() - 1};
    for (const Rect& a : to.ArrayList)
        if (a.Intersects(target) &&
            !(target.Contains(a.Left, a.Top) && target.Contains(a.Right, a.Bottom)))
            throw std::invalid_argument("Part of an array formula cannot be changed: " +
                                        RectName(a));
    BeginUpdate();
    for (const Rect& a : std::vector<Rect>(to.ArrayList))
        if (a.Intersects(target))
            to.ClearArrayFormula(a);
    std::erase_if(to.MergeList, [&](const Rect& m) { return m.Intersects(target); });
    auto arrayAnchor = [&](int c, int r) {
        return std::any_of(clip.Arrays.begin(), clip.Arrays.end(),
                           [&](const Rect& a) { return a.Left == c && a.Top == r; });
    };
    size_t i = 0;
    for (int r = 0; r < source.Height(); ++r) {
        const auto& info = clip.RowInfo[r];
        to.RowAt(row + r).Height = info.Height;
        for (int c = 0; c < source.Width(); ++c, ++i) {
            const RangeClip::CopiedCell& cell = clip.Cells[i];
            if (cell.Parsed && !arrayAnchor(c, r)) {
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
    for (const Rect& a : clip.Arrays) {
        Formula moved = *clip.Cells[static_cast<size_t>(a.Top) * source.Width() + a.Left].Parsed;
        MoveRelativeReferences(moved, dCol, dRow);
        to.SetArrayFormula({a.Left + col, a.Top + row, a.Right + col, a.Bottom + row},
                           std::move(moved));
    }
    PendingChange = true;
    EndUpdate();
}

} // namespace vexa::sheet
