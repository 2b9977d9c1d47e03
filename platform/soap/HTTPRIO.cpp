/*
 * Sends SOAP requests over HTTP with libcurl and returns the reply text unparsed, raising separate
 * errors for transport failures, unexpected statuses and faults of the service. Exchange writes
 * the envelope, asks Address where to send it, and posts it through HttpExchange. Address uses the
 * same function for a plain GET when the endpoint has to come from a WSDL document. During a
 * transfer, the Receive and Progress callbacks share one TReceiver on the stack of HttpExchange.
 */
#include "platform/soap/HTTPRIO.h"

#include "platform/soap/SoapErrors.h"
#include "platform/system/CurlEasy.h"
#include "platform/system/CurlProxy.h"

#include <memory>
#include <pugixml.hpp>

namespace vexa::soap {

namespace {

// Where the reply goes while it arrives.
struct TReceiver {
    std::string Body;
    std::size_t MaxBytes;
    bool TooLarge = false;
    const std::atomic<bool>* Stop;
};

// Returning fewer bytes than were offered makes libcurl abort with a plain write error, so
// TooLarge records the real cause. With a limit of 1000 and 900 bytes held, a chunk of 200 is
// refused whole, while one of 100 still fits.
std::size_t Receive(char* data, std::size_t size, std::size_t count, void* context) {
    auto& receiver = *static_cast<TReceiver*>(context);
    const std::size_t bytes = size * count;
    if (receiver.Body.size() + bytes > receiver.MaxBytes) {
        receiver.TooLarge = true;
        return 0;
    }
    receiver.Body.append(data, bytes);
    return bytes;
}

// A nonzero result aborts the transfer, which FailureOf reports as Cancelled. libcurl also calls
// this while no data moves, so a stalled request can be stopped.
int Progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& receiver = *static_cast<const TReceiver*>(context);
    return receiver.Stop != nullptr && receiver.Stop->load() ? 1 : 0;
}

THttpFailure FailureOf(CURLcode code, bool tooLarge) {
    // Must come first: an abort by Receive arrives as a write error, which the switch would report
    // as Connect.
    if (tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return THttpFailure::TooLarge;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return THttpFailure::Timeout;
    case CURLE_ABORTED_BY_CALLBACK:
        return THttpFailure::Cancelled;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return THttpFailure::Address;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return THttpFailure::Tls;
    default:
        return THttpFailure::Connect;
    }
}

// The address of a port of a service in a WSDL document; "" when it names none.
std::string WsdlAddress(const std::string& wsdl, const std::string& service,
                        const std::string& port) {
    pugi::xml_document document;
    if (!document.load_buffer(wsdl.data(), wsdl.size()))
        return {};
    const auto local = [](pugi::xml_node node) {
        const std::string_view name = node.name();
        const std::size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    };
    // Compares local names, so any prefixes will do. The first address element under the matching
    // port is taken, whatever its binding, and one without a location gives "".
    for (pugi::xml_node serviceNode : document.document_element().children())
        if (local(serviceNode) == "service" && serviceNode.attribute("name").value() == service)
            for (pugi::xml_node portNode : serviceNode.children())
                if (local(portNode) == "port" && portNode.attribute("name").value() == port)
                    for (pugi::xml_node address : portNode.children())
                        if (local(address) == "address")
                            return address.attribute("location").value();
    return {};
}

} // namespace

THTTPReply HttpExchange(const THTTPWebNode& Node, const std::string& URL, const std::string* Body,
                        const std::vector<std::string>& Headers, const std::atomic<bool>* Stop) {
    sys::InitCurlOnce();
    sys::TCurlHandle curl(curl_easy_init());
    if (!curl)
        throw ESOAPHTTPException(THttpFailure::Connect, "the HTTP client cannot start");
    CURL* h = curl.get();
    // A body over 1 KiB would otherwise wait for a "100 Continue" that few servers send.
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    for (const std::string& header : Headers)
        list = curl_slist_append(list, header.c_str());
    // libcurl keeps only the pointer to the list, so this owner has to live until the transfer is
    // over.
    const sys::THeaderList headers(list);

    TReceiver receiver{{}, Node.MaxReplyBytes, false, Stop};
    // Starts empty because libcurl may fail without writing a message; the general text for the
    // code is used then.
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(h, CURLOPT_URL, URL.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is handed back with its own status, which the callers here treat as a failure.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, Node.ConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, Node.TimeoutMs);
    // Stops a reply whose announced length is too large before its body arrives; Receive covers
    // replies that announce none.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Node.MaxReplyBytes));
    curl_easy_setopt(h, CURLOPT_USERAGENT, Node.UserAgent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Receive);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &receiver);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &receiver);
    // Without this libcurl never calls Progress, and Stop would have no effect.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    sys::SetCurlProxy(h, {Node.Proxy, Node.NoProxy, Node.UserName, Node.Password});
    if (Body != nullptr) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // The body is not copied, so it must stay alive during the transfer. The explicit size
        // lets it contain NUL bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, Body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body->size()));
    }

    const CURLcode code = curl_easy_perform(h);
    // An HTTP error status is not a libcurl failure here, so replies such as 404 or 500 are
    // returned for the caller to judge.
    if (code != CURLE_OK) {
        const THttpFailure failure = FailureOf(code, receiver.TooLarge);
        const std::string reason =
            failure == THttpFailure::TooLarge
                ? "the reply is larger than " + std::to_string(Node.MaxReplyBytes) + " bytes"
                : std::string(*error != '\0' ? error : curl_easy_strerror(code));
        throw ESOAPHTTPException(failure, "HTTP request to the service failed: " + reason);
    }
    THTTPReply reply;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.Status);
    // The text belongs to the handle and is null when the reply has no such header, so it is
    // copied into the reply.
    const char* type = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type);
    reply.ContentType = type != nullptr ? type : "";
    reply.Body = std::move(receiver.Body);
    return reply;
}

std::string THTTPRIO::Exchange(const TInterfaceInfo& Interface, const std::string& Operation,
                               const std::vector<TSoapArg>& Args) {
    // Written before any network use, so arguments that cannot be converted fail without
    // contacting the service.
    const std::string request = WriteRequest(Interface, Operation, Args);
    const THTTPReply reply =
        HttpExchange(HTTPWebNode, Address(), &request,
                     {"Content-Type: text/xml; charset=\"" + Interface.Encoding + "\"",
                      "SOAPAction: \"" + Interface.SOAPAction + "\""},
                     Stop);
    if (reply.Status == 200)
        return reply.Body;
    // SOAP 1.1 sends a Fault with status 500; it raises here as the service's own error.
    if (reply.Status == 500) {
        try {
            ReadResponse(reply.Body, nullptr, nullptr);
        } catch (const ESOAPDomConvertError&) {
            // no SOAP reply: an HTTP failure
        }
    }
    throw ESOAPHTTPException(THttpFailure::Status,
                             "the service answered HTTP " + std::to_string(reply.Status),
                             reply.Status);
}

// A set URL wins over the WSDL. The address found is not stored, so each call without a URL
// fetches the description again.
std::string THTTPRIO::Address() {
    if (!URL.empty() || WSDLLocation.empty())
        return URL;
    const THTTPReply wsdl = HttpExchange(HTTPWebNode, WSDLLocation, nullptr, {}, Stop);
    if (wsdl.Status != 200)
        throw ESOAPHTTPException(
            THttpFailure::Status,
            "the service description answered HTTP " + std::to_string(wsdl.Status), wsdl.Status);
    const std::string address = WsdlAddress(wsdl.Body, Service, Port);
    if (address.empty())
        throw ESOAPDomConvertError("the service description names no address of " + Service + "/" +
                                   Port);
    return address;
}

} // namespace vexa::soap
