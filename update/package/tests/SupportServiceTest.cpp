// The support service over SOAP against the loopback server: its bindings, every operation's
// request as the server receives it, the replies decoded, damaged and hostile replies refused
// as the SOAP runtime's errors, a caller's password sent only where it cannot be read on the
// way, and the update facade's binding, forwarding and connection test.
#include "core/globals/unitVexaSystem.h"
#include "core/tests/ServiceTestTools.h"
#include "platform/rtl/DateTime.h"
#include "platform/soap/SoapErrors.h"
#include "testsupport/FuzzReplay.h"
#include "update/package/tests/UpdateFixture.h"
#include "update/package/tests/fuzz/SupportReplyFuzzTarget.h"
#include "update/package/unitVexaSupportServiceEntry.h"
#include "update/package/unitVexaUpdateService.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace vexa;
using test::THttpReply;
using test::THttpRequest;
using test::TLoopbackHttpServer;

namespace {

constexpr const char* EntryPath = "/services/VexaSupportServiceEntry";

// Returns the saved reply byte for byte. The path is joined by the compiler, so the directory
// macro must be a string literal.
std::string Fixture(const std::string& name) {
    return test::ReadBytes(VEXA_TEST_DATA_DIR "/support-corpus/" + name);
}

// Wraps an envelope as a successful HTTP reply. The header states UTF-8 because the saved replies
// carry Chinese text, and fault makes the server spoil the delivery of an otherwise good reply.
THttpReply SoapReply(const std::string& envelope,
                     THttpReply::TFault fault = THttpReply::TFault::None) {
    THttpReply reply = THttpReply::Ok(envelope, fault);
    reply.Headers = "Content-Type: text/xml; charset=utf-8\r\n";
    return reply;
}

// The password is the only part that varies, since it decides whether the client agrees to send
// the call at all. The Chinese login name also exercises the text encoding.
std::unique_ptr<Principal> Caller(const std::string& password) {
    auto caller = std::make_unique<Principal>();
    caller->loginName = "张三";
    caller->password = password;
    caller->PID = "91110000";
    return caller;
}

// The operation element of a request: its local name, namespace and arguments.
struct TCall {
    std::string Operation, Namespace;
    pugi::xml_document Document;
    // A handle into Document, valid only as long as this object lives. Text and Arguments return
    // copies, so they may be called on a temporary.
    pugi::xml_node Node;

    explicit TCall(const std::string& body) {
        // A body that does not parse leaves all members empty, so the test fails on a comparison
        // instead of crashing.
        if (!Document.load_string(body.c_str()))
            return;
        const pugi::xml_node envelope = Document.document_element();
        pugi::xml_node soapBody;
        // Matched by suffix because the client is free to choose the prefix of the SOAP namespace.
        // Without a Body the node stays null, and pugixml answers further calls on it with empty
        // values.
        for (pugi::xml_node child : envelope.children())
            if (std::string_view(child.name()).ends_with(":Body"))
                soapBody = child;
        Node = soapBody.first_child();
        const std::string name = Node.name();
        // "NS1:ping" splits into the operation "ping" and the attribute name "xmlns:NS1". Without
        // a colon, find gives npos, npos + 1 wraps to 0, and the whole name is the operation.
        const std::size_t colon = name.find(':');
        Operation = name.substr(colon + 1);
        Namespace = Node.attribute(("xmlns:" + name.substr(0, colon)).c_str()).value();
    }
    // "name=xsi:type" of every argument, in order, the type's prefix left out.
    std::string Arguments() const {
        std::string text;
        for (pugi::xml_node argument : Node.children()) {
            std::string type = argument.attribute("xsi:type").value();
            // "xsd:string" becomes "string"; a type without a prefix stays whole, again because
            // npos + 1 is 0.
            type = type.substr(type.find(':') + 1);
            // A nil argument is reported as nil whatever type it also declares.
            if (argument.attribute("xsi:nil"))
                type = "nil";
            // Each entry ends with a space, also the last, so the expected strings in the tests
            // end with one too.
            text += std::string(argument.name()) + "=" + type + " ";
        }
        return text;
    }
    std::string Text(const char* argument) const { return Node.child(argument).text().get(); }
};

// Runs the real client against a server inside the test process, so the tests see the requests as
// they arrive and choose the reply to each.
class SupportEntry : public servicetest::TServiceFixture {
protected:
    std::shared_ptr<VexaSupportServiceEntry> Entry() {
        return GetVexaSupportServiceEntry(false, server.Url(EntryPath));
    }
    // Returns a copy of the newest request. At least one must have arrived, since back on an empty
    // list is undefined.
    THttpRequest LastRequest() const { return server.Requests().back(); }
    TLoopbackHttpServer server;
};

} // namespace

// ---- bindings ----

TEST_F(SupportEntry, BindingsTakeTheConfiguredAddressOrTheGivenOne) {
    const std::string url = VexaSystemConfig->VexaServiceURLSupport() + EntryPath;
    // The connection object is passed in and kept here, so the test can read what each binding
    // wrote into it; the returned services are not needed.
    auto rio = std::make_shared<soap::THTTPRIO>();
    GetVexaSupportServiceEntry(false, "", rio);
    EXPECT_EQ(rio->URL, url);
    EXPECT_EQ(rio->WSDLLocation, "");
    // Reuses the same object, which shows that switching to a WSDL binding also clears the direct
    // address left by the call before.
    GetVexaSupportServiceEntry(true, "", rio);
    EXPECT_EQ(rio->URL, "");
    EXPECT_EQ(rio->WSDLLocation, url + "?wsdl");
    EXPECT_EQ(rio->Service, "VexaSupportServiceEntryService");
    EXPECT_EQ(rio->Port, "VexaSupportServiceEntry");
    // An address given by the caller takes precedence over the configured one.
    EXPECT_EQ(GetVexaSupportServiceEntry(false, "https://h/x")->RIO().URL, "https://h/x");
    EXPECT_EQ(VexaSupportServiceEntry::Info().Namespace, "urn:VexaSupportServiceEntry");
}

// ---- requests and replies ----

TEST_F(SupportEntry, EveryOperationAsTheServerReceivesIt) {
    // One nil reply serves all the operations, because this test looks only at what was sent.
    server.Serve(EntryPath, [](const THttpRequest&) { return SoapReply(Fixture("nil.xml")); });
    const auto entry = Entry();
    const auto caller = Caller("s3cret");
    EventLog event;
    event.category = "登录";
    event.eventID = 3;
    soap::TXSDateTime since;
    since.XSToNative("2026-01-02T03:04:05+08:00");

    struct TCase {
        const char* operation;
        std::function<void()> call;
        const char* arguments;
    };
    // The two getUpdate overloads share one operation name and differ in the argument, moduleName
    // or moduleID. A null caller or date is still sent, marked as nil, rather than left out. The
    // numbers 5000000000 and 9876543210 do not fit in 32 bits, so their arguments must be declared
    // long.
    const TCase cases[] = {
        {"ping", [&] { entry->ping("回声"); }, "str=string "},
        {"checkAllUpdate", [&] { entry->checkAllUpdate(caller.get()); }, "principal=Principal "},
        {"checkRecentUpdate", [&] { entry->checkRecentUpdate(caller.get(), since); },
         "principal=Principal lastUptDate=dateTime "},
        {"checkRecentUpdate", [&] { entry->checkRecentUpdate(nullptr, std::nullopt); },
         "principal=nil lastUptDate=nil "},
        {"checkUpdate", [&] { entry->checkUpdate(caller.get(), "模板"); },
         "principal=Principal moduleName=string "},
        {"getUpdate", [&] { entry->getUpdate(caller.get(), "模板"); },
         "principal=Principal moduleName=string "},
        {"getUpdate", [&] { entry->getUpdate(caller.get(), 88); },
         "principal=Principal moduleID=int "},
        {"submitEventLog", [&] { entry->submitEventLog(caller.get(), &event); },
         "principal=Principal event=EventLog "},
        {"getRecentUpdate", [&] { entry->getRecentUpdate(caller.get(), "企业所得税", 5000000000); },
         "principal=Principal mainVersionName=string currentVersion=long "},
        {"getPackageContent", [&] { entry->getPackageContent(9876543210); }, "versionId=long "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.arguments);
        c.call();
        const THttpRequest request = LastRequest();
        EXPECT_EQ(request.Method, "POST");
        EXPECT_EQ(request.Target, EntryPath);
        EXPECT_EQ(request.Header("SOAPAction"), "\"\"");
        EXPECT_NE(request.Header("Content-Type").find("UTF-8"), std::string::npos);
        // Parsed anew from the raw body, so the checks do not rely on the client's own reader.
        const TCall call(request.Body);
        EXPECT_EQ(call.Operation, c.operation);
        EXPECT_EQ(call.Namespace, "urn:VexaSupportServiceEntry");
        EXPECT_EQ(call.Arguments(), c.arguments);
    }

    // The values as they were given: 64-bit numbers whole, the principal's fields, the date
    // with its offset, the event's fields.
    entry->getRecentUpdate(caller.get(), "企业所得税", 5000000000);
    // Kept in a variable because the nested nodes read below point into its document.
    const TCall recent(LastRequest().Body);
    EXPECT_EQ(recent.Text("currentVersion"), "5000000000");
    EXPECT_EQ(recent.Text("mainVersionName"), "企业所得税");
    EXPECT_EQ(std::string(recent.Node.child("principal").child("loginName").text().get()), "张三");
    EXPECT_EQ(std::string(recent.Node.child("principal").child("PID").text().get()), "91110000");
    entry->getPackageContent(9876543210);
    // Cut to 32 bits, this number would arrive as 1286608618.
    EXPECT_EQ(TCall(LastRequest().Body).Text("versionId"), "9876543210");
    entry->checkRecentUpdate(nullptr, since);
    soap::TXSDateTime sent;
    // Compared as a moment after parsing, since the same date and time can be written in more than
    // one way.
    ASSERT_TRUE(sent.XSToNative(TCall(LastRequest().Body).Text("lastUptDate")));
    EXPECT_EQ(sent, since);
    // A null caller does not keep the event from being sent in full.
    entry->submitEventLog(nullptr, &event);
    const TCall submitted(LastRequest().Body);
    EXPECT_EQ(std::string(submitted.Node.child("event").child("category").text().get()), "登录");
    EXPECT_EQ(std::string(submitted.Node.child("event").child("eventID").text().get()), "3");
}

TEST_F(SupportEntry, RepliesAreDecodedIntoTheirTypes) {
    const auto entry = Entry();

    server.Serve(EntryPath, SoapReply(Fixture("recent-update.xml")));
    const auto answer = entry->getRecentUpdate(nullptr, "企业所得税", 1);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->errCode, "0");
    EXPECT_EQ(answer->errMsg, "成功");
    // Read through 32 bits, this would be 705032704.
    EXPECT_EQ(answer->currentVersion, 5000000000);
    EXPECT_EQ(answer->mainVersionName, "企业所得税");
    soap::TXSDateTime expected;
    expected.XSToNative("2026-03-01T08:30:00+08:00");
    ASSERT_TRUE(answer->lastUpdateDate.has_value());
    EXPECT_EQ(*answer->lastUpdateDate, expected);
    ASSERT_EQ(answer->packageVersions.size(), 2u);
    EXPECT_EQ(answer->packageVersions[0]->packageName, "年度报表");
    EXPECT_EQ(answer->packageVersions[0]->version, 5000000000);
    EXPECT_EQ(answer->packageVersions[0]->versionId, 9876543210);
    EXPECT_EQ(answer->packageVersions[0]->downloadMode, 1);
    EXPECT_TRUE(answer->packageVersions[0]->createDate.has_value());
    EXPECT_TRUE(answer->packageVersions[1]->deleted);
    ASSERT_EQ(answer->moduleVersions.size(), 1u);
    EXPECT_EQ(answer->moduleVersions[0]->frameClassName, "TSystemUpdateFrame");
    // A negative version must keep its sign.
    EXPECT_EQ(answer->moduleVersions[0]->version, -1);
    ASSERT_EQ(answer->categoryVersions.size(), 1u);
    EXPECT_EQ(answer->categoryVersions[0]->categoryName, "申报");
    // One more than 2 to the power of 32, so a 32-bit read would give 1.
    EXPECT_EQ(answer->categoryVersions[0]->version, 4294967297);

    server.Serve(EntryPath, SoapReply(Fixture("versions.xml")));
    const ArrayOfVersion versions = entry->checkAllUpdate(nullptr);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0]->moduleID, 88);
    EXPECT_EQ(versions[0]->version, "3.1.0.17");
    EXPECT_TRUE(versions[0]->deployDate.has_value());
    EXPECT_EQ(versions[1]->moduleName, "模板");

    server.Serve(EntryPath, SoapReply(Fixture("update-package.xml")));
    const auto package = entry->getUpdate(nullptr, 41);
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->fileName, "m.zip");
    EXPECT_EQ(package->fileContent, (soap::TByteDynArray{'P', 'K', 3, 4, 10}));
    ASSERT_NE(package->version, nullptr);
    EXPECT_EQ(package->version->version, "1.2");

    server.Serve(EntryPath, SoapReply(Fixture("package-content.xml")));
    const auto content = entry->getPackageContent(1);
    ASSERT_NE(content, nullptr);
    // The bytes 0, 0xFE and 0xFF show that the content is handled as binary data: a text
    // conversion would damage them.
    EXPECT_EQ(content->packageContent, (soap::TByteDynArray{0, 1, 0xFE, 0xFF}));
    EXPECT_EQ(content->packageMD5, "0123456789ABCDEF0123456789ABCDEF");

    // The entry hands back whatever text the server sent, here one that differs from the "x" it
    // was given. Judging the echo is left to the facade.
    server.Serve(EntryPath, THttpReply::SoapString("ping", "urn:VexaSupportServiceEntry", "回声"));
    EXPECT_EQ(entry->ping("x"), "回声");

    server.Serve(EntryPath, SoapReply(Fixture("nil.xml")));
    // A nil result becomes a null pointer, not an empty entity, so callers have to test for it.
    EXPECT_EQ(entry->getRecentUpdate(nullptr, "", 0), nullptr);
}

// What a damaged or hostile reply gives: the SOAP runtime's own refusal, never a crash, a
// hang or an answer made up of half a reply.
TEST_F(SupportEntry, DamagedAndHostileRepliesAreRefused) {
    // Changes only two of the current limits. The short timeout keeps the stalled case brief, and
    // 64 KiB still has room for the ordinary saved reply.
    TVexaTransportLimits limits = VexaProxy->TransportLimits();
    limits.TimeoutMs = 1500;
    limits.MaxReplyBytes = 64 * 1024;
    VexaProxy->SetTransportLimits(limits);
    const std::string recent = Fixture("recent-update.xml");
    // The result refers to a, an item inside a refers to b, and b refers back to a. A reader that
    // followed references without keeping track would never finish.
    const std::string cycle =
        "<?xml version=\"1.0\"?><soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/"
        "soap/envelope/\"><soapenv:Body><ns1:getRecentUpdateResponse xmlns:ns1=\"urn:x\">"
        "<getRecentUpdateReturn href=\"#a\"/></ns1:getRecentUpdateResponse><multiRef id=\"a\">"
        "<moduleVersions><item href=\"#b\"/></moduleVersions></multiRef><multiRef id=\"b\" "
        "href=\"#a\"/></soapenv:Body></soapenv:Envelope>";
    std::string oversized = recent;
    // Puts 102400 extra bytes inside a text, so the reply stays well-formed and exceeds the limit
    // of 65536 by size alone.
    oversized.insert(oversized.find("季度更新"), std::string(100 * 1024, 'x'));
    std::string hugeCount = recent;
    // 17 is the length of "PackageVersion[2]". The new count is the largest signed 32-bit number
    // while two items remain, so the reader must go by the items present and not reserve room for
    // the claimed count.
    hugeCount.replace(hugeCount.find("PackageVersion[2]"), 17, "PackageVersion[2147483647]");

    // One value for each kind of result a caller can tell apart; Read means that the reply was
    // accepted.
    enum class TOutcome { Fault, Status, Network, TooLarge, Unreadable, Read };
    struct TCase {
        const char* name;
        THttpReply reply;
        TOutcome outcome;
        std::size_t packages = 0; // for Read
    };
    const TCase cases[] = {
        {"SOAP Fault", THttpReply::SoapFault("soapenv:Server", "服务暂停"), TOutcome::Fault},
        {"status 500 without a Fault", THttpReply::WithStatus(500), TOutcome::Status},
        {"status 404", THttpReply::WithStatus(404), TOutcome::Status},
        {"cut short", SoapReply(recent, THttpReply::TFault::Truncate), TOutcome::Network},
        {"not XML", SoapReply("<html><body>维护中"), TOutcome::Unreadable},
        {"no operation element", SoapReply(Fixture("empty.xml")), TOutcome::Unreadable},
        {"reference cycle", SoapReply(cycle), TOutcome::Unreadable},
        {"larger than the limit", SoapReply(oversized), TOutcome::TooLarge},
        {"stalled half way", SoapReply(recent, THttpReply::TFault::Stall), TOutcome::Network},
        {"array length far beyond its items", SoapReply(hugeCount), TOutcome::Read, 2},
    };
    const auto entry = Entry();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve(EntryPath, c.reply);
        // Starts empty for each case. An exception of another type is not caught here and fails
        // the test.
        std::optional<TOutcome> outcome;
        std::string message;
        std::unique_ptr<UpdateEntity> answer;
        try {
            answer = entry->getRecentUpdate(nullptr, "企业所得税", 1);
            outcome = TOutcome::Read;
        } catch (const soap::ERemotableException& e) {
            outcome = TOutcome::Fault;
            message = e.what();
        } catch (const soap::ESOAPHTTPException& e) {
            // Size and status are asked for by name first, then the network failures as a group.
            // What remains counts as unreadable, the same outcome as a conversion error below.
            outcome = e.Failure == soap::THttpFailure::TooLarge ? TOutcome::TooLarge
                      : e.Failure == soap::THttpFailure::Status ? TOutcome::Status
                      : e.IsNetworkFailure()                    ? TOutcome::Network
                                                                : TOutcome::Unreadable;
            message = e.what();
        } catch (const soap::ESOAPDomConvertError& e) {
            outcome = TOutcome::Unreadable;
            message = e.what();
        }
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(*outcome, c.outcome) << message;
        // The text of a Fault must reach the caller unchanged, because it is the server's own
        // explanation.
        if (c.outcome == TOutcome::Fault)
            EXPECT_EQ(message, "服务暂停");
        if (c.outcome == TOutcome::Read) {
            ASSERT_NE(answer, nullptr);
            // Two packages are expected although the reply claims 2147483647.
            EXPECT_EQ(answer->packageVersions.size(), c.packages);
        }
    }
    // Lets go of the reply that the stall case left hanging on the server.
    server.ReleaseStalls();
}

// The reader, with each of the service's result types, over the saved replies and a
// fixed-seed run of mutations of them.
TEST(SupportReplyFuzzReplay, CorpusAndMutationsRunClean) {
    const std::vector<std::string> corpus =
        testsupport::ReadCorpus(VEXA_TEST_DATA_DIR "/support-corpus");
    // Guards against a wrong or emptied directory, with which the loops below would pass without
    // testing anything.
    ASSERT_GE(corpus.size(), 4u);
    for (const std::string& input : corpus)
        supporttest::FuzzSupportReply(input);
    // The characters are those of markup, references, nil marks, numbers and dates, so that
    // mutations often hit places the reader interprets. The fixed seed makes a failing input come
    // up again on the next run.
    testsupport::ForEachMutation(
        corpus, "<>/=\"#:&;xid0123456789 hrefnil-T.Z+[]", 20261217, 3000,
        [](const std::string& bytes) { supporttest::FuzzSupportReply(bytes); });
}

// ---- the caller's password ----

TEST(SupportCredentials, APasswordTravelsOnlyWhereNobodyOnTheWayCanReadIt) {
    struct TCase {
        const char* url;
        const char* proxy;
        bool safe;
    };
    // An https address is accepted in either letter case and also through a proxy, which then
    // carries only encrypted data. Plain http is accepted only for this machine itself, by
    // loopback number or as localhost, and only without a proxy. The name that merely begins with
    // "127." shows that comparing a prefix is not enough.
    const TCase cases[] = {
        {"https://update.example/services/x", "", true},
        {"HTTPS://update.example/services/x", "proxy.example:3128", true},
        {"http://127.0.0.1:8080/services/x", "", true},
        {"http://127.8.9.10/x", "", true},
        {"http://localhost/x", "", true},
        {"http://[::1]:80/x", "", true},
        {"http://update.example/services/x", "", false},
        {"http://127.0.0.1/x", "proxy.example:3128", false}, // the proxy reads it
        {"http://127.evil.example/x", "", false},            // a name, resolved elsewhere
        {"http://10.0.0.1/x", "", false},
        {"ftp://127.0.0.1/x", "", false},
        {"not a url", "", false},
        {"", "", false}, // a WSDL-described port: its address is the WSDL's to say
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.url);
        // Only the settings of the connection are filled in; no server takes part in this test.
        soap::THTTPRIO rio;
        rio.URL = c.url;
        rio.HTTPWebNode.Proxy = c.proxy;
        EXPECT_EQ(IsCredentialSafeTransport(rio), c.safe);
    }
}

TEST_F(SupportEntry, APasswordIsNotSentInTheClear) {
    // The loopback server as the proxy of a plain-http service elsewhere: what would leave
    // the machine reaches it.
    server.Serve(EntryPath, SoapReply(Fixture("versions.xml")));
    auto rio = std::make_shared<soap::THTTPRIO>();
    const auto entry =
        GetVexaSupportServiceEntry(false, std::string("http://update.example") + EntryPath, rio);
    // Set after binding through the shared connection object. The service address stays a remote
    // one, while whatever is sent would land in the test server's list.
    rio->HTTPWebNode.Proxy = server.Authority();

    const auto withPassword = Caller("s3cret");
    // Covers each operation that takes a caller; ping and getPackageContent have none and so no
    // password to send.
    const std::vector<std::function<void()>> calls = {
        [&] { entry->checkAllUpdate(withPassword.get()); },
        [&] { entry->checkRecentUpdate(withPassword.get(), std::nullopt); },
        [&] { entry->checkUpdate(withPassword.get(), "m"); },
        [&] { entry->getUpdate(withPassword.get(), "m"); },
        [&] { entry->getUpdate(withPassword.get(), 1); },
        [&] { entry->submitEventLog(withPassword.get(), nullptr); },
        [&] { entry->getRecentUpdate(withPassword.get(), "v", 1); },
    };
    for (const auto& call : calls) {
        try {
            call();
            // Reached only when the call returned normally, which means the request was not
            // refused.
            ADD_FAILURE() << "a password went out over plain http";
        } catch (const soap::ESOAPHTTPException& e) {
            // The reason must be the address; a network failure would mean that a connection had
            // been tried.
            EXPECT_EQ(e.Failure, soap::THttpFailure::Address);
        }
    }
    // Shows that the refusal comes before anything is sent, not after a first attempt.
    EXPECT_EQ(server.Requests().size(), 0u);

    // Without a password the call goes out as asked; a WSDL port gets no password either.
    EXPECT_EQ(entry->checkAllUpdate(Caller("").get()).size(), 2u);
    // The one request that arrives also proves that the route through the proxy works, so the zero
    // above was not caused by a faulty setup.
    EXPECT_EQ(server.Requests().size(), 1u);
    const auto described = GetVexaSupportServiceEntry(true, server.Url("/wsdl"));
    EXPECT_THROW(described->checkAllUpdate(withPassword.get()), soap::ESOAPHTTPException);
    // Still one: the call is refused before even the WSDL is fetched from the server.
    EXPECT_EQ(server.Requests().size(), 1u);
}

// ---- the update facade ----

namespace {

// Points the configured service address at a local server, so the facade finds it the way it does
// in the program. The proxy variables are cleared first because they could divert calls meant for
// this server.
class UpdateServiceFacade : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        servicetest::ClearProxyEnvironment();
        VexaSystemConfig->SetVexaServiceURLSupport(server.Url(""));
    }
    TLoopbackHttpServer server;
};

} // namespace

TEST_F(UpdateServiceFacade, BindsAnewOnEveryCallAndClearsTheAddressMark) {
    // Setting the address in SetUp has left it marked as changed; the first binding below takes
    // the mark away.
    EXPECT_TRUE(VexaSystemConfig->ChangedSCs.Contains(scVSURLSupport));
    TVexaUpdateServiceProxy facade;
    const auto first = facade.GetSupportService();
    EXPECT_FALSE(VexaSystemConfig->ChangedSCs.Contains(scVSURLSupport));
    EXPECT_EQ(first->RIO().URL, server.Url(EntryPath));
    // The first service is still held here, so its memory cannot be reused and a different pointer
    // really means a new object.
    EXPECT_NE(facade.GetSupportService(), first);

    // The forwarding operations reach the address set now.
    TLoopbackHttpServer moved;
    // The facade itself is not created again: each of its calls reads the configured address anew.
    VexaSystemConfig->SetVexaServiceURLSupport(moved.Url(""));
    moved.Serve(EntryPath, SoapReply(Fixture("versions.xml")));
    // The password may travel here, since the plain http address is a loopback one and no proxy is
    // set.
    EXPECT_EQ(facade.CheckAllUpate(Caller("s3cret").get()).size(), 2u);
    moved.Serve(EntryPath, SoapReply(Fixture("update-package.xml")));
    EXPECT_EQ(facade.GetUpdate(nullptr, "M1")->fileName, "m.zip");
    EXPECT_EQ(TCall(moved.Requests().back().Body).Arguments(), "principal=nil moduleName=string ");
    EXPECT_EQ(facade.GetUpdate(nullptr, 41)->upID, 41);
    moved.Serve(EntryPath, SoapReply(Fixture("package-content.xml")));
    EXPECT_EQ(facade.getPackageContent(7)->packageContent.size(), 4u);
    moved.Serve(EntryPath, SoapReply(Fixture("recent-update.xml")));
    EXPECT_EQ(facade.getRecentUpdate(nullptr, "企业所得税", 3)->currentVersion, 5000000000);
    // The two bindings made at the start sent nothing, as binding alone contacts no server.
    EXPECT_EQ(server.Requests().size(), 0u);
    // One request for each of the five forwarded calls above, with none repeated.
    EXPECT_EQ(moved.Requests().size(), 5u);

    // Failures reach the caller as the SOAP runtime's.
    moved.Serve(EntryPath, THttpReply::SoapFault("soapenv:Server", "无此模块"));
    EXPECT_THROW(facade.GetUpdate(nullptr, "none"), soap::ERemotableException);
}

TEST_F(UpdateServiceFacade, PingIsTrueOnlyForTheExactEcho) {
    struct TCase {
        const char* name;
        std::function<THttpReply(const THttpRequest&)> answer;
        bool connected;
    };
    // Takes the text out of the request and returns it, so the reply matches whatever the client
    // chose to send.
    const auto echo = [](const THttpRequest& request) {
        return THttpReply::SoapString("ping", "urn:VexaSupportServiceEntry",
                                      TCall(request.Body).Text("str"));
    };
    // Apart from the true echo, each answer must give false and not an exception. The last one
    // holds control characters that XML does not allow.
    const TCase cases[] = {
        {"the echo", echo, true},
        {"another text",
         [](const THttpRequest&) {
             return THttpReply::SoapString("ping", "urn:VexaSupportServiceEntry", "pong");
         },
         false},
        {"a Fault", [](const THttpRequest&) { return THttpReply::SoapFault("s:Server", "x"); },
         false},
        {"status 503", [](const THttpRequest&) { return THttpReply::WithStatus(503); }, false},
        {"garbage", [](const THttpRequest&) { return SoapReply("\x01\x02"); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve(EntryPath, c.answer);
        // A new facade for each case, so no result can carry over from the one before.
        TVexaUpdateServiceProxy facade;
        EXPECT_EQ(facade.Ping(), c.connected);
        EXPECT_EQ(facade.GetConnected(), c.connected);
    }
    // What was sent is the current date and time as the client writes it.
    rtl::TDateTime sent = 0;
    EXPECT_TRUE(rtl::TryStrToDateTime(TCall(server.Requests().back().Body).Text("str"), sent));
    // A TDateTime counts days, so 1.0 / 24 is one hour: wide enough for a slow run, narrow enough
    // to show that the current time was sent.
    EXPECT_LT(std::abs(sent - rtl::Now()), 1.0 / 24);

    // A port on which nothing listens gives a refused connection, which must also end as false.
    VexaSystemConfig->SetVexaServiceURLSupport("http://127.0.0.1:" +
                                               std::to_string(servicetest::ClosedPort()));
    EXPECT_FALSE(TVexaUpdateServiceProxy().Ping());
    EXPECT_NE(VexaUpdateServiceProxy, nullptr);
}
