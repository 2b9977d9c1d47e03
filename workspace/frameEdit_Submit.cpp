/*
 * Submits a form to the tax service and settles the form's state from the replies. FormSubmit
 * checks eligibility, optionally runs a pre-check, then opens the modal submit browser;
 * CheckFormSubmit confirms the filing in the meantime. Bean requests share one Invoker:
 * SendXmlBean replaces it, RunConsoleStep waits in the console, and the completion leaves the
 * result in the status of VSCU, which the step reads once the console returns. DoSubmit and
 * DoCustomSubmit go through service threads instead but report through the same status.
 * AfterSubmit locks and saves a form once the result check or DoSubmit succeeds.
 */
#include "workspace/frameEdit_Submit.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaFormData.h"
#include "core/globals/unitVexaSystem.h"
#include "core/service/FormShowProgress.h"
#include "core/service/unitVSCU.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitSystem_Log.h"
#include "core/windows/unitVexaCommon.h"
#include "core/xml/XUtils.h"
#include "core/xml/XXmlDom.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "workspace/formSubmitPopupBrowser.h"
#include "workspace/frameEdit.h"
#include "workspace/frameSubmitBrowserPopup.h"
#include "workspace/unitVexaPrincipal.h"
#include "workspace/unitVexaTaxService.h"

#include <QCoreApplication>

#include <sstream>

namespace vexa {

namespace {

// The reply of the invoker's last call; null without one.
const TVexaCommonXmlBean* ReplyOf(const TVexaXMLBeanServiceInvoker* Invoker) {
    return Invoker != nullptr ? Invoker->GetResponseXmlBean() : nullptr;
}

// True for a reply whose code is exactly "0".
bool Accepted(const TVexaCommonXmlBean& Reply) {
    // A reply without a service part counts as refused, and so does a code such as "00".
    return Reply.Service != nullptr && Reply.Service->ReplyCode == "0";
}

// A missing response part reads as an empty value, so callers need just one test for "nothing
// returned".
std::string ResponseProperty(const TVexaCommonXmlBean& Reply, const std::string& Name) {
    return Reply.Response != nullptr ? Reply.Response->GetSimpleProperty(Name) : std::string();
}

void AddLine(const std::string& Text) {
    if (!rtl::Trim(Text).empty())
        VSCU->ConsoleAddInfo(Text);
}

// Runs a completion; what it raises ends its step with Failed and a line, instead of crossing
// the event loop with the console still busy.
void Guarded(const std::function<void()>& Completion, TVexaServiceStatus Failed) {
    // The status has to be set even on an exception, because the waiting step takes its result
    // from it after the console returns.
    try {
        Completion();
    } catch (const std::exception& e) {
        LogInfo(std::string("申报服务处理应答出错：") + e.what());
        VSCU->ConsoleAddInfo(e.what());
        VSCU->SetStatus(Failed);
    }
}

// Ends a step that failed: why (the reply's message, or the invoker's reason for having
// none), then its failure status.
void FailStep(const TVexaXMLBeanServiceInvoker* Invoker, TVexaServiceStatus Status) {
    // A reply whose message is blank adds no line at all; the invoker's own reason is used when
    // there is no reply or it lacks a service part.
    const TVexaCommonXmlBean* reply = ReplyOf(Invoker);
    if (reply != nullptr && reply->Service != nullptr)
        AddLine(reply->Service->ReplyMsg);
    else
        AddLine(Invoker != nullptr ? Invoker->GetServiceMessage() : NoAnswerLine);
    VSCU->SetStatus(Status);
}

// Ends a step that passed: the console closes by itself.
void PassStep() {
    VSCU->HideConsole();
    VSCU->SetStatus(vsSuccess);
}

} // namespace

// Decides in order: a form that is no longer editable is refused, an empty problem list passes,
// and otherwise SubmitInvalidData chooses between asking the user and refusing.
bool CanSubmitForm(bool Editable, const TStringList* Validations,
                   const std::string& SubmitInvalidData) {
    // AfterSubmit clears Editable, which is why a locked form is reported as already submitted.
    if (!Editable) {
        MessageBoxPresenter().Show(
            {SubmitCaption, "该报表已经成功申报，不允许再次申报！", MB_OK | MB_ICONERROR});
        return false;
    }
    // A null list is not the same as an empty one: it falls through and is handled like a form
    // with problems.
    if (Validations != nullptr && Validations->Count() == 0)
        return true;
    if (CellTextToBoolean(SubmitInvalidData))
        return MessageBoxPresenter().Show({SubmitCaption,
                                           "报表有审核问题，可能不能正常申报，建议您按照审核问题"
                                           "说明修改后再行申报。\r\n是否仍然继续申报？",
                                           MB_YESNO | MB_ICONWARNING}) == IDYES;
    MessageBoxPresenter().Show({SubmitCaption,
                                "报表有审核问题，不能进行申报。请按照审核问题说明修改后再行申报。",
                                MB_OK | MB_ICONERROR});
    return false;
}

// Builds the part that the requests have in common: handler, user and signature. Action is left
// empty for callers that need one to fill in.
std::unique_ptr<TVexaCommonXmlBean> CreateSubmitXmlBean(const std::string& Handler, int AccountID) {
    auto bean = std::make_unique<TVexaCommonXmlBean>(true);
    bean->Service->Handler = Handler;
    bean->Service->Action.clear();
    bean->Service->Synchronize = true;
    bean->User->LoginName = VexaAccountHelper->QueryAccountTaxPayerLoginName(AccountID);
    bean->User->Password = VexaAccountHelper->QueryAccountTaxPayerPWD(AccountID);
    bean->User->UserType = VexaAccountHelper->GetUserType(AccountID);
    // Signing comes after the user fields are filled, since it is handed the bean as it stands at
    // that moment.
    VexaPrincipal->SignUserInfo(*bean);
    return bean;
}

// The bean must already carry its user, because the optional signature is made under
// Bean.User->LoginName.
void AddFormDataGroup(TVexaCommonXmlBean& Bean, const TVexaFormMD& Form, const TVexaFormType& Type,
                      const std::string& TaxpayerID, const std::string& Package) {
    const std::pair<const char*, std::string> fields[] = {
        {"formGUID", Form.GUID},
        {"pID", TaxpayerID},
        {"bizDateBegin", rtl::DateToStr(Form.BizDateBegin)},
        {"bizDateEnd", rtl::DateToStr(Form.BizDateEnd)},
        {"versionNumber", Form.Version},
        {"buildNumber", Form.Build},
        {"fileName", Form.URL},
        {"formType", std::to_string(Type.ID)},
        {"modifiedDate", rtl::DateToStr(Form.ModifiedDate)},
        {"fileContent", Package},
    };
    for (const auto& [name, value] : fields)
        Bean.Request->AddProperty("FormData", name, value);
    // The signature covers Package exactly as it was added under fileContent; altering the text
    // between the two would make them disagree.
    if (VexaSystemConfig->CheckCA())
        Bean.Request->AddProperty("FormData", "signedFormXml",
                                  VexaPrincipal->SignText(Package, Bean.User->LoginName));
    Bean.Request->AddProperty("FormData", "pzzlDm", Type.PzzlDm);
}

// An empty ServiceURL falls back to the configured tax service address. The caller owns the
// invoker and has to keep it alive until Completed has run.
std::unique_ptr<TVexaXMLBeanServiceInvoker> NewSubmitInvoker(const std::string& ServiceURL,
                                                             TNotifyEvent Completed) {
    auto invoker = std::make_unique<TVexaXMLBeanServiceInvoker>();
    invoker->SetWebServicesURL(!ServiceURL.empty() ? ServiceURL
                                                   : VexaSystemConfig->VexaServiceURLTax());
    invoker->EncryptPsw = VexaSystemConfig->TaxEncryptPsw();
    invoker->IsShowResult = false;
    invoker->OnCompleted = std::move(Completed);
    return invoker;
}

// Waits for one request and returns the status it ended with. The request has gone out before this
// is called, so the completion is expected while ShowConsole runs; a status set earlier would be
// overwritten by the Busy ones.
TVexaServiceStatus RunConsoleStep(bool Sent, bool Clear, std::initializer_list<const char*> Lines,
                                  std::initializer_list<TVexaServiceStatus> Busy,
                                  TVexaServiceStatus Failed, const std::function<void()>& Drop) {
    VSCU->CreateConsole(nullptr, Clear);
    for (const char* line : Lines)
        VSCU->ConsoleAddInfo(line);
    // The statuses are set one after another and the last stays until the completion or a cancel
    // replaces it: the pre-check passes through vsSending and waits in vsPrechecking.
    for (const TVexaServiceStatus status : Busy)
        VSCU->SetStatus(status);
    if (Sent) {
        // Drop destroys the invoker first, then the failure is recorded. It is captured by
        // reference and valid just for this call, so the handler must not outlive it.
        VSCU->SetCancelHandler([&Drop, Failed] {
            Drop();
            VSCU->ConsoleAddInfo("本次请求已取消。");
            VSCU->SetStatus(Failed);
        });
    } else {
        // Nothing was sent, so no completion will come; the failure is recorded before the console
        // opens and the user still sees the reason there.
        VSCU->ConsoleAddInfo(NoAnswerLine);
        VSCU->SetStatus(Failed);
    }
    VSCU->ShowConsole();
    // Removes the handler before Drop goes out of scope.
    VSCU->SetCancelHandler({});
    return VSCU->GetStatus();
}

// Two codes matter: the reply code tells whether the service accepted the call, and resultCode
// gives the verdict of the check. "0" passes, "2" leaves the decision to the user, and anything
// else fails.
void CompletePreCheck(const TVexaXMLBeanServiceInvoker* Invoker) {
    const TVexaCommonXmlBean* reply = ReplyOf(Invoker);
    if (reply == nullptr || !Accepted(*reply))
        return FailStep(Invoker, vsCheckFailure);
    const std::string code = ResponseProperty(*reply, "resultCode");
    const std::string message = ResponseProperty(*reply, "resultMessage");
    const bool goOn =
        code == "0" ||
        (code == "2" && MessageBoxPresenter().Show({"申报检查", message, MB_YESNO | MB_ICONQUESTION,
                                                    VSCU->Console.data()}) == IDYES);
    // Reached for a failing code and also when the user answers no to code "2"; either way the
    // service's message remains in the console.
    if (!goOn) {
        AddLine(message);
        VSCU->SetStatus(vsCheckFailure);
        return;
    }
    // Lets events still pending, such as repaints after the question box, run before the console
    // is hidden.
    QCoreApplication::processEvents();
    PassStep();
}

// Passes only with an accepted reply that also holds a declaration number. An accepted reply
// without one fails, since there is no receipt to record.
bool CompleteCheckSubmit(const TVexaXMLBeanServiceInvoker* Invoker, int FormID,
                         TVexaTemplate& Template) {
    const TVexaCommonXmlBean* reply = ReplyOf(Invoker);
    // Trimmed before the test and before storing, so a number of blanks counts as none.
    const std::string declareNO =
        reply != nullptr ? rtl::Trim(ResponseProperty(*reply, "declareNO")) : "";
    if (reply == nullptr || !Accepted(*reply) || declareNO.empty()) {
        // No reply means that the check itself failed and the outcome is unknown; a reply without
        // acceptance or number means that the submission failed.
        FailStep(Invoker, reply == nullptr ? vsCheckSubmitFailure : vsSubmitFailure);
        return false;
    }
    // Set before the number is stored. If storing throws, Guarded replaces this status with
    // vsCheckSubmitFailure and the form is not treated as submitted.
    VSCU->SetStatus(vsSubmitSuccess);
    VSCU->ConsoleAddInfo("申报表号：" + declareNO);
    // The number goes to the form's record and into the form itself; AfterSubmit later saves the
    // workbook that holds it.
    VexaFormHelper->UpdtaeFormDeclareID(FormID, declareNO);
    Template.UpdateProValueByName("TAX.QYSDSND.DECLARENO", declareNO, true);
    return true;
}

void CompleteCommonSubmit(const TVexaXMLBeanServiceInvoker* Invoker) {
    const TVexaCommonXmlBean* reply = ReplyOf(Invoker);
    if (reply == nullptr || !Accepted(*reply))
        return FailStep(Invoker, vsFailure);
    PassStep();
}

// Builds the encrypted login parameter for the online tax page. The signer's DN is looked up only
// when CA checking is on and stays empty otherwise.
std::string OnlineTaxParam(int AccountID, const std::string& UrlId) {
    const std::string loginName = VexaAccountHelper->QueryAccountTaxPayerLoginName(AccountID);
    const std::string dn =
        VexaSystemConfig->CheckCA() ? VexaPrincipal->TryGetSignerDN(loginName) : std::string();
    // Each value is encoded first, so a '<' or '&' in a password cannot break the surrounding
    // markup.
    const std::string login = rtl::Format(
        "<LoginVO voclass=\"gov.kwlt.wssw.wssb.vexa.vos.LoginVO\"><nsbm>%s</nsbm>"
        "<password>%s</password><userType>%s</userType><dn>%s</dn><urlId>%s</urlId></LoginVO>",
        {EncodeHtmlString(loginName),
         EncodeHtmlString(VexaAccountHelper->QueryAccountTaxPayerPWD(AccountID)),
         EncodeHtmlString(VexaAccountHelper->GetUserType(AccountID)), EncodeHtmlString(dn),
         EncodeHtmlString(UrlId)});
    std::string key = VexaSystemConfig->GetGlobalValue(OnlineTaxKeySetting);
    if (key.empty())
        key = DefaultOnlineTaxKey;
    // The text is converted to GBK before encryption, so whoever decrypts it has to decode GBK and
    // not UTF-8.
    return OSDesEncode(key, rtl::Utf8ToGbk(login));
}

// ---- The edit frame's submission members ---------------------------------------------------

bool TVexaEditFrame::FormSubmit() {
    // The order goes from cheap to costly: local checks, input, an optional remote check, then the
    // browser. Each can end the submission before the next begins.
    if (!CheckCanSubmit())
        return false;
    ShowInputDlg();
    if (!BeforeSubmit())
        return false;
    LogInfo("begin FormSubmit");
    // The pre-check bean is built only for form types that support the check, because && stops at
    // the first false.
    if (FormType->SupportPreSubmitCheck() && !DoPreCheck(GetPreCheckXmlBean()))
        return false;
    // Cleared for each attempt, so a confirmation from an earlier one cannot count for this one.
    submitConfirmed_ = false;
    ShowSubmitBrowser();
    // This runs even when the first window brought no confirmation. The flag is read afterwards,
    // so a confirmation gained in the second window counts as well.
    if (FormType->SupportPostSubmitAction())
        AfterSubmitFormData();
    // Without a confirming result check nothing was filed, whatever the windows showed.
    if (!submitConfirmed_) {
        LogInfo("end FormSubmit: not confirmed");
        return false;
    }
    LogInfo("end FormSubmit OK");
    return true;
}

bool TVexaEditFrame::CheckCanSubmit() {
    return CanSubmitForm(Editable, Validations.get(),
                         Template ? Template->GetFPValue("FORM.SUBMITINVALIDDATA") : "");
}

// Empty in this class; FormSubmit calls it between the eligibility check and BeforeSubmit.
void TVexaEditFrame::ShowInputDlg() {}

// Returning false here ends FormSubmit before any request is sent.
bool TVexaEditFrame::BeforeSubmit() {
    return true;
}

std::unique_ptr<TVexaCommonXmlBean> TVexaEditFrame::CreateXmlBean(const std::string& Handler) {
    return CreateSubmitXmlBean(Handler, GetCurrentAccountId());
}

std::string TVexaEditFrame::TaxpayerLoginName() const {
    return VexaAccountHelper->QueryAccountTaxPayerLoginName(GetCurrentAccountId());
}

// Returns whether the request went out; the reply arrives later through Completed. The bean is
// destroyed when this returns, so it cannot be used after InvokeService.
bool TVexaEditFrame::SendXmlBean(std::unique_ptr<TVexaCommonXmlBean> Bean, TNotifyEvent Completed) {
    // The previous invoker is destroyed before the new one is created, so two never exist side by
    // side.
    Invoker.reset();
    Invoker = NewSubmitInvoker(ServiceURL, std::move(Completed));
    return Invoker->InvokeService(*Bean, true);
}

// Needs a loaded template, which supplies the request body as raw XML in place of single
// properties.
std::unique_ptr<TVexaCommonXmlBean> TVexaEditFrame::GetPreCheckXmlBean() {
    std::unique_ptr<TVexaCommonXmlBean> bean = CreateXmlBean(PreCheckHandler);
    bean->Request->RawXml = Template->GetXMLRequestString("CR_REQ_XML_PRE_SUB");
    return bean;
}

// Starts with a cleared console, unlike the result check and the common submission, which keep the
// earlier lines and add a separator.
bool TVexaEditFrame::DoPreCheck(std::unique_ptr<TVexaCommonXmlBean> Bean) {
    const bool sent =
        SendXmlBean(std::move(Bean), [this](TObject* Sender) { OnCompletePreCheck(Sender); });
    return RunConsoleStep(sent, true, {"申报检查服务初始化成功"}, {vsSending, vsPrechecking},
                          vsCheckFailure, [this] { Invoker.reset(); }) == vsSuccess;
}

void TVexaEditFrame::OnCompletePreCheck(TObject*) {
    Guarded([this] { CompletePreCheck(Invoker.get()); }, vsCheckFailure);
}

// Blocks until the window closes. The window comes from a function and not from this frame, so
// both EditFrame pointers and the tax SID are set before each showing.
void TVexaEditFrame::ShowSubmitBrowser() {
    TSubmitPopupBrowserForm* window = SubmitPopupBrowserForm();
    TSubmitBrowserPopupFrame* page = window->SubmitFrame;
    // Without a module of its own the frame leaves the page's module as it was.
    if (Module() != nullptr)
        page->SetModule(Module());
    page->SetOnlineTaxSID(FormType->PzzlDm);
    window->EditFrame = this;
    page->EditFrame = this;
    page->show();
    page->SetActive(true);
    window->ShowModal();
}

// Only raises the flag: once one check has confirmed the filing, a later failed check in the same
// attempt does not withdraw it.
void TVexaEditFrame::CheckFormSubmit() {
    if (DoCheckSubmitResult(GetCheckSubmitXmlBean()))
        submitConfirmed_ = true;
}

std::unique_ptr<TVexaCommonXmlBean> TVexaEditFrame::GetCheckSubmitXmlBean() {
    std::unique_ptr<TVexaCommonXmlBean> bean = CreateXmlBean(CheckSubmitHandler);
    bean->Service->Action = CheckSubmitAction;
    // A frame without form data sends an empty formGUID.
    bean->Request->AddSimpleProperty("formGUID", FormMD != nullptr ? FormMD->GUID : "");
    return bean;
}

bool TVexaEditFrame::DoCheckSubmitResult(std::unique_ptr<TVexaCommonXmlBean> Bean) {
    const bool sent =
        SendXmlBean(std::move(Bean), [this](TObject* Sender) { OnCompleteCheckSubmit(Sender); });
    // Compared with vsSubmitSuccess and not vsSuccess, because CompleteCheckSubmit ends a good
    // check with that status.
    const bool submitted =
        RunConsoleStep(sent, false, {ConsoleSeparator, "检查申报结果服务初始化成功。"},
                       {vsSending, vsCheckSubmitRting}, vsCheckSubmitFailure,
                       [this] { Invoker.reset(); }) == vsSubmitSuccess;
    // Runs after the console has returned, when the declaration number is already in the template,
    // so the save inside includes it.
    if (submitted)
        AfterSubmit();
    return submitted;
}

void TVexaEditFrame::OnCompleteCheckSubmit(TObject*) {
    Guarded([this] { CompleteCheckSubmit(Invoker.get(), FormID, *Template); },
            vsCheckSubmitFailure);
}

void TVexaEditFrame::AfterSubmitFormData() {
    ShowSubmitBrowser();
}

// The submitted state is written into the form before DoSave so that the file carries it;
// reopening the form then finds FORM.CANSUBMIT at "0".
void TVexaEditFrame::AfterSubmit() {
    Editable = false;
    Template->UpdateFBValue("FORM.CANSUBMIT", "0");
    DoSave(SaveFileName);
    SetIsModified(false); // the file holds the receipt and the submitted state
    SetTemplateUnEdit();
}

// Packs the form with the submission settings, not the export ones, and turns the bytes into text
// for the request. FormMD and FormType must both be set.
std::unique_ptr<TVexaCommonXmlBean> TVexaEditFrame::GetCommonSubmitXmlBean(bool WithWorkbook) {
    std::unique_ptr<TVexaCommonXmlBean> bean = CreateXmlBean(CommonSubmitHandler);
    AddFormDataGroup(*bean, *FormMD, *FormType,
                     VexaAccountHelper->QueryAccountTaxPayerID(GetCurrentAccountId()),
                     OSStreamToString(VFDStream(WithWorkbook, true, -1), true));
    return bean;
}

// Succeeds on vsSuccess but does not lock the form: unlike DoSubmit it makes no call to
// AfterSubmit.
bool TVexaEditFrame::DoCommonSubmit(std::unique_ptr<TVexaCommonXmlBean> Bean) {
    const bool sent =
        SendXmlBean(std::move(Bean), [this](TObject* Sender) { OnCompleteCommonSubmit(Sender); });
    return RunConsoleStep(sent, false, {ConsoleSeparator, "提交申报表服务初始化成功。"},
                          {vsSending}, vsFailure, [this] { Invoker.reset(); }) == vsSuccess;
}

void TVexaEditFrame::OnCompleteCommonSubmit(TObject*) {
    Guarded([this] { CompleteCommonSubmit(Invoker.get()); }, vsFailure);
}

// Takes ownership of Data, sends it on a service thread and waits in the console. A refusal or a
// cancel returns false, whereas an exception on the way is logged and becomes TVSException.
bool TVexaEditFrame::DoSubmit(std::unique_ptr<FormData> Data) {
    try {
        const std::string sidPath = Template->GetFPValue("SidPath");
        // The response record needs Data->localID, so it is inserted before Data is moved to the
        // thread.
        ResponseID = VexaFormResponseHelper->InsertFormResponse(Data->localID, rtl::Now(), 0);
        // Properties the caller put in are discarded; the request carries SidPath and then those
        // from SetExProps.
        Data->props.clear();
        Data->setProperty("SidPath", sidPath);
        SetExProps(Data->props);
        // Obtained before the console opens, since it may have to ask the user for a password.
        std::unique_ptr<Principal> principal = GetPrincipal();
        VSCU->CreateConsole(nullptr, true);
        VSCU->SetStatus(vsInit);
        VSCU->SetStatus(vsSending);
        DataServiceThread.reset();
        DataServiceThread = std::make_unique<TDataServiceThread>(true);
        DataServiceThread->SetPrincipal(std::move(principal));
        DataServiceThread->SetData(std::move(Data));
        // Principal, data and completion are all attached before Start, so the thread cannot
        // finish without its handler.
        DataServiceThread->OnTerminate = [this](thread::TThread&) {
            Guarded([this] { CompleteSubmit(nullptr); }, vsFailure);
        };
        DataServiceThread->Start();
        VSCU->SetCancelHandler([this] {
            DataServiceThread.reset(); // ends the exchange; its completion is dropped
            VSCU->ConsoleAddInfo("本次请求已取消。");
            VSCU->SetStatus(vsFailure);
        });
        VSCU->ShowConsole();
        VSCU->SetCancelHandler({});
        // CompleteSubmit has moved the response out by now, so destroying the thread does not lose
        // it.
        DataServiceThread.reset();
    } catch (const std::exception& e) {
        // The handler refers to this frame and its thread, so it is removed on the failure path
        // too.
        VSCU->SetCancelHandler({});
        LogInfo(std::string("数据服务申报失败：") + e.what());
        VSCU->SetStatus(vsFailure);
        throw TVSException();
    }
    if (VSCU->GetStatus() != vsSuccess)
        return false;
    AfterSubmit();
    return true;
}

void TVexaEditFrame::CompleteSubmit(TObject*) {
    // Moved out because DoSubmit destroys the thread once the console returns. A missing thread
    // and a missing response are handled alike.
    SubmitResponse = DataServiceThread ? std::move(DataServiceThread->Response) : nullptr;
    if (SubmitResponse == nullptr) {
        if (DataServiceThread && !DataServiceThread->FatalException().empty())
            LogInfo("数据服务申报失败：" + DataServiceThread->FatalException());
        VSCU->ConsoleAddInfo(NoAnswerLine);
        // An empty errCode and "0" both count as success; any other code shows the formatted error
        // message and fails.
        VSCU->SetStatus(vsFailure);
    } else if (!SubmitResponse->errCode.empty() && SubmitResponse->errCode != "0") {
        VSCU->ConsoleAddInfo(TVexaServiceProxy::FormatErrorMessage(*SubmitResponse));
        VSCU->SetStatus(vsFailure);
    } else {
        VSCU->SetStatus(vsSuccess);
    }
}

// Like DoSubmit but with a custom entity and without locking the form. It takes the signed
// principal directly, so no password is asked for, and ordinary exceptions become false.
bool TVexaEditFrame::DoCustomSubmit(const std::string& Sid, std::unique_ptr<CustomEntity> Entity) {
    try {
        std::unique_ptr<Principal> principal = VexaPrincipal->GetCurrentSignedPrincipal();
        VSCU->CreateConsole(nullptr, true);
        VSCU->SetStatus(vsInit);
        VSCU->SetStatus(vsSending);
        CustomServiceThread.reset();
        CustomServiceThread = std::make_unique<TCustomServiceThread>(true);
        CustomServiceThread->SetSid(Sid);
        CustomServiceThread->SetPrincipal(std::move(principal));
        CustomServiceThread->SetCustomEntity(std::move(Entity));
        CustomServiceThread->OnTerminate = [this](thread::TThread&) {
            Guarded([this] { CompleteCustomSubmit(nullptr); }, vsFailure);
        };
        CustomServiceThread->Start();
        // The wait happens in the console or in the progress window; CompleteCustomSubmit has to
        // close the same one, so UseConsole must not change in between.
        if (UseConsole)
            VSCU->ShowConsole();
        else
            MakeShowProgressForm()->ShowModal();
        CustomServiceThread.reset();
    } catch (const TVTAbort&) {
        VSCU->SetStatus(vsFailure);
        throw;
    } catch (const std::exception& e) {
        LogInfo(std::string("定制服务申报失败：") + e.what());
        VSCU->SetStatus(vsFailure);
        return false;
    }
    return VSCU->GetStatus() == vsSuccess;
}

void TVexaEditFrame::CompleteCustomSubmit(TObject*) {
    // Taken from the thread before DoCustomSubmit destroys it, and kept in the frame for
    // AfterCompleteCustomSubmit to judge.
    CustomResult = CustomServiceThread ? std::move(CustomServiceThread->ResultEntity) : nullptr;
    const auto closeProgress = [] {
        // The progress form may not exist, for example when the wait used the console.
        if (ShowProgressForm) {
            ShowProgressForm->done(mrOk);
            ShowProgressForm->hide();
        }
    };
    if (CustomResult == nullptr) {
        VSCU->SetStatus(vsFailure);
        VSCU->ConsoleAddInfo(NoAnswerLine);
        // The reason was written to a console that is not on screen in this mode, so the progress
        // window is closed first and the console then shown.
        if (!UseConsole) {
            closeProgress();
            VSCU->ShowConsole();
        }
        return;
    }
    VSCU->SetStatus(AfterCompleteCustomSubmit() ? vsSuccess : vsFailure);
    if (!UseConsole)
        closeProgress();
}

// Gives the verdict that becomes the status: a result with an empty errCode or "0" succeeds, and a
// null result fails.
bool TVexaEditFrame::AfterCompleteCustomSubmit() {
    return CustomResult != nullptr &&
           (CustomResult->errCode.empty() || CustomResult->errCode == "0");
}

// The XML is loaded and written out again before signing, so the signature covers the document's
// own output and not the raw stream, which may differ in layout.
void TVexaEditFrame::SetExProps(ArrayOfExtendedProperty& Props) {
    TXmlDDocument document;
    std::istringstream xml(GetXMLStream(-1));
    document.Load(xml);
    const std::string loginName = TaxpayerLoginName();
    Props.push_back(std::make_unique<ExtendedProperty>(
        "SignedFormData", VexaPrincipal->SignText(document.GetXml(), loginName)));
    Props.push_back(std::make_unique<ExtendedProperty>("nsbm", loginName));
}

// Fills an empty password with the signed form of what the user types, not the typed text. A null
// principal is returned as it is, without asking.
std::unique_ptr<Principal> TVexaEditFrame::GetPrincipal() {
    std::unique_ptr<Principal> principal = VexaPrincipal->GetCurrentSignedPrincipal();
    if (principal != nullptr && principal->password.empty())
        principal->password =
            VexaPrincipal->SignText(VSCU->PromptForPassword(this), TaxpayerLoginName());
    return principal;
}

} // namespace vexa
