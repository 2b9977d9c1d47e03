// Pages, names, brackets, notifications, recalculation and copy and paste of a workbook.
#include "platform/spreadsheet/Workbook.h"

#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/Engine.h"
#include "platform/spreadsheet/FormulaInterpreter.h"
#include "platform/spreadsheet/ReferenceAdjuster.h"

#include <algorithm>
#include <stdexcept>

namespace vexa::sheet {

// Keeps the pages and defined names of a workbook and passes edits on to the recalculation engine
// and the listeners. An edit first marks what it touched in the engine; with automatic
// recalculation on and no update bracket open, the engine then recomputes at once. Inside
// BeginUpdate and EndUpdate both recalculation and change notices are held back, and the outermost
// EndUpdate delivers them once. Pages are identified by position, in formula tokens and names
// alike, so captions matter only when formula text is parsed or printed. Copy and paste go through
// a clip holding cells row by row, with merges and array formulas relative to its corner.
TWorkbook::TWorkbook() : engineImpl_(std::make_unique<TEngine>(*this)) {}

// Walks a copy, so a callback may call RemoveObserver without disturbing the loop. The members
// still exist here, as they are destroyed only after this body ends.
TWorkbook::~TWorkbook() {
    const auto observers = observers_;
    for (const TObserver& observer : observers)
        if (observer.Destroyed)
            observer.Destroyed();
}

// --- pages ---

TSheet& TWorkbook::GetSheet(int index) {
    // Other methods call GetSheet just for this check and ignore the result.
    if (index < 0 || index >= SheetCount())
        throw std::out_of_range("No sheet with index " + std::to_string(index));
    return *sheets_[index];
}

const TSheet& TWorkbook::GetSheet(int index) const {
    return const_cast<TWorkbook*>(this)->GetSheet(index);
}

TSheet* TWorkbook::FindSheet(std::string_view caption) {
    for (auto& sheet : sheets_)
        if (rtl::SameText(sheet->Caption(), caption))
            return sheet.get();
    return nullptr;
}

TSheet& TWorkbook::AddSheet(const std::string& caption) {
    std::string name = caption;
    // Numbering starts after the current page count and skips captions in use: with two pages, one
    // of them called "Sheet3", the new page becomes "Sheet4". A given caption skips the loop.
    for (int n = SheetCount() + 1; name.empty(); ++n)
        if (!FindSheet("Sheet" + std::to_string(n)))
            name = "Sheet" + std::to_string(n);
    if (FindSheet(name))
        throw std::invalid_argument("A sheet named '" + name + "' already exists");
    sheets_.push_back(std::make_unique<TSheet>(*this, name));
    RenumberSheets();
    // Formulas name pages by position: a page added at the end changes nothing they read.
    Changed();
    return *sheets_.back();
}

// The reference to the source page survives AddSheet because sheets_ holds pointers, so growing
// the vector does not move the pages. Cells and local names are both in place before the engine
// hears of them and recalculates.
TSheet& TWorkbook::CopySheet(int source, const std::string& caption) {
    const TSheet& from = GetSheet(source);
    TSheet& copy = AddSheet(caption);
    copy.CopyFrom(from);
    CopyLocalNames(source, copy.Index());
    engineImpl_->PageFilled(copy.Index());
    engineImpl_->NamesChanged();
    Changed();
    if (autoRecalcFlag_ && !Updating())
        engineImpl_->RecalculateChanged();
    return copy;
}

std::vector<std::string> TWorkbook::SheetCaptions() const {
    std::vector<std::string> captions;
    captions.reserve(sheets_.size());
    for (const auto& sheet : sheets_)
        captions.push_back(sheet->Caption());
    return captions;
}

void TWorkbook::SetActiveSheet(int index) {
    // Called for its range check, so a bad index throws before active_ changes.
    GetSheet(index);
    active_ = index;
    Shown();
}

void TWorkbook::RenumberSheets() {
    for (size_t i = 0; i < sheets_.size(); ++i)
        sheets_[i]->indexValue_ = static_cast<int>(i);
}

// --- defined names ---

namespace {
// A name must be unique only within its scope: the same text may exist once globally and once on
// each page. A page scope is checked first, so an invalid page raises std::out_of_range.
void CheckNewName(const TWorkbook& book, const std::string& name, int scope) {
    if (name.empty())
        throw std::invalid_argument("A defined name cannot be empty");
    if (scope != GlobalScope)
        book.GetSheet(scope);
    if (book.FindScopedName(name, scope) >= 0)
        throw std::invalid_argument("The name '" + name + "' is already defined");
}
} // namespace

int TWorkbook::AddDefinedName(const std::string& name, int sheet, const TRect& range, int scope) {
    CheckNewName(*this, name, scope);
    GetSheet(sheet);
    names_.push_back({name, sheet, range, false, scope, std::nullopt});
    NamesChanged();
    return static_cast<int>(names_.size()) - 1;
}

int TWorkbook::AddDefinedFormula(const std::string& name, std::string_view formula, int scope) {
    CheckNewName(*this, name, scope);
    return AddDefinedFormula(name, ParseFormula(formula), scope);
}

int TWorkbook::AddDefinedFormula(const std::string& name, TFormula parsed, int scope) {
    CheckNewName(*this, name, scope);
    // A name has no cell of its own to tell which page an unqualified reference means, so such
    // references are tied to a page here: the scope's page, or page 0 for a global name. With
    // scope 2, a plain A1 becomes A1 of page 2.
    int own = scope == GlobalScope ? 0 : scope;
    for (TToken& t : parsed.Tokens)
        if ((t.Kind == TTokenKind::Ref || t.Kind == TTokenKind::Area) && t.Sheet == OwnSheet)
            t.Sheet = own;
    names_.push_back({name, own, {}, false, scope, std::move(parsed)});
    NamesChanged();
    return static_cast<int>(names_.size()) - 1;
}

void TWorkbook::SetDefinedNameRange(int index, const TRect& range) {
    if (index < 0 || index >= static_cast<int>(names_.size()))
        throw std::out_of_range("No defined name at position " + std::to_string(index));
    names_[index].Range = range;
    // Giving a range revives a name whose cells had been removed by a row deletion.
    names_[index].Deleted = false;
    NamesChanged();
}

// A global name wins wherever it stands in the list; without one, the first page-local match is
// returned, and -1 when there is no match.
int TWorkbook::FindDefinedName(std::string_view name) const {
    int first = -1;
    for (size_t i = 0; i < names_.size(); ++i)
        if (rtl::SameText(names_[i].Name, name)) {
            if (names_[i].Scope == GlobalScope)
                return static_cast<int>(i);
            if (first < 0)
                first = static_cast<int>(i);
        }
    return first;
}

// The opposite preference to FindDefinedName: a page's own name hides the global one.
int TWorkbook::NameVisibleFrom(std::string_view name, int sheet) const {
    int local = FindScopedName(name, sheet);
    return local >= 0 ? local : FindScopedName(name, GlobalScope);
}

int TWorkbook::FindScopedName(std::string_view name, int scope) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i].Scope == scope && rtl::SameText(names_[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

bool TWorkbook::PaletteColor(uint8_t index, uint32_t& rgb) const {
    if (index >= colors_.size())
        return false;
    rgb = colors_[index];
    return true;
}

void TWorkbook::CopyLocalNames(int from, int to) {
    // The copies are gathered apart because appending to names_ inside the loop could reallocate
    // it under the running iteration.
    std::vector<TDefinedName> copies;
    for (const TDefinedName& name : names_) {
        if (name.Scope != from)
            continue;
        TDefinedName copy = name;
        copy.Scope = to;
        if (copy.Sheet == from)
            copy.Sheet = to;
        if (copy.Expression)
            for (TToken& t : copy.Expression->Tokens)
                if (t.Sheet == from && !t.Is3D())
                    t.Sheet = to;
        copies.push_back(std::move(copy));
    }
    names_.insert(names_.end(), copies.begin(), copies.end());
}

void TWorkbook::SetDefaultFont(const std::string& name, uint16_t heightTwips) {
    fontName_ = name;
    fontHeight_ = heightTwips;
}

// --- brackets and notifications ---

void TWorkbook::BeginUpdate() {
    ++updateDepth_;
}

void TWorkbook::EndUpdate() {
    // A call without a matching BeginUpdate is ignored, so the depth cannot drop below zero.
    if (updateDepth_ == 0)
        return;
    if (--updateDepth_ > 0)
        return;
    // Recalculation comes before the notices, so listeners read the new results.
    if (autoRecalcFlag_ && engineImpl_->HasPending())
        engineImpl_->RecalculateChanged();
    // Read before the flags are reset. The flags are cleared ahead of the callbacks, so a callback
    // that opens its own bracket starts with none pending.
    bool show = pendingChange_ || pendingShow_;
    pendingShow_ = false;
    if (pendingChange_) {
        pendingChange_ = false;
        if (notify_ && OnChanged)
            OnChanged();
    }
    if (show)
        TellObservers();
}

void TWorkbook::Changed() {
    if (Updating()) {
        pendingChange_ = true;
        return;
    }
    if (notify_ && OnChanged)
        OnChanged();
    TellObservers();
}

// For changes of view or computed results: observers are told, but OnChanged is not called.
void TWorkbook::Shown() {
    if (Updating())
        pendingShow_ = true;
    else
        TellObservers();
}

// The changed callback must be set, because it is called without a test; destroyed may be empty.
// The returned id is the handle for RemoveObserver, which ignores an unknown one.
int TWorkbook::AddObserver(std::function<void()> changed, std::function<void()> destroyed) {
    observers_.push_back({nextObserverId_, std::move(changed), std::move(destroyed)});
    return nextObserverId_++;
}

void TWorkbook::RemoveObserver(int id) {
    std::erase_if(observers_, [id](const TObserver& observer) { return observer.Id == id; });
}

void TWorkbook::TellObservers() {
    // A copy: an observer may add or remove observers while it is told.
    const auto observers = observers_;
    // An observer removed during this round is still called in it, and one added has to wait for
    // the next.
    for (const TObserver& observer : observers)
        observer.Changed();
}

void TWorkbook::StructureChanged() {
    engineImpl_->StructureChanged();
    Changed();
}

void TWorkbook::NamesChanged() {
    engineImpl_->NamesChanged();
    Changed();
    if (autoRecalcFlag_ && !Updating())
        engineImpl_->RecalculateChanged();
}

// OnCellChanged fires even inside an update bracket and before recalculation, so dependent
// formulas may still show old results there. Changed comes last, when automatic results are up to
// date.
void TWorkbook::CellEdited(int sheet, int col, int row, bool formulaChanged) {
    engineImpl_->CellChanged(sheet, col, row, formulaChanged);
    if (notify_ && OnCellChanged)
        OnCellChanged(sheet, col, row);
    if (autoRecalcFlag_ && !Updating())
        engineImpl_->RecalculateChanged();
    Changed();
}

void TWorkbook::RowsShifted(const TRowShift& shift) {
    // Only formulas whose references now cover other cells can change value; the others
    // moved together with what they read.
    engineImpl_->StructureChanged();
    // Every page is walked, since a formula on any page may refer to the shifted one.
    // ShiftFormulaRows rewrites the formula in place, and its result decides whether the cell is
    // marked for recalculation.
    for (auto& sheet : sheets_) {
        auto& rows = sheet->rows_;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int c = 0; c < static_cast<int>(rows[r].Cells.size()); ++c) {
                detail::TCellData& cell = rows[r].Cells[c];
                if (cell.HasFormula() &&
                    ShiftFormulaRows(*cell.Extra->Parsed, sheet->indexValue_, shift))
                    engineImpl_->CellChanged(sheet->indexValue_, c, r, true);
            }
    }
    for (TDefinedName& name : names_) {
        if (name.Expression) {
            if (ShiftFormulaRows(*name.Expression, name.Sheet, shift))
                engineImpl_->NamesChanged();
            continue;
        }
        if (name.Sheet != shift.Sheet || name.Deleted)
            continue;
        auto moved = ShiftRect(name.Range, shift);
        // A range that only moves keeps its cells and needs no recalculation: rows 2 to 5 becoming
        // 4 to 7 still have height 4. A changed height means that cells were gained or lost, and
        // no rectangle at all means the whole range is gone.
        if (!moved || moved->Height() != name.Range.Height())
            engineImpl_->NamesChanged();
        if (moved)
            name.Range = *moved;
        else
            name.Deleted = true;
    }
    sheets_[shift.Sheet]->ShiftMerges(shift);
    sheets_[shift.Sheet]->ShiftArrayFormulas(shift);
    Changed();
    if (autoRecalcFlag_ && !Updating())
        engineImpl_->RecalculateChanged();
}

// --- formulas ---

void TWorkbook::SetAutoRecalc(bool value) {
    autoRecalcFlag_ = value;
    // Switching on catches up with edits made meanwhile; inside a bracket that is left to
    // EndUpdate.
    if (value && !Updating() && engineImpl_->HasPending())
        engineImpl_->RecalculateChanged();
}

// Runs whatever the automatic setting or bracket depth.
void TWorkbook::Recalculate() {
    engineImpl_->RecalculateAll();
    Shown();
}

void TWorkbook::RecalculateChanged() {
    engineImpl_->RecalculateChanged();
    Shown();
}

size_t TWorkbook::LastRecalculatedCount() const {
    return engineImpl_->LastEvaluatedCount();
}

void TWorkbook::DiscardPendingRecalc() {
    engineImpl_->DiscardPending();
}

// The captions are passed in page order, so a caption's place in the list is its page index.
TFormula TWorkbook::ParseFormula(std::string_view text) const {
    return vexa::sheet::ParseFormula(text, SheetCaptions());
}

std::string TWorkbook::PrintFormula(const TFormula& formula) const {
    return vexa::sheet::PrintFormula(formula, SheetCaptions());
}

// Nothing is stored: the cell only gives the formula its position. The row comes before the column
// here, unlike in the interpreter call below.
TCellValue TWorkbook::EvaluateFormula(int sheet, int row, int col, std::string_view text) const {
    GetSheet(sheet);
    if (col < 0 || col >= MaxColumns || row < 0 || row >= MaxRows)
        throw std::out_of_range("Cell outside the sheet: column " + std::to_string(col) + ", row " +
                                std::to_string(row));
    TFormula formula = ParseFormula(text);
    return TInterpreter(*this, sheet, col, row).Run(formula);
}

// --- copy and paste ---

TRangeClip TWorkbook::CopyRange(int sheet, const TRect& rect) const {
    const TSheet& from = GetSheet(sheet);
    TRangeClip clip;
    clip.sourceSheetIndex_ = sheet;
    clip.sourceRect_ = rect;
    for (int r = rect.Top; r <= rect.Bottom; ++r) {
        // Rows past the last stored one still yield entries, with height 0 for the default, so the
        // clip holds exactly width times height cells in row order, as Paste expects.
        const detail::TRowData* row = r < from.RowCount() ? &from.rows_[r] : nullptr;
        clip.rowInfo_.push_back({row ? row->Height : uint16_t(0)});
        for (int c = rect.Left; c <= rect.Right; ++c) {
            TRangeClip::TCopiedCell cell;
            cell.CellValue = from.GetValue(c, r);
            cell.StyleIndex = from.StyleIndex(c, r);
            if (const detail::TCellData* data = from.FindCell(c, r); data && data->Extra) {
                cell.Raw = data->Extra->Raw;
                // A cell of an array formula travels as a value; a whole array formula is
                // pasted as one below.
                if (data->Extra->Parsed && !data->Extra->InArray)
                    cell.Parsed = std::make_unique<TFormula>(*data->Extra->Parsed);
            }
            clip.cells_.push_back(std::move(cell));
        }
    }
    // Merges and array formulas that are only partly inside the rectangle are not carried over as
    // such.
    auto inside = [&](const TRect& m) {
        return m.Left >= rect.Left && m.Right <= rect.Right && m.Top >= rect.Top &&
               m.Bottom <= rect.Bottom;
    };
    auto relative = [&](const TRect& m) {
        return TRect{m.Left - rect.Left, m.Top - rect.Top, m.Right - rect.Left,
                     m.Bottom - rect.Top};
    };
    for (const TRect& m : from.Merges())
        if (inside(m))
            clip.merges_.push_back(relative(m));
    for (const TRect& a : from.ArrayFormulas())
        if (inside(a)) {
            clip.arrays_.push_back(relative(a));
            // The formula goes to the cell at the array's top-left corner. For a rectangle 4 wide
            // starting at column 2, row 3, an array at column 3, row 5 has the cell index 2 * 4 +
            // 1 = 9.
            clip.cells_[static_cast<size_t>(a.Top - rect.Top) * rect.Width() + (a.Left - rect.Left)]
                .Parsed = std::make_unique<TFormula>(*from.GetFormula(a.Left, a.Top));
        }
    return clip;
}

void TWorkbook::Paste(const TRangeClip& clip, int sheet, int col, int row) {
    TSheet& to = GetSheet(sheet);
    const TRect& source = clip.sourceRect_;
    if (col < 0 || row < 0 || col + source.Width() > MaxColumns || row + source.Height() > MaxRows)
        throw std::out_of_range("The pasted range does not fit on the sheet");
    // The distance by which references move: copying from column 1 and pasting at column 4 gives
    // dCol 3.
    int dCol = col - source.Left, dRow = row - source.Top;
    TRect target{col, row, col + source.Width() - 1, row + source.Height() - 1};
    // Refuses an array formula that reaches beyond the target, judged by its two corners. This
    // runs before the bracket opens, so a refusal leaves the sheet untouched.
    for (const TRect& a : to.arrayList_)
        if (a.Intersects(target) &&
            !(target.Contains(a.Left, a.Top) && target.Contains(a.Right, a.Bottom)))
            throw std::invalid_argument("Part of an array formula cannot be changed: " +
                                        RectName(a));
    BeginUpdate();
    // Walks a copy, so arrayList_ may change while array formulas are cleared.
    for (const TRect& a : std::vector<TRect>(to.arrayList_))
        if (a.Intersects(target))
            to.ClearArrayFormula(a);
    // A merge that merely touches the target is dropped whole, which leaves room for the clip's
    // own merges.
    std::erase_if(to.mergeList_, [&](const TRect& m) { return m.Intersects(target); });
    auto arrayAnchor = [&](int c, int r) {
        return std::any_of(clip.arrays_.begin(), clip.arrays_.end(),
                           [&](const TRect& a) { return a.Left == c && a.Top == r; });
    };
    size_t i = 0;
    for (int r = 0; r < source.Height(); ++r) {
        const auto& info = clip.rowInfo_[r];
        to.RowAt(row + r).Height = info.Height;
        for (int c = 0; c < source.Width(); ++c, ++i) {
            const TRangeClip::TCopiedCell& cell = clip.cells_[i];
            // The formula of an array's corner is held back, and the cell first gets its value
            // like the rest of the array. Other formulas are moved in a copy, so the clip can be
            // pasted again.
            if (cell.Parsed && !arrayAnchor(c, r)) {
                TFormula moved = *cell.Parsed;
                MoveRelativeReferences(moved, dCol, dRow);
                to.SetFormula(col + c, row + r, std::move(moved), cell.CellValue);
            } else if (!cell.Raw.empty()) {
                to.WriteValue(col + c, row + r, cell.CellValue, cell.Raw);
            } else {
                to.SetValue(col + c, row + r, cell.CellValue);
            }
            // The index is taken over as a bare number, so it must mean the same style in this
            // workbook's table.
            to.CellAt(col + c, row + r).StyleIndex = cell.StyleIndex;
        }
    }
    for (const TRect& m : clip.merges_)
        to.mergeList_.push_back({m.Left + col, m.Top + row, m.Right + col, m.Bottom + row});
    // Array formulas go in after the cell loop, because writing into a cell of an existing array
    // formula is refused. The values already written serve as their results until recalculation.
    for (const TRect& a : clip.arrays_) {
        TFormula moved = *clip.cells_[static_cast<size_t>(a.Top) * source.Width() + a.Left].Parsed;
        MoveRelativeReferences(moved, dCol, dRow);
        to.SetArrayFormula({a.Left + col, a.Top + row, a.Right + col, a.Bottom + row},
                           std::move(moved));
    }
    // Makes sure a change is announced when the outermost bracket closes, which may be one opened
    // by the caller.
    pendingChange_ = true;
    EndUpdate();
}

} // namespace vexa::sheet
