// The property grid's value handling: display patterns of numbers, list captions, the edit
// signals and read-only rows.
#include "platform/qtui/PropertyGrid.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vexa::qtui;

namespace {

// Rounding comes before grouping and before the sign is chosen: 999.999 becomes 1,000.00 with its
// separator, and -0.001 becomes 0.00 without a minus. A percent sign is only appended, so 15 shows
// as 15.00% and not 1500.00%. A # digit is left out when it is not needed, and an empty pattern
// shows the number as it is.
TEST(PropertyGridTest, NumbersShowByTheirDisplayPattern) {
    const struct {
        const char* Pattern;
        double Value;
        const char* Text;
    } cases[] = {{",0.00;-,0.00", 1234567.5, "1,234,567.50"},
                 {",0.00;-,0.00", -1234.5, "-1,234.50"},
                 {",0.00;-,0.00", 0, "0.00"},
                 {",0.00;-,0.00", 999.999, "1,000.00"},
                 {"0.00%", 15, "15.00%"},
                 {"0.00%", 12.345, "12.35%"},
                 {"0%", 7.4, "7%"},
                 {"0.##", 2.5, "2.5"},
                 {"0.##", 3, "3"},
                 {"0.00", -0.001, "0.00"},
                 {"", 0.125, "0.125"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(QString::fromLatin1(c.Pattern), c.Value).toStdString(), c.Text)
            << c.Pattern << " " << c.Value;
}

TEST(PropertyGridTest, ListRowsShowTheCaptionAndEditsSignalOnlyWhenAllowed) {
    TPropertyGrid grid;
    QTreeWidgetItem* list = grid.AddEditorRow(nullptr, "kind", "类型", TPropertyEditor::List);
    grid.SetItems(list, {{"1", "查账征收"}, {"2", "核定征收"}});
    // The spies are attached after the row is filled, so the counts start from the calls below.
    QSignalSpy edited(&grid, &TPropertyGrid::ValueEdited);
    QSignalSpy changed(&grid, &TPropertyGrid::ListValueChanged);
    grid.SetValue(list, QStringLiteral("2"));
    EXPECT_EQ(list->text(1), QStringLiteral("核定征收"));
    EXPECT_EQ(edited.count(), 0) << "a value set by the program is no edit";
    grid.EditValue(list, QStringLiteral("1"));
    EXPECT_EQ(list->text(1), QStringLiteral("查账征收"));
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    // EditValue on a read-only row is ignored: the value stays 1, and the later count of 2 shows
    // that no signal was sent.
    TPropertyGrid::SetReadOnly(list, true);
    grid.EditValue(list, QStringLiteral("2"));
    EXPECT_EQ(TPropertyGrid::Value(list), QStringLiteral("1"));

    QTreeWidgetItem* check = grid.AddEditorRow(nullptr, "flag", "标志", TPropertyEditor::Check);
    check->setCheckState(1, Qt::Checked); // as a click does
    EXPECT_EQ(TPropertyGrid::Value(check), true);
    EXPECT_EQ(edited.count(), 2);
    // A check row reports ValueEdited but not ListValueChanged.
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
