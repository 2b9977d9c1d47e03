// Recalculation after edits that keep the dependency index up to date gives what a rebuilt
// index gives: random sequences of edits go to two workbooks, one of which has its index
// rebuilt before every edit (a page renamed to its own caption counts as a structural change),
// and every value and the number of formulas each recalculation evaluated must agree.
#include "platform/spreadsheet/Workbook.h"

#include "ValuePrinter.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>

using namespace vexa::sheet;

namespace {

// Some formula texts below spell these limits out: "S1:S3" assumes three pages and "A1:J" assumes
// ten columns, so a change of Pages or Columns must be carried into those strings.
constexpr int Pages = 3, Columns = 10, Rows = 160;

// Draws edits from a seeded generator. All random choices are made while Next runs and are
// captured by value in the returned call, so applying that call to two workbooks makes the same
// edit in both.
class TRandomEdits {
public:
    explicit TRandomEdits(unsigned seed) : random_(seed) {}

    // One edit, as text for the failure message and as the call that makes it.
    std::pair<std::string, std::function<void(TWorkbook&)>> Next() {
        // The repeated labels are weights: of 22 draws, 8 set a formula and 5 set a number, while
        // each other kind has one; 21 falls to default.
        switch (Pick(22)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7: {
            auto [page, col, row] = Cell();
            std::string text = Formula();
            return {"formula " + Where(page, col, row) + " " + text,
                    [=](TWorkbook& b) { b.GetSheet(page).SetFormula(col, row, text); }};
        }
        case 8:
        case 9:
        case 10:
        case 11:
        case 12: {
            auto [page, col, row] = Cell();
            double n = Pick(100) - 20;
            return {"number " + Where(page, col, row),
                    [=](TWorkbook& b) { b.GetSheet(page).SetNumber(col, row, n); }};
        }
        case 13: {
            auto [page, col, row] = Cell();
            return {"clear " + Where(page, col, row),
                    [=](TWorkbook& b) { b.GetSheet(page).ClearContents(col, row); }};
        }
        case 14: {
            auto [page, col, row] = Cell();
            // The right edge is clamped to the last column: from column 8 a draw of 2 gives 9, not
            // 10. The bottom edge is not clamped and may pass Rows.
            TRect rect{col, row, std::min(col + Pick(3), Columns - 1), row + Pick(4)};
            return {"clear range " + Where(page, col, row),
                    [=](TWorkbook& b) { b.GetSheet(page).ClearRange(rect); }};
        }
        case 15: {
            auto [page, col, row] = Cell();
            int count = 1 + Pick(2);
            bool insert = Pick(2) == 0;
            return {(insert ? "insert rows " : "delete rows ") + Where(page, col, row),
                    [=](TWorkbook& b) {
                        if (insert)
                            b.GetSheet(page).InsertRows(row, count);
                        else
                            b.GetSheet(page).DeleteRows(row, count);
                    }};
        }
        case 16: {
            std::vector<std::function<void(TWorkbook&)>> edits;
            std::string text = "bracket of";
            for (int i = 0; i < 6; ++i) {
                auto [page, col, row] = Cell();
                std::string formula = Formula();
                // Drawn from 0 to 49 and used twice: below 25 the edit sets the formula, otherwise
                // n itself is the number stored.
                double n = Pick(50);
                text += " " + Where(page, col, row) + " " + formula;
                edits.push_back([=](TWorkbook& b) {
                    if (n < 25)
                        b.GetSheet(page).SetFormula(col, row, formula);
                    else
                        b.GetSheet(page).SetNumber(col, row, n);
                });
            }
            return {text, [=](TWorkbook& b) {
                        // Inside the bracket recalculation waits, so the index has to take in
                        // several changed cells, possibly on different pages, before one
                        // recalculation.
                        b.BeginUpdate();
                        for (const auto& edit : edits)
                            edit(b);
                        b.EndUpdate();
                    }};
        }
        case 17: {
            auto [page, col, row] = Cell();
            // Three cells in one column, the same height as the area the formula reads, so each
            // cell gets its own element.
            TRect rect{col, row, col, row + 2};
            std::string text = "=" + Area(Pick(Columns), Pick(40), 3) + "*2";
            return {"array " + Where(page, col, row) + " " + text,
                    [=](TWorkbook& b) { b.GetSheet(page).SetArrayFormula(rect, text); }};
        }
        case 18: {
            auto [page, col, row] = Cell();
            auto [toPage, toCol, toRow] = Cell();
            TRect rect{col, row, std::min(col + 1, Columns - 1), row + 2};
            return {"paste " + Where(page, col, row) + " to " + Where(toPage, toCol, toRow),
                    [=](TWorkbook& b) {
                        // The clip is taken from the workbook being edited, before anything is
                        // pasted, so source and target may overlap.
                        TRangeClip clip = b.CopyRange(page, rect);
                        b.Paste(clip, toPage, toCol, toRow);
                    }};
        }
        case 19: {
            int page = Pick(Pages);
            // Counted when the edit is drawn, not when it is applied, so both workbooks get the
            // same caption and no copy reuses an earlier one.
            std::string caption = "C" + std::to_string(++copies_);
            return {"copy S" + std::to_string(page + 1) + " as " + caption,
                    [=](TWorkbook& b) { b.CopySheet(page, caption); }};
        }
        case 20: {
            auto [page, col, row] = Cell();
            return {"name Later for " + Where(page, col, row), [=](TWorkbook& b) {
                        // Only the first such edit can succeed: the name is workbook-wide, and
                        // adding it again raises std::invalid_argument in both workbooks. Formulas
                        // drawn earlier may already use the name before it exists.
                        b.AddDefinedName("Later", page, {col, row, col, row + 3});
                    }};
        }
        default: {
            int top = Pick(30);
            return {"name Total moves to row " + std::to_string(top + 1), [=](TWorkbook& b) {
                        // Position 0 is Total, because AddPages adds it first and later names go
                        // to the end of the list.
                        b.SetDefinedNameRange(0, {0, top, 1, top + 5});
                    }};
        }
        }
    }

private:
    // Gives 0 to n - 1, so n must be at least 1. The distribution's algorithm is left to the
    // standard library, so a seed may give other edits on another one.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    // Most edits fall among the first rows, so that formulas read each other and circles
    // form; a few go down across several blocks of rows.
    int Row() { return Pick(4) == 0 ? Pick(Rows) : Pick(24); }
    std::tuple<int, int, int> Cell() { return {Pick(Pages), Pick(Columns), Row()}; }
    static std::string Where(int page, int col, int row) {
        return "S" + std::to_string(page + 1) + "!" + CellName(col, row);
    }
    std::string Ref() { return CellName(Pick(Columns), Row()); }
    // The height counts the first row too: column 1, row 4, height 3 gives B5:B7.
    static std::string Area(int col, int row, int height) {
        return CellName(col, row) + ":" + CellName(col, row + height - 1);
    }
    std::string Formula() {
        // Drawn before the switch, so it uses up one random number even for the formulas that
        // ignore it.
        const std::string column(1, static_cast<char>('A' + Pick(Columns)));
        switch (Pick(15)) {
        case 0:
            return "=" + Ref() + "+1";
        case 1:
            return "=" + Ref() + "*2+" + Ref();
        case 2:
            // The two corners are drawn independently, so the second may lie above or to the left
            // of the first.
            return "=SUM(" + CellName(Pick(Columns), Row()) + ":" + CellName(Pick(Columns), Row()) +
                   ")";
        case 3:
            return "=SUM(" + column + ":" + column + ")";
        case 4:
            return "=SUM(" + column + "1:" + column + "3000)";
        case 5:
            return "=S" + std::to_string(Pick(Pages) + 1) + "!" + Ref() + "*3";
        case 6:
            return "=SUM(S1:S3!" + Ref() + ")";
        case 7:
            return "=IF(" + Ref() + ">10," + Ref() + "," + Ref() + ")";
        case 8:
            // The row is counted from 1 in the text: column B and row index 4 give
            // INDIRECT("B"&5)+1. The reference is known only once the formula is evaluated.
            return "=INDIRECT(\"" + column + "\"&" + std::to_string(Row() + 1) + ")+1";
        case 9:
            return "=OFFSET(A1," + std::to_string(Row()) + "," + std::to_string(Pick(5)) + ")";
        case 10:
            // Covers the whole area that edits pick cells from, so the formula's own cell is
            // normally inside its range.
            return "=COUNT(A1:J" + std::to_string(Rows) + ")";
        case 11:
            return "=SUM(Total)+" + Ref();
        case 12:
            return "=" + Ref() + "&\"元\"";
        case 13:
            return "=SUM(Later)+1";
        default:
            return "=AVERAGE(" + Area(Pick(Columns), Row(), 1 + Pick(80)) + ")";
        }
    }

    std::mt19937 random_;
    int copies_ = 0;
};

void AddPages(TWorkbook& book) {
    for (int p = 0; p < Pages; ++p)
        book.AddSheet("S" + std::to_string(p + 1));
    // Needs page 0 to exist already, and has to stay the first name added, since the edit that
    // moves Total addresses it by position.
    book.AddDefinedName("Total", 0, {0, 0, 1, 5});
}

void ExpectSameValues(const TWorkbook& ours, const TWorkbook& rebuilt) {
    ASSERT_EQ(ours.SheetCount(), rebuilt.SheetCount());
    for (int p = 0; p < ours.SheetCount(); ++p) {
        const TSheet& a = ours.GetSheet(p);
        const TSheet& b = rebuilt.GetSheet(p);
        // The larger extent of the two pages is used, so a value that only one workbook holds
        // beyond the other's last row or column is still compared.
        const int rows = std::max(a.RowCount(), b.RowCount());
        const int cols = std::max(a.ColumnCount(), b.ColumnCount());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                ASSERT_EQ(a.GetValue(c, r), b.GetValue(c, r))
                    << "S" << p + 1 << "!" << CellName(c, r);
    }
}

class IncrementalRecalc : public testing::TestWithParam<unsigned> {};

TEST_P(IncrementalRecalc, EditsGiveWhatARebuiltIndexGives) {
    TWorkbook ours, rebuilt;
    AddPages(ours);
    AddPages(rebuilt);
    TRandomEdits edits(GetParam());
    for (int step = 0; step < 400; ++step) {
        auto [text, edit] = edits.Next();
        SCOPED_TRACE("step " + std::to_string(step) + ": " + text);
        // Must come before the edit and touch only this workbook; renaming both would leave
        // nothing to compare the updated index with.
        rebuilt.GetSheet(0).SetCaption("S1");
        // A refusal is a valid outcome, for instance a number written into part of an array
        // formula. What matters is that both workbooks refuse the same edits and still agree
        // afterwards.
        bool oursRefused = false, rebuiltRefused = false;
        try {
            edit(ours);
        } catch (const std::exception&) {
            oursRefused = true;
        }
        try {
            edit(rebuilt);
        } catch (const std::exception&) {
            rebuiltRefused = true;
        }
        ASSERT_EQ(oursRefused, rebuiltRefused);
        ASSERT_EQ(ours.LastRecalculatedCount(), rebuilt.LastRecalculatedCount());
        ExpectSameValues(ours, rebuilt);
        // A failed ASSERT in ExpectSameValues returns only from that function. Without this check
        // the loop would go on and report later steps that merely follow from the first
        // difference.
        if (HasFatalFailure())
            return;
    }
}

// Each seed is a test of its own with 400 steps, so a failing sequence can be run again alone.
INSTANTIATE_TEST_SUITE_P(Seeds, IncrementalRecalc, testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

} // namespace
