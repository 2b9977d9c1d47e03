// The engine's plain records: the imported-row view, sheet-control kinds and import items.
#include "engine/unitVTType.h"

#include <gtest/gtest.h>

using namespace vexa;

// Fills small records by hand and checks what their methods derive from the fields: rows grouped
// from dotted paths, the kind of a sheet from two indexes, and one line of text from an import
// item. The tests share no state, so they may run in any order.
TEST(DyRegionManager, RowsFollowTheParentPathsInFirstSeenOrder) {
    TVTDyRegionManager rows("DR_1");
    rows.AddData("B", "r.row1.B", "1");
    rows.AddData("C", "r.row1.C", "2");
    rows.AddData("B", "r.row2.B", "3");
    rows.AddData("C", "r.row1.C", "4"); // an earlier row keeps receiving its values
    rows.AddData("A", "top", "5");      // a path without "." is its own row
    ASSERT_EQ(rows.GetRowCount(), 3);
    ASSERT_EQ(rows.GetColCount(), 3);
    EXPECT_EQ(rows.RowKeys, (std::vector<std::string>{"r.row1", "r.row2", "top"}));
    EXPECT_EQ(rows.GetFieldName(0), "A"); // fields are sorted by name
    EXPECT_EQ(rows.GetFieldName(1), "B");
    EXPECT_EQ(rows.GetFieldValue(1, 0), "1");
    EXPECT_EQ(rows.GetFieldValue(1, 1), "3");
    EXPECT_EQ(rows.GetFieldValue(2, 0), "4");
    EXPECT_EQ(rows.GetFieldValue(2, 1), ""); // C has no value in the second row
    EXPECT_EQ(rows.GetFieldValue(0, 2), "5");
    EXPECT_EQ(rows.GetFieldValue(0, 0), "");
    // Every field keeps one value per row, padded with empty texts. A first appears in the third
    // row and still has entries for rows 0 and 1, so one row index fits all fields.
    for (const auto& [name, values] : rows.Fields)
        EXPECT_EQ(values.size(), rows.RowKeys.size()) << name;
    EXPECT_EQ(rows.ObjToString(1), "DrName: DR_1\r FieldName: B");
    EXPECT_THROW(rows.GetFieldName(3), std::out_of_range);
}

TEST(SheetControl, TemplateAndDynamicSheets) {
    TVTSheetControl control;
    control.SheetIndex = 2;
    control.TemplateSheetIndex = 2;
    EXPECT_TRUE(control.IsTemplateSheet());
    EXPECT_FALSE(control.IsDynamicSheet());
    // -1 makes the sheet neither kind; an index of 1, differing from SheetIndex 2, makes it
    // dynamic.
    control.TemplateSheetIndex = -1;
    EXPECT_FALSE(control.IsTemplateSheet());
    EXPECT_FALSE(control.IsDynamicSheet());
    control.TemplateSheetIndex = 1;
    EXPECT_TRUE(control.IsDynamicSheet());
}

TEST(ImportItem, CloneAndDescription) {
    TVTExport item;
    item.ObjName = "\\head\\sbrq";
    item.ObjPath = "0.1.3";
    item.SheetIndex = 2;
    item.CellText = "C3";
    item.Value = "20240131";
    const auto copy = item.Clone();
    EXPECT_EQ(copy->ObjToString(), item.ObjToString());
    // Empty fields keep their labels, and the parts are divided by a bare carriage return.
    EXPECT_EQ(item.ObjToString(), " ID: \r ObjName: \\head\\sbrq\r ObjPath: 0.1.3\r DRAreaName: \r "
                                  "SheetIndex: 2\r CellText: C3\r Value: 20240131");
}
