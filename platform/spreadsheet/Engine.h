// Recalculation of a workbook: the index of which formula reads which cells, the set of
// formulas a change makes stale, and their evaluation in dependency order, with formulas on a
// circle of references given an error value. References that formulas compute (INDIRECT,
// OFFSET) are not in the index: the formulas they reach are evaluated on demand first.
#pragma once

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/FormulaInterpreter.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vexa::sheet {

class Workbook;
class Sheet;
class Interpreter;
struct Formula;

// The recalculation engine of one workbook.
class Engine {
public:
    explicit Engine(Workbook& book) : Book(book) {}

    // A cell's contents changed: its dependents become stale. formulaChanged: a formula was
    // written or removed there, so the index of references is rebuilt.
    void CellChanged(int sheet, int col, int row, bool formulaChanged);
    // The workbook's structure changed (rows, pages): the index is rebuilt.
    void StructureChanged() { IndexValid = false; }
    // A defined name was added or its rectangle changed: formulas that use names are stale.
    void NamesChanged() {
        IndexValid = false;
        NamesStale = true;
    }
    // Every formula becomes stale (after rows moved under them).
    void RecalculateAllLater() { AllPending = true; }
    // Recalculates the stale formulas and the volatile ones.
    void RecalculateChanged();
    // Recalculates every formula.
    void RecalculateAll();
    // True when there is something to recalculate.
    bool HasPending() const { return !Pending.empty() || AllPending || NamesStale; }
    // Forgets what is pending: formulas keep the results they hold until a change or a
    // recalculation reaches them.
    void DiscardPending() {
        Pending.clear();
        AllPending = false;
        NamesStale = false;
    }
    // Number of formulas the last recalculation evaluated.
    size_t LastEvaluatedCount() const { return LastEvaluated; }

private:
    struct Node {
        int Sheet, Col, Row;
        std::vector<std::pair<int, Rect>> Reads; // pages and rectangles the formula reads
        bool Volatile = false;
        bool ReadsNames = false;
    };
    static uint64_t Key(int sheet, int col, int row) {
        return static_cast<uint64_t>(sheet) << 40 | static_cast<uint64_t>(row) << 16 |
               static_cast<uint64_t>(col);
    }
    void BuildIndex();
    void CollectReads(Node& node, const Formula& formula, int nameScope, int depth = 0);
    void Dependents(int sheet, int col, int row, std::vector<int>& out) const;
    template <class Visit> void ForEachPrecedent(int node, Visit visit) const;
    void Evaluate(const std::vector<char>& stale);
    void Store(Interpreter& interpreter, int node, bool circular);
    Value ArrayElement(Interpreter& interpreter, const Node& n, const Formula& formula);
    void EvaluateInside(int sheet, const Rect& area);
    Interpreter MakeInterpreter();

    Workbook& Book;
    bool IndexValid = false;
    bool AllPending = false;
    bool NamesStale = false;
    std::vector<Node> Nodes;
    std::unordered_map<uint64_t, int> NodeAt;
    // The rows that hold formulas, ascending, by page and column: (page << 16 | column).
    std::unordered_map<uint64_t, std::vector<int>> FormulaRows;
    std::unordered_map<uint64_t, std::vector<int>> SingleReaders;
    // Formulas reading rectangles, bucketed by page and block of kBucketRows rows: each
    // entry is (node, index into its Reads), listed in every bucket the rectangle touches.
    static constexpr int kBucketRows = 64;
    // Rectangles up to this many cells are scanned for formulas cell by cell.
    static constexpr long kDirectScanCells = 32;
    std::unordered_map<uint64_t, std::vector<std::pair<int, int>>> RangeReaders;
    // Rectangles taller than this many buckets (whole columns) are listed once per page.
    static constexpr int kTallBuckets = 16;
    std::unordered_map<int, std::vector<std::pair<int, int>>> TallReaders;
    std::vector<uint64_t> Pending;
    // The evaluation under way: which formulas it must evaluate, which it has, and which are
    // being evaluated now (on demand, deepest last).
    const std::vector<char>* Stale = nullptr;
    std::vector<char> Done;
    std::vector<char> Running;
    int OnDemandDepth = 0;
    // The results of the array formulas evaluated so far, by page and top-left cell.
    std::unordered_map<uint64_t, Matrix> ArrayResults;
    size_t LastEvaluated = 0;
};

} // namespace vexa::sheet
