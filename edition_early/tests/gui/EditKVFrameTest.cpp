// The earlier build's editor frame over a real form: the cells of FORM.SAVETOLOCAL are kept per
// account, type and period after every successful save, reach a new form of the same period
// only, and a failed save keeps nothing.
#include "edition/tests/gui/RegionalWorkspaceFixture.h"

#include "core/globals/unitDeploymentKeys.h"
#include "edition/common/formEitFormEdit.h"
#include "edition/common/unitEditionVariant.h"
#include "edition_early/frameEditKV.h"
#include "engine/tests/TemplateFixture.h"
#include "engine/tools/SampleTemplates.h"
#include "platform/rtl/FileIO.h"
#include "platform/xls/Xls.h"
#include "testsupport/Screens.h"
#include "workspace/formVexaEdit.h"

using namespace vexa;
using namespace vexa::korvantest;

namespace {

rtl::TDateTime D(int Year, int Month, int Day) {
    return rtl::EncodeDate(Year, Month, Day);
}

class EditKVFrameTest : public RegionalWorkspaceFixture {
protected:
    void SetUp() override {
        RegionalWorkspaceFixture::SetUp();
        account_ = AddAccount("杭州西溪数码科技有限公司", "330106799812345");
        VexaGlobals->CurrentAccountID = account_;
        auto book = samples::MakeTemplateA();
        vexa::testing::PutString(*book, "控制", "B22", "FORM.SAVETOLOCAL");
        // Two cells of the main page; a page that does not exist; a caption alone.
        vexa::testing::PutString(*book, "控制", "C22", "主表,C5,D7;无此表,C5;主表");
        book->Recalculate();
        workbook_ = xls::SaveXls(*book);
        type_ = AddFormType("TAX_QYSDSND_JMA", "企业所得税年度纳税申报表（A类）", "3");
    }
    void TearDown() override {
        editor_.reset();
        RegionalWorkspaceFixture::TearDown();
    }
    int NewForm(rtl::TDateTime Begin, rtl::TDateTime End) {
        const std::string url = "F" + std::to_string(++files_) + ".vfd";
        std::filesystem::create_directories(VexaFormDataDir(account_));
        rtl::WriteFileAtomically(VexaFormDataDir(account_) + url,
                                 TVFDGenerator(url, FormDataPassphrase()).Encrypt(workbook_));
        const rtl::TDateTime now = D(2024, 3, 1);
        return VexaFormHelper->InsertForm(account_, type_, "2015", "1", user_, now, now, url, Begin,
                                          End, "3");
    }
    TEditKVFrame& Open(int FormID, bool IsNew) {
        editor_ = std::make_unique<TVexaEditForm>();
        editor_->SetFrame(new TEditKVFrame(editor_.get()));
        editor_->FormID = FormID;
        editor_->IsNew = IsNew;
        editor_->ShowForm();
        return static_cast<TEditKVFrame&>(*editor_->Frame);
    }
    std::string Cell(const char* Ref) {
        const TPoint p = CellTextToPoint(Ref);
        return editor_->Frame->Template->Book().GetSheet(0).DisplayText(p.X, p.Y);
    }
    std::string Rows(const std::string& Where = "1 = 1") {
        return Sqlite("SELECT group_concat(CellName || '=' || Value || '@' || DateRanges, ' ') "
                      "FROM (SELECT * FROM FormDataList WHERE " +
                      Where + " ORDER BY CellName)");
    }

    int account_ = -1, type_ = -1, files_ = 0;
    std::string workbook_;
    std::unique_ptr<TVexaEditForm> editor_;
};

TEST_F(EditKVFrameTest, ATwoCellEntryStoredTwiceKeepsOneRowEachForItsPeriodOnly) {
    const int form = NewForm(D(2023, 1, 1), D(2023, 12, 31));
    TEditKVFrame& frame = Open(form, false);
    const std::string file = VexaFormHelper->QueryFormDataPath(account_, form);
    frame.Template->SetCellText(0, "C5", "甲公司");
    frame.Template->SetCellText(0, "D7", "第一次");
    ASSERT_TRUE(frame.DoSave(file));
    frame.Template->SetCellText(0, "D7", "第二次");
    ASSERT_TRUE(frame.DoSave(file));
    EXPECT_EQ(Rows(), "C5=甲公司@2023-01-012023-12-31 D7=第二次@2023-01-012023-12-31")
        << "one row a cell, the latest text; the other entries keep nothing";
    EXPECT_EQ(Sqlite("SELECT DISTINCT FormTypeName || '/' || FormSheetName || '/' || AccountID "
                     "FROM FormDataList"),
              "TAX_QYSDSND_JMA/主表/" + std::to_string(account_));

    // A new form of the same period receives them; one of another period does not.
    Open(NewForm(D(2023, 1, 1), D(2023, 12, 31)), true);
    EXPECT_EQ(Cell("C5"), "甲公司");
    EXPECT_EQ(Cell("D7"), "第二次");
    Open(NewForm(D(2024, 1, 1), D(2024, 12, 31)), true);
    EXPECT_EQ(Cell("C5"), "");
    EXPECT_EQ(Cell("D7"), "");
}

TEST_F(EditKVFrameTest, AFailedSaveKeepsNoCells) {
    TEditKVFrame& frame = Open(NewForm(D(2023, 1, 1), D(2023, 12, 31)), false);
    frame.Template->SetCellText(0, "C5", "甲公司");
    EXPECT_ANY_THROW(frame.DoSave((root_ / "no-such-folder" / "F.vfd").string()));
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM FormDataList"), "0");
}

TEST_F(EditKVFrameTest, TheEarlierEditorWindowItselfKeepsNoCells) {
    UseEdition(EarlierEdition);
    const int form = NewForm(D(2023, 1, 1), D(2023, 12, 31));
    TEitFormEditForm window;
    window.AccountID = account_;
    window.EditForm = new TVexaEditForm(&window);
    window.EditForm->SetFrame(new TVexaEditFrame(window.EditForm));
    window.FormID = form;
    window.resize(1000, 640);
    window.ShowForm();
    window.EditForm->Frame->Template->SetCellText(0, "C5", "甲公司");
    window.EditForm->Frame->SetIsModified(true);
    EXPECT_TRUE(window.EditForm->SaveWorkbook(true));
    testsupport::SaveScreen(window, "TEitFormEditForm_earlier");
    UseEdition(LaterEdition);
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM FormDataList"), "0")
        << "the earlier build keeps cells only through its editor frame";
}

TEST(EditKVFrameRules, ThePeriodKeyIsBothDaysWithoutASeparator) {
    EXPECT_EQ(KeptCellPeriod(D(2023, 1, 1), D(2023, 3, 31)), "2023-01-012023-03-31");
}

} // namespace
