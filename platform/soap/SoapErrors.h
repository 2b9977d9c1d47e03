// What a SOAP call raises: the service's Fault, a failed HTTP exchange, or a message that
// cannot be written or read.
#pragma once

#include "platform/rtl/PlatformError.h"

#include <stdexcept>
#include <string>

namespace vexa::soap {

// Base of the SOAP runtime's exceptions.
class ESOAPException : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

// The service answered with a SOAP Fault; the message is its faultstring.
class ERemotableException : public ESOAPException {
public:
    ERemotableException(const std::string& FaultString, std::string FaultCode,
                        std::string FaultActor, std::string FaultDetail)
        : ESOAPException(FaultString), FaultCode(std::move(FaultCode)),
          FaultActor(std::move(FaultActor)), FaultDetail(std::move(FaultDetail)) {}
    std::string FaultCode, FaultActor, FaultDetail;
};

// Why an HTTP exchange failed.
enum class THttpFailure {
    Connect,   // no connection to the server or the proxy (refused, unresolved, cut off)
    Timeout,   // the connect or total time limit passed
    Tls,       // the server's certificate or the TLS handshake failed
    Status,    // the server answered with a status other than 200 and no Fault
    TooLarge,  // the reply passed the size limit
    Cancelled, // the caller asked the exchange to stop
    Address,   // the address is not an http or https URL
};

// The HTTP exchange failed.
class ESOAPHTTPException : public ESOAPException {
public:
    ESOAPHTTPException(THttpFailure Failure, const std::string& Message, long StatusCode = 0)
        : ESOAPException(Message), Failure(Failure), StatusCode(StatusCode) {}
    THttpFailure Failure;
    long StatusCode; // the HTTP status of a Status failure, else 0
    // True for the failures of the network itself: no connection, no answer in time.
    bool IsNetworkFailure() const {
        return Failure == THttpFailure::Connect || Failure == THttpFailure::Timeout ||
               Failure == THttpFailure::Tls;
    }
};

// A request that cannot be written (a text XML cannot hold, an unregistered class) or a reply
// that is not the SOAP message expected.
class ESOAPDomConvertError : public ESOAPException {
public:
    using ESOAPException::ESOAPException;
};

} // namespace vexa::soap
