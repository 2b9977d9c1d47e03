// The update service's bean client against the loopback server: what a check sends with and
// without a caller, the answer's numbered records read up to the first gap, packages fetched
// with their signature, and module records taken only when the update key signed them.
#include "core/database/dmModule.h"
#include "core/domain/unitVexaModule.h"
#include "core/globals/unitVexaSystem.h"
#include "core/tests/ServiceTestTools.h"
#include "platform/updatekit/Ed25519.h"
#include "update/package/tests/UpdateFixture.h"
#include "update/package/unitVexaModuleUpdateHandler.h"
#include "update/package/unitVexaUpdateCoreService.h"
#include "update/package/unitVexaUpdateHandlerManager.h"

using namespace vexa;
using test::THttpReply;

namespace {

constexpr const char* CorePath = "/services/CoreService";

// A reply bean of the update service with the given response items.
std::string UpdateReply(const std::string& items) {
    // The items are pasted in as they are, so they must already be well-formed XML. The reply code
    // 0 marks success; the tests that need a refusal use servicetest::BeanReply with another code.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><service><handler>"
           "vexa.updateService</handler><replyCode>0</replyCode><replyMsg></replyMsg></service>"
           "</head><body><response><items>" +
           items + "</items></response></body></root>";
}

// Neither argument is escaped, so a name or value containing &, < or a quote would break the
// reply.
std::string Item(const std::string& name, const std::string& props) {
    return "<item name=\"" + name + "\">" + props + "</item>";
}

// Each test starts with the service URL pointing at its own loopback server. The proxy environment
// is cleared first so that requests reach that server directly.
class UpdateCoreService : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        servicetest::ClearProxyEnvironment();
        VexaSystemConfig->SetVexaServiceURLSupport(server.Url(""));
    }
    // Gives the body of the newest request, or an empty string when none arrived. A check that
    // some text is absent therefore also passes when nothing was sent.
    std::string LastRequest() {
        const auto requests = server.Requests();
        return requests.empty() ? "" : requests.back().Body;
    }
    test::TLoopbackHttpServer server;
};

} // namespace

// Both version numbers need more than 32 bits: 4294967296 is 2 to the power 32, and 5000000000
// lies above it. The unreadable date leaves its field empty without spoiling the rest of the
// answer. PackageVersion_1 is absent, so reading stops after PackageVersion_0 and one package
// remains, while the modules are counted separately.
TEST_F(UpdateCoreService, ACheckSendsItsCallerAndReadsNumberedRecordsUpToTheFirstGap) {
    server.Serve(CorePath,
                 servicetest::CoreServiceReply(UpdateReply(
                     Item("UpdateEntity", "<mainVersionName>企业所得税</mainVersionName>"
                                          "<currentVersion>4294967296</currentVersion>"
                                          "<lastUpdateDate>not a date</lastUpdateDate>") +
                     Item("PackageVersion_0", "<packageName>税表</packageName><version>5000000000"
                                              "</version><updateOnly>true</updateOnly>") +
                     Item("PackageVersion_2", "<packageName>never read</packageName>") +
                     Item("VexaModule_0", "<moduleName>M1</moduleName><url>http://a/</url>"))));
    Principal caller;
    caller.loginName = "张三";
    caller.password = "口令";
    auto answer = VexaUpdateCoreServiceProxy->getRecentUpdate(&caller, "企业所得税", 7);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->errCode, "0");
    EXPECT_EQ(answer->currentVersion, 4294967296LL);
    EXPECT_FALSE(answer->lastUpdateDate.has_value());
    ASSERT_EQ(answer->packageVersions.size(), 1u);
    EXPECT_EQ(answer->packageVersions[0]->packageName, "税表");
    EXPECT_EQ(answer->packageVersions[0]->version, 5000000000LL);
    EXPECT_TRUE(answer->packageVersions[0]->updateOnly);
    ASSERT_EQ(answer->moduleVersions.size(), 1u);
    EXPECT_EQ(answer->moduleVersions[0]->url, "http://a/");
    const std::string sent = LastRequest();
    // Only the presence of these parts is checked, not their order or nesting.
    for (const char* part : {"vexa.updateService", "getRecentUpdate", "name=\"Principal\"", "张三",
                             "name=\"params\"", "currentVersion"})
        EXPECT_NE(sent.find(part), std::string::npos) << part;

    // without a caller only the parameters go out; another reply code gives no answer
    server.Serve(CorePath, servicetest::CoreServiceReply(servicetest::BeanReply("1", "错误")));
    EXPECT_EQ(VexaUpdateCoreServiceProxy->getRecentUpdate(nullptr, "企业所得税", 7), nullptr);
    EXPECT_EQ(LastRequest().find("Principal"), std::string::npos);
    // Proves that a request body was recorded, without which the check for the absent Principal
    // would say nothing.
    EXPECT_NE(LastRequest().find("name=\"params\""), std::string::npos);
}

TEST_F(UpdateCoreService, PackageContentComesWithItsDigestAndSignature) {
    // The digest is an item of its own; a digest property inside the content item is not it.
    server.Serve(CorePath,
                 servicetest::CoreServiceReply(UpdateReply(
                     Item("packageMD5", "<packageMD5>0123456789ABCDEF</packageMD5>") +
                     Item("packageContent", "<packageMD5>wrong</packageMD5><packageContent>"
                                            "5Lit5paH</packageContent><packageSignature>"
                                            "sig</packageSignature>"))));
    // The id does not fit in 32 bits. Finding all its digits in the request shows that it was not
    // cut short on the way.
    auto content = VexaUpdateCoreServiceProxy->getPackageContent(9876543210LL);
    ASSERT_NE(content, nullptr);
    // The content travels as text and arrives as bytes, so the bytes are compared and not the
    // transmitted characters.
    EXPECT_EQ(std::string(content->packageContent.begin(), content->packageContent.end()), "中文");
    EXPECT_EQ(content->packageMD5, "0123456789ABCDEF");
    EXPECT_EQ(content->packageSignature, "sig");
    EXPECT_NE(LastRequest().find("9876543210"), std::string::npos);
}

// The records go straight to the handler manager, without a server. The Module table is the
// evidence, since a refusal is visible only as a row that was not written.
TEST_F(UpdateCoreService, ModuleRecordsAreTakenOnlyWhenSigned) {
    const auto count = [&] {
        return Sqlite("SELECT COUNT(*) FROM Module WHERE ModuleName = 'EVIL'");
    };
    UpdateEntity answer;
    auto module = std::make_unique<VexaModule>();
    module->moduleName = "EVIL";
    module->displayName = "在线申报";
    module->url = "http://evil.example/";
    answer.moduleVersions.push_back(std::move(module));
    // Tries no signature, a text that is no signature, and a signature made with the right key
    // over other text. The last shows that the key alone is not enough: the signature must belong
    // to these records.
    for (const std::string signature :
         {std::string(), std::string("AAAA"),
          updatekit::KeyText(updatekit::Sign(test::TestSigningKey(), "other text"))}) {
        answer.recordsSignature = signature;
        VexaUpdateHandlerManager->DoUpdtae(answer);
        EXPECT_EQ(count(), "0") << signature;
    }
    // The signed text is derived from the records, so it must be built after their last change.
    answer.recordsSignature =
        updatekit::KeyText(updatekit::Sign(test::TestSigningKey(), ModuleRecordsText(answer)));
    VexaUpdateHandlerManager->DoUpdtae(answer);
    EXPECT_EQ(Sqlite("SELECT URL FROM Module WHERE ModuleName = 'EVIL'"), "http://evil.example/");
    // a change after signing breaks the signature
    answer.moduleVersions[0]->url = "http://other.example/";
    VexaUpdateHandlerManager->DoUpdtae(answer);
    // The row keeps the URL of the accepted answer: a refused one neither overwrites nor removes
    // what is stored.
    EXPECT_EQ(Sqlite("SELECT URL FROM Module WHERE ModuleName = 'EVIL'"), "http://evil.example/");
    EXPECT_EQ(VexaUpdateHandlerManager->HandlerNames(),
              std::vector<std::string>{"TVexaModuleUpdateHandler"});
}

// Zero means that the service answered and has nothing newer. An HTTP error and a refused reply
// must give UpdateCheckFailed instead, or a failed check would look like an up-to-date client.
TEST_F(UpdateCoreService, OnlyAnAnsweredCheckCanSayThatNothingIsNew) {
    // Equals the version in the last case, so that 9 against 9 counts as nothing new.
    VexaSystemConfig->SetCurrentUpadteVersion(9);
    struct {
        const char* what;
        THttpReply reply;
        int count;
    } const cases[] = {
        {"HTTP 500", THttpReply::WithStatus(500), UpdateCheckFailed},
        {"reply code 1", servicetest::CoreServiceReply(servicetest::BeanReply("1", "错误")),
         UpdateCheckFailed},
        {"current",
         servicetest::CoreServiceReply(
             UpdateReply(Item("UpdateEntity", "<currentVersion>9</currentVersion>"))),
         0},
    };
    for (const auto& c : cases) {
        server.Serve(CorePath, c.reply);
        EXPECT_EQ(VexaUpdateEngine->CheckUpdateAndGetAllPackages(), c.count) << c.what;
        // The engine must be free again after a failure too, otherwise the next case would be
        // answered with UpdateCheckBusy.
        EXPECT_FALSE(VexaUpdateEngine->Busy()) << c.what;
    }
}
