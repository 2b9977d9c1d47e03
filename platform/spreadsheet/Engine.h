// Recalculation of a workbook: the index of which formula reads which cells, the set of
// formulas a change makes stale, and their evaluation in dependency order, with formulas on a
// circle of references given an error value. References that formulas compute (INDIRECT,
// OFFSET) are not in the index: the formulas they reach are evaluated on demand first.
#pragma once

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/DependencyIndex.h"
#include "platform/spreadsheet/FormulaInterpreter.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vexa::sheet {

namespace detail {
struct TCellData;
}
class TWorkbook;
class TSheet;
class TInterpreter;
struct TFormula;

// The recalculation engine of one workbook.
class TEngine {
public:
    explicit TEngine(TWorkbook& book) : book_(book) {}

    // A cell's contents changed: its dependents become stale. formulaChanged: a formula was
    // written or removed there, so the references it reads are listed anew.
    void CellChanged(int sheet, int col, int row, bool formulaChanged);
    // The workbook's structure changed (rows moved, a page renamed): the index is rebuilt.
    void StructureChanged() { indexValid_ = false; }
    // A page was filled without edits (a copied page): its formulas are listed.
    void PageFilled(int sheet);
    // A defined name was added or its rectangle changed: formulas that use names are stale,
    // and what they read is listed anew.
    void NamesChanged() {
        namesMoved_ = true;
        namesStale_ = true;
    }
    // Every formula becomes stale (after rows moved under them).
    void RecalculateAllLater() { allPending_ = true; }
    // Recalculates the stale formulas and the volatile ones.
    void RecalculateChanged();
    // Recalculates every formula.
    void RecalculateAll();
    // True when there is something to recalculate.
    bool HasPending() const { return !pending_.empty() || allPending_ || namesStale_; }
    // Forgets what is pending: formulas keep the results they hold until a change or a
    // recalculation reaches them.
    void DiscardPending() {
        pending_.clear();
        allPending_ = false;
        namesStale_ = false;
    }
    // Number of formulas the last recalculation evaluated.
    size_t LastEvaluatedCount() const { return lastEvaluated_; }

private:
    struct TNode {
        int Sheet, Col, Row;
        std::vector<TPageRect> Reads; // pages and rectangles the formula reads
        bool Volatile = false;
        bool ReadsNames = false;
        bool Live = true; // false: the number is free for the next formula
    };
    static uint64_t Key(int sheet, int col, int row) {
        return static_cast<uint64_t>(sheet) << 40 | static_cast<uint64_t>(row) << 16 |
               static_cast<uint64_t>(col);
    }
    uint64_t KeyOf(int node) const {
        return Key(nodes_[node].Sheet, nodes_[node].Col, nodes_[node].Row);
    }
    void BuildIndex();
    void UpdateIndex();
    void ReindexCell(int sheet, int col, int row);
    int NewNode(int sheet, int col, int row);
    void FreeNode(int node);
    void List(int node, detail::TCellData& cell);
    void Unlist(int node);
    void CollectReads(TNode& node, const TFormula& formula, int nameScope, int depth = 0);
    template <class Visit> void ForEachPrecedent(int node, Visit visit) const;
    void GrowMarks();
    void MarkStale(int node);
    void MarkDependents(int sheet, int col, int row, std::vector<int>& found);
    void Evaluate();
    void ClearMarks();
    void Store(TInterpreter& interpreter, int node, bool circular);
    TCellValue ArrayElement(TInterpreter& interpreter, const TNode& n, const TFormula& formula);
    void EvaluateInside(int sheet, const TRect& area);
    TInterpreter MakeInterpreter();

    TWorkbook& book_;
    bool indexValid_ = false;
    bool allPending_ = false;
    bool namesStale_ = false;
    bool namesMoved_ = false; // the formulas that use names read what they were listed with
    std::vector<TNode> nodes_;
    std::vector<int> freeNodes_;
    std::vector<int> volatileNodes_;
    std::unordered_map<uint64_t, int> nodeAt_;
    // The rows that hold formulas, ascending, by page and column: (page << 16 | column).
    std::unordered_map<uint64_t, std::vector<int>> formulaRows_;
    TDependencyIndex readers_;
    // Rectangles up to this many cells are scanned for formulas cell by cell.
    static constexpr long DirectScanCells = 32;
    std::vector<uint64_t> pending_;
    // The evaluation under way: the formulas it must evaluate (listed and marked), which it
    // has, and which are being evaluated now (on demand, deepest last). The marks are kept
    // clear between evaluations, so that one costs what it evaluates.
    bool evaluating_ = false;
    std::vector<int> staleList_;
    std::vector<char> stale_;
    std::vector<char> done_;
    std::vector<char> running_;
    // Tarjan's numbering, its low links and who is on its stack, by formula.
    std::vector<int> order_;
    std::vector<int> low_;
    std::vector<char> onStack_;
    int onDemandDepth_ = 0;
    // The results of the array formulas evaluated so far, by page and top-left cell.
    std::unordered_map<uint64_t, TMatrix> arrayResults_;
    size_t lastEvaluated_ = 0;
};

} // namespace vexa::sheet
