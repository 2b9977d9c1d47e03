// The form properties over an open form: the business properties the template takes from the
// account, shown in the account's property grid with the form's values, written into the
// workbook, stored as the account's properties or read back from them; and the edit window's
// "设置", which reloads the form after a change. Rendered into build/screens/.
#include "EditorFixture.h"
#include "WorkspaceFixture.h"

#include "testsupport/Screens.h"
#include "workspace/formFormProperties.h"
#include "workspace/formVexaEdit.h"
#include "workspace/frameAccountProp.h"

#include <QAction>
#include <QPushButton>
#include <QTimer>

using namespace vexa;
using namespace vexa::editortest;
using qtui::TPropertyGrid;

namespace {

// Adds a business property that takes its value from the account's property Name
// ("TAX.INFO.NSRMC"), set only when the form is made, with Value on the sheet.
void AddAccountProperty(sheet::TWorkbook& book, const std::string& name, const std::string& value) {
    // AddControlRow grows the named range by the new row, so repeated calls append in call order
    // and every row stays inside the range.
    AddControlRow(book, "CR_BIZ_PROPERTY", name, value, "3", "0");
}

// Most tests put the dialog over the template of frame_, so they call Open first and Dialog after
// it. The last test uses a whole edit window with its own frame instead.
class FormProperties : public EditorFixture {
protected:
    // The base comes first, since it makes the database and the account that the rest writes to.
    // The property definitions and the form type's subcategory must be in place before a dialog
    // loads its grid.
    void SetUp() override {
        EditorFixture::SetUp();
        // The package registers the income-tax property grid that every window makes by name.
        classreg::TPackageLoader::Instance().LoadPackage(
            "vexa_tax", std::string(std::getenv("VEXA_STAGE_DIR")) + "/bin/");
        dm_->dbMain.ExecuteScript(worktest::PropertyDefinitions);
        // The same subcategory that Dialog passes on, and the middle part of the name
        // TAX.QYSDSND.XWQY.
        dm_->Execute("UPDATE FormType SET SubCategory = 'QYSDSND' WHERE Name = 'SAMPLE_A'");
        // Deliberately different from the name put into the form below, so that a test can tell
        // from the text whether a value came from the account or from the form.
        VexaAccountHelper->SaveAccountProp(accountID_, "TAX", "INFO", "NSRMC", "北京华信（账户）");
        formID_ = NewQuarterForm([](sheet::TWorkbook& book) {
            AddAccountProperty(book, "TAX.INFO.NSRMC", "北京华信会计服务有限公司");
            AddAccountProperty(book, "TAX.INFO.SCJYDZ", "北京市朝阳区建国路88号");
            AddAccountProperty(book, "TAX.QYSDSND.XWQY", "0");
        });
    }
    // Window and dialog go before the package, because their property grid is made from a class
    // the package registers and its code must still be loaded when the grid is destroyed. The
    // dialog also points into the template of frame_, which the base teardown frees.
    void TearDown() override {
        window_.reset();
        dialog_.reset();
        classreg::TPackageLoader::Instance().UnloadPackage("vexa_tax");
        EditorFixture::TearDown();
    }

    // The dialog over the open form, as the edit window hands it over, filled as on show.
    TFormPropertiesForm& Dialog(bool editable = true) {
        // Destroys the dialog of an earlier call, so references and rows taken from that one are
        // no longer valid.
        dialog_ = std::make_unique<TFormPropertiesForm>();
        dialog_->AccountID = accountID_;
        // Borrowed, not owned: frame_ must be loaded by now and must outlive the dialog.
        dialog_->Template = frame_->Template.get();
        dialog_->Category = "TAX";
        dialog_->SubCategory = "QYSDSND";
        dialog_->Editable = editable;
        // Called by hand because the dialog is never shown here, so the filling that goes with
        // showing has to be asked for.
        dialog_->LoadProperties(true);
        return *dialog_;
    }
    // Rows are named with underscores where the property has dots: TAX.INFO.NSRMC is the row
    // TAX_INFO_NSRMC. Gives null for a property without a row.
    QTreeWidgetItem* Row(const std::string& name) {
        return dialog_->PropGrid->vgProps->RowByName(QString::fromStdString(name));
    }
    // Column 1 is the value. The row must exist, as the result of Row is used without a check.
    std::string Shown(const std::string& name) { return Row(name)->text(1).toStdString(); }
    // Reads the database directly, past the dialog and its template, so it shows what was really
    // stored.
    std::string StoredName() {
        return Sqlite("SELECT Value FROM AccountProp WHERE AccountID = " +
                      std::to_string(accountID_) + " AND Name = 'NSRMC'");
    }
    // Empty when no box has been shown yet, since back() on an empty list is undefined.
    std::string LastBox() const { return boxes_.Shown.empty() ? "" : boxes_.Shown.back().Text; }

    int formID_ = -1;
    std::unique_ptr<TFormPropertiesForm> dialog_;
    std::unique_ptr<TVexaEditForm> window_;
};

// The form was made with 北京华信会计服务有限公司 while the account holds 北京华信（账户）, so the first value shown
// proves that the grid reads the form.
TEST_F(FormProperties, TheGridShowsTheFormsPropertiesWithTheFormsValues) {
    Open(formID_);
    TFormPropertiesForm& dialog = Dialog();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("报表设置"));
    EXPECT_EQ(Shown("TAX_INFO_NSRMC"), "北京华信会计服务有限公司");
    EXPECT_EQ(Shown("TAX_INFO_SCJYDZ"), "北京市朝阳区建国路88号");
    EXPECT_EQ(Row("TAX_INFO_NSRSBH"), nullptr) << "a property the form does not use has no row";
    EXPECT_FALSE(TPropertyGrid::IsReadOnly(Row("TAX_INFO_NSRMC")));
    EXPECT_TRUE(TPropertyGrid::IsReadOnly(Row("TAX_INFO_SCJYDZ")))
        << "a property the form may not change stays read-only";
    UseClientSkin();
    testsupport::SaveScreen(dialog, QStringLiteral("TFormPropertiesForm"));

    // A submitted form shows every row read-only.
    Dialog(false);
    // This row was editable in the dialog before, so the read-only state comes from Editable being
    // false.
    EXPECT_TRUE(TPropertyGrid::IsReadOnly(Row("TAX_INFO_NSRMC")));
    EXPECT_TRUE(TPropertyGrid::IsReadOnly(Row("TAX_QYSDSND_XWQY")));
}

// Saves twice, first untouched and then with a new name. Both report success, but the result
// differs: mrCancel tells the caller to leave the form alone, mrYes to reload it.
TEST_F(FormProperties, SavingIntoTheFormSaysWhetherTheFormReloads) {
    TVexaEditFrame& frame = Open(formID_);
    TFormPropertiesForm& dialog = Dialog();
    dialog.btnSaveClick();
    EXPECT_EQ(LastBox(), "已成功保存报表初始设置。");
    EXPECT_EQ(boxes_.Shown.back().Caption, "报表属性");
    EXPECT_EQ(dialog.result(), mrCancel) << "nothing changed: the form is not reloaded";
    EXPECT_FALSE(frame.IsModified());

    dialog.PropGrid->vgProps->EditValue(Row("TAX_INFO_NSRMC"), QStringLiteral("北京华信新名称"));
    dialog.btnSaveClick();
    EXPECT_EQ(LastBox(), "已成功保存报表初始设置，系统将重新加载报表。");
    EXPECT_EQ(dialog.result(), mrYes);
    // Saving writes into the workbook in memory, which is why the frame counts as modified
    // afterwards.
    EXPECT_EQ(frame.Template->GetBPValue("TAX.INFO.NSRMC"), "北京华信新名称");
    EXPECT_TRUE(frame.IsModified());
    EXPECT_EQ(StoredName(), "北京华信（账户）") << "the account keeps its own value";
}

TEST_F(FormProperties, ARequiredValueLeftEmptyKeepsTheDialogOpen) {
    Open(formID_);
    TFormPropertiesForm& dialog = Dialog();
    // Sets a known result, so that the check at the end shows the failed save left it alone.
    dialog.setResult(mrNone);
    dialog.PropGrid->vgProps->EditValue(Row("TAX_INFO_NSRMC"), QString());
    dialog.btnSaveClick();
    // Guards the index below: size() is unsigned, so with a single box 1 - 2 would wrap round to a
    // huge number.
    ASSERT_GE(boxes_.Shown.size(), 2u);
    // Two boxes come in order, the hint about the required fields and then the failure, so the
    // hint is the last but one.
    EXPECT_EQ(boxes_.Shown[boxes_.Shown.size() - 2].Text,
              "显示为红色的输入框为必填项，请填写后再保存。");
    EXPECT_EQ(LastBox(), "保存报表初始设置失败！");
    EXPECT_EQ(dialog.result(), mrNone) << "the user's values stay to be mended";
}

// Reading from the account changes the grid, and storing to the account writes the grid to
// AccountProp. Neither touches the form's template, which takes over values on btnSave.
TEST_F(FormProperties, TheAccountsValuesAreReadAndStored) {
    Open(formID_);
    TFormPropertiesForm& dialog = Dialog();
    dialog.btnGetFromAccountClick();
    EXPECT_EQ(LastBox(), "已成功读取企业初始数据。");
    EXPECT_EQ(Shown("TAX_INFO_NSRMC"), "北京华信（账户）");

    // A third name, unlike both the account's and the form's, so that the stored value can only
    // have come from this edit.
    dialog.PropGrid->vgProps->EditValue(Row("TAX_INFO_NSRMC"), QStringLiteral("北京华信改名"));
    dialog.btnSaveToAccountClick();
    EXPECT_EQ(LastBox(), "已成功保存到企业初始数据。");
    EXPECT_EQ(StoredName(), "北京华信改名");
    EXPECT_EQ(frame_->Template->GetBPValue("TAX.INFO.NSRMC"), "北京华信会计服务有限公司")
        << "the form keeps its own value";
}

TEST_F(FormProperties, TheEditWindowReloadsTheFormAfterAChange) {
    window_ = std::make_unique<TVexaEditForm>();
    window_->setWindowState(Qt::WindowNoState);
    window_->resize(1100, 720);
    window_->SetFrame(new TVexaEditFrame());
    window_->FormID = formID_;
    window_->ShowForm();
    int reloads = 0;
    // Counts the requests and reloads nothing itself.
    window_->OnFormReload = [&](QObject*) { ++reloads; };

    // Queued before the action is triggered, because the dialog is modal and trigger() does not
    // return until it closes. The lambda then finds it as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TFormPropertiesForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->PropGrid->vgProps->EditValue(
            dialog->PropGrid->vgProps->RowByName(QStringLiteral("TAX_INFO_NSRMC")),
            QStringLiteral("北京华信新名称"));
        // The real button is clicked, so the dialog closes with the result that asks for a reload.
        // The message box on the way is answered by the fixture's recorder.
        dialog->btnSave->click();
    });
    window_->dxBarButtonSetting->trigger();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(window_->Frame->Template->GetBPValue("TAX.INFO.NSRMC"), "北京华信新名称")
        << "saved before the reload";
    // Saving in the dialog alone leaves the frame modified, as the earlier test shows. Here the
    // window has also saved the form, so the flag is clear again.
    EXPECT_FALSE(window_->Frame->IsModified());

    // Closing without a change does not reload.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TFormPropertiesForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->btnCancel->click();
    });
    window_->dxBarButtonSetting->trigger();
    // Still the one reload from the first round, as the cancelled dialog added none.
    EXPECT_EQ(reloads, 1);
}

} // namespace
