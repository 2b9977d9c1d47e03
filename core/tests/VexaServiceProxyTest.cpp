// The service types, the bindings of the four services, the proxy settings as libcurl applies
// them (checked at a loopback server and proxy), the cached bindings of the service facade,
// and the facade's calls as the server receives them and as their replies come back.
#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaBaseService.h"
#include "core/service/unitVexaService.h"
#include "core/tests/ServiceTestTools.h"
#include "core/tests/VexaDBFixture.h"
#include "core/utils/unitSystem_OS.h"
#include "platform/rtl/Encoding.h"
#include "platform/soap/SoapErrors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace vexa;
using namespace vexa::servicetest;
using test::THttpReply;
using test::TLoopbackHttpServer;

namespace {

// ---- the types ----

TEST(ServiceTypes, PropertiesAndAttributesAreFoundByExactName) {
    // Setting a name again replaces its value, so three calls leave two properties. A missing name
    // reads as an empty string and cannot be told from an empty value.
    SimpleServiceEntity entity;
    entity.setProperty("A", "1");
    entity.setProperty("A", "2");
    entity.setProperty("b", "3");
    EXPECT_EQ(entity.props.size(), 2u);
    EXPECT_EQ(entity.getProperty("A"), "2");
    EXPECT_EQ(entity.getProperty("a"), "");

    auto shared = std::make_shared<Principal>();
    {
        ServiceEntity holder;
        // The holder owns its attributes alone, but an attribute shares its value with others.
        auto attribute = std::make_unique<Attribute>();
        attribute->name = "who";
        attribute->value = shared;
        holder.attributes.push_back(std::move(attribute));
        // getAttribute returns a plain pointer that owns nothing; it stays valid here because
        // shared still holds the object.
        EXPECT_EQ(holder.getAttribute("who"), shared.get());
        EXPECT_EQ(holder.getAttribute("Who"), nullptr);
    }
    EXPECT_EQ(shared.use_count(), 1); // the value outlives the attributes that held it
}

TEST(ServiceTypes, EveryTypeIsNamedOnTheWire) {
    const auto& registry = soap::RemClassRegistry();
    for (const soap::TRemotableClass* cls :
         {&ExtendedProperty::StaticClass(), &SimpleServiceEntity::StaticClass(),
          &ServiceEntity::StaticClass(), &Principal::StaticClass(), &Version::StaticClass(),
          &UpdatePackage::StaticClass(), &EventLog::StaticClass(), &CustomEntity::StaticClass(),
          &UserEntity::StaticClass(), &RegionEntity::StaticClass(), &MessageEntity::StaticClass(),
          &Attribute::StaticClass(), &VexaUser::StaticClass(), &Customer::StaticClass()}) {
        const auto name = registry.ClassName(*cls);
        // Fatal, because the name is dereferenced on the next lines.
        ASSERT_TRUE(name.has_value()) << cls->ClassName;
        EXPECT_EQ(name->Namespace, "urn:VexaService");
        EXPECT_EQ(name->Name, cls->ClassName);
    }
    // The array name is looked up by the element's class and is a separate entry from the class's
    // own name. For these classes it is "ArrayOf_tns1_" followed by the class name.
    EXPECT_EQ(registry.ArrayName(ExtendedProperty::StaticClass())->Name,
              "ArrayOf_tns1_ExtendedProperty");
    EXPECT_EQ(registry.ArrayName(Version::StaticClass())->Name, "ArrayOf_tns1_Version");
    EXPECT_EQ(registry.ArrayName(Attribute::StaticClass())->Name, "ArrayOf_tns1_Attribute");
    // A principal sends its inherited fields first; a customer's property_ is "property".
    std::string order;
    for (const auto* property : Principal::StaticClass().AllProperties())
        order += property->Name + " ";
    EXPECT_EQ(order, "errCode errMsg props PID email loginName password loginParam ");
    bool property = false;
    // The result is collected over the whole list, so the place of the property does not matter.
    for (const auto* p : Customer::StaticClass().AllProperties())
        property |= p->Name == "property";
    EXPECT_TRUE(property);
}

TEST(ServiceTypes, TheServiceExceptionAndTheErrorMessage) {
    // Made without a text, the exception carries a complete general message. A given text replaces
    // that message but keeps the bracketed prefix.
    EXPECT_STREQ(TVSException().what(),
                 "[服务错误]发生未知错误，确认网络连接是否正常，请稍后再试；");
    EXPECT_STREQ(TVSException("a").what(), "[服务错误]a");
    SimpleServiceEntity entity;
    entity.errCode = "12";
    entity.errMsg = "x";
    EXPECT_EQ(TVexaServiceProxy::FormatErrorMessage(entity), "结果代码：12；结果信息：x。");
    TVexaBaseServiceProxy base;
    base.SetConnected(true);
    EXPECT_FALSE(base.GetConnected()); // the base's Ping answers false
    // With the automatic test on, SetConnected(true) takes the answer of Ping. With it off, the
    // given value is stored as it is.
    base.SetAutoTestConnected(false);
    base.SetConnected(true);
    EXPECT_TRUE(base.GetConnected());
}

// ---- bindings and proxies ----

TVexaProxySettings Proxy(bool enabled, const char* type, const std::string& host,
                         const std::string& port, bool authentication = false) {
    TVexaProxySettings settings;
    settings.ProxyEnabled = enabled;
    settings.ProxyType = type;
    settings.ProxyHost = host;
    settings.ProxyPort = port;
    // The credentials are filled in even when authentication is off, so that a test can show they
    // are not sent in that case.
    settings.ProxyUserName = "user";
    settings.ProxyPassword = "secret";
    settings.NeedProxyAuthentication = authentication;
    return settings;
}

using ServiceBinding = TServiceFixture;

TEST_F(ServiceBinding, AddressesOfThePorts) {
    struct TCase {
        const char* name;
        std::shared_ptr<soap::THTTPRIO> rio;
        const char* url;
        const char* wsdl;
        const char* service;
    };
    // Fills a transport that the caller keeps, so the addresses can be read from it afterwards
    // without a call being made.
    const auto security = [](bool wsdl, const std::string& addr) {
        auto rio = std::make_shared<soap::THTTPRIO>();
        GetSecurityServiceEntry(wsdl, addr, rio);
        return rio;
    };
    const std::string base = VexaSystemConfig->VexaServiceURLSecurity();
    const std::string url = base + "/services/VexaSecurityServiceEntry";
    const std::string wsdl = url + "?wsdl";
    // A binding has either a direct URL or a WSDL location with a service and port name, with the
    // other side left empty. A given address is used exactly as passed. The pointers refer to the
    // strings above, which outlive the table.
    const TCase cases[] = {
        {"address from the settings", security(false, ""), url.c_str(), "", ""},
        {"WSDL from the settings", security(true, ""), "", wsdl.c_str(),
         "VexaSecurityServiceEntryService"},
        {"given address", security(false, "http://h/x"), "http://h/x", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rio->URL, c.url);
        EXPECT_EQ(c.rio->WSDLLocation, c.wsdl);
        EXPECT_EQ(c.rio->Service, c.service);
    }
    EXPECT_EQ(cases[1].rio->Port, "VexaSecurityServiceEntry");
    // With no address given, the core service has just its path, as no configured base goes in
    // front of it.
    EXPECT_EQ(GetCoreService(false, "")->RIO().URL, "/services/CoreService");
    EXPECT_EQ(GetVexaCustomServiceEntry()->RIO().URL,
              VexaSystemConfig->VexaServiceURLData() + "/services/VexaCustomServiceEntry");
    // The message service shares the base address of the security service, while the custom
    // service has the data address.
    EXPECT_EQ(GetVexaMessageServiceEntry()->RIO().URL, base + "/services/VexaMessageServiceEntry");
}

TEST_F(ServiceBinding, ProxyTypesAsLibcurlAppliesThem) {
    TLoopbackHttpServer server;
    TLoopbackHttpServer proxy;
    // Both peers give the same good reply, so the reply does not tell which way a call went; their
    // request logs do.
    for (TLoopbackHttpServer* peer : {&server, &proxy})
        peer->Serve("/services/VexaSecurityServiceEntry",
                    THttpReply::Soap("<ns1:checkLoginNameResponse xmlns:ns1=\"urn:x\">"
                                     "<checkLoginNameReturn xsi:type=\"ns2:ServiceEntity\" "
                                     "xmlns:ns2=\"urn:VexaService\"><errCode>0</errCode>"
                                     "</checkLoginNameReturn></ns1:checkLoginNameResponse>"));
    // Only the proxy asks for credentials, so a call that reaches it without them fails.
    proxy.RequireProxyAuthorization("user", "secret");
    const std::string address = server.Url("/services/VexaSecurityServiceEntry");
    struct TCase {
        const char* name;
        TVexaProxySettings settings;
        const char* environmentProxy; // http_proxy
        const char* noProxy;          // no_proxy
        bool reachesServer;
        bool throughProxy;
        const char* socks; // the handshake the server saw
    };
    // The HTTP cases point at the proxy's port and the SOCKS cases at the server's own port. The
    // loopback server answers the SOCKS handshake itself, so those calls count as reaching the
    // server and not the proxy.
    const auto port = std::to_string(proxy.Port());
    const auto serverPort = std::to_string(server.Port());
    // The types are "0" direct, "1" to "3" the SOCKS kinds, "4" HTTP and "5" the system's proxy.
    // In the third column any non-empty text just switches http_proxy on; its value is always the
    // loopback proxy's address.
    const TCase cases[] = {
        {"direct, the environment's proxy unused", Proxy(false, "0", "127.0.0.1", port), "proxy",
         "", true, false, ""},
        {"system proxy", Proxy(true, "5", "127.0.0.1", port, true), "proxy", "", true, true, ""},
        {"system proxy bypassed by no_proxy", Proxy(true, "5", "127.0.0.1", port), "proxy",
         "127.0.0.1", true, false, ""},
        {"HTTP proxy with authentication", Proxy(true, "4", "127.0.0.1", port, true), "", "", true,
         true, ""},
        {"HTTP proxy, credentials not asked for", Proxy(true, "4", "127.0.0.1", port), "", "",
         false, true, ""},
        {"SOCKS4", Proxy(true, "1", "127.0.0.1", serverPort), "", "", true, false, "socks4"},
        {"SOCKS4a", Proxy(true, "2", "127.0.0.1", serverPort), "", "", true, false, "socks4"},
        {"SOCKS5", Proxy(true, "3", "127.0.0.1", serverPort), "", "", true, false, "socks5"},
    };
    // The request logs grow over all cases, so the totals seen so far mark where the current case
    // begins.
    std::size_t proxied = 0, served = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // libcurl reads these variables itself, so values left by the case before would change the
        // route of this one.
        ClearProxyEnvironment();
        if (*c.environmentProxy != '\0')
            ::setenv("http_proxy", proxy.Url("").c_str(), 1);
        if (*c.noProxy != '\0')
            ::setenv("no_proxy", c.noProxy, 1);
        // The settings must be in place before the binding is made, because the binding's
        // transport carries the proxy.
        VexaProxy->SetSettings(c.settings);
        const auto service = GetSecurityServiceEntry(false, address);
        if (c.reachesServer) {
            const auto reply = service->checkLoginName("u");
            ASSERT_NE(reply, nullptr);
            EXPECT_EQ(reply->errCode, "0");
        } else {
            try {
                service->checkLoginName("u");
                ADD_FAILURE() << "reached the server";
            } catch (const soap::ESOAPHTTPException& e) {
                // 407 is the proxy's demand for authentication, which shows that the request got
                // to the proxy and stopped there.
                EXPECT_EQ(e.StatusCode, 407);
            }
        }
        const auto proxyRequests = proxy.Requests();
        // Only growth is checked, not an exact number, since authentication can take more than one
        // request. A refused request counts as well.
        EXPECT_EQ(proxyRequests.size() > proxied, c.throughProxy);
        bool credentialsSent = false;
        for (std::size_t i = proxied; i < proxyRequests.size(); ++i) {
            // A request to an HTTP proxy names the full address, not just the path.
            EXPECT_EQ(proxyRequests[i].Target, address);
            credentialsSent |= !proxyRequests[i].Header("Proxy-Authorization").empty();
        }
        // Credentials may go out only when the call uses the proxy and the settings ask for
        // authentication. Without proxy requests the loop above is empty and the flag stays false.
        EXPECT_EQ(credentialsSent, c.throughProxy && c.settings.NeedProxyAuthentication);
        proxied = proxyRequests.size();
        const auto serverRequests = server.Requests();
        if (!c.throughProxy) {
            ASSERT_EQ(serverRequests.size(), served + 1);
            // Six characters are compared, so "socks4" and a longer "socks4a" count as the same. A
            // direct call leaves the field empty.
            EXPECT_EQ(serverRequests.back().Socks.substr(0, 6), c.socks);
            // The proxy's credentials must not reach the target server.
            EXPECT_EQ(serverRequests.back().Header("Proxy-Authorization"), "");
        }
        served = serverRequests.size();
    }
}

TEST_F(ServiceBinding, ProxyCredentialsArriveExactlyAsTyped) {
    // libcurl decodes %XX in the credentials it is handed; what the proxy checks is the typed text.
    TLoopbackHttpServer proxy;
    // The proxy answers by itself. Names under .invalid are reserved and never resolve, so a good
    // reply can only have come from the proxy.
    proxy.Serve("/services/VexaSecurityServiceEntry",
                THttpReply::Soap("<ns1:checkLoginNameResponse xmlns:ns1=\"urn:x\">"
                                 "<checkLoginNameReturn xsi:type=\"ns2:ServiceEntity\" "
                                 "xmlns:ns2=\"urn:VexaService\"><errCode>0</errCode>"
                                 "</checkLoginNameReturn></ns1:checkLoginNameResponse>"));
    proxy.Serve("/probe", THttpReply::Ok("up"));
    // If the text were decoded once, "u%41ser" would arrive as "uAser" and "x%2541" as "x%41". The
    // last pair adds non-ASCII text and characters that separate parts of a URL, including the
    // colon between user and password.
    const std::pair<const char*, const char*> credentials[] = {
        {"u%41ser", "p@ss%41"}, {"x%2541", "x%2541"}, {"代理用户", "密码:%@/ +"}};
    for (const auto& [user, password] : credentials) {
        SCOPED_TRACE(user);
        // Replaces the pair from the round before, so each round accepts its own credentials only.
        proxy.RequireProxyAuthorization(user, password);
        TVexaProxySettings settings =
            Proxy(true, "4", "127.0.0.1", std::to_string(proxy.Port()), true);
        settings.ProxyUserName = user;
        settings.ProxyPassword = password;
        VexaProxy->SetSettings(settings);
        const auto reply = GetSecurityServiceEntry(false, "http://service.invalid/services/"
                                                          "VexaSecurityServiceEntry")
                               ->checkLoginName("u");
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->errCode, "0");
        // CheckUrl is handed the proxy and the credentials directly instead of taking them from
        // VexaProxy, so its path has to keep the text intact as well.
        EXPECT_TRUE(CheckUrl("http://service.invalid/probe", proxy.Authority(), user, password));
        // The refused password shows that the success above really depended on the credentials.
        EXPECT_FALSE(CheckUrl("http://service.invalid/probe", proxy.Authority(), user, "other"));
    }
}

TEST_F(ServiceBinding, TheFacadeRebindsOnceAfterAChange) {
    TVexaServiceProxy facade;
    // This binding stays held to the end of the test, so a new one cannot land at the same address
    // and the inequality below is meaningful.
    const auto first = facade.GetSecurityService();
    EXPECT_EQ(facade.GetSecurityService(), first);
    // Marks the address as changed by hand. The next GetSecurityService makes a new binding and
    // takes the mark away, so the call after that returns the cached one again.
    VexaSystemConfig->ChangedSCs.Include(scVSURLSecurity);
    const auto second = facade.GetSecurityService();
    EXPECT_NE(second, first);
    EXPECT_EQ(facade.GetSecurityService(), second);
    EXPECT_FALSE(VexaSystemConfig->ChangedSCs.Contains(scVSURLSecurity));

    // A proxy change marks every connection: each binding is made anew once, and the message
    // binding leaves the security mark for the security binding.
    const auto custom = facade.GetCustomService();
    const auto message = facade.GetMessageService();
    // Sets every mark at once, as a proxy change does.
    VexaSystemConfig->ChangedSCs = TVexaChangedSCs::All();
    // The message binding is asked for first, while the security mark is set. It uses the security
    // address too, so clearing that mark here would leave the security binding on its old
    // transport.
    EXPECT_NE(facade.GetMessageService(), message);
    EXPECT_TRUE(VexaSystemConfig->ChangedSCs.Contains(scVSURLSecurity));
    EXPECT_NE(facade.GetSecurityService(), second);
    EXPECT_NE(facade.GetCustomService(), custom);
    EXPECT_EQ(facade.GetCustomService(), facade.GetCustomService());
    // VexaSystemConfig is shared, so no mark may be left for whatever runs next.
    VexaSystemConfig->ChangedSCs = TVexaChangedSCs();
}

TEST_F(ServiceBinding, CallsAsTheServerReceivesThemAndTheirRepliesRead) {
    TLoopbackHttpServer server;
    // The result is only a reference: "#id0" leads to the entity, whose single property is again a
    // reference to "#id1". Reading userId below works only if both steps are followed.
    server.Serve("/services/VexaSecurityServiceEntry",
                 THttpReply::Soap(
                     "<ns1:modifyUserResponse xmlns:ns1=\"urn:VexaSecurityServiceEntry\">"
                     "<modifyUserReturn href=\"#id0\"/></ns1:modifyUserResponse>"
                     "<multiRef id=\"id0\" soapenc:root=\"0\" xsi:type=\"ns2:ServiceEntity\" "
                     "xmlns:ns2=\"urn:VexaService\"><errCode>0</errCode><errMsg>成功</errMsg>"
                     "<props soapenc:arrayType=\"ns2:ExtendedProperty[1]\"><item href=\"#id1\"/>"
                     "</props></multiRef><multiRef id=\"id1\" soapenc:root=\"0\" "
                     "xsi:type=\"ns2:ExtendedProperty\" xmlns:ns2=\"urn:VexaService\">"
                     "<name>userId</name><value>7</value></multiRef>"));
    // The content travels as base64: 8 characters stand for 6 bytes, which are the two characters
    // compared below.
    server.Serve("/services/VexaCustomServiceEntry",
                 THttpReply::Soap("<ns1:callServiceResponse xmlns:ns1=\"urn:x\"><callServiceReturn "
                                  "href=\"#id0\"/></ns1:callServiceResponse><multiRef id=\"id0\" "
                                  "xsi:type=\"ns2:CustomEntity\" xmlns:ns2=\"urn:VexaService\">"
                                  "<errCode>0</errCode><content>5Zue5aSN</content></multiRef>"));
    VexaUser user;
    user.name = "张三";
    // taxNO is given in GBK while name is UTF-8. The request body is expected to hold both as
    // UTF-8, so this field is converted on the way out.
    user.taxNO = rtl::Utf8ToGbk("北京某某公司");
    user.enabled = true;
    const auto reply =
        GetSecurityServiceEntry(false, server.Url("/services/VexaSecurityServiceEntry"))
            ->modifyUser(&user);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->errMsg, "成功");
    EXPECT_EQ(reply->getProperty("userId"), "7");

    // An unset birthday is sent as an explicit nil element instead of being left out, and the
    // boolean is written as a word.
    const std::string body = server.Requests().at(0).Body;
    for (const char* expected : {"<NS1:modifyUser xmlns:NS1=\"urn:VexaSecurityServiceEntry\" "
                                 "xmlns:NS2=\"urn:VexaService\">",
                                 "<user xsi:type=\"NS2:VexaUser\">", "<birthday xsi:nil=\"true\"",
                                 "<name xsi:type=\"xsd:string\">张三</name>",
                                 "<enabled xsi:type=\"xsd:boolean\">true</enabled>",
                                 "<taxNO xsi:type=\"xsd:string\">北京某某公司</taxNO>"})
        EXPECT_NE(body.find(expected), std::string::npos) << expected << "\n" << body;

    Principal principal;
    principal.loginName = "u";
    CustomEntity request;
    // Two bytes make four base64 characters with one padding sign, the AQI= looked for below.
    request.content = {1, 2};
    const auto result =
        GetVexaCustomServiceEntry(false, server.Url("/services/VexaCustomServiceEntry"))
            ->callService(&principal, "submit", &request);
    ASSERT_NE(result, nullptr);
    const std::string content(result->content.begin(), result->content.end());
    EXPECT_EQ(content, "回复");
    // Both services run on the same server, so this second call is entry 1 of the one log.
    const std::string call = server.Requests().at(1).Body;
    EXPECT_NE(call.find("<prcp xsi:type=\"NS2:Principal\">"), std::string::npos) << call;
    EXPECT_NE(call.find("<content xsi:type=\"xsd:base64Binary\">AQI=</content>"),
              std::string::npos);
}

// ---- the stored settings ----

class ProxySettings : public VexaDBFixture {
protected:
    // The environment is cleared so that a proxy set on the machine running the tests cannot
    // change a result.
    void SetUp() override {
        VexaDBFixture::SetUp();
        ClearProxyEnvironment();
    }
    // VexaProxy outlives the test, so its settings, limits and preparation flag go back to their
    // starting values. The base class comes last because it closes the database.
    void TearDown() override {
        ClearProxyEnvironment();
        VexaProxy->SetSettings({});
        VexaProxy->SetTransportLimits({});
        VexaProxy->SetPrepareTransport(true);
        VexaDBFixture::TearDown();
    }
};

TEST_F(ProxySettings, ReadFromTheSettingsByType) {
    VexaSystemConfig->LoadGlobalConfig();
    VexaSystemConfig->SetProxyHost("h");
    VexaSystemConfig->SetProxyPort("8080");
    VexaSystemConfig->SetProxyUserName("user");
    VexaSystemConfig->SetProxyPassword("secret");
    struct TCase {
        const char* type;
        const char* environment;
        bool enabled;
        const char* host;
        const char* port;
        const char* proxy; // what a binding's transport carries; "" for none
    };
    // A type other than "5" keeps the stored host and port, even with the proxy switched off. "5"
    // ignores them and takes the environment's proxy, with the trailing slash dropped; without
    // such a variable the proxy is off and both are empty. The type also picks the scheme: "4"
    // gives http and "3" gives socks5.
    const TCase cases[] = {
        {"0", "", false, "h", "8080", ""},
        {"4", "", true, "h", "8080", "http://h:8080"},
        {"3", "", true, "h", "8080", "socks5://h:8080"},
        {"5", "", false, "", "", ""},
        {"5", "http://sys.example:3128/", true, "sys.example", "3128", "http://sys.example:3128"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.environment);
        ClearProxyEnvironment();
        if (*c.environment != '\0')
            ::setenv("http_proxy", c.environment, 1);
        VexaSystemConfig->SetProxyType(c.type);
        // Carries the stored values over into Settings(), so it has to follow the change of type.
        VexaProxy->GetProxySetting();
        const TVexaProxySettings settings = VexaProxy->Settings();
        EXPECT_EQ(settings.ProxyEnabled, c.enabled);
        EXPECT_EQ(settings.ProxyHost, c.host);
        EXPECT_EQ(settings.ProxyPort, c.port);
        EXPECT_EQ(settings.ProxyUserName, "user");
        EXPECT_EQ(settings.ProxyPassword, "secret");
        // Stored credentials alone do not switch authentication on; that is a setting of its own.
        EXPECT_FALSE(settings.NeedProxyAuthentication);
        const auto rio = GetSecurityServiceEntry(false, "http://service.invalid/x");
        EXPECT_EQ(rio->RIO().HTTPWebNode.Proxy, c.proxy);
        EXPECT_EQ(rio->RIO().HTTPWebNode.UserName, ""); // authentication is not asked for
    }
    // With this switched on, the same stored credentials are handed to the transport as well.
    VexaSystemConfig->SetNeedProxyAuthentiation(true);
    VexaSystemConfig->SetProxyType("4");
    VexaProxy->GetProxySetting();
    const auto rio = GetSecurityServiceEntry(false, "http://service.invalid/x");
    EXPECT_EQ(rio->RIO().HTTPWebNode.UserName, "user");
    EXPECT_EQ(rio->RIO().HTTPWebNode.Password, "secret");
}

TEST_F(ProxySettings, ASavedChangeAppliesToTheNextCall) {
    VexaSystemConfig->LoadGlobalConfig();
    // Makes a new binding on each use, so it shows what the next call would go through and not a
    // cached state.
    const auto transportProxy = [] {
        return GetSecurityServiceEntry(false, "http://service.invalid/x")->RIO().HTTPWebNode.Proxy;
    };
    EXPECT_EQ(transportProxy(), "");
    // saved the way the settings dialog saves them, with no restart and no explicit re-read
    VexaSystemConfig->SetProxyType("4");
    VexaSystemConfig->SetProxyHost("h");
    VexaSystemConfig->SetProxyPort("8080");
    EXPECT_EQ(transportProxy(), "http://h:8080");
    // The proxy for file transfers comes from the same settings and has to follow them just as the
    // bindings do.
    EXPECT_EQ(VexaProxy->TransferProxy().Url, "http://h:8080");
    VexaSystemConfig->SetProxyPort("3128");
    EXPECT_EQ(transportProxy(), "http://h:3128");
    VexaSystemConfig->SetProxyType("0");
    EXPECT_EQ(transportProxy(), "");
    EXPECT_EQ(VexaProxy->TransferProxy().Url, "");
    // settings another part of the client stored are taken when the settings are read again
    VexaSystemConfig->SetGlobalValue("PROXY.PROXYTYPE", "3");
    VexaSystemConfig->LoadGlobalConfig();
    // Only the type was stored anew, so the host and the port 3128 from before are still in use.
    EXPECT_EQ(transportProxy(), "socks5://h:3128");
}

TEST_F(ProxySettings, TransportLimitsHaveDefaultsAndFollowTheSettings) {
    // This test has stored no limits yet, so the values read here are the defaults: 15 seconds to
    // connect, 120 seconds in all and 64 MiB for a reply.
    VexaProxy->GetProxySetting();
    const TVexaTransportLimits defaults = VexaProxy->TransportLimits();
    EXPECT_EQ(defaults.ConnectTimeoutMs, 15000);
    EXPECT_EQ(defaults.TimeoutMs, 120000);
    EXPECT_EQ(defaults.MaxReplyBytes, std::size_t{64} << 20);

    // The times are stored in seconds and the size in MiB, so "5" becomes 5000 ms and "2" becomes
    // 2 << 20, or 2097152 bytes.
    VexaSystemConfig->SetGlobalValue(ServiceConnectTimeoutKey, "5");
    VexaSystemConfig->SetGlobalValue(ServiceTimeoutKey, "-3");
    VexaSystemConfig->SetGlobalValue(ServiceMaxReplySizeKey, "2");
    VexaProxy->GetProxySetting();
    const TVexaTransportLimits limits = VexaProxy->TransportLimits();
    EXPECT_EQ(limits.ConnectTimeoutMs, 5000);
    EXPECT_EQ(limits.TimeoutMs, 120000); // not a positive number: the default
    EXPECT_EQ(limits.MaxReplyBytes, std::size_t{2} << 20);
    // The limits also have to reach the transport of a new binding, not just the shared object.
    const auto rio = GetCoreService(false, "http://service.invalid/x");
    EXPECT_EQ(rio->RIO().HTTPWebNode.ConnectTimeoutMs, 5000);
    EXPECT_EQ(rio->RIO().HTTPWebNode.MaxReplyBytes, std::size_t{2} << 20);
}

TEST_F(ProxySettings, TheFirstBindingPreparesItsTransportOnce) {
    VexaSystemConfig->SetProxyType("4");
    VexaSystemConfig->SetProxyHost("h");
    VexaSystemConfig->SetProxyPort("1");
    VexaSystemConfig->SetVexaServiceURLTax("http://tax.invalid");
    // An earlier binding in the same process may have used up this flag, so it is set again here.
    VexaProxy->SetPrepareTransport(true);
    VexaProxy->GetProxySetting();
    soap::THTTPRIO rio;
    // While the flag is set, this call gives the transport the tax service address and clears the
    // flag. The second transport below therefore keeps its empty URL.
    VexaProxy->SetWebServiceProxy(rio);
    EXPECT_EQ(rio.URL, "http://tax.invalid");
    EXPECT_FALSE(VexaProxy->PrepareTransport());
    soap::THTTPRIO other;
    VexaProxy->SetWebServiceProxy(other);
    EXPECT_EQ(other.URL, "");
    // A binding sets its own address after the preparation.
    EXPECT_EQ(GetSecurityServiceEntry(false, "http://own.invalid/s")->RIO().URL,
              "http://own.invalid/s");
}

} // namespace
