// The regional editor over a real form: a new annual return receives the account's initial
// data and is saved at once, every save keeps the carry-over cells, and opening the open form
// again does nothing.
#include "EitFormEditFixture.h"

#include "core/globals/unitDeploymentKeys.h"
#include "edition/common/formEitFormEdit.h"
#include "edition/common/unitEitCellRules.h"
#include "edition/common/unitInitialData.h"
#include "engine/tests/TemplateFixture.h"
#include "engine/tools/SampleTemplates.h"
#include "platform/rtl/FileIO.h"
#include "platform/xls/Xls.h"
#include "testsupport/Screens.h"

#include "platform/sheetview/SheetView.h"
#include "workspace/formVexaEdit.h"
#include "workspace/frameEdit.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::korvantest;

namespace {

using EitFormEdit = EitFormEditFixture;

// Initial data is stored before the editor opens the form, since opening is what applies it. The
// value at TAX, QYSDSND, YYJSDSE has to arrive in G39, and a changed ModifiedDate shows the save.
// Opening the same form a second time must leave that date alone.
TEST_F(EitFormEdit, ANewAnnualReturnReceivesTheInitialDataAndIsSavedAtOnce) {
    auto initial = std::make_unique<TXmlDDocument>();
    initial->LoadXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><body><TAX><QYSDSND>"
                     "<YYJSDSE>8800.5</YYJSDSE></QYSDSND></TAX></body></root>");
    StoreInitialData(account_, *initial);
    const int form = NewForm(2023);
    const std::string created = Modified(form);
    TEitFormEditForm& editor = Editor(form);
    EXPECT_EQ(Cell("G39"), "8800.5");
    EXPECT_NE(Modified(form), created) << "saved at once, so no longer new";
    EXPECT_EQ(editor.CaptionText(), "企业所得税年度纳税申报表（A类）(杭州西溪数码科技有限公司)");
    // A leftover .tmp file would mean that storing the initial data had not been completed.
    EXPECT_FALSE(std::filesystem::exists(StoredInitialDataPath(account_) + ".tmp"));
    testsupport::SaveScreen(editor, "TEitFormEditForm");
    // The same form again: no save, no reload.
    const std::string saved = Modified(form);
    editor.OpenForm(form);
    EXPECT_EQ(Modified(form), saved);
}

TEST_F(EitFormEdit, TheCarryOverCellReachesNextYearsNewReturn) {
    const int form2023 = NewForm(2023);
    TEitFormEditForm& editor = Editor(form2023);
    // The fixture keeps the pair E13|E16 of the main page. The amount typed into E7 is stored
    // under the year 2023 as 1234.50, with two decimals, and the new form of 2024 receives that
    // text in E16.
    editor.EditForm->Frame->Template->SetCellText(0, "E7", "1234.5");
    editor.EditForm->Frame->SetIsModified(true);
    editor.EditForm->SaveWorkbook(true);
    EXPECT_EQ(Sqlite("SELECT Value FROM FormDataList WHERE AccountID = " +
                     std::to_string(account_) + " AND DateRanges = '2023'"),
              "1234.50");
    const int form2024 = NewForm(2024);
    editor.OpenForm(form2024);
    EXPECT_EQ(Cell("E16"), "1234.50");
}

TEST_F(EitFormEdit, ABClassReturnWarnsOnEverySave) {
    const int fjmb = AddFormType("TAX_QYSDSND_FJMB", "非居民企业所得税年度纳税申报表（B类）", "3");
    const int form = NewForm(fjmb, rtl::EncodeDate(2023, 1, 1), rtl::EncodeDate(2023, 12, 31));
    TEitFormEditForm& editor = Editor(form);
    // Boxes from opening the form are dropped, so the single one counted below belongs to the
    // save.
    boxes.Shown.clear();
    editor.EditForm->Frame->SetIsModified(true);
    editor.EditForm->SaveWorkbook(true);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "报表导出");
    EXPECT_NE(boxes.Shown[0].Text.find("暂不支持导出B类申报表文件"), std::string::npos);
}

TEST_F(EitFormEdit, TheControlAreaRefreshRebuildsTheSheetListsWhereTheUserWas) {
    TEitFormEditForm& editor = Editor(NewForm(2023));
    TVexaEditFrame& frame = *editor.EditForm->Frame;
    QTreeWidgetItem* annual = editor.Group("nbgND");
    ASSERT_EQ(annual->childCount(), 1) << "the small-enterprise tick hides the schedule";
    // A cell away from the top left corner, so that a rebuild which resets the selection would be
    // noticed.
    frame.ssMain->SetActiveCell(4, 9);
    // Nothing changed visibility: nothing is rebuilt.
    editor.doRefreshCtrlArea();
    EXPECT_EQ(annual->childCount(), 1);
    // Without the tick the schedule appears.
    frame.Template->SetCellText(0, "D18", "");
    // The edit alone does not rebuild the lists; the refresh finds the changed visibility and
    // updates the tree and the forms box together, keeping sheet and cell.
    editor.doRefreshCtrlArea();
    EXPECT_EQ(annual->childCount(), 2);
    EXPECT_EQ(editor.EditForm->cbbFormsList->count(), 2);
    EXPECT_EQ(frame.ssMain->ActiveSheet(), 0);
    EXPECT_EQ(frame.ssMain->ActiveCell().Row, 9) << "the cell the user was on";
    frame.Template->SetCellText(0, "D18", "√");
    editor.doRefreshCtrlArea();
    EXPECT_EQ(annual->childCount(), 1);
}

TEST_F(EitFormEdit, ShowingFoldsTheBottomPaneAndTheFullScreenButtonHidesThePane) {
    TEitFormEditForm& editor = Editor(NewForm(2023));
    QTabWidget* pane = editor.EditForm->pgcForm;
    // Compared with the height the tab bar asks for; the 4 pixels leave room for the frame.
    EXPECT_LE(pane->height(), pane->tabBar()->sizeHint().height() + 4) << "folded to its tabs";
    QAction* fullScreen = editor.EditForm->dxBarButtonFullScreen;
    fullScreen->trigger();
    EXPECT_TRUE(editor.pnlLeft->isHidden());
    EXPECT_EQ(fullScreen->text(), QStringLiteral("还原"));
    fullScreen->trigger();
    EXPECT_FALSE(editor.pnlLeft->isHidden());
    EXPECT_EQ(fullScreen->text(), QStringLiteral("全屏"));
}

TEST_F(EitFormEdit, AFilingPromptOverTheEditorAndItsPane) {
    TEitFormEditForm& editor = Editor(NewForm(2023));
    ASSERT_NE(editor.Prompter, nullptr);
    // Without the recorder a real message box appears, which the picture needs. The call returns
    // the presenter it replaces, and that one is put back at the end.
    TMessageBoxPresenter* recorder = SetMessageBoxPresenter(nullptr);
    // Queued before Ask, because Ask does not return while the box is open. The timer fires inside
    // the box's own event loop, takes the picture and clicks No, which closes the box and makes
    // Ask return false.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("系统提示信息"));
        // Grabbing the editor does not include the box, a window of its own, so its picture is
        // drawn over the middle.
        QPixmap screen = editor.grab();
        QPainter painter(&screen);
        const QPixmap shown = box->grab();
        painter.drawPixmap((screen.width() - shown.width()) / 2,
                           (screen.height() - shown.height()) / 2, shown);
        painter.end();
        EXPECT_TRUE(screen.save(testsupport::ScreensDir() + "/TEitFormEditForm_prompt.png"));
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(editor.Prompter->Ask("是否已到税务机关进行减免税备案？", "系统提示信息"));
    SetMessageBoxPresenter(recorder);
}

// The texts of a group's direct children in the order shown, so a comparison checks the order too.
std::vector<std::string> Items(QTreeWidgetItem* Group) {
    std::vector<std::string> texts;
    for (int i = 0; i < Group->childCount(); ++i)
        texts.push_back(Group->child(i)->text(0).toStdString());
    return texts;
}

TEST_F(EitFormEdit, ThePaneListsTheFormsOfTheOpenFormsPeriod) {
    const int quarterly =
        AddFormType("TAX_QYSDSJD_2018", "季度预缴申报表", "2", "QYSDSJD", "2018", 2);
    const int monthly =
        AddFormType("TAX_QYSDSYD_2018", "月度预缴申报表", "1", "QYSDSYD", "2018", 3);
    AddFormType("TAX_KJBB", "财务会计报表", "3", "QYSDSND", "2015", 4);
    const rtl::TDateTime jan1 = rtl::EncodeDate(2018, 1, 1);
    // This form and the last quarter of 2017 belong to another year and must not turn up among the
    // items of 2018.
    NewForm(2017);
    const int annual = NewForm(2018);
    const int q1 = NewForm(quarterly, jan1, rtl::EncodeDate(2018, 3, 31));
    NewForm(monthly, rtl::EncodeDate(2018, 2, 1), rtl::EncodeDate(2018, 2, 28));
    const int q2 = NewForm(quarterly, rtl::EncodeDate(2018, 4, 1), rtl::EncodeDate(2018, 6, 30));
    NewForm(quarterly, rtl::EncodeDate(2017, 10, 1), rtl::EncodeDate(2017, 12, 31));
    TEitFormEditForm& editor = Editor(annual);
    EXPECT_EQ(editor.cbbFormItems->count(), 2);
    EXPECT_EQ(editor.cbbFormItems->currentText(), QStringLiteral("2018年度"));
    // The order is that of the first days: 1 January, 1 February, 1 April. The label comes from
    // the period, so April to June reads as quarter 2.
    EXPECT_EQ(
        Items(editor.Group("nbgYJ")),
        (std::vector<std::string>{"季度申报表(1季度)", "月度申报表(2月份)", "季度申报表(2季度)"}));
    QTreeWidgetItem* annualGroup = editor.Group("nbgND");
    EXPECT_EQ(editor.Tag(annualGroup), annual);
    // The open return's group lists its sheets, one item per entry of the frame's SheetIndexes.
    EXPECT_EQ(annualGroup->childCount(),
              static_cast<int>(editor.EditForm->Frame->SheetIndexes.size()));
    EXPECT_TRUE(editor.Group("nbgCW")->isHidden()) << "the annual return stands for the statements";
    testsupport::SaveScreen(editor, "TEitFormEditForm_navigation");
    // The year box only switches the period filter on: the same forms again.
    editor.cbbFormItems->setCurrentIndex(0);
    EXPECT_EQ(Items(editor.Group("nbgYJ")).size(), 3u);
    // Expanding the open form's group changes nothing.
    const std::string saved = Modified(annual);
    editor.nbgNDExpanded(annualGroup);
    EXPECT_EQ(editor.EditForm->FormID, annual);
    EXPECT_EQ(Modified(annual), saved);
    editor.OnItemClick(editor.Group("nbgYJ")->child(0));
    EXPECT_EQ(editor.EditForm->FormID, q1) << "an item opens its form";
    // A quarter without statements or an annual return offers new statements.
    editor.OpenForm(q2);
    editor.ChangeToYearOf(2018);
    EXPECT_EQ(Items(editor.Group("nbgCW")), std::vector<std::string>{"新建会计报表"});
}

} // namespace
