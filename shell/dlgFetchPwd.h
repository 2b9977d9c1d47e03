// Password recovery: asks the security service to send a new password to the user's e-mail.
#pragma once

#include "core/service/unitVexaCommonXmlBean.h"
#include "core/windows/dlgVexaCustom.h"

#include <QPointer>

#include <memory>

class QLabel;
class QLineEdit;

namespace vexa {

// Caption "取回密码".
class TFetchPwdDialog : public TVexaCustomDialog {
    Q_OBJECT
public:
    explicit TFetchPwdDialog(QWidget* Owner = nullptr);

    void btnOKClick() override;
    // The last reply of the service (nullptr before the first or without one).
    const TVexaCommonXmlBean* Reply() const { return reply_.get(); }

    QLineEdit* edtmobile;
    QLineEdit* edtEmail;
    QLabel* lblNote;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    std::unique_ptr<TVexaCommonXmlBean> reply_;
};

extern QPointer<TFetchPwdDialog> FetchPwdDialog;
// Shows the dialog modally (made once, with Owner as owner).
int ShowFetchPwdDialog(QWidget* Owner);

} // namespace vexa
