// The regional bureau's web service for the annual income-tax return: the supplementary
// information of the form goes to the bureau (saveBczl), and the bureau's records come back as
// cross-check data (findSbxx): the taxpayer's VAT sales, last year's annual figures and the
// losses of earlier years. Also the two editor commands that use it, written against the small
// part of the editor window they need.
//
// Requests and replies are texts inside a document/literal SOAP call. Values from the form are
// escaped for XML; a reply is outside input: it is bounded by the service limits, and its data
// reaches the form only when the whole reply has been read and holds a known record.
#pragma once

#include "platform/soap/HTTPRIO.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexa {

class TVexaTemplate;

// The sheet of the supplementary information and the sheet of the cross-check data.
inline constexpr const char* BczlSheetCaption = "补充资料";
inline constexpr const char* DpsjSheetCaption = "对碰数据审核表";

class hjzsWebServicePortType : public soap::TInvokable {
public:
    using soap::TInvokable::TInvokable;
    // Document style, encoding "UTF-8", empty SOAP action.
    static const soap::TInterfaceInfo& Info();

    // The reply texts of the two requests.
    std::string saveBczl(const std::string& in0);
    std::string findSbxx(const std::string& in0);
};

// The bureau's endpoint, taken when no address is given.
inline constexpr const char* DefaultHjzsWebServiceURL =
    "http://hjzs.etax.example:7001/hjzsWebService/services/hjzsWebService";

// Binds the service over HTTPRIO (or a new transport with the service limits and proxy): with
// UseWSDL, Addr is the WSDL location of the port "hjzsWebServiceHttpPort" of the service
// "hjzsWebService"; else Addr is the service's address. An empty Addr takes the bureau's
// endpoint (its "?wsdl" with UseWSDL).
std::shared_ptr<hjzsWebServicePortType>
GethjzsWebServicePortType(bool UseWSDL = false, const std::string& Addr = {},
                          std::shared_ptr<soap::THTTPRIO> HTTPRIO = nullptr);

// ---- requests and replies ----

// "<bczl>" + the text of the cell above FORM.SAVEBCZL's cell and of that cell + "</bczl>".
std::string SaveBczlRequest(TVexaTemplate& Form);
// True when the reply holds "<replyCode>0</replyCode>".
bool SaveBczlSucceeded(const std::string& Reply);
// The findSbxx query from the source cells that FORM.DPSJSH names.
std::string FindSbxxRequest(TVexaTemplate& Form);

// What a findSbxx reply gives, record by record (a record the reply lacks stays empty).
struct TSbxxData {
    std::optional<double> VatSales;                   // "XSES": the sum of its numbers
    std::optional<std::vector<std::string>> LastYear; // "SB_NDSDS_2008": its elements
    std::optional<std::map<int, std::string>> Losses; // "SB_NDSDS_KMBKSE": year → amount
};
// The data of a reply: "|"-separated items after the first, each a comma list whose first
// element names its record. Nullopt when no item is a known record, or when a VAT-sales
// element is not a number.
std::optional<TSbxxData> ReadSbxxReply(const std::string& Reply);
// Writes the data into the target cells that FORM.DPSJWZ names: the VAT total, last year's
// figures as far as there are cells, and for each loss cell "0" or the amount of its year
// (counted up from the start year). Every target is checked before the first cell is written.
void WriteSbxxData(TVexaTemplate& Form, const TSbxxData& Data);

// ---- the editor commands ----

// What the two commands need of the editor window.
class TCrossCheckHost {
public:
    virtual ~TCrossCheckHost() = default;
    // The open form.
    virtual TVexaTemplate& Form() = 0;
    // Brings the page with that index to the front.
    virtual void ShowSheet(int Sheet) = 0;
    // Saves the form without a dialog or message.
    virtual void SaveSilently() = 0;
};

// Sends the supplementary information after the user confirmed it; nothing when the form has
// no page "补充资料".
void SaveBczlToServer(TCrossCheckHost& Host);
// Fetches the cross-check data into the form and saves it; nothing when the form has no page
// "对碰数据审核表".
void LoadDpDataFromSvr(TCrossCheckHost& Host);

} // namespace vexa
