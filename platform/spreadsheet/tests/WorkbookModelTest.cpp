// The workbook model: pages, cell contents, styles, names, merges, rows, brackets and
// notifications.
#include "platform/spreadsheet/Workbook.h"

#include "ValuePrinter.h"

#include <gtest/gtest.h>

using namespace vexa::sheet;

namespace {

TEST(WorkbookModel, PagesHaveCaptionsIndexesAndVisibility) {
    TWorkbook book;
    book.AddSheet("封面");
    TSheet& second = book.AddSheet();
    // "Sheet1" is still free here, yet the page becomes "Sheet2": the number follows the page's
    // one-based position, not the first unused caption.
    EXPECT_EQ(second.Caption(), "Sheet2");
    EXPECT_EQ(second.Index(), 1);
    EXPECT_THROW(book.AddSheet("封面"), std::invalid_argument);
    second.SetVisible(false);
    EXPECT_FALSE(book.GetSheet(1).Visible());
    // Caption lookup ignores case and still finds a page that has been hidden.
    EXPECT_EQ(book.FindSheet("sheet2"), &second);
    // Two pages exist, so 2 is the first index out of range; this also shows that the refused
    // duplicate caption left no page behind.
    EXPECT_THROW(book.GetSheet(2), std::out_of_range);
}

TEST(WorkbookModel, TextIsStoredAsTypedOrAsText) {
    TWorkbook book;
    TSheet& s = book.AddSheet("A");
    // Cell methods of a page take the column first, then the row, both from zero: (0, 4) further
    // down is A5. SetText reads its text as typed input, while RawText keeps the typed form.
    s.SetText(0, 0, "1,234.50");
    EXPECT_EQ(s.GetValue(0, 0), TCellValue::FromNumber(1234.5));
    EXPECT_EQ(s.RawText(0, 0), "1,234.50");
    s.SetText(0, 1, "12%");
    EXPECT_DOUBLE_EQ(s.GetValue(0, 1).Number, 0.12);
    s.SetText(0, 2, "true");
    EXPECT_EQ(s.GetValue(0, 2), TCellValue::FromBool(true));
    // SetString skips that reading, so a leading "=" stays plain text and makes no formula.
    s.SetString(0, 3, "=A1");
    EXPECT_FALSE(s.HasFormula(0, 3));
    EXPECT_EQ(s.GetValue(0, 3), TCellValue::FromString("=A1"));
    s.SetText(0, 4, "=A1*2");
    EXPECT_TRUE(s.HasFormula(0, 4));
    EXPECT_EQ(s.GetValue(0, 4), TCellValue::FromNumber(2469));
    EXPECT_EQ(s.RawText(0, 4), "=A1*2");
    s.SetText(0, 4, "");
    EXPECT_TRUE(s.IsEmpty(0, 4));
    // The parse error must come before anything is stored, which is why the cell is still empty
    // afterwards.
    EXPECT_THROW(s.SetText(0, 5, "=SUM(("), EFormulaError);
    EXPECT_TRUE(s.IsEmpty(0, 5));
}

TEST(WorkbookModel, StylesAreSharedByIndex) {
    TWorkbook book;
    TSheet& s = book.AddSheet("A");
    EXPECT_TRUE(s.Locked(3, 3));
    s.SetLocked(1, 1, false);
    s.SetLocked(2, 2, false);
    // Two cells that reach the same attributes separately must end up on one style entry, not on
    // two equal ones.
    EXPECT_EQ(s.StyleIndex(1, 1), s.StyleIndex(2, 2));
    EXPECT_NE(s.StyleIndex(1, 1), 0u);
    s.SetBackgroundColor(1, 1, 33);
    s.SetReadOnly(1, 1, true);
    // The colour and read-only setters each move the cell to another style; the earlier unlocking
    // has to survive both moves.
    EXPECT_FALSE(s.Locked(1, 1));
    EXPECT_TRUE(s.ReadOnly(1, 1));
    EXPECT_EQ(s.BackgroundColor(1, 1), 33);
    uint32_t rgb = 0;
    ASSERT_TRUE(PaletteColor(33, rgb));
    EXPECT_EQ(rgb, 0xCCFFFFu);
    s.SetNumber(1, 1, 1234.5);
    s.SetFormatIndex(1, 1, 4);
    EXPECT_EQ(s.DisplayText(1, 1), "1,234.50");
}

TEST(WorkbookModel, DefinedNamesKeepListOrder) {
    TWorkbook book;
    book.AddSheet("A");
    book.AddSheet("B");
    // The result is the name's position in the list, and SetDefinedNameRange and DefinedNames
    // below take that same position.
    EXPECT_EQ(book.AddDefinedName("CR_FORM_PROPERTY", 1, {0, 0, 3, 9}), 0);
    EXPECT_EQ(book.AddDefinedName("XML_ROOT", 0, {1, 1, 1, 1}), 1);
    // Names are compared without regard to case, so this is a duplicate of "XML_ROOT".
    EXPECT_THROW(book.AddDefinedName("xml_root", 0, {}), std::invalid_argument);
    book.SetDefinedNameRange(0, {0, 0, 3, 12});
    EXPECT_EQ(book.DefinedNames()[0].Range, (TRect{0, 0, 3, 12}));
    EXPECT_EQ(book.FindDefinedName("xml_root"), 1);
    EXPECT_EQ(book.FindDefinedName("none"), -1);
}

TEST(WorkbookModel, MergesRowsAndColumns) {
    TWorkbook book;
    TSheet& s = book.AddSheet("A");
    // The rectangle is left, top, right, bottom with both ends included: columns 1 to 3 and rows 1
    // to 2, or B2:D3.
    s.Merge({1, 1, 3, 2});
    EXPECT_TRUE(s.IsMerged(2, 2));
    EXPECT_EQ(s.MainCell(3, 2), std::make_pair(1, 1));
    // A1:B2 shares only the cell B2 with the merge above, and that is enough to be refused.
    EXPECT_THROW(s.Merge({0, 0, 1, 1}), std::invalid_argument);
    // Any cell of the merged area will do to dissolve it; (2, 2) is not its main cell.
    s.Unmerge(2, 2);
    EXPECT_FALSE(s.IsMerged(2, 2));
    s.SetRowHeight(4, 600);
    s.SetRowHidden(5, true);
    s.SetColumnWidth(2, 4000);
    EXPECT_EQ(s.RowHeight(4), 600);
    EXPECT_EQ(s.RowHeight(3), s.DefaultRowHeight());
    EXPECT_TRUE(s.RowHidden(5));
    EXPECT_EQ(s.ColumnWidth(2), 4000);
}

TEST(WorkbookModel, UpdateBracketsDeferRecalculationAndNotifications) {
    TWorkbook book;
    TSheet& s = book.AddSheet("A");
    // A1 is still empty and counts as 0, so B1 starts at 1.
    s.SetText(1, 0, "=A1+1");
    int changed = 0, cells = 0;
    book.OnChanged = [&] { ++changed; };
    book.OnCellChanged = [&](int, int, int) { ++cells; };
    book.BeginUpdate();
    book.BeginUpdate();
    s.SetNumber(0, 0, 5);
    book.EndUpdate();
    // The inner EndUpdate leaves the outer bracket open, so B1 still shows the value from before
    // the edit.
    EXPECT_EQ(s.GetValue(1, 0).Number, 1);
    EXPECT_EQ(changed, 0);
    book.EndUpdate();
    // Closing the outermost bracket recalculates (5 + 1 = 6) and announces once. Only one cell is
    // announced, although the value of B1 changes along with A1.
    EXPECT_EQ(s.GetValue(1, 0).Number, 6);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(cells, 1);
    book.SetNotificationsEnabled(false);
    s.SetNumber(0, 0, 7);
    EXPECT_EQ(changed, 1);
    // Switching notifications off silences the callbacks but not the recalculation: 7 + 1 = 8.
    EXPECT_EQ(s.GetValue(1, 0).Number, 8);
}

TEST(WorkbookModel, ObserversAreToldBesideOnChangedEvenWithNotificationsOff) {
    TWorkbook book;
    TSheet& s = book.AddSheet("A");
    book.AddSheet("B");
    int changed = 0, first = 0, second = 0;
    book.OnChanged = [&] { ++changed; };
    book.AddObserver([&] { ++first; });
    int id = book.AddObserver([&] { ++second; });
    // Outside a bracket a single edit is announced at once, to OnChanged and to both observers.
    s.SetNumber(0, 0, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // Brackets fold every change into one call; the active page and recalculation count too.
    book.BeginUpdate();
    s.SetRowHidden(3, true);
    book.SetActiveSheet(1);
    book.Recalculate();
    EXPECT_EQ(first, 1);
    book.EndUpdate();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(changed, 2);

    // From here OnChanged stays at 2, while the remaining observer counts the column width and the
    // page switch: 2 + 2 = 4. The removed one stays at 2.
    book.SetNotificationsEnabled(false);
    book.RemoveObserver(id);
    s.SetColumnWidth(2, 3000);
    book.SetActiveSheet(0);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 2);
}

TEST(WorkbookModel, ObserversLearnWhenTheWorkbookGoesAway) {
    int gone = 0, removedGone = 0;
    {
        // The inner scope destroys the workbook before the counters are checked; they are declared
        // outside it because the end callbacks write to them during destruction.
        TWorkbook book;
        book.AddObserver([] {}, [&] { ++gone; });
        int id = book.AddObserver([] {}, [&] { ++removedGone; });
        book.AddObserver([] {}); // no interest in the end
        // Removing an observer drops its end callback too, so removedGone must stay 0.
        book.RemoveObserver(id);
    }
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(removedGone, 0);
}

TEST(WorkbookModel, ClearRangeRemovesContentsOrFormats) {
    TWorkbook book;
    TSheet& s = book.AddSheet("A");
    s.SetNumber(0, 0, 1);
    s.SetNumber(1, 1, 2);
    s.SetLocked(1, 1, false);
    s.SetText(2, 2, "=A1+B2");
    // Without a second argument only contents go: B2 loses its number but stays unlocked until the
    // formats are cleared below.
    s.ClearRange({0, 0, 1, 1});
    EXPECT_TRUE(s.IsEmpty(0, 0));
    EXPECT_TRUE(s.IsEmpty(1, 1));
    EXPECT_FALSE(s.Locked(1, 1));
    // C3 lies outside the cleared range but depends on it, so it drops from 1 + 2 = 3 to 0.
    EXPECT_EQ(s.GetValue(2, 2).Number, 0);
    s.ClearRange({1, 1, 1, 1}, TClearWhat::Formats);
    EXPECT_TRUE(s.Locked(1, 1));
}

TEST(WorkbookModel, CopySheetCopiesEverything) {
    TWorkbook book;
    TSheet& s = book.AddSheet("附表一");
    s.SetNumber(0, 0, 3);
    s.SetText(0, 1, "=A1*2");
    s.SetLocked(0, 0, false);
    s.Merge({2, 2, 3, 3});
    s.SetRowHeight(1, 500);
    // The source page is read again through s after the copy, so a page reference must stay valid
    // when pages are added.
    TSheet& copy = book.CopySheet(0, "附表一(2)");
    EXPECT_EQ(copy.Index(), 1);
    EXPECT_EQ(copy.FormulaText(0, 1), "=A1*2");
    // The copied formula has to read A1 of its own page: the copy gives 10 * 2 = 20 while the
    // source keeps 3 * 2 = 6.
    copy.SetNumber(0, 0, 10);
    EXPECT_EQ(copy.GetValue(0, 1).Number, 20);
    EXPECT_EQ(s.GetValue(0, 1).Number, 6);
    EXPECT_FALSE(copy.Locked(0, 0));
    EXPECT_TRUE(copy.IsMerged(3, 3));
    EXPECT_EQ(copy.RowHeight(1), 500);
}

TEST(WorkbookModel, FormulasEvaluateInACellsContextWithoutTouchingTheBook) {
    TWorkbook book;
    TSheet& s = book.AddSheet("主表");
    book.AddSheet("附表");
    for (int r = 0; r < 3; ++r)
        s.SetNumber(0, r, (r + 1) * 10);
    s.SetText(1, 0, "=A1*2");
    int changed = 0;
    book.OnChanged = [&] { ++changed; };
    size_t recalculated = book.LastRecalculatedCount();
    // Relative references and implicit intersection follow the cell the text stands in.
    EXPECT_EQ(book.EvaluateFormula(0, 1, 1, "=A2+1"), TCellValue::FromNumber(21));
    // EvaluateFormula takes page, row, column, unlike the cell methods of a page. In row 3 the
    // range narrows to A3, so the result is 30 * 2 = 60. The leading "=" may be left out.
    EXPECT_EQ(book.EvaluateFormula(0, 2, 1, "A$1:A$3*2"), TCellValue::FromNumber(60));
    // The first "=" opens the formula and the second compares: B1 of the first page is 10 * 2 =
    // 20, hence TRUE.
    EXPECT_EQ(book.EvaluateFormula(1, 0, 0, "=主表!B1=20"), TCellValue::FromBool(true));
    // A reference without a page name means the page given by the first argument, whose A1 is
    // empty and reads as 0.
    EXPECT_EQ(book.EvaluateFormula(1, 0, 0, "=A1"), TCellValue::FromNumber(0));
    EXPECT_EQ(book.EvaluateFormula(0, 0, 0, "=1/0"), TCellValue::FromError(TErrorCode::Div0));
    // Nothing was stored, recalculated or announced.
    EXPECT_TRUE(s.IsEmpty(1, 1));
    EXPECT_TRUE(book.GetSheet(1).IsEmpty(0, 0));
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(book.LastRecalculatedCount(), recalculated);
    // Text that does not parse throws, whereas a failing calculation such as 1/0 above comes back
    // as an error value.
    EXPECT_THROW(book.EvaluateFormula(0, 0, 0, "=SUM("), EFormulaError);
    EXPECT_THROW(book.EvaluateFormula(2, 0, 0, "=1"), std::out_of_range);
    EXPECT_THROW(book.EvaluateFormula(0, MaxRows, 0, "=1"), std::out_of_range);
}

TEST(WorkbookModel, NamesBelongToTheWorkbookOrToOnePage) {
    TWorkbook book;
    TSheet& a = book.AddSheet("A");
    TSheet& b = book.AddSheet("B");
    a.SetNumber(0, 0, 1);
    b.SetNumber(0, 0, 2);
    book.AddDefinedName("rate", 0, {0, 0, 0, 0});    // workbook-wide: A!A1
    book.AddDefinedName("rate", 1, {0, 0, 0, 0}, 1); // B's own: B!A1
    book.AddDefinedFormula("limit", "=60000");       // a constant
    book.AddDefinedFormula("twice", "=rate*2", 1);   // a calculation, on B
    // A name must be unique only within its scope: "rate" may exist both workbook-wide and on B,
    // but a second one on B is refused, whatever its case.
    EXPECT_THROW(book.AddDefinedName("RATE", 0, {}, 1), std::invalid_argument);
    EXPECT_THROW(book.AddDefinedFormula("bad", "=1+"), EFormulaError);
    EXPECT_EQ(book.FindDefinedName("Rate"), 0);
    // Seen from B, the page's own name (position 1) hides the workbook-wide one (position 0),
    // which A still sees.
    EXPECT_EQ(book.NameVisibleFrom("rate", 1), 1);
    EXPECT_EQ(book.NameVisibleFrom("rate", 0), 0);
    EXPECT_EQ(book.FindScopedName("twice", GlobalScope), -1);
    a.SetText(1, 0, "=rate+limit");
    b.SetText(1, 0, "=rate+A!rate");
    b.SetText(1, 1, "=twice");
    a.SetText(1, 1, "=B!twice");
    EXPECT_EQ(a.GetValue(1, 0), TCellValue::FromNumber(60001));
    EXPECT_EQ(b.GetValue(1, 0), TCellValue::FromError(TErrorCode::Name)); // A has no local "rate"
    EXPECT_EQ(b.GetValue(1, 1), TCellValue::FromNumber(4));
    // "twice" resolves "rate" on B, where it is defined, not on the calling page: 2 * 2 = 4, where
    // A's view of "rate" would give 2.
    EXPECT_EQ(a.GetValue(1, 1), TCellValue::FromNumber(4));
    b.SetNumber(0, 0, 5);
    // The edit on B must reach A's cell through two names, "twice" and then "rate": 5 * 2 = 10.
    EXPECT_EQ(a.GetValue(1, 1), TCellValue::FromNumber(10));
    // A copied page takes its own names along, pointing at the copy.
    TSheet& c = book.CopySheet(1, "C");
    // Positions 0 to 3 are taken by the four names added above, so the copy's own "rate" lands at
    // 4.
    EXPECT_EQ(book.NameVisibleFrom("rate", c.Index()), 4);
    EXPECT_EQ(book.DefinedNames()[4].Sheet, c.Index());
    c.SetNumber(0, 0, 7);
    EXPECT_EQ(c.GetValue(1, 1), TCellValue::FromNumber(14));
    // A name whose rows were deleted gives #REF!.
    a.DeleteRows(0, 1);
    EXPECT_EQ(b.GetValue(1, 0), TCellValue::FromError(TErrorCode::Name));
    EXPECT_TRUE(book.DefinedNames()[0].Deleted);
    b.SetText(2, 0, "=A!rate");
    EXPECT_EQ(b.GetValue(2, 0), TCellValue::FromError(TErrorCode::Name));
    // On B the plain name still means B's own "rate", which the deletion on A did not touch, so
    // the sum is 5.
    b.SetText(2, 0, "=SUM(rate)+0");
    EXPECT_EQ(b.GetValue(2, 0), TCellValue::FromNumber(5));
}

TEST(WorkbookModel, ColourIndexesReferToTheWorkbooksPalette) {
    TWorkbook book;
    uint32_t rgb = 0;
    ASSERT_TRUE(book.PaletteColor(14, rgb));
    EXPECT_EQ(rgb, 0xC0C0C0u);
    // This is a copy of the palette; changing it has no effect on the workbook until SetPalette
    // hands it back. Array positions equal colour indexes.
    std::array<uint32_t, 56> colors = book.Palette();
    colors[14] = 0xE6E6E6;
    book.SetPalette(colors);
    ASSERT_TRUE(book.PaletteColor(14, rgb));
    EXPECT_EQ(rgb, 0xE6E6E6u);
    // The automatic colour has no palette entry, so the lookup reports false.
    EXPECT_FALSE(book.PaletteColor(AutomaticColor, rgb));
}

} // namespace
