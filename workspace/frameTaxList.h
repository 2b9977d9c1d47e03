// The form list whose new forms first get their initial data from the bureau's form-init data
// service: the wizard completes only when the service answered.
#pragma once

#include "workspace/frameList.h"

#include <memory>
#include <string>

namespace vexa {

class TVexaCommonXmlBean;

class TTaxListFrame : public TVexaListFrame {
    Q_OBJECT
public:
    using TVexaListFrame::TVexaListFrame;

    // The decoded initial data of the last request.
    std::string InitData;

    // The wizard completes only when DoInitData succeeds.
    bool CheckWizardInput(TVexaWizrdForm* Wizard) override;
    // The inherited frame with the initial data of the last request, which a new form imports
    // after loading.
    TVexaEditFrame* GetEditFrame() override;
    // The init-data request of the wizard's form type, account and period.
    std::unique_ptr<TVexaCommonXmlBean> GetIniDataXmlBean(TWizardNewForm& Wizard);
    // Asks the service for the new form's initial data (the progress window shows meanwhile);
    // true when it gave them, or when the user goes on after its question.
    bool DoInitData(TVexaWizrdForm* Wizard);
};

} // namespace vexa
