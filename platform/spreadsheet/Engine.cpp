// Dependency index and ordered recalculation.
#include "platform/spreadsheet/Engine.h"

#include "platform/spreadsheet/FormulaInterpreter.h"
#include "platform/spreadsheet/FunctionTable.h"
#include "platform/spreadsheet/Workbook.h"

#include <algorithm>

namespace vexa::sheet {

void TEngine::CellChanged(int sheet, int col, int row, bool formulaChanged) {
    if (formulaChanged)
        indexValid_ = false;
    pending_.push_back(Key(sheet, col, row));
}

namespace {
// Names that refer to names are followed this deep for the index.
constexpr int MaxNameDepth = 32;
// Formulas reached through computed references are evaluated on demand this deep.
constexpr int MaxOnDemandDepth = 256;
} // namespace

// nameScope: the page whose names unqualified names mean (the formula's, or a name's own).
void TEngine::CollectReads(TNode& node, const TFormula& formula, int nameScope, int depth) {
    for (const TToken& t : formula.Tokens) {
        if ((t.Kind == TTokenKind::Ref || t.Kind == TTokenKind::Area) && !t.Invalid) {
            const TCellRef& last = t.Kind == TTokenKind::Area ? t.Last : t.First;
            TRect rect{std::min(t.First.Col, last.Col), std::min(t.First.Row, last.Row),
                       std::max(t.First.Col, last.Col), std::max(t.First.Row, last.Row)};
            int first = t.Sheet == OwnSheet ? node.Sheet : t.Sheet;
            int end = t.Is3D() ? t.LastSheet : first;
            for (int sheet = first; sheet <= end; ++sheet)
                node.Reads.push_back({sheet, rect});
        } else if (t.Kind == TTokenKind::Name) {
            node.ReadsNames = true;
            int index = t.Sheet != OwnSheet ? book_.FindScopedName(t.Text, t.Sheet)
                                            : book_.NameVisibleFrom(t.Text, nameScope);
            if (index < 0 || book_.DefinedNames()[index].Deleted)
                continue;
            const TDefinedName& name = book_.DefinedNames()[index];
            if (!name.Expression)
                node.Reads.push_back({name.Sheet, name.Range});
            else if (depth < MaxNameDepth)
                CollectReads(node, *name.Expression, name.Scope, depth + 1);
        } else if (t.Kind == TTokenKind::Function && t.Function != UnknownFunction &&
                   t.Function < FunctionCount() && FunctionAt(t.Function).Volatile) {
            node.Volatile = true;
        }
    }
}

void TEngine::BuildIndex() {
    nodes_.clear();
    nodeAt_.clear();
    formulaRows_.clear();
    singleReaders_.clear();
    rangeReaders_.clear();
    tallReaders_.clear();
    for (int s = 0; s < book_.SheetCount(); ++s) {
        auto& rows = book_.GetSheet(s).rows_;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int c = 0; c < static_cast<int>(rows[r].Cells.size()); ++c) {
                detail::TCellData& cell = rows[r].Cells[c];
                if (!cell.HasFormula())
                    continue;
                TNode node{s, c, r, {}, false};
                CollectReads(node, *cell.Extra->Parsed, s);
                cell.Extra->Node = static_cast<int>(nodes_.size());
                nodeAt_[Key(s, c, r)] = static_cast<int>(nodes_.size());
                formulaRows_[static_cast<uint64_t>(s) << 16 | c].push_back(r);
                nodes_.push_back(std::move(node));
            }
    }
    for (int n = 0; n < static_cast<int>(nodes_.size()); ++n)
        for (int i = 0; i < static_cast<int>(nodes_[n].Reads.size()); ++i) {
            const auto& [sheet, rect] = nodes_[n].Reads[i];
            if (rect.Width() == 1 && rect.Height() == 1)
                singleReaders_[Key(sheet, rect.Left, rect.Top)].push_back(n);
            else if (rect.Bottom / BucketRows - rect.Top / BucketRows > TallBuckets)
                tallReaders_[sheet].push_back({n, i});
            else
                for (int b = rect.Top / BucketRows; b <= rect.Bottom / BucketRows; ++b)
                    rangeReaders_[static_cast<uint64_t>(sheet) << 32 | b].push_back({n, i});
        }
    indexValid_ = true;
}

void TEngine::Dependents(int sheet, int col, int row, std::vector<int>& out) const {
    if (auto it = singleReaders_.find(Key(sheet, col, row)); it != singleReaders_.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
    if (auto tall = tallReaders_.find(sheet); tall != tallReaders_.end())
        for (const auto& [node, read] : tall->second)
            if (nodes_[node].Reads[read].second.Contains(col, row))
                out.push_back(node);
    auto bucket = rangeReaders_.find(static_cast<uint64_t>(sheet) << 32 | row / BucketRows);
    if (bucket == rangeReaders_.end())
        return;
    for (const auto& [node, read] : bucket->second)
        if (nodes_[node].Reads[read].second.Contains(col, row))
            out.push_back(node);
}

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

void TEngine::RecalculateChanged() {
    if (allPending_)
        return RecalculateAll();
    if (!indexValid_)
        BuildIndex();
    std::vector<char> stale(nodes_.size(), 0);
    std::vector<int> work;
    auto markDependents = [&](int sheet, int col, int row) {
        std::vector<int> found;
        Dependents(sheet, col, row, found);
        for (int n : found)
            if (!stale[n]) {
                stale[n] = 1;
                work.push_back(n);
            }
    };
    for (uint64_t key : pending_) {
        int sheet = static_cast<int>(key >> 40), row = static_cast<int>(key >> 16 & 0xFFFFFF),
            col = static_cast<int>(key & 0xFFFF);
        if (auto it = nodeAt_.find(key); it != nodeAt_.end() && !stale[it->second]) {
            stale[it->second] = 1;
            work.push_back(it->second);
        }
        markDependents(sheet, col, row);
    }
    pending_.clear();
    for (int n = 0; n < static_cast<int>(nodes_.size()); ++n)
        if ((nodes_[n].Volatile || (namesStale_ && nodes_[n].ReadsNames)) && !stale[n]) {
            stale[n] = 1;
            work.push_back(n);
        }
    while (!work.empty()) {
        int n = work.back();
        work.pop_back();
        markDependents(nodes_[n].Sheet, nodes_[n].Col, nodes_[n].Row);
    }
    namesStale_ = false;
    Evaluate(stale);
}

void TEngine::RecalculateAll() {
    if (!indexValid_)
        BuildIndex();
    pending_.clear();
    allPending_ = false;
    namesStale_ = false;
    Evaluate(std::vector<char>(nodes_.size(), 1));
}

// Tarjan's strongly connected components over the stale formulas, without recursion: a
// component is complete only after everything it reads, so components come out in the order
// they must be evaluated. A component of more than one formula, or a formula that reads
// itself, is a circle of references.
void TEngine::Evaluate(const std::vector<char>& stale) {
    const int count = static_cast<int>(nodes_.size());
    std::vector<int> index(count, -1), low(count, 0);
    std::vector<char> onStack(count, 0);
    std::vector<int> sccStack;
    // The DFS path; each frame's precedents sit in one shared buffer from First to End.
    struct TFrame {
        int Node;
        size_t First, End, Pos;
        bool SelfLoop;
    };
    std::vector<TFrame> frames;
    std::vector<int> next;
    int counter = 0;
    lastEvaluated_ = 0;
    stale_ = &stale;
    done_.assign(count, 0);
    running_.assign(count, 0);
    arrayResults_.clear();
    TInterpreter interpreter = MakeInterpreter();
    auto open = [&](int n) {
        index[n] = low[n] = counter++;
        sccStack.push_back(n);
        onStack[n] = 1;
        TFrame f{n, next.size(), 0, next.size(), false};
        ForEachPrecedent(n, [&](int p) {
            if (p == n)
                f.SelfLoop = true;
            else if (stale[p])
                next.push_back(p);
        });
        f.End = next.size();
        frames.push_back(f);
    };
    for (int start = 0; start < count; ++start) {
        if (!stale[start] || index[start] >= 0)
            continue;
        open(start);
        while (!frames.empty()) {
            TFrame& f = frames.back();
            if (f.Pos < f.End) {
                int p = next[f.Pos++];
                if (index[p] < 0)
                    open(p);
                else if (onStack[p])
                    low[f.Node] = std::min(low[f.Node], index[p]);
                continue;
            }
            int n = f.Node;
            bool selfLoop = f.SelfLoop;
            next.resize(f.First);
            frames.pop_back();
            if (!frames.empty())
                low[frames.back().Node] = std::min(low[frames.back().Node], low[n]);
            if (low[n] != index[n])
                continue;
            auto first = std::find(sccStack.rbegin(), sccStack.rend(), n).base() - 1;
            std::vector<int> component(first, sccStack.end());
            sccStack.erase(first, sccStack.end());
            bool circular = component.size() > 1 || selfLoop;
            for (int m : component) {
                onStack[m] = 0;
                Store(interpreter, m, circular);
            }
        }
    }
    stale_ = nullptr;
    arrayResults_.clear();
}

TInterpreter TEngine::MakeInterpreter() {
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
    if (!stale_ || onDemandDepth_ >= MaxOnDemandDepth)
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
            if (n < 0 || n >= static_cast<int>(done_.size()) || !(*stale_)[n] || done_[n] ||
                running_[n])
                continue;
            ++onDemandDepth_;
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
        interpreter.MoveTo(n.Sheet, range->Left, range->Top);
        found = arrayResults_.emplace(key, interpreter.RunArray(formula)).first;
    }
    return found->second.Broadcast(n.Row - range->Top, n.Col - range->Left);
}

void TEngine::Store(TInterpreter& interpreter, int node, bool circular) {
    if (done_.size() > static_cast<size_t>(node)) {
        if (done_[node])
            return;
        running_[node] = 1;
    }
    const TNode& n = nodes_[node];
    TSheet& sheet = book_.GetSheet(n.Sheet);
    detail::TCellData& cell = sheet.CellAt(n.Col, n.Row);
    if (!cell.HasFormula())
        return;
    TCellValue result;
    if (circular)
        result = TCellValue::FromError(TErrorCode::Value);
    else if (cell.Extra->InArray)
        result = ArrayElement(interpreter, n, *cell.Extra->Parsed);
    else
        result = (interpreter.MoveTo(n.Sheet, n.Col, n.Row), interpreter.Run(*cell.Extra->Parsed));
    if (done_.size() > static_cast<size_t>(node)) {
        done_[node] = 1;
        running_[node] = 0;
    }
    cell.Kind = result.Kind;
    cell.Number = result.Number;
    cell.Error = result.Error;
    cell.Extra->Text = result.IsString() ? std::move(result.Text) : std::string();
    ++lastEvaluated_;
}

} // namespace vexa::sheet
