// Dependency index and ordered recalculation.
#include "platform/spreadsheet/Engine.h"

#include "platform/spreadsheet/FormulaInterpreter.h"
#include "platform/spreadsheet/FunctionTable.h"
#include "platform/spreadsheet/Workbook.h"

#include <algorithm>

namespace vexa::sheet {

// Keeps an index from cells to the formulas that read them and uses it to re-evaluate what a
// change affects. Edits queue cell keys; with a valid index, a changed formula is relisted at
// once, otherwise the next recalculation rebuilds the whole index. A recalculation brings the
// index up to date, sizes the marks, spreads staleness from the queued cells to their readers, and
// then evaluates the stale formulas, precedents first. Results are written back into the cells,
// where later formulas read them. Formulas, nodes and marks share one number per formula, which
// the cell also stores.
void TEngine::CellChanged(int sheet, int col, int row, bool formulaChanged) {
    if (formulaChanged && indexValid_)
        ReindexCell(sheet, col, row);
    pending_.push_back(Key(sheet, col, row));
}

namespace {
// Names that refer to names are followed this deep for the index.
constexpr int MaxIndexedNameDepth = 32;
// Formulas reached through computed references are evaluated on demand this deep.
constexpr int MaxOnDemandDepth = 256;
} // namespace

// nameScope: the page whose names unqualified names mean (the formula's, or a name's own).
void TEngine::CollectReads(TNode& node, const TFormula& formula, int nameScope, int depth) {
    // Names are expanded in place, so a volatile function inside a name's expression makes the
    // formula using that name volatile too.
    for (const TToken& t : formula.Tokens) {
        if ((t.Kind == TTokenKind::Ref || t.Kind == TTokenKind::Area) && !t.Invalid) {
            const TCellRef& last = t.Kind == TTokenKind::Area ? t.Last : t.First;
            // The corners may come in either order: B5:A1 becomes Left 0, Top 0, Right 1, Bottom
            // 4.
            TRect rect{std::min(t.First.Col, last.Col), std::min(t.First.Row, last.Row),
                       std::max(t.First.Col, last.Col), std::max(t.First.Row, last.Row)};
            // A reference without a page means the formula's page even inside a name's expression;
            // nameScope affects name lookup alone.
            int first = t.Sheet == OwnSheet ? node.Sheet : t.Sheet;
            int end = t.Is3D() ? t.LastSheet : first;
            for (int sheet = first; sheet <= end; ++sheet)
                node.Reads.push_back({sheet, rect});
        } else if (t.Kind == TTokenKind::Name) {
            // Set before the lookup, so a formula whose name is not found is still relisted once
            // NamesChanged reports that names have moved.
            node.ReadsNames = true;
            int index = t.Sheet != OwnSheet ? book_.FindScopedName(t.Text, t.Sheet)
                                            : book_.NameVisibleFrom(t.Text, nameScope);
            if (index < 0 || book_.DefinedNames()[index].Deleted)
                continue;
            const TDefinedName& name = book_.DefinedNames()[index];
            // The depth limit also ends names that refer to each other in a circle.
            if (!name.Expression)
                node.Reads.push_back({name.Sheet, name.Range});
            else if (depth < MaxIndexedNameDepth)
                CollectReads(node, *name.Expression, name.Scope, depth + 1);
        } else if (t.Kind == TTokenKind::Function && t.Function != UnknownFunction &&
                   t.Function < FunctionCount() && FunctionAt(t.Function).Volatile) {
            node.Volatile = true;
        }
    }
}

void TEngine::BuildIndex() {
    nodes_.clear();
    freeNodes_.clear();
    volatileNodes_.clear();
    nodeAt_.clear();
    formulaRows_.clear();
    readers_.Clear();
    // Must be set before the loop, because PageFilled does nothing while the index is invalid.
    indexValid_ = true;
    namesMoved_ = false;
    for (int s = 0; s < book_.SheetCount(); ++s)
        PageFilled(s);
}

void TEngine::UpdateIndex() {
    if (!indexValid_)
        return BuildIndex();
    if (!namesMoved_)
        return;
    // Unlist clears ReadsNames and List sets it again from the tokens, so the flag survives for
    // the next change of names.
    for (int n = 0; n < static_cast<int>(nodes_.size()); ++n)
        if (nodes_[n].Live && nodes_[n].ReadsNames) {
            Unlist(n);
            List(n, book_.GetSheet(nodes_[n].Sheet).CellAt(nodes_[n].Col, nodes_[n].Row));
        }
    namesMoved_ = false;
}

// Gives each formula on the page a new number without looking for an existing one, so the page
// must have none listed yet. With an invalid index nothing is done, as the rebuild visits all
// pages anyway.
void TEngine::PageFilled(int sheet) {
    if (!indexValid_)
        return;
    auto& rows = book_.GetSheet(sheet).rows_;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[r].Cells.size()); ++c)
            if (detail::TCellData& cell = rows[r].Cells[c]; cell.HasFormula())
                List(NewNode(sheet, c, r), cell);
}

// The formula written or removed in a cell replaces what the cell's formula was listed with.
void TEngine::ReindexCell(int sheet, int col, int row) {
    detail::TCellData& cell = book_.GetSheet(sheet).CellAt(col, row);
    auto found = nodeAt_.find(Key(sheet, col, row));
    int node = found != nodeAt_.end() ? found->second : -1;
    // Unlisting comes before the number is freed or reused; it turns the old entries in readers_
    // dead, so they cannot be taken for reads of the next formula with that number.
    if (node >= 0)
        Unlist(node);
    if (!cell.HasFormula()) {
        if (node >= 0)
            FreeNode(node);
        return;
    }
    List(node >= 0 ? node : NewNode(sheet, col, row), cell);
}

int TEngine::NewNode(int sheet, int col, int row) {
    int node = static_cast<int>(nodes_.size());
    if (!freeNodes_.empty()) {
        node = freeNodes_.back();
        freeNodes_.pop_back();
        nodes_[node] = TNode{sheet, col, row, {}};
    } else {
        nodes_.push_back(TNode{sheet, col, row, {}});
    }
    nodeAt_[Key(sheet, col, row)] = node;
    // The column sits in the low 16 bits: page 1, column 2 gives key 65538. Rows are inserted in
    // order because the range scans find their start by binary search.
    std::vector<int>& rows = formulaRows_[static_cast<uint64_t>(sheet) << 16 | col];
    rows.insert(std::lower_bound(rows.begin(), rows.end(), row), row);
    return node;
}

void TEngine::FreeNode(int node) {
    TNode& n = nodes_[node];
    nodeAt_.erase(Key(n.Sheet, n.Col, n.Row));
    std::vector<int>& rows = formulaRows_[static_cast<uint64_t>(n.Sheet) << 16 | n.Col];
    rows.erase(std::lower_bound(rows.begin(), rows.end(), n.Row));
    n.Live = false;
    freeNodes_.push_back(node);
}

// Needs a cell with a parsed formula and a node whose reads are empty, as NewNode and Unlist leave
// it. The number stored in the cell is how precedent scans get from a cell to its node.
void TEngine::List(int node, detail::TCellData& cell) {
    TNode& n = nodes_[node];
    CollectReads(n, *cell.Extra->Parsed, n.Sheet);
    readers_.Add(node, n.Reads);
    if (n.Volatile)
        volatileNodes_.push_back(node);
    cell.Extra->Node = node;
}

void TEngine::Unlist(int node) {
    TNode& n = nodes_[node];
    // The index finds the entries through the same rectangles they were added with, so Reads may
    // be cleared only afterwards.
    readers_.Remove(node, n.Reads);
    if (n.Volatile)
        std::erase(volatileNodes_, node);
    n.Reads.clear();
    n.Volatile = false;
    n.ReadsNames = false;
}

// Visits the number of each formula inside the node's reads; overlapping reads can visit one more
// than once.
template <class Visit> void TEngine::ForEachPrecedent(int node, Visit visit) const {
    for (const auto& [sheet, rect] : nodes_[node].Reads) {
        if (sheet < 0 || sheet >= book_.SheetCount())
            continue;
        const TSheet& page = book_.GetSheet(sheet);
        // A few cells are looked at directly; a large rectangle through the formula rows.
        if (static_cast<long>(rect.Width()) * rect.Height() <= DirectScanCells) {
            for (int r = rect.Top; r <= rect.Bottom; ++r)
                for (int c = rect.Left; c <= rect.Right; ++c)
                    if (const detail::TCellData* cell = page.FindCell(c, r);
                        cell && cell->HasFormula())
                        visit(cell->Extra->Node);
            continue;
        }
        for (int c = rect.Left; c <= rect.Right; ++c) {
            auto column = formulaRows_.find(static_cast<uint64_t>(sheet) << 16 | c);
            if (column == formulaRows_.end())
                continue;
            const std::vector<int>& rows = column->second;
            for (auto r = std::lower_bound(rows.begin(), rows.end(), rect.Top);
                 r != rows.end() && *r <= rect.Bottom; ++r)
                visit(page.FindCell(c, *r)->Extra->Node);
        }
    }
}

// The marks are sized to the formula numbers in use; between evaluations they are clear.
void TEngine::GrowMarks() {
    const size_t count = nodes_.size();
    stale_.resize(count, 0);
    done_.resize(count, 0);
    running_.resize(count, 0);
    order_.resize(count, -1);
    low_.resize(count, 0);
    onStack_.resize(count, 0);
}

// The mark keeps a formula from being listed twice, which also ends the spreading of staleness
// around a circle of references.
void TEngine::MarkStale(int node) {
    if (stale_[node])
        return;
    stale_[node] = 1;
    staleList_.push_back(node);
}

void TEngine::MarkDependents(int sheet, int col, int row, std::vector<int>& found) {
    found.clear();
    readers_.Dependents(sheet, col, row, found);
    for (int n : found)
        MarkStale(n);
}

void TEngine::RecalculateChanged() {
    if (allPending_)
        return RecalculateAll();
    UpdateIndex();
    // Comes after UpdateIndex, which may hand out new formula numbers that the marks must cover.
    GrowMarks();
    std::vector<int> found;
    for (uint64_t key : pending_) {
        // Undoes Key: page 1, row 4, column 2 was packed as 1 << 40 | 4 << 16 | 2, and the shifts
        // and masks give back 1, 4 and 2.
        int sheet = static_cast<int>(key >> 40), row = static_cast<int>(key >> 16 & 0xFFFFFF),
            col = static_cast<int>(key & 0xFFFF);
        if (auto it = nodeAt_.find(key); it != nodeAt_.end())
            MarkStale(it->second);
        MarkDependents(sheet, col, row, found);
    }
    pending_.clear();
    // Changed names can affect any formula that uses one, so all nodes are scanned; otherwise the
    // short list of volatile formulas is enough.
    if (namesStale_) {
        for (int n = 0; n < static_cast<int>(nodes_.size()); ++n)
            if (nodes_[n].Live && (nodes_[n].Volatile || nodes_[n].ReadsNames))
                MarkStale(n);
    } else {
        for (int n : volatileNodes_)
            MarkStale(n);
    }
    // The list grows while it is walked: what a stale formula makes stale joins it.
    for (size_t i = 0; i < staleList_.size(); ++i) {
        const TNode& n = nodes_[staleList_[i]];
        MarkDependents(n.Sheet, n.Col, n.Row, found);
    }
    namesStale_ = false;
    Evaluate();
}

void TEngine::RecalculateAll() {
    UpdateIndex();
    pending_.clear();
    allPending_ = false;
    namesStale_ = false;
    GrowMarks();
    for (int n = 0; n < static_cast<int>(nodes_.size()); ++n)
        if (nodes_[n].Live)
            MarkStale(n);
    Evaluate();
}

// Tarjan's strongly connected components over the stale formulas, without recursion: a
// component is complete only after everything it reads, so components come out in the order
// they must be evaluated. A component of more than one formula, or a formula that reads
// itself, is a circle of references. The search starts from the stale formulas in the order
// of their pages, rows and columns.
void TEngine::Evaluate() {
    std::sort(staleList_.begin(), staleList_.end(),
              [this](int a, int b) { return KeyOf(a) < KeyOf(b); });
    std::vector<int> sccStack;
    // The DFS path; each frame's precedents sit in one shared buffer from First to End.
    struct TFrame {
        int Node;
        size_t First, End, Pos;
        bool SelfLoop;
    };
    std::vector<TFrame> frames;
    // Works as a stack: a frame opened later has its precedents behind those of its parent, and
    // closing it cuts the buffer back to First.
    std::vector<int> next;
    int counter = 0;
    lastEvaluated_ = 0;
    evaluating_ = true;
    arrayResults_.clear();
    TInterpreter interpreter = MakeInterpreter();
    auto open = [&](int n) {
        order_[n] = low_[n] = counter++;
        sccStack.push_back(n);
        onStack_[n] = 1;
        TFrame f{n, next.size(), 0, next.size(), false};
        // Precedents that are not stale already hold current results and are left out. A
        // self-reference is only noted, since a component of one formula would not reveal it.
        ForEachPrecedent(n, [&](int p) {
            if (p == n)
                f.SelfLoop = true;
            else if (stale_[p])
                next.push_back(p);
        });
        f.End = next.size();
        frames.push_back(f);
    };
    for (int start : staleList_) {
        if (order_[start] >= 0)
            continue;
        open(start);
        while (!frames.empty()) {
            TFrame& f = frames.back();
            if (f.Pos < f.End) {
                int p = next[f.Pos++];
                // Opening a formula pushes onto frames and may move them, so f must not be used
                // after this call.
                if (order_[p] < 0)
                    open(p);
                else if (onStack_[p])
                    low_[f.Node] = std::min(low_[f.Node], order_[p]);
                continue;
            }
            int n = f.Node;
            bool selfLoop = f.SelfLoop;
            next.resize(f.First);
            frames.pop_back();
            if (!frames.empty())
                low_[frames.back().Node] = std::min(low_[frames.back().Node], low_[n]);
            // A lower link means the formula belongs to a component opened earlier. With A1 and B1
            // reading each other, A1 gets 0 and B1 gets 1; B1's link drops to 0, so both wait on
            // the stack until A1 closes.
            if (low_[n] != order_[n])
                continue;
            // The base of a reverse iterator lies one past its element, hence the minus 1. With 4,
            // 7, 9 on the stack and n = 7, the component is 7 and 9.
            auto first = std::find(sccStack.rbegin(), sccStack.rend(), n).base() - 1;
            std::vector<int> component(first, sccStack.end());
            sccStack.erase(first, sccStack.end());
            bool circular = component.size() > 1 || selfLoop;
            for (int m : component) {
                onStack_[m] = 0;
                Store(interpreter, m, circular);
            }
        }
    }
    evaluating_ = false;
    arrayResults_.clear();
    ClearMarks();
}

// Walks just the stale list, which suffices because on-demand evaluation also accepts stale
// formulas alone; the list itself must therefore be emptied last.
void TEngine::ClearMarks() {
    for (int n : staleList_) {
        stale_[n] = done_[n] = running_[n] = onStack_[n] = 0;
        order_[n] = -1;
        low_[n] = 0;
    }
    staleList_.clear();
}

TInterpreter TEngine::MakeInterpreter() {
    // The position is a placeholder: Store and ArrayElement move the interpreter before running a
    // formula.
    TInterpreter interpreter(book_, 0, 0, 0);
    interpreter.BeforeDynamicRead = [this](int sheet, const TRect& area) {
        EvaluateInside(sheet, area);
    };
    return interpreter;
}

// A computed reference is about to be read: the stale formulas inside it that this
// recalculation has not reached yet are evaluated first (a formula on the way there that
// reads itself keeps its old value).
void TEngine::EvaluateInside(int sheet, const TRect& area) {
    // At the depth limit the read goes ahead with the values the cells hold at that moment.
    if (!evaluating_ || onDemandDepth_ >= MaxOnDemandDepth)
        return;
    for (int c = area.Left; c <= area.Right; ++c) {
        auto column = formulaRows_.find(static_cast<uint64_t>(sheet) << 16 | c);
        if (column == formulaRows_.end())
            continue;
        const std::vector<int>& rows = column->second;
        for (auto r = std::lower_bound(rows.begin(), rows.end(), area.Top);
             r != rows.end() && *r <= area.Bottom; ++r) {
            const detail::TCellData* cell = book_.GetSheet(sheet).FindCell(c, *r);
            if (!cell || !cell->HasFormula())
                continue;
            int n = cell->Extra->Node;
            // The running mark stops a formula from being entered again through its own computed
            // reference, which would otherwise recurse.
            if (n < 0 || n >= static_cast<int>(done_.size()) || !stale_[n] || done_[n] ||
                running_[n])
                continue;
            ++onDemandDepth_;
            // The outer interpreter is in the middle of a formula, and Store would move it to
            // another cell.
            TInterpreter nested = MakeInterpreter();
            Store(nested, n, false);
            --onDemandDepth_;
        }
    }
}

// The element of an array formula's result at the cell's offset from its top-left corner;
// the result is computed once per recalculation.
TCellValue TEngine::ArrayElement(TInterpreter& interpreter, const TNode& n,
                                 const TFormula& formula) {
    std::optional<TRect> range = book_.GetSheet(n.Sheet).ArrayFormulaAt(n.Col, n.Row);
    if (!range)
        return TCellValue::FromError(TErrorCode::Value);
    uint64_t key = Key(n.Sheet, range->Left, range->Top);
    auto found = arrayResults_.find(key);
    if (found == arrayResults_.end()) {
        // The result is shared by all cells of the array, so it is computed from the top-left
        // corner whichever cell is reached first.
        interpreter.MoveTo(n.Sheet, range->Left, range->Top);
        // Running the formula can evaluate other arrays on demand and add their results to the
        // map, so the iterator is taken from emplace afterwards.
        found = arrayResults_.emplace(key, interpreter.RunArray(formula)).first;
    }
    // For an array in B2:C4, cell C4 takes row offset 2 and column offset 1.
    return found->second.Broadcast(n.Row - range->Top, n.Col - range->Left);
}

void TEngine::Store(TInterpreter& interpreter, int node, bool circular) {
    // An on-demand read may have evaluated this formula before its component came up.
    if (done_[node])
        return;
    running_[node] = 1;
    const TNode& n = nodes_[node];
    TSheet& sheet = book_.GetSheet(n.Sheet);
    detail::TCellData& cell = sheet.CellAt(n.Col, n.Row);
    if (!cell.HasFormula())
        return;
    TCellValue result;
    // Formulas on a circle get #VALUE! without being run.
    if (circular)
        result = TCellValue::FromError(TErrorCode::Value);
    else if (cell.Extra->InArray)
        result = ArrayElement(interpreter, n, *cell.Extra->Parsed);
    else
        result = (interpreter.MoveTo(n.Sheet, n.Col, n.Row), interpreter.Run(*cell.Extra->Parsed));
    done_[node] = 1;
    running_[node] = 0;
    cell.Kind = result.Kind;
    cell.Number = result.Number;
    cell.Error = result.Error;
    // A result that is not a string empties the text, so no earlier string stays behind in the
    // cell.
    cell.Extra->Text = result.IsString() ? std::move(result.Text) : std::string();
    ++lastEvaluated_;
}

} // namespace vexa::sheet
