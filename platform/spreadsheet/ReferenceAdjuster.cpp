// Reference adjustment for row insertion and deletion and for copied formulas.
#include "platform/spreadsheet/ReferenceAdjuster.h"

#include <algorithm>

namespace vexa::sheet {

namespace {

bool IsWholeColumns(const TToken& t) {
    return t.First.Row == 0 && t.Last.Row == MaxRows - 1;
}

bool IsWholeRows(const TToken& t) {
    return t.First.Col == 0 && t.Last.Col == MaxColumns - 1;
}

// The new top and bottom rows of a span; false when the span is gone. A span pushed past the
// last row keeps what stays on the sheet.
bool ShiftSpan(int& top, int& bottom, const TRowShift& shift) {
    if (shift.Count > 0) {
        if (top >= shift.Row)
            top += shift.Count;
        if (bottom >= shift.Row)
            bottom = std::min(bottom + shift.Count, MaxRows - 1);
        return top < MaxRows;
    }
    int first = shift.Row, end = shift.Row - shift.Count; // deleted rows [first, end)
    if (top >= first && bottom < end)
        return false;
    auto move = [&](int r, bool isTop) {
        if (r < first)
            return r;
        if (r >= end)
            return r + shift.Count;
        return isTop ? first : first - 1;
    };
    top = move(top, true);
    bottom = move(bottom, false);
    return true;
}

} // namespace

std::optional<TRect> ShiftRect(const TRect& rect, const TRowShift& shift) {
    TRect r = rect;
    if (!ShiftSpan(r.Top, r.Bottom, shift))
        return std::nullopt;
    return r;
}

bool ShiftFormulaRows(TFormula& formula, int formulaSheet, const TRowShift& shift) {
    bool changed = false;
    for (TToken& t : formula.Tokens) {
        if ((t.Kind != TTokenKind::Ref && t.Kind != TTokenKind::Area) || t.Invalid)
            continue;
        int sheet = t.Sheet == OwnSheet ? formulaSheet : t.Sheet;
        // A reference over several sheets, or over whole columns, keeps its rows: the cells
        // under it moved, so what it reads changed.
        if (t.Is3D() || (t.Kind == TTokenKind::Area && IsWholeColumns(t))) {
            int last = t.Is3D() ? t.LastSheet : sheet;
            changed = changed || (shift.Sheet >= sheet && shift.Sheet <= last);
            continue;
        }
        if (sheet != shift.Sheet)
            continue;
        int top = t.First.Row;
        int bottom = t.Kind == TTokenKind::Area ? t.Last.Row : t.First.Row;
        if (!ShiftSpan(top, bottom, shift)) {
            t.Invalid = true;
            changed = true;
            continue;
        }
        if (t.Kind == TTokenKind::Area && bottom - top != t.Last.Row - t.First.Row)
            changed = true;
        t.First.Row = top;
        if (t.Kind == TTokenKind::Area)
            t.Last.Row = bottom;
    }
    return changed;
}

void MoveRelativeReferences(TFormula& formula, int dCol, int dRow) {
    // Whole columns keep their rows and whole rows their columns.
    auto move = [&](TCellRef& ref, bool rows, bool cols) {
        if (!ref.ColAbsolute && cols)
            ref.Col += dCol;
        if (!ref.RowAbsolute && rows)
            ref.Row += dRow;
        return ref.Col >= 0 && ref.Col < MaxColumns && ref.Row >= 0 && ref.Row < MaxRows;
    };
    for (TToken& t : formula.Tokens) {
        if ((t.Kind != TTokenKind::Ref && t.Kind != TTokenKind::Area) || t.Invalid)
            continue;
        bool area = t.Kind == TTokenKind::Area;
        bool rows = !(area && IsWholeColumns(t)), cols = !(area && IsWholeRows(t));
        bool inside = move(t.First, rows, cols);
        if (area)
            inside = move(t.Last, rows, cols) && inside;
        if (!inside)
            t.Invalid = true;
    }
}

} // namespace vexa::sheet
