// Dependency index and ordered recalculation.
#include "platform/spreadsheet/Engine.h"

#include "platform/spreadsheet/FormulaInterpreter.h"
#include "platform/spreadsheet/FunctionTable.h"
#include "platform/spreadsheet/Workbook.h"

#include <algorithm>

namespace vexa::sheet {

void Engine::CellChanged(int sheet, int col, int row, bool formulaChanged) {
    if (formulaChanged)
        IndexValid = false;
    Pending.push_back(Key(sheet, col, row));
}

namespace {
// Names that refer to names are followed this deep for the index.
constexpr int kMaxNameDepth = 32;
// Formulas reached through computed references are evaluated on demand this deep.
constexpr int kMaxOnDemandDepth = 256;
} // namespace

// nameScope: the page whose names unqualified names mean (the formula's, or a name's own).
void Engine::CollectReads(Node& node, const Formula& formula, int nameScope, int depth) {
    for (const Token& t : formula.Tokens) {
        if ((t.Kind == TokenKind::Ref || t.Kind == TokenKind::Area) && !t.Invalid) {
            const CellRef& last = t.Kind == TokenKind::Area ? t.Last : t.First;
            Rect rect{std::min(t.First.Col, last.Col), std::min(t.First.Row, last.Row),
                      std::max(t.First.Col, last.Col), std::max(t.First.Row, last.Row)};
            int first = t.Sheet == kOwnSheet ? node.Sheet : t.Sheet;
            int end = t.Is3D() ? t.LastSheet : first;
            for (int sheet = first; sheet <= end; ++sheet)
                node.Reads.push_back({sheet, rect});
        } else if (t.Kind == TokenKind::Name) {
            node.ReadsNames = true;
            int index = t.Sheet != kOwnSheet ? Book.FindScopedName(t.Text, t.Sheet)
                                             : Book.NameVisibleFrom(t.Text, nameScope);
            if (index < 0 || Book.DefinedNames()[index].Deleted)
                continue;
            const DefinedName& name = Book.DefinedNames()[index];
            if (!name.Expression)
                node.Reads.push_back({name.Sheet, name.Range});
            else if (depth < kMaxNameDepth)
                CollectReads(node, *name.Expression, name.Scope, depth + 1);
        } else if (t.Kind == TokenKind::Function && t.Function != kUnknownFunction &&
                   t.Function < FunctionCount() && FunctionAt(t.Function).Volatile) {
            node.Volatile = true;
        }
    }
}

void Engine::BuildIndex() {
    Nodes.clear();
    NodeAt.clear();
    FormulaRows.clear();
    SingleReaders.clear();
    RangeReaders.clear();
    TallReaders.clear();
    for (int s = 0; s < Book.SheetCount(); ++s) {
        auto& rows = Book.GetSheet(s).Rows;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int c = 0; c < static_cast<int>(rows[r].Cells.size()); ++c) {
                detail::CellData& cell = rows[r].Cells[c];
                if (!cell.HasFormula())
                    continue;
                Node node{s, c, r, {}, false};
                CollectReads(node, *cell.Extra->Parsed, s);
                cell.Extra->Node = static_cast<int>(Nodes.size());
                NodeAt[Key(s, c, r)] = static_cast<int>(Nodes.size());
                FormulaRows[static_cast<uint64_t>(s) << 16 | c].push_back(r);
                Nodes.push_back(std::move(node));
            }
    }
    for (int n = 0; n < static_cast<int>(Nodes.size()); ++n)
        for (int i = 0; i < static_cast<int>(Nodes[n].Reads.size()); ++i) {
            const auto& [sheet, rect] = Nodes[n].Reads[i];
            if (rect.Width() == 1 && rect.Height() == 1)
                SingleReaders[Key(sheet, rect.Left, rect.Top)].push_back(n);
            else if (rect.Bottom / kBucketRows - rect.Top / kBucketRows > kTallBuckets)
                TallReaders[sheet].push_back({n, i});
            else
                for (int b = rect.Top / kBucketRows; b <= rect.Bottom / kBucketRows; ++b)
                    RangeReaders[static_cast<uint64_t>(sheet) << 32 | b].push_back({n, i});
        }
    IndexValid = true;
}

void Engine::Dependents(int sheet, int col, int row, std::vector<int>& out) const {
    if (auto it = SingleReaders.find(Key(sheet, col, row)); it != SingleReaders.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
    if (auto tall = TallReaders.find(sheet); tall != TallReaders.end())
        for (const auto& [node, read] : tall->second)
            if (Nodes[node].Reads[read].second.Contains(col, row))
                out.push_back(node);
    auto bucket = RangeReaders.find(static_cast<uint64_t>(sheet) << 32 | row / kBucketRows);
    if (bucket == RangeReaders.end())
        return;
    for (const auto& [node, read] : bucket->second)
        if (Nodes[node].Reads[read].second.Contains(col, row))
            out.push_back(node);
}

template <class Visit> void Engine::ForEachPrecedent(int node, Visit visit) const {
    for (const auto& [sheet, rect] : Nodes[node].Reads) {
        if (sheet < 0 || sheet >= Book.SheetCount())
            continue;
        const Sheet& page = Book.GetSheet(sheet);
        // A few cells are looked at directly; a large rectangle through the formula rows.
        if (static_cast<long>(rect.Width()) * rect.Height() <= kDirectScanCells) {
            for (int r = rect.Top; r <= rect.Bottom; ++r)
                for (int c = rect.Left; c <= rect.Right; ++c)
                    if (const detail::CellData* cell = page.FindCell(c, r);
                        cell && cell->HasFormula())
                        visit(cell->Extra->Node);
            continue;
        }
        for (int c = rect.Left; c <= rect.Right; ++c) {
            auto column = FormulaRows.find(static_cast<uint64_t>(sheet) << 16 | c);
            if (column == FormulaRows.end())
                continue;
            const std::vector<int>& rows = column->second;
            for (auto r = std::lower_bound(rows.begin(), rows.end(), rect.Top);
                 r != rows.end() && *r <= rect.Bottom; ++r)
                visit(page.FindCell(c, *r)->Extra->Node);
        }
    }
}

void Engine::RecalculateChanged() {
    if (AllPending)
        return RecalculateAll();
    if (!IndexValid)
        BuildIndex();
    std::vector<char> stale(Nodes.size(), 0);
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
    for (uint64_t key : Pending) {
        int sheet = static_cast<int>(key >> 40), row = static_cast<int>(key >> 16 & 0xFFFFFF),
            col = static_cast<int>(key & 0xFFFF);
        if (auto it = NodeAt.find(key); it != NodeAt.end() && !stale[it->second]) {
            stale[it->second] = 1;
            work.push_back(it->second);
        }
        markDependents(sheet, col, row);
    }
    Pending.clear();
    for (int n = 0; n < static_cast<int>(Nodes.size()); ++n)
        if ((Nodes[n].Volatile || (NamesStale && Nodes[n].ReadsNames)) && !stale[n]) {
            stale[n] = 1;
            work.push_back(n);
        }
    while (!work.empty()) {
        int n = work.back();
        work.pop_back();
        markDependents(Nodes[n].Sheet, Nodes[n].Col, Nodes[n].Row);
    }
    NamesStale = false;
    Evaluate(stale);
}

void Engine::RecalculateAll() {
    if (!IndexValid)
        BuildIndex();
    Pending.clear();
    AllPending = false;
    NamesStale = false;
    Evaluate(std::vector<char>(Nodes.size(), 1));
}

// Tarjan's strongly connected components over the stale formulas, without recursion: a
// component is complete only after everything it reads, so components come out in the order
// they must be evaluated. A component of more than one formula, or a formula that reads
// itself, is a circle of references.
void Engine::Evaluate(const std::vector<char>& stale) {
    const int count = static_cast<int>(Nodes.size());
    std::vector<int> index(count, -1), low(count, 0);
    std::vector<char> onStack(count, 0);
    std::vector<int> sccStack;
    // The DFS path; each frame's precedents sit in one shared buffer from First to End.
    struct Frame {
        int Node;
        size_t First, End, Pos;
        bool SelfLoop;
    };
    std::vector<Frame> frames;
    std::vector<int> next;
    int counter = 0;
    LastEvaluated = 0;
    Stale = &stale;
    Done.assign(count, 0);
    Running.assign(count, 0);
    ArrayResults.clear();
    Interpreter interpreter = MakeInterpreter();
    auto open = [&](int n) {
        index[n] = low[n] = counter++;
        sccStack.push_back(n);
        onStack[n] = 1;
        Frame f{n, next.size(), 0, next.size(), false};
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
            Frame& f = frames.back();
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
    Stale = nullptr;
    ArrayResults.clear();
}

Interpreter Engine::MakeInterpreter() {
    Interpreter interpreter(Book, 0, 0, 0);
    interpreter.BeforeDynamicRead = [this](int sheet, const Rect& area) {
        EvaluateInside(sheet, area);
    };
    return interpreter;
}

// A computed reference is about to be read: the stale formulas inside it that this
// recalculation has not reached yet are evaluated first (a formula on the way there that
// reads itself keeps its old value).
void Engine::EvaluateInside(int sheet, const Rect& area) {
    if (!Stale || OnDemandDepth >= kMaxOnDemandDepth)
        return;
    for (int c = area.Left; c <= area.Right; ++c) {
        auto column = FormulaRows.find(static_cast<uint64_t>(sheet) << 16 | c);
        if (column == FormulaRows.end())
            continue;
        const std::vector<int>& rows = column->second;
        for (auto r = std::lower_bound(rows.begin(), rows.end(), area.Top);
             r != rows.end() && *r <= area.Bottom; ++r) {
            const detail::CellData* cell = Book.GetSheet(sheet).FindCell(c, *r);
            if (!cell || !cell->HasFormula())
                continue;
            int n = cell->Extra->Node;
            if (n < 0 || n >= static_cast<int>(Done.size()) || !(*Stale)[n] || Done[n] ||
                Running[n])
                continue;
            ++OnDemandDepth;
            Interpreter nested = MakeInterpreter();
            Store(nested, n, false);
            --OnDemandDepth;
        }
    }
}

// The element of an array formula's result at the cell's offset from its top-left corner;
// the result is computed once per recalculation.
Value Engine::ArrayElement(Interpreter& interpreter, const Node& n, const Formula& formula) {
    std::optional<Rect> range = Book.GetSheet(n.Sheet).ArrayFormulaAt(n.Col, n.Row);
    if (!range)
        return Value::FromError(ErrorCode::Value);
    uint64_t key = Key(n.Sheet, range->Left, range->Top);
    auto found = ArrayResults.find(key);
    if (found == ArrayResults.end()) {
        interpreter.MoveTo(n.Sheet, range->Left, range->Top);
        found = ArrayResults.emplace(key, interpreter.RunArray(formula)).first;
    }
    return found->second.Broadcast(n.Row - range->Top, n.Col - range->Left);
}

void Engine::Store(Interpreter& interpreter, int node, bool circular) {
    if (Done.size() > static_cast<size_t>(node)) {
        if (Done[node])
            return;
        Running[node] = 1;
    }
    const Node& n = Nodes[node];
    Sheet& sheet = Book.GetSheet(n.Sheet);
    detail::CellData& cell = sheet.CellAt(n.Col, n.Row);
    if (!cell.HasFormula())
        return;
    Value result;
    if (circular)
        result = Value::FromError(ErrorCode::Value);
    else if (cell.Extra->InArray)
        result = ArrayElement(interpreter, n, *cell.Extra->Parsed);
    else
        result = (interpreter.MoveTo(n.Sheet, n.Col, n.Row), interpreter.Run(*cell.Extra->Parsed));
    if (Done.size() > static_cast<size_t>(node)) {
        Done[node] = 1;
        Running[node] = 0;
    }
    cell.Kind = result.Kind;
    cell.Number = result.Number;
    cell.Error = result.Error;
    cell.Extra->Text = result.IsString() ? std::move(result.Text) : std::string();
    ++LastEvaluated;
}

} // namespace vexa::sheet
