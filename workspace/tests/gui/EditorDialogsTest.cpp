// The small windows around the editor: the find dialog over a window it searches in, the
// validation detail window, the finance-data import's steps, and the submission dialogs that
// no command opens; each also rendered into build/screens/.
#include "EditorFixture.h"

#include "testsupport/Screens.h"
#include "workspace/dlgAccountQuestion.h"
#include "workspace/dlgBeforeSubmit.h"
#include "workspace/dlgFormFind.h"
#include "workspace/dlgFormSubmit.h"
#include "workspace/formDateSelect.h"
#include "workspace/formImportFinanceData.h"
#include "workspace/formValidateData.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::editortest;
using testsupport::SaveScreen;

namespace {

// Opens each dialog on its own, without an edit window, and checks its texts, its states and the
// result it hands back. The skin is applied to the application once for the whole suite and
// removed after it, so the saved screens look like the client. Message boxes are caught by boxes_,
// which lets a test read their text. Dialogs that block are answered by a zero timer set before
// the call. The find dialog talks to a fake target that logs what it is asked.
class EditorDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseClientSkin(); }
    static void TearDownTestSuite() { qApp->setStyleSheet(QString()); }
    testsupport::TMessageBoxRecorder boxes_;
};

// A window to search in: three cells on two sheets, found in order.
class TFakeFindTarget : public TFormFindTarget {
public:
    struct THit {
        int Position;
        const char *Sheet, *Cell, *Value;
    };
    // The positions 0, 0 and 1 put two hits on the first sheet and one on the second.
    std::vector<THit> Hits{{0, "主表", "E7", "1,250.50"},
                           {0, "主表", "E13", "81,250.50"},
                           {1, "附表一", "C5", "1,250.50"}};
    // Searches and jumps in the order they came, so a test can compare the whole conversation at
    // once. FindAllCell is not logged.
    std::vector<std::string> Calls;

    bool FindNextCell(const std::string& Text, bool AllSheets, bool, bool, bool,
                      bool FromStart) override {
        // Writes down the text, the scope and where the search starts, as in "next 1250 all
        // start"; the other flags are ignored.
        Calls.push_back("next " + Text + (AllSheets ? " all" : " one") +
                        (FromStart ? " start" : " on"));
        return Text == "1250";
    }
    bool FindAllCell(const std::string& Text, bool, bool, bool, bool,
                     QTreeWidget& ResultList) override {
        // Cleared before the text is looked at, so a search without hits also removes the rows of
        // the one before.
        ResultList.clear();
        if (Text != "1250")
            return false;
        for (const THit& hit : Hits) {
            // Passing the list as parent adds the row to it and makes the list its owner.
            auto* row = new QTreeWidgetItem(&ResultList, {QString::fromUtf8(hit.Sheet),
                                                          QString::fromUtf8(hit.Cell),
                                                          QString::fromUtf8(hit.Value)});
            // The position is kept as hidden data on the first column; it is what the dialog can
            // hand back to GotoCell when a row is clicked.
            row->setData(0, Qt::UserRole, hit.Position);
        }
        return true;
    }
    void GotoCell(int Position, const std::string& CellText) override {
        Calls.push_back("goto " + std::to_string(Position) + " " + CellText);
    }
};

TEST_F(EditorDialogs, FindSearchesOnFromTheFoundCellAndListsEveryHit) {
    TFakeFindTarget target;
    TFormFindDialog dialog;
    dialog.EditForm = &target;
    dialog.show();
    // The spaces around the word must be gone by the time it reaches the target, as the logged
    // calls show.
    dialog.edtKeyWord->setText(QStringLiteral(" 1250 "));
    dialog.btnOK->click();
    // The second click with the same word goes on from the found cell: "start" becomes "on".
    dialog.btnOK->click();
    // Limits the search to the current form, which turns "all" into "one" in the log. The new word
    // still searches on rather than from the start.
    dialog.ckbOnlyCurrentForm->setChecked(true);
    dialog.edtKeyWord->setText(QStringLiteral("无此内容"));
    dialog.btnOK->click();
    EXPECT_EQ(target.Calls, (std::vector<std::string>{"next 1250 all start", "next 1250 all on",
                                                      "next 无此内容 one on"}));
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "找不到匹配的内容！");
    EXPECT_EQ(boxes_.Shown[0].Caption, "查找表单内容");
    // The word without a hit is still in the box, so listing all must leave the dialog at its
    // small height.
    dialog.BtnAll->click();
    EXPECT_EQ(dialog.height(), TFormFindDialog::CollapsedHeight) << "no hit keeps it small";
    dialog.edtKeyWord->setText(QStringLiteral("1250"));
    dialog.BtnAll->click();
    EXPECT_EQ(dialog.height(), TFormFindDialog::ExpandedHeight);
    EXPECT_EQ(dialog.lvResult->topLevelItemCount(), 3);
    // The third row holds position 1 and cell C5, and both come back in the call to GotoCell.
    dialog.lvResultClick(dialog.lvResult->topLevelItem(2));
    EXPECT_EQ(target.Calls.back(), "goto 1 C5");
    SaveScreen(dialog, "TFormFindDialog");
}

TEST_F(EditorDialogs, TheValidationDetailShowsTheExplanationOrElseTheProblem) {
    QTreeWidget list;
    list.setColumnCount(5);
    // The fifth column is filled here to show that Init does not carry it over.
    new QTreeWidgetItem(&list, {"错误", "主表", "营业收入合计不能为负数。",
                                "按会计制度规定，营业收入合计应大于或等于零。", "0"});
    auto* second = new QTreeWidgetItem(
        &list, {"疑点", "主表", "从业人数超过300人，不符合小型微利企业条件。", "", "1"});
    // The second row is made current before Init, and the window opens on that same row.
    list.setCurrentItem(second);
    TValidateDataForm window;
    window.Init(list);
    ASSERT_EQ(window.lvValidations->topLevelItemCount(), 2);
    EXPECT_EQ(window.lvValidations->topLevelItem(1)->text(4), QString()) << "three sub-items";
    window.show();
    // This row has no explanation in column 3, so the problem text from column 2 is shown; the
    // first row has one, and it wins.
    EXPECT_EQ(window.mmContent->toPlainText(),
              QStringLiteral("从业人数超过300人，不符合小型微利企业条件。"));
    window.lvValidations->setCurrentItem(window.lvValidations->topLevelItem(0));
    EXPECT_EQ(window.mmContent->toPlainText(),
              QStringLiteral("按会计制度规定，营业收入合计应大于或等于零。"));
    // The explanations fill what the other columns leave, in sight without scrolling.
    QApplication::processEvents();
    const QTreeWidget& view = *window.lvValidations;
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    // The last column must not be squeezed below what its heading needs, while all four together
    // still fit the viewport.
    EXPECT_GE(view.columnWidth(3), view.header()->sectionSizeHint(3));
    EXPECT_LE(view.columnWidth(0) + view.columnWidth(1) + view.columnWidth(2) + view.columnWidth(3),
              view.viewport()->width());
    SaveScreen(window, "TValidateDataForm");
}

TEST_F(EditorDialogs, TheFinanceImportWalksItsThreeSteps) {
    TStringList sheets;
    sheets.Add("主表");
    sheets.Add("附表一");
    TImportFinanceDataForm window;
    window.iniData(sheets);
    // The eight rows are there before a program is searched for or a step is taken, with amounts
    // preset to 0.00.
    ASSERT_EQ(window.lvData->topLevelItemCount(), 8);
    EXPECT_EQ(window.lvData->topLevelItem(5)->text(1), QStringLiteral("资产减值损失"));
    EXPECT_EQ(window.lvData->topLevelItem(5)->text(2), QStringLiteral("0.00"));
    window.show();
    EXPECT_FALSE(window.BtnPrior->isEnabled());
    window.BtnNext->click();
    EXPECT_TRUE(window.Pn2->isVisible());
    // Going back is possible on the second step alone; on the first and the third the button is
    // off.
    EXPECT_TRUE(window.BtnPrior->isEnabled());
    SaveScreen(window, "TImportFinanceDataForm");
    window.BtnNext->click();
    EXPECT_EQ(window.BtnNext->text(), QStringLiteral("完成"));
    EXPECT_FALSE(window.BtnPrior->isEnabled());
    window.BtnNext->click();
    EXPECT_FALSE(window.isVisible()) << "the fourth step closes the window";
    // Called directly, since the steps above end with the window closed and never show this
    // message.
    window.SearchFinancePrograms();
    EXPECT_EQ(boxes_.Shown.back().Text, "本机没有找到任何财务软件");
}

TEST_F(EditorDialogs, TheDatePickerGivesItsDateInTheCellsFormat) {
    TDateSelectForm picker;
    EXPECT_EQ(picker.Date(), rtl::EncodeDate(2009, 2, 21)) << "the preset date";
    picker.SetDate(rtl::EncodeDate(2024, 6, 30));
    for (const auto& [format, text] :
         std::vector<std::pair<std::string, std::string>>{{"yyyymmdd", "20240630"},
                                                          {"yyyymm", "202406"},
                                                          {"yyyy", "2024"},
                                                          {"", "2024-06-30"}}) {
        picker.Format = format;
        // Calls the handler itself, so the dialog need not be shown. The one picker serves all
        // formats, and each pass has to replace the text of the last.
        picker.btnOKClick();
        // An empty format falls back to the date with dashes, 2024-06-30.
        EXPECT_EQ(picker.ResultText, text) << format;
        EXPECT_EQ(picker.result(), mrOk);
    }
    picker.show();
    SaveScreen(picker, "TDateSelectForm");
}

TEST_F(EditorDialogs, TheSubmissionDialogsThatNoCommandOpens) {
    TFormSubmitDialog submit;
    submit.show();
    EXPECT_TRUE(
        submit.memoInfo->toPlainText().startsWith(QStringLiteral("请确认下面显示的信息全部正确")));
    SaveScreen(submit, "TFormSubmitDialog");

    TAccountQuestionDialog question;
    EXPECT_EQ(question.rbOptions->checkedId(), 0);
    // Query blocks until the dialog is done, so the timer must be set first; it then runs inside
    // Query, picks option 3 and accepts.
    QTimer::singleShot(0, [&] {
        SaveScreen(question, "TAccountQuestionDialog");
        question.rbOptions->button(3)->setChecked(true);
        question.done(mrOk);
    });
    EXPECT_EQ(question.Query(), 3);
    QTimer::singleShot(0, [&] { question.done(mrCancel); });
    // Cancel gives 2 even though option 3 was picked the time before.
    EXPECT_EQ(question.Query(), 2) << "Cancel: no login now";

    TBeforeSubmitDlg before;
    // A read-only line edit refuses typing but still takes text set by the program.
    before.edtJdbg->setText(QStringLiteral("/home/会计/鉴定报告2024.pdf"));
    before.editJgdm->setText(QStringLiteral("91110105MA01ABCD2X"));
    before.editBgbh->setText(QStringLiteral("京华信审字(2024)第0315号"));
    EXPECT_TRUE(before.edtJdbg->isReadOnly());
    before.show();
    SaveScreen(before, "TBeforeSubmitDlg");
}

} // namespace
