/*
 * Shows the current user's profile in a fixed set of grid rows and saves the editable ones. A save
 * goes through validation, then the online service for a registered user, then the local record,
 * and the first step that fails ends it. The profile is read afresh for each load and save, so the
 * grid holds the only copy of unsaved edits. The password button opens one dialog that is shared
 * by all pages of this class.
 */
#include "modules/frameSystemUser.h"

#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/windows/unitSystemFramesHost.h"
#include "core/windows/unitVexaCommon.h"
#include "modules/dlgChangePassword.h"
#include "modules/unitSystemPageLayout.h"
#include "platform/qtui/PropertyGrid.h"
#include "platform/qtui/QtText.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexa {

namespace {
const char* const SaveCaption = "用户信息保存";

// The row's text; empty while null.
std::string Text(const QTreeWidgetItem* Row) {
    return qtui::TPropertyGrid::Value(Row).toString().toStdString();
}

// QPointer turns null when the dialog is destroyed, so ChangePasswordDialog then makes a new one
// instead of using a dangling pointer.
QPointer<TChangePasswordDialog>& DialogInstance() {
    static QPointer<TChangePasswordDialog> dialog;
    return dialog;
}
} // namespace

TSystemUserFrame::TSystemUserFrame(QWidget* Owner) : TVexaCustomFrame(Owner) {
    QGroupBox* profile =
        AddTextGroup(pnlClient, "用户资料", "请在下表中编辑您的用户资料，带“*”号的为必填项。");
    cxvgUserProfile = AddGroupGrid(profile, "cxvgUserProfile", 127);

    qtui::TPropertyGrid& grid = *cxvgUserProfile;
    QTreeWidgetItem* company = grid.AddCategory(nullptr, "catCompany", "企业信息");
    rowCompany = grid.AddEditorRow(company, "rowCompany", "公司名称");
    rowTaxNO = grid.AddEditorRow(company, "rowTaxNO", "纳税人识别号");
    QTreeWidgetItem* personal = grid.AddCategory(nullptr, "catPersonal", "个人信息");
    rowName = grid.AddEditorRow(personal, "rowName", "姓名(*)");
    rowEmail = grid.AddEditorRow(personal, "rowEmail", "电子邮箱(*)");
    rowServiceNo = grid.AddEditorRow(personal, "rowServiceNo", "维克号");
    rowMobile = grid.AddEditorRow(personal, "rowMobile", "手机号码");
    rowWorkPhone = grid.AddEditorRow(personal, "rowWorkPhone", "固定电话");
    rowAddress = grid.AddEditorRow(personal, "rowAddress", "联系地址");
    // These rows are hidden at once and no member keeps them, so loading and saving pass them by.
    for (auto [name, caption] : {std::pair{"rowFax", "传真"},
                                 {"rowPostCode", "邮编"},
                                 {"rowRegion", "区域"},
                                 {"rowRegion2", "区域"},
                                 {"rowIndustry", "行业"}})
        grid.AddEditorRow(personal, name, caption)->setHidden(true);
    // SaveProfile does not read these rows back, so letting the user edit them would have no
    // effect.
    for (QTreeWidgetItem* row : {rowCompany, rowTaxNO, rowServiceNo})
        qtui::TPropertyGrid::SetReadOnly(row, true);
    // The row is hidden but still filled: LoadProfile puts the user name into it.
    rowServiceNo->setHidden(true);
    grid.expandAll();

    QGroupBox* password =
        AddTextGroup(pnlClient, "修改密码", "点击右边的按钮来修改您的服务号码的登录密码。");
    btnChangePassword = new QPushButton("修改密码", password);
    AddButtonRow(GroupLayout(password), {btnChangePassword});
    btnApply = new QPushButton("保存", pnlClient);
    btnReset = new QPushButton("重置", pnlClient);
    auto* page = static_cast<QVBoxLayout*>(pnlClient->layout());
    AddButtonRow(page, {btnApply, btnReset});
    // Index 0 is the profile group, which takes the spare height so that the grid grows with the
    // page.
    page->setStretch(0, 1);

    connect(btnApply, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnApplyClick(); }, this); });
    connect(btnReset, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnResetClick(); }, this); });
    connect(btnChangePassword, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnChangePasswordClick(); }, this); });
}

void TSystemUserFrame::SetActive(bool Value) {
    TVexaCustomFrame::SetActive(Value);
    // Runs for either Value, so edits not saved are replaced by the stored profile on deactivation
    // too.
    LoadProfile();
}

void TSystemUserFrame::LoadProfile() {
    const std::unique_ptr<TVexaUserProfile> profile =
        VexaUserHelper->GetUserProfile(VexaGlobals->CurrentUserID);
    // Without a profile the grid keeps what it shows.
    if (!profile)
        return;
    // The table points into the profile's own strings, so it is valid only while the profile
    // lives, here to the end of the method.
    const std::pair<QTreeWidgetItem*, const std::string*> rows[] = {
        {rowCompany, &profile->company},    {rowTaxNO, &profile->taxNO},
        {rowServiceNo, &profile->userName}, {rowName, &profile->name},
        {rowEmail, &profile->email},        {rowWorkPhone, &profile->workPhone},
        {rowMobile, &profile->mobile},      {rowAddress, &profile->address}};
    for (const auto& [row, value] : rows)
        cxvgUserProfile->SetValue(row, qtui::QText(*value));
}

// Has to follow the failed check directly, because it shows the helper's current ErrorMessage and
// a further check could replace it. Its false lets SaveProfile report and leave in one statement.
bool TSystemUserFrame::Refuse() {
    PageBox(SaveCaption, VexaUserHelper->ErrorMessage, MB_OK | MB_ICONWARNING, this);
    return false;
}

bool TSystemUserFrame::SaveProfile() {
    // Starts from the stored record and replaces only name, email, mobile, work phone and address.
    // Company, tax number and the other fields go back as they were read.
    std::unique_ptr<TVexaUserProfile> profile =
        VexaUserHelper->GetUserProfile(VexaGlobals->CurrentUserID);
    if (!profile)
        return false;
    profile->name = Text(rowName);
    if (!VexaUserHelper->NameValid(profile->name))
        return Refuse();
    profile->email = Text(rowEmail);
    if (!VexaUserHelper->EmailValid(profile->email))
        return Refuse();
    profile->mobile = Text(rowMobile);
    // The mobile number is optional: an empty one passes unchecked, anything else must satisfy
    // MobileValid. Work phone and address are taken as typed.
    if (!profile->mobile.empty() && !VexaUserHelper->MobileValid(profile->mobile))
        return Refuse();
    profile->workPhone = Text(rowWorkPhone);
    profile->address = Text(rowAddress);
    // The service comes before the local record, so a change it refuses leaves the local profile
    // as it was and the two do not drift apart.
    if (!SaveUserInServer(*profile))
        return false;
    VexaUserHelper->UpdateUserProfile(VexaGlobals->CurrentUserID, *profile);
    return true;
}

bool TSystemUserFrame::SaveUserInServer(TVexaUserProfile& Profile) {
    // A user not registered on the service has nothing to change there; true lets the local save
    // go on.
    if (!Profile.RegInServ)
        return true;
    const TSystemFramesHost& host = SystemFramesHost();
    // Without a ModifyUser hook the reply is null, so ReplySucceeded and ReplyMessage must accept
    // a null reply.
    const std::unique_ptr<TVexaCommonXmlBean> reply =
        host.ModifyUser ? host.ModifyUser(Profile) : nullptr;
    if (ReplySucceeded(reply.get()))
        return true;
    PageBox("修改用户信息出错", ReplyMessage(reply.get(), "修改用户信息错误!"),
            MB_OK | MB_ICONERROR, this);
    // Once the message is closed, the keyboard is back in the grid with the edits still there for
    // another try.
    cxvgUserProfile->setFocus();
    return false;
}

void TSystemUserFrame::btnApplyClick() {
    // Nothing is added on false, since a failed check or a service error has already shown its own
    // message.
    if (SaveProfile())
        PageBox(SaveCaption, "用户信息保存成功。", MB_OK | MB_ICONINFORMATION, this);
}

void TSystemUserFrame::btnResetClick() {
    if (PageBox(SaveCaption, "放弃所有未保存的修改？", MB_YESNO | MB_ICONWARNING, this) != IDYES)
        return;
    // Reads the stored profile again, which overwrites the edits in the rows.
    LoadProfile();
    PageBox(SaveCaption, "用户信息已恢复为上次保存的状态。", MB_OK | MB_ICONINFORMATION, this);
}

TChangePasswordDialog* TSystemUserFrame::ChangePasswordDialog() {
    QPointer<TChangePasswordDialog>& dialog = DialogInstance();
    if (!dialog) {
        // Made without a parent widget, so that closing this page does not delete a dialog other
        // pages share; OwnByApplication settles its lifetime instead.
        dialog = new TChangePasswordDialog;
        OwnByApplication(dialog);
    }
    return dialog;
}

void TSystemUserFrame::btnChangePasswordClick() {
    ChangePasswordDialog()->ShowModal();
}

} // namespace vexa
