// The filling guide window over the FormReference rows: opened from the editor on the item
// that covers the active cell, kept loaded for the same form, searched by keyword.
#include "EditWindowFixture.h"

#include "testsupport/Screens.h"
#include "workspace/FormVexaGuide.h"
#include "workspace/formVexaEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::editortest;

namespace {

// The guide is a single global window that stays alive after it closes, entries included. The
// tests rely on this to tell a reload from a reuse, and the fixture has to delete it between
// tests.
class FormGuide : public EditWindowFixture {
protected:
    // Four entries are stored, three for sheet 0 and one for sheet 1. The counts in the tests
    // follow from this, so a row added here changes them.
    void SetUp() override {
        EditWindowFixture::SetUp();
        struct Row {
            const char* sheet;
            int index;
            const char* row;
            const char* item;
            const char* cells;
            const char* title;
            const char* content;
        };
        // The first two rows share one item, so E7 lists two titles. The third covers a range, so
        // both E8 and E9 lead to it.
        for (const Row& r : {Row{"主表", 0, "7", "营业收入", "E7", "营业收入的填报",
                                 "填报纳税人按照国家统一会计制度核算的营业收入。"},
                             Row{"主表", 0, "7", "营业收入", "E7", "营业收入的口径",
                                 "包括主营业务收入和其他业务收入。"},
                             Row{"主表", 0, "8", "营业成本", "E8:E9", "营业成本的填报",
                                 "填报主营业务成本和其他业务成本。"},
                             Row{"附表一", 1, "1", "减免项目", "B5:F9", "减免所得税的填报",
                                 "按优惠事项填报本年累计金额。"}}) {
            dataset::TParams params;
            params.CreateParam("s").SetAsString(r.sheet);
            params.CreateParam("i").SetAsInteger(r.index);
            params.CreateParam("r").SetAsString(r.row);
            params.CreateParam("n").SetAsString(r.item);
            params.CreateParam("c").SetAsString(r.cells);
            params.CreateParam("t").SetAsString(r.title);
            params.CreateParam("x").SetAsString(r.content);
            dm_->Execute("INSERT INTO FormReference (FormName, FormSheetName, FormSheetIndex, "
                         "RowCell, FormItemName, FormItemCells, Category, Title, Content) VALUES "
                         "('SAMPLE_A', :s, :i, :r, :n, :c, '填报说明', :t, :x)",
                         &params);
        }
    }
    // The hook is cleared because its lambda refers to locals of a call that has ended. The guide
    // is deleted before the base teardown, so the next test does not start with entries read from
    // this database.
    void TearDown() override {
        TFrmVexaFormGuide::OnShowing = nullptr;
        delete FrmVexaFormGuide;
        EditWindowFixture::TearDown();
    }
    // Opens the guide and returns what it showed: the selected item and the list's titles.
    std::pair<std::string, std::vector<std::string>> Open(const std::string& type, int sheet,
                                                          const std::string& cell,
                                                          const std::string& sheets,
                                                          const char* screen = nullptr) {
        // Filled by the queued lambda below through a reference, so it must outlive the showing.
        // It does, because ShowVexaFormGuide returns after the guide has closed.
        std::pair<std::string, std::vector<std::string>> seen;
        // OnShowing runs while the guide is still being shown. Reading it is therefore queued and
        // happens in the guide's event loop, after the hook has returned.
        TFrmVexaFormGuide::OnShowing = [&](TFrmVexaFormGuide& guide) {
            QMetaObject::invokeMethod(
                &guide,
                [&guide, &seen, screen] {
                    // Without a current item the name comes back empty instead of dereferencing
                    // null.
                    const QTreeWidgetItem* item = guide.TvForms->currentItem();
                    seen.first = item ? item->text(0).toStdString() : "";
                    // Column 4 of the list holds the title.
                    for (int i = 0; i < guide.lvGuideList->topLevelItemCount(); ++i)
                        seen.second.push_back(
                            guide.lvGuideList->topLevelItem(i)->text(4).toStdString());
                    if (screen)
                        testsupport::SaveScreen(guide, screen);
                    // Closing ends the showing. Without it ShowVexaFormGuide would go on waiting
                    // for the user.
                    guide.close();
                },
                Qt::QueuedConnection);
        };
        TFrmVexaFormGuide::ShowVexaFormGuide(type, sheet, cell, sheets);
        return seen;
    }
};

// Walks one guide through five openings. Entries are kept while the form type and the sheet list
// stay the same, and read again when the sheet list changes from "0,1" to "0".
TEST_F(FormGuide, OpensOnTheItemOfTheCellAndKeepsItsEntriesForTheSameForm) {
    // E9 lies inside the range E8:E9, so the item of row 8 is selected. Its label joins the row
    // and the item name as 【8】营业成本.
    auto [item, titles] = Open("SAMPLE_A", 0, "E9", "0,1", "TFrmVexaFormGuide");
    EXPECT_EQ(item, "【8】营业成本");
    EXPECT_EQ(titles, (std::vector<std::string>{"营业成本的填报"}));
    ASSERT_NE(FrmVexaFormGuide, nullptr);
    EXPECT_EQ(FrmVexaFormGuide->mmContent->toPlainText(),
              QStringLiteral("填报主营业务成本和其他业务成本。"));
    EXPECT_EQ(FrmVexaFormGuide->TvForms->topLevelItemCount(), 2) << "one root per sheet";
    // All four fixture rows, since the sheet list "0,1" covers both sheets.
    ASSERT_EQ(FrmVexaFormGuide->Entries.size(), 4u);
    // An entry added now shows only once the guide reads its entries again.
    dm_->Execute("INSERT INTO FormReference (FormName, FormSheetName, FormSheetIndex, RowCell, "
                 "FormItemName, FormItemCells, Category, Title, Content) VALUES ('SAMPLE_A', "
                 "'主表', 0, '14', '从业人数', 'E14', '填报说明', '从业人数的填报', '年度平均值。')");

    // The database now holds five rows, but type and sheet list are unchanged, so the guide stays
    // at four and just moves to the item of E7.
    std::tie(item, titles) = Open("SAMPLE_A", 0, "E7", "0,1");
    EXPECT_EQ(FrmVexaFormGuide->Entries.size(), 4u) << "not read again";
    EXPECT_EQ(item, "【7】营业收入");
    EXPECT_EQ(titles.size(), 2u);

    // The selection left by the previous opening, the item of E7, is what must remain here.
    std::tie(item, titles) = Open("SAMPLE_A", 0, "Z99", "0,1");
    EXPECT_EQ(item, "【7】营业收入") << "a cell no item covers leaves the selection";

    // Sheet 0 has three fixture rows and the one added above, so the count is 4 again. The single
    // root below is what tells this set from the old one.
    Open("SAMPLE_A", 0, "E7", "0");
    EXPECT_EQ(FrmVexaFormGuide->Entries.size(), 4u) << "another sheet list reloads: 3 + 1";
    EXPECT_EQ(FrmVexaFormGuide->TvForms->topLevelItemCount(), 1);

    std::tie(item, titles) = Open("SAMPLE_A", -1, "", "0");
    EXPECT_EQ(item, "【7】营业收入") << "no sheet: the first item";
}

TEST_F(FormGuide, SearchesByKeywordButNotForNothing) {
    Open("SAMPLE_A", 0, "E7", "0,1");
    TFrmVexaFormGuide& guide = *FrmVexaFormGuide;
    // Blanks alone count as an empty keyword.
    guide.EdText->setText(QStringLiteral("  "));
    // Opening the guide has already filled the list. It is emptied so that a search that did run
    // would show up as new rows.
    guide.lvGuideList->clear();
    guide.BtnSearchClick();
    EXPECT_EQ(guide.lvGuideList->topLevelItemCount(), 0) << "an empty keyword does not search";
    // The blanks around the keyword must be dropped for it to match. It occurs in the content of
    // the 附表一 entry and not in its title, so the search covers the content too.
    guide.EdText->setText(QStringLiteral(" 本年累计 "));
    guide.BtnSearchClick();
    ASSERT_EQ(guide.lvGuideList->topLevelItemCount(), 1);
    EXPECT_EQ(guide.lvGuideList->topLevelItem(0)->text(4), QStringLiteral("减免所得税的填报"));
    // Column 1 has to be visible once a search has filled the list.
    EXPECT_FALSE(guide.lvGuideList->isColumnHidden(1));
    // Emitting the label's signal stands in for a click on the link, which brings the page tab to
    // the front.
    guide.lblRelatedDiscuss->linkActivated("#");
    EXPECT_EQ(guide.pgcMain->currentWidget(), guide.tab);
}

// Takes the path a user takes: the editor itself passes form type, sheet, active cell and sheet
// list to the guide, where the other tests give them directly.
TEST_F(FormGuide, TheEditorsLinkOpensTheGuideOnItsActiveCell) {
    Show(NewQuarterForm([](sheet::TWorkbook& book) { book.GetSheet(0).SetString(3, 17, ""); }));
    window_->lblMoreGuide->show();
    window_->Frame->ssMain->SetActiveCell(4, 7); // E8
    std::string item;
    QPixmap guideShot;
    // Replaces the fixture's Open, because here the editor starts the guide. The picture is taken
    // inside the hook, while the guide is still on show.
    TFrmVexaFormGuide::OnShowing = [&](TFrmVexaFormGuide& guide) {
        QMetaObject::invokeMethod(
            &guide,
            [&] {
                item = guide.TvForms->currentItem()->text(0).toStdString();
                EXPECT_EQ(guide.SheetIndexes, "0,1");
                guideShot = guide.grab();
                guide.close();
            },
            Qt::QueuedConnection);
    };
    // Returns after the queued lambda has closed the guide, so item and guideShot are filled by
    // the next line.
    window_->lblMoreGuide->linkActivated("#");
    EXPECT_EQ(item, "【8】营业成本");

    // The guide beside the editor, as the user sees them side by side.
    QWidget desk;
    // Layout and labels are children of desk and are deleted with it when the test ends.
    auto* row = new QHBoxLayout(&desk);
    row->setContentsMargins(0, 0, 0, 0);
    for (const QPixmap& shot : {window_->grab(), guideShot}) {
        auto* picture = new QLabel(&desk);
        picture->setPixmap(shot);
        // Aligned to the top, so that the shorter picture is not centred beside the taller one.
        row->addWidget(picture, 0, Qt::AlignTop);
    }
    testsupport::SaveScreen(desk, "TVexaEditForm_guide");
}

} // namespace
