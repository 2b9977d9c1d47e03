// The regional editor over real forms of an annual return's template: an account of the user,
// the annual return as form type 1, forms never saved with their data files, and the editor
// window over one of them.
#pragma once

#include "RegionalWorkspaceFixture.h"

#include "core/globals/unitDeploymentKeys.h"
#include "edition/common/formEitFormEdit.h"
#include "engine/tests/TemplateFixture.h"
#include "engine/tools/SampleTemplates.h"
#include "platform/rtl/FileIO.h"
#include "platform/xls/Xls.h"
#include "workspace/formVexaEdit.h"
#include "workspace/frameEdit.h"

namespace vexa::korvantest {

class EitFormEditFixture : public RegionalWorkspaceFixture {
protected:
    // KeptCells: the template's FORM.SAVETOLOCAL, the cells a form keeps for the next one.
    explicit EitFormEditFixture(std::string KeptCells = "主表,E13|E16")
        : keptCells_(std::move(KeptCells)) {}

    void SetUp() override {
        RegionalWorkspaceFixture::SetUp();
        account_ = AddAccount("杭州西溪数码科技有限公司", "330106799812345");
        VexaGlobals->CurrentAccountID = account_;
        // The annual return is form type 1 of the regional templates.
        auto book = samples::MakeTemplateA();
        vexa::testing::PutString(*book, "控制", "B22", "FORM.SAVETOLOCAL");
        vexa::testing::PutString(*book, "控制", "C22", keptCells_);
        book->Recalculate();
        workbook_ = xls::SaveXls(*book);
        Sql("INSERT INTO FormType (ID, Category, SubCategory, Name, Description, TemplateURL, "
            "Version, Build, BizDateType, PzzlDm, FtConfig, SortID) VALUES (1, 'TAX', 'QYSDSND', "
            "'TAX_QYSDSND_JMA', '企业所得税年度纳税申报表（A类）', 'TAX_QYSDSND_JMA.xls', '2015', "
            "'1', '3', '', '1', 1)");
    }
    void TearDown() override {
        editor_.reset();
        RegionalWorkspaceFixture::TearDown();
    }
    // An annual return never saved (created and modified at the same moment) with the
    // template's bytes, of a year or of a period.
    int NewForm(int Year) {
        return NewForm(rtl::EncodeDate(Year, 1, 1), rtl::EncodeDate(Year, 12, 31));
    }
    int NewForm(rtl::TDateTime Begin, rtl::TDateTime End) { return NewForm(1, Begin, End); }
    // A form of another type.
    int NewForm(int Type, rtl::TDateTime Begin, rtl::TDateTime End) {
        return NewForm(Type, Begin, End, workbook_);
    }
    // The same with another template's bytes.
    int NewForm(int Type, rtl::TDateTime Begin, rtl::TDateTime End, const std::string& Workbook) {
        const std::string url = "F" + std::to_string(++files_) + ".vfd";
        std::filesystem::create_directories(VexaFormDataDir(account_));
        rtl::WriteFileAtomically(VexaFormDataDir(account_) + url,
                                 TVFDGenerator(url, FormDataPassphrase()).Encrypt(Workbook));
        const rtl::TDateTime now = rtl::EncodeDate(2024, 3, 1);
        return VexaFormHelper->InsertForm(account_, Type, "2015", "1", user_, now, now, url, Begin,
                                          End, "3");
    }
    TEitFormEditForm& Editor(int FormID) {
        editor_ = std::make_unique<TEitFormEditForm>();
        editor_->AccountID = account_;
        editor_->EditForm = new TVexaEditForm(editor_.get());
        editor_->EditForm->SetFrame(new TVexaEditFrame(editor_->EditForm));
        editor_->FormID = FormID;
        editor_->resize(1000, 640);
        editor_->ShowForm();
        return *editor_;
    }
    std::string Cell(const char* Ref) {
        const TPoint p = CellTextToPoint(Ref);
        return editor_->EditForm->Frame->Template->Book().GetSheet(0).RawText(p.X, p.Y);
    }
    std::string Modified(int FormID) {
        return Sqlite("SELECT ModifiedDate FROM Form WHERE ID = " + std::to_string(FormID));
    }

    std::string keptCells_;
    int account_ = -1, files_ = 0;
    std::string workbook_; // the annual return's template
    std::unique_ptr<TEitFormEditForm> editor_;
};

} // namespace vexa::korvantest
