/*
 * Talks to the bureau on behalf of a taxpayer and stores the account it returns. Send builds,
 * signs and posts a request, and both the login check and the account download rest on it. A
 * successful download is kept in AccountXml, which GetUserProp, SaveAccountInfo and
 * UpdateAccountInfo then read, so the download has to come first. The two storing methods do their
 * database work inside InTransaction, so a failure undoes all of it and yields -1.
 */
#include "workspace/unitVexaTaxAccount.h"

#include "core/database/dmVexa.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaXMLBeanServiceInvoker.h"
#include "workspace/unitVexaPrincipal.h"

namespace vexa {

namespace {

TVexaTaxAccountHelper helper;

// Runs Work in one transaction; -1 after a rollback.
template <class TWork> int InTransaction(TWork Work) {
    try {
        // Starting and committing lie inside the try, so their failures also end in -1. When the
        // start itself fails there may be nothing to roll back, hence the test before Rollback.
        VexaDM->StartTransaction(nullptr);
        const int id = Work();
        VexaDM->Commit(true);
        return id;
    } catch (const std::exception&) {
        if (VexaDM->GetInTransaction())
            VexaDM->Rollback();
        return -1;
    }
}

} // namespace

TVexaTaxAccountHelper* VexaTaxAccountHelper = &helper;

std::unique_ptr<TVexaCommonXmlBean>
TVexaTaxAccountHelper::CreateXMLBeanAccount(const std::string& Handler, const std::string& Action) {
    // This calls the function of the same name in TVexaAccountHelper, not itself. That one takes
    // only the action, so the handler is set afterwards.
    std::unique_ptr<TVexaCommonXmlBean> bean = TVexaAccountHelper::CreateXMLBeanAccount(Action);
    bean->Service->Handler = Handler;
    return bean;
}

TVexaTaxAccountHelper::TBureauReply TVexaTaxAccountHelper::Send(const std::string& Handler,
                                                                const std::string& LoginName,
                                                                const std::string& Password,
                                                                const std::string& UserType) {
    std::unique_ptr<TVexaCommonXmlBean> bean = CreateXMLBeanAccount(Handler, "");
    bean->User->LoginName = LoginName;
    bean->User->Password = Password;
    bean->User->UserType = UserType;
    // Signing must follow the assignments above, because the signatures are computed from the
    // bean's login name and password.
    VexaPrincipal->SignUserInfo(*bean);
    // The invoker lives only for this call, so requests share no invoker state. The reply's texts
    // are copied out before it goes away.
    TVexaXMLBeanServiceInvoker invoker;
    invoker.SetWebServicesURL(VexaSystemConfig->VexaServiceURLTax());
    invoker.EncryptPsw = VexaSystemConfig->TaxEncryptPsw();
    invoker.InvokeService(*bean, false);
    TBureauReply reply;
    const TVexaCommonXmlBean* answer = invoker.GetResponseXmlBean();
    // Code, Message and Xml are read only when a service part came back; otherwise they stay empty
    // and Answered is false. Callers test both, so a lost reply is not taken for a success.
    reply.Answered = answer != nullptr && answer->Service != nullptr;
    if (reply.Answered) {
        reply.Code = answer->Service->ReplyCode;
        reply.Message = answer->Service->ReplyMsg;
        reply.Xml = invoker.GetResponseXml();
    }
    return reply;
}

bool TVexaTaxAccountHelper::LoginNetTax(const std::string& LoginName, const std::string& Password,
                                        std::string& Msg, const std::string& UserType) {
    const TBureauReply reply =
        Send("Vexa.TaxpayerAuthenticationService", LoginName, Password, UserType);
    // Msg is overwritten on success too, and becomes empty when no reply came.
    Msg = reply.Message;
    return reply.Answered && reply.Code == "0";
}

bool TVexaTaxAccountHelper::GetAccountInfoFromServer(const std::string& LoginName,
                                                     const std::string& Password,
                                                     const std::string& UserType) {
    const TBureauReply reply = Send("Vexa.TaxpayerAccountService", LoginName, Password, UserType);
    if (!reply.Answered || reply.Code != "0")
        return false;
    // Parses into a separate document and replaces AccountXml only once that has worked. After a
    // false result AccountXml still holds the previous download, if there was one, so callers must
    // look at the result before using it.
    auto document = std::make_unique<TXmlDDocument>();
    try {
        document->LoadXML(reply.Xml);
    } catch (const std::exception&) {
        return false;
    }
    AccountXml = std::move(document);
    return true;
}

std::string TVexaTaxAccountHelper::GetUserProp(const std::string& Group,
                                               const std::string& Name) const {
    if (AccountXml == nullptr)
        return {};
    const TXmlDNode* node = AccountXml->DocumentElement();
    // Goes down one element at a time from the document's root element. The null test at the top
    // of each step covers a missing root or parent, and the one after the loop covers a missing
    // last element.
    for (const std::string& step : {std::string("body"), std::string("TAX"), Group, Name}) {
        if (node == nullptr)
            return {};
        node = node->SelectSingleNode(step);
    }
    return node != nullptr ? node->GetText() : std::string();
}

int TVexaTaxAccountHelper::SaveAccountInfo(TVexaUserProfile& Profile, const std::string& LoginName,
                                           const std::string& Password,
                                           const std::string& UserType) {
    // Without a download it returns -1 before any transaction is opened.
    if (AccountXml == nullptr)
        return -1;
    return InTransaction([&] {
        // In single-user mode a profile that already has an ID keeps it: its related data is
        // deleted, then the profile and password are rewritten. In every other case a user is
        // created and the new ID is written back to the caller's Profile, where the link below
        // needs it.
        if (VexaSystemConfig->SingleUser() && Profile.userId > 0) {
            VexaUserHelper->DeleteUserRelatedInfo(Profile.userId, false);
            VexaUserHelper->UpdateUserProfile(Profile.userId, Profile);
            VexaUserHelper->ChangePassword(Profile.userId, Profile.password, true);
        } else {
            Profile.userId = VexaUserHelper->CreateUser(Profile);
        }
        // The import comes before the remaining steps because it supplies the account ID they use.
        // The lookup is refreshed last, when the new link is already in place.
        const int account = VexaAccountImporter->ImportAccountInfoFromXML(-1, Password, LoginName,
                                                                          *AccountXml, true);
        VexaAccountHelper->SaveAccountProp(account, "TAX", "INFO", "USER_TYPE", UserType);
        VexaAccountHelper->LinkUserAccount(Profile.userId, account);
        VexaAccountHelper->RefreshUserAccountLookup();
        return account;
    });
}

int TVexaTaxAccountHelper::UpdateAccountInfo(int AccountID, const std::string& LoginName,
                                             const std::string& Password,
                                             const std::string& UserType) {
    if (AccountXml == nullptr)
        return -1;
    return InTransaction([&] {
        // Passes the existing ID where SaveAccountInfo passes -1. The local user and the link to
        // the account are not touched. The user type is stored separately because it comes from
        // the caller, not from the download.
        VexaAccountImporter->ImportAccountInfoFromXML(AccountID, Password, LoginName, *AccountXml,
                                                      false);
        VexaAccountHelper->SaveAccountProp(AccountID, "TAX", "INFO", "USER_TYPE", UserType);
        return AccountID;
    });
}

} // namespace vexa
