// The earlier build's editor frame over a real form: the cells of FORM.SAVETOLOCAL are kept per
// account, type and period after every successful save, reach a new form of the same period
// only, and a failed save keeps nothing.
#include "edition/tests/gui/EitFormEditFixture.h"

#include "edition_early/frameEditKV.h"
#include "testsupport/Screens.h"

#include <QTreeWidget>

using namespace vexa;
using namespace vexa::korvantest;

namespace {

// Reaches the editor in two ways: Open puts a TEditKVFrame into a plain TVexaEditForm, while
// Window opens the regional editor window under the earlier build. What was kept is read from the
// FormDataList table with SQL, so the tests judge the stored rows and not the frame's own state.
class EditKVFrameTest : public EitFormEditFixture {
protected:
    // Two cells of the main page; a page that does not exist; a caption alone.
    EditKVFrameTest() : EitFormEditFixture("主表,C5,D7;无此表,C5;主表") {}

    void TearDown() override {
        // The editor goes first, while what the base fixture set up still exists.
        frameEditor_.reset();
        EitFormEditFixture::TearDown();
    }
    // A plain editor over the earlier build's frame.
    TEditKVFrame& Open(int FormID, bool IsNew) {
        // The assignment destroys the editor of an earlier call, so a frame reference returned by
        // that call must not be used any more.
        frameEditor_ = std::make_unique<TVexaEditForm>();
        frameEditor_->SetFrame(new TEditKVFrame(frameEditor_.get()));
        // The form id and the new-form flag have to be set before ShowForm opens the form.
        frameEditor_->FormID = FormID;
        frameEditor_->IsNew = IsNew;
        frameEditor_->ShowForm();
        return static_cast<TEditKVFrame&>(*frameEditor_->Frame);
    }
    // The earlier build's editor window over the form.
    TEitFormEditForm& Window(int FormID) {
        UseEdition(EarlierEdition);
        return Editor(FormID);
    }
    // Gives the first-column texts of the group's direct children, in the order of the tree.
    static std::vector<std::string> Items(const QTreeWidgetItem* Group) {
        std::vector<std::string> texts;
        for (int i = 0; i < Group->childCount(); ++i)
            texts.push_back(Group->child(i)->text(0).toStdString());
        return texts;
    }
    // Reads the first sheet of the editor made by Open, so Open must have been called before.
    std::string FrameCell(const char* Ref) {
        const TPoint p = CellTextToPoint(Ref);
        return frameEditor_->Frame->Template->Book().GetSheet(0).DisplayText(p.X, p.Y);
    }
    // The inner query sorts by cell name to give the joined text a fixed order. One row reads like
    // "C5=甲公司@2023-01-012023-12-31", and the default condition takes in the whole table.
    std::string Rows(const std::string& Where = "1 = 1") {
        return Sqlite("SELECT group_concat(CellName || '=' || Value || '@' || DateRanges, ' ') "
                      "FROM (SELECT * FROM FormDataList WHERE " +
                      Where + " ORDER BY CellName)");
    }

    std::unique_ptr<TVexaEditForm> frameEditor_;
};

TEST_F(EditKVFrameTest, ATwoCellEntryStoredTwiceKeepsOneRowEachForItsPeriodOnly) {
    const int form = NewForm(D(2023, 1, 1), D(2023, 12, 31));
    TEditKVFrame& frame = Open(form, false);
    const std::string file = VexaFormHelper->QueryFormDataPath(account_, form);
    frame.Template->SetCellText(0, "C5", "甲公司");
    frame.Template->SetCellText(0, "D7", "第一次");
    ASSERT_TRUE(frame.DoSave(file));
    // Only D7 changes between the two saves, so the second one has to replace that row and leave
    // C5 with the same text.
    frame.Template->SetCellText(0, "D7", "第二次");
    ASSERT_TRUE(frame.DoSave(file));
    EXPECT_EQ(Rows(), "C5=甲公司@2023-01-012023-12-31 D7=第二次@2023-01-012023-12-31")
        << "one row a cell, the latest text; the other entries keep nothing";
    // DISTINCT yields a single line only if the rows agree on type, sheet and account.
    EXPECT_EQ(Sqlite("SELECT DISTINCT FormTypeName || '/' || FormSheetName || '/' || AccountID "
                     "FROM FormDataList"),
              "TAX_QYSDSND_JMA/主表/" + std::to_string(account_));

    // A new form of the same period receives them; one of another period does not.
    Open(NewForm(D(2023, 1, 1), D(2023, 12, 31)), true);
    EXPECT_EQ(FrameCell("C5"), "甲公司");
    EXPECT_EQ(FrameCell("D7"), "第二次");
    // The key for this form ends in "2024-01-012024-12-31", which no stored row has, so the cells
    // stay empty.
    Open(NewForm(D(2024, 1, 1), D(2024, 12, 31)), true);
    EXPECT_EQ(FrameCell("C5"), "");
    EXPECT_EQ(FrameCell("D7"), "");
}

TEST_F(EditKVFrameTest, AFailedSaveKeepsNoCells) {
    TEditKVFrame& frame = Open(NewForm(D(2023, 1, 1), D(2023, 12, 31)), false);
    frame.Template->SetCellText(0, "C5", "甲公司");
    // The target folder does not exist, so the write throws and control leaves DoSave before it
    // reaches SaveDataToDB.
    EXPECT_ANY_THROW(frame.DoSave((root_ / "no-such-folder" / "F.vfd").string()));
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM FormDataList"), "0");
}

TEST_F(EditKVFrameTest, TheEarlierEditorWindowItselfKeepsNoCells) {
    TEitFormEditForm& window = Window(NewForm(D(2023, 1, 1), D(2023, 12, 31)));
    window.EditForm->Frame->Template->SetCellText(0, "C5", "甲公司");
    // The cell was changed through the template, so the form is marked as modified by hand before
    // the save.
    window.EditForm->Frame->SetIsModified(true);
    // The save has to succeed, or the empty table below would prove nothing about this window.
    EXPECT_TRUE(window.EditForm->SaveWorkbook(true));
    testsupport::SaveScreen(window, "TEitFormEditForm_earlier");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM FormDataList"), "0")
        << "the earlier build keeps cells only through its editor frame";
}

TEST_F(EditKVFrameTest, TheEarlierPaneOffersItsLinksOnlyBesideAnnualAndCompanionForms) {
    // The sole form in the first half is of this type, so the three groups checked first offer
    // just a link for creating a new form.
    const int annual2018 =
        AddFormType("TAX_QYSDSND_2018_JMA", "企业所得税年度纳税申报表（A类，2018版）", "3",
                    "QYSDSND", "2018", 2);
    const int quarterly =
        AddFormType("TAX_QYSDSJD", "企业所得税季度预缴申报表", "2", "QYSDSJD", "2015", 3);
    AddFormType("TAX_GLYWWLBGB", "关联业务往来报告表", "3", "QYSDSND", "2015", 4);
    TEitFormEditForm& window = Window(NewForm(annual2018, D(2023, 1, 1), D(2023, 12, 31)));
    EXPECT_EQ(Items(window.Group("nbgCW")), std::vector<std::string>{"新建会计报表"})
        << "the 2018 annual return does not stand for the statements here";
    EXPECT_EQ(Items(window.Group("nbgTZ")), std::vector<std::string>{"新建台帐"});
    EXPECT_EQ(Items(window.Group("nbgGL")), std::vector<std::string>{"新建关联交易报告表"});
    // This group is not created at all, unlike the groups further down, which exist and are merely
    // empty.
    EXPECT_EQ(window.Group("nbgNDFZ2013"), nullptr);
    EXPECT_EQ(window.Group("nbgBA")->text(0), QStringLiteral("涉税文书"));

    const int quarter = NewForm(quarterly, D(2024, 1, 1), D(2024, 3, 31));
    // The same window is reused for the second half. Moving it to 2024 leaves the annual form of
    // 2023 out of the list, so the prepayment is the only form there.
    window.OpenForm(quarter);
    window.ChangeToYearOf(2024);
    for (const char* name : {"nbgCW", "nbgTZ", "nbgGL"})
        EXPECT_TRUE(Items(window.Group(name)).empty()) << name << ": only prepayments listed";
    for (const char* name : {"nbgTZ", "nbgKJ", "nbgFZ"})
        EXPECT_FALSE(window.Group(name)->isHidden()) << name << " stays shown";
    // The period from 1 January to 31 March is listed as quarter 1.
    EXPECT_EQ(Items(window.Group("nbgYJ")), std::vector<std::string>{"季度申报表(1季度)"});
}

// A plain TEST without a fixture, since the key depends on nothing but the two dates.
TEST(EditKVFrameRules, ThePeriodKeyIsBothDaysWithoutASeparator) {
    EXPECT_EQ(KeptCellPeriod(D(2023, 1, 1), D(2023, 3, 31)), "2023-01-012023-03-31");
}

} // namespace
