/*
 * Sends a request text to the core service and keeps the reply as text, as a bean and as a status
 * number. A bean is first written out as text; the exchange itself then runs in
 * InvokeService(TObject*), either directly on the calling thread or as the Method of an executor
 * that InvokeInThread starts. Request, reply, bean and status are fields shared between caller and
 * worker, so a new call waits for earlier workers before it resets them. A standard exception
 * during the exchange does not reach the caller: Fail turns it into a status and a log line.
 */
#include "core/service/unitVexaXMLBeanServiceInvoker.h"

#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaCommonXmlBeanParser.h"
#include "core/service/unitVexaProxy.h"
#include "core/service/unitVexaService.h"
#include "core/service/unitVexaXMLBeanServiceConsts.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitSystem_Log.h"
#include "platform/rtl/SysUtils.h"
#include "platform/soap/SoapErrors.h"

namespace vexa {

namespace {

constexpr const char* CoreServicePath = "/services/CoreService";
constexpr int PendingStatus = 2; // no reply yet: a failure unless a reply says otherwise

} // namespace

TVexaXMLBeanServiceInvoker::TVexaXMLBeanServiceInvoker()
    : EncryptPsw(CoreDesKey()),
      webServiceURL_(VexaSystemConfig->VexaServiceURLSecurity() + CoreServicePath) {}

// The completion lambda and InvokeService hold their own copies of alive_, so they can still read
// it, and leave the fields alone, after this object is gone.
TVexaXMLBeanServiceInvoker::~TVexaXMLBeanServiceInvoker() {
    *alive_ = false;
    // Must come before the executors are destroyed: the exchange was given a pointer to stop_, and
    // without the signal clear() would wait for the full reply.
    stop_ = true;
    executors_.clear();
}

void TVexaXMLBeanServiceInvoker::SetWebServicesURL(const std::string& Base) {
    webServiceURL_ = Base + CoreServicePath;
}

std::string TVexaXMLBeanServiceInvoker::GetServiceMessage() const {
    if (responseXmlBean_ != nullptr && responseXmlBean_->Service != nullptr &&
        !rtl::Trim(responseXmlBean_->Service->ReplyMsg).empty())
        return responseXmlBean_->Service->ReplyMsg;
    // One read of the atomic, so that the range test and the index use the same value. Both -1 and
    // 0 give the empty text.
    const int status = status_;
    return status >= 1 && status <= 6 ? SERVICE_STATUS_DESCRIPTION[status] : "";
}

bool TVexaXMLBeanServiceInvoker::InvokeService(const TVexaCommonXmlBean& Bean, bool InThread) {
    return InvokeService(TVexaXMLBeanParser::GenerateXMLFromBean(Bean), InThread);
}

bool TVexaXMLBeanServiceInvoker::InvokeService(const std::string& Xml, bool InThread) {
    // The worker of an earlier call reads and writes the fields below until its exchange ends.
    for (const auto& executor : executors_)
        executor->WaitFor();
    std::erase_if(executors_, [](const auto& executor) { return executor->Completed(); });
    this->InThread = InThread;
    RequestXml = Xml;
    // A call that fails must not show the previous reply. Pointers obtained earlier from
    // GetResponseXmlBean end here.
    ResponseXml.clear();
    responseXmlBean_.reset();
    status_ = PendingStatus;
    // The first request of a session takes the stored proxy settings (read here, on the main
    // thread, before any worker needs them).
    VexaProxy->EnsureProxySetting();
    if (!InThread) {
        InvokeService(static_cast<TObject*>(nullptr));
        return status_ == 0;
    }
    // OnCompleted, run inside the modal wait, may free this invoker.
    const std::shared_ptr<bool> alive = alive_;
    if (!InvokeInThread())
        return false;
    // alive is tested first because the other two operands are fields. Without a progress window
    // the worker may still be running, so status_ says nothing yet.
    return !*alive || !IsShowResult || status_ == 0;
}

bool TVexaXMLBeanServiceInvoker::InvokeInThread() {
    try {
        auto executor = std::make_unique<TVexaCommonThreadExecutor>();
        executor->ShowProgress = IsShowResult;
        // The executor is freed once the caller's handler has returned (unless the handler
        // freed this invoker, and the executor with it).
        executor->OnCompleted = [this, alive = alive_](TObject* Sender) {
            // A local copy, because a handler that frees the invoker also destroys the OnCompleted
            // field it was called from.
            if (const TNotifyEvent handler = OnCompleted)
                handler(Sender);
            if (*alive)
                std::erase_if(executors_,
                              [Sender](const auto& executor) { return executor.get() == Sender; });
        };
        executor->Method = [this](TObject* Sender) { InvokeService(Sender); };
        // Taken before the move, which empties the pointer. The executor enters the list before
        // Execute, so a completion that runs inside Execute finds it there to erase.
        TVexaCommonThreadExecutor& running = *executor;
        executors_.push_back(std::move(executor));
        running.Execute();
        return true;
    } catch (const std::exception& e) {
        Fail(PendingStatus, e.what());
        return false;
    }
}

void TVexaXMLBeanServiceInvoker::InvokeService(TObject*) {
    status_ = PendingStatus;
    try {
        std::string reply = VexaServiceProxy->InvokeCoreService(RequestXml, webServiceURL_, &stop_);
        std::string error;
        std::unique_ptr<TVexaCommonXmlBean> bean =
            TVexaXMLBeanParser::ParseXMLToBean(reply, &error);
        // Kept even when no bean came out of it, so the text can still be read under status 6.
        ResponseXml = std::move(reply);
        if (bean == nullptr) {
            Fail(6, "应答不是XML报文：" + error);
            return;
        }
        const bool succeeded = bean->Service != nullptr && bean->Service->ReplyCode == "0";
        responseXmlBean_ = std::move(bean);
        // Written after the bean is in place. A reply without a Service part counts as status 1.
        status_ = succeeded ? 0 : 1;
    } catch (const soap::ESOAPHTTPException& e) {
        Fail(e.IsNetworkFailure() ? 3 : 5, e.what());
    } catch (const soap::ERemotableException& e) {
        Fail(4, e.what());
    } catch (const soap::ESOAPDomConvertError& e) {
        Fail(6, e.what());
    } catch (const std::exception& e) {
        Fail(PendingStatus, e.what());
    }
}

void TVexaXMLBeanServiceInvoker::Fail(int Status, const std::string& Reason) {
    status_ = Status;
    LogInfo("服务调用失败（" + webServiceURL_ + "，状态" + std::to_string(Status) + "）：" +
            Reason);
}

} // namespace vexa
