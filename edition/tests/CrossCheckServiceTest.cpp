// The supplementary-data and cross-check service against the loopback server: the two
// commands on a form with the two pages, their document-style requests with escaped values,
// the replies that count as good (and the error replies that write nothing), failed exchanges
// with their messages, the address setting, and a stalled request that the user cancels.
#include "core/tests/ServiceTestTools.h"
#include "core/tests/VexaDBFixture.h"

#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaThreadExecutor.h"
#include "edition/common/hjzsWebService.h"
#include "edition/tests/fuzz/SbxxReplyFuzzTarget.h"
#include "engine/unitVexaTemplate.h"
#include "platform/dispatch/MainThread.h"
#include "platform/xls/Xls.h"
#include "testsupport/FuzzReplay.h"
#include "testsupport/MessageBoxRecorder.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vexa;
using test::THttpReply;
using test::TLoopbackHttpServer;

namespace {

// SetUp puts this path into the configured address, and the tests register replies and count
// requests under it, so both sides depend on the same text.
constexpr const char* ServicePath = "/hjzsWebService/services/hjzsWebService";

// Writes one control range on the control page, named over columns A to O.
void Control(sheet::TWorkbook& Book, sheet::TSheet& Ctl, const std::string& Name, int First,
             const std::vector<std::vector<std::string>>& Rows) {
    // First counts rows from one, while the sheet counts from zero. With First 2 and four rows,
    // the cells land in rows 1 to 4 and the name covers {0, 1, 14, 4}, which is A2:O5.
    for (std::size_t r = 0; r < Rows.size(); ++r)
        for (std::size_t c = 0; c < Rows[r].size(); ++c)
            Ctl.SetString(static_cast<int>(c), First - 1 + static_cast<int>(r), Rows[r][c]);
    Book.AddDefinedName(Name, Ctl.Index(),
                        {0, First - 1, 14, First - 2 + static_cast<int>(Rows.size())});
}

// An annual return with the supplementary page and the cross-check page: the sources and
// targets its form properties name, and a total over the loss cells.
std::unique_ptr<sheet::TWorkbook> AnnualReturn(bool withPages) {
    // The order of the AddSheet calls fixes the indexes the tests compare with ShowSheet's
    // argument: 主表 is 0, the supplementary page 1 and the cross-check page 2.
    auto book = std::make_unique<sheet::TWorkbook>();
    sheet::TSheet& main = book->AddSheet("主表");
    main.SetString(0, 0, "中华人民共和国企业所得税年度纳税申报表");
    // The control page gets the same properties either way, so a form without the pages differs in
    // its missing sheets and not in its settings.
    if (withPages) {
        sheet::TSheet& bczl = book->AddSheet(BczlSheetCaption);
        bczl.SetString(1, 1, "补充资料说明：");
        bczl.SetString(1, 2, "本年度无重大事项 <A&B>");
        sheet::TSheet& dpsj = book->AddSheet(DpsjSheetCaption);
        // Column B holds the sources and column C the right neighbours that are joined to them, so
        // B2 and C2 go out as 弥补亏损1200. The quote and the angle brackets in row 4 make the query
        // depend on escaping.
        dpsj.SetString(1, 1, "弥补亏损");
        dpsj.SetNumber(2, 1, 1200);
        dpsj.SetNumber(1, 2, 35000.5);
        dpsj.SetString(1, 3, "小规模'");
        dpsj.SetString(2, 3, "<甲>");
        dpsj.SetNumber(1, 4, 20);
        dpsj.SetNumber(1, 5, 30);
        // The old text in D2 to D6 tells a write from no write: a good reply replaces it with
        // numbers, a failed one must leave it. SUM passes over text in a range, so G2 follows the
        // numbers alone.
        for (int row = 1; row <= 5; ++row)
            dpsj.SetString(3, row, "旧");
        dpsj.SetFormula(6, 1, "=SUM(D2:D6)");
    }
    sheet::TSheet& ctl = book->AddSheet("控制");
    // In the last two properties commas part the groups and bars the cells within one, and sources
    // and targets come in the same order. The first target group starts with the year of its first
    // cell: 2015 belongs to D2, so D3 is 2016 and D6 is 2019.
    Control(*book, ctl, "CR_FORM_PROPERTY", 2,
            {{"", "FORM.CANSUBMIT", "1", "0", "4"},
             {"", "FORM.SAVEBCZL", "B3", "0", "4"},
             {"", "FORM.DPSJSH", "B2,B3,B4|B5|B6", "0", "4"},
             {"", "FORM.DPSJWZ", "2015|D2|D3|D4|D5|D6,E2|E3|E4,F2", "0", "4"}});
    book->Recalculate();
    return book;
}

// The editor window as the commands see it.
class TFormHost : public TCrossCheckHost {
public:
    TFormHost(const std::string& Folder, bool WithPages) {
        // Hosts made in the same folder share this file name, so a second host overwrites the file
        // the first was opened from.
        const std::string file = Folder + "/annual.xls";
        xls::SaveXlsFile(*AnnualReturn(WithPages), file);
        form_ = std::make_unique<TVexaTemplate>(book_, file, nullptr);
        form_->Init(false);
    }
    TVexaTemplate& Form() override { return *form_; }
    void ShowSheet(int Sheet) override { Shown.push_back(Sheet); }
    void SaveSilently() override { ++Saves; }

    // Takes the displayed text from the cross-check page, so it needs a host built with the pages.
    std::string Cell(const std::string& Ref) {
        const TPoint cell = CellTextToPoint(Ref);
        return form_->Book()
            .GetSheet(form_->GetPageIndexByName(DpsjSheetCaption))
            .DisplayText(cell.X, cell.Y);
    }
    std::vector<int> Shown;
    int Saves = 0;

private:
    // The form is built on this book. Members are destroyed in reverse order, so the book has to
    // stay declared before form_ to outlive it.
    TTemplateBook book_;
    std::unique_ptr<TVexaTemplate> form_;
};

// A reply of the service: the text as the return of the operation.
THttpReply ServiceReply(const std::string& Operation, const std::string& Text) {
    // The XML library does the escaping: markup in Text, such as <reply>, becomes character data
    // of the out element and not elements of the envelope. Raw format adds no line breaks or
    // indentation that could get into the reply.
    pugi::xml_document escaped;
    escaped.append_child("out").text().set(Text.c_str());
    std::ostringstream out;
    escaped.document_element().print(out, "", pugi::format_raw);
    const std::string element = out.str();
    return THttpReply::Soap("<ns1:" + Operation +
                            "Response xmlns:ns1=\"http://service.hjzs.etax\">" + element +
                            "</ns1:" + Operation + "Response>");
}

// The request text (in0) of a recorded call, and the operation it called.
std::string RequestText(const test::THttpRequest& Request, std::string* Operation = nullptr) {
    pugi::xml_document envelope;
    if (!envelope.load_string(Request.Body.c_str()))
        return "";
    // The path is envelope, body, operation, so it holds as long as no header element comes before
    // the body. Reading in0 undoes one level of escaping; what is still escaped in the result was
    // escaped inside the query itself. A body that is not XML gives an empty text and leaves
    // Operation untouched.
    const pugi::xml_node call = envelope.document_element().first_child().first_child();
    if (Operation != nullptr)
        *Operation = call.name();
    return call.child("in0").child_value();
}

class CrossCheckService : public VexaDBFixture {
protected:
    void SetUp() override {
        VexaDBFixture::SetUp();
        // Proxy settings in the environment could otherwise divert the requests from the loopback
        // server.
        servicetest::ClearProxyEnvironment();
        VexaSystemConfig->LoadGlobalConfig();
        VexaSystemConfig->SetGlobalValue("SYSTEM.NBREMOTEADDRESS", server.Url(ServicePath));
        TVexaTransportLimits limits;
        // These limits bound a hanging exchange to seconds. The cancel test relies on the 5 second
        // limit being longer than the 4 seconds it allows.
        limits.ConnectTimeoutMs = 2000;
        limits.TimeoutMs = 5000;
        VexaProxy->SetTransportLimits(limits);
    }
    void TearDown() override {
        // Calls still queued for the main thread run here, while the fixture's database and
        // configuration are in place, and not in a later test.
        dispatch::DefaultDispatcher().ProcessPending();
        // The proxy object outlives the fixture, so the short limits are put back to the default
        // ones.
        VexaProxy->SetTransportLimits({});
        VexaDBFixture::TearDown();
    }

    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const TMessageBoxRequest& box : boxes.Shown)
            texts.push_back(box.Caption + ":" + box.Text);
        return texts;
    }

    TLoopbackHttpServer server;
    testsupport::TMessageBoxRecorder boxes;
};

TEST_F(CrossCheckService, SaveBczlSendsTheEscapedSupplementaryTextAfterTheQuestion) {
    TFormHost host(root_.string(), true);
    server.Serve(ServicePath, ServiceReply("saveBczl", "<reply><replyCode>0</replyCode></reply>"));
    // The No serves one box. The next SaveBczlToServer call has no new answer queued and is
    // expected to go through to the server.
    boxes.Answer(IDNO);
    SaveBczlToServer(host);
    EXPECT_EQ(server.RequestCount(ServicePath), 0) << "No sends nothing";
    EXPECT_EQ(Boxes(), std::vector<std::string>{"提示:是否确认提交补充资料？"});
    // The supplementary page is brought up even though the user then declines.
    EXPECT_EQ(host.Shown, std::vector<int>{1});

    boxes.Shown.clear();
    SaveBczlToServer(host);
    ASSERT_EQ(server.RequestCount(ServicePath), 1);
    const test::THttpRequest request = server.Requests().at(0);
    std::string operation;
    // The text joins B2 and B3 of the page. The value was escaped once for the inner XML and once
    // more for the envelope, and RequestText has removed the outer level.
    EXPECT_EQ(RequestText(request, &operation), "<bczl>补充资料说明：本年度无重大事项 "
                                                "&lt;A&amp;B&gt;</bczl>");
    EXPECT_EQ(operation, "saveBczl");
    EXPECT_NE(request.Body.find("<saveBczl xmlns=\"http://service.hjzs.etax\"><in0>"),
              std::string::npos)
        << request.Body;
    EXPECT_EQ(request.Body.find("xsi:type"), std::string::npos) << "document style";
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"提示:是否确认提交补充资料？", "提示:保存成功"}));

    boxes.Shown.clear();
    // The service's own words 已截止 do not reach the user; a reply code other than 0 ends in the
    // fixed failure message.
    server.Serve(ServicePath, ServiceReply("saveBczl", "<replyCode>-1</replyCode>已截止"));
    SaveBczlToServer(host);
    EXPECT_EQ(boxes.Shown.back().Text, "保存失败！");
    EXPECT_EQ(boxes.Shown.back().Flags, MB_OK | MB_ICONERROR);

    // A form without the page: nothing happens, not even a question.
    TFormHost other(root_.string(), false);
    boxes.Shown.clear();
    SaveBczlToServer(other);
    LoadDpDataFromSvr(other);
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_TRUE(other.Shown.empty());
    // Still the two requests of the first form, so neither command contacted the server for the
    // form without pages.
    EXPECT_EQ(server.RequestCount(ServicePath), 2);
}

TEST_F(CrossCheckService, AGoodCrossCheckReplyFillsTheTargetsAndSavesTheForm) {
    TFormHost host(root_.string(), true);
    // The records are matched by name and not by position: they come in another order than the
    // target groups, and the unknown OTHER is passed over.
    server.Serve(ServicePath,
                 ServiceReply("findSbxx", "0|XSES,100,,250.5|SB_NDSDS_2008,1000,2000.5,x,9|"
                                          "SB_NDSDS_KMBKSE,2016@300,2018@500,2016@999|OTHER,1"));
    LoadDpDataFromSvr(host);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"提示:查询成功"});
    EXPECT_EQ(host.Shown, std::vector<int>{2});
    EXPECT_EQ(host.Saves, 1);
    EXPECT_TRUE(host.Form().IsModified());
    // The sum of the XSES figures, with the empty one adding nothing: 100 + 250.5.
    EXPECT_EQ(host.Cell("F2"), "350.5");
    // The values go into E2 to E4 in order, text included. The fourth value, 9, has no target cell
    // and is dropped.
    EXPECT_EQ(host.Cell("E2") + "|" + host.Cell("E3") + "|" + host.Cell("E4"), "1000|2000.5|x");
    // With D2 as 2015, the amount for 2016 goes to D3 and the one for 2018 to D5. The later
    // 2016@999 does not replace the 300.
    EXPECT_EQ(host.Cell("D2") + "|" + host.Cell("D3") + "|" + host.Cell("D4") + "|" +
                  host.Cell("D5") + "|" + host.Cell("D6"),
              "0|300|0|500|0")
        << "years without a loss are 0; the first amount of a year counts";
    // 300 + 500, which also shows that the amounts were stored as numbers.
    EXPECT_EQ(host.Cell("G2"), "800") << "the page recalculated";

    // The query: the source cells with their right neighbours, escaped, well-formed.
    const std::string query = RequestText(server.Requests().at(0));
    pugi::xml_document items;
    ASSERT_TRUE(items.load_string(query.c_str())) << query;
    // A path that matches nothing gives an empty text, so a missing item fails the comparison and
    // does not crash the test.
    const auto item = [&](const char* path) {
        return std::string(items.select_node(path).node().child_value());
    };
    EXPECT_EQ(item("/items/item[@name='XSES']/SB_ZZS_XGMNSR_2005"), "小规模'<甲>");
    EXPECT_EQ(item("/items/item[@name='XSES']/SB_ZZS_XGMNSR"), "20");
    EXPECT_EQ(item("/items/item[@name='XSES']/SB_ZZS_2003_YBNSR"), "30");
    EXPECT_EQ(item("/items/item[@name='SB_NDSDS_2008']"), "35000.5");
    EXPECT_EQ(item("/items/item[@name='SB_NDSDS_KMBKSE']"), "弥补亏损1200");
}

TEST_F(CrossCheckService, ErrorRepliesAndFailedExchangesWriteNothing) {
    struct TCase {
        const char* name;
        THttpReply reply;
        const char* message;
    };
    // The first three replies arrive intact but fail as content: a status other than 0, a status
    // without records, and one bad figure that rejects the whole record set although 100 before it
    // is valid. The last two fail as exchanges and have messages of their own.
    const TCase cases[] = {
        {"an error text holding 0", ServiceReply("findSbxx", "-10|查询条件错误，代码0"),
         "查询失败！"},
        {"only a status", ServiceReply("findSbxx", "0"), "查询失败！"},
        {"a VAT figure that is no number", ServiceReply("findSbxx", "0|XSES,100,abc"),
         "查询失败！"},
        {"HTTP 503", THttpReply::WithStatus(503), "网络连接失败，请检查网络设置或稍候再试"},
        {"SOAP Fault", THttpReply::SoapFault("soap:Server", "NullPointerException"),
         "系统出现未知错误，请重试"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case keeps the save count, the modified flag and the old cell texts
        // from carrying over.
        TFormHost host(root_.string(), true);
        server.Serve(ServicePath, c.reply);
        boxes.Shown.clear();
        LoadDpDataFromSvr(host);
        EXPECT_EQ(Boxes(), std::vector<std::string>{std::string("提示:") + c.message});
        EXPECT_EQ(boxes.Shown.at(0).Flags, MB_OK | MB_ICONERROR);
        EXPECT_EQ(host.Saves, 0);
        EXPECT_FALSE(host.Form().IsModified());
        // D2 keeps its old text and F2 is still empty, so the joined text is the old one alone.
        EXPECT_EQ(host.Cell("D2") + host.Cell("F2"), "旧");
    }

    // Nobody listening at the configured address.
    VexaSystemConfig->SetGlobalValue(
        "SYSTEM.NBREMOTEADDRESS",
        "http://127.0.0.1:" + std::to_string(servicetest::ClosedPort()) + ServicePath);
    TFormHost host(root_.string(), true);
    // This answers the question that comes before sending; the box checked below is the one after
    // the failed connection.
    boxes.Answer(IDYES);
    SaveBczlToServer(host);
    EXPECT_EQ(boxes.Shown.back().Text, "网络连接失败，请检查网络设置或稍候再试");
}

// The modal wait of the commands' calls, which cancels once the request is at the server.
class TCancellingPresenter : public TVexaProgressPresenter {
public:
    explicit TCancellingPresenter(const TLoopbackHttpServer& Server)
        : server_(Server), previous_(SetProgressPresenter(this)) {}
    ~TCancellingPresenter() override { SetProgressPresenter(previous_); }
    void ShowModal() override {
        // The loop keeps the main thread's queue running, because the wait ends when Close is
        // called from there. Waiting for the request to be counted makes sure that a running
        // request is cancelled and not one yet to be sent. The handler is taken out before it is
        // called, so it runs once.
        closed_ = false;
        while (!closed_) {
            if (cancel_ && server_.RequestCount(ServicePath) > 0)
                std::exchange(cancel_, nullptr)();
            dispatch::DefaultDispatcher().WaitAndProcess(std::chrono::milliseconds(10));
        }
    }
    void Close() override { closed_ = true; }
    void SetCancelHandler(std::function<void()> Cancel) override {
        cancel_ = std::move(Cancel);
        // An empty handler withdraws the offer and is not counted.
        if (cancel_)
            ++Offered;
    }
    int Offered = 0;

private:
    const TLoopbackHttpServer& server_;
    TVexaProgressPresenter* previous_;
    std::function<void()> cancel_;
    bool closed_ = false;
};

TEST_F(CrossCheckService, AStalledRequestIsCancelledWithoutAWordAndWritesNothing) {
    // The delayed reply is a good one that would put 1 into F2, so an empty F2 shows that nothing
    // of it was used.
    THttpReply stalled = ServiceReply("findSbxx", "0|XSES,1");
    stalled.Delay = std::chrono::seconds(30);
    server.Serve(ServicePath, stalled);
    TFormHost host(root_.string(), true);
    TCancellingPresenter presenter(server);
    const auto started = std::chrono::steady_clock::now();
    LoadDpDataFromSvr(host);
    // Below both the 30 second delay and the 5 second time limit, so the cancel must have ended
    // the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(presenter.Offered, 1);
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(host.Cell("F2"), "");
    EXPECT_EQ(host.Saves, 0);
}

TEST_F(CrossCheckService, TheBindingTakesTheGivenAddressOrTheBureausEndpoint) {
    EXPECT_EQ(GethjzsWebServicePortType(false, "http://10.0.0.1/x")->RIO().URL,
              "http://10.0.0.1/x");
    EXPECT_EQ(GethjzsWebServicePortType()->RIO().URL, DefaultHjzsWebServiceURL);
    // With the description asked for, the address stays empty and the location, service and port
    // names are filled in its place.
    const auto described = GethjzsWebServicePortType(true);
    EXPECT_EQ(described->RIO().URL, "");
    EXPECT_EQ(described->RIO().WSDLLocation, std::string(DefaultHjzsWebServiceURL) + "?wsdl");
    EXPECT_EQ(described->RIO().Service, "hjzsWebService");
    EXPECT_EQ(described->RIO().Port, "hjzsWebServiceHttpPort");
    EXPECT_EQ(hjzsWebServicePortType::Info().Style, soap::TSoapStyle::Document);
    EXPECT_EQ(hjzsWebServicePortType::Info().Encoding, "UTF-8");
    EXPECT_EQ(hjzsWebServicePortType::Info().SOAPAction, "");
}

// The reply reader over the saved replies and a fixed-seed run of mutations of them: it never
// raises and accepts nothing without a known record.
TEST(SbxxReplyFuzzReplay, CorpusAndMutationsRunClean) {
    const std::vector<std::string> corpus =
        testsupport::ReadCorpus(VEXA_TEST_DATA_DIR "/sbxx-corpus");
    // A missing or empty folder would let both loops pass without reading a single reply.
    ASSERT_GE(corpus.size(), 4u);
    for (const std::string& input : corpus)
        crosschecktest::FuzzSbxxReply(input);
    // The characters include the separators of a reply, the bar, comma and at sign, so mutations
    // can break up records and fields. The fixed seed makes a failure repeatable.
    testsupport::ForEachMutation(
        corpus, "|,@\" 0123456789.-+eXSE", 20261217, 5000,
        [](const std::string& reply) { crosschecktest::FuzzSbxxReply(reply); });
}

} // namespace
