// Reader lists by cell, by block of rows and, for tall rectangles, by block of columns.
#include "platform/spreadsheet/DependencyIndex.h"

#include <algorithm>

namespace vexa::sheet {

namespace {
uint64_t CellKey(int sheet, int col, int row) {
    return static_cast<uint64_t>(sheet) << 40 | static_cast<uint64_t>(row) << 16 |
           static_cast<uint64_t>(col);
}

uint64_t BlockKey(int sheet, int block) {
    return static_cast<uint64_t>(sheet) << 32 | static_cast<uint32_t>(block);
}
} // namespace

void TDependencyIndex::Clear() {
    cells_.clear();
    rowBlocks_.clear();
    columnBlocks_.clear();
    listing_.clear();
}

template <class Visit>
void TDependencyIndex::ForEachList(int sheet, const TRect& rect, Visit visit) {
    if (rect.Width() == 1 && rect.Height() == 1)
        return visit(cells_, CellKey(sheet, rect.Left, rect.Top));
    const int top = std::max(rect.Top, 0) / BucketRows;
    const int bottom = std::clamp(rect.Bottom, 0, MaxRows - 1) / BucketRows;
    if (bottom - top <= TallBuckets) {
        for (int b = top; b <= bottom; ++b)
            visit(rowBlocks_, BlockKey(sheet, b));
        return;
    }
    const int left = std::max(rect.Left, 0) / BucketColumns;
    const int right = std::clamp(rect.Right, 0, MaxColumns - 1) / BucketColumns;
    for (int b = left; b <= right; ++b)
        visit(columnBlocks_, BlockKey(sheet, b));
}

void TDependencyIndex::Add(int node, const std::vector<TPageRect>& reads) {
    if (node >= static_cast<int>(listing_.size()))
        listing_.resize(node + 1, 0);
    const uint32_t listing = listing_[node];
    // no structured binding here: clang before 16 cannot capture one in the lambda
    for (const TPageRect& read : reads)
        ForEachList(read.first, read.second, [&](TLists& lists, uint64_t key) {
            lists[key].Entries.push_back({node, listing, read.second});
        });
}

// The entries of the old listing stay where they are, dead; a list that has become mostly
// dead is compacted, so that each entry is dropped once and lists stay proportional to what
// is read.
void TDependencyIndex::Remove(int node, const std::vector<TPageRect>& reads) {
    ++listing_[node];
    for (const auto& [sheet, rect] : reads)
        ForEachList(sheet, rect, [&](TLists& lists, uint64_t key) {
            auto it = lists.find(key);
            if (it == lists.end())
                return;
            TList& list = it->second;
            if (++list.Dead * 2 <= list.Entries.size())
                return;
            std::erase_if(list.Entries, [&](const TEntry& e) { return !Live(e); });
            list.Dead = 0;
            if (list.Entries.empty())
                lists.erase(it);
        });
}

void TDependencyIndex::Collect(const TLists& lists, uint64_t key, int col, int row,
                               std::vector<int>& out) const {
    auto it = lists.find(key);
    if (it == lists.end())
        return;
    for (const TEntry& e : it->second.Entries)
        if (e.Rect.Contains(col, row) && Live(e))
            out.push_back(e.Node);
}

void TDependencyIndex::Dependents(int sheet, int col, int row, std::vector<int>& out) const {
    Collect(cells_, CellKey(sheet, col, row), col, row, out);
    Collect(rowBlocks_, BlockKey(sheet, row / BucketRows), col, row, out);
    Collect(columnBlocks_, BlockKey(sheet, col / BucketColumns), col, row, out);
}

} // namespace vexa::sheet
