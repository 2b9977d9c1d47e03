// Which formulas read a cell: the rectangles every formula reads, listed so that an edit finds
// the formulas it makes stale by looking at the few lists around the edited cell, and so that
// a formula's reads are replaced at the cost of what it reads, whatever the workbook's size.
#pragma once

#include "platform/spreadsheet/CellAddress.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexa::sheet {

// A rectangle on a page that a formula reads.
using TPageRect = std::pair<int, TRect>;

class TDependencyIndex {
public:
    // Forgets every formula.
    void Clear();
    // Lists a formula's reads; a formula is listed once at a time.
    void Add(int node, const std::vector<TPageRect>& reads);
    // Unlists the reads a formula was listed with.
    void Remove(int node, const std::vector<TPageRect>& reads);
    // Appends the formulas that read the cell, one entry per read that covers it (a formula
    // may come more than once).
    void Dependents(int sheet, int col, int row, std::vector<int>& out) const;

private:
    // One listed read: the formula, its listing (an entry of an earlier listing is dead, and
    // dropped when its list is compacted) and the rectangle.
    struct TEntry {
        int Node;
        uint32_t Listing;
        TRect Rect;
    };
    struct TList {
        std::vector<TEntry> Entries;
        size_t Dead = 0;
    };
    using TLists = std::unordered_map<uint64_t, TList>;
    // Calls visit(lists, key) for every list a read of the rectangle belongs to.
    template <class Visit> void ForEachList(int sheet, const TRect& rect, Visit visit);
    bool Live(const TEntry& entry) const { return listing_[entry.Node] == entry.Listing; }
    void Collect(const TLists& lists, uint64_t key, int col, int row, std::vector<int>& out) const;

    // One list per single cell read; rectangles in one list per block of BucketRows rows they
    // touch; rectangles taller than TallBuckets blocks (whole columns) in one list per block
    // of BucketColumns columns instead.
    static constexpr int BucketRows = 64;
    static constexpr int TallBuckets = 16;
    static constexpr int BucketColumns = 8;
    TLists cells_;
    TLists rowBlocks_;
    TLists columnBlocks_;
    std::vector<uint32_t> listing_; // the current listing of each formula
};

} // namespace vexa::sheet
