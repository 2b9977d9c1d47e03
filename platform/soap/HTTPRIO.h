// The SOAP runtime's HTTP side: one POST of a request envelope over libcurl and the reading
// of its reply. Only http and https addresses are reached, certificates are checked, redirects
// are not followed, the connect and total times and the reply size are limited, and a proxy is
// used only when one is set: without one no proxy of the environment is consulted either.
#pragma once

#include "platform/soap/Envelope.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vexa::soap {

// How a transport reaches its server.
struct THTTPWebNode {
    // The proxy as "host:port" (an HTTP proxy) or with a scheme ("socks4://", "socks4a://",
    // "socks5://", "http://"); "" reaches the server directly.
    std::string Proxy;
    // Hosts that bypass Proxy, as the no_proxy environment variable lists them.
    std::string NoProxy;
    // Credentials for the proxy; none are sent while UserName is empty.
    std::string UserName;
    std::string Password;
    long ConnectTimeoutMs = 15000;                     // to reach the server (or the proxy)
    long TimeoutMs = 120000;                           // for the whole exchange
    std::size_t MaxReplyBytes = std::size_t{64} << 20; // larger replies are refused
    std::string UserAgent = "Vexa";
};

// The status, type and body of one HTTP reply.
struct THTTPReply {
    long Status = 0;
    std::string ContentType;
    std::string Body;
};

// Sends Body (POST) or nothing (GET, when Body is null) to URL with the extra header lines.
// Raises ESOAPHTTPException when no complete reply arrives; any status is a reply. Stop, when
// given and set, ends the exchange at once.
THTTPReply HttpExchange(const THTTPWebNode& Node, const std::string& URL, const std::string* Body,
                        const std::vector<std::string>& Headers,
                        const std::atomic<bool>* Stop = nullptr);

// A SOAP transport bound to one service address, or to a port of a service that a WSDL
// document describes.
class THTTPRIO {
public:
    std::string URL;          // the service address
    std::string WSDLLocation; // when set (and URL is not), the address comes from this WSDL:
    std::string Service;      //   the soap:address of this service's
    std::string Port;         //   port of this name
    THTTPWebNode HTTPWebNode; // proxy, limits
    // When set, a running exchange ends at once with THttpFailure::Cancelled; the owner keeps
    // the flag alive while the transport runs.
    const std::atomic<bool>* Stop = nullptr;

    // Calls Operation of Interface with Args and returns the result. SOAP Faults raise
    // ERemotableException (also when they come with HTTP status 500), other statuses and
    // failed exchanges ESOAPHTTPException, unreadable replies ESOAPDomConvertError.
    template <class R>
    R Call(const TInterfaceInfo& Interface, const std::string& Operation,
           const std::vector<TSoapArg>& Args) {
        R result{};
        ReadResponse(Exchange(Interface, Operation, Args), &SoapTypeOf<R>(), &result);
        return result;
    }

private:
    std::string Exchange(const TInterfaceInfo& Interface, const std::string& Operation,
                         const std::vector<TSoapArg>& Args);
    std::string Address();
};

// Base of the invokable interfaces: the transport their operations go through, alive as long
// as the interface.
class TInvokable {
public:
    explicit TInvokable(std::shared_ptr<THTTPRIO> Transport) : transport_(std::move(Transport)) {}
    THTTPRIO& RIO() const { return *transport_; }

private:
    std::shared_ptr<THTTPRIO> transport_;
};

} // namespace vexa::soap
