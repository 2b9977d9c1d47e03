// The HTTP side of SOAP calls against the loopback server: the POST as the server receives it,
// what each failure raises, a proxy of the environment left alone when none is set, and a
// service address taken from a WSDL document.
#include "platform/soap/tests/SoapTestTypes.h"

#include "platform/soap/HTTPRIO.h"
#include "platform/soap/SoapErrors.h"
#include "testsupport/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

using namespace vexa;
using test::THttpReply;
using test::TLoopbackHttpServer;

namespace {

const soap::TInterfaceInfo EchoInterface{"Echo", "urn:Echo"};

// The argument's name becomes the element name inside the wrapper. Whatever the call raises passes
// through to the test.
std::string CallEcho(soap::THTTPRIO& rio, const std::string& text) {
    return rio.Call<std::string>(EchoInterface, "echo", {soap::Arg("text", text)});
}

// The server takes a port and gives it up when it is destroyed on return. The number is read
// before that, so the caller gets a port on which this server no longer listens.
int ClosedPort() {
    TLoopbackHttpServer closed;
    return closed.Port();
}

TEST(HTTPRIO, ACallPostsTheEnvelopeWithItsHeadersAndReadsTheReturn) {
    TLoopbackHttpServer server;
    server.Serve("/services/Echo", THttpReply::SoapString("echo", "urn:Echo", "回声 <ok>"));
    soap::THTTPRIO rio;
    rio.URL = server.Url("/services/Echo");
    EXPECT_EQ(CallEcho(rio, "你好"), "回声 <ok>");

    // An ASSERT, since the next line takes the first request and would read past the end of an
    // empty list.
    ASSERT_EQ(server.Requests().size(), 1u);
    const test::THttpRequest request = server.Requests()[0];
    EXPECT_EQ(request.Method, "POST");
    // The expected value is two quote characters: the header is present and holds an empty quoted
    // string.
    EXPECT_EQ(request.Header("SOAPAction"), "\"\"");
    EXPECT_EQ(request.Header("Content-Type"), "text/xml; charset=\"UTF-8\"");
    // libcurl can add "Expect: 100-continue" to a POST and then wait for the server's answer
    // before it sends the body; the request must arrive without it.
    EXPECT_EQ(request.Header("Expect"), "");
    EXPECT_NE(request.Body.find("<NS1:echo xmlns:NS1=\"urn:Echo\"><text xsi:type=\"xsd:string\">"
                                "你好</text></NS1:echo>"),
              std::string::npos)
        << request.Body;
}

TEST(HTTPRIO, EachFailureRaisesWhatItIs) {
    TLoopbackHttpServer server;
    server.Serve("/fault", THttpReply::SoapFault("soapenv:Server", "服务内部错误"));
    server.Serve("/error", THttpReply::WithStatus(500));
    server.Serve("/teapot", THttpReply::WithStatus(418));
    THttpReply late = THttpReply::SoapString("echo", "urn:Echo", "late");
    // Far longer than the 400 milliseconds each case allows, so only the time limit can end that
    // call.
    late.Delay = std::chrono::seconds(20);
    server.Serve("/late", late);
    server.Serve("/large", THttpReply::SoapString("echo", "urn:Echo", std::string(5000, 'x')));
    server.Serve("/nonsoap", THttpReply::Ok("<html>hello</html>"));

    struct TCase {
        const char* name;
        std::string url;
        soap::THttpFailure failure;
        long status;
    };
    using F = soap::THttpFailure;
    // The status is non-zero only where the status itself is the failure; the reply over the size
    // limit also reports 0. The "ftp" and "file" addresses must be refused as addresses, before
    // any transfer.
    const TCase cases[] = {
        {"status 500 without Fault", server.Url("/error"), F::Status, 500},
        {"another status", server.Url("/teapot"), F::Status, 418},
        {"nobody listens", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", F::Connect, 0},
        {"silence past the time limit", server.Url("/late"), F::Timeout, 0},
        {"reply over the size limit", server.Url("/large"), F::TooLarge, 0},
        {"not http", "ftp://127.0.0.1/x", F::Address, 0},
        {"file", "file:///etc/passwd", F::Address, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that no state of a failed call reaches the next one.
        soap::THTTPRIO rio;
        rio.URL = c.url;
        rio.HTTPWebNode.TimeoutMs = 400;
        // The reply at "/large" carries 5000 characters of text, which is over this limit even
        // before its envelope is counted.
        rio.HTTPWebNode.MaxReplyBytes = 4096;
        try {
            CallEcho(rio, "x");
            ADD_FAILURE() << "no exception";
        } catch (const soap::ESOAPHTTPException& e) {
            EXPECT_EQ(e.Failure, c.failure) << e.what();
            EXPECT_EQ(e.StatusCode, c.status);
        }
    }

    // These two replies stand outside the table because they raise other types: a Fault gives
    // ERemotableException, not an HTTP failure.
    soap::THTTPRIO rio;
    rio.URL = server.Url("/fault");
    try {
        CallEcho(rio, "x");
        ADD_FAILURE() << "no exception";
    } catch (const soap::ERemotableException& e) {
        EXPECT_STREQ(e.what(), "服务内部错误");
        EXPECT_EQ(e.FaultCode, "soapenv:Server");
    }
    // The page is well-formed XML and arrives without an HTTP error, so it is the envelope reader
    // that must refuse it.
    rio.URL = server.Url("/nonsoap");
    EXPECT_THROW(CallEcho(rio, "x"), soap::ESOAPDomConvertError);
}

TEST(HTTPRIO, AStopFlagEndsARunningExchange) {
    TLoopbackHttpServer server;
    THttpReply late = THttpReply::SoapString("echo", "urn:Echo", "late");
    late.Delay = std::chrono::seconds(20);
    server.Serve("/late", late);
    // Already set before the call, so the test needs no second thread. It is declared before rio,
    // which keeps only its address, and so outlives it.
    std::atomic<bool> stop{true};
    soap::THTTPRIO rio;
    rio.URL = server.Url("/late");
    rio.Stop = &stop;
    try {
        CallEcho(rio, "x");
        ADD_FAILURE() << "no exception";
    } catch (const soap::ESOAPHTTPException& e) {
        // The reply is 20 seconds away, so the call cannot end by being answered.
        EXPECT_EQ(e.Failure, soap::THttpFailure::Cancelled);
    }
}

TEST(HTTPRIO, WithoutAProxyTheEnvironmentsProxyIsNotUsed) {
    TLoopbackHttpServer server;
    // Both servers answer the same path with different texts, so the answer shows which of them
    // was asked.
    TLoopbackHttpServer proxy;
    server.Serve("/echo", THttpReply::SoapString("echo", "urn:Echo", "direct"));
    proxy.Serve("/echo", THttpReply::SoapString("echo", "urn:Echo", "proxied"));
    ::setenv("http_proxy", proxy.Url("").c_str(), 1);
    ::setenv("ALL_PROXY", proxy.Url("").c_str(), 1);
    soap::THTTPRIO rio;
    rio.URL = server.Url("/echo");
    // Kept in a variable so that the environment is restored before anything is checked.
    const std::string answer = CallEcho(rio, "x");
    ::unsetenv("http_proxy");
    ::unsetenv("ALL_PROXY");
    EXPECT_EQ(answer, "direct");
    EXPECT_TRUE(proxy.Requests().empty());
}

TEST(HTTPRIO, TheAddressOfAPortComesFromTheWsdl) {
    TLoopbackHttpServer server;
    // The path is served without the "?wsdl" of the request, so the server has to match it without
    // the query. The port "Other" comes first and points to an address that is not served: taking
    // the first port instead of the named one would fail.
    server.Serve("/services/Echo",
                 THttpReply::Ok("<?xml version=\"1.0\"?><wsdl:definitions "
                                "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
                                "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\">"
                                "<wsdl:service name=\"EchoService\"><wsdl:port name=\"Other\">"
                                "<soap:address location=\"" +
                                server.Url("/wrong") +
                                "\"/></wsdl:port><wsdl:port name=\"Echo\"><soap:address "
                                "location=\"" +
                                server.Url("/real/Echo") +
                                "\"/></wsdl:port></wsdl:service></wsdl:definitions>"));
    server.Serve("/real/Echo", THttpReply::SoapString("echo", "urn:Echo", "found"));
    soap::THTTPRIO rio;
    // URL stays empty, so the address can only come from the document.
    rio.WSDLLocation = server.Url("/services/Echo?wsdl");
    rio.Service = "EchoService";
    rio.Port = "Echo";
    EXPECT_EQ(CallEcho(rio, "x"), "found");
    // The same object has already resolved "Echo"; changing the port must make it look again, not
    // reuse the address it found.
    rio.Port = "Missing";
    EXPECT_THROW(CallEcho(rio, "x"), soap::ESOAPDomConvertError);
}

} // namespace
