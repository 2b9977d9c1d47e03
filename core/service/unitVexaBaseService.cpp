/*
 * Prepares the HTTP transport of a service call and decides how it is addressed. BindServicePort
 * builds the address, lets PrepareServiceTransport load the proxy settings and apply limits and
 * proxy, then has SetServiceAddress write a URL or a WSDL location. The connection test and the
 * service exception stand apart from that path.
 */
#include "core/service/unitVexaBaseService.h"

#include "core/service/unitVexaProxy.h"

namespace vexa {

bool TVexaBaseServiceProxy::GetConnected() {
    // While the automatic test is on, each read pings again and overwrites what SetConnected
    // stored.
    if (autoTestConnected_)
        connected_ = Ping();
    return connected_;
}

TVSException::TVSException() : TVSException("发生未知错误，确认网络连接是否正常，请稍后再试；") {}

TVSException::TVSException(const std::string& Msg) : TVexaException("[服务错误]" + Msg) {}

std::shared_ptr<soap::THTTPRIO> PrepareServiceTransport(std::shared_ptr<soap::THTTPRIO> HTTPRIO) {
    std::shared_ptr<soap::THTTPRIO> transport =
        HTTPRIO != nullptr ? std::move(HTTPRIO) : std::make_shared<soap::THTTPRIO>();
    VexaProxy->EnsureProxySetting();
    VexaProxy->ApplyTransportLimits(*transport);
    if (VexaProxy->ProxyEnabled())
        VexaProxy->SetWebServiceProxy(*transport);
    return transport;
}

std::shared_ptr<soap::THTTPRIO> BindServicePort(const std::string& Port,
                                                const std::string& BaseAddress, bool UseWSDL,
                                                const std::string& Addr,
                                                std::shared_ptr<soap::THTTPRIO> HTTPRIO) {
    std::string address = Addr;
    if (address.empty())
        address = BaseAddress + "/services/" + Port + (UseWSDL ? "?wsdl" : "");
    std::shared_ptr<soap::THTTPRIO> transport = PrepareServiceTransport(std::move(HTTPRIO));
    SetServiceAddress(*transport, address, UseWSDL, Port + "Service", Port);
    return transport;
}

void SetServiceAddress(soap::THTTPRIO& Transport, const std::string& Address, bool UseWSDL,
                       const std::string& Service, const std::string& Port) {
    if (UseWSDL) {
        Transport.URL.clear();
        Transport.WSDLLocation = Address;
        Transport.Service = Service;
        Transport.Port = Port;
    } else {
        Transport.URL = Address;
    }
}

} // namespace vexa
