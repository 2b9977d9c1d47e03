// The data and tax services against the loopback server: each operation's request as the server
// receives it and its reply as it comes back, Faults and failed exchanges, a changed address,
// and the two worker threads (the data thread's exchange ended by a stop request).
#include "core/globals/unitVexaSystem.h"
#include "core/tests/ServiceTestTools.h"
#include "platform/dispatch/MainThread.h"
#include "platform/rtl/DateTime.h"
#include "platform/soap/SoapErrors.h"
#include "testsupport/FuzzReplay.h"
#include "workspace/tests/fuzz/TaxReplyFuzzTarget.h"
#include "workspace/threadVexaAccountService.h"
#include "workspace/threadVexaDataService.h"
#include "workspace/unitVexaTaxService.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vexa;
using namespace vexa::servicetest;
using test::THttpReply;
using test::TLoopbackHttpServer;

namespace {

// The configured addresses are set to the bare server root, so these paths must be appended by the
// code under test for a request to arrive.
constexpr const char* DataPath = "/services/VexaDataServiceEntry";
constexpr const char* TaxPath = "/services/VexaTaxServiceEntry";

// A reply of Operation whose return value is the element Return (without its name).
THttpReply ReturnOf(const std::string& Operation, const std::string& Type,
                    const std::string& Fields) {
    // Operation forms both the response and the return element: saveFormData gives
    // saveFormDataResponse around saveFormDataReturn. The namespace is that of the data service,
    // so the tax service's replies are written out in the tests. Fields is inserted as raw XML.
    return THttpReply::Soap("<ns1:" + Operation +
                            "Response xmlns:ns1=\"urn:VexaDataServiceEntry\">"
                            "<" +
                            Operation + "Return xsi:type=\"ns2:" + Type +
                            "\" xmlns:ns2=\"urn:VexaService\">" + Fields + "</" + Operation +
                            "Return></ns1:" + Operation + "Response>");
}

// The file content AQID is Base64 for the bytes 1, 2, 3, which the submit test expects back.
const char* ReceiptFields = "<errCode>0</errCode><errMsg>受理成功</errMsg>"
                            "<PID>110108700000001</PID><bizDateBegin>2024-01-01</bizDateBegin>"
                            "<bizDateEnd>2024-03-31</bizDateEnd><fileContent>AQID</fileContent>"
                            "<fileName>回执.xml</fileName><formType>12</formType>"
                            "<opDate>2024-04-10 09:30:00</opDate>";

// Leaves email unset on purpose of no check failing: the submit test expects the element in the
// request all the same. The property set last travels in the props element.
std::unique_ptr<Principal> SignedPrincipal() {
    auto principal = std::make_unique<Principal>();
    principal->PID = "110108700000001";
    principal->loginName = "nsr001";
    principal->password = "S3cret";
    principal->loginParam = "2";
    principal->setProperty("SignLoginName", "c2ln");
    return principal;
}

// Serves as the data to submit and as the criteria of the query calls. The caller owns the object,
// and the proxy is handed a plain pointer to it.
std::unique_ptr<FormData> QuarterData() {
    auto data = std::make_unique<FormData>();
    data->PID = "110108700000001";
    data->bizDateBegin = "2024-01-01";
    data->bizDateEnd = "2024-03-31";
    data->buildNumber = "3";
    // The trailing zero byte would be lost if the content were handled as a C string. The four
    // bytes encode to VkZEAA== in Base64.
    data->fileContent = {'V', 'F', 'D', 0};
    data->fileName = "A_季报_20240101.vfd";
    data->formID = 0;
    data->formType = 12;
    data->localID = 57;
    data->modifiedDate = soap::TXSDateTime(rtl::EncodeDate(2024, 4, 9));
    data->versionNumber = "1.0";
    data->setProperty("SidPath", "ETax.SB.QYSDS");
    return data;
}

// The request element of the last call the server received.
pugi::xml_node LastOperation(const TLoopbackHttpServer& Server, pugi::xml_document& Document) {
    // The returned node points into Document, which the caller must therefore keep alive. With no
    // request or unreadable XML the node is empty; pugixml gives empty names for it, so a test
    // fails in its comparison and does not crash.
    const auto requests = Server.Requests();
    if (requests.empty() || !Document.load_string(requests.back().Body.c_str()))
        return {};
    // The path starts below the envelope and uses the literal prefix SOAP-ENV, so a request
    // written with another prefix would give an empty node.
    return Document.document_element().first_element_by_path("SOAP-ENV:Body").first_child();
}

// Puts a space after each name, the last one included, so the expected strings end in a space.
// Comparing the joined text checks the order along with the names.
std::string ChildNames(pugi::xml_node Node) {
    std::string names;
    for (const pugi::xml_node child : Node.children())
        names += std::string(child.name()) + " ";
    return names;
}

// Points both service addresses at a loopback server for the length of a test. The settings live
// in the shared VexaSystemConfig and would otherwise carry over into later tests, so they are
// saved and put back.
class TaxService : public TServiceFixture {
protected:
    void SetUp() override {
        TServiceFixture::SetUp();
        savedData_ = VexaSystemConfig->VexaServiceURLData();
        savedTax_ = VexaSystemConfig->VexaServiceURLTax();
        VexaSystemConfig->SetVexaServiceURLData(server.Url(""));
        VexaSystemConfig->SetVexaServiceURLTax(server.Url(""));
    }
    void TearDown() override {
        // Work queued for the main thread runs first, while the server and the test's addresses
        // are still in place.
        dispatch::DefaultDispatcher().ProcessPending();
        VexaSystemConfig->SetVexaServiceURLData(savedData_);
        VexaSystemConfig->SetVexaServiceURLTax(savedTax_);
        // Cleared after the addresses are restored, because setting an address leaves a change
        // mark of its own.
        VexaSystemConfig->ChangedSCs = TVexaChangedSCs();
        TServiceFixture::TearDown();
    }

    TLoopbackHttpServer server;

private:
    std::string savedData_, savedTax_;
};

TEST_F(TaxService, TheTypesAreNamedOnTheWire) {
    // The registry name is what appears as xsi:type in a message, so renaming a class or its
    // namespace here would change what the services receive.
    for (const soap::TRemotableClass* cls :
         {&FormData::StaticClass(), &FormDataResponse::StaticClass(), &TaxPrincipal::StaticClass(),
          &Account::StaticClass()}) {
        // The lookup gives an optional, so the ASSERT below must come before name is dereferenced.
        const auto name = soap::RemClassRegistry().ClassName(*cls);
        ASSERT_TRUE(name.has_value()) << cls->ClassName;
        EXPECT_EQ(name->Namespace, "urn:VexaService");
        EXPECT_EQ(name->Name, cls->ClassName);
    }
    EXPECT_TRUE(TaxPrincipal::StaticClass().InheritsFrom(Principal::StaticClass()));
    EXPECT_TRUE(Account::StaticClass().InheritsFrom(ServiceEntity::StaticClass()));
}

TEST_F(TaxService, SubmitFormDataSendsEveryFieldInOrderAndReadsTheReceipt) {
    server.Serve(DataPath, ReturnOf("submitFormData", "FormDataResponse", ReceiptFields));
    const std::unique_ptr<Principal> principal = SignedPrincipal();
    const std::unique_ptr<FormData> data = QuarterData();
    const std::unique_ptr<FormDataResponse> receipt =
        VexaTaxServiceProxy->SubmitFormData(principal.get(), data.get());
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receipt->errCode, "0");
    EXPECT_EQ(receipt->errMsg, "受理成功");
    EXPECT_EQ(receipt->PID, "110108700000001");
    EXPECT_EQ(receipt->bizDateEnd, "2024-03-31");
    EXPECT_EQ(receipt->fileContent, (soap::TByteDynArray{1, 2, 3}));
    EXPECT_EQ(receipt->fileName, "回执.xml");
    EXPECT_EQ(receipt->formType, 12);
    EXPECT_EQ(receipt->opDate, "2024-04-10 09:30:00");

    // at(0) throws when no request has arrived, which ends the test with a clear failure.
    const test::THttpRequest request = server.Requests().at(0);
    EXPECT_EQ(request.Target, DataPath);
    // The header is present and holds two quote characters, which is an empty quoted action and
    // not a missing one.
    EXPECT_EQ(request.Header("SOAPAction"), "\"\"");
    pugi::xml_document document;
    const pugi::xml_node operation = LastOperation(server, document);
    EXPECT_STREQ(operation.name(), "NS1:submitFormData");
    EXPECT_STREQ(operation.attribute("xmlns:NS1").value(), "urn:VexaDataServiceEntry");
    EXPECT_EQ(ChildNames(operation), "principal data ");
    const pugi::xml_node sent = operation.child("data");
    // The order matters as much as the names. errCode and errMsg are sent though QuarterData
    // leaves them unset, and formID is sent with its value 0.
    EXPECT_EQ(ChildNames(sent), "errCode errMsg props PID bizDateBegin bizDateEnd buildNumber "
                                "fileContent fileName formID formType localID modifiedDate "
                                "versionNumber ");
    EXPECT_STREQ(sent.child("fileContent").text().get(), "VkZEAA==");
    EXPECT_STREQ(sent.child("fileName").text().get(), "A_季报_20240101.vfd");
    EXPECT_STREQ(sent.child("localID").text().get(), "57");
    // Nineteen characters cover the date, the T and the time to the second. Whatever follows, such
    // as a fraction or a time zone, is not compared.
    EXPECT_EQ(std::string(sent.child("modifiedDate").text().get()).substr(0, 19),
              "2024-04-09T00:00:00");
    EXPECT_STREQ(sent.child("props").first_child().child("value").text().get(), "ETax.SB.QYSDS");
    // email was not set by SignedPrincipal, yet its element is in the list: an unset text field is
    // not dropped from the request.
    EXPECT_EQ(ChildNames(operation.child("principal")),
              "errCode errMsg props PID email loginName password loginParam ");
    EXPECT_STREQ(operation.child("principal").attribute("xsi:type").value(), "NS2:Principal");
}

TEST_F(TaxService, EveryOperationCallsItsServiceAndReadsItsResult) {
    // Answers according to the operation named in the body and puts that name into fileName, so
    // the result tells which operation was really called.
    server.Serve(DataPath, [](const test::THttpRequest& Request) {
        // The space after the name in the search text matters. Without it queryFormData would also
        // match inside queryFormDataResponse and depend on the order of this list.
        for (const char* operation : {"queryFormDataResponse", "queryFormData", "saveFormData"})
            if (Request.Body.find(std::string("NS1:") + operation + " ") != std::string::npos)
                return ReturnOf(operation,
                                std::string(operation) == "queryFormDataResponse"
                                    ? "FormDataResponse"
                                    : "FormData",
                                std::string("<fileName>") + operation + "</fileName>");
        // An operation outside the list gets an error status, so a wrong call ends in an exception
        // and not in a plausible result.
        return THttpReply::WithStatus(400);
    });
    server.Serve(TaxPath,
                 THttpReply::Soap("<ns1:getAccountResponse xmlns:ns1=\"urn:VexaTaxServiceEntry\">"
                                  "<getAccountReturn xsi:type=\"ns2:Account\" "
                                  "xmlns:ns2=\"urn:VexaService\"><taxPayerID>110108700000001"
                                  "</taxPayerID><taxPayerName>北京某某科技有限公司</taxPayerName>"
                                  "<fileContent>PGE+</fileContent></getAccountReturn>"
                                  "</ns1:getAccountResponse>"));
    const std::unique_ptr<Principal> principal = SignedPrincipal();
    const std::unique_ptr<FormData> crit = QuarterData();
    EXPECT_EQ(VexaTaxServiceProxy->QueryFormData(principal.get(), crit.get())->fileName,
              "queryFormData");
    EXPECT_EQ(VexaTaxServiceProxy->SaveFormData(principal.get(), crit.get())->fileName,
              "saveFormData");
    EXPECT_EQ(VexaTaxServiceProxy->QueryFormDataResponse(principal.get(), crit.get())->fileName,
              "queryFormDataResponse");

    // A local object is enough, since GetAccount takes a plain pointer and leaves ownership with
    // the caller.
    TaxPrincipal taxPrincipal;
    taxPrincipal.loginName = "nsr001";
    taxPrincipal.taxPayerID = "110108700000001";
    taxPrincipal.taxPayerPwd = "S3cret";
    const std::unique_ptr<Account> account = VexaTaxServiceProxy->GetAccount(&taxPrincipal);
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->taxPayerName, "北京某某科技有限公司");
    // The Base64 text PGE+ in the reply decodes to these three bytes and includes the plus sign,
    // one of the two non-alphanumeric digits of that alphabet.
    EXPECT_EQ(account->fileContent, (soap::TByteDynArray{'<', 'a', '>'}));
    pugi::xml_document document;
    // getAccount was the last call made, so the last request is the one to look at.
    const pugi::xml_node operation = LastOperation(server, document);
    EXPECT_STREQ(operation.name(), "NS1:getAccount");
    // The wire type is that of the derived class, so the server can tell it from the plain
    // Principal sent to the data service.
    EXPECT_STREQ(operation.child("principal").attribute("xsi:type").value(), "NS2:TaxPrincipal");
    EXPECT_STREQ(operation.child("principal").child("taxPayerPwd").text().get(), "S3cret");

    EXPECT_EQ(TVexaTaxServiceProxy::FormatResponseInfo({"E102", "所属期重复"}),
              "返回信息代码：E102；详细信息：所属期重复。");
}

TEST_F(TaxService, FaultsAndFailedExchangesRaiseAndAChangedAddressIsUsedAtTheNextCall) {
    const std::unique_ptr<Principal> principal = SignedPrincipal();
    const std::unique_ptr<FormData> data = QuarterData();
    server.Serve(DataPath, THttpReply::SoapFault("soapenv:Server", "该所属期已申报"));
    // Written as try and catch because the message is compared: the Fault's text must arrive
    // unchanged in what().
    try {
        VexaTaxServiceProxy->SubmitFormData(principal.get(), data.get());
        ADD_FAILURE() << "no exception";
    } catch (const soap::ERemotableException& e) {
        EXPECT_STREQ(e.what(), "该所属期已申报");
    }
    // A bare HTTP error with no SOAP content raises another exception type than a Fault, so
    // callers can tell a refusal from a failed exchange.
    server.Serve(DataPath, THttpReply::WithStatus(503));
    EXPECT_THROW(VexaTaxServiceProxy->SubmitFormData(principal.get(), data.get()),
                 soap::ESOAPHTTPException);
    // The namespace and the element name r are not the service's own, but the reader still gets as
    // far as formType. There abc cannot become an integer, and that is the error expected.
    server.Serve(DataPath, THttpReply::Soap("<ns1:submitFormDataResponse xmlns:ns1=\"urn:x\">"
                                            "<r><formType>abc</formType></r>"
                                            "</ns1:submitFormDataResponse>"));
    EXPECT_THROW(VexaTaxServiceProxy->SubmitFormData(principal.get(), data.get()),
                 soap::ESOAPDomConvertError);

    // A second server plays the new address. The first keeps running, so a call sent to the old
    // address would still be answered and must be detected by counting.
    TLoopbackHttpServer moved;
    moved.Serve(DataPath, ReturnOf("submitFormData", "FormDataResponse", ReceiptFields));
    moved.Serve(TaxPath, THttpReply::SoapFault("soapenv:Server", "新地址"));
    // Emptied before the setters run, so the marks examined below come from these two address
    // changes.
    VexaSystemConfig->ChangedSCs = TVexaChangedSCs();
    VexaSystemConfig->SetVexaServiceURLData(moved.Url(""));
    VexaSystemConfig->SetVexaServiceURLTax(moved.Url(""));
    EXPECT_EQ(VexaTaxServiceProxy->SubmitFormData(principal.get(), data.get())->errCode, "0");
    EXPECT_EQ(moved.RequestCount(DataPath), 1);
    // The call has already used the new address, but it must leave this mark standing. The tax
    // mark is handled differently and is gone after GetAccount.
    EXPECT_TRUE(VexaSystemConfig->ChangedSCs.Contains(scVSURLData))
        << "the core's custom binding still needs the mark";
    // The request goes out even without a principal: the Fault set up on the new server is what
    // raises the exception.
    EXPECT_THROW(VexaTaxServiceProxy->GetAccount(nullptr), soap::ERemotableException);
    EXPECT_FALSE(VexaSystemConfig->ChangedSCs.Contains(scVSURLTax));
    EXPECT_EQ(server.RequestCount(TaxPath), 0);

    // The bindings and their WSDL form.
    EXPECT_EQ(GetVexaDataServiceEntry()->RIO().URL, moved.Url(DataPath));
    // With true the binding is described by its WSDL, so the address gets ?wsdl appended and the
    // service and port are named. The default form above carries the plain address.
    const auto described = GetVexaTaxServiceEntry(true);
    EXPECT_EQ(described->RIO().WSDLLocation, moved.Url(TaxPath) + "?wsdl");
    EXPECT_EQ(described->RIO().Service, "VexaTaxServiceEntryService");
    EXPECT_EQ(described->RIO().Port, "VexaTaxServiceEntry");
    // An explicit address takes the place of the configured one. No call is made through this
    // binding, so nothing has to listen there.
    EXPECT_EQ(GetVexaDataServiceEntry(false, "http://127.0.0.1:1/x")->RIO().URL,
              "http://127.0.0.1:1/x");
}

TEST_F(TaxService, TheDataThreadHandsOverTheReceiptOrTheFailure) {
    // One case of the thread's outcome: the server's reply, whether Response must be set
    // afterwards, and the text FatalException must hold, which is empty on success.
    struct TCase {
        const char* name;
        THttpReply reply;
        bool receipt;
        const char* fatal;
    };
    const TCase cases[] = {
        {"receipt", ReturnOf("submitFormData", "FormDataResponse", ReceiptFields), true, ""},
        {"Fault", THttpReply::SoapFault("soapenv:Server", "拒绝受理"), false, "拒绝受理"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve(DataPath, c.reply);
        // Declared before the worker, whose handler refers to it, so it is still there while the
        // worker is being destroyed.
        int terminations = 0;
        // Created suspended, so the principal, the data and the handler are in place before Start
        // lets the thread read them.
        TDataServiceThread worker(true);
        worker.SetPrincipal(SignedPrincipal());
        worker.SetData(QuarterData());
        worker.OnTerminate = [&](thread::TThread&) { ++terminations; };
        worker.Start();
        // Response and FatalException are read after the termination has been counted, when the
        // thread no longer writes them.
        EXPECT_TRUE(PumpUntil([&] { return terminations == 1; }));
        EXPECT_EQ(worker.Response != nullptr, c.receipt);
        EXPECT_EQ(worker.FatalException(), c.fatal);
    }

    // A stalled exchange ends as soon as the thread is asked to stop.
    THttpReply stalled = ReturnOf("submitFormData", "FormDataResponse", ReceiptFields);
    // Far longer than the three seconds allowed below, so the test cannot pass by simply waiting
    // for the reply.
    stalled.Delay = std::chrono::seconds(30);
    server.Serve(DataPath, stalled);
    // The server has already counted the requests of the cases above, so the new one is recognised
    // by a change from this number.
    const int earlier = server.RequestCount(DataPath);
    const auto started = std::chrono::steady_clock::now();
    {
        // Starts at once, without principal or data, since only the exchange matters here. Leaving
        // the block destroys the worker in the middle of the exchange, and that is the stop
        // request being tested.
        TDataServiceThread worker(false);
        // Until the request is at the server.
        while (server.RequestCount(DataPath) == earlier &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The time includes the wait for the request. If none arrived, the loop would run for its full
    // five seconds and this limit would fail as well.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(TaxService, TheAccountThreadReportsItsAccountAndFreesItself) {
    // Static because a local class cannot use an ordinary local variable of the function around
    // it.
    static int freed = 0;
    // Counts the destruction, the one sign from outside that the thread object has freed itself.
    struct TWatched : TAccountServiceThread {
        ~TWatched() override { ++freed; }
    };
    server.Serve(TaxPath, THttpReply::Soap("<ns1:getAccountResponse xmlns:ns1=\"urn:x\">"
                                           "<getAccountReturn><taxPayerName>某某公司"
                                           "</taxPayerName></getAccountReturn>"
                                           "</ns1:getAccountResponse>"));
    // The start value tells a handler that did not run from one that reported a failure, which
    // would begin with "failed: ".
    std::string name = "none";
    // A plain pointer without a delete, because the thread object frees itself when it ends. A
    // smart pointer would free it a second time.
    auto* worker = new TWatched;
    auto principal = std::make_unique<TaxPrincipal>();
    principal->taxPayerID = "110108700000001";
    worker->SetTaxPrincipal(std::move(principal));
    // The handler receives ownership of the account, or a null pointer with the error text, so it
    // must test the pointer before using it.
    worker->OnAccountReceived = [&](std::unique_ptr<Account> Account, const std::string& Error) {
        name = Account != nullptr ? Account->taxPayerName : "failed: " + Error;
    };
    // The last use of worker: from here on the object may be gone at any moment.
    worker->Resume();
    // Waits for the destruction and not for the handler, so the account's name is compared after
    // the thread has finished completely.
    EXPECT_TRUE(PumpUntil([] { return freed == 1; }));
    EXPECT_EQ(name, "某某公司");
    EXPECT_NE(server.Requests().at(0).Body.find("<taxPayerID xsi:type=\"xsd:string\">"
                                                "110108700000001</taxPayerID>"),
              std::string::npos);
}

} // namespace

namespace {

// The reader, with each of the services' result types, over the saved replies and a fixed-seed
// run of mutations of them.
TEST(TaxReplyFuzzReplay, CorpusAndMutationsRunClean) {
    const std::vector<std::string> corpus =
        testsupport::ReadCorpus(VEXA_TEST_DATA_DIR "/tax-corpus");
    // A missing or nearly empty corpus folder would let the loops below pass without testing
    // anything.
    ASSERT_GE(corpus.size(), 4u);
    for (const std::string& input : corpus)
        taxtest::FuzzTaxReply(input);
    // The alphabet holds characters that matter in markup, numbers, dates and Base64, so changes
    // tend to hit the reader's decisions. No result is compared: the test passes if each input is
    // handled without a crash or an escaping exception.
    testsupport::ForEachMutation(corpus, "<>/=\"#:&;xid0123456789 hrefnil-T.Z+[]", 20261217, 3000,
                                 [](const std::string& bytes) { taxtest::FuzzTaxReply(bytes); });
}

} // namespace
