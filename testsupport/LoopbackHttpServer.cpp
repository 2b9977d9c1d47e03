/*
 * Runs a small HTTP server on the loopback address that answers from handlers registered by path
 * and records what clients sent. One thread accepts connections and starts another for each, which
 * reads a single request, finds the reply and sends it, optionally late, cut short, stalled or
 * with a damaged byte. It also plays the proxy: a SOCKS greeting is answered in place, and a
 * request with an absolute target may need proxy credentials. Handlers, the request log, open
 * sockets and the stop and release flags are shared under one mutex, and a condition variable
 * wakes waiting replies. The destructor stops and joins these threads.
 */
#include "testsupport/LoopbackHttpServer.h"

#include "platform/crypto/Base64.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdint>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vexa::test {
namespace {

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a connection the client
// has closed into a false result instead of a SIGPIPE that would end the process. Empty input
// succeeds without a call.
bool SendAll(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string StatusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 500:
        return "Internal Server Error";
    // A handler may use other codes; they go out with this placeholder phrase beside the right
    // number.
    default:
        return "Status";
    }
}

// The value of a header in a raw header block (name compared without case); "" when absent.
std::string HeaderValue(const std::string& headers, const std::string& name) {
    std::size_t start = 0;
    while (start < headers.size()) {
        const std::size_t end = headers.find("\r\n", start);
        const std::string line = headers.substr(start, end - start);
        // A last line without CRLF runs to the end of the block and ends the loop.
        start = end == std::string::npos ? headers.size() : end + 2;
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && rtl::SameText(line.substr(0, colon), name))
            return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return {};
}

// Asks for no more than is still missing, so bytes of the next protocol step stay in the socket
// for the next reader. A count of 0 succeeds without touching the socket, as with an empty SOCKS 5
// method list.
bool RecvExactly(int socket, std::size_t count, std::string& out) {
    out.clear();
    char buffer[512];
    while (out.size() < count) {
        const ssize_t n = ::recv(socket, buffer, std::min(sizeof buffer, count - out.size()), 0);
        if (n <= 0)
            return false;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Reads bytes up to and without a NUL.
bool RecvText(int socket, std::string& out) {
    out.clear();
    char c;
    // Reading byte by byte leaves everything after the NUL in the socket. A text of 1024 bytes or
    // more is refused, so a client that sends no NUL cannot make this grow without end.
    while (out.size() < 1024) {
        if (::recv(socket, &c, 1, 0) != 1)
            return false;
        if (c == '\0')
            return true;
        out += c;
    }
    return false;
}

// Needs two bytes, high byte first: 0x1F 0x90 gives 31 * 256 + 144 = 8080. Without the casts a
// byte from 0x80 up would count as negative where char is signed.
int PortOf(const std::string& bytes) {
    return static_cast<unsigned char>(bytes[0]) * 256 + static_cast<unsigned char>(bytes[1]);
}

std::string Dotted(const std::string& bytes) {
    std::string text;
    for (const char b : bytes)
        text += (text.empty() ? "" : ".") + std::to_string(static_cast<unsigned char>(b));
    return text;
}

// Answers a SOCKS 4, 4a or 5 CONNECT as if the connection had been made; what follows on the
// socket is the client's HTTP request. Returns "socks5 host:port" and the like, "" on failure.
std::string SocksHandshake(int socket, unsigned char version) {
    std::string head, text;
    if (version == 4) {
        // The version byte was only peeked at by Answer, so it is still the first of these eight:
        // version, command, port in two bytes, address in four.
        if (!RecvExactly(socket, 8, head) || !RecvText(socket, text)) // user id
            return {};
        std::string host = Dotted(head.substr(4, 4));
        // An address 0.0.0.x with x not 0 is the SOCKS 4a mark that a host name follows the user
        // id; that name then replaces the dotted address.
        const bool byName = head[4] == 0 && head[5] == 0 && head[6] == 0 && head[7] != 0;
        if (byName && !RecvText(socket, host))
            return {};
        const char granted[8] = {0, 0x5A, 0, 0, 0, 0, 0, 0};
        if (!SendAll(socket, std::string_view(granted, sizeof granted)))
            return {};
        return std::string(byName ? "socks4a " : "socks4 ") + host + ":" +
               std::to_string(PortOf(head.substr(2, 2)));
    }
    // SOCKS 5 opens with the version, a count and that many authentication methods. The answer
    // picks method 0, no authentication, whatever was offered. Its length is given explicitly
    // because the second byte is a NUL. The four bytes read next are version, command, a reserved
    // byte and the address type.
    if (!RecvExactly(socket, 2, head) ||
        !RecvExactly(socket, static_cast<unsigned char>(head[1]), text) ||
        !SendAll(socket, std::string_view("\x05\x00", 2)) || !RecvExactly(socket, 4, head))
        return {};
    std::string host;
    // Type 1 is an IPv4 address, type 3 a name preceded by its length in one byte. Other types,
    // IPv6 among them, fail the handshake, and Answer then ends the connection without a reply.
    switch (head[3]) {
    case 1:
        if (!RecvExactly(socket, 4, text))
            return {};
        host = Dotted(text);
        break;
    case 3:
        if (!RecvExactly(socket, 1, text) ||
            !RecvExactly(socket, static_cast<unsigned char>(text[0]), host))
            return {};
        break;
    default:
        return {};
    }
    std::string port;
    const char granted[10] = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    if (!RecvExactly(socket, 2, port) ||
        !SendAll(socket, std::string_view(granted, sizeof granted)))
        return {};
    return "socks5 " + host + ":" + std::to_string(PortOf(port));
}

// Reads one request: the header block, then as many body bytes as Content-Length says.
bool ReadRequest(int socket, THttpRequest& request) {
    std::string data;
    char buffer[8192];
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t lineEnd = data.find("\r\n");
    const std::string line = data.substr(0, lineEnd);
    const std::size_t firstBlank = line.find(' ');
    const std::size_t secondBlank = line.find(' ', firstBlank + 1);
    request.Method = line.substr(0, firstBlank);
    request.Target = line.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    // The length reaches two bytes past headerEnd, so the last header line keeps its CRLF. With no
    // headers at all, lineEnd equals headerEnd and the block is empty.
    request.Headers = data.substr(lineEnd + 2, headerEnd - lineEnd);
    // The start of the body may have come with the headers; the loop below fetches only what is
    // still missing.
    request.Body = data.substr(headerEnd + 4);
    const std::string length = HeaderValue(request.Headers, "Content-Length");
    const std::size_t expected = length.empty() ? 0 : std::stoul(length);
    while (request.Body.size() < expected) {
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        request.Body.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// The path of a request target: without its query, percent escapes decoded.
std::string TargetPath(const std::string& target) {
    std::string raw = target.substr(0, target.find('?'));
    // A proxied request names the whole URL; scheme and host are dropped, and a URL without a path
    // means "/". The test for a leading slash keeps an ordinary path that happens to contain "://"
    // whole.
    if (const auto scheme = raw.find("://"); scheme != std::string::npos && raw[0] != '/') {
        const auto path = raw.find('/', scheme + 3);
        raw = path == std::string::npos ? "/" : raw.substr(path);
    }
    std::string path;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // An incomplete or non-hexadecimal escape is copied as it stands.
        if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(raw[i + 1]) &&
            std::isxdigit(raw[i + 2])) {
            path += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += raw[i];
        }
    }
    return path;
}

// Quotes are left alone, since the results are placed only between tags, not in attributes.
std::string EscapeXml(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string THttpRequest::Header(const std::string& name) const {
    return HeaderValue(Headers, name);
}

// The content goes into the envelope unescaped because it is markup; SoapFault and SoapString
// escape their texts before they call this.
THttpReply THttpReply::Soap(const std::string& bodyContent, int status) {
    THttpReply reply;
    reply.Status = status;
    reply.Headers = "Content-Type: text/xml; charset=utf-8\r\n";
    reply.Body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                 "<soapenv:Envelope"
                 " xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\""
                 " xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\""
                 " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
                 " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                 "<soapenv:Body>" +
                 bodyContent + "</soapenv:Body></soapenv:Envelope>";
    return reply;
}

THttpReply THttpReply::SoapFault(const std::string& faultCode, const std::string& faultString) {
    return Soap("<soapenv:Fault><faultcode>" + EscapeXml(faultCode) + "</faultcode><faultstring>" +
                    EscapeXml(faultString) + "</faultstring><detail/></soapenv:Fault>",
                500);
}

// Builds an RPC-style answer: for operation "getName" the element is getNameResponse, holding
// getNameReturn with the text.
THttpReply THttpReply::SoapString(const std::string& operation, const std::string& ns,
                                  const std::string& text) {
    return Soap("<ns1:" + operation +
                "Response soapenv:encodingStyle="
                "\"http://schemas.xmlsoap.org/soap/encoding/\" xmlns:ns1=\"" +
                ns + "\"><" + operation + "Return xsi:type=\"xsd:string\">" + EscapeXml(text) +
                "</" + operation + "Return></ns1:" + operation + "Response>");
}

// Port 0 lets the system choose a free port; getsockname then tells which one, for Url and
// Authority. The accepting thread starts last, once the socket listens and port_ is set.
TLoopbackHttpServer::TLoopbackHttpServer(int Port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    if (listener_ >= 0)
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(Port));
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the loopback HTTP server cannot listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

// The order matters. The flag is set and the client sockets are shut down under the lock, which
// ends blocked reads and sends; the notification wakes delayed and stalled replies. The lock must
// be released before the joins, because each connection thread takes it to finish.
TLoopbackHttpServer::~TLoopbackHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const int client : clients_)
            ::shutdown(client, SHUT_RDWR);
    }
    released_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    // After this join no thread uses the listener and none adds to connections_, so closing the
    // one and walking the other needs no lock.
    acceptor_.join();
    ::close(listener_);
    for (auto& connection : connections_)
        connection.join();
}

std::string TLoopbackHttpServer::Url(const std::string& path) const {
    return "http://" + Authority() + path;
}

std::string TLoopbackHttpServer::Authority() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void TLoopbackHttpServer::Serve(const std::string& path, THttpReply reply) {
    Serve(path, [reply = std::move(reply)](const THttpRequest&) { return reply; });
}

// A path already served gets the new handler. Lookup uses the decoded path without its query, so
// register "/a b", not "/a%20b".
void TLoopbackHttpServer::Serve(const std::string& path, THandler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
}

void TLoopbackHttpServer::Remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    handlers_.erase(path);
}

void TLoopbackHttpServer::RequireProxyAuthorization(const std::string& user,
                                                    const std::string& password) {
    std::lock_guard lock(mutex_);
    // Kept in the exact form of the header value, so that ReplyFor can compare the two strings
    // directly.
    proxyAuthorization_ = "Basic " + crypto::Base64Encode(user + ":" + password);
}

void TLoopbackHttpServer::ReleaseStalls() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a thread about to wait cannot miss it. The flag stays set:
        // later stalled replies send both halves without a pause.
        stallsReleased_ = true;
    }
    released_.notify_all();
}

std::vector<THttpRequest> TLoopbackHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Requests that differ only in their query count together, and those answered with 404 or 407
// count too, as Answer records a request before it looks for the reply.
int TLoopbackHttpServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& request : requests_)
        count += TargetPath(request.Target) == path;
    return count;
}

THttpReply TLoopbackHttpServer::ReplyFor(const THttpRequest& request) const {
    // The handler is copied out and called after the lock is released, so it may itself call
    // Serve, Remove or Requests, and a slow one does not hold up other connections.
    THandler handler;
    {
        std::lock_guard lock(mutex_);
        // Only a target that does not begin with a slash counts as proxied; direct requests are
        // answered without credentials even when these are required.
        const bool proxied = !request.Target.empty() && request.Target[0] != '/';
        if (proxied && !proxyAuthorization_.empty() &&
            request.Header("Proxy-Authorization") != proxyAuthorization_)
            return THttpReply::WithStatus(407, "Proxy-Authenticate: Basic realm=\"loopback\"\r\n");
        const auto found = handlers_.find(TargetPath(request.Target));
        if (found != handlers_.end())
            handler = found->second;
    }
    if (handler)
        return handler(request);
    THttpReply missing;
    missing.Status = 404;
    missing.Body = "not found";
    return missing;
}

void TLoopbackHttpServer::Accept() {
    while (true) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // The lock covers both the check and the registration: a connection is either listed in
        // time for the destructor to shut it down, or sees stopping_ and is closed here. A failed
        // accept also ends the loop, which is how shutting down the listener stops this thread.
        std::lock_guard lock(mutex_);
        if (client < 0 || stopping_) {
            if (client >= 0)
                ::close(client);
            return;
        }
        clients_.push_back(client);
        connections_.emplace_back([this, client] { Answer(client); });
    }
}

void TLoopbackHttpServer::Answer(int client) {
    THttpRequest request;
    unsigned char first = 0;
    // Peeking leaves the byte for whichever reader comes next. No HTTP method begins with the byte
    // 4 or 5, so the first byte is enough to tell SOCKS from plain HTTP.
    const bool socks = ::recv(client, &first, 1, MSG_PEEK) == 1 && (first == 4 || first == 5);
    if (socks)
        request.Socks = SocksHandshake(client, first);
    if ((!socks || !request.Socks.empty()) && ReadRequest(client, request)) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        THttpReply reply = ReplyFor(request);
        std::unique_lock lock(mutex_);
        // Sleeps for the reply's delay, but the server's stop cuts it short. ReleaseStalls also
        // wakes this wait, yet the condition sends it back to sleep for the remaining time.
        released_.wait_for(lock, reply.Delay, [this] { return stopping_; });
        const bool stopped = stopping_;
        lock.unlock();
        // Inverts every bit of the middle byte, so the body differs while its length, and so
        // Content-Length, stays right.
        if (reply.Fault == THttpReply::TFault::Corrupt && !reply.Body.empty())
            reply.Body[reply.Body.size() / 2] ^= static_cast<char>(0xff);
        // Content-Length gives the full body size even when less will be sent; that is what lets a
        // client notice a truncated reply. A 7-byte body announces 7, and Truncate sends 3.
        const std::string head = "HTTP/1.1 " + std::to_string(reply.Status) + " " +
                                 StatusText(reply.Status) +
                                 "\r\nContent-Length: " + std::to_string(reply.Body.size()) +
                                 "\r\nConnection: close\r\n" + reply.Headers + "\r\n";
        const std::string_view body = reply.Body;
        const std::size_t half = body.size() / 2;
        if (!stopped && SendAll(client, head)) {
            switch (reply.Fault) {
            case THttpReply::TFault::Truncate:
                SendAll(client, body.substr(0, half));
                break;
            case THttpReply::TFault::Stall: {
                SendAll(client, body.substr(0, half));
                std::unique_lock hold(mutex_);
                released_.wait(hold, [this] { return stopping_ || stallsReleased_; });
                // On a stop the second half is dropped. Otherwise the lock is released first,
                // since a send can block and the other threads need the mutex.
                if (!stopping_) {
                    hold.unlock();
                    SendAll(client, body.substr(half));
                }
                break;
            }
            // Corrupt ends up here as well, its body already altered above.
            default:
                SendAll(client, body);
            }
        }
    }
    ::shutdown(client, SHUT_WR);
    // The socket leaves clients_ and is closed under one lock, so the destructor cannot shut down
    // a descriptor number that has since been given to something else.
    std::lock_guard lock(mutex_);
    std::erase(clients_, client);
    ::close(client);
}

} // namespace vexa::test
