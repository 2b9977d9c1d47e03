// The account property grid and its income-tax rules over the definitions of the fixture:
// editors by kind, required rows, what a save stores (read back with sqlite3), the rules
// between properties and the taxpayer number's length.
#include "WorkspaceFixture.h"

#include "testsupport/Screens.h"
#include "workspace/frameAccountProp.h"
#include "workspace/frameEitAccountProp.h"

#include <memory>

using namespace vexa;
using qtui::TPropertyEditor;
using qtui::TPropertyGrid;

namespace {

// Tests load a frame for account_, change rows through the grid's EditValue() and compare what
// Stored() reads back. Plain frames test the grid itself, and MadeByName() gives the income-tax
// frame with its rules between rows.
class AccountPropFrameTest : public worktest::WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        account_ = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
        // A rate and an address are stored up front so that the tests can tell a value that was
        // kept from one that was overwritten.
        VexaAccountHelper->SaveAccountProp(account_, "TAX", "QYSDSND", "YSSDL", "0.15");
        VexaAccountHelper->SaveAccountProp(account_, "TAX", "INFO", "SCJYDZ",
                                           "北京市朝阳区建国路88号");
    }
    // Grid rows are named category, sub-category and property joined by "_", as in
    // TAX_INFO_NSRSBH, whereas property lists use dots, as in TAX.INFO.NSRSBH.
    QTreeWidgetItem* Row(TAccountPropFrame& Frame, const std::string& Name) {
        return GridRow(Frame.vgProps, Name);
    }
    // Gives "" both for a property without a row and for one stored empty. A test that has to tell
    // them apart must count rows.
    std::string Stored(const std::string& Name) {
        return Sqlite("SELECT Value FROM AccountProp WHERE AccountID = " +
                      std::to_string(account_) + " AND Name = '" + Name + "'");
    }
    // The income-tax frame, as every window makes it: by the registered name.
    std::unique_ptr<TAccountPropFrame> MadeByName() {
        // The caller owns the frame through the returned pointer. Its static type is the base
        // frame, so members of the income-tax frame need a cast.
        return std::unique_ptr<TAccountPropFrame>(
            TVexaCustomFrame::CreateRegisterInstance<TAccountPropFrame>(nullptr,
                                                                        "TAccountPropFrame"));
    }

    int account_ = -1;
};

TEST_F(AccountPropFrameTest, RowsGetTheirEditorsCaptionsAndStylesFromTheDefinitions) {
    TAccountPropFrame frame;
    // Account -1 stands for no account: the taxpayer number shows empty below although the
    // fixture's account has one.
    frame.LoadAccountProps(-1, "TAX", "", nullptr, true, true);
    // One category: no category row, the two sub-categories at the top.
    EXPECT_EQ(frame.vgProps->RowByName("TAX"), nullptr);
    EXPECT_EQ(Row(frame, "TAX_INFO")->text(0), "企业基本信息");
    EXPECT_EQ(Row(frame, "TAX_QYSDSND")->parent(), nullptr);

    // One row per editor kind and the text it shows before an edit. An amount without a value
    // reads "0.00", while a date, a radio group and a check box read empty.
    struct TCase {
        const char* Name;
        TPropertyEditor Editor;
        const char* Shown;
    } cases[] = {{"TAX_INFO_NSRSBH", TPropertyEditor::Text, ""},
                 {"TAX_INFO_KYRQ", TPropertyEditor::Date, ""},
                 {"TAX_QYSDSND_ZSFS", TPropertyEditor::List, "查账征收"},
                 {"TAX_QYSDSND_YJFS", TPropertyEditor::Radio, ""},
                 {"TAX_QYSDSND_HDSE", TPropertyEditor::Number, "0.00"},
                 {"TAX_QYSDSND_YSSDL", TPropertyEditor::Number, "15.00%"},
                 {"TAX_QYSDSND_HJBZ", TPropertyEditor::Check, ""}};
    for (const TCase& c : cases) {
        QTreeWidgetItem* row = Row(frame, c.Name);
        EXPECT_EQ(TPropertyGrid::EditorKind(row), c.Editor) << c.Name;
        EXPECT_EQ(row->text(1).toStdString(), c.Shown) << c.Name;
    }
    EXPECT_EQ(Row(frame, "TAX_INFO_NSRSBH")->text(0), "纳税人识别号(*)");
    EXPECT_EQ(Row(frame, "TAX_INFO_NSRSBH")->toolTip(0), "税务登记证上的纳税人识别号");
    EXPECT_EQ(TPropertyGrid::Items(Row(frame, "TAX_QYSDSND_YJFS")).size(), 3u);
    // A required row without a value is red; a definition that may not be edited is grey.
    EXPECT_EQ(TPropertyGrid::ValueBackground(Row(frame, "TAX_INFO_NSRSBH")),
              TAccountPropFrame::cxStyleInvalidated);
    QTreeWidgetItem* userType = Row(frame, "TAX_INFO_USER_TYPE");
    // The tag tells the rows apart: -1 for this one that may not be edited, 1 for the address row
    // below.
    EXPECT_EQ(TPropertyGrid::RowTag(userType), -1);
    EXPECT_TRUE(TPropertyGrid::IsReadOnly(userType));
    EXPECT_EQ(TPropertyGrid::ValueBackground(userType), TAccountPropFrame::cxStyleDisabled);
    EXPECT_EQ(TPropertyGrid::RowTag(Row(frame, "TAX_INFO_SCJYDZ")), 1);

    // Filters: the sub-category list and the lookups by property and group name.
    frame.LoadAccountProps(account_, "TAX", "QYSDSND", nullptr, true, true);
    EXPECT_EQ(frame.vgProps->RowByName("TAX_INFO"), nullptr);
    EXPECT_EQ(frame.GetEditorRow("ZSFS"), Row(frame, "TAX_QYSDSND_ZSFS"));
    // A category row is found by its full name and by the sub-category name alone.
    EXPECT_EQ(frame.GetCategoryRow("TAX_QYSDSND"), Row(frame, "TAX_QYSDSND"));
    EXPECT_EQ(frame.GetCategoryRow("QYSDSND"), Row(frame, "TAX_QYSDSND"));
    EXPECT_EQ(frame.GetEditorRow("NSRSBH"), nullptr);
}

// Follows the rate both ways: the stored 0.15 is 15 in the grid and reads "15.00%", and an
// unchanged save must write 0.15 again. An entered 12.5 is stored as 0.125.
TEST_F(AccountPropFrameTest, APercentageIsShownTimesHundredAndStoredBackAsTheFraction) {
    TAccountPropFrame frame;
    frame.LoadAccountProps(account_, "TAX", "", nullptr, true, true);
    QTreeWidgetItem* rate = Row(frame, "TAX_QYSDSND_YSSDL");
    EXPECT_DOUBLE_EQ(TPropertyGrid::Value(rate).toDouble(), 15);
    EXPECT_EQ(rate->text(1), "15.00%");
    EXPECT_TRUE(frame.SaveAccountProps(account_, nullptr));
    EXPECT_EQ(Stored("YSSDL"), "0.15");
    frame.vgProps->EditValue(rate, 12.5);
    frame.vgProps->EditValue(Row(frame, "TAX_QYSDSND_HDSE"), 1234567.5);
    EXPECT_EQ(Row(frame, "TAX_QYSDSND_HDSE")->text(1), "1,234,567.50");
    frame.SaveAccountProps(account_, nullptr);
    EXPECT_EQ(Stored("YSSDL"), "0.125");
    // The thousands separators and the two decimals belong to the display; the stored text is the
    // plain number.
    EXPECT_EQ(Stored("HDSE"), "1234567.5");
    // This check box was not touched, yet the save writes it as "0". An empty text or date row, by
    // contrast, is not written.
    EXPECT_EQ(Stored("HJBZ"), "0");
}

TEST_F(AccountPropFrameTest, AClearedRowKeepsItsStoredValue) {
    TAccountPropFrame frame;
    frame.LoadAccountProps(account_, "TAX", "", nullptr, true, true);
    // Clears one row that has a stored value and one that has none. The save skips both, so the
    // first keeps its old value and the second gets no row.
    frame.vgProps->EditValue(Row(frame, "TAX_INFO_SCJYDZ"), QVariant());
    frame.vgProps->EditValue(Row(frame, "TAX_INFO_KYRQ"), QString());
    frame.SaveAccountProps(account_, nullptr);
    EXPECT_EQ(Stored("SCJYDZ"), "北京市朝阳区建国路88号");
    EXPECT_EQ(Stored("KYRQ"), "");
    // Needed beside the check above, because Stored() gives "" for an empty value too.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM AccountProp WHERE Name = 'KYRQ'"), "0");
}

TEST_F(AccountPropFrameTest, ARequiredRowLeftEmptyBlocksTheSaveAndTakesTheFocus) {
    TAccountPropFrame frame;
    frame.LoadAccountProps(account_, "TAX", "", nullptr, true, true);
    QTreeWidgetItem* name = Row(frame, "TAX_INFO_NSRMC");
    frame.vgProps->EditValue(name, QString());
    EXPECT_EQ(TPropertyGrid::ValueBackground(name), TAccountPropFrame::cxStyleInvalidated);
    // A valid change beside the empty required row. That the old address is still stored
    // afterwards shows that the required rows are checked before anything is written.
    frame.vgProps->EditValue(Row(frame, "TAX_INFO_SCJYDZ"), QStringLiteral("上海市浦东新区"));
    EXPECT_THROW(frame.SaveAccountProps(account_, nullptr), EAbort);
    // Has to stop the test on failure, since Shown[0] is read next.
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "显示为红色的输入框为必填项，请填写后再保存。");
    EXPECT_EQ(boxes.Shown[0].Caption, "数据检查");
    EXPECT_EQ(frame.vgProps->currentItem(), name);
    EXPECT_EQ(Stored("SCJYDZ"), "北京市朝阳区建国路88号");
    // Filled again, the row loses the red style.
    frame.vgProps->EditValue(name, QStringLiteral("北京星河商贸有限公司"));
    // The style follows the edit itself; no save or reload is needed to lose the red.
    EXPECT_EQ(TPropertyGrid::ValueBackground(name), TAccountPropFrame::cxStyleContent);
}

// The list decides which rows are shown and can also supply their values. Its names are dotted
// paths, and the value of each entry is the object stored beside the name.
TEST_F(AccountPropFrameTest, WithAListOnlyItsPropertiesShowAndOnlyFormEditableOnesMayChange) {
    TStringList list;
    list.AddObject("TAX.INFO.NSRSBH", std::make_shared<TStringObject>("110101201809999"));
    list.AddObject("TAX.INFO.SCJYDZ", std::make_shared<TStringObject>("天津市和平区"));
    TAccountPropFrame frame;
    frame.LoadAccountProps(account_, "TAX", "", &list, true, true);
    EXPECT_EQ(frame.vgProps->RowByName("TAX_INFO_NSRMC"), nullptr);
    // The list's number wins over the account's own, which ends in 1234.
    EXPECT_EQ(TPropertyGrid::Value(Row(frame, "TAX_INFO_NSRSBH")), "110101201809999");
    EXPECT_FALSE(TPropertyGrid::IsReadOnly(Row(frame, "TAX_INFO_NSRSBH")));
    EXPECT_TRUE(TPropertyGrid::IsReadOnly(Row(frame, "TAX_INFO_SCJYDZ")));
    // Values from the definitions instead of the list; saving into a list only.
    frame.LoadAccountProps(account_, "TAX", "", &list, false, true);
    // With the fifth argument false the list still picks the rows, but the values are the
    // account's own.
    EXPECT_EQ(TPropertyGrid::Value(Row(frame, "TAX_INFO_NSRSBH")), "110101201801234");
    TStringList saved;
    // Account -1 with a list writes to the list instead of the database. The address is included
    // although its row is read-only.
    EXPECT_TRUE(frame.SaveAccountProps(-1, &saved));
    ASSERT_EQ(saved.Count(), 2);
    EXPECT_EQ(saved.Strings(1), "TAX.INFO.SCJYDZ");
    EXPECT_EQ(static_cast<TStringObject&>(*saved.Objects(1)).Value, "北京市朝阳区建国路88号");
}

TEST_F(AccountPropFrameTest, TheIncomeTaxRulesSwitchRowsByTheValuesOfOthers) {
    std::unique_ptr<TAccountPropFrame> made = MadeByName();
    // Borrowed from made, which keeps the ownership. A null here means that the name is registered
    // for another frame class.
    auto* frame = dynamic_cast<TEitAccountPropFrame*>(made.get());
    ASSERT_NE(frame, nullptr) << "the registered name makes the income-tax frame";
    frame->LoadAccountProps(account_, "TAX", "", nullptr, true, true);
    // Looks the row up afresh at each use, so no row pointer is held across the edits that make
    // the rules run.
    auto row = [&](const char* name) { return Row(*frame, std::string("TAX_QYSDSND_") + name); };
    auto enabled = [&](const char* name) { return !TPropertyGrid::IsReadOnly(row(name)); };
    // Loaded with ZSFS "1": the assessed-tax rows are off, the prepayment on.
    EXPECT_FALSE(enabled("HDFS"));
    EXPECT_TRUE(enabled("YJFS"));
    EXPECT_EQ(TPropertyGrid::ValueBackground(row("HDFS")), TAccountPropFrame::cxStyleDisabled);
    EXPECT_EQ(TPropertyGrid::Value(row("HDFS")), "1") << "a list is reset to its first item";

    // ZSFS "2" is the opposite of the loaded "1": the assessed-tax rows come on and the prepayment
    // row goes off.
    frame->vgProps->EditValue(row("ZSFS"), QStringLiteral("2"));
    EXPECT_TRUE(enabled("HDFS") && enabled("HDSE") && enabled("YSSDL"));
    EXPECT_FALSE(enabled("YJFS"));
    EXPECT_FALSE(TPropertyGrid::Value(row("YJFS")).isValid()) << "a radio group is emptied";

    // HDFS decides which assessed-tax row is open: "3" leaves the rate YSSDL and sets the amount
    // HDSE to 0, while "1" opens the amount and closes the rate.
    frame->vgProps->EditValue(row("HDFS"), QStringLiteral("3"));
    EXPECT_FALSE(enabled("HDSE"));
    EXPECT_DOUBLE_EQ(TPropertyGrid::Value(row("HDSE")).toDouble(), 0);
    EXPECT_TRUE(enabled("YSSDL"));
    frame->vgProps->EditValue(row("HDFS"), QStringLiteral("1"));
    EXPECT_TRUE(enabled("HDSE"));
    EXPECT_FALSE(enabled("YSSDL"));

    // Enterprise type: a bank keeps the standards 3 and 4; the stored 1 becomes 3.
    EXPECT_EQ(frame->SYKJZDItems.size(), 6u);
    frame->vgProps->EditValue(row("QYLX"), QStringLiteral("1"));
    const std::vector<qtui::TPropertyItem> banks = TPropertyGrid::Items(row("SYKJZD"));
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[0], (qtui::TPropertyItem{"3", "小企业会计准则"}));
    EXPECT_EQ(banks[1], (qtui::TPropertyItem{"4", "银行会计准则"}));
    EXPECT_EQ(TPropertyGrid::Value(row("SYKJZD")), "3");
    EXPECT_FALSE(enabled("BYKCJSFF"));
    frame->vgProps->EditValue(row("QYLX"), QStringLiteral("3"));
    EXPECT_TRUE(enabled("BYKCJSFF"));
    EXPECT_TRUE(TPropertyGrid::Items(row("SYKJZD")).empty());

    // A head office of a group: the group rows on, the filing category loses "非汇总申报".
    EXPECT_FALSE(enabled("HJBZ"));
    // Turned on before KDQSSZYQY is edited below, because that row is off unless QYSDSBS calls for
    // it.
    frame->vgProps->EditValue(row("QYSDSBS"), QStringLiteral("1"));
    EXPECT_TRUE(enabled("HJBZ") && enabled("NDJDYJBL") && enabled("KDQSSZYQY"));
    const std::vector<qtui::TPropertyItem> filing = TPropertyGrid::Items(row("SBLB"));
    ASSERT_EQ(filing.size(), 2u);
    EXPECT_EQ(filing[0].Value, "1");
    // The filing category is emptied when its choices change, unlike the accounting standard
    // above, which moves to the first remaining choice.
    EXPECT_FALSE(TPropertyGrid::Value(row("SBLB")).isValid());
    // Across regions (KDQSSZYQY "1") a head office keeps its group rows off.
    frame->vgProps->EditValue(row("KDQSSZYQY"), QStringLiteral("1"));
    EXPECT_FALSE(enabled("HJBZ"));
    frame->vgProps->EditValue(row("KDQSSZYQY"), QStringLiteral("0"));
    EXPECT_TRUE(enabled("HJBZ"));
    // Back to "0" last, to show that the rules also undo what "1" switched on.
    frame->vgProps->EditValue(row("QYSDSBS"), QStringLiteral("0"));
    EXPECT_FALSE(enabled("KDQSSZYQY"));
    EXPECT_FALSE(enabled("SBLB"));
}

TEST_F(AccountPropFrameTest, TheTaxpayerNumberMustHoldFifteenToEighteenCharacters) {
    std::unique_ptr<TAccountPropFrame> frame = MadeByName();
    frame->LoadAccountProps(account_, "TAX", "", nullptr, true, true);
    QTreeWidgetItem* number = Row(*frame, "TAX_INFO_NSRSBH");
    // The lengths are 14, 15, 18 and 19, so both limits are tested from inside and from outside.
    const struct {
        const char* Number;
        bool Saves;
    } cases[] = {{"11010120180123", false},
                 {"110101201801234", true},
                 {"91110105MA01234567", true},
                 {"91110105MA012345678", false}};
    for (const auto& c : cases) {
        // Boxes() is compared as a whole list, so a message from an earlier case must not remain.
        boxes.Shown.clear();
        frame->vgProps->EditValue(number, QString::fromLatin1(c.Number));
        if (c.Saves) {
            EXPECT_TRUE(frame->SaveAccountProps(account_, nullptr)) << c.Number;
            EXPECT_EQ(Stored("NSRSBH"), c.Number);
            EXPECT_TRUE(boxes.Shown.empty()) << c.Number;
        } else {
            EXPECT_THROW(frame->SaveAccountProps(account_, nullptr), EAbort) << c.Number;
            EXPECT_EQ(
                Boxes(),
                std::vector<std::string>{"纳税人识别号错误，长度必须大于等于15且小于等于18。"})
                << c.Number;
            // A refused number must not reach the database. After the 19-character case the stored
            // value is still the 18-character one saved before it.
            EXPECT_NE(Stored("NSRSBH"), c.Number);
        }
    }
}

TEST_F(AccountPropFrameTest, Screen) {
    std::unique_ptr<TAccountPropFrame> frame = MadeByName();
    // Stored before the load so that the grid shows them; the edits after the load change the grid
    // and are not saved.
    VexaAccountHelper->SaveAccountProp(account_, "TAX", "INFO", "KYRQ", "2008-03-18");
    VexaAccountHelper->SaveAccountProp(account_, "TAX", "QYSDSND", "XWQY", "1");
    frame->LoadAccountProps(account_, "TAX", "", nullptr, true, true);
    // The order matters: with the loaded ZSFS "1" the HDFS and HDSE rows are off, and HDSE opens
    // with HDFS "1". The amount therefore comes last.
    frame->vgProps->EditValue(Row(*frame, "TAX_QYSDSND_ZSFS"), QStringLiteral("2"));
    frame->vgProps->EditValue(Row(*frame, "TAX_QYSDSND_HDFS"), QStringLiteral("1"));
    frame->vgProps->EditValue(Row(*frame, "TAX_QYSDSND_HDSE"), 128000.0);
    // Emptied on purpose, so that the picture also shows a required row in red.
    frame->vgProps->EditValue(Row(*frame, "TAX_INFO_NSRMC"), QString());
    frame->resize(560, 620);
    testsupport::SaveScreen(*frame, "TEitAccountPropFrame");
}

} // namespace
