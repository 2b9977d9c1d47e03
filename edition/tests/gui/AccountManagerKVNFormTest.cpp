// The regional account manager's window over the shipped property definitions: the grid shows
// the rows with their editors, an edit runs the rules, Save stores the account once.
#include "RegionalWorkspaceFixture.h"

#include "edition/common/formAccountManagerKVN.h"
#include "platform/qtui/PropertyGrid.h"
#include "testsupport/Screens.h"

using namespace vexa;
using namespace vexa::korvantest;

namespace {

// Tests reach the grid's rows by property name and edit them as the user would. The window is a
// member, so it is constructed before SetUp runs and stays hidden until a test shows it.
class AccountManagerKVNForm : public RegionalWorkspaceFixture {
protected:
    QTreeWidgetItem* Row(const std::string& Name) {
        QTreeWidgetItem* row = window_.vgProps->RowByName(QString::fromStdString(Name));
        // A missing row is reported under its name but does not end the test: an ASSERT cannot be
        // used in a function that returns a value.
        EXPECT_NE(row, nullptr) << Name;
        return row;
    }
    void Edit(const std::string& Name, const QVariant& Value) {
        window_.vgProps->EditValue(Row(Name), Value);
    }
    TAccountManagerKVNForm window_;
};

TEST_F(AccountManagerKVNForm, ANewAccountIsEnteredThroughTheGridAndSavedOnce) {
    // Set before show, since showing builds the grid.
    window_.Logic.IsNewAccount = true;
    window_.Logic.AccountID = -1;
    window_.show(); // the grid is built afresh at every showing
    EXPECT_EQ(qtui::TPropertyGrid::EditorKind(Row("TAX_QYSDSND_ZSFS")),
              qtui::TPropertyEditor::Radio);
    EXPECT_EQ(qtui::TPropertyGrid::EditorKind(Row("TAX_QYSDSND_YSSDL")),
              qtui::TPropertyEditor::Number);
    EXPECT_EQ(qtui::TPropertyGrid::EditorKind(Row("TAX_INFO_KYRQ")), qtui::TPropertyEditor::Date);
    EXPECT_TRUE(qtui::TPropertyGrid::ValueBackground(Row("TAX_INFO_NSRSBH")).isValid())
        << "a required row without a value is drawn in the required colour";
    Edit("TAX_INFO_NSRSBH", QStringLiteral("330106799812345"));
    Edit("TAX_INFO_NSRMC", QStringLiteral("杭州西溪数码科技有限公司"));
    EXPECT_FALSE(qtui::TPropertyGrid::ValueBackground(Row("TAX_INFO_NSRSBH")).isValid());
    // One edit reaches another row: with 3 entered here, KDQSSZYQY becomes read-only and holds 0.
    Edit("TAX_QYSDSND_QYSDSBS", QStringLiteral("3"));
    EXPECT_TRUE(qtui::TPropertyGrid::IsReadOnly(Row("TAX_QYSDSND_KDQSSZYQY")));
    EXPECT_EQ(qtui::TPropertyGrid::Value(Row("TAX_QYSDSND_KDQSSZYQY")).toString(),
              QStringLiteral("0"));
    // With 2 entered here, YSSDL accepts input.
    Edit("TAX_QYSDSND_ZSFS", QStringLiteral("2"));
    EXPECT_FALSE(qtui::TPropertyGrid::IsReadOnly(Row("TAX_QYSDSND_YSSDL")));
    Edit("TAX_QYSDSND_YSSDL", 25.0);
    testsupport::SaveScreen(window_, "TAccountManagerKVNForm");
    window_.btnOKClick();
    ASSERT_EQ(boxes.Shown.back().Text,
              "保存企业信息成功，企业信息设置将作为下次创建报表的默认值。");
    // The same window again, which began with IsNewAccount set: the second press has to update the
    // account just stored, not insert another.
    window_.btnOKClick();
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account"), "1") << "saved twice, one account";
    const int id = std::stoi(Sqlite("SELECT ID FROM Account"));
    // The grid takes the rate as a percentage and the account keeps the fraction: 25 is stored as
    // 0.25.
    EXPECT_EQ(VexaAccountHelper->QueryPropValueByACSN(id, "TAX", "QYSDSND", "YSSDL"), "0.25");
}

} // namespace
