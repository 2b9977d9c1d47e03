/*
 * Chooses the account the user works under and stores its ID in VexaGlobals. SwitchAccount is the
 * entry point: it offers to create an account when there is none, loads the list, and then either
 * settles the choice without showing the dialog or lets the user pick. The combo box reads the
 * shared query AccountDM->qUserAccount, so the query has to be prepared and the model refreshed
 * before rows are used. When the configuration asks for a certificate check, an account is
 * accepted only if the signer matches its login name.
 */
#include "workspace/dlgSwitchAccount.h"

#include "core/database/dmAccount.h"
#include "core/domain/unitVexaAccount.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/DataSetModel.h"
#include "shell/unitShellUI.h"
#include "workspace/formAccountManager.h"
#include "workspace/unitVexaPrincipal.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace vexa {

// A QPointer turns null by itself when the dialog is destroyed, so it does not dangle.
QPointer<TSwitchAccountDialog> SwitchAccountDialog;

TSwitchAccountDialog::TSwitchAccountDialog(QWidget* Owner) : TVexaCustomDialog(Owner) {
    setWindowTitle(QStringLiteral("选择企业帐号"));
    lstAccount = new QComboBox(DialogClient());
    lstAccount->setObjectName(QStringLiteral("lstAccount"));
    lstAccountModel = new qtui::TDataSetModel(this);
    lstAccountModel->SetColumns(
        {{"ID", "ID"}, {"TaxpayerLoginName", "纳税编码"}, {"FullName", "全称"}});
    lstAccountModel->SetDataSet(&AccountDM->qUserAccount);
    auto* list = new QTreeView(lstAccount);
    list->setRootIsDecorated(false);
    list->setHeaderHidden(false);
    lstAccount->setModel(lstAccountModel);
    lstAccount->setView(list);
    // The closed box shows the full name; the popup list shows all three columns.
    lstAccount->setModelColumn(2);
    list->setColumnWidth(0, 30);
    list->setColumnWidth(1, 60);
    list->setColumnWidth(2, 250);
    list->setMinimumWidth(360);
    lstAccount->setMinimumWidth(330);
    btnAccountManage = new QPushButton(QStringLiteral("帐号管理"), DialogClient());
    btnAccountManage->setObjectName(QStringLiteral("btnAccountManage"));
    btnAccountManage->setVisible(false);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("企业帐号"), lstAccount);
    auto* layout = new QVBoxLayout(DialogClient());
    layout->setContentsMargins(16, 24, 16, 16);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(btnAccountManage, 0, Qt::AlignLeft);
    SetClientSize(521, 160);

    connect(lstAccount, &QComboBox::currentIndexChanged, this,
            [this] { RunUIHandler([this] { ChoiceChanged(); }, this); });
    connect(btnAccountManage, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnAccountManageClick(); }, this); });
}

// Selects the current account's row, else the first one, or none for an empty list. With IDs 4, 7,
// 9 and current account 7, row 1 is chosen; with current account 5, row 0.
int TSwitchAccountDialog::LoadAccounts() {
    const int count = VexaAccountHelper->PrepareUserAccountLookup(VexaGlobals->CurrentUserID);
    lstAccountModel->Refresh();
    int chosen = count > 0 ? 0 : -1;
    for (int row = 0; row < count; ++row)
        if (dataset::ValueToInt32(lstAccountModel->Value(row, "ID")) ==
            VexaGlobals->CurrentAccountID)
            chosen = row;
    lstAccount->setCurrentIndex(chosen);
    // Called directly because currentIndexChanged is not emitted when the index stays the same,
    // although the account in that row may be a different one.
    ChoiceChanged();
    return count;
}

int TSwitchAccountDialog::ChosenAccountID() const {
    const int row = lstAccount->currentIndex();
    return row < 0 ? -1 : dataset::ValueToInt32(lstAccountModel->Value(row, "ID"));
}

std::string TSwitchAccountDialog::ChosenLoginName() const {
    const int row = lstAccount->currentIndex();
    return row < 0 ? std::string()
                   : dataset::ValueToString(lstAccountModel->Value(row, "TaxpayerLoginName"));
}

// Keeps the dialog's own AccountID and the global one in step.
void TSwitchAccountDialog::SetCurrentAccount(int ID) {
    AccountID = ID;
    VexaGlobals->CurrentAccountID = ID;
}

// Decides both whether OK is enabled and whether btnOKClick stores the choice. With the
// certificate check on, each change of selection runs it again.
bool TSwitchAccountDialog::CanEnter() {
    if (ChosenAccountID() < 0)
        return false;
    if (VexaSystemConfig->CheckCAOnLogin())
        return VexaPrincipal->CheckSignerDNByLoginName(ChosenLoginName(), false);
    return true;
}

void TSwitchAccountDialog::ChoiceChanged() {
    btnOK->setEnabled(CanEnter());
}

void TSwitchAccountDialog::btnOKClick() {
    TVexaCustomDialog::btnOKClick();
    if (CanEnter())
        SetCurrentAccount(ChosenAccountID());
}

// Reuses the global account manager window if it exists; otherwise makes it and hands it to this
// dialog.
TAccountManagerForm* TSwitchAccountDialog::Manager() {
    if (AccountManagerForm == nullptr) {
        AccountManagerForm = new TAccountManagerForm;
        GiveToOwner(AccountManagerForm, this);
    }
    return AccountManagerForm;
}

void TSwitchAccountDialog::btnAccountManageClick() {
    Manager()->ShowModal();
    LoadAccounts();
}

// True means an account has been chosen. Declining to create one falls through to the second
// count, which is still zero and ends with false. After a successful creation the list is
// reloaded, and a single account is taken without showing the dialog.
bool TSwitchAccountDialog::SwitchAccount() {
    int count = VexaAccountHelper->PrepareUserAccountLookup(VexaGlobals->CurrentUserID);
    if (count <= 0 &&
        ApplicationMessageBox("您还没有任何企业帐号信息，现在需要新增一个吗？", "用户登录",
                              MB_YESNO | MB_ICONINFORMATION, this) == IDYES) {
        Manager()->SetIsNewAccount(true);
        if (Manager()->ShowModal() != mrOk)
            return false;
    }
    count = LoadAccounts();
    if (count <= 0)
        return false;
    if (VexaSystemConfig->SingleAccount() || count < 2)
        return GetSignerForSingleAccount();
    return ShowModal() == mrOk && VexaGlobals->CurrentAccountID > 0;
}

// Without the certificate check the first row is taken, even when the SingleAccount setting
// applies to a list of several. With it, the certificate determines the account.
bool TSwitchAccountDialog::GetSignerForSingleAccount() {
    if (!VexaSystemConfig->CheckCAOnLogin()) {
        lstAccount->setCurrentIndex(0);
        SetCurrentAccount(ChosenAccountID());
        return AccountID > 0;
    }
    // Repeats until a certificate fits an account, no signer is obtained, or the user declines to
    // retry.
    for (;;) {
        if (VexaPrincipal->TryGetSignerDN("").empty())
            return false;
        if (CALinkAccount())
            return true;
        if (ApplicationMessageBox("您选择的证书与您的企业帐号不符，点击＂重试＂重新选择证书或取消",
                                  "选择证书", MB_RETRYCANCEL | MB_ICONERROR, this) != IDRETRY)
            return false;
    }
}

// The first row whose login name matches the signer wins and becomes the current account. Without
// a match, both the selection and the current account stay unchanged.
bool TSwitchAccountDialog::CALinkAccount() {
    for (int row = 0; row < lstAccount->count(); ++row) {
        const std::string login =
            dataset::ValueToString(lstAccountModel->Value(row, "TaxpayerLoginName"));
        if (VexaPrincipal->CheckSignerDNByLoginName(login, false)) {
            lstAccount->setCurrentIndex(row);
            SetCurrentAccount(ChosenAccountID());
            return true;
        }
    }
    return false;
}

} // namespace vexa
