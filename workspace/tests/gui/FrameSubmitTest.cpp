// Online filing from the editor against the loopback server: the checks before any request,
// the pre-submission check's answers, the result check with its receipt (stored, and the form
// read-only on the next load), requests without an answer and a stalled one cancelled in the
// console, the data-service and package submissions, and the whole road through the filing
// window on the bureau's page, from the editor window's "联网申报".
#include "EditorFixture.h"

#include "core/globals/unitVexaSystem.h"
#include "core/service/FormShowProgress.h"
#include "core/service/unitVSCU.h"
#include "core/service/unitVexaCommonXmlBeanParser.h"
#include "core/tests/ServiceTestTools.h"
#include "core/utils/unitSystem_Codec.h"
#include "platform/qtui/QtDispatcher.h"
#include "testsupport/BrowserPages.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/Screens.h"
#include "workspace/formSubmitPopupBrowser.h"
#include "workspace/formVexaEdit.h"
#include "workspace/frameEdit_Submit.h"
#include "workspace/frameSubmitBrowserPopup.h"
#include "workspace/unitVexaPrincipal.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <pugixml.hpp>
#include <utility>

using namespace vexa;
using namespace vexa::editortest;
using test::THttpReply;
using test::TLoopbackHttpServer;
using testsupport::SaveScreen;

namespace {

// A namespace-scope constant, so the preparation runs during static initialization, ahead of the
// fixture and whatever it starts. The value itself is not read again.
const bool browserEnvironment = testsupport::PrepareBrowserEnvironment();

constexpr const char* CorePath = "/services/CoreService";

// A reply bean with its head and the simple properties of its response.
THttpReply BeanReply(const std::string& Code, const std::string& Message,
                     const std::string& Response = "") {
    // The three arguments go into the bean as they are, without escaping. Response must therefore
    // be ready markup such as "<resultCode>0</resultCode>", and a raw "&" in Message would break
    // the bean.
    return servicetest::CoreServiceReply(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><service><handler>Vexa.FormData"
        "</handler><replyCode>" +
        Code + "</replyCode><replyMsg>" + Message + "</replyMsg></service></head><body><response>" +
        Response + "</response></body></root>");
}

// The request bean's text of a recorded call to the core service.
std::string RequestXml(const test::THttpRequest& Request) {
    // The bean travels as escaped text inside the envelope's xml element. Parsing the envelope
    // undoes one level of escaping, so the returned text is itself a parsable document. Without
    // such an element pugixml yields an empty string here, not a crash.
    pugi::xml_document envelope;
    envelope.load_string(Request.Body.c_str());
    return envelope.select_node("//xml").node().child_value();
}

// The caller owns the parsed bean. Test for null before reading its service, user or request
// parts.
std::unique_ptr<TVexaCommonXmlBean> RequestBean(const test::THttpRequest& Request) {
    return TVexaXMLBeanParser::ParseXMLToBean(RequestXml(Request));
}

// The sample return with a business property for the declaration number.
void WithDeclareNumber(sheet::TWorkbook& book) {
    // Both the sheet and the defined name must exist in the sample, as neither lookup is checked.
    // The range is a copy, so growing it does not touch the workbook until SetDefinedNameRange.
    sheet::TSheet& ctl = *book.FindSheet("控制");
    const int index = book.FindDefinedName("CR_BIZ_PROPERTY");
    TRect range = book.DefinedNames()[index].Range;
    // The pre-increment does two jobs: it widens the copied range by a row and names the row to
    // insert. A range ending at row 20 becomes one ending at 21, and the property is written into
    // row 21.
    ctl.InsertRows(++range.Bottom, 1);
    ctl.SetString(1, range.Bottom, "TAX.QYSDSND.DECLARENO");
    ctl.SetString(3, range.Bottom, "0");
    ctl.SetString(4, range.Bottom, "4");
    // Writes the widened range back under the same index, so that the defined name covers the new
    // row.
    book.SetDefinedNameRange(index, range);
}

// A return whose income total is negative, which its validation rule refuses.
void WithProblem(sheet::TWorkbook& book) {
    // Column first, then row, as in WithDeclareNumber: column 4, row 6 of the first sheet.
    book.GetSheet(0).SetNumber(4, 6, -100);
}

// Closes the service console once a request has ended there, as the user reading the result
// does, and keeps what it showed; with Cancel it cancels a busy request once it reached the
// server.
class TConsoleUser {
public:
    // The frame's calls hold up the test body while the console is open, so the user has to act
    // from a timer, which fires whenever events are processed on this thread. Create the object
    // before the call it should attend to. Without CancelAt a busy console is left alone.
    explicit TConsoleUser(const TLoopbackHttpServer* CancelAt = nullptr) : cancelAt_(CancelAt) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(10);
    }
    // Replaced at each close, so it holds the text of the latest one. It stays empty until a
    // console was closed, and back() needs a close first.
    std::vector<std::string> Lines;
    // Counts the clicks on the close button, including one that cancels a busy request.
    int Closed = 0;
    std::string Screen; // when set, the console is rendered under this name before it closes

private:
    void Look() {
        TVSCUConsoleForm* console = VSCU->Console;
        if (console == nullptr || !console->isVisible())
            return;
        // A busy console is touched only in cancel mode, and then not before the server has
        // counted a request on the core path. Cancelling earlier would not exercise a request that
        // is already under way.
        const bool busy = IsBusyServiceStatus(console->Status());
        if (busy && (cancelAt_ == nullptr || cancelAt_->RequestCount(CorePath) == 0))
            return;
        ++Closed;
        // The exchange empties Screen, so one name gives one picture even if the same user closes
        // further consoles. Rendering comes before the click, while the window is still visible.
        if (!Screen.empty())
            SaveScreen(*console, QString::fromStdString(std::exchange(Screen, "")));
        // The text is read after the click so that lines added by the click itself are kept too.
        // This needs the console object to outlive its closing.
        console->btnClose->click();
        Lines = Split(console->Info());
    }
    // Cuts at each line feed and yields at least one element: "a\nb" gives "a" and "b", an empty
    // text gives one empty line, and "a\n" ends with an empty line. Setting from to end + 1 after
    // the last piece passes Size and ends the loop.
    static std::vector<std::string> Split(const std::string& Text) {
        std::vector<std::string> lines;
        std::size_t from = 0;
        while (from <= Text.size()) {
            const std::size_t end = std::min(Text.find('\n', from), Text.size());
            lines.push_back(Text.substr(from, end - from));
            from = end + 1;
        }
        return lines;
    }
    QTimer timer_;
    // Borrowed; the server must outlive this object. Null means no cancelling.
    const TLoopbackHttpServer* cancelAt_;
};

// Closes the filing window once the bureau's page is there, as the user done with it does;
// the first window it sees goes to First before it closes.
class TFilingUser {
public:
    // Works from a timer for the same reason as TConsoleUser. An empty First is allowed and simply
    // skipped.
    explicit TFilingUser(std::function<void(TSubmitPopupBrowserForm&)> First = {})
        : first_(std::move(First)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(20);
    }
    // Counts the windows closed by this user, so a test can tell that filing opened exactly one.
    int Windows = 0;

private:
    void Look() {
        TSubmitPopupBrowserForm* filing = SubmitPopupBrowserForm();
        // The page text stays empty until the bureau's page has arrived. Closing earlier would end
        // the filing before its query had been answered.
        if (!filing->isVisible() || filing->SubmitFrame->PageText().empty())
            return;
        // The increment stands left of the && so that windows are counted even when no First was
        // given.
        if (++Windows == 1 && first_)
            first_(*filing);
        filing->close();
    }
    QTimer timer_;
    std::function<void(TSubmitPopupBrowserForm&)> first_;
};

// Each test gets its own loopback server, while the proxy settings, the configuration and the
// console are globals shared with other tests. SetUp points those globals at this server, and
// TearDown puts the transport limits and preparation back.
class FrameSubmit : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // A proxy taken from the machine's environment could otherwise stand between the client
        // and the loopback server.
        servicetest::ClearProxyEnvironment();
        VexaProxy->SetSettings({});
        VexaProxy->SetPrepareTransport(false);
        // Short limits keep a failing request from holding up the run. The 4000 ms also matter to
        // the stalled-request test, which demands an end within 3 seconds and so cannot pass by
        // merely running into this timeout.
        TVexaTransportLimits limits;
        limits.ConnectTimeoutMs = 2000;
        limits.TimeoutMs = 4000;
        VexaProxy->SetTransportLimits(limits);
        // These values come back in the assertions: the login name, the password and the user type
        // in the request's user part, the taxpayer number in the request text and in the package's
        // pID.
        VexaAccountHelper->UpdateAccount(accountID_, "北京华信会计服务有限公司",
                                         "91110105MA01ABCD2X", "S3cret", "nsr001", "0");
        VexaAccountHelper->SaveAccountProp(accountID_, "TAX", "INFO", "USER_TYPE", "2");
        // The host is set before LoadGlobalConfig, so that the load that follows finds the
        // loopback server's address.
        VexaSystemConfig->SetGlobalValue("TAX.ONLINETAXHOST", server.Authority());
        VexaSystemConfig->LoadGlobalConfig();
        // The fourth flag is the one online filing depends on here: with all flags "0" the form is
        // refused as not supporting it. A "1" in the fifth place adds the pre-submission check to
        // FormSubmit, which this default leaves out.
        SetFlags("SAMPLE_A", "0001000000");
        // The console's text outlives a single test, so it is emptied before each one.
        VSCU->ConsoleClearInfo();
    }
    void TearDown() override {
        // A test that showed no console may leave the pointer null.
        if (VSCU->Console)
            VSCU->HideConsole();
        VexaProxy->SetTransportLimits({});
        VexaProxy->SetPrepareTransport(true);
        EditorFixture::TearDown();
    }

    // The frame over a quarterly return, loaded, filing at the loopback server.
    TVexaEditFrame& Filing(const Edit& edit = {}) {
        // Each call creates a new return and opens it, so cases in a loop do not inherit the
        // read-only state or receipt of an earlier one. The service address is set on the frame
        // after loading.
        TVexaEditFrame& frame = Open(NewQuarterForm(edit));
        frame.ServiceURL = server.Url("");
        return frame;
    }

    // Not used by name; it has to exist while the test runs. It takes the application instance,
    // which must therefore be there before the fixture is constructed.
    qtui::TQtMainThreadDispatcher dispatcher_{QCoreApplication::instance()};
    TLoopbackHttpServer server;
};

// Three gates are tried: a return already marked as filed, one with validation problems, and a
// direct call of CanSubmitForm for a clean one. The refusals must come with one message box and
// without network traffic.
TEST_F(FrameSubmit, FormsThatMayNotBeFiledAreRefusedBeforeAnyRequest) {
    TVexaEditFrame& filed = Filing([](sheet::TWorkbook& book) {
        book.GetSheet(2).SetString(2, 13, "0"); // FORM.CANSUBMIT
    });
    EXPECT_FALSE(filed.Editable);
    EXPECT_FALSE(filed.FormSubmit());
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "该报表已经成功申报，不允许再次申报！");
    EXPECT_EQ(boxes_.Shown[0].Caption, "报表申报");
    EXPECT_EQ(boxes_.Shown[0].Flags, MB_OK | MB_ICONERROR);

    // Validation problems: FORM.SUBMITINVALIDDATA "1" asks, any other value refuses.
    struct TCase {
        const char* value;
        bool asks;
    };
    for (const TCase& c :
         {TCase{"1", true}, TCase{"0", false}, TCase{"", false}, TCase{"yes", false}}) {
        SCOPED_TRACE(c.value);
        boxes_.Shown.clear();
        TVexaEditFrame& frame = Filing([&](sheet::TWorkbook& book) {
            WithProblem(book);
            AddFormProperty(book, "FORM.SUBMITINVALIDDATA", c.value);
        });
        // Stops the test if the negative total raised no problem, since the boxes expected below
        // would then have no cause.
        ASSERT_NE(frame.Validations, nullptr);
        ASSERT_GT(frame.Validations->Count(), 0);
        // Where the box asks, the answer is No: a Yes would let the filing go on and send
        // requests, against the count checked at the end.
        boxes_.Answer(c.asks ? IDNO : IDOK);
        EXPECT_FALSE(frame.FormSubmit());
        ASSERT_EQ(boxes_.Shown.size(), 1u);
        // The mask leaves just the button set, so the icon bits do not take part in the
        // comparison.
        EXPECT_EQ(boxes_.Shown[0].Flags & MB_TYPEMASK, c.asks ? MB_YESNO : MB_OK);
        EXPECT_EQ(boxes_.Shown[0].Text,
                  c.asks ? "报表有审核问题，可能不能正常申报，建议您按照审核问题说明修改后再行"
                           "申报。\r\n是否仍然继续申报？"
                         : "报表有审核问题，不能进行申报。请按照审核问题说明修改后再行申报。");
    }
    // Covers the filed return and all four property values together, as the same server served the
    // whole test.
    EXPECT_EQ(server.Requests().size(), 0u);

    // A form without problems may be filed.
    EXPECT_TRUE(CanSubmitForm(true, std::make_unique<TStringList>().get(), ""));
}

// DoPreCheck is called directly, so the form type's flag for this check plays no part. Result code
// 0 passes, 2 leaves the decision to the user and 9 refuses; a reply code other than 0 or an HTTP
// error fails before any result code counts.
TEST_F(FrameSubmit, ThePreSubmissionCheckGoesOnOnlyWhenTheServiceLetsIt) {
    TVexaEditFrame& frame = Filing();
    struct TCase {
        const char* name;
        THttpReply reply;
        int answer; // the user's answer to a warning, 0 when none is asked
        bool passes;
        const char* lastLine;
        const char* reason; // a line that says why, or ""
    };
    const std::string warn = "<resultCode>2</resultCode><resultMessage>本期收入较上期下降超过50%，"
                             "是否继续？</resultMessage>";
    const TCase cases[] = {
        {"0", BeanReply("0", "", "<resultCode>0</resultCode>"), 0, true, "请求已成功处理。", ""},
        {"2 and Yes", BeanReply("0", "", warn), IDYES, true, "请求已成功处理。", ""},
        {"2 and No", BeanReply("0", "", warn), IDNO, false, "申报检查不通过！",
         "本期收入较上期下降超过50%，是否继续？"},
        {"9",
         BeanReply("0", "",
                   "<resultCode>9</resultCode><resultMessage>纳税人状态非正常"
                   "</resultMessage>"),
         0, false, "申报检查不通过！", "纳税人状态非正常"},
        {"reply code 1", BeanReply("1", "服务暂停"), 0, false, "申报检查不通过！", "服务暂停"},
        {"no service", THttpReply::WithStatus(404), 0, false, "申报检查不通过！",
         "系统出现未知错误，请重试"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve(CorePath, c.reply);
        boxes_.Shown.clear();
        // An answer is supplied only where a question is expected, so none is left over for a
        // later case.
        if (c.answer != 0)
            boxes_.Answer(c.answer);
        // Made anew for each case, so Closed starts at 0 and the timer ends with the case.
        TConsoleUser user;
        EXPECT_EQ(frame.DoPreCheck(frame.GetPreCheckXmlBean()), c.passes);
        EXPECT_EQ(boxes_.Shown.size(), c.answer != 0 ? 1u : 0u);
        if (c.answer != 0) {
            EXPECT_EQ(boxes_.Shown[0].Caption, "申报检查");
            EXPECT_EQ(boxes_.Shown[0].Text, "本期收入较上期下降超过50%，是否继续？");
        }
        const std::string info = VSCU->Console->Info();
        EXPECT_EQ(info.substr(0, info.find('\n')), "申报检查服务初始化成功");
        EXPECT_NE(info.find("正在进行申报检查..."), std::string::npos);
        // Takes the text after the last line feed. If there is none, rfind gives npos, npos + 1
        // wraps to 0, and the whole text is compared.
        EXPECT_EQ(info.substr(info.rfind('\n') + 1), c.lastLine) << info;
        // For an empty reason find returns 0, so cases without one pass this line trivially.
        EXPECT_NE(info.find(c.reason), std::string::npos) << info;
        EXPECT_EQ(user.Closed, c.passes ? 0 : 1) << "a passed check closes the console itself";
    }

    // The request: its handler, the account's login and the form's request text.
    const auto request = RequestBean(server.Requests().back());
    // The last recorded request belongs to the "no service" case. The server records a request
    // even when it answers 404, and the request does not depend on the reply.
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->Service->Handler, "Vexa.FormCheckDataService");
    EXPECT_EQ(request->Service->Action, "");
    EXPECT_EQ(request->User->LoginName, "nsr001");
    EXPECT_EQ(request->User->Password, "S3cret");
    EXPECT_EQ(request->User->UserType, "2");
    // Looks in the raw body, where the bean's tags are still escaped within the envelope. The
    // form's request text is carried as Base64 inside the request element.
    EXPECT_NE(server.Requests().back().Body.find(
                  "&lt;request&gt;" + OSBase64Encode("<nsrsbh>91110105MA01ABCD2X</nsrsbh>")),
              std::string::npos);
}

TEST_F(FrameSubmit, AFailedPreSubmissionCheckEndsTheFilingBeforeTheFilingWindow) {
    // Adds the fifth flag, which makes FormSubmit run the pre-submission check. It is set before
    // the form is opened.
    SetFlags("SAMPLE_A", "0001100000");
    TVexaEditFrame& frame = Filing(
        [](sheet::TWorkbook& book) { AddFormProperty(book, "FORM.SUBMITINVALIDDATA", "1"); });
    server.Serve(CorePath, THttpReply::WithStatus(404));
    // Yes takes the filing past the question that the value "1" allows, so that it gets as far as
    // the pre-submission check.
    boxes_.Answer(IDYES);
    TConsoleUser user;
    EXPECT_FALSE(frame.FormSubmit());
    EXPECT_EQ(user.Closed, 1);
    EXPECT_EQ(user.Lines.back(), "申报检查不通过！");
    // The one core request is the pre-submission check itself; a result check would have made it
    // two. No query request means that the bureau's page was not asked for.
    EXPECT_EQ(server.RequestCount(CorePath), 1);
    EXPECT_EQ(server.RequestCount(OnlineTaxQueryPath), 0);
    EXPECT_TRUE(frame.Editable);
}

TEST_F(FrameSubmit, AConfirmedResultStoresTheReceiptAndTheNextLoadIsReadOnly) {
    TVexaEditFrame& frame = Filing(WithDeclareNumber);
    // Copied so that the database query and the reopening below do not depend on the first frame.
    const int formID = frame.FormID;
    server.Serve(CorePath, BeanReply("0", "", "<declareNO>440300202406000123</declareNO>"));
    TConsoleUser user;
    EXPECT_TRUE(frame.DoCheckSubmitResult(frame.GetCheckSubmitXmlBean()));
    EXPECT_EQ(user.Lines.back(), "申报表号：440300202406000123");
    // Searched for rather than taken as the last line, because the receipt number follows it.
    EXPECT_NE(std::find(user.Lines.begin(), user.Lines.end(), "本次申报成功！"), user.Lines.end());
    EXPECT_FALSE(frame.Editable);
    // The receipt was written into the form, yet no unsaved change remains: it went to storage
    // along with the result check.
    EXPECT_FALSE(frame.IsModified());
    EXPECT_TRUE(frame.ssMainBook.Book().ReadOnly());
    EXPECT_EQ(frame.Template->GetBPValue("TAX.QYSDSND.DECLARENO"), "440300202406000123");
    // The receipt is kept twice, as the form's business property and in the SBBH column of its
    // row.
    EXPECT_EQ(Sqlite("SELECT SBBH FROM Form WHERE ID = " + std::to_string(formID)),
              "440300202406000123");
    const auto request = RequestBean(server.Requests().at(0));
    EXPECT_EQ(request->Service->Handler, "Vexa.FormData");
    EXPECT_EQ(request->Service->Action, "checkFormDataIsDoned");
    EXPECT_EQ(request->Request->GetSimpleProperty("formGUID"), frame.FormMD->GUID);

    // Opening by ID reads the stored form, so the read-only state must come from what was saved
    // and not from the first frame's memory.
    TVexaEditFrame& again = Open(formID);
    EXPECT_FALSE(again.Editable);
    EXPECT_EQ(again.Template->GetBPValue("TAX.QYSDSND.DECLARENO"), "440300202406000123");
}

TEST_F(FrameSubmit, WithoutAConfirmationTheFormStaysEditableAndNothingIsStored) {
    struct TCase {
        const char* name;
        THttpReply reply;
        // Tells the two failures apart: vsSubmitFailure when the service answered without
        // confirming, vsCheckSubmitFailure when there was no usable answer.
        TVexaServiceStatus status;
        const char* reason;
    };
    // The first case shows that reply code 0 alone is not a confirmation: a declaration number
    // made of a blank counts as none.
    const TCase cases[] = {
        {"no declaration number", BeanReply("0", "", "<declareNO> </declareNO>"), vsSubmitFailure,
         "本次申报失败！"},
        {"refused", BeanReply("1", "未找到申报记录"), vsSubmitFailure, "未找到申报记录"},
        {"no reply", THttpReply::WithStatus(404), vsCheckSubmitFailure, "系统出现未知错误，请重试"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TVexaEditFrame& frame = Filing(WithDeclareNumber);
        server.Serve(CorePath, c.reply);
        TConsoleUser user;
        EXPECT_FALSE(frame.DoCheckSubmitResult(frame.GetCheckSubmitXmlBean()));
        EXPECT_EQ(VSCU->GetStatus(), c.status);
        EXPECT_NE(VSCU->Console->Info().find(c.reason), std::string::npos) << VSCU->Console->Info();
        EXPECT_TRUE(frame.Editable);
        EXPECT_EQ(frame.Template->GetBPValue("TAX.QYSDSND.DECLARENO"), "");
        // IFNULL maps a missing value to an empty text, so a column that is NULL and one that is
        // empty both pass.
        EXPECT_EQ(
            Sqlite("SELECT IFNULL(SBBH, '') FROM Form WHERE ID = " + std::to_string(frame.FormID)),
            "");
    }
}

TEST_F(FrameSubmit, AStalledRequestIsCancelledInTheConsole) {
    TVexaEditFrame& frame = Filing();
    // The delayed reply would be a confirmation, so the false result below can only come from the
    // cancelling.
    THttpReply stalled = BeanReply("0", "", "<declareNO>1</declareNO>");
    stalled.Delay = std::chrono::seconds(30);
    server.Serve(CorePath, stalled);
    // Given the server, the user clicks close while the request is busy, once the server has
    // counted it.
    TConsoleUser user(&server);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(frame.DoCheckSubmitResult(frame.GetCheckSubmitXmlBean()));
    // Below both the reply's 30 seconds and the 4 second timeout, so neither of them can be what
    // ended the call.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(VSCU->GetStatus(), vsCheckSubmitFailure);
    EXPECT_EQ(user.Lines.back(), "申报结果检查失败！");
    // The cancel notice stands directly before the closing failure line.
    EXPECT_EQ(user.Lines[user.Lines.size() - 2], "本次请求已取消。");
    // The cancelled call must not leave its invoker on the frame.
    EXPECT_EQ(frame.Invoker, nullptr);
    EXPECT_TRUE(frame.Editable);
}

// Two routes are covered: DoSubmit to the data service, refused and then accepted, and
// DoCommonSubmit, which sends the whole form as a package to the core service.
TEST_F(FrameSubmit, TheDataServiceAndThePackageSubmissionsForEditions) {
    TVexaEditFrame& frame = Filing(
        [](sheet::TWorkbook& book) { AddFormProperty(book, "SidPath", "ETax.SB.QYSDS.JB"); });
    VexaSystemConfig->SetVexaServiceURLData(server.Url(""));
    const auto receipt = [](const std::string& Code) {
        return THttpReply::Soap("<ns1:submitFormDataResponse xmlns:ns1=\"urn:x\">"
                                "<submitFormDataReturn><errCode>" +
                                Code +
                                "</errCode><errMsg>已受理</errMsg>"
                                "</submitFormDataReturn></ns1:submitFormDataResponse>");
    };
    // Builds a new object per call because DoSubmit takes ownership. localID ties the data to the
    // opened form, and the three bytes are an arbitrary file content.
    const auto data = [&frame] {
        auto form = std::make_unique<FormData>();
        form->localID = frame.FormID;
        form->fileContent = {1, 2, 3};
        return form;
    };
    server.Serve("/services/VexaDataServiceEntry", receipt("E07"));
    TConsoleUser user;
    EXPECT_FALSE(frame.DoSubmit(data()));
    EXPECT_EQ(user.Lines.back(), "请求处理失败。");
    EXPECT_NE(VSCU->Console->Info().find("结果代码：E07；结果信息：已受理。"), std::string::npos);
    EXPECT_TRUE(frame.Editable);
    // The first request of this test, copied for the searches below; it shows the form's SidPath
    // property passed along as a name and value pair.
    const std::string body = server.Requests().at(0).Body;
    EXPECT_NE(body.find("<name xsi:type=\"xsd:string\">SidPath</name><value "
                        "xsi:type=\"xsd:string\">ETax.SB.QYSDS.JB</value>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find(">nsbm</name><value xsi:type=\"xsd:string\">nsr001<"), std::string::npos);
    EXPECT_NE(body.find(">SignedFormData<"), std::string::npos);
    // A refusal is still an answer, so ResponseID is set although the form stays editable.
    EXPECT_NE(frame.ResponseID, 0);

    // Serving the same path again replaces the earlier reply, so the same submission now meets
    // error code 0.
    server.Serve("/services/VexaDataServiceEntry", receipt("0"));
    EXPECT_TRUE(frame.DoSubmit(data()));
    ASSERT_NE(frame.SubmitResponse, nullptr);
    EXPECT_EQ(frame.SubmitResponse->errMsg, "已受理");
    EXPECT_FALSE(frame.Editable);

    // The package submission: its group in the service's order, the package as Base64.
    TVexaEditFrame& other = Filing();
    server.Serve(CorePath, BeanReply("0", ""));
    EXPECT_TRUE(other.DoCommonSubmit(other.GetCommonSubmitXmlBean(true)));
    EXPECT_EQ(RequestBean(server.Requests().back())->Service->Handler,
              "Vexa.FormSubmitDataService");
    pugi::xml_document bean;
    // The request text is parsed directly here, since the order of the properties is under test.
    ASSERT_TRUE(bean.load_string(RequestXml(server.Requests().back()).c_str()));
    std::string names;
    // Collects the names in document order, each followed by a blank, which is why the expected
    // text ends with one.
    for (const pugi::xpath_node field : bean.select_nodes("//item[@name='FormData']/prop"))
        names += std::string(field.node().attribute("name").value()) + " ";
    EXPECT_EQ(names, "formGUID pID bizDateBegin bizDateEnd versionNumber buildNumber fileName "
                     "formType modifiedDate fileContent pzzlDm ");
    const std::string package =
        bean.select_node("//prop[@name='fileContent']").node().child_value();
    // Compares the package with a freshly made stream of the same form, so producing that stream
    // twice must give equal bytes.
    EXPECT_EQ(OSBase64Decode(package), other.VFDStream(true, true, -1));
    EXPECT_EQ(bean.select_node("//prop[@name='pID']").node().child_value(),
              std::string("91110105MA01ABCD2X"));
    server.Serve(CorePath, BeanReply("3", "数据格式错误"));
    EXPECT_FALSE(other.DoCommonSubmit(other.GetCommonSubmitXmlBean(false)));
    // The configuration is global and outlives this test, so the loopback address is taken out
    // again.
    VexaSystemConfig->SetVexaServiceURLData("");
}

// UseConsole chooses what the user sees meanwhile. The progress window goes away by itself,
// whereas the console waits for the user; a Fault brings up the console even when the progress
// window was chosen.
TEST_F(FrameSubmit, TheCustomServiceSubmissionBehindTheProgressWindowOrTheConsole) {
    TVexaEditFrame& frame = Filing();
    VexaSystemConfig->SetVexaServiceURLData(server.Url(""));
    const auto result = [](const std::string& Code) {
        return THttpReply::Soap("<ns1:callServiceResponse xmlns:ns1=\"urn:x\"><callServiceReturn>"
                                "<errCode>" +
                                Code +
                                "</errCode><content>AQI=</content></callServiceReturn>"
                                "</ns1:callServiceResponse>");
    };
    const auto entity = [] {
        auto request = std::make_unique<CustomEntity>();
        request->content = {7};
        return request;
    };
    struct TCase {
        const char* name;
        THttpReply reply;
        bool console;
        bool success;
        int consoles; // times the user closes the console
    };
    // Error codes "0" and "" both count as success, while "E1" fails without showing the console.
    const TCase cases[] = {
        {"accepted, progress window", result("0"), false, true, 0},
        {"an error code", result("E1"), false, false, 0},
        {"a Fault: the console says so", THttpReply::SoapFault("soapenv:Server", "拒绝"), false,
         false, 1},
        {"accepted, console", result(""), true, true, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve("/services/VexaCustomServiceEntry", c.reply);
        frame.UseConsole = c.console;
        TConsoleUser user;
        EXPECT_EQ(frame.DoCustomSubmit("ETax.SB.QYSDS", entity()), c.success);
        EXPECT_EQ(user.Closed, c.consoles);
        // A result object exists whenever a regular reply came, even one with an error code such
        // as "E1". The Fault leaves it null.
        EXPECT_EQ(frame.CustomResult != nullptr, c.reply.Status == 200);
        // The window may not have been created at all, hence the test of the pointer first.
        EXPECT_FALSE(ShowProgressForm && ShowProgressForm->isVisible());
    }
    EXPECT_NE(VSCU->Console->Info().find("请求已成功处理。"), std::string::npos);
    EXPECT_NE(server.Requests().back().Body.find(">ETax.SB.QYSDS</sid>"), std::string::npos);
    VexaSystemConfig->SetVexaServiceURLData("");
}

TEST_F(FrameSubmit, TheLoginObjectIsEscapedAndEncodedUnderTheKeySetting) {
    // The password holds all five characters that XML reserves and the login name an ampersand, so
    // one missing escape changes the expected text.
    VexaAccountHelper->UpdateAccount(accountID_, "北京华信会计服务有限公司", "91110105MA01ABCD2X",
                                     "p<&>'\"", "nsr&001", "0");
    const std::string expected =
        "<LoginVO voclass=\"gov.kwlt.wssw.wssb.vexa.vos.LoginVO\"><nsbm>nsr&amp;001</nsbm>"
        "<password>p&lt;&amp;&gt;&apos;&quot;</password><userType>2</userType><dn></dn>"
        "<urlId>10&amp;x</urlId></LoginVO>";
    // The parameter is decoded and compared as text. This first round relies on the built-in key;
    // the second shows that a value under TAX.ONLINETAXKEY takes its place.
    EXPECT_EQ(OSDesDecode("30958164", OnlineTaxParam(accountID_, "10&x")), expected);
    VexaSystemConfig->SetGlobalValue("TAX.ONLINETAXKEY", "12345678");
    EXPECT_EQ(OSDesDecode("12345678", OnlineTaxParam(accountID_, "10&x")), expected);
}

// The page loads alike in all cases, so the core service's reply to the result check alone decides
// the outcome. The default flags leave out the pre-submission check, which would otherwise use up
// the same reply.
TEST_F(FrameSubmit, FormSubmitIsTrueOnlyWhenTheResultCheckConfirmsTheFiling) {
    server.Serve(OnlineTaxQueryPath, THttpReply::Page("<html><body>查询完成</body></html>"));
    struct TCase {
        const char* name;
        THttpReply reply;
        bool filed;
    };
    const TCase cases[] = {
        {"no reply", THttpReply::WithStatus(404), false},
        {"refused", BeanReply("1", "未找到申报记录"), false},
        {"confirmed", BeanReply("0", "", "<declareNO>440300202406000124</declareNO>"), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TVexaEditFrame& frame = Filing([](sheet::TWorkbook& book) {
            WithDeclareNumber(book);
            AddFormProperty(book, "FORM.SUBMITINVALIDDATA", "1");
        });
        server.Serve(CorePath, c.reply);
        boxes_.Answer(IDYES); // file although the form was not checked
        // Both users must be in place before FormSubmit, which opens the filing window and then
        // the console and returns after both were closed.
        TFilingUser filing;
        TConsoleUser user;
        EXPECT_EQ(frame.FormSubmit(), c.filed);
        EXPECT_EQ(filing.Windows, 1);
        EXPECT_EQ(user.Closed, 1);
        // Filing and locking go together: the form remains editable in exactly the cases where
        // FormSubmit returns false.
        EXPECT_EQ(frame.Editable, !c.filed);
        EXPECT_EQ(
            Sqlite("SELECT IFNULL(SBBH, '') FROM Form WHERE ID = " + std::to_string(frame.FormID)),
            c.filed ? "440300202406000124" : "");
    }
}

TEST_F(FrameSubmit, TheWholeRoadFromTheEditorWindowThroughTheFilingWindow) {
    UseClientSkin();
    server.Serve(OnlineTaxQueryPath,
                 THttpReply::Page("<html><head><title>发票查验</title></head><body>"
                                  "<h3>澜川省地方税务局 网上办税服务厅</h3>"
                                  "<p>发票查验结果：该发票为真票。</p><table border=\"1\">"
                                  "<tr><td>发票代码</td><td>144031900111</td></tr>"
                                  "<tr><td>开票日期</td><td>2024-06-15</td></tr>"
                                  "<tr><td>销售方名称</td><td>北京华信会计服务有限公司</td></tr>"
                                  "</table></body></html>"));
    server.Serve(CorePath, THttpReply::WithStatus(404));
    // The sample's rules find problems; the form type lets it be filed all the same.
    const int formID = NewQuarterForm([](sheet::TWorkbook& book) {
        WithDeclareNumber(book);
        AddFormProperty(book, "FORM.SUBMITINVALIDDATA", "1");
    });
    TVexaEditForm window;
    // The window is passed as the parent, so there is no delete here. The frame and the form ID
    // are handed over before ShowForm, the service address after it.
    TVexaEditFrame* frame = new TVexaEditFrame(&window);
    window.SetFrame(frame);
    window.FormID = formID;
    window.resize(1000, 700);
    window.ShowForm();
    frame->ServiceURL = server.Url("");
    EXPECT_TRUE(window.actFormSubmit->isEnabled());
    EXPECT_TRUE(window.actImportXMLData->isEnabled());

    // The user closes the filing window once the bureau's page is there.
    TFilingUser filing([](TSubmitPopupBrowserForm& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("联网申报"));
        EXPECT_EQ(window.size(), QSize(811, 509));
        // The page's pixels reach the window a moment after the load.
        testsupport::WaitUntil([] { return false; }, 300);
        SaveScreen(window, "TSubmitPopupBrowserForm");
    });
    TConsoleUser user;

    // The confirmation, then no confirmed result: nothing filed.
    user.Screen = "TVSCUConsoleForm_submitFailed";
    // Two answers for one run: the first for the confirmation, the second for the question about
    // validation problems. The third box shows the page's text.
    boxes_.Answer(IDYES);
    boxes_.Answer(IDYES);
    window.actFormSubmit->trigger();
    ASSERT_EQ(boxes_.Shown.size(), 3u);
    EXPECT_EQ(boxes_.Shown[0].Text, "您确定对该报表进行联网申报吗？");
    EXPECT_EQ(boxes_.Shown[0].Caption, "报表提交");
    EXPECT_NE(boxes_.Shown[2].Text.find("发票查验结果：该发票为真票。"), std::string::npos)
        << "the page's text";
    EXPECT_EQ(filing.Windows, 1);
    EXPECT_EQ(VSCU->GetStatus(), vsCheckSubmitFailure);
    EXPECT_TRUE(frame->Editable);
    EXPECT_TRUE(window.actFormSubmit->isEnabled());
    // The blanking finishes after the command has returned, so the address is awaited instead of
    // compared at once.
    EXPECT_TRUE(testsupport::WaitUntil([] {
        return SubmitPopupBrowserForm()->SubmitFrame->wbMain->Url() ==
               QUrl(QStringLiteral("about:blank"));
    })) << "the window went blank";
    // Being the first request recorded, the bureau's query went out before any call to the core
    // service.
    const test::THttpRequest query = server.Requests().at(0);
    EXPECT_EQ(query.Method, "POST");
    EXPECT_EQ(query.Target, OnlineTaxQueryPath);
    const std::string xml = OnlineTaxQueryXml();
    // The field requestXml is sent twice. The second value is already URL-encoded before form
    // encoding, so its percent signs are escaped again: "<" becomes "%3C" and then "%253C".
    EXPECT_EQ(query.Body, "sid=ETax.WS.IsZzszyfp.Fpcy&requestXml=" + HttpFormEncode(xml) +
                              "&requestXml=" + HttpFormEncode(UrlEncodeKeepingPlus(xml)));
    EXPECT_EQ(UrlEncodeKeepingPlus(xml),
              "%3C%3Fxml+version%3D%221.0%22+encoding%3D%22utf-8%22+standalone%3D%22yes%22%3F%3E"
              "%3CtaxML%3E%3Cfpdm%3E144031900111%3C%2Ffpdm%3E%3C%2FtaxML%3E");

    // Confirmed: the receipt, and the command is off.
    server.Serve(CorePath, BeanReply("0", "", "<declareNO>440300202406000123</declareNO>"));
    // The same user closes this second console too; Screen was emptied by the first picture and
    // needs a new name.
    user.Screen = "TVSCUConsoleForm_receipt";
    boxes_.Answer(IDYES);
    boxes_.Answer(IDYES);
    window.actFormSubmit->trigger();
    EXPECT_EQ(user.Lines.back(), "申报表号：440300202406000123");
    EXPECT_FALSE(frame->Editable);
    EXPECT_FALSE(window.actFormSubmit->isEnabled());
    EXPECT_FALSE(window.actImportXMLData->isEnabled()) << "a filed form takes no import";
    EXPECT_EQ(Sqlite("SELECT SBBH FROM Form WHERE ID = " + std::to_string(formID)),
              "440300202406000123");

    // A form type without online filing is refused after the confirmation.
    SetFlags("SAMPLE_A", "0000000000");
    // The frame still holds the form type it loaded earlier, so the changed flags have to be
    // fetched again.
    frame->FormType = VexaFormHelper->QueryFormType("SAMPLE_A");
    boxes_.Shown.clear();
    boxes_.Answer(IDYES);
    // The filed form switched the command off, and triggering a disabled action does nothing in
    // Qt. It is enabled by hand to reach the refusal.
    window.actFormSubmit->setEnabled(true);
    window.actFormSubmit->trigger();
    ASSERT_EQ(boxes_.Shown.size(), 2u);
    EXPECT_EQ(boxes_.Shown[1].Text, "该报表不支持联网申报！");
    window.close();
    // The taxpayer's password travelled in every request but never reached the event log.
    std::ifstream log(QCoreApplication::applicationDirPath().toStdString() + "/VexaLog.txt");
    const std::string events((std::istreambuf_iterator<char>(log)), {});
    // Shows that the log was found and read. Without it the next line would also pass on a missing
    // or empty file.
    EXPECT_NE(events.find("begin FormSubmit"), std::string::npos);
    EXPECT_EQ(events.find("S3cret"), std::string::npos);
}

TEST_F(FrameSubmit, TheConfirmationAsTheUserSeesIt) {
    UseClientSkin();
    TVexaEditForm window;
    TVexaEditFrame* frame = new TVexaEditFrame(&window);
    window.SetFrame(frame);
    window.FormID = NewQuarterForm();
    window.resize(1000, 700);
    window.ShowForm();
    // Removes the recording presenter so that a real message box opens. The previous one is
    // returned and kept, to be put back after the command.
    TMessageBoxPresenter* recorder = SetMessageBoxPresenter(nullptr);
    // Armed before the trigger, because the modal box holds up the test body; the lambda then runs
    // from the box's own event loop.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("您确定对该报表进行联网申报吗？"));
        SaveScreen(*box, "TVexaEditForm_submit");
        // No ends the command at the confirmation, so the server must have seen nothing.
        box->button(QMessageBox::No)->click();
    });
    window.actFormSubmit->trigger();
    SetMessageBoxPresenter(recorder);
    EXPECT_TRUE(server.Requests().empty());
    window.close();
}

} // namespace
