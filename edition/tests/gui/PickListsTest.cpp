// The need-reload list and the double-select list: ticks and filing statuses written back
// into the items, the checks of OK, and single choice.
#include "KorvanFixture.h"

#include "edition/common/formDoubleSelectList.h"
#include "edition/common/formNeedReloadList.h"
#include "testsupport/Screens.h"

#include <QTreeWidget>

using namespace vexa;
using namespace vexa::korvantest;

namespace {

using PickLists = KorvanFixture;

// Drives two list windows directly: Init takes named string lists, the test changes ticks, calls
// btnOKClick and reads the result from ItemList. Strings[1] holds the tick in both windows; in the
// need-reload list Strings[3] holds the filing status, "1" for filed and "0" for not filed. OK may
// refuse to close, and then returns false.
TNamedStringList ReloadItems() {
    return {{"研发费用加计扣除", {"3,C,5,9", "1", "1", "1"}},
            {"固定资产加速折旧", {"3,C,5,9", "1", "1", "0"}},
            {"安置残疾人员工资加计扣除", {"3,C,5,9", "0", "", ""}}};
}

TEST_F(PickLists, TheNeedReloadListShowsAndWritesTheFilingStatuses) {
    TNeedReloadListForm window;
    window.Init(ReloadItems());
    EXPECT_EQ(window.FilingStatus(0), "已经备案");
    EXPECT_EQ(window.FilingStatus(1), "未备案");
    EXPECT_TRUE(window.chk1->isVisibleTo(&window));
    testsupport::SaveScreen(window, "TNeedReloadListForm");
    window.gridMain->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(window.FilingStatus(1), "") << "an unticked row loses its status";
    window.SetFilingStatus(1, "已经备案");
    EXPECT_TRUE(window.Ticked(1)) << "a status ticks its row";
    // The answer is set beforehand because the question is asked inside btnOKClick.
    boxes.Answer(IDNO);
    EXPECT_FALSE(window.btnOKClick()) << "the statuses are confirmed first";
    EXPECT_NE(boxes.Shown.back().Text.find(
                  "\r1、研发费用加计扣除:  已经备案\r2、固定资产加速折旧:  已经备案"),
              std::string::npos)
        << boxes.Shown.back().Text;
    boxes.Answer(IDYES);
    EXPECT_TRUE(window.btnOKClick());
    // The status began as "0"; the text chosen for the row is translated back to "1".
    EXPECT_EQ(window.ItemList()[1].Strings[3], "1");
    EXPECT_EQ(window.ItemList()[2].Strings[1], "0");
}

TEST_F(PickLists, ATickedRowWithoutItsStatusKeepsTheListOpen) {
    TNeedReloadListForm window;
    window.Init(ReloadItems());
    // Unticking clears the status and ticking again does not bring it back, which leaves a ticked
    // row without one.
    window.gridMain->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    window.gridMain->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_FALSE(window.btnOKClick());
    EXPECT_EQ(boxes.Shown.back().Text, "当前项目未设置预缴期备案状态, 请设置");
    // The row at fault becomes current, so the user lands where the status is needed.
    EXPECT_EQ(window.gridMain->currentItem(), window.gridMain->topLevelItem(1));
}

TEST_F(PickLists, AListWithoutStatusesClosesWithoutAQuestion) {
    TNeedReloadListForm window;
    // With the status fields empty in both rows, the window hides chk1 and OK asks nothing.
    window.Init({{"资产损失", {"2,D,4,6", "0", "", ""}}, {"捐赠支出", {"2,D,4,6", "1", "", ""}}});
    EXPECT_FALSE(window.chk1->isVisibleTo(&window));
    window.chkAllClick(true);
    EXPECT_TRUE(window.btnOKClick());
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(window.ItemList()[0].Strings[1], "1");
}

TEST_F(PickLists, SingleChoiceKeepsOnlyTheLastTick) {
    TDoubleSelectListForm window;
    window.Mode = "0";
    // Two rows arrive already ticked although Mode "0" allows one; ticking the third must clear
    // both.
    window.Init({{"高新技术企业", {"01", "1"}},
                 {"技术先进型服务企业", {"02", "1"}},
                 {"软件企业", {"03", "0"}}});
    EXPECT_FALSE(window.chkAll->isVisibleTo(&window));
    window.SetTicked(2, true);
    window.btnOKClick();
    EXPECT_EQ(window.ItemList()[0].Strings[1], "0");
    EXPECT_EQ(window.ItemList()[1].Strings[1], "0");
    EXPECT_EQ(window.ItemList()[2].Strings[1], "1");
    // Mode is left at its default here, which allows several ticks.
    TDoubleSelectListForm multiple;
    multiple.Init({{"高新技术企业", {"01", "0"}}, {"软件企业", {"03", "0"}}});
    multiple.chkAllClick(true);
    multiple.btnOKClick();
    EXPECT_EQ(multiple.ItemList()[1].Strings[1], "1");
    testsupport::SaveScreen(multiple, "TDoubleSelectListForm");
}

} // namespace
