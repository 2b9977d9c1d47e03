/*
 * Turns calls about users into XML request beans and the replies back into values. An operation
 * takes a bean from CreateXMLBean, fills in its properties and passes it to Send, which invokes
 * the service and returns a reply bean that the caller owns. getRegion and GetUserInfo read that
 * bean into entities of their own; the other operations hand it on, and their callers judge it
 * with ReplyCodeOf. Nothing is remembered between calls, so the operations can be used in any
 * order.
 */
#include "shell/unitVexaOnlineUser.h"

#include "core/service/unitVexaCommonXmlBeanParser.h"
#include "core/service/unitVexaXMLBeanServiceInvoker.h"
#include "platform/rtl/DateTime.h"

namespace vexa {

namespace {

// VexaOnlineUserHelper points at this static object, so callers must not delete it. The class has
// no fields, which lets one instance serve them all.
TVexaOnlineUserHelper helperInstance;

const char* const Handler = "vexa.securityService";

std::string DateText(const std::optional<soap::TXSDateTime>& Date) {
    // A missing date and a date value of 0 both become empty text. The property is still sent
    // then, with nothing in it.
    if (!Date || Date->AsDateTime() == 0)
        return {};
    return rtl::FormatDateTime("yyyy-mm-dd", Date->AsDateTime());
}

// Adds the named properties, in order, to the body item of that name.
void AddItem(TVexaCommonXmlBean& Bean, const std::string& Item,
             std::initializer_list<std::pair<const char*, std::string>> Properties) {
    // The properties are added one by one, so their order in the caller's braces is the order in
    // which the bean receives them.
    for (const auto& [name, text] : Properties)
        Bean.Items->AddProperty(Item, name, text);
}

// The user's properties that registration requests carry, in the service's order.
void AddRegistrationUser(TVexaCommonXmlBean& Bean, const VexaUser& User) {
    // Shorter than the list in ModifyUser: userId, userName, company, region, isAdmin, taxNO and
    // ntaxNO are not part of a registration. Both registerUser and registerCustomer use this list,
    // so a change here alters both requests.
    AddItem(Bean, "VexaUser",
            {{"password", User.password},
             {"customerCode", User.customerCode},
             {"name", User.name},
             {"gender", std::to_string(User.gender)},
             {"birthday", DateText(User.birthday)},
             {"mobile", User.mobile},
             {"email", User.email},
             {"workPhone", User.workPhone},
             {"fax", User.fax},
             {"address", User.address},
             {"postCode", User.postCode},
             {"userType", User.userType},
             {"enabled", TVexaOnlineUserHelper::BoolanToText(User.enabled)}});
}

} // namespace

TVexaOnlineUserHelper* VexaOnlineUserHelper = &helperInstance;

std::string ReplyCodeOf(const TVexaCommonXmlBean* Reply) {
    // A missing reply or one without a head gives empty text, which can never equal "0", so
    // callers may compare the result without checking for null first.
    return Reply != nullptr && Reply->Service ? Reply->Service->ReplyCode : std::string();
}

std::unique_ptr<TVexaCommonXmlBean>
TVexaOnlineUserHelper::CreateXMLBean(const std::string& Action) {
    auto bean = std::make_unique<TVexaCommonXmlBean>(true);
    bean->Service->Handler = Handler;
    bean->Service->Action = Action;
    bean->Service->Synchronize = true;
    return bean;
}

std::string TVexaOnlineUserHelper::BoolanToText(bool Flag) {
    // The lower-case spelling is also the one that GetUserInfo compares with when it reads enabled
    // and isAdmin back.
    return Flag ? "true" : "false";
}

std::unique_ptr<TVexaCommonXmlBean> TVexaOnlineUserHelper::Send(const TVexaCommonXmlBean& Request,
                                                                bool* Success) {
    TVexaXMLBeanServiceInvoker invoker;
    invoker.IsShowResult = false;
    const bool succeeded = invoker.InvokeService(Request, false);
    // Written before the check for a reply, so the caller learns the outcome even when nullptr is
    // returned.
    if (Success != nullptr)
        *Success = succeeded;
    // Only a missing response gives nullptr. A call that failed but brought a response still
    // returns a bean, so a result that is not null is no proof of success: look at Success or at
    // the reply code.
    if (invoker.GetResponseXmlBean() == nullptr)
        return nullptr;
    // The caller owns the reply: a bean of its own, read from the reply's text.
    return TVexaXMLBeanParser::ParseXMLToBean(invoker.GetResponseXml());
}

std::unique_ptr<TVexaCommonXmlBean>
TVexaOnlineUserHelper::CheckLoginName(const std::string& LoginName) {
    auto bean = CreateXMLBean("checkLoginName");
    bean->Request->AddSimpleProperty("loginName", LoginName);
    return Send(*bean);
}

std::unique_ptr<TVexaCommonXmlBean>
TVexaOnlineUserHelper::FetchPassword(const std::string& UserEmail, const std::string& UserMobile) {
    auto bean = CreateXMLBean("fetchPassword");
    bean->Request->AddSimpleProperty("userEmail", UserEmail);
    bean->Request->AddSimpleProperty("userMobile", UserMobile);
    return Send(*bean);
}

TRegionList TVexaOnlineUserHelper::getRegion(const std::string& RootRegionId) {
    auto bean = CreateXMLBean("getRegion");
    bean->Request->AddSimpleProperty("rootRegionId", RootRegionId);
    bool success = false;
    const auto reply = Send(*bean, &success);
    TRegionList regions;
    // Failure gives the same empty list as a service that has no regions; the caller cannot tell
    // the two apart.
    if (!success || !reply || !reply->Response)
        return regions;
    for (int i = 0; i < reply->Response->Entries.Count(); ++i) {
        // Entries of another type are skipped, but i still counts them, because the same i is
        // handed to GetPropFromResponeItems below.
        if (dynamic_cast<const TItem*>(reply->Response->Entries.Object(i).get()) == nullptr)
            continue;
        // A property the entry lacks reads as empty text, so a region without a NAME, for example,
        // still gets into the list.
        auto text = [&reply, i](const char* name) {
            const TItemProperty* property = reply->GetPropFromResponeItems(i, name);
            return property != nullptr ? property->GetValue() : std::string();
        };
        auto region = std::make_unique<RegionEntity>();
        region->ID = text("ID");
        region->CODE = text("CODE");
        region->NAME = text("NAME");
        regions.push_back(std::move(region));
    }
    return regions;
}

std::unique_ptr<VexaUser> TVexaOnlineUserHelper::GetUserInfo(const std::string& LoginName,
                                                             const std::string& EncryptedPassword) {
    auto bean = CreateXMLBean("getUserInfo");
    bean->User->LoginName = LoginName;
    // The password goes out exactly as it came in; nothing is encrypted here.
    bean->User->EncryptedPassword = EncryptedPassword;
    const auto reply = Send(*bean);
    // A null reply yields an empty code and leaves here as well, so the code below may use reply
    // without another check.
    if (ReplyCodeOf(reply.get()) != "0")
        return nullptr;
    auto user = std::make_unique<VexaUser>();
    auto text = [&reply](const char* name) {
        const TItemProperty* property = reply->GetPropFromResponeItems("VexaUser", name);
        return property != nullptr ? property->GetValue() : std::string();
    };
    try {
        // std::stoi throws when the text has no leading number or the number does not fit an int.
        // The exception is swallowed, so one bad field does not lose the whole user: userId just
        // keeps the value it was constructed with.
        user->userId = std::stoi(text("geuserId"));
    } catch (const std::exception&) {
    }
    user->userName = text("userName");
    user->password = text("password");
    user->customerCode = text("customerCode");
    user->name = text("name");
    try {
        // Handled like userId: "1" gives 1, while empty text throws and leaves gender as it was
        // constructed.
        user->gender = std::stoi(text("gender"));
    } catch (const std::exception&) {
    }
    rtl::TDateTime birthday = 0;
    // A birthday that cannot be parsed stays unset, and DateText turns an unset one into empty
    // text if the user is sent back.
    if (rtl::TryStrToDateTime(text("birthday"), birthday))
        user->birthday = soap::TXSDateTime(birthday);
    user->mobile = text("mobile");
    user->email = text("email");
    user->company = text("company");
    user->workPhone = text("workPhone");
    user->fax = text("fax");
    user->address = text("address");
    user->postCode = text("postCode");
    user->userType = text("userType");
    // Only the exact text "true" counts; an absent property or another spelling gives false.
    user->enabled = text("enabled") == "true";
    user->region = text("region");
    user->admin = text("isAdmin") == "true";
    user->taxNO = text("taxNO");
    user->ntaxNO = text("ntaxNO");
    return user;
}

std::unique_ptr<TVexaCommonXmlBean> TVexaOnlineUserHelper::LoginCheck(const Principal& User,
                                                                      int LoginType) {
    auto bean = CreateXMLBean("loginCheck");
    bean->User->LoginName = User.loginName;
    // The principal's password is passed on unchanged under the name EncryptedPassword, so the
    // caller must supply it in the form the service expects.
    bean->User->EncryptedPassword = User.password;
    bean->User->LoginType = std::to_string(LoginType);
    return Send(*bean);
}

std::unique_ptr<TVexaCommonXmlBean>
TVexaOnlineUserHelper::ModifyPassword(const std::string& LoginName, const std::string& EncryptedOld,
                                      const std::string& EncryptedNew) {
    auto bean = CreateXMLBean("modifyPassword");
    bean->Request->AddSimpleProperty("loginName", LoginName);
    bean->Request->AddSimpleProperty("encryptedOldLoginPassword", EncryptedOld);
    bean->Request->AddSimpleProperty("encryptedNewLoginPassword", EncryptedNew);
    return Send(*bean);
}

std::unique_ptr<TVexaCommonXmlBean> TVexaOnlineUserHelper::ModifyUser(const VexaUser& User) {
    auto bean = CreateXMLBean("modifyUser");
    // The whole user is sent, not just what changed. A caller who wants to alter one field should
    // start from a complete user, such as the one GetUserInfo returns, or the other fields go out
    // with whatever they were constructed with.
    AddItem(*bean, "VexaUser",
            {{"userId", std::to_string(User.userId)},
             {"userName", User.userName},
             {"password", User.password},
             {"customerCode", User.customerCode},
             {"name", User.name},
             {"gender", std::to_string(User.gender)},
             {"birthday", DateText(User.birthday)},
             {"mobile", User.mobile},
             {"email", User.email},
             {"company", User.company},
             {"workPhone", User.workPhone},
             {"fax", User.fax},
             {"address", User.address},
             {"postCode", User.postCode},
             {"userType", User.userType},
             {"enabled", BoolanToText(User.enabled)},
             {"region", User.region},
             {"isAdmin", BoolanToText(User.admin)},
             {"taxNO", User.taxNO},
             {"ntaxNO", User.ntaxNO}});
    return Send(*bean);
}

std::unique_ptr<TVexaCommonXmlBean>
TVexaOnlineUserHelper::registerCustomer(const Customer& Value,
                                        const VexaExternalUser* ExternalUser) {
    auto bean = CreateXMLBean("registerCustomer");
    AddItem(*bean, "Customer",
            {{"customerID", Value.customerID},
             {"customerCode", Value.customerCode},
             {"customerName", Value.customerName},
             {"customerEName", Value.customerEName},
             {"customerShortName", Value.customerShortName},
             {"customerDegreeCode", Value.customerDegreeCode},
             {"industryId", Value.industryId},
             {"regionId", Value.regionId},
             {"zone", Value.zone},
             {"customerTel", Value.customerTel},
             {"customerFax", Value.customerFax},
             {"customerEmail", Value.customerEmail},
             {"customerAddress", Value.customerAddress},
             {"customerPostcode", Value.customerPostcode},
             {"customerMobile", Value.customerMobile},
             {"customerWeb", Value.customerWeb},
             {"taxNO", Value.taxNO},
             {"ntaxNO", Value.ntaxNO},
             {"property", Value.property_},
             {"customerWebLink", Value.customerWebLink},
             {"priority", std::to_string(Value.priority)},
             {"adminUserId", std::to_string(Value.adminUserId)},
             {"useState", Value.useState}});
    // The bean gets a VexaUser item only when the customer carries an admin user, and a
    // VexaExternalUser item only when the caller passed one.
    if (Value.adminUser)
        AddRegistrationUser(*bean, *Value.adminUser);
    if (ExternalUser != nullptr)
        AddItem(*bean, "VexaExternalUser",
                {{"vexaUserName", ExternalUser->vexaUserName},
                 {"userType", ExternalUser->userType},
                 {"userName", ExternalUser->userName},
                 {"password", ExternalUser->password},
                 {"regionId", ExternalUser->regionId},
                 {"userNameType", ExternalUser->userNameType}});
    // The names count from 1: two superiors "A" and "B" become superiors1 = "A" and superiors2 =
    // "B". An empty list adds no item.
    for (std::size_t i = 0; i < Value.superiors.size(); ++i)
        bean->Items->AddProperty("superiors", "superiors" + std::to_string(i + 1),
                                 Value.superiors[i]);
    return Send(*bean);
}

std::unique_ptr<TVexaCommonXmlBean>
TVexaOnlineUserHelper::registerUser(const VexaUser& User, const std::string& AdminUserEmail) {
    auto bean = CreateXMLBean("registerUser");
    AddRegistrationUser(*bean, User);
    // The administrator's address travels as an item of its own, beside the VexaUser item and not
    // inside it.
    bean->Items->AddProperty("AdminUserEmail", "adminUserEmail", AdminUserEmail);
    return Send(*bean);
}

} // namespace vexa
