// The security-service client against the loopback server: every operation's request as the
// server receives it, and what each reply (or none) gives back.
#include "ShellFixture.h"

#include "core/service/unitVexaCommonXmlBeanParser.h"
#include "core/service/unitVexaProxy.h"
#include "shell/unitVexaOnlineUser.h"
#include "testsupport/LoopbackHttpServer.h"

#include <pugixml.hpp>

using namespace vexa;
using namespace vexa::shelltest;
using test::THttpReply;
using test::TLoopbackHttpServer;

namespace {

// Builds both layers of an answer: ReplyBean makes the inner document and CoreReply wraps it as
// the string result of the SOAP call. Message and Items are inserted as they are, without
// escaping, so they must already be valid XML content.
THttpReply BeanReplyOf(const std::string& Code, const std::string& Message,
                       const std::string& Items = "") {
    return CoreReply(ReplyBean(Code, Message, Items));
}

// The request text inside the last SOAP call the server received.
std::string LastRequestXml(const TLoopbackHttpServer& Server) {
    const auto requests = Server.Requests();
    if (requests.empty())
        return "";
    pugi::xml_document envelope;
    if (!envelope.load_string(requests.back().Body.c_str()))
        return "";
    // Finds the first xml element at any depth, so the envelope's exact nesting doesn't matter.
    // child_value returns its text with entities decoded, which turns the embedded request back
    // into plain XML for the bean parser.
    const pugi::xpath_node xml = envelope.select_node("//xml");
    return xml ? xml.node().child_value() : "";
}

// "name=value;" for every property of the body item, in order; "" when there is no such item.
std::string ItemText(const TVexaCommonXmlBean& Bean, const std::string& Item) {
    const int index = Bean.Items->Entries.IndexOf(Item);
    if (index < 0)
        return "";
    // An entry that is not a TItem casts to null; the loop then never runs and the result is
    // empty, just as for a missing item.
    const auto* item = dynamic_cast<const TItem*>(Bean.Items->Entries.Object(index).get());
    std::string text;
    for (int i = 0; item != nullptr && i < item->PropertyCount(); ++i)
        text += item->GetPropName(i) + "=" + item->GetProperty(i) + ";";
    return text;
}

// Adds nothing to the service fixture: these tests call VexaOnlineUserHelper directly and need
// neither the windows nor the seed.
class SecurityClient : public ShellServiceFixture {};

} // namespace

TEST_F(SecurityClient, EveryOperationSendsItsRequest) {
    // One empty success reply serves all the operations, since only the requests are examined here
    // and the results are ignored.
    server.Serve(kCorePath, BeanReplyOf("0", ""));
    // Fields not set here keep their defaults, and the expected strings below show how those are
    // sent, for example "birthday=;" and "isAdmin=false;".
    VexaUser user;
    user.userId = 17;
    user.userName = "1000123";
    user.password = "E1DB6F0379E148A24BE84916D1457BD0";
    user.name = "张三";
    user.gender = 1;
    user.mobile = "13800138000";
    user.email = "zhang@example.cn";
    user.enabled = true;
    Customer customer;
    customer.customerName = "北京某某科技有限公司";
    customer.regionId = "北京市";
    customer.taxNO = "110108700000000";
    customer.superiors = {"A01", "B02", "C03"};
    Principal principal;
    principal.loginName = "zhang@example.cn";
    principal.password = "E1DB6F0379E148A24BE84916D1457BD0";

    // call sends one request and check inspects it after parsing. action is both the operation
    // name expected in the request and the label in failure messages.
    struct TCase {
        const char* action;
        std::function<void()> call;
        std::function<void(const TVexaCommonXmlBean&)> check;
    };
    const TCase cases[] = {
        {"checkLoginName", [] { VexaOnlineUserHelper->CheckLoginName("zhangsan"); },
         [](const TVexaCommonXmlBean& b) {
             EXPECT_EQ(b.Request->GetSimpleProperty("loginName"), "zhangsan");
         }},
        {"fetchPassword", [] { VexaOnlineUserHelper->FetchPassword("", "13800138000"); },
         [](const TVexaCommonXmlBean& b) {
             EXPECT_EQ(b.Request->GetSimpleProperty("userEmail"), "");
             EXPECT_EQ(b.Request->GetSimpleProperty("userMobile"), "13800138000");
         }},
        {"getRegion", [] { VexaOnlineUserHelper->getRegion("44"); },
         [](const TVexaCommonXmlBean& b) {
             EXPECT_EQ(b.Request->GetSimpleProperty("rootRegionId"), "44");
         }},
        {"getUserInfo", [] { VexaOnlineUserHelper->GetUserInfo("1000123", "HASH"); },
         [](const TVexaCommonXmlBean& b) {
             // The credentials travel in the bean's User part, not as simple request properties.
             // "HASH" arrives unchanged, so the caller must pass the password already in its
             // stored form.
             EXPECT_EQ(b.User->LoginName, "1000123");
             EXPECT_EQ(b.User->EncryptedPassword, "HASH");
         }},
        {"loginCheck", [&] { VexaOnlineUserHelper->LoginCheck(principal, 1); },
         [](const TVexaCommonXmlBean& b) {
             // The principal's password arrives as EncryptedPassword, and the numeric second
             // argument 1 arrives as the text "1".
             EXPECT_EQ(b.User->LoginName, "zhang@example.cn");
             EXPECT_EQ(b.User->EncryptedPassword, "E1DB6F0379E148A24BE84916D1457BD0");
             EXPECT_EQ(b.User->LoginType, "1");
             EXPECT_EQ(b.User->Password, "") << "only the stored form leaves the machine";
         }},
        {"modifyPassword", [] { VexaOnlineUserHelper->ModifyPassword("1000123", "OLD", "NEW"); },
         [](const TVexaCommonXmlBean& b) {
             EXPECT_EQ(b.Request->GetSimpleProperty("loginName"), "1000123");
             EXPECT_EQ(b.Request->GetSimpleProperty("encryptedOldLoginPassword"), "OLD");
             EXPECT_EQ(b.Request->GetSimpleProperty("encryptedNewLoginPassword"), "NEW");
         }},
        {"modifyUser", [&] { VexaOnlineUserHelper->ModifyUser(user); },
         [](const TVexaCommonXmlBean& b) {
             // Comparing the whole string pins the names, their order and the presence of unset
             // fields, which are sent empty rather than left out.
             EXPECT_EQ(ItemText(b, "VexaUser"),
                       "userId=17;userName=1000123;password=E1DB6F0379E148A24BE84916D1457BD0;"
                       "customerCode=;name=张三;gender=1;birthday=;mobile=13800138000;"
                       "email=zhang@example.cn;company=;workPhone=;fax=;address=;postCode=;"
                       "userType=;enabled=true;region=;isAdmin=false;taxNO=;ntaxNO=;");
         }},
        {"registerUser", [&] { VexaOnlineUserHelper->registerUser(user, "admin@example.cn"); },
         [](const TVexaCommonXmlBean& b) {
             // Registration sends fewer fields than modifyUser. userId and userName are set on the
             // user above, yet neither is sent, and company, region, isAdmin and the two tax
             // numbers are missing as well.
             EXPECT_EQ(ItemText(b, "VexaUser"),
                       "password=E1DB6F0379E148A24BE84916D1457BD0;customerCode=;name=张三;"
                       "gender=1;birthday=;mobile=13800138000;email=zhang@example.cn;"
                       "workPhone=;fax=;address=;postCode=;userType=;enabled=true;");
             // The administrator's address travels as an item of its own beside the user.
             EXPECT_EQ(ItemText(b, "AdminUserEmail"), "adminUserEmail=admin@example.cn;");
         }},
        {"registerCustomer", [&] { VexaOnlineUserHelper->registerCustomer(customer); },
         [](const TVexaCommonXmlBean& b) {
             const std::string item = ItemText(b, "Customer");
             // rfind with position 0 can match only at the start, so a result of 0 means the item
             // begins with this text.
             EXPECT_EQ(
                 item.rfind("customerID=;customerCode=;customerName=北京某某科技有限公司;", 0), 0u)
                 << item;
             EXPECT_NE(item.find("regionId=北京市;"), std::string::npos);
             // Unset numbers go out as 0, while unset texts go out empty.
             EXPECT_NE(item.find("property=;customerWebLink=;priority=0;adminUserId=0;useState=;"),
                       std::string::npos)
                 << item;
             // Unlike the unset texts, this property is left out entirely.
             EXPECT_EQ(item.find("registerDate"), std::string::npos);
             EXPECT_EQ(ItemText(b, "VexaUser"), "") << "no admin user, no user item";
             // The list becomes one item whose properties are numbered from 1, in the order of the
             // vector.
             EXPECT_EQ(ItemText(b, "superiors"), "superiors1=A01;superiors2=B02;superiors3=C03;");
         }},
    };
    for (const TCase& c : cases) {
        // The request must have reached the server by the time the call returns, because the next
        // line takes the latest one as this case's.
        c.call();
        const std::string xml = LastRequestXml(server);
        const auto request = TVexaXMLBeanParser::ParseXMLToBean(xml);
        // Stops the test here, as the checks below dereference the bean.
        ASSERT_NE(request, nullptr) << c.action;
        EXPECT_EQ(request->Service->Handler, "vexa.securityService") << c.action;
        EXPECT_EQ(request->Service->Action, c.action);
        // Checked in the raw text, not through the parsed bean.
        EXPECT_NE(xml.find("<synchronize>true</synchronize>"), std::string::npos) << c.action;
        c.check(*request);
    }
}

TEST_F(SecurityClient, RepliesGiveWhatTheyHoldAndNoReplyGivesNothing) {
    server.Serve(kCorePath,
                 BeanReplyOf("0", "",
                             "<item name=\"VexaUser\"><geuserId>42</geuserId>"
                             "<userName>1000123</userName><name>张三</name>"
                             "<birthday>1980-05-06</birthday><enabled>true</enabled>"
                             "<isAdmin>false</isAdmin><company>某某公司</company></item>"));
    auto user = VexaOnlineUserHelper->GetUserInfo("1000123", "HASH");
    ASSERT_NE(user, nullptr);
    // The reply names the ID geuserId, whereas modifyUser sends it as userId.
    EXPECT_EQ(user->userId, 42);
    EXPECT_EQ(user->name, "张三");
    EXPECT_TRUE(user->enabled);
    EXPECT_FALSE(user->admin);
    EXPECT_EQ(user->company, "某某公司");
    // Checks only that the date text was accepted, not which date came out.
    ASSERT_TRUE(user->birthday.has_value());

    // The item is present this time, so the null result comes from the code and not from missing
    // data.
    server.Serve(kCorePath,
                 BeanReplyOf("1", "用户不存在", "<item name=\"VexaUser\"><name>x</name></item>"));
    EXPECT_EQ(VexaOnlineUserHelper->GetUserInfo("1000123", "HASH"), nullptr)
        << "a reply with another code gives no user";

    // Each item becomes one region, in the order of the reply, so index 1 is the second item. The
    // item names r1 and r2 differ from each other.
    server.Serve(
        kCorePath,
        BeanReplyOf("0", "",
                    "<item name=\"r1\"><ID>44</ID><CODE>44</CODE><NAME>广东省</NAME></item>"
                    "<item name=\"r2\"><ID>4401</ID><CODE>4401</CODE><NAME>广州市</NAME></item>"));
    const TRegionList regions = VexaOnlineUserHelper->getRegion("44");
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[1]->NAME, "广州市");
    EXPECT_EQ(regions[1]->CODE, "4401");
    // Success without items is a valid answer and gives an empty list.
    server.Serve(kCorePath, BeanReplyOf("0", ""));
    EXPECT_TRUE(VexaOnlineUserHelper->getRegion("44").empty());

    // How a failed call shows depends on the return type: operations that return an object give
    // null, while getRegion gives an empty list. A caller of getRegion therefore can't tell a
    // failure from a region without children.
    server.Serve(kCorePath, THttpReply::WithStatus(500));
    EXPECT_EQ(VexaOnlineUserHelper->FetchPassword("a@example.cn", ""), nullptr);
    EXPECT_TRUE(VexaOnlineUserHelper->getRegion().empty());
    // The server keeps running but no longer has a handler for this path, which must also count as
    // no reply.
    server.Remove(kCorePath);
    EXPECT_EQ(VexaOnlineUserHelper->CheckLoginName("zhangsan"), nullptr);
}
