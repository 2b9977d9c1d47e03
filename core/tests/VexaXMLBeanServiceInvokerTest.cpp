// The XML-bean invoker against the loopback server: the status and message of every kind of
// answer (and of none), the request as the server receives it, calls on a worker with and
// without the modal wait, a freed invoker whose exchange still runs, and a log that never
// holds the request.
#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaCommonXmlBeanParser.h"
#include "core/service/unitVexaService.h"
#include "core/service/unitVexaXMLBeanServiceInvoker.h"
#include "core/tests/ServiceTestTools.h"
#include "platform/dispatch/MainThread.h"
#include "platform/soap/SoapErrors.h"
#include "platform/system/Paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace vexa;
using namespace vexa::servicetest;
using test::THttpReply;
using test::TLoopbackHttpServer;

namespace {

constexpr const char* CorePath = "/services/CoreService";

// A login request whose password must never reach the log.
std::unique_ptr<TVexaCommonXmlBean> LoginBean() {
    // The password has a plain ASCII part that the log check can search for whatever the log's
    // encoding, and the taxpayer name is Chinese to show that such text survives the trip.
    auto bean = std::make_unique<TVexaCommonXmlBean>(true);
    bean->Service->Handler = "vexa.security";
    bean->Service->Action = "loginCheck";
    bean->User->LoginName = "zhangsan";
    bean->User->Password = "S3cret-口令";
    bean->Items->AddProperty("Account", "taxpayerName", "北京某某公司");
    return bean;
}

// A log that cannot be opened reads as an empty string. The search for text that must be present
// then fails, so the check for absent text cannot pass on a missing log alone.
std::string EventLog() {
    std::ifstream in(sys::ExecutableDir() + "VexaLog.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class XMLBeanInvoker : public TServiceFixture {
protected:
    // The base SetUp comes first, then one field of the current limits is changed and the rest
    // kept. Half a second keeps the timeout case short while leaving time for loopback answers.
    void SetUp() override {
        TServiceFixture::SetUp();
        TVexaTransportLimits limits = VexaProxy->TransportLimits();
        limits.TimeoutMs = 500;
        VexaProxy->SetTransportLimits(limits);
    }
    // Queued callbacks run before the base fixture is taken down, while what they may use still
    // exists.
    void TearDown() override {
        dispatch::DefaultDispatcher().ProcessPending();
        TServiceFixture::TearDown();
    }
    TLoopbackHttpServer server;
};

TEST_F(XMLBeanInvoker, StatusAndMessageOfEveryAnswer) {
    THttpReply late = CoreServiceReply(BeanReply("0", ""));
    // Far beyond the 500 ms limit from SetUp, so this case ends by timeout and never by the
    // answer.
    late.Delay = std::chrono::seconds(20);
    struct TCase {
        const char* name;
        THttpReply reply;
        bool listening;
        int status;
        const char* message;
        bool bean;
    };
    // Statuses 0 and 1 mean a bean came back: code "0" gives 0, and "1" or an empty code gives 1.
    // A blank message, here a single space, is replaced by a general one. Faults, HTTP errors,
    // unreadable replies and failed connections give 4, 5, 6 and 3, with no bean.
    const TCase cases[] = {
        {"reply code 0", CoreServiceReply(BeanReply("0", "")), true, 0, "", true},
        {"reply code 1 with its message", CoreServiceReply(BeanReply("1", "用户名或密码错误")),
         true, 1, "用户名或密码错误", true},
        {"another code without message", CoreServiceReply(BeanReply("", " ")), true, 1,
         "调用服务返回错误", true},
        {"SOAP Fault", THttpReply::SoapFault("soapenv:Server", "NullPointerException"), true, 4,
         "系统出现未知错误，请重试", false},
        {"HTTP 500", THttpReply::WithStatus(500), true, 5, "系统出现未知错误，请重试", false},
        {"HTTP 404", THttpReply::WithStatus(404), true, 5, "系统出现未知错误，请重试", false},
        {"a reply that is no bean", CoreServiceReply("<root><head>"), true, 6,
         "系统出现未知错误，请重试", false},
        {"no listener", THttpReply(), false, 3, "网络连接失败，请检查网络设置或稍候再试", false},
        {"silence past the timeout", late, true, 3, "网络连接失败，请检查网络设置或稍候再试",
         false},
    };
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a listener this reply goes unused, since the invoker is pointed at the closed
        // port instead.
        server.Serve(CorePath, c.reply);
        TVexaXMLBeanServiceInvoker invoker;
        // A new invoker for each case starts from NoCallStatus, so the status checked below can
        // only come from this call.
        EXPECT_EQ(invoker.ServiceStatus(), TVexaXMLBeanServiceInvoker::NoCallStatus);
        invoker.SetWebServicesURL(c.listening ? server.Url("") : closed);
        // The result is true for status 0 alone: a readable bean with code "1" still counts as a
        // failure.
        EXPECT_EQ(invoker.InvokeService(*LoginBean(), false), c.status == 0);
        EXPECT_EQ(invoker.ServiceStatus(), c.status);
        EXPECT_EQ(invoker.GetServiceMessage(), c.message);
        EXPECT_EQ(invoker.GetResponseXmlBean() != nullptr, c.bean);
        if (c.bean) {
            EXPECT_NE(invoker.GetResponseXml().find("<replyCode>"), std::string::npos);
        }
    }
    // Read once after all cases. The Fault's own text must be in the log, because the user only
    // gets the general message, while the password must be absent whichever way the call ended.
    const std::string log = EventLog();
    EXPECT_NE(log.find("NullPointerException"), std::string::npos);
    EXPECT_EQ(log.find("S3cret"), std::string::npos);
}

TEST_F(XMLBeanInvoker, TheRequestAsTheServerReceivesIt) {
    server.Serve(CorePath, CoreServiceReply(BeanReply("0", "")));
    TVexaXMLBeanServiceInvoker invoker;
    invoker.SetWebServicesURL(server.Url(""));
    ASSERT_TRUE(invoker.InvokeService(*LoginBean(), false));
    const test::THttpRequest request = server.Requests().at(0);
    EXPECT_EQ(request.Target, CorePath);
    EXPECT_EQ(request.Header("SOAPAction"), "\"\"");
    EXPECT_EQ(request.Header("Content-Type"), "text/xml; charset=\"UTF-8\"");
    // The bean travels as a string parameter, so its markup is escaped: "<?xml" is sent as
    // "&lt;?xml".
    EXPECT_NE(request.Body.find("<NS1:invoke xmlns:NS1=\"urn:CoreService\"><xml "
                                "xsi:type=\"xsd:string\">&lt;?xml"),
              std::string::npos)
        << request.Body;
    // The name is found as it stands, so it is sent as UTF-8 bytes and not as numeric character
    // references.
    EXPECT_NE(request.Body.find("北京某某公司"), std::string::npos);
    // A second, freshly built bean must give the same text, so anything that varies between calls,
    // such as a time, would break this comparison.
    EXPECT_EQ(invoker.RequestXml, TVexaXMLBeanParser::GenerateXMLFromBean(*LoginBean()));

    // A Fault reaches a caller of the facade with its faultstring.
    server.Serve(CorePath, THttpReply::SoapFault("soapenv:Server", "账户已锁定"));
    try {
        // The facade takes the full address with its path, whereas SetWebServicesURL takes the
        // base and the invoker adds the path.
        VexaServiceProxy->InvokeCoreService("<root/>", server.Url(CorePath));
        ADD_FAILURE() << "no exception";
    } catch (const soap::ERemotableException& e) {
        EXPECT_STREQ(e.what(), "账户已锁定");
    }
}

TEST_F(XMLBeanInvoker, AddressesWritingFailuresAndRepeatedCalls) {
    TVexaXMLBeanServiceInvoker invoker;
    // Before an address is set, the base comes from the configuration. An empty base is accepted
    // as given and does not fall back to it: only the path remains.
    EXPECT_EQ(invoker.WebServiceURL(),
              VexaSystemConfig->VexaServiceURLSecurity() + "/services/CoreService");
    invoker.SetWebServicesURL("");
    EXPECT_EQ(invoker.WebServiceURL(), "/services/CoreService");
    EXPECT_EQ(invoker.CompressType, "ZIP");
    EXPECT_EQ(invoker.EncryptType, "DES");

    TVexaCommonXmlBean bad(true);
    // A space is not allowed in an XML name, so writing the bean fails before anything is sent.
    // The error reaches the caller as an exception and the status stays at NoCallStatus.
    bad.Service->SetNodeValue("not a name", "x");
    EXPECT_ANY_THROW(invoker.InvokeService(bad, false));
    EXPECT_EQ(invoker.ServiceStatus(), TVexaXMLBeanServiceInvoker::NoCallStatus);

    server.Serve(CorePath, CoreServiceReply(BeanReply("0", "")));
    invoker.SetWebServicesURL(server.Url(""));
    // This overload sends ready-made text. One invoker can be used again, and RequestXml then
    // holds the latest request, not the first.
    EXPECT_TRUE(invoker.InvokeService("<first/>", false));
    EXPECT_TRUE(invoker.InvokeService("<second/>", false));
    EXPECT_EQ(invoker.RequestXml, "<second/>");
    EXPECT_EQ(server.RequestCount(CorePath), 2);
}

TEST_F(XMLBeanInvoker, OnAWorkerWithAndWithoutTheModalWait) {
    server.Serve(CorePath, CoreServiceReply(BeanReply("0", "")));
    for (const bool modal : {true, false}) {
        SCOPED_TRACE(modal ? "modal" : "returns at once");
        TVexaXMLBeanServiceInvoker invoker;
        invoker.SetWebServicesURL(server.Url(""));
        invoker.IsShowResult = modal;
        // A plain vector without a lock: the completion has to run on the test's own thread,
        // inside the modal wait or while PumpUntil runs.
        std::vector<std::string> events;
        // The executor is the Sender, and it is freed once the handler has returned.
        bool senderIsExecutor = false;
        invoker.OnCompleted = [&](TObject* Sender) {
            senderIsExecutor = dynamic_cast<TVexaCommonThreadExecutor*>(Sender) != nullptr;
            events.push_back("completed " + std::to_string(invoker.ServiceStatus()));
        };
        // True has two meanings here: with the modal wait the call has succeeded, without it the
        // call has only been started, as "returned" comes before "completed 0".
        EXPECT_TRUE(invoker.InvokeService(*LoginBean(), true));
        events.push_back("returned");
        // Waits for both events in either order; after the modal wait both are already there.
        PumpUntil([&] { return events.size() == 2; });
        const std::vector<std::string> expected =
            modal ? std::vector<std::string>{"completed 0", "returned"}
                  : std::vector<std::string>{"returned", "completed 0"};
        EXPECT_EQ(events, expected);
        EXPECT_TRUE(senderIsExecutor);
        EXPECT_TRUE(invoker.InThread);
        EXPECT_NE(invoker.GetResponseXmlBean(), nullptr);
    }
}

TEST_F(XMLBeanInvoker, AFailingWorkerStillCompletesWithAFailure) {
    TVexaXMLBeanServiceInvoker invoker;
    invoker.SetWebServicesURL("http://127.0.0.1:" + std::to_string(ClosedPort()));
    invoker.IsShowResult = true;
    int completions = 0;
    invoker.OnCompleted = [&](TObject*) { ++completions; };
    // With the modal wait the outcome is known on return, so a refused connection gives false, and
    // the completion has run exactly once with the same status 3 as a call without a worker.
    EXPECT_FALSE(invoker.InvokeService(*LoginBean(), true));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(invoker.ServiceStatus(), 3);
}

TEST_F(XMLBeanInvoker, FreeingAnInvokerWhoseExchangeRunsEndsItWithoutACompletion) {
    THttpReply late = CoreServiceReply(BeanReply("0", ""));
    late.Delay = std::chrono::seconds(20);
    server.Serve(CorePath, late);
    TVexaTransportLimits limits = VexaProxy->TransportLimits();
    // Replaces the 500 ms from SetUp. With the short limit the exchange could end by itself before
    // the invoker is freed, and the test would miss its case.
    limits.TimeoutMs = 20000;
    VexaProxy->SetTransportLimits(limits);
    int completions = 0;
    {
        TVexaXMLBeanServiceInvoker invoker;
        invoker.SetWebServicesURL(server.Url(""));
        invoker.OnCompleted = [&](TObject*) { ++completions; };
        EXPECT_TRUE(invoker.InvokeService(*LoginBean(), true));
        // Once the server has counted the request, the exchange is surely under way, and the end
        // of this block frees the invoker in the middle of it.
        PumpUntil([&] { return server.RequestCount(CorePath) == 1; });
    }
    // A completion left in the queue would run here and raise the counter, which is declared
    // outside the block so that it could still be counted.
    dispatch::DefaultDispatcher().ProcessPending();
    EXPECT_EQ(completions, 0);

    // An invoker its own completion frees.
    auto owned = std::make_unique<TVexaXMLBeanServiceInvoker>();
    server.Serve(CorePath, CoreServiceReply(BeanReply("0", "")));
    owned->SetWebServicesURL(server.Url(""));
    owned->IsShowResult = true;
    // The handler frees the invoker while InvokeService is still on the stack, so the true it
    // returns must not be read from the invoker afterwards. The counter was 0 until here, so 1
    // means a single completion.
    owned->OnCompleted = [&](TObject*) {
        ++completions;
        owned.reset();
    };
    EXPECT_TRUE(owned->InvokeService(*LoginBean(), true));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(owned, nullptr);
}

} // namespace
