// What every online service shares: the steps an online request goes through, the base of the
// service facades with its connection test, the service exception, and the binding of a
// service port to an HTTP transport.
#pragma once

#include "core/utils/unitVexaException.h"
#include "platform/soap/HTTPRIO.h"

#include <exception>
#include <memory>
#include <string>

namespace vexa {

// The progress of an online request, in this order (0 to 10).
enum TVexaServiceStatus {
    vsInit,
    vsSending,
    vsReceiving,
    vsSuccess,
    vsFailure,
    vsPrechecking,
    vsCheckFailure,
    vsCheckSubmitRting,
    vsCheckSubmitFailure,
    vsSubmitSuccess,
    vsSubmitFailure
};

// Base of every service facade.
class TVexaBaseServiceProxy {
public:
    // AutoTestConnected true, Connected false.
    TVexaBaseServiceProxy() = default;
    virtual ~TVexaBaseServiceProxy() = default;

    // The connection test; the base has none and answers false.
    virtual bool Ping() { return false; }

    // With AutoTestConnected, Connected becomes the answer of Ping first.
    bool GetConnected();
    void SetConnected(bool Value) { connected_ = Value; }
    bool GetAutoTestConnected() const { return autoTestConnected_; }
    void SetAutoTestConnected(bool Value) { autoTestConnected_ = Value; }

private:
    bool connected_ = false;
    bool autoTestConnected_ = true;
};

// A failure of an online service: "[服务错误]" followed by its text.
class TVSException : public TVexaException {
public:
    // "[服务错误]发生未知错误，确认网络连接是否正常，请稍后再试；".
    TVSException();
    explicit TVSException(const std::string& Msg);
};

// The transport (HTTPRIO, or a new one) with the limits of every exchange, and the proxy of
// VexaProxy when it is enabled. Reads the stored proxy settings first when nothing read them
// yet (on the main thread).
std::shared_ptr<soap::THTTPRIO> PrepareServiceTransport(std::shared_ptr<soap::THTTPRIO> HTTPRIO);

// Points the transport at Address: as the WSDL location of the port Port of the service
// Service when UseWSDL, else as the service's own URL.
void SetServiceAddress(soap::THTTPRIO& Transport, const std::string& Address, bool UseWSDL,
                       const std::string& Service, const std::string& Port);

// Binds a service port: the prepared transport gets the address Addr, or when Addr is empty
// BaseAddress + "/services/" + Port (with "?wsdl" as the WSDL location when UseWSDL, the
// service being Port + "Service").
std::shared_ptr<soap::THTTPRIO> BindServicePort(const std::string& Port,
                                                const std::string& BaseAddress, bool UseWSDL,
                                                const std::string& Addr,
                                                std::shared_ptr<soap::THTTPRIO> HTTPRIO);

} // namespace vexa
