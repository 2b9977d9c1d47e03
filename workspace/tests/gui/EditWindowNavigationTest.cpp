// The edit window's sheet lists, Ctrl+N and Ctrl+M, find, the validation pane with its
// captions and clicks, the dynamic sheet and row commands and the layouts of the panes; with
// the screens of the validation pane, the row command menu and the find results.
#include "EditWindowFixture.h"

#include "engine/unitTaxConsts.h"
#include "testsupport/Screens.h"
#include "workspace/dlgFormFind.h"
#include "workspace/formVexaEdit.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::editortest;

namespace {

// Tests act on window_ through real key and mouse events or its public commands, then compare the
// page index and the active cell. Rows, columns and pages count from zero in those checks, so E16
// is column 4, row 15.
class EditNavigation : public EditWindowFixture {
protected:
    void TearDown() override {
        // The find dialog is reached through a global pointer and refers to the edit window, so it
        // is closed before the base TearDown destroys that window.
        if (FormFindDialog)
            FormFindDialog->close();
        EditWindowFixture::TearDown();
    }
    // Shortcuts fire only in the active window, so the window is made active for Qt as well as for
    // the desktop before the keys are sent. The pending events then run, so the caller can check
    // the result at once.
    void Key(QKeySequence keys) {
        window_->activateWindow();
        QApplication::setActiveWindow(window_.get());
        QTest::keySequence(window_.get(), keys);
        QApplication::processEvents();
    }
    int Shown() { return window_->Frame->GetActivePageIndex(); }
};

TEST_F(EditNavigation, TheSheetListsFollowTheVisibleSheets) {
    TVexaEditForm& window =
        Show(NewQuarterForm([](sheet::TWorkbook& book) { book.GetSheet(0).SetString(3, 17, ""); }));
    EXPECT_EQ(window.cbbFormsList->count(), 2);
    EXPECT_EQ(window.bliFormList->count(), 2);
    EXPECT_EQ(window.nbFormList->topLevelItemCount(), 2);
    // The item's position is zero-based but its stored value is not: the second entry, at index 1,
    // holds 2.
    EXPECT_EQ(window.cbbFormsList->itemData(1).toInt(), 2) << "the value is the 1-based number";
    EXPECT_TRUE(window.pnlFormList->isVisible());
    EXPECT_TRUE(window.bbBackMainForm->isVisible());
    EXPECT_EQ(window.cbbFormsList->currentIndex(), 0) << "FORM.FIRSTPAGEINDEX absent: page 0";
    EXPECT_TRUE(window.nbFormList->topLevelItem(0)->font(0).bold());
    EXPECT_EQ(window.GetFormSheetCaption(1), "附表一");
    // An index without a caption yields the text 未知 and not an empty string.
    EXPECT_EQ(window.GetFormSheetCaption(3), "未知");

    Show(NewQuarterForm({}, "SAMPLE_A_2.vfd")); // the schedule is hidden: one sheet
    EXPECT_FALSE(window_->pnlFormList->isVisible());
    EXPECT_FALSE(window_->bbBackMainForm->isVisible());
}

TEST_F(EditNavigation, FirstPageIndexNamingAHiddenPageSelectsNothing) {
    // The form shows pages 0 to 2, so index 3 names a page that is not among the visible ones. The
    // list then has no current entry, while index 1 in the second half selects 附表一.
    TVexaEditForm& window = Show(ThreeSheetForm(
        [](sheet::TWorkbook& book) { AddFormProperty(book, "FORM.FIRSTPAGEINDEX", "3"); }));
    EXPECT_EQ(window.cbbFormsList->currentIndex(), -1);

    Show(ThreeSheetForm(
        [](sheet::TWorkbook& book) { AddFormProperty(book, "FORM.FIRSTPAGEINDEX", "1"); }));
    EXPECT_EQ(window_->cbbFormsList->currentIndex(), 1);
    EXPECT_EQ(Shown(), 1);
}

TEST_F(EditNavigation, CtrlNWrapsAndCtrlMJumpsBetweenFirstAndLast) {
    Show(ThreeSheetForm());
    ASSERT_EQ(window_->Frame->SheetCaptions->Count(), 3);
    std::vector<int> walk;
    // Four steps over three sheets, starting on page 0, give 1, 2, 0 and 1, so the wrap and the
    // step after it are both covered.
    for (int i = 0; i < 4; ++i) {
        Key(QKeySequence(Qt::CTRL | Qt::Key_N));
        walk.push_back(Shown());
    }
    EXPECT_EQ(walk, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(window_->bliFormList->currentIndex(), 1);
    // The walk ended on page 1. From a page other than the first the key goes to the first, and
    // only from there to the last, so the two presses give 0 and then 2.
    Key(QKeySequence(Qt::CTRL | Qt::Key_M));
    EXPECT_EQ(Shown(), 0);
    Key(QKeySequence(Qt::CTRL | Qt::Key_M));
    EXPECT_EQ(Shown(), 2) << "from the first to the last";
    window_->actBackMainForm->trigger();
    EXPECT_EQ(Shown(), 0);
}

TEST_F(EditNavigation, FindNextWalksOnAndFindAllListsEveryHit) {
    TVexaEditForm& window = Show(ThreeSheetForm([](sheet::TWorkbook& book) {
        // Adds a hit in an input cell, E16, and one on the second sheet, B10, to those the
        // template already has in A7 and A8.
        book.GetSheet(0).SetString(4, 15, "abc营业");
        book.GetSheet(1).SetString(1, 9, "营业外收入");
    }));
    QTreeWidget results;
    results.setColumnCount(3);
    ASSERT_TRUE(window.FindAllCell("营业", true, false, false, false, results));
    std::vector<std::string> hits;
    // Joins the first two columns of a result row, the sheet and the cell address, into text such
    // as "主表!E16". The comparison thereby fixes the order too: sheet by sheet, and down the rows
    // within a sheet.
    for (int i = 0; i < results.topLevelItemCount(); ++i)
        hits.push_back(results.topLevelItem(i)->text(0).toStdString() + "!" +
                       results.topLevelItem(i)->text(1).toStdString());
    EXPECT_EQ(hits, (std::vector<std::string>{"主表!A7", "主表!A8", "主表!E16", "附表一!B10"}));
    // The same tree is passed again and ends with one row after holding four, so a search replaces
    // the earlier results and doesn't add to them.
    EXPECT_TRUE(window.FindAllCell("营业", false, true, false, false, results));
    EXPECT_EQ(results.topLevelItemCount(), 1) << "only E16 of the first sheet is an input";
    EXPECT_FALSE(window.FindAllCell("ABC营业", true, false, false, false, results));
    EXPECT_TRUE(window.FindAllCell("ABC营业", true, false, true, true, results)) << "case folded";

    // The last argument starts the search afresh, and with false it goes on from the previous hit.
    // The calls therefore visit A7, A8, E16 and B10 in turn, the last on page 1.
    ASSERT_TRUE(window.FindNextCell("营业", true, false, false, false, true));
    EXPECT_EQ(window.Frame->ssMain->ActiveCell().Row, 6);
    ASSERT_TRUE(window.FindNextCell("营业", true, false, false, false, false));
    EXPECT_EQ(window.Frame->ssMain->ActiveCell().Row, 7);
    ASSERT_TRUE(window.FindNextCell("营业", true, false, false, false, false));
    ASSERT_TRUE(window.FindNextCell("营业", true, false, false, false, false));
    EXPECT_EQ(Shown(), 1);
    EXPECT_EQ(window.Frame->ssMain->ActiveCell().Row, 9);
    // After the last hit the search stops and doesn't wrap round to A7. An empty search text finds
    // nothing even when starting afresh.
    EXPECT_FALSE(window.FindNextCell("营业", true, false, false, false, false));
    EXPECT_FALSE(window.FindNextCell("", true, false, false, false, true));

    // Takes the page index and the cell's address. Page 1 is showing at this point, so the call
    // has to change the page as well as the active cell.
    window.GotoCell(0, std::string("E16"));
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(window.Frame->ssMain->ActiveCell().Row, 15);
}

TEST_F(EditNavigation, TheFindDialogListsHitsAndGoesToOne) {
    TVexaEditForm& window = Show(ThreeSheetForm());
    // The shortcut is expected to create the dialog, so the global pointer is checked before
    // anything reads through it.
    Key(QKeySequence(Qt::CTRL | Qt::Key_F));
    ASSERT_NE(FormFindDialog, nullptr);
    EXPECT_EQ(FormFindDialog->EditForm, &window);
    EXPECT_TRUE(FormFindDialog->isVisible());
    FormFindDialog->edtKeyWord->setText(QStringLiteral("收入"));
    QTest::mouseClick(FormFindDialog->BtnAll, Qt::LeftButton);
    ASSERT_GE(FormFindDialog->lvResult->topLevelItemCount(), 3);
    testsupport::SaveScreen(*FormFindDialog, "TFormFindDialog_results");
    // The page changes only when the form type matches and the named sheet is visible. The two
    // calls after this one each break one of those conditions and must leave page 1 showing.
    window.SetCurrentPage("SAMPLE_A", "附表一", "");
    EXPECT_EQ(Shown(), 1);
    window.SetCurrentPage("SAMPLE_A", "XML", "");
    EXPECT_EQ(Shown(), 1) << "a hidden sheet is not shown";
    window.SetCurrentPage("SAMPLE_B", "主表", "");
    EXPECT_EQ(Shown(), 1) << "another form type";
    window.close();
    EXPECT_FALSE(FormFindDialog->isVisible()) << "closing the window closes its find dialog";
}

TEST_F(EditNavigation, TheValidationPaneCountsErrorsAndDoubtsAndGoesToTheCell) {
    TVexaEditForm& window = Show(ThreeSheetForm([](sheet::TWorkbook& book) {
        // The two cells break rules of different levels, so the caption has to carry both counts.
        book.GetSheet(0).SetNumber(4, 6, -5000); // the total fails: an error
        book.GetSheet(0).SetNumber(4, 13, 500);  // too many employees: a doubt
    }));
    const int tab = window.pgcForm->indexOf(window.tabFormValidations);
    EXPECT_EQ(window.pgcForm->currentIndex(), tab) << "problems show their tab";
    ASSERT_TRUE(window.Frame->Validations);
    int errors = 0;
    int doubts = 0;
    // Counts as the caption does: level 1 is an error, level 2 adds nothing because such rules are
    // not listed, and what remains is a doubt. Levels 1, 0 and 2 would give one error and one
    // doubt.
    for (const auto& entry : window.Frame->Validations->Entries()) {
        const auto* rule = dynamic_cast<const TVTCellValidationRule*>(entry.Object.get());
        (rule->Level == 1 ? errors : doubts) += rule->Level == 2 ? 0 : 1;
    }
    // Both counts must be above zero, since the caption leaves out the part for errors when there
    // are none.
    ASSERT_GT(errors, 0);
    ASSERT_GT(doubts, 0);
    EXPECT_EQ(window.pgcForm->tabText(tab).toStdString(), "报表审核(" + std::to_string(errors) +
                                                              "个错误，" + std::to_string(doubts) +
                                                              "个疑点！)");
    testsupport::SaveScreen(window, "TVexaEditForm_validations");

    // The row is looked up by its problem text, so the test doesn't depend on the order of the
    // list.
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < window.lvValidations->topLevelItemCount(); ++i)
        if (window.lvValidations->topLevelItem(i)->text(2) == QStringLiteral("从业人数"))
            row = window.lvValidations->topLevelItem(i);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(0), QStringLiteral("疑点"));
    EXPECT_EQ(row->text(1), QStringLiteral("主表"));
    // Moves away from 主表 first, so that the click has to bring the page back and not just move the
    // active cell.
    window.Frame->FormSelect(1);
    // visualItemRect gives viewport coordinates, so the click is sent to the viewport and not to
    // the tree itself.
    QTest::mouseClick(window.lvValidations->viewport(), Qt::LeftButton, {},
                      window.lvValidations->visualItemRect(row).center());
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(window.Frame->ssMain->ActiveCell().Row, 13);
    EXPECT_EQ(window.Frame->ssMain->ActiveCell().Col, 4);
}

TEST_F(EditNavigation, ImmediateRulesAreNeverListedAndRunOnce) {
    TVexaEditForm& window = Show(ThreeSheetForm());
    TStringList list;
    // Builds a rule for column 4 of sheet 0 and files it under a "sheet_column_row" key, for
    // example "0_4_15". The list shares ownership of the rule, so it outlives the lambda.
    auto add = [&](int level, const std::string& extra, int row) {
        auto rule = std::make_shared<TVTCellValidationRule>();
        rule->Level = level;
        rule->SheetIndex = 0;
        rule->Col = 4;
        rule->Row = row;
        rule->Title = "标题";
        rule->Message = "说明" + std::to_string(level);
        rule->Extra = extra;
        list.AddObject("0_4_" + std::to_string(row), rule);
    };
    // Two immediate rules, of level 2, share E16, and one doubt, of level 0, sits on E14. Only the
    // doubt may be listed, which gives one row and the caption with a single 疑点.
    add(2, "12.5", 15);
    add(0, "", 13);
    add(2, "", 15);
    window.ShowValidations(&list);
    EXPECT_EQ(window.lvValidations->topLevelItemCount(), 1);
    EXPECT_GE(window.lvValidations->columnWidth(3),
              window.lvValidations->header()->sectionSizeHint(3))
        << "the caption of the explanations shows whole";
    EXPECT_EQ(window.pgcForm->tabText(window.pgcForm->indexOf(window.tabFormValidations)),
              QStringLiteral("报表审核(1个疑点)"));
    window.DoImmediateValidation(&list);
    // The first rule's Extra is written into the cell. The other rule for the same cell has an
    // empty Extra, and the value 12.5 stands after both have run.
    EXPECT_EQ(window.Frame->ssMainBook.Book().GetSheet(0).RawText(4, 15), "12.5");
    // One box for each level 2 rule; the doubt in the same list raises none.
    ASSERT_EQ(boxes_.Shown.size(), 2u);
    EXPECT_EQ(boxes_.Shown[0].Caption, "表单校验");
    // The same rule objects are passed again, and the count of boxes must stay at two.
    window.DoImmediateValidation(&list);
    EXPECT_EQ(boxes_.Shown.size(), 2u) << "a handled rule does not run again";
    // A null list is accepted and counts as having no problems.
    window.ShowValidations(nullptr);
    EXPECT_EQ(window.pgcForm->tabText(window.pgcForm->indexOf(window.tabFormValidations)),
              QStringLiteral("报表审核(无问题)"));
}

// The list is read without its horizontal scroll bar at the widths people run the window at:
// the explanations take what the other columns leave and show their caption whole, the sheet
// and problem columns keep their widths where there is room and give way where there is not,
// and a text cut at a column's edge reads whole as the row's tip.
TEST_F(EditNavigation, TheValidationColumnsFitTheListsWidth) {
    TVexaEditForm& window = Show(ThreeSheetForm());
    // One rule with texts far longer than their columns. The run of 120 x's gives no place to
    // break a word, and the repeated Chinese text makes the message longer still.
    auto rule = std::make_shared<TVTCellValidationRule>();
    rule->Level = 1;
    rule->SheetIndex = 0;
    rule->Col = 4;
    rule->Row = 6;
    rule->Title = "利润总额应等于营业收入减营业成本加其他收入减其他支出后的余额";
    rule->Message = std::string("请核对第1行至第5行的数据：") + std::string(40 * 3, 'x');
    for (int i = 0; i < 20; ++i)
        rule->Message += "核对";
    TStringList list;
    list.AddObject("0_4_6", rule);
    window.ShowValidations(&list);
    // The list's tab is brought to the front so that the columns are fitted to the width they
    // really get.
    window.pgcForm->setCurrentWidget(window.tabFormValidations);
    QTreeWidget& view = *window.lvValidations;
    const struct {
        int Width;
        bool Designed; // the sheet and problem columns at 300 and 500
    } cases[] = {{1920, true}, {1280, true}, {1024, false}, {800, false}};
    for (const auto& c : cases) {
        window.resize(c.Width, 760);
        // The resize reaches the layout and the list through events, so they must run before the
        // widths are measured.
        QApplication::processEvents();
        int shown = 0;
        for (int column = 0; column < view.columnCount(); ++column)
            shown += view.isColumnHidden(column) ? 0 : view.columnWidth(column);
        EXPECT_LE(shown, view.viewport()->width()) << c.Width << " px: the columns fit";
        // A maximum of 0 means there is nothing to scroll sideways.
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << c.Width << " px";
        EXPECT_GE(view.columnWidth(3), view.header()->sectionSizeHint(3))
            << c.Width << " px: the explanations' caption shows whole";
        if (c.Designed) {
            EXPECT_EQ(view.columnWidth(1), 300) << c.Width << " px";
            EXPECT_EQ(view.columnWidth(2), 500) << c.Width << " px";
        } else {
            // In the narrow windows both columns must shrink below 300 and 500, yet not below what
            // their own captions need.
            EXPECT_LT(view.columnWidth(1), 300) << c.Width << " px";
            EXPECT_LT(view.columnWidth(2), 500) << c.Width << " px";
            EXPECT_GE(view.columnWidth(1), view.header()->sectionSizeHint(1)) << c.Width << " px";
            EXPECT_GE(view.columnWidth(2), view.header()->sectionSizeHint(2)) << c.Width << " px";
        }
    }
    // The loop ended at 800 pixels, so the window is widened again for the screen.
    window.resize(1280, 760);
    QApplication::processEvents();
    testsupport::SaveScreen(window, "TVexaEditForm_validations_1280");
    const QTreeWidgetItem& row = *view.topLevelItem(0);
    // The tips carry the whole texts, whatever the columns cut off.
    EXPECT_EQ(row.toolTip(2), row.text(2));
    EXPECT_EQ(row.toolTip(3).toStdString(), rule->Message);
}

TEST_F(EditNavigation, TheValidateCommandChecksTheFormAndTellsOfProblems) {
    TVexaEditForm& window =
        Show(NewQuarterForm([](sheet::TWorkbook& book) { book.GetSheet(0).SetNumber(4, 6, -1); }));
    // Opening the form already validates it, so earlier boxes are dropped and only those of the
    // command are counted.
    boxes_.Shown.clear();
    window.actFormValidate->trigger();
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "报表审核发生问题，可能存在数据错误！");
    EXPECT_GT(window.lvValidations->topLevelItemCount(), 0);
}

TEST_F(EditNavigation, OperationsOfferRowsOfTheShownSheetAndSheetPages) {
    const int id = NewForm("SAMPLE_B", samples::MakeTemplateB(), "SAMPLE_B_1.vfd",
                           rtl::EncodeDate(2024, 1, 1), rtl::EncodeDate(2024, 12, 31));
    TVexaEditForm& window = Show(id);
    QMenu* menu = window.dxBarSubItemOperate->menu();
    ASSERT_TRUE(window.dxBarSubItemOperate->isVisible());
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("增加行  关联方信息")))
        << captions.join("|").toStdString();
    // The menu open under its tool-bar button, over the window.
    QWidget* button = window.dxbarMainBar->widgetForAction(window.dxBarSubItemOperate);
    ASSERT_NE(button, nullptr);
    // popup returns at once, where exec would wait for a choice and stop the test.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    QApplication::processEvents();
    // grab renders the window and its children only. The menu is a window of its own, so it is
    // painted on afterwards at the button's lower edge, this time in the window's coordinates and
    // not the screen's.
    QPixmap shot = window.grab();
    {
        QPainter painter(&shot);
        painter.drawPixmap(button->mapTo(&window, QPoint(0, button->height())), menu->grab());
    }
    // The combined picture is put into a label because SaveScreen is given a widget.
    QLabel desk;
    desk.setPixmap(shot);
    desk.setFixedSize(shot.size());
    testsupport::SaveScreen(desk, "TVexaEditForm_addrow");
    menu->hide();
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("增加行  关联方信息"))
            action->trigger();
    int page = -1;
    TRect block;
    window.Frame->Template->GetDRInfo("DR_1", page, block);
    EXPECT_EQ(block.Bottom - block.Top, 1);
    EXPECT_TRUE(window.Frame->IsModified());

    const int branch = NewForm("SAMPLE_C", samples::MakeTemplateC(), "SAMPLE_C_1.vfd",
                               rtl::EncodeDate(2024, 1, 1), rtl::EncodeDate(2024, 12, 31));
    // The first window and its menu are gone after this call, so the menu is fetched again through
    // window_ below.
    Show(branch);
    int added = -1;
    // Called while the sheet is being added. It keeps the position for the check after the
    // trigger; the -1 it starts from would show that the callback never ran.
    window_->OnAddSheetPage = [&](QObject*, int position, const std::string& caption) {
        added = position;
        EXPECT_EQ(caption, "A-1");
    };
    QAction* addSheet = nullptr;
    for (QAction* action : window_->dxBarSubItemOperate->menu()->actions())
        if (action->text() == QStringLiteral("增加表  A"))
            addSheet = action;
    ASSERT_NE(addSheet, nullptr);
    const int before = window_->cbbFormsList->count();
    addSheet->trigger();
    // The new sheet goes behind the visible ones. As positions count from zero, its position
    // equals the old count: with two sheets before, it would be 2. It also becomes the shown page.
    EXPECT_EQ(added, before);
    EXPECT_EQ(window_->cbbFormsList->count(), before + 1);
    EXPECT_EQ(window_->nbFormList->topLevelItemCount(), before + 1);
    EXPECT_EQ(Shown(), before);
}

TEST_F(EditNavigation, AReadOnlyFormOffersNoOperations) {
    // "0" in C6 of the control sheet makes the form read-only. The same template without it offers
    // the operations in the test above.
    const int id =
        NewForm("SAMPLE_B", samples::MakeTemplateB(), "SAMPLE_B_1.vfd", rtl::EncodeDate(2024, 1, 1),
                rtl::EncodeDate(2024, 12, 31),
                [](sheet::TWorkbook& book) { book.FindSheet("控制")->SetString(2, 5, "0"); });
    TVexaEditForm& window = Show(id);
    EXPECT_FALSE(window.dxBarSubItemOperate->isVisible());
}

TEST_F(EditNavigation, TheLayoutButtonCyclesThreeLayouts) {
    TVexaEditForm& window = Show(ThreeSheetForm());
    // The index can be kept for the whole test because the layouts hide this tab and don't remove
    // it.
    const int data = window.pgcForm->indexOf(window.tabFormData);
    window.btnChangeLayout->trigger();
    // LayoutImage tells which layout is on. The three clicks give 28, 26 and 27 in that order.
    EXPECT_EQ(window.LayoutImage, 28);
    EXPECT_EQ(window.splForm->orientation(), Qt::Horizontal);
    EXPECT_FALSE(window.pgcForm->isTabVisible(data));
    // Starts as false, so the true below must come from the handler. At the last call it still
    // holds true, so there the handler must set it to false.
    bool allow = false;
    window.splFormBeforeClose(nullptr, allow);
    EXPECT_TRUE(allow) << "beside the sheets the panes may close";
    window.btnChangeLayout->trigger();
    EXPECT_EQ(window.LayoutImage, 26);
    EXPECT_TRUE(window.pgcForm->isTabVisible(data));
    EXPECT_EQ(window.pgcForm->currentIndex(), data);
    // The sheets' panel itself moves into the tab in this layout and out of it again in the next,
    // so its parent tells the layouts apart.
    EXPECT_TRUE(window.tabFormData->isAncestorOf(window.pnlFormData));
    window.btnChangeLayout->trigger();
    EXPECT_EQ(window.LayoutImage, 27);
    EXPECT_FALSE(window.tabFormData->isAncestorOf(window.pnlFormData));
    EXPECT_EQ(window.pgcForm->currentWidget(), window.tabFormGuide);
    window.splFormBeforeClose(nullptr, allow);
    EXPECT_FALSE(allow) << "below the sheets the panes fold instead";
}

} // namespace

namespace {

TEST_F(EditNavigation, TheDescriptionPaneShowsTheSheetsDescriptionFile) {
    // The folder and the file must be there before the sheet is selected. The file carries the
    // sheet's caption as its name.
    std::filesystem::create_directories(root_ / "template" / "docs");
    WriteText(root_ / "template" / "docs" / "附表一.rtf",
              "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0 SimSun;}}\\f0 "
              "\\u38468?\\u34920?\\par line2}"); // 附表
    TVexaEditForm& window = Show(ThreeSheetForm());
    // The first sheet has no file of its own, so the pane shows the placeholder. Selecting page 1
    // then loads the text for 附表一.
    EXPECT_EQ(window.edtFormDescription->toPlainText(), QStringLiteral("（无）"));
    window.actFormSelectExecute(1);
    EXPECT_EQ(window.edtFormDescription->toPlainText(), QStringLiteral("附表\nline2"));
}

TEST_F(EditNavigation, AReadOnlyRelatedPartyReportOffersOnlyTheForeignPartySheet) {
    // The form type is renamed before the form is made, so that template B can be used under the
    // name that gets the special menu entry.
    dm_->Execute("UPDATE FormType SET Name = 'TAX_GLYWWLBGB' WHERE Name = 'SAMPLE_B'");
    const int id =
        NewForm("TAX_GLYWWLBGB", samples::MakeTemplateB(), "GLYW_1.vfd",
                rtl::EncodeDate(2024, 1, 1), rtl::EncodeDate(2024, 12, 31),
                [](sheet::TWorkbook& book) { book.FindSheet("控制")->SetString(2, 5, "0"); });
    TVexaEditForm& window = Show(id);
    // The form must really be read-only, or the single menu entry below would prove nothing about
    // that case.
    ASSERT_FALSE(window.Frame->Editable);
    const QList<QAction*> actions = window.dxBarSubItemOperate->menu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("增加表“境外关联方信息表”"));
    EXPECT_TRUE(window.dxBarSubItemOperate->isVisible());
    actions[0]->trigger(); // without FORM.JWGLFXXBXZ it does nothing
    EXPECT_FALSE(window.Frame->IsModified());
}

} // namespace
