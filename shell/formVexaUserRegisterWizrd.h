// The registration wizard: registers a user with the online security service and obtains a
// service number, either for a new enterprise (a customer with this user as administrator) or
// as a further user of a registered enterprise named by its administrator.
#pragma once

#include "core/domain/unitVexaUser.h"
#include "core/service/unitVexaCommonXmlBean.h"
#include "core/windows/formVexaWizard.h"

#include <QPointer>

#include <memory>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace vexa {

// A region list entry: NAME preceded by one "-" for every CODE character beyond three.
std::string RegionEntryText(const std::string& Code, const std::string& Name);

class TVexaUserRegisterWizrdForm : public TVexaWizrdForm {
    Q_OBJECT
public:
    explicit TVexaUserRegisterWizrdForm(QWidget* Owner = nullptr);

    bool InitWizard() override;
    bool LeavePage(int PageIndex) override;
    bool CompleteWizard() override;

    // Fills the pages for the mode; false (and a close request) when no region list arrives.
    bool FormShow();
    bool getRegion();
    void getIndustryList() {}
    bool BaseInfoValid(const TVexaUserProfile& Profile, const std::string& ConfirmPassword);
    bool UserInfoValid(const TVexaUserProfile& Profile, const std::string& AdminEmail);
    bool CustomerInfoValid(const Customer& Value);
    bool UserRegInServ(TVexaUserProfile& Profile, const std::string& AdminEmail);
    bool ComsterRegInSerV(Customer& Value);
    void RegTypeSeleted(bool AlreadyRegistered);
    void ShowHint(const QString& Text);
    void cbRegClick();
    void cbAlreadyClick();

    // "NewUserReg" or "ExistsUserReg", set by the opener.
    std::string RegisterMode = "NewUserReg";
    int ReplaceUserID = -1;
    std::string LoginName;
    bool RegionLoaded() const { return regionLoaded_; }
    // The new service number after a successful registration.
    const std::string& ServiceNumber() const { return serviceNumber_; }

    QWidget* sheetUserRegProtocol;
    QPlainTextEdit* memoProtocol;
    QWidget* sheetNsrInfo;
    QCheckBox* cbAlready;
    QLineEdit* edtAdminYNum;
    QLineEdit* edtAdminEmail;
    QComboBox* cmbRegionNsr;
    QLineEdit* edtEName;
    QLineEdit* edtTel;
    QLineEdit* edtTaxNo;
    QCheckBox* cbReg;
    QLineEdit* edtLoginPwsNsr;
    QLineEdit* edtConfirmPwsNsr;
    QLineEdit* edtUserNameNsr;
    QLineEdit* edtMobileNsr;
    QLineEdit* edtEmailNsr;
    QLineEdit* edtPhoneNsr;
    QPlainTextEdit* memoExplanation;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool Fail(const std::string& Message, QWidget* Focus);
    bool Register(const std::string& Action, std::unique_ptr<TVexaCommonXmlBean> Reply,
                  std::string& UserName);
    void ClearInputs();
    void CaptionNextButton();

    bool regionLoaded_ = false;
    std::string serviceNumber_;
};

// The one wizard, owned by the application and made on first use.
extern QPointer<TVexaUserRegisterWizrdForm> VexaUserRegisterWizrdForm;
TVexaUserRegisterWizrdForm* RegisterWizard();

} // namespace vexa
