// The code-table picker: the tree built from items in any order, the confirmation rules of the
// tree and the list, pre-selection, the search box (Chinese through the input method), the
// list kept for a second use, and the dictionary query.
#include "ToolsFixture.h"

#include "core/globals/unitConsts.h"
#include "core/xml/XXmlDom.h"
#include "engine/dlgVexaDictionaryQuery.h"
#include "engine/formToolValueList.h"
#include "testsupport/Screens.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace vexa;
using testsupport::SaveScreen;

namespace {

// A tree as "code(child child ...)" texts, top-level nodes joined by blanks.
std::string Shape(const std::vector<TCodeTableNode>& nodes) {
    // Recursion writes the children inside brackets. A leaf gets none, so a parent 1 with child 11
    // beside a single 2 reads "1(11) 2".
    std::string text;
    for (const TCodeTableNode& node : nodes) {
        if (!text.empty())
            text += " ";
        text += node.Item.Code;
        if (!node.Children.empty())
            text += "(" + Shape(node.Children) + ")";
    }
    return text;
}

TCodeTableItems Items(std::initializer_list<TCodeTable> items) {
    // An item that names itself as parent goes to RootItems, as {"2", "D", "2"} does. One with an
    // empty parent code, such as {"1", "A", ""}, goes to ChildItems although it also ends up at
    // the top of the tree.
    TCodeTableItems result;
    for (const TCodeTable& item : items)
        (item.Code == item.ParentCode ? result.RootItems : result.ChildItems).push_back(item);
    return result;
}

TEST(CodeTableTree, BuildsTheSameTreeFromItemsInAnyOrder) {
    struct Case {
        const char* what;
        TCodeTableItems items;
        const char* shape;
    };
    // The order of the items is part of each case, since a child may come before its parent. The
    // cycle x, y must still end and keep both items, and the last case has one self-parented item,
    // 1, which is enough to put 1 before 3 and 31 before 32.
    const Case cases[] = {
        {"parents first, a stand-alone item",
         Items({{"1", "A", ""}, {"11", "B", "1"}, {"111", "C", "11"}, {"2", "D", "2"}}),
         "1(11(111)) 2"},
        {"children first: the ancestors are gathered and made first",
         Items({{"111", "C", "11"}, {"11", "B", "1"}, {"1", "A", ""}}), "1(11(111))"},
        {"a parent code that names no item makes a top-level node",
         Items({{"1", "A", ""}, {"51", "E", "5"}, {"11", "B", "1"}}), "1(11) 51"},
        {"a child under the first node of its parent code, not the last top-level one",
         Items({{"1", "A", ""}, {"2", "B", ""}, {"12", "C", "1"}, {"21", "D", "2"}}),
         "1(12) 2(21)"},
        {"a cycle of parent codes ends", Items({{"x", "X", "y"}, {"y", "Y", "x"}}), "y(x)"},
        {"stand-alone items sort the whole tree by code",
         Items({{"3", "C", ""}, {"32", "E", "3"}, {"31", "D", "3"}, {"1", "A", "1"}}),
         "1 3(31 32)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shape(BuildCodeTableTree(c.items)), c.shape) << c.what;
}

TEST(CodeTableTree, ReadsItemsUnderTheSelectElement) {
    // The three items differ on purpose: an empty pc, a doubled mc, and no pc at all. A missing
    // element has to read as an empty text.
    TXmlDDocument dom;
    dom.LoadXML("<root><select>"
                "<item><dm>1</dm><mc>制造业</mc><pc/></item>"
                "<!-- 注释 -->"
                "<item><dm>11</dm><mc>旧名</mc><mc>食品</mc><pc>1</pc></item>"
                "<item><dm>2</dm><mc>批发业</mc></item>"
                "</select></root>");
    // With both filter texts empty everything is taken. The XML comment yields an empty code equal
    // to its empty parent code, which is why it lands in RootItems and not among the three
    // children.
    const TCodeTableItems all = ReadCodeTableItems(&dom, "", "");
    ASSERT_EQ(all.ChildItems.size(), 3u);
    EXPECT_EQ(all.ChildItems[1].Name, "食品"); // of several with one name the last counts
    EXPECT_EQ(all.ChildItems[2].ParentCode, "");
    ASSERT_EQ(all.RootItems.size(), 1u); // the comment: three empty values
    EXPECT_EQ(all.RootItems[0].Code, "");

    // The second argument searches names as well as codes: 食品 finds one item by its name, while
    // "1" finds the codes 1 and 11 but not 2.
    EXPECT_EQ(ReadCodeTableItems(&dom, "食品", "").ChildItems.size(), 1u);
    EXPECT_EQ(ReadCodeTableItems(&dom, "1", "").ChildItems.size(), 2u);
    // The third argument names a column and a value; only item 11 has parent code 1.
    EXPECT_EQ(ReadCodeTableItems(&dom, "", "pc,1").ChildItems.size(), 1u);

    // Without a select element, or without any document, the result is empty and no error is
    // raised.
    TXmlDDocument noSelect;
    noSelect.LoadXML("<root><item><dm>1</dm></item></root>");
    EXPECT_TRUE(ReadCodeTableItems(&noSelect, "", "").ChildItems.empty());
    EXPECT_TRUE(ReadCodeTableItems(nullptr, "", "").ChildItems.empty());
}

TEST(CodeTableTree, FilterTextsCompareOneColumn) {
    // The three values differ, so a filter that read the wrong column would show: C13 is refused
    // for dm but accepted for pc.
    const TCodeTable item{"C131", "谷物磨制", "C13"};
    struct Case {
        const char* filter;
        bool accepted;
    };
    // The optional third part sets how the text is compared. 2 takes the first two characters
    // (C1), -2 the last two (31), and 0 the whole text. With % the text may stand anywhere, as 物磨
    // does inside 谷物磨制; with * the pattern %31 fits the end of C131 and %C1 does not.
    const Case cases[] = {
        {"", true},         {"dm,C131", true},   {"dm,C13", false},   {"pc,C13", true},
        {"dm,C1,2", true},  {"dm,C2,2", false},  {"dm,31,-2", true},  {"dm,C1%,%", true},
        {"dm,%31,*", true}, {"dm,%C1,*", false}, {"mc,物磨,%", true}, {"dm,C131,0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeTableFilterAccepts(c.filter, item), c.accepted) << c.filter;
}

TEST(CodeTableTree, ListQueriesTakeOnlyTheTextsGiven) {
    // The arguments are the code query, the name query, then the entry's code and name. Two blank
    // queries accept everything.
    EXPECT_TRUE(CodeTableQueryAccepts("", " ", "01", "甲"));
    // One match is enough: 01 fits the code although it does not fit the name 甲.
    EXPECT_TRUE(CodeTableQueryAccepts("01", "01", "01", "甲"));
    EXPECT_TRUE(CodeTableQueryAccepts("甲", "甲", "01", "甲方"));
    // A blank name query does not let every entry through the code query.
    EXPECT_FALSE(CodeTableQueryAccepts("02", "", "01", "甲"));
    // The same holds the other way round: an empty code query leaves the decision to the name.
    EXPECT_TRUE(CodeTableQueryAccepts("", "甲", "01", "甲"));
}

// The industry table in three levels, stored as a code-table document, and a flat table of
// CodeTable rows.
class CodeTablePickerTest : public ToolsFixture {
protected:
    void SetUp() override {
        // VexaCodeTables is global and outlives a single test, so it is reset here before the rows
        // are written and again in TearDown.
        ToolsFixture::SetUp();
        VexaCodeTables.reset();
        // C131 and C13 stand before their parents, so a tree built in row order would lose its
        // levels. Z is its own parent and therefore a stand-alone item.
        Exec("INSERT INTO CodeTableXml (Name, CodeXml) VALUES ('TAX.HY', :p0)",
             {"<codetable><select>"
              "<row><dm>C131</dm><mc>谷物磨制</mc><pc>C13</pc></row>"
              "<row><dm>C13</dm><mc>农副食品加工业</mc><pc>C</pc></row>"
              "<row><dm>C</dm><mc>制造业</mc><pc></pc></row>"
              "<row><dm>C132</dm><mc>饲料加工</mc><pc>C13</pc></row>"
              "<row><dm>C14</dm><mc>食品制造业</mc><pc>C</pc></row>"
              "<row><dm>C141</dm><mc>焙烤食品制造</mc><pc>C14</pc></row>"
              "<row><dm>F</dm><mc>批发和零售业</mc><pc></pc></row>"
              "<row><dm>F51</dm><mc>批发业</mc><pc>F</pc></row>"
              "<row><dm>F511</dm><mc>农、林、牧产品批发</mc><pc>F51</pc></row>"
              "<row><dm>Z</dm><mc>其他行业</mc><pc>Z</pc></row>"
              "</select></codetable>"});
        // The values serve later tests: "甲 乙" holds a blank, which pre-selection treats as a
        // separator, and 101 contains 01, so a search for 01 finds two entries.
        for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{
                 {"01", "甲"}, {"02", "乙"}, {"03", "丙"}, {"04", "甲 乙"}, {"101", "丁"}})
            Exec("INSERT INTO CodeTable (Name, Code, Description) VALUES ('TAX.ZSFS', :p0, :p1)",
                 {code, name});
        // Shown without a modal loop, the picker lets a test call btnOKClick directly and then
        // read result().
        picker_.show();
    }
    void TearDown() override {
        // The window goes first, then the shared tables, then the base fixture: the reverse of
        // SetUp.
        picker_.hide();
        VexaCodeTables.reset();
        ToolsFixture::TearDown();
    }

    // In the tree column 0 holds the tick, column 1 the code and column 2 the name. The search
    // must be recursive to reach nodes below the top level.
    QTreeWidgetItem* Node(const QString& name) {
        const auto found =
            picker_.tvList->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 2);
        return found.isEmpty() ? nullptr : found.front();
    }
    // The list is flat and shows the name in column 0, so no recursive search is needed.
    QTreeWidgetItem* Entry(const QString& name) {
        const auto found = picker_.cxListView->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.front();
    }
    std::vector<std::string> ListNames() {
        std::vector<std::string> names;
        for (int i = 0; i < picker_.cxListView->topLevelItemCount(); ++i)
            names.push_back(picker_.cxListView->topLevelItem(i)->text(0).toStdString());
        return names;
    }
    void Choose(QTreeWidget* view, QTreeWidgetItem* item) {
        // A failed ASSERT leaves only this helper, not the calling test; it keeps a null item from
        // being made current.
        ASSERT_NE(item, nullptr);
        view->setCurrentItem(item);
    }
    void Type(const QString& text) {
        // Committed text arrives as one event, as Chinese input does, and is handled before
        // sendEvent returns, so the filtered view can be checked at once. It is inserted at the
        // cursor and does not replace earlier text.
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(picker_.editFilter, &event);
    }

    // One picker serves a whole test, so Init has to bring it into a fresh state each time it is
    // called again.
    TToolValueListForm picker_;
};

TEST_F(CodeTablePickerTest, TreeModeSingleChoiceTakesOnlyAnItemOfTheLowestLevel) {
    // The second argument asks for multiple choice. Tree mode is not asked for; it follows from
    // TAX.HY being stored as a document.
    picker_.Init("TAX.HY", false, false, false);
    ASSERT_TRUE(picker_.TreeMode());
    EXPECT_TRUE(picker_.cxListView->isHidden());
    EXPECT_TRUE(picker_.tvList->isColumnHidden(0));
    // The rows came children first; the tree is whole, sorted and expanded.
    ASSERT_EQ(picker_.tvList->topLevelItemCount(), 3);
    EXPECT_EQ(picker_.tvList->topLevelItem(0)->text(1), "C");
    EXPECT_EQ(picker_.tvList->topLevelItem(2)->text(1), "Z");
    EXPECT_EQ(Node("谷物磨制")->parent(), Node("农副食品加工业"));
    EXPECT_EQ(Node("农副食品加工业")->parent(), Node("制造业"));
    EXPECT_TRUE(Node("农副食品加工业")->isExpanded());
    // A node is current right after Init, so pressing OK at once counts as having a selection.
    EXPECT_EQ(picker_.tvList->currentItem(), Node("制造业"));

    // C13 has the children C131 and C132, so it is refused with a message and the result stays
    // mrNone.
    Choose(picker_.tvList, Node("农副食品加工业"));
    picker_.btnOKClick();
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "只允许选择最细一级项目");
    EXPECT_EQ(boxes_.Shown[0].Caption, "字典表选择");
    EXPECT_EQ(picker_.result(), mrNone);

    Choose(picker_.tvList, Node("谷物磨制"));
    picker_.btnOKClick();
    EXPECT_EQ(picker_.result(), mrOk);
    EXPECT_EQ(picker_.SelectedNames, "谷物磨制");
    EXPECT_EQ(picker_.SelectedCodes, "C131");
    EXPECT_EQ(picker_.SelectedParentCodes, "C13");
    EXPECT_FALSE(picker_.ClearCell);
}

TEST_F(CodeTablePickerTest, TreeModeMultipleChoiceTakesTickedLeavesInTreeOrder) {
    picker_.Init("TAX.HY", true, false, false);
    EXPECT_FALSE(picker_.tvList->isColumnHidden(0));
    // Pre-selection splits at commas and blanks; ticked parents add nothing.
    picker_.SetSelectItem("农、林、牧产品批发,谷物磨制 食品制造业");
    EXPECT_EQ(Node("谷物磨制")->checkState(0), Qt::Checked);
    EXPECT_EQ(Node("食品制造业")->checkState(0), Qt::Checked);
    picker_.btnOKClick();
    EXPECT_EQ(picker_.result(), mrOk);
    // 食品制造业 is ticked but has a child, so it is left out. The order is that of the tree, not of
    // the pre-selection, and the mark 、 inside a name does not split it.
    EXPECT_EQ(picker_.SelectedNames, "谷物磨制,农、林、牧产品批发");
    EXPECT_EQ(picker_.SelectedCodes, "C131,F511");
    EXPECT_EQ(picker_.SelectedParentCodes, "C13,F51");
    EXPECT_FALSE(picker_.ClearCell);

    // Nothing ticked empties the cells; nothing selected is refused first.
    picker_.setResult(mrNone);
    picker_.Init("TAX.HY", true, false, false);
    picker_.btnOKClick();
    EXPECT_TRUE(picker_.ClearCell);
    EXPECT_EQ(picker_.SelectedCodes, "");
    // The result of the previous OK would otherwise remain and hide that this one is refused.
    picker_.setResult(mrNone);
    // Selection and ticks are separate: no ticks with a selected node clears the cells, whereas no
    // selection gives a message.
    picker_.tvList->clearSelection();
    picker_.btnOKClick();
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "未选择任何项目");
    EXPECT_EQ(picker_.result(), mrNone);
}

TEST_F(CodeTablePickerTest, TreeSearchKeepsMatchingItemsAndLiftsOrphans) {
    picker_.Init("TAX.HY", false, false, false);
    // C13 and C14 match but their parent C does not, so both move to the top level. C141 matches
    // too and stays below C14; C131 does not match and disappears.
    Type("食品");
    EXPECT_EQ(picker_.editFilter->text(), "食品");
    ASSERT_EQ(picker_.tvList->topLevelItemCount(), 2);
    EXPECT_EQ(picker_.tvList->topLevelItem(0)->text(2), "农副食品加工业");
    EXPECT_EQ(picker_.tvList->topLevelItem(1)->text(2), "食品制造业");
    ASSERT_NE(Node("焙烤食品制造"), nullptr);
    EXPECT_EQ(Node("焙烤食品制造")->parent(), Node("食品制造业"));
    picker_.ClearFilter();
    EXPECT_EQ(picker_.tvList->topLevelItemCount(), 3);
}

TEST_F(CodeTablePickerTest, ListModeMultipleChoiceSameCellAndTheClearQuestion) {
    // TAX.ZSFS exists only as CodeTable rows, so the picker shows the flat list.
    picker_.Init("TAX.ZSFS", true, false, false);
    ASSERT_FALSE(picker_.TreeMode());
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"甲", "乙", "丙", "甲 乙", "丁"}));
    // The names are given in reverse, yet the result follows the list: 甲 before 丙.
    picker_.SetSelectItem("丙,甲");
    picker_.btnOKClick();
    EXPECT_EQ(picker_.result(), mrOk);
    EXPECT_EQ(picker_.SelectedNames, "甲,丙");
    EXPECT_EQ(picker_.SelectedCodes, "01,03");

    // A name holding a blank is split at it.
    picker_.setResult(mrNone);
    picker_.Init("TAX.ZSFS", true, false, false);
    picker_.SetSelectItem("甲 乙");
    EXPECT_EQ(Entry("甲")->checkState(0), Qt::Checked);
    EXPECT_EQ(Entry("乙")->checkState(0), Qt::Checked);
    EXPECT_EQ(Entry("甲 乙")->checkState(0), Qt::Unchecked);

    // The clear box asks first; No keeps the window open, unticking it removes the ticks.
    picker_.cbClear->setChecked(true);
    // The answer must be set before OK is pressed, because the question is asked and answered
    // inside that call.
    boxes_.Answer(IDNO);
    picker_.btnOKClick();
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "确认要把单元格数据清空吗?");
    EXPECT_EQ(boxes_.Shown[0].Flags, MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(picker_.result(), mrNone);
    EXPECT_FALSE(picker_.ClearCell);
    // The clear box is still ticked after No, so pressing OK again asks once more and this time
    // goes through.
    boxes_.Answer(IDYES);
    picker_.btnOKClick();
    EXPECT_EQ(picker_.result(), mrOk);
    EXPECT_TRUE(picker_.ClearCell);
    // click() emits the clicked signal as a user's press does; setChecked() would emit only
    // toggled.
    picker_.cbClear->click();
    EXPECT_EQ(Entry("甲")->checkState(0), Qt::Unchecked);

    // Nothing ticked also clears.
    picker_.setResult(mrNone);
    picker_.Init("TAX.ZSFS", true, false, false);
    picker_.btnOKClick();
    EXPECT_TRUE(picker_.ClearCell);

    picker_.setResult(mrNone);
    // The fourth argument asks for code and name in the same cell, so both results become "01 甲".
    picker_.Init("TAX.ZSFS", false, false, true);
    picker_.SetSelectItem("甲");
    // In single choice the entries carry no check state at all, not an unchecked one;
    // pre-selection only selects.
    EXPECT_FALSE(Entry("甲")->data(0, Qt::CheckStateRole).isValid());
    picker_.btnOKClick();
    EXPECT_EQ(picker_.SelectedNames, "01 甲");
    EXPECT_EQ(picker_.SelectedCodes, "01 甲");
}

TEST_F(CodeTablePickerTest, ListSearchTypedThroughTheInputMethodEndsSameCell) {
    picker_.Init("TAX.ZSFS", false, false, true);
    Type("乙");
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"乙", "甲 乙"}));
    // Without clearing, the next text would be added to the first and the search would look for
    // both together.
    picker_.editFilter->clear();
    Type("01");
    // The search covers codes too and matches inside them: 01 is found in 01 and in 101.
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"甲", "丁"}));
    // Filtering leaves nothing selected, so OK asks for a choice first.
    picker_.btnOKClick();
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "请先选选择一个项目");
    Choose(picker_.cxListView, Entry("甲"));
    picker_.btnOKClick();
    // Init asked for the same cell, but after a search name and code come back separately, not as
    // "01 甲" twice.
    EXPECT_EQ(picker_.SelectedNames, "甲");
    EXPECT_EQ(picker_.SelectedCodes, "01");
    // A successful OK also empties the search box.
    EXPECT_EQ(picker_.editFilter->text(), "");
}

TEST_F(CodeTablePickerTest, ASecondUseOfTheSameTableShowsTheCachedList) {
    picker_.Init("TAX.ZSFS", false, false, false);
    // The rows are removed behind the picker's back. Five names after the next Init prove that the
    // list was kept and not read again.
    Exec("DELETE FROM CodeTable WHERE Name = 'TAX.ZSFS'");
    Exec("INSERT INTO CodeTable (Name, Code, Description) VALUES ('TAX.QT', '9', '其他')");
    picker_.Init("TAX.ZSFS", false, false, false);
    EXPECT_EQ(ListNames().size(), 5u);
    picker_.Init("TAX.QT", false, false, false);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"其他"}));
    // Another table has been shown in between, so this time the deletion becomes visible and the
    // list is empty.
    picker_.Init("TAX.ZSFS", true, false, false);
    EXPECT_TRUE(ListNames().empty());
    // With multiple choice, OK on an empty list clears the cells and gives no message.
    picker_.btnOKClick();
    EXPECT_TRUE(picker_.ClearCell);
}

TEST_F(CodeTablePickerTest, ModalUseWithTheDictionaryQuery) {
    // SetUp has already shown the window, and it must be hidden before it can be opened as a modal
    // one.
    picker_.hide();
    picker_.Init("TAX.ZSFS", false, false, false);
    // ShowModal blocks until the window closes, so the steps are queued to run inside its event
    // loop. The query dialog blocks in the same way and needs its own timer, set before it opens.
    QTimer::singleShot(0, [this] {
        QTimer::singleShot(0, [] {
            ASSERT_NE(VexaDictionaryQueryDialog, nullptr);
            VexaDictionaryQueryDialog->edtCode->setText("0");
            VexaDictionaryQueryDialog->edtLabel->setText("丁");
            SaveScreen(*VexaDictionaryQueryDialog, "TVexaDictionaryQueryDialog");
            VexaDictionaryQueryDialog->btnOK->click();
        });
        picker_.editFilterQuery->trigger();
        // All five entries stay: each code contains a 0, and the name 丁 does not narrow the list
        // because meeting one of the two queries is enough.
        EXPECT_EQ(ListNames(), (std::vector<std::string>{"甲", "乙", "丙", "甲 乙", "丁"}));
        // The dialog object still exists after closing, so its fields can be filled before it
        // opens again. The blank name must not let other entries past code 02.
        VexaDictionaryQueryDialog->edtCode->setText("02");
        VexaDictionaryQueryDialog->edtLabel->setText("");
        QTimer::singleShot(0, [] { VexaDictionaryQueryDialog->btnOK->click(); });
        picker_.QueryByDictionary();
        EXPECT_EQ(ListNames(), (std::vector<std::string>{"乙"}));
        Choose(picker_.cxListView, Entry("乙"));
        // This press ends the modal loop; without it ShowModal would never return.
        picker_.btnOK->click();
    });
    EXPECT_EQ(picker_.ShowModal(), mrOk);
    EXPECT_EQ(picker_.SelectedCodes, "02");
    EXPECT_EQ(picker_.CodeTableDom, nullptr);
}

// Only pictures are saved here; the test makes no checks of its own on what they show.
TEST_F(CodeTablePickerTest, Screens) {
    picker_.Init("TAX.HY", true, false, false);
    picker_.SetSelectItem("谷物磨制,批发业");
    // The current node differs from the ticked ones, so the picture shows both kinds of marking.
    Choose(picker_.tvList, Node("饲料加工"));
    SaveScreen(picker_, "TToolValueListForm");
    for (const auto& [code, name] :
         std::vector<std::pair<std::string, std::string>>{{"110", "国有企业"},
                                                          {"120", "集体企业"},
                                                          {"130", "股份合作企业"},
                                                          {"151", "国有独资公司"},
                                                          {"159", "其他有限责任公司"},
                                                          {"160", "股份有限公司"},
                                                          {"171", "私营独资企业"},
                                                          {"173", "私营有限责任公司"},
                                                          {"210", "合资经营企业（港或澳、台资）"},
                                                          {"310", "中外合资经营企业"},
                                                          {"330", "外资企业"},
                                                          {"400", "港、澳、台商投资股份有限公司"}})
        Exec("INSERT INTO CodeTable (Name, Code, Description) VALUES ('TAX.DJZCLX', :p0, :p1)",
             {code, name});
    // The same picker moves from the tree to the list, so this picture also depends on Init
    // switching the views.
    picker_.Init("TAX.DJZCLX", true, false, false);
    picker_.SetSelectItem("私营有限责任公司,中外合资经营企业");
    SaveScreen(picker_, "TToolValueListForm-list");
}

} // namespace
