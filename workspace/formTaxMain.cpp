/*
 * Extends the base main window by rearranging what its constructor has already built: the client
 * splitter moves below a new banner, a text label joins the nickname button, and an account label
 * goes first in the status row. ShowMainForm then swaps the button for the label and fills in both
 * texts. The account commands open dialogs that are made on first use and kept, and afterwards
 * call ShowAccountInfo, because the label does not follow the current account by itself. That
 * account is read from VexaGlobals each time and not stored here.
 */
#include "workspace/formTaxMain.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"
#include "workspace/dlgSwitchAccount.h"
#include "workspace/formAccountManager.h"
#include "workspace/formTaxBackup.h"
#include "workspace/formVexaEdit.h"
#include "workspace/frameList.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>

namespace vexa {

// The pointer becomes null by itself when the window is destroyed, so no destructor has to clear
// it and a window made later can register.
QPointer<TTaxMainForm> TaxMainForm;

namespace {

constexpr int LoginTypeTaxCode = 3;
// AccountManage must use the same number for the filter and for the refresh, or the modules it
// filters would not be the ones it reloads.
constexpr int NoAccountFilter = 7;

QLabel* Banner(const char* Name, QWidget* Parent) {
    auto* banner = new QLabel(Parent);
    banner->setObjectName(QString::fromLatin1(Name));
    banner->setStyleSheet(QStringLiteral(
        "QLabel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(58, 111, 198), "
        "stop:1 rgb(120, 164, 230)); color: white; }"));
    return banner;
}

} // namespace

TTaxMainForm::TTaxMainForm(QWidget* Owner) : TZorlaMainForm(Owner) {
    // The banner above everything, on a top splitter the user may drag.
    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setMinimumHeight(40);
    ImageTaxLog = Banner("ImageTaxLog", pnlTop);
    ImageTaxLog->setFixedWidth(430);
    ImageTaxLog->setText(QStringLiteral("  ") + qtui::QText(VexaSystemConfig->UIMainTitle()));
    QFont title = ImageTaxLog->font();
    title.setPixelSize(22);
    title.setBold(true);
    ImageTaxLog->setFont(title);
    ImageTaxLog1 = Banner("ImageTaxLog1", pnlTop);
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(ImageTaxLog);
    top->addWidget(ImageTaxLog1, 1);
    // The base constructor must have installed a box layout, since the cast does not check it.
    auto* root = static_cast<QBoxLayout*>(layout());
    // Taken out of the root layout first, because the new splitter becomes its parent and fills
    // its place at index 0.
    root->removeWidget(cxsplMain);
    splTop = new QSplitter(Qt::Vertical, this);
    splTop->setObjectName(QStringLiteral("splTop"));
    splTop->setHandleWidth(4);
    splTop->addWidget(pnlTop);
    splTop->addWidget(cxsplMain);
    splTop->setSizes({70, 600});
    // Extra height goes to the client area, so the banner keeps its height when the window grows.
    splTop->setStretchFactor(1, 1);
    root->insertWidget(0, splTop, 1);

    lblNickName = new QLabel(sheetTool);
    lblNickName->setObjectName(QStringLiteral("lblNickName"));
    lblNickName->setVisible(false);
    // The layout that holds the button is nested somewhere in the sheet, so each one is asked;
    // inserting at the button's own index puts the label just before it.
    for (QBoxLayout* names : sheetTool->findChildren<QBoxLayout*>())
        if (names->indexOf(btnNickName) >= 0)
            names->insertWidget(names->indexOf(btnNickName), lblNickName);

    lblAccountInfo = new QLabel(this);
    lblAccountInfo->setObjectName(QStringLiteral("lblAccountInfo"));
    lblAccountInfo->setFrameShape(QFrame::StyledPanel);
    if (auto* status = qobject_cast<QBoxLayout*>(StatusPanels.front()->parentWidget()->layout()))
        status->insertWidget(0, lblAccountInfo);

    // The banner shows in a main window of its own; as the application's first main window the
    // logo panel stands instead.
    const bool second = ApplicationMainForm() != nullptr && ApplicationMainForm() != this;
    pnlTop->setVisible(second);
    pnlLogo->setVisible(!second);

    AddAction("actAccountManage", "备份和恢复数据", "",
              [this] { RunUIHandler([this] { AccountManage(); }, this); });
    AddAction("actAccountSwitch", "企业帐号切换", "",
              [this] { RunUIHandler([this] { actAccountSwitchExecute(); }, this); });
    AddAction("actBackUpManage", "数据备份", "",
              [this] { RunUIHandler([] { TTaxBackupForm::ShowFormTaxBackup(0); }, this); });
    AddAction("actRestoreManage", "数据恢复", "",
              [this] { RunUIHandler([] { TTaxBackupForm::ShowFormTaxBackup(1); }, this); });
    // Only the first window registers; a second one leaves the pointer alone.
    if (TaxMainForm == nullptr)
        TaxMainForm = this;
}

void TTaxMainForm::ShowMainForm() {
    TZorlaMainForm::ShowMainForm();
    lblNickName->setVisible(true);
    btnNickName->setVisible(false);
    std::string name;
    // A tax code login shows the login name of the current account; other logins show the user's
    // profile name, or nothing when there is no profile.
    if (VexaGlobals->LoginType == LoginTypeTaxCode)
        name = VexaAccountHelper->QueryAccountTaxPayerLoginName(VexaGlobals->CurrentAccountID);
    else if (const TVexaUserProfile* profile = VexaUserHelper->GetCurrentUserProfile())
        name = profile->name;
    lblNickName->setText(qtui::QText(name));
    ShowAccountInfo();
}

// A negative id means no account: the text is cleared and the label hidden, so that its frame does
// not stay behind empty.
void TTaxMainForm::ShowAccountInfo() {
    const int account = VexaGlobals->CurrentAccountID;
    lblAccountInfo->setText(
        account < 0
            ? QString()
            : qtui::QText("【" + VexaAccountHelper->QueryAccountFullName(account) + " - " +
                          VexaAccountHelper->QueryAccountTaxPayerLoginName(account) + "】"));
    lblAccountInfo->setVisible(account >= 0);
}

void TTaxMainForm::AccountManage() {
    if (AccountManagerForm == nullptr) {
        AccountManagerForm = new TAccountManagerForm;
        OwnByApplication(AccountManagerForm);
    }
    AccountManagerForm->ShowModal();
    // ShowModal returns once the dialog has closed, so the filter is set from the account id as
    // the dialog left it.
    SetFilter(NoAccountFilter, VexaGlobals->CurrentAccountID <= 0);
    if (AccountManagerForm->AccountsChanged) {
        const std::vector<int> changed{NoAccountFilter};
        RefreshForm(&changed);
    }
    ShowAccountInfo();
}

void TTaxMainForm::actAccountSwitchExecute() {
    if (SwitchAccountDialog == nullptr) {
        SwitchAccountDialog = new TSwitchAccountDialog;
        OwnByApplication(SwitchAccountDialog);
    }
    // Loaded before every showing, because the dialog is kept and would otherwise list the
    // accounts of its last use.
    SwitchAccountDialog->LoadAccounts();
    SwitchAccountDialog->ShowModal();
    ShowAccountInfo();
}

TVexaListFrame* TTaxMainForm::GetListFrameForModule(int, TVexaListFrame* Frame,
                                                    TVexaEditForm* EditForm) {
    if (Frame == nullptr) {
        Frame = new TVexaListFrame(this);
        Frame->hide();
    }
    // A reused frame is pointed at its edit window again as well, so passing null moves it back to
    // the shared one.
    Frame->EditForm = EditForm != nullptr ? EditForm : &SharedApplicationWindow(VexaEditForm);
    Frame->SetParentForm(this);
    return Frame;
}

TVexaEditFrame* TTaxMainForm::GetEditFrameForMudule(const std::string&) {
    return nullptr;
}

} // namespace vexa
