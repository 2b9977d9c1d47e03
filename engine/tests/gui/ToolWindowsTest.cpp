// The small tool windows: the validation result window over a grid view standing in for the
// form editor, the row picker of dynamic-list cells, the roll-up panel and the form
// information dialog.
#include "ToolsFixture.h"

#include "engine/RollUp.h"
#include "engine/TemplateBook.h"
#include "engine/dlgFormInfo.h"
#include "engine/formToolValidate.h"
#include "engine/formToolValueDyList.h"
#include "engine/unitVTType.h"
#include "platform/rtl/DateTime.h"
#include "platform/sheetview/SheetView.h"
#include "testsupport/Screens.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace vexa;
using testsupport::SaveScreen;

namespace {

// ---- Validation result window ------------------------------------------------------------

// The form editor as the window sees it: a workbook component shown in a grid view.
class TGridEditFrame : public TToolValidateEditFrame {
public:
    // The sheet at index 1 is hidden so that a jump to it can be refused. The repaint callback
    // captures this, so the frame must stay at one address, and it passes each suspension on to
    // the view as a BeginUpdate and EndUpdate pair.
    TGridEditFrame() {
        sheet::TWorkbook& book = component.Book();
        book.AddSheet("主表");
        book.AddSheet("附表一").SetVisible(false);
        book.AddSheet("附表二");
        view.resize(480, 300);
        view.SetWorkbook(&book);
        component.OnSuspendRepaint = [this](bool suspended) {
            suspended ? view.BeginUpdate() : view.EndUpdate();
            suspensions += suspended ? 1 : 0;
        };
    }
    TTemplateBook& EditBook() override { return component; }
    void SetEditActiveCell(int col, int row) override { view.SetActiveCell(col, row); }
    // Counts the calls and moves no real focus, so the result doesn't depend on which window the
    // platform has active.
    void FocusEditBook() override { ++focused; }

    // Declared before the view, which holds a pointer to this component's workbook: members are
    // destroyed in reverse order, so the view goes first.
    TTemplateBook component;
    sheet::TSheetView view;
    // Counts the starts of suspensions, not their ends; the tests check the end through
    // RepaintSuspended.
    int suspensions = 0;
    int focused = 0;
};

// Builds the list the window is given: a text for each line, with the rule behind it attached as
// its object. Column and row count from zero, so "C5" is column 2, row 4, and "B21" is column 1,
// row 20.
TStringList TenProblems() {
    struct Problem {
        int sheet, col, row;
        const char* cell;
        const char* message;
    };
    const Problem problems[] = {
        {0, 2, 4, "主表!C5", "营业收入不能为空"},
        {0, 2, 6, "主表!C7", "营业成本不能大于营业收入的十倍，请核实"},
        {0, 3, 9, "主表!D10", "利润总额应等于营业收入减营业成本"},
        {0, 3, 11, "主表!D12", "特定业务计算的应纳税所得额必须大于等于零"},
        {1, 1, 2, "附表一!B3", "免税收入合计与明细不符"},
        {2, 4, 5, "附表二!E6", "减免所得税额不能超过应纳所得税额"},
        {2, 4, 7, "附表二!E8", "税率只能为 25%、20% 或 15%"},
        {0, 5, 14, "主表!F15", "实际已预缴所得税额应为数值"},
        {0, 5, 16, "主表!F17", "本期应补(退)所得税额计算有误"},
        {2, 1, 20, "附表二!B21", "纳税人识别号应为 15、18 或 20 位"},
    };
    TStringList results;
    for (const Problem& p : problems) {
        auto rule = std::make_shared<TVTCellValidationRule>();
        // The message has the form "cell：text" while the line reads "[cell] text", so a test can
        // tell whether the detail label was filled from the rule or copied from the line.
        rule->Message = std::string(p.cell) + "：" + p.message;
        rule->SheetIndex = p.sheet;
        rule->Col = p.col;
        rule->Row = p.row;
        rule->Level = 1;
        results.AddObject(std::string("[") + p.cell + "] " + p.message, rule);
    }
    return results;
}

// With no problems the title is just the closing sentence; otherwise the count and a hint follow,
// with a line break inside the hint.
TEST(ValidateTitle, NamesTheNumberOfProblems) {
    EXPECT_EQ(ValidateTitle(0), "数据校验完成。");
    EXPECT_EQ(ValidateTitle(10), "数据校验完成。发现 10 条可能的问题。鼠标点击问题列表可以直接跳转"
                                 "\r\n到问题单元格");
}

TEST(ToolValidateForm, AClickShowsTheMessageAndMovesToVisibleSheetsOnly) {
    // Declared before the window, which keeps a bare pointer to it, so the editor outlives its
    // user.
    TGridEditFrame editor;
    TToolValidateForm window;
    window.EditFrame = &editor;
    const TStringList results = TenProblems();
    window.Init(&results);
    EXPECT_EQ(window.lstResult->count(), 10);
    EXPECT_EQ(window.lblTitle->text().toStdString(), ValidateTitle(10));
    // The window has to be shown before the click, because the click position comes from the
    // laid-out rectangle of the line.
    window.show();

    // A real click on the sixth line: sheet 附表二, cell E6.
    QListWidgetItem* line = window.lstResult->item(5);
    QTest::mouseClick(window.lstResult->viewport(), Qt::LeftButton, {},
                      window.lstResult->visualItemRect(line).center());
    EXPECT_EQ(window.lblDetail->text(), "附表二!E6：减免所得税额不能超过应纳所得税额");
    // The workbook and the view each report an active sheet, and both must have followed the jump.
    EXPECT_EQ(editor.component.Book().ActiveSheet(), 2);
    EXPECT_EQ(editor.view.ActiveSheet(), 2);
    EXPECT_EQ(editor.view.ActiveCell(), (sheet::TCellPos{4, 5}));
    EXPECT_EQ(editor.focused, 1);
    // The sheet change and the cell change share one suspension, and it must be over when the
    // click returns.
    EXPECT_EQ(editor.suspensions, 1);
    EXPECT_FALSE(editor.component.RepaintSuspended());
    SaveScreen(window, "TToolValidateForm");

    // The hidden sheet's problem shows its message and leaves the editor where it is.
    window.lstResult->setCurrentRow(4);
    window.lstResultClick();
    EXPECT_EQ(window.lblDetail->text(), "附表一!B3：免税收入合计与明细不符");
    EXPECT_EQ(editor.view.ActiveSheet(), 2);
    EXPECT_EQ(editor.view.ActiveCell(), (sheet::TCellPos{4, 5}));
    EXPECT_EQ(editor.focused, 1);
    EXPECT_FALSE(editor.component.RepaintSuspended());

    // Null keeps what is shown; an empty list says so and its line does nothing.
    window.Init(nullptr);
    EXPECT_EQ(window.lstResult->count(), 10);
    const TStringList none;
    window.Init(&none);
    EXPECT_EQ(window.lblTitle->text(), "数据校验完成。");
    ASSERT_EQ(window.lstResult->count(), 1);
    EXPECT_EQ(window.lstResult->item(0)->text(), "未发现问题");
    EXPECT_EQ(window.lblDetail->text(), "");
    // The placeholder has no rule attached, so the handler must cope with a line without an
    // object.
    window.lstResult->setCurrentRow(0);
    window.lstResultClick();
    EXPECT_EQ(window.lblDetail->text(), "");
    EXPECT_EQ(editor.focused, 1);
    SaveScreen(window, "TToolValidateForm-none");
}

// EditFrame stays unset here. Unlike the hidden sheet, which still shows its message, a missing
// editor leaves the detail text empty too.
TEST(ToolValidateForm, WithoutAnEditorAClickDoesNothing) {
    TToolValidateForm window;
    const TStringList results = TenProblems();
    window.Init(&results);
    window.lstResult->setCurrentRow(0);
    window.lstResultClick();
    EXPECT_EQ(window.lblDetail->text(), "");
}

// ---- Row picker ----------------------------------------------------------------------------

TStringList Lines(std::initializer_list<const char*> texts) {
    TStringList list;
    for (const char* text : texts)
        list.Add(text);
    return list;
}

// The picker drops blank rows from view but reports positions in the list it was given. "C" is the
// second visible line, yet OK returns 2, its index in {"A", "", "C"}.
TEST(ToolValueDyListForm, SkipsEmptyTextsButKeepsTheirPositions) {
    TToolValueDyListForm window;
    window.Init(Lines({"A", "", "C"}));
    ASSERT_EQ(window.lstCode->topLevelItemCount(), 2);
    EXPECT_EQ(window.lstCode->topLevelItem(1)->text(0), "C");
    window.lstCode->setCurrentItem(window.lstCode->topLevelItem(1));
    window.btnOKClick();
    EXPECT_EQ(window.SelectedIndex, 2);
    EXPECT_EQ(window.result(), mrOk);

    // OK with nothing chosen asks to clear; Cancel leaves the index.
    window.lstCode->clearSelection();
    window.btnOKClick();
    EXPECT_EQ(window.SelectedIndex, -1);
    // A value the picker didn't set, so any write by Cancel would show.
    window.SelectedIndex = 7;
    window.btnCancelClick();
    EXPECT_EQ(window.SelectedIndex, 7);
    EXPECT_EQ(window.result(), mrCancel);
}

TEST(ToolValueDyListForm, ModalChoiceByDoubleClick) {
    // The texts sit at positions 0, 3 and 4, so the third visible line must come back as 4.
    const TStringList rows =
        Lines({"北京华夏建材有限公司（控股股东）", "", "", "上海浦江国际贸易有限公司（同一控制）",
               "深圳南山科技发展有限公司（合营企业）"});
    // Queued before the modal call, because ShowValueDyList doesn't return until the dialog
    // closes. The timer fires inside the dialog's own event loop and plays the user.
    QTimer::singleShot(0, [] {
        auto* window = qobject_cast<TToolValueDyListForm*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "请选择");
        QTreeWidgetItem* line = window->lstCode->topLevelItem(2);
        window->lstCode->setCurrentItem(line);
        SaveScreen(*window, "TToolValueDyListForm");
        const QPoint at = window->lstCode->visualItemRect(line).center();
        // A real double click starts with a single one, so the first click must select the line
        // without closing the dialog.
        QTest::mouseClick(window->lstCode->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(window->lstCode->viewport(), Qt::LeftButton, {}, at);
        // Closes a dialog that ignored the double click; otherwise the modal loop would go on and
        // the test would hang.
        if (window->isVisible()) {
            ADD_FAILURE() << "the double click did not choose";
            window->reject();
        }
    });
    // Neither a position nor the -1 for an empty choice, so a result that was not written is
    // noticed.
    int selected = -5;
    EXPECT_EQ(ShowValueDyList(rows, selected), mrOk);
    EXPECT_EQ(selected, 4);

    QTimer::singleShot(0, [] {
        qobject_cast<TToolValueDyListForm*>(QApplication::activeModalWidget())->btnCancel->click();
    });
    EXPECT_EQ(ShowValueDyList(rows, selected), mrCancel);
    // Cancel leaves the caller's variable with the earlier choice.
    EXPECT_EQ(selected, 4);
}

// ---- Roll-up panel -------------------------------------------------------------------------

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    int paints = 0;
    // Returns false so that the event still reaches the widget and painting goes on as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Sends a left-button release with no press before it, as the panel acts on the release. sendEvent
// delivers it at once, so the result can be checked on the next line.
void Release(QWidget& widget, const QPoint& at, Qt::KeyboardModifiers modifiers = {}) {
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(&widget, &release);
}

TEST(RollUp, RollsUpToItsCaptionBarAndBack) {
    TRollUp panel;
    EXPECT_EQ(panel.size(), QSize(128, 128));
    EXPECT_FALSE(panel.RolledUp());
    panel.SetBorderWidth(2);
    panel.SetCaptionHeight(18);
    panel.resize(240, 160);
    auto* memo = new QPlainTextEdit(&panel);

    panel.SetRolledUp(true);
    // Rolled up, the panel keeps its caption and both borders: 18 + 2 * 2 = 22.
    EXPECT_EQ(panel.height(), 22);
    EXPECT_FALSE(memo->isEnabled());
    // Were the height saved again here, it would save 22, and unrolling would not return to 160.
    panel.SetRolledUp(true); // the same value remembers nothing new
    panel.SetRolledUp(false);
    EXPECT_EQ(panel.height(), 160);
    EXPECT_TRUE(memo->isEnabled());

    const TRollUpGeometry geometry = panel.Geometry();
    // QRect's two corners are both inside the rectangle. At 240 wide the bar runs from x 2 to 237
    // and from y 2 to 19, which is 18 high. The button is a 14 by 14 square, two pixels in from
    // the bar's top, right and bottom edges.
    EXPECT_EQ(geometry.CaptionBar(), QRect(QPoint(2, 2), QPoint(237, 19)));
    EXPECT_EQ(geometry.ButtonRect(), QRect(QPoint(222, 4), QPoint(235, 17)));
    EXPECT_EQ(geometry.RolledUpHeight(), 22);
}

TEST(RollUp, ReleasesToggleOnlyOnTheButtonAndAlwaysReport) {
    TRollUp panel;
    panel.SetBorderWidth(2);
    panel.SetCaptionHeight(18);
    panel.resize(240, 160);
    panel.show();
    std::vector<bool> reported;
    panel.OnButtonClick = [&](bool rolledUp) { reported.push_back(rolledUp); };

    // Taken once at full size and still right when rolled up, since the caption bar stays at the
    // top and the width doesn't change.
    const QPoint button = panel.Geometry().ButtonRect().center();
    // A release with Shift held neither toggles nor reports.
    Release(panel, button, Qt::ShiftModifier);
    EXPECT_TRUE(reported.empty());
    Release(panel, button);
    EXPECT_TRUE(panel.RolledUp());
    // A release on the caption text reports the current state without changing it. The three
    // reports are therefore true from the button, true from the text and false from the button
    // again.
    Release(panel, panel.Geometry().TextRect().center());
    EXPECT_TRUE(panel.RolledUp());
    Release(panel, button);
    EXPECT_EQ(reported, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(panel.height(), 160);
}

TEST(RollUp, TheSameCaptionDoesNotRedraw) {
    TRollUp panel;
    panel.show();
    // Lets the paints caused by show finish first, so they aren't counted as caused by the
    // caption.
    QApplication::processEvents();
    TPaintCounter counter;
    panel.installEventFilter(&counter);
    // No events are processed before the check, so a new caption has to paint at once. The second
    // call does process them, so a paint that was merely queued would be counted too.
    panel.SetCaption("填表提示");
    EXPECT_GE(counter.paints, 1);
    counter.paints = 0;
    panel.SetCaption("填表提示");
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
}

TEST(RollUp, Screens) {
    QWidget editor;
    editor.resize(420, 260);
    auto* layout = new QVBoxLayout(&editor);
    auto* sheet = new QLabel("（表单编辑区）");
    sheet->setAlignment(Qt::AlignCenter);
    layout->addWidget(sheet, 1);
    auto* hint = new TRollUp;
    hint->SetBorderWidth(2);
    hint->SetCaptionHeight(18);
    hint->SetCaption("填表提示");
    auto* memo =
        new QPlainTextEdit("第5行“营业收入”：填报按照国家统一会计制度规定核算的本期累计营业收入。"
                           "本行不得填报负数，以前年度损益调整不在本行填报。");
    memo->setReadOnly(true);
    auto* inside = new QVBoxLayout(hint);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(memo);
    // Rolling up must get past this minimum: the panel has to end at 22 inside the layout, not at
    // 110. The label above has the stretch and takes the room that becomes free.
    hint->setMinimumHeight(110);
    layout->addWidget(hint);
    SaveScreen(editor, "TRollUp");
    hint->SetRolledUp(true);
    SaveScreen(editor, "TRollUp-rolled-up");
    EXPECT_EQ(hint->height(), 22);
}

// ---- Form information dialog ---------------------------------------------------------------

class FormInfoTest : public ToolsFixture {
protected:
    // Adds the account, form type and user that the form's IDs 7, 90 and 5 point to, because the
    // dialog shows names and not IDs. The form itself exists just in memory; a test that needs it
    // stored inserts it.
    void SetUp() override {
        ToolsFixture::SetUp();
        Exec("INSERT INTO Account (ID, FullName, TaxPayerID) VALUES (7, :p0, '91110108MA01ABCDE2')",
             {"北京华夏建材有限公司"});
        Exec("INSERT INTO FormType (ID, Name, Description) VALUES (90, 'TAX_JB', :p0)",
             {"企业所得税月(季)度预缴纳税申报表(A类)"});
        Exec("INSERT INTO \"User\" (ID, UserName, Name) VALUES (5, 'zhangsan', :p0)", {"张三"});
        form_.ID = 12;
        form_.AccountID = 7;
        form_.FormType = 90;
        form_.Version = "3";
        form_.Build = "12";
        form_.CreateUser = 5;
        form_.BizDateBegin = rtl::EncodeDate(2025, 1, 1);
        form_.BizDateEnd = rtl::EncodeDate(2025, 3, 31);
        // Day and time of day are added into one value, which the rows print as "2025-04-08
        // 09:30:15".
        form_.CreateDate = rtl::EncodeDate(2025, 4, 8) + rtl::EncodeTime(9, 30, 15, 0);
        form_.ModifiedDate = rtl::EncodeDate(2025, 4, 10) + rtl::EncodeTime(16, 5, 0, 0);
    }

    static std::vector<std::string> Values(const std::vector<TFormInfoRow>& rows) {
        std::vector<std::string> values;
        for (const TFormInfoRow& row : rows)
            values.push_back(row.Value);
        return values;
    }

    TVexaFormMD form_;
};

// The order of the rows is fixed, as the checks go by position. Version "3" and build "12" are
// joined to "3.12"; the period shows dates alone, while creation and change also show the time.
TEST_F(FormInfoTest, RowsShowTheFormsFacts) {
    const std::vector<TFormInfoRow> rows = FormInfoRows(form_);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].Caption, "企业帐号");
    EXPECT_EQ(rows[7].Caption, "修改时间");
    EXPECT_EQ(rows[4].Name, "cxvgVersion");
    EXPECT_EQ(Values(rows),
              (std::vector<std::string>{
                  "北京华夏建材有限公司", "企业所得税月(季)度预缴纳税申报表(A类)", "2025-01-01",
                  "2025-03-31", "3.12", "张三", "2025-04-08 09:30:15", "2025-04-10 16:05:00"}));
    // A failed name lookup empties the value but keeps the row, so the positions after it don't
    // shift.
    form_.CreateUser = 99; // a user that no longer exists
    EXPECT_EQ(FormInfoRows(form_)[5].Value, "");
}

TEST_F(FormInfoTest, TheDialogReadsTheFormItIsGivenOrItsRecord) {
    // Stores the same facts as form_, with the dates written as numbers, so the dialog can find
    // them by ID alone.
    Exec("INSERT INTO Form (ID, AccountID, FormType, Version, Build, CreateUser, CreateDate, "
         "ModifiedDate, BizDateBegin, BizDateEnd) VALUES (12, 7, 90, '3', '12', 5, :p0, :p1, "
         ":p2, :p3)",
         {std::to_string(form_.CreateDate), std::to_string(form_.ModifiedDate),
          std::to_string(form_.BizDateBegin), std::to_string(form_.BizDateEnd)});
    TFormInfoDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "表单信息");
    // Set before show, which is when the dialog loads its rows.
    dialog.FormID = 12;
    dialog.show();
    // Stops the test if rows are missing, since item() returns null for a cell that isn't there.
    ASSERT_EQ(dialog.cxvgFormInfo->rowCount(), 8);
    EXPECT_EQ(dialog.cxvgFormInfo->verticalHeaderItem(1)->text(), "表单类型");
    EXPECT_EQ(dialog.cxvgFormInfo->item(0, 0)->text(), "北京华夏建材有限公司");
    EXPECT_EQ(dialog.cxvgFormInfo->item(4, 0)->text(), "3.12");
    EXPECT_EQ(dialog.cxvgFormInfo->item(2, 0)->text(), "2025-01-01");
    EXPECT_EQ(dialog.cxvgFormInfo->verticalHeader()->width(), 113);
    SaveScreen(dialog, "TFormInfoDialog");
    // Showing a visible window again would not trigger another load, so it is hidden first.
    dialog.hide();

    // A record the caller supplies is shown as it is.
    form_.Version = "4";
    form_.Build = "1";
    // FormID is still 12 and the stored record still says 3.12, so "4.1" proves that the supplied
    // record wins. The dialog gets a bare pointer, and form_ lives in the fixture, which outlasts
    // it.
    dialog.FormMD = &form_;
    dialog.show();
    EXPECT_EQ(dialog.cxvgFormInfo->item(4, 0)->text(), "4.1");
}

} // namespace
