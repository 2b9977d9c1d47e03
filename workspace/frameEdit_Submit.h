// Online filing of one form from the editor, in the steps the edit frame's submission members
// are made of: the XML-bean requests (pre-submission check, submission-result check, package
// submission), what their replies mean for the service console, the receipt stored with the
// form, the question whether a form may be filed at all, and the bureau's login object.
//
// A step is a success only when a reply says so: no reply, a reply code other than "0" or a
// result check without a declaration number leaves the form as it was.
#pragma once

#include "core/service/unitVexaBaseService.h"
#include "core/service/unitVexaCommonXmlBean.h"
#include "core/service/unitVexaThreadExecutor.h"
#include "core/service/unitVexaXMLBeanServiceInvoker.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace vexa {

struct TVexaFormMD;
class TVexaFormType;
class TVexaTemplate;

// The service handlers and the action of the requests.
inline constexpr const char* PreCheckHandler = "Vexa.FormCheckDataService";
inline constexpr const char* CheckSubmitHandler = "Vexa.FormData";
inline constexpr const char* CheckSubmitAction = "checkFormDataIsDoned";
inline constexpr const char* CommonSubmitHandler = "Vexa.FormSubmitDataService";

// The caption of the submission's messages.
inline constexpr const char* SubmitCaption = "报表申报";
// The console line of a request that came back without an answer.
inline constexpr const char* NoAnswerLine = "发生未知错误，确认网络连接是否正常，请稍后再试；";
// The console's separator between two requests of one submission.
inline constexpr const char* ConsoleSeparator = "-----------------------------------";

// The key of the bureau's login object: a setting (TAX.ONLINETAXKEY) of 8 ASCII digits.
inline constexpr const char* OnlineTaxKeySetting = "TAX.ONLINETAXKEY";
inline constexpr const char* DefaultOnlineTaxKey = "30958164";

// Whether a form may be filed: not after a successful filing ("该报表已经成功申报，不允许再次
// 申报！"); with problems from the last validation only when FORM.SUBMITINVALIDDATA
// (SubmitInvalidData) is "1" and the user goes on; without a validation (null) or with none
// found, yes. The messages go through the message-box presenter.
bool CanSubmitForm(bool Editable, const TStringList* Validations,
                   const std::string& SubmitInvalidData);

// A request of the handler for the account: head with the handler, an empty action and
// synchronize; the user part with the account's taxpayer login name, stored password and user
// type; then signed by the principal.
std::unique_ptr<TVexaCommonXmlBean> CreateSubmitXmlBean(const std::string& Handler, int AccountID);
// The property group "FormData" of the package submission, in the order the service reads
// it; Package is the Base64 text of the submission package, and its signature is added with
// certificate checking (SYSTEM.CHECKCA).
void AddFormDataGroup(TVexaCommonXmlBean& Bean, const TVexaFormMD& Form, const TVexaFormType& Type,
                      const std::string& TaxpayerID, const std::string& Package);

// A new invoker for one request: at ServiceURL (or, when empty, SYSTEM.VEXASERVICEURLTAX),
// encrypted with TAX.ENCRYPTPSW, without a result window, Completed as its completion.
std::unique_ptr<TVexaXMLBeanServiceInvoker> NewSubmitInvoker(const std::string& ServiceURL,
                                                             TNotifyEvent Completed);

// Shows the console for one request that was sent: the lines, then the busy statuses; waits
// until the completion (or HideConsole) ends it and returns the final status. Sent false (the
// request could not go out) ends at once with Failed. While busy the user may cancel: Drop
// then ends the request and the step ends with Failed.
TVexaServiceStatus RunConsoleStep(bool Sent, bool Clear, std::initializer_list<const char*> Lines,
                                  std::initializer_list<TVexaServiceStatus> Busy,
                                  TVexaServiceStatus Failed, const std::function<void()>& Drop);

// The completions: each sets the console's final status from the invoker's reply (Invoker
// null, or no reply: the step failed, with the invoker's reason as a line).
//
// Pre-submission check: resultCode "0" hides the console with vsSuccess; "2" asks its message
// (Yes: vsSuccess as "0"); any other code, a "No" or a failed request: vsCheckFailure with
// the message as a line.
void CompletePreCheck(const TVexaXMLBeanServiceInvoker* Invoker);
// Submission-result check: with reply code "0" and a declaration number, vsSubmitSuccess, the
// line "申报表号：<number>", the number in Form.SBBH of FormID and in the form's business
// property TAX.QYSDSND.DECLARENO; a reply without one vsSubmitFailure; no reply
// vsCheckSubmitFailure. True when the submission was confirmed.
bool CompleteCheckSubmit(const TVexaXMLBeanServiceInvoker* Invoker, int FormID,
                         TVexaTemplate& Template);
// Package submission: reply code "0" hides the console with vsSuccess; else vsFailure.
void CompleteCommonSubmit(const TVexaXMLBeanServiceInvoker* Invoker);

// The bureau's login object for the account, DES-encoded under the login-object key as Base64:
// taxpayer login name, password, user type, the signer's certificate (with certificate
// checking) and UrlId, each escaped for XML.
std::string OnlineTaxParam(int AccountID, const std::string& UrlId);

} // namespace vexa
