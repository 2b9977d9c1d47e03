// The client of the core XML-bean service: a request bean goes out as text through the core
// service's invoke(xml) at WebServiceURL, and the reply text comes back as a bean. Only a reply
// bean whose reply code is "0" is a success; every failure leaves a status of its own
// (SERVICE_STATUS_DESCRIPTION): 1 another reply code, 3 no connection or no answer in time,
// 4 a SOAP Fault, 5 another HTTP status (or a reply over the size limit), 6 a reply that is no
// bean, 2 anything else. RequestXml holds passwords: it is never logged.
#pragma once

#include "core/service/unitVexaCommonXmlBean.h"
#include "core/service/unitVexaThreadExecutor.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace vexa {

class TVexaXMLBeanServiceInvoker : public TObject {
public:
    // The status before any call.
    static constexpr int NoCallStatus = -1;

    TVexaXMLBeanServiceInvoker();
    // Ends a running exchange at once and waits for its worker; a completion still queued is
    // then not reported.
    ~TVexaXMLBeanServiceInvoker() override;
    TVexaXMLBeanServiceInvoker(const TVexaXMLBeanServiceInvoker&) = delete;
    TVexaXMLBeanServiceInvoker& operator=(const TVexaXMLBeanServiceInvoker&) = delete;

    // With InThread, wait in the modal progress window until the reply is in.
    bool IsShowResult = false;
    // The request encoding these name is not used: requests go out as plain text.
    std::string CompressType = "ZIP";
    std::string EncryptType = "DES";
    std::string EncryptPsw; // the core DES key until set
    // Fired on the main thread after a call made with InThread, the executor as Sender.
    TNotifyEvent OnCompleted;

    std::string RequestXml;  // the request text of the last call
    std::string ResponseXml; // the reply text of the last call ("" without one)
    bool InThread = false;   // the argument of the last call

    // SYSTEM.VEXASERVICEURLSECURITY + "/services/CoreService" until set.
    const std::string& WebServiceURL() const { return webServiceURL_; }
    // WebServiceURL := Base + "/services/CoreService".
    void SetWebServicesURL(const std::string& Base);

    int ServiceStatus() const { return status_; }
    // The reply's replyMsg when it has one; else the status text for statuses 1 to 6; else "".
    std::string GetServiceMessage() const;
    std::string ServiceMessage() const { return GetServiceMessage(); }
    // The reply bean of the last call, or null; it belongs to the invoker.
    TVexaCommonXmlBean* GetResponseXmlBean() const { return responseXmlBean_.get(); }
    const std::string& GetResponseXml() const { return ResponseXml; }

    // Writes Bean (the writer's exceptions pass to the caller) and sends it.
    bool InvokeService(const TVexaCommonXmlBean& Bean, bool InThread);
    // Sends Xml. Without InThread: the exchange runs here; true for a success. With InThread
    // and IsShowResult: returns after the progress window closed and OnCompleted ran; true for
    // a success. With InThread alone: true once the worker runs (the outcome follows in
    // OnCompleted); false with status 2 when no worker could be started. A call made while an
    // earlier one still runs waits for the earlier exchange first.
    bool InvokeService(const std::string& Xml, bool InThread);
    // The transport step: one exchange with the core service and the reading of its reply.
    void InvokeService(TObject* Sender);

private:
    bool InvokeInThread();
    void Fail(int Status, const std::string& Reason);

    std::string webServiceURL_;
    std::atomic<int> status_{NoCallStatus};
    std::unique_ptr<TVexaCommonXmlBean> responseXmlBean_;
    std::atomic<bool> stop_{false};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // false once freed
    // The executors of calls whose completion has not run yet (at most the running one).
    std::vector<std::unique_ptr<TVexaCommonThreadExecutor>> executors_;
};

} // namespace vexa
