// The taxpayer's side of the bureau services: the authentication of a taxpayer login, the
// download of the taxpayer's account, and storing a downloaded account with its local user.
#pragma once

#include "core/service/unitVexaCommonXmlBean.h"
#include "core/xml/XXmlDom.h"

#include <memory>
#include <string>

namespace vexa {

class TVexaUserProfile;

class TVexaTaxAccountHelper {
public:
    // The account of the last successful download (body/TAX/<group>/<element>).
    std::unique_ptr<TXmlDDocument> AccountXml;

    // A request bean of a bureau service: head, handler, action, synchronize.
    static std::unique_ptr<TVexaCommonXmlBean> CreateXMLBeanAccount(const std::string& Handler,
                                                                    const std::string& Action);
    // The authentication of a taxpayer login (any thread): true only for a reply with the
    // code "0"; else false with the reply's message in Msg ("" without a reply).
    bool LoginNetTax(const std::string& LoginName, const std::string& Password, std::string& Msg,
                     const std::string& UserType);
    // The download of the taxpayer's account (any thread): true, with AccountXml, only for a
    // reply with the code "0" that holds a document.
    bool GetAccountInfoFromServer(const std::string& LoginName, const std::string& Password,
                                  const std::string& UserType);
    // The text of body/TAX/<Group>/<Name> of AccountXml; "" when any step is missing.
    std::string GetUserProp(const std::string& Group, const std::string& Name) const;
    // In one transaction: the local user of the profile (the single user replaced, or a new
    // one), the downloaded account with its user type, and their link. The new account's ID;
    // -1 after a rollback.
    int SaveAccountInfo(TVexaUserProfile& Profile, const std::string& LoginName,
                        const std::string& Password, const std::string& UserType);
    // In one transaction: the account updated from the download, with its user type. The
    // account's ID; -1 after a rollback.
    int UpdateAccountInfo(int AccountID, const std::string& LoginName, const std::string& Password,
                          const std::string& UserType);

private:
    // What came back from a bureau service.
    struct TBureauReply {
        bool Answered = false; // a reply bean came back
        std::string Code, Message, Xml;
    };
    // Sends a bureau request on the calling thread.
    TBureauReply Send(const std::string& Handler, const std::string& LoginName,
                      const std::string& Password, const std::string& UserType);
};

// The helper of the tax workspace, alive while the package is loaded.
extern TVexaTaxAccountHelper* VexaTaxAccountHelper;

} // namespace vexa
