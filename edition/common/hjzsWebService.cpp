/*
 * Carries two exchanges between sheets of the open form and a SOAP service. Each command finds its
 * sheet, brings it to the front, builds a request from cells named by form properties and sends it
 * through CallService, which waits for a worker. The reply is then judged or parsed on the calling
 * side, and only the query writes back into the form and saves it. RunServiceCommand wraps both
 * exchanges, so helpers report trouble by throwing and leave the messages to it.
 */
#include "edition/common/hjzsWebService.h"

#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaBaseService.h"
#include "core/service/unitVexaThreadExecutor.h"
#include "core/utils/unitSystem_Log.h"
#include "core/xml/XUtils.h"
#include "edition/common/EditionMessages.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/DelimitedText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/soap/SoapErrors.h"

#include <atomic>
#include <exception>
#include <functional>

namespace vexa {

namespace {

constexpr const char* MessageCaption = "提示";

// The live value of a form property as a list split at Delimiter.
std::vector<std::string> PropertyList(const TVexaTemplate& Form, const char* Name, char Delimiter) {
    return rtl::SplitDelimitedText(Form.GetFpCurrentValue(Name), Delimiter);
}

// Item Index of a list; "" beyond its end.
std::string ItemOf(const std::vector<std::string>& List, std::size_t Index) {
    return Index < List.size() ? List[Index] : std::string();
}

// The shown text of a cell; "" for a cell outside the page.
std::string ShownText(const sheet::TSheet& Sheet, int Col, int Row) {
    return Col >= 0 && Row >= 0 ? Sheet.DisplayText(Col, Row) : std::string();
}

// A source value of the cross-check query: the shown text of the cell and of the cell to its
// right, escaped for XML; "" for an empty reference.
std::string SourceValue(const sheet::TSheet& Sheet, const std::string& Ref) {
    if (Ref.empty())
        return {};
    // The two texts are joined without a separator: a cell showing "12" beside one showing "34"
    // gives "1234".
    const TPoint cell = CellTextToPoint(Ref);
    return EncodeHtmlString(ShownText(Sheet, cell.X, cell.Y) +
                            ShownText(Sheet, cell.X + 1, cell.Y));
}

bool TryNumber(const std::string& Text, double& Value) {
    try {
        Value = rtl::StrToFloat(Text);
        return true;
    } catch (const rtl::EConvertError&) {
        return false;
    }
}

// Writes a value from the reply as data: a number as a number, any other text as text (never
// a formula), nothing as an empty cell.
void WriteValue(sheet::TSheet& Sheet, const TPoint& Cell, const std::string& Text) {
    double number = 0;
    if (Text.empty())
        Sheet.ClearContents(Cell.X, Cell.Y);
    else if (TryNumber(Text, number))
        Sheet.SetNumber(Cell.X, Cell.Y, number);
    else
        Sheet.SetString(Cell.X, Cell.Y, Text);
}

// First skips leading entries that are not cells; the loss list passes 1 because its entry 0 is
// the start year.
std::vector<TPoint> CellsOf(const std::vector<std::string>& Refs, std::size_t First) {
    std::vector<TPoint> cells;
    for (std::size_t i = First; i < Refs.size(); ++i)
        cells.push_back(CellTextToPoint(Refs[i]));
    return cells;
}

// The first year of the loss cells: a year, or a cell that shows one.
int StartYear(const sheet::TSheet& Sheet, const std::string& Text) {
    // Plain digits win over a cell reference: "2018" is taken as the year itself, while "B2" is
    // looked up and its shown text must be a year. Anything else throws, which WriteSbxxData
    // relies on to stop before its first write.
    int year = 0;
    if (rtl::TryDecimalToInt(Text, year))
        return year;
    const TPoint cell = CellTextToPoint(Text);
    if (rtl::TryDecimalToInt(rtl::Trim(ShownText(Sheet, cell.X, cell.Y)), year))
        return year;
    throw TVexaException("对碰数据的起始年度不是年份：" + Text);
}

std::map<int, std::string> LossesOf(const std::vector<std::string>& Elements) {
    std::map<int, std::string> losses;
    for (std::size_t i = 1; i < Elements.size(); ++i) {
        const std::size_t at = Elements[i].find('@');
        int year = 0;
        if (at != std::string::npos &&
            rtl::TryDecimalToInt(rtl::Trim(Elements[i].substr(0, at)), year))
            losses.emplace(year, Elements[i].substr(at + 1)); // the first of a year counts
    }
    return losses;
}

// Calls an operation of the service at SYSTEM.NBREMOTEADDRESS on a worker while the progress
// window shows; its cancel button ends the exchange. What the call raised is raised here.
std::string CallService(std::string (hjzsWebServicePortType::*Operation)(const std::string&),
                        const std::string& Request) {
    // The false means the configured value is the service's own address, not a WSDL location. An
    // empty setting falls back to the default endpoint.
    const std::shared_ptr<hjzsWebServicePortType> service = GethjzsWebServicePortType(
        false, VexaSystemConfig->GetValueByCatName("SYSTEM", "NBREMOTEADDRESS"));
    // Atomic because the cancel handler sets it while the exchange on the worker may be reading
    // it. The transport keeps a pointer to this local, so the flag has to outlive the call.
    std::atomic<bool> stop{false};
    service->RIO().Stop = &stop;
    std::string reply;
    std::exception_ptr failure;
    TVexaCommonThreadExecutor executor;
    // The lambda holds this function's locals by reference, so it depends on Execute returning
    // only after the worker is done. Exceptions are caught here and carried over in failure, to be
    // raised again on the calling side.
    executor.Method = [&](TObject*) {
        try {
            reply = ((*service).*Operation)(Request);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    executor.OnCancel = [&stop] { stop = true; };
    executor.Execute();
    if (failure)
        std::rethrow_exception(failure);
    return reply;
}

// Runs a command's exchange and shows what went wrong; a request the user cancelled ends
// without a word.
void RunServiceCommand(const std::function<void()>& Command) {
    try {
        Command();
    } catch (const soap::ESOAPHTTPException& e) {
        // A cancelled exchange arrives as a transport failure too, so it is sorted out before
        // anything is logged or shown.
        if (e.Failure == soap::THttpFailure::Cancelled)
            return;
        LogInfo(std::string("补充资料服务连接失败：") + e.what());
        ShowEditionMessage("网络连接失败，请检查网络设置或稍候再试", MessageCaption, MB_ICONERROR);
    } catch (const std::exception& e) {
        LogInfo(std::string("补充资料服务调用出错：") + e.what());
        ShowEditionMessage("系统出现未知错误，请重试", MessageCaption, MB_ICONERROR);
    }
}

} // namespace

const soap::TInterfaceInfo& hjzsWebServicePortType::Info() {
    // Built once on first use and shared by both operations; C++ makes this initialization
    // thread-safe.
    static const soap::TInterfaceInfo info = [] {
        soap::TInterfaceInfo described{"hjzsWebServicePortType", "http://service.hjzs.etax"};
        described.Style = soap::TSoapStyle::Document;
        return described;
    }();
    return info;
}

std::string hjzsWebServicePortType::saveBczl(const std::string& in0) {
    return RIO().Call<std::string>(Info(), "saveBczl", {soap::Arg("in0", in0)});
}

std::string hjzsWebServicePortType::findSbxx(const std::string& in0) {
    return RIO().Call<std::string>(Info(), "findSbxx", {soap::Arg("in0", in0)});
}

std::shared_ptr<hjzsWebServicePortType>
GethjzsWebServicePortType(bool UseWSDL, const std::string& Addr,
                          std::shared_ptr<soap::THTTPRIO> HTTPRIO) {
    // An explicit address is used exactly as given; "?wsdl" is appended only to the default
    // endpoint.
    const std::string address =
        !Addr.empty() ? Addr : std::string(DefaultHjzsWebServiceURL) + (UseWSDL ? "?wsdl" : "");
    std::shared_ptr<soap::THTTPRIO> transport = PrepareServiceTransport(std::move(HTTPRIO));
    // The address is set before the transport is moved into the port object, after which this
    // function no longer holds it.
    SetServiceAddress(*transport, address, UseWSDL, "hjzsWebService", "hjzsWebServiceHttpPort");
    return std::make_shared<hjzsWebServicePortType>(std::move(transport));
}

std::string SaveBczlRequest(TVexaTemplate& Form) {
    const sheet::TSheet& sheet = Form.Book().GetSheet(Form.GetPageIndexByName(BczlSheetCaption));
    // The property names the lower of two cells. With C5 the request carries the text of C4
    // followed directly by that of C5; a row above the sheet contributes nothing.
    const TPoint cell = CellTextToPoint(Form.GetFpCurrentValue("FORM.SAVEBCZL"));
    return "<bczl>" +
           EncodeHtmlString(ShownText(sheet, cell.X, cell.Y - 1) +
                            ShownText(sheet, cell.X, cell.Y)) +
           "</bczl>";
}

// This is a plain text search, not XML parsing: the element must appear exactly in this spelling,
// so blanks inside it or a namespace prefix count as failure.
bool SaveBczlSucceeded(const std::string& Reply) {
    return Reply.find("<replyCode>0</replyCode>") != std::string::npos;
}

std::string FindSbxxRequest(TVexaTemplate& Form) {
    const sheet::TSheet& sheet = Form.Book().GetSheet(Form.GetPageIndexByName(DpsjSheetCaption));
    // The property's order differs from the query's. "B1,B2,B3|B4|B5" puts B3, B4 and B5 into the
    // three XSES elements in that order, B2 into SB_NDSDS_2008 and B1 into SB_NDSDS_KMBKSE.
    // Missing entries become empty elements.
    const std::vector<std::string> sources = PropertyList(Form, "FORM.DPSJSH", ',');
    const std::vector<std::string> vat = rtl::SplitDelimitedText(ItemOf(sources, 2), '|');
    return rtl::Format(
        "<items><item name='XSES'><SB_ZZS_XGMNSR_2005>%s</SB_ZZS_XGMNSR_2005><SB_ZZS_XGMNSR>%s"
        "</SB_ZZS_XGMNSR><SB_ZZS_2003_YBNSR>%s</SB_ZZS_2003_YBNSR></item>"
        "<item name='SB_NDSDS_2008'>%s</item><item name='SB_NDSDS_KMBKSE'>%s</item></items>",
        {SourceValue(sheet, ItemOf(vat, 0)), SourceValue(sheet, ItemOf(vat, 1)),
         SourceValue(sheet, ItemOf(vat, 2)), SourceValue(sheet, ItemOf(sources, 1)),
         SourceValue(sheet, ItemOf(sources, 0))});
}

std::optional<TSbxxData> ReadSbxxReply(const std::string& Reply) {
    // For "0|XSES,100,,50|SB_NDSDS_2008,7,8" item 0 is skipped, VatSales becomes 150 and LastYear
    // holds "7" and "8". If a record name occurs twice, the later one replaces the earlier.
    const std::vector<std::string> items = rtl::SplitDelimitedText(Reply, '|');
    TSbxxData data;
    bool known = false;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const std::vector<std::string> elements = rtl::SplitDelimitedText(items[i], ',');
        const std::string record = ItemOf(elements, 0);
        if (record == "XSES") {
            double sum = 0;
            for (std::size_t e = 1; e < elements.size(); ++e) {
                double number = 0;
                // Empty elements add nothing instead of failing the reply, so a bare "XSES" still
                // counts as a known record with the sum 0.
                if (elements[e].empty())
                    continue;
                if (!TryNumber(elements[e], number))
                    return std::nullopt;
                sum += number;
            }
            data.VatSales = sum;
        } else if (record == "SB_NDSDS_2008") {
            // The matched name proves that element 0 exists, so begin() + 1 is valid; a record
            // without figures gives an empty list, not an absent one.
            data.LastYear.emplace(elements.begin() + 1, elements.end());
        } else if (record == "SB_NDSDS_KMBKSE") {
            data.Losses = LossesOf(elements);
        } else {
            continue;
        }
        known = true;
    }
    if (!known)
        return std::nullopt;
    return data;
}

void WriteSbxxData(TVexaTemplate& Form, const TSbxxData& Data) {
    sheet::TSheet& sheet = Form.Book().GetSheet(Form.GetPageIndexByName(DpsjSheetCaption));
    // The targets of the records the reply holds, all read before anything is written.
    const std::vector<std::string> targets = PropertyList(Form, "FORM.DPSJWZ", ',');
    // Targets are resolved only for records that arrived. With "2018|C1|C2,D1|D2,E1" the losses of
    // 2018 and 2019 go to C1 and C2, last year's figures to D1 and D2, and the VAT total to E1.
    const std::vector<std::string> lossRefs =
        Data.Losses ? rtl::SplitDelimitedText(ItemOf(targets, 0), '|') : std::vector<std::string>();
    const std::vector<TPoint> lossCells = CellsOf(lossRefs, 1);
    // A loss cell exists only if the list has at least two entries, so lossRefs[0] is there
    // whenever it is read.
    const int firstYear = lossCells.empty() ? 0 : StartYear(sheet, lossRefs[0]);
    const std::vector<TPoint> lastYearCells =
        Data.LastYear ? CellsOf(rtl::SplitDelimitedText(ItemOf(targets, 1), '|'), 0)
                      : std::vector<TPoint>();
    const std::vector<TPoint> vatCells =
        Data.VatSales ? CellsOf({ItemOf(targets, 2)}, 0) : std::vector<TPoint>();

    if (Data.VatSales)
        WriteValue(sheet, vatCells[0], rtl::FloatToStr(*Data.VatSales));
    for (std::size_t i = 0; Data.LastYear && i < Data.LastYear->size() && i < lastYearCells.size();
         ++i)
        WriteValue(sheet, lastYearCells[i], (*Data.LastYear)[i]);
    // lossCells is filled only when Losses has a value, which makes the dereference valid. With
    // first year 2018, cell 2 looks up 2020; a year absent from the reply gets "0" and so replaces
    // an older amount.
    for (std::size_t i = 0; i < lossCells.size(); ++i) {
        const auto found = Data.Losses->find(firstYear + static_cast<int>(i));
        WriteValue(sheet, lossCells[i], found != Data.Losses->end() ? found->second : "0");
    }
    // Recalculation waits until every value is in place, so that formulas work on the complete
    // set.
    Form.Book().Recalculate();
    Form.SetIsModified(true);
}

void SaveBczlToServer(TCrossCheckHost& Host) {
    TVexaTemplate& form = Host.Form();
    // The index is tested here because SaveBczlRequest looks the same page up again without
    // testing it.
    const int sheet = form.GetPageIndexByName(BczlSheetCaption);
    if (sheet < 0)
        return;
    Host.ShowSheet(sheet);
    if (MessageBoxPresenter().Show(
            {MessageCaption, "是否确认提交补充资料？", MB_YESNO | MB_ICONQUESTION}) != IDYES)
        return;
    RunServiceCommand([&] {
        if (SaveBczlSucceeded(
                CallService(&hjzsWebServicePortType::saveBczl, SaveBczlRequest(form))))
            ShowEditionMessage("保存成功", MessageCaption, MB_ICONINFORMATION);
        else
            ShowEditionMessage("保存失败！", MessageCaption, MB_ICONERROR);
    });
}

void LoadDpDataFromSvr(TCrossCheckHost& Host) {
    TVexaTemplate& form = Host.Form();
    const int sheet = form.GetPageIndexByName(DpsjSheetCaption);
    if (sheet < 0)
        return;
    Host.ShowSheet(sheet);
    RunServiceCommand([&] {
        const std::optional<TSbxxData> data =
            ReadSbxxReply(CallService(&hjzsWebServicePortType::findSbxx, FindSbxxRequest(form)));
        if (!data) {
            ShowEditionMessage("查询失败！", MessageCaption, MB_ICONERROR);
            return;
        }
        // An exception while writing or saving skips the success message and ends in
        // RunServiceCommand's general error. An unusable reply has already returned above, with
        // the form unchanged.
        WriteSbxxData(form, *data);
        Host.SaveSilently();
        ShowEditionMessage("查询成功", MessageCaption, MB_ICONINFORMATION);
    });
}

} // namespace vexa
