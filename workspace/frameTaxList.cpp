/*
 * Fetches a new form's initial data before the wizard may complete and hands it to the frame the
 * form opens in. CheckWizardInput runs DoInitData, which sends the bean from GetIniDataXmlBean and
 * leaves the decoded answer in InitData. GetEditFrame assigns that member to the frame, so for a
 * new form the check has to run before the frame is made.
 */
#include "workspace/frameTaxList.h"

#include "core/domain/unitVexaAccount.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaXMLBeanServiceInvoker.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/rtl/DateTime.h"
#include "shell/unitShellUI.h"
#include "workspace/formWizardNewForm.h"
#include "workspace/frameEdit.h"
#include "workspace/unitVexaPrincipal.h"

namespace vexa {

namespace {

constexpr const char* InitDataCaption = "获取初始化数据";

} // namespace

bool TTaxListFrame::CheckWizardInput(TVexaWizrdForm* Wizard) {
    return DoInitData(Wizard);
}

TVexaEditFrame* TTaxListFrame::GetEditFrame() {
    TVexaEditFrame* frame = TVexaListFrame::GetEditFrame();
    frame->InitData = InitData;
    return frame;
}

std::unique_ptr<TVexaCommonXmlBean> TTaxListFrame::GetIniDataXmlBean(TWizardNewForm& Wizard) {
    const int account = VexaGlobals->CurrentAccountID;
    auto bean = std::make_unique<TVexaCommonXmlBean>(true);
    bean->Service->Handler = "Vexa.FormInitDataService";
    bean->Service->Synchronize = true;
    bean->User->LoginName = VexaAccountHelper->QueryAccountTaxPayerLoginName(account);
    bean->User->Password = VexaAccountHelper->QueryAccountTaxPayerPWD(account);
    bean->User->UserType = VexaAccountHelper->GetUserType(account);
    bean->Request->AddSimpleProperty("pzzl_dm", Wizard.PzzlDm);
    bean->Request->AddSimpleProperty("nsrsbh", Wizard.GetAccountProp("NSRSBH"));
    // The period goes out as eight digits a date: 1 January to 31 March 2018 gives 20180101 and
    // 20180331.
    bean->Request->AddSimpleProperty("sssqq", rtl::FormatDateTime("yyyymmdd", Wizard.BizDateBegin));
    bean->Request->AddSimpleProperty("sssqz", rtl::FormatDateTime("yyyymmdd", Wizard.BizDateEnd));
    VexaPrincipal->SignUserInfo(*bean);
    return bean;
}

bool TTaxListFrame::DoInitData(TVexaWizrdForm* Wizard) {
    auto error = [this](const std::string& Text) {
        ApplicationMessageBox(Text, InitDataCaption, MB_OK | MB_ICONERROR, this);
        return false;
    };
    try {
        auto* wizard = dynamic_cast<TWizardNewForm*>(Wizard);
        // The request is built from a TWizardNewForm; another wizard, or null, fails the check
        // without a message.
        if (wizard == nullptr)
            return false;
        TVexaXMLBeanServiceInvoker invoker;
        invoker.SetWebServicesURL(VexaSystemConfig->VexaServiceURLTax());
        invoker.EncryptPsw = VexaSystemConfig->TaxEncryptPsw();
        invoker.IsShowResult = true;
        invoker.InvokeService(*GetIniDataXmlBean(*wizard), true);
        const TVexaCommonXmlBean* reply = invoker.GetResponseXmlBean();
        if (reply == nullptr || reply->Service == nullptr)
            return error(invoker.GetServiceMessage());
        if (reply->Service->ReplyCode != "0")
            return error(reply->Service->ReplyMsg);
        // A reply without a Response reads as empty values, so its resultCode is "" and ends in
        // the error box below.
        auto result = [reply](const char* Name) {
            return reply->Response != nullptr ? reply->Response->GetSimpleProperty(Name)
                                              : std::string();
        };
        const std::string data = result("resultData");
        // Set before resultCode is looked at, so an answer the user accepts after the question has
        // its data too; an empty resultData clears what an earlier request left.
        InitData = data.empty() ? std::string() : OSBase64Decode(data);
        const std::string code = result("resultCode");
        // "0" completes the wizard, "2" puts the service's message to the user as a question, and
        // another code is an error.
        if (code == "0")
            return true;
        if (code != "2")
            return error(result("resultMessage"));
        if (ApplicationMessageBox(result("resultMessage"), InitDataCaption,
                                  MB_YESNO | MB_ICONQUESTION, this) != IDYES)
            return false;
        ProcessMessages();
        return true;
    } catch (const std::exception&) {
        // Standard exceptions from the steps above, the Base64 decoding included, end here as one
        // message, and the wizard does not complete.
        return error("与服务器通讯异常；获取初始化数据失败");
    }
}

} // namespace vexa
