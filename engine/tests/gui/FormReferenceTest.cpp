// The filling guide's entries: which cells an item covers, reading a form's entries from the
// database, searching them, and the guide's tree and list as the routines fill them.
#include "ToolsFixture.h"

#include "core/database/dmFormData.h"
#include "engine/unitVexaFormReference.h"
#include "testsupport/Screens.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeWidget>

using namespace vexa;

namespace {

// A list is split at commas or blanks into cells and ranges. A cell is covered when its column
// equals the range's column and its row lies between the two ends, both included.
TEST(FormItemCells, CoverSingleCellsAndRangesInEitherOrderAndAnyColumn) {
    struct Case {
        const char* cells;
        const char* cell;
        bool covered;
    };
    // In "AA2:AA9" the cell A5 fails although its row fits, because the column letters are
    // compared whole. A part that can't be read as a range covers nothing: "B2:B4:B6" has two
    // colons, and "X1:金额" doesn't even cover its own X1.
    const Case cases[] = {
        {"A1,B2:B10", "A1", true},  {"A1,B2:B10", "B2", true},   {"A1,B2:B10", "B7", true},
        {"A1,B2:B10", "B10", true}, {"A1,B2:B10", "B11", false}, {"A1,B2:B10", "C5", false},
        {"A1,B2:B10", "A2", false}, {"B10:B2", "B5", true},      {"AA2:AA9", "AA5", true},
        {"AA2:AA9", "AA10", false}, {"AA2:AA9", "A5", false},    {"AA5", "AA5", true},
        {"B5 C7", "C7", true},      {"B2:B4:B6", "B3", false},   {"X1:金额", "X1", false},
        {"", "A1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFormItemCellsIncludeCell(c.cells, c.cell), c.covered)
            << c.cells << " / " << c.cell;
}

// Fills the table with five entries of one form and one of another, so a read that ignores the
// form name would show up. The tests rely on the insertion order: they compare titles in sequence
// and take all[0] as the first row added here.
class FormReferenceTest : public ToolsFixture {
protected:
    void SetUp() override {
        ToolsFixture::SetUp();
        // Two sheets share a caption: the guide shows one root with the first one's items.
        Add("A_季报", "主表", "0", "1", "营业收入", "C5,C6", "填表说明", "营业收入的填写",
            "填写本期利润表中的营业收入。");
        // Same sheet, row cell and item as the entry above, so the tree must give both a single
        // node while the title list shows two lines.
        Add("A_季报", "主表", "0", "1", "营业收入", "C5,C6", "政策依据", "收入确认",
            "按企业会计准则确认收入。");
        // C8 is covered here without being written out, which the cell lookup uses later.
        Add("A_季报", "主表", "0", "2", "营业成本", "C7:C9", "填表说明", "营业成本的填写",
            "填写本期利润表中的营业成本。");
        Add("A_季报", "附表一", "1", "1", "免税收入", "AA2:AA9", "填表说明", "免税收入",
            "国债利息收入等免税收入。");
        Add("A_季报", "主表", "2", "9", "另一主表", "B2", "填表说明", "重复的表名", "内容");
        Add("B_关联", "关联关系", "0", "1", "关联方", "B3", "填表说明", "关联方", "其他表单");
    }

    // Values are bound as parameters, numbers included as text. ID is not supplied, yet the read
    // test expects each entry it checks to carry one. IsDefault is stored as 1 and IsFree as 0, so
    // the two flags can't be swapped unnoticed.
    void Add(const std::string& form, const std::string& sheet, const std::string& index,
             const std::string& rowCell, const std::string& item, const std::string& cells,
             const std::string& category, const std::string& title, const std::string& content) {
        Exec("INSERT INTO FormReference (FormName, FormSheetName, FormSheetIndex, RowCell, "
             "FormItemName, FormItemCells, Category, Title, IsDefault, IsFree, Content) VALUES "
             "(:p0, :p1, :p2, :p3, :p4, :p5, :p6, :p7, 1, 0, :p8)",
             {form, sheet, index, rowCell, item, cells, category, title, content});
    }

    // Turns the references into plain strings in their given order, so one comparison checks
    // content, count and order.
    static std::vector<std::string> Titles(const TVexaFormReferenceRefs& entries) {
        std::vector<std::string> titles;
        for (const TVexaFormReference* entry : entries)
            titles.push_back(entry->Title);
        return titles;
    }

    static std::vector<std::string> Texts(const QTreeWidget& list, int column) {
        std::vector<std::string> texts;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            texts.push_back(list.topLevelItem(i)->text(column).toStdString());
        return texts;
    }
};

TEST_F(FormReferenceTest, ReadsTheEntriesOfAFormWithOrWithoutASheetList) {
    TVexaFormReferenceList entries;
    // The blank after the comma must not hide sheet 2. Indexes 1 and 2 match one entry each, and
    // the three entries of sheet 0 drop out.
    GetFormReference("A_季报", entries, "1, 2");
    ASSERT_EQ(entries.size(), 2u);
    // The title is put together from RowCell "1" and the item name, giving "【1】免税收入".
    EXPECT_EQ(entries[0]->ItemTitle, "【1】免税收入");
    EXPECT_EQ(entries[0]->FormSheetIndex, 1);
    EXPECT_EQ(entries[0]->FormItemCells, "AA2:AA9");
    EXPECT_TRUE(entries[0]->IsDefault);
    EXPECT_FALSE(entries[0]->IsFree);
    EXPECT_FALSE(entries[0]->ID.empty());

    // The same form again without a list gives all of its entries, in the stored order.
    TVexaFormReferenceList all;
    GetFormReference("A_季报", all, "");
    EXPECT_EQ(Titles(FormReferenceRefs(all)),
              (std::vector<std::string>{"营业收入的填写", "收入确认", "营业成本的填写", "免税收入",
                                        "重复的表名"}));
    // The query belongs to a shared data module, so the read has to close it again.
    EXPECT_FALSE(FormDataDM->qFormReference.Active());
}

TEST_F(FormReferenceTest, SearchesBySheetCaptionAndByTextInTitleOrContent) {
    TVexaFormReferenceList entries;
    GetFormReference("A_季报", entries, "");
    // The references are plain pointers to the entries, so the entry list has to outlive them.
    const TVexaFormReferenceRefs all = FormReferenceRefs(entries);
    // Starts with one entry to show that a query replaces the result: appending to it would give
    // five below, not four.
    TVexaFormReferenceRefs found{all[0]};

    QueryFormReferenceByFormSheetName("主表", all, found);
    EXPECT_EQ(found.size(), 4u);
    // Captions are compared whole, so the first character of "主表" finds nothing and the earlier
    // four results are dropped.
    QueryFormReferenceByFormSheetName("主", all, found);
    EXPECT_TRUE(found.empty());

    // "收入确认" belongs to the item "营业收入" but is not found, since neither its title nor its content
    // holds the text. Item names don't count in this search.
    QueryFormReferenceByCondition("营业", all, found);
    EXPECT_EQ(Titles(found), (std::vector<std::string>{"营业收入的填写", "营业成本的填写"}));
    QueryFormReferenceByCondition("会计准则", all, found);
    EXPECT_EQ(Titles(found), (std::vector<std::string>{"收入确认"}));
    // An empty text finds nothing, not every entry.
    QueryFormReferenceByCondition("", all, found);
    EXPECT_TRUE(found.empty());
}

TEST_F(FormReferenceTest, TreeListsAndCellLookupAsTheGuideWindowShowsThem) {
    TVexaFormReferenceList entries;
    GetFormReference("A_季报", entries, "");
    const TVexaFormReferenceRefs all = FormReferenceRefs(entries);

    // Declared after the entries that its tree items refer to, so it is destroyed before them. The
    // layout and splitters take over the widgets made with new below, and they go with the guide.
    QWidget guide;
    guide.resize(900, 420);
    auto* tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    auto* list = new QTreeWidget;
    list->setRootIsDecorated(false);
    list->setHeaderLabels({"序号", "表单", "项目", "分类", "标题"});
    auto* content = new QPlainTextEdit;
    content->setReadOnly(true);
    auto* right = new QSplitter(Qt::Vertical);
    right->addWidget(list);
    right->addWidget(content);
    auto* layout = new QHBoxLayout(&guide);
    auto* split = new QSplitter;
    split->addWidget(tree);
    split->addWidget(right);
    split->setSizes({280, 620});
    layout->addWidget(split);

    GetFormDataToTree(*tree, all);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* main = tree->topLevelItem(0);
    EXPECT_EQ(main->text(0), "主表");
    EXPECT_FALSE(main->isExpanded());
    ASSERT_EQ(main->childCount(), 2); // the second "主表" (index 2) adds nothing
    EXPECT_EQ(main->child(0)->text(0), "【1】营业收入");
    EXPECT_EQ(main->child(1)->text(0), "【2】营业成本");
    // A sheet root carries no entry, so callers have to check for null before using the result.
    EXPECT_EQ(FormReferenceOf(main), nullptr);
    EXPECT_EQ(FormReferenceOf(main->child(0)), all[0]);

    // The cell of a two-letter column range finds its item on its sheet only.
    EXPECT_TRUE(GotoFormItemDataByCell(1, "AA5", *tree));
    EXPECT_EQ(tree->currentItem()->text(0), "【1】免税收入");
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    EXPECT_FALSE(GotoFormItemDataByCell(0, "AA5", *tree));
    EXPECT_TRUE(GotoFormItemDataByCell(0, "C8", *tree));
    EXPECT_EQ(tree->currentItem()->text(0), "【2】营业成本");

    // An item's entries: numbered, without the sheet and item columns.
    GetFormTitleDataToLvTitle(*list, *FormReferenceOf(main->child(0)), all);
    EXPECT_EQ(Texts(*list, 0), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Texts(*list, 4), (std::vector<std::string>{"营业收入的填写", "收入确认"}));
    EXPECT_TRUE(list->isColumnHidden(1));
    EXPECT_TRUE(list->isColumnHidden(2));
    // The first line is made current by the fill, so its content can be shown without a click.
    EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
    content->setPlainText(
        QString::fromStdString(GetContentByDataObj(*FormReferenceOf(list->currentItem()))));
    EXPECT_EQ(content->toPlainText(), "填写本期利润表中的营业收入。");

    // A search result shows where each entry is.
    TVexaFormReferenceRefs found;
    // Three titles contain the text. The list was just filled for one item, so this also checks
    // that old lines go and the hidden columns return.
    QueryFormReferenceByCondition("收入", all, found);
    GetSearchDataToLvTitle(found, *list);
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_FALSE(list->isColumnHidden(1));
    EXPECT_EQ(list->columnWidth(2), 150);
    EXPECT_EQ(Texts(*list, 2)[2], "【1】免税收入");
    // Runs after the width check, because fitting the columns replaces the 150 set by the fill.
    for (int c = 0; c < 5; ++c)
        list->resizeColumnToContents(c);
    testsupport::SaveScreen(guide, "FormReferenceGuide");
}

} // namespace
