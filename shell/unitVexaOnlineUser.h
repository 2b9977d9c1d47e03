// The client's only way to talk to the online security service about users: login check, user
// information, password recovery and change, user and customer registration, the region list.
// Every operation sends one XML-bean request for the handler "vexa.securityService" through a
// new invoker on the calling thread and returns what the reply holds; no reply gives nullptr
// (or an empty list), never a success.
#pragma once

#include "core/service/unitVexaCommonXmlBean.h"
#include "core/service/unitVexaServiceType.h"

#include <memory>
#include <string>
#include <vector>

namespace vexa {

using TRegionList = std::vector<std::unique_ptr<RegionEntity>>;

class TVexaOnlineUserHelper {
public:
    // A new request bean: handler "vexa.securityService", the action, synchronize true.
    static std::unique_ptr<TVexaCommonXmlBean> CreateXMLBean(const std::string& Action);
    // "true" or "false".
    static std::string BoolanToText(bool Flag);

    std::unique_ptr<TVexaCommonXmlBean> CheckLoginName(const std::string& LoginName);
    std::unique_ptr<TVexaCommonXmlBean> FetchPassword(const std::string& UserEmail,
                                                      const std::string& UserMobile);
    TRegionList getRegion(const std::string& RootRegionId = {});
    // A new service user when the reply's code is "0"; nullptr otherwise.
    std::unique_ptr<VexaUser> GetUserInfo(const std::string& LoginName,
                                          const std::string& EncryptedPassword);
    std::unique_ptr<TVexaCommonXmlBean> LoginCheck(const Principal& User, int LoginType);
    std::unique_ptr<TVexaCommonXmlBean> ModifyPassword(const std::string& LoginName,
                                                       const std::string& EncryptedOld,
                                                       const std::string& EncryptedNew);
    std::unique_ptr<TVexaCommonXmlBean> ModifyUser(const VexaUser& User);
    std::unique_ptr<TVexaCommonXmlBean>
    registerCustomer(const Customer& Value, const VexaExternalUser* ExternalUser = nullptr);
    std::unique_ptr<TVexaCommonXmlBean> registerUser(const VexaUser& User,
                                                     const std::string& AdminUserEmail);

    // Sends the bean and hands over the reply bean of a reply that arrived (nullptr when none).
    // Success tells whether the invoker reported success.
    static std::unique_ptr<TVexaCommonXmlBean> Send(const TVexaCommonXmlBean& Request,
                                                    bool* Success = nullptr);
};

// The helper, alive while the shell is loaded.
extern TVexaOnlineUserHelper* VexaOnlineUserHelper;

// The reply's code ("" without a head); only the exact text "0" is a success.
std::string ReplyCodeOf(const TVexaCommonXmlBean* Reply);

} // namespace vexa
