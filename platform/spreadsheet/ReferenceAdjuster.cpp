// Reference adjustment for row insertion and deletion and for copied formulas.
#include "platform/spreadsheet/ReferenceAdjuster.h"

namespace vexa::sheet {

namespace {

// The new top and bottom rows of a span; false when the span is gone.
bool ShiftSpan(int& top, int& bottom, const RowShift& shift) {
    if (shift.Count > 0) {
        if (top >= shift.Row)
            top += shift.Count;
        if (bottom >= shift.Row)
            bottom += shift.Count;
        return bottom < kMaxRows;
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

std::optional<Rect> ShiftRect(const Rect& rect, const RowShift& shift) {
    Rect r = rect;
    if (!ShiftSpan(r.Top, r.Bottom, shift))
        return std::nullopt;
    return r;
}

bool ShiftFormulaRows(Formula& formula, int formulaSheet, const RowShift& shift) {
    bool changed = false;
    for (Token& t : formula.Tokens) {
        if ((t.Kind != TokenKind::Ref && t.Kind != TokenKind::Area) || t.Invalid)
            continue;
        int sheet = t.Sheet == kOwnSheet ? formulaSheet : t.Sheet;
        if (sheet != shift.Sheet)
            continue;
        int top = t.First.Row;
        int bottom = t.Kind == TokenKind::Area ? t.Last.Row : t.First.Row;
        if (!ShiftSpan(top, bottom, shift)) {
            t.Invalid = true;
            changed = true;
            continue;
        }
        if (t.Kind == TokenKind::Area && bottom - top != t.Last.Row - t.First.Row)
            changed = true;
        t.First.Row = top;
        if (t.Kind == TokenKind::Area)
            t.Last.Row = bottom;
    }
    return changed;
}

void MoveRelativeReferences(Formula& formula, int dCol, int dRow) {
    auto move = [&](CellRef& ref) {
        if (!ref.ColAbsolute)
            ref.Col += dCol;
        if (!ref.RowAbsolute)
            ref.Row += dRow;
        return ref.Col >= 0 && ref.Col < kMaxColumns && ref.Row >= 0 && ref.Row < kMaxRows;
    };
    for (Token& t : formula.Tokens) {
        if ((t.Kind != TokenKind::Ref && t.Kind != TokenKind::Area) || t.Invalid)
            continue;
        bool inside = move(t.First);
        if (t.Kind == TokenKind::Area)
            inside = move(t.Last) && inside;
        if (!inside)
            t.Invalid = true;
    }
}

} // namespace vexa::sheet
