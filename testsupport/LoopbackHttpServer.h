// An HTTP/1.1 server on 127.0.0.1 for tests, on a free port, one thread per connection. It
// answers the replies scripted per path (files, lists, signatures, SOAP envelopes and Faults,
// bean replies, or a handler's answer), records every request with its headers and body, and
// can misbehave on purpose: cut an answer short, hold it half sent until released, flip a
// byte, or answer late (or, with a delay past the client's timeout, not at all).
//
// It is also a proxy for the client under test: requests in absolute form ("GET http://host/p")
// are answered by path like any other, optionally only with the right Proxy-Authorization,
// and SOCKS 4, 4a and 5 handshakes are accepted before the HTTP request that follows them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexa::test {

struct THttpRequest {
    std::string Method;
    std::string Target;  // the request target as sent ("/update/update2.txt", "http://h/p")
    std::string Headers; // the raw header lines
    std::string Body;
    std::string Socks; // the SOCKS handshake it came through ("socks5 127.0.0.1:80"), or ""

    // The value of a header (name compared without case); "" when absent.
    std::string Header(const std::string& name) const;
};

struct THttpReply {
    enum class TFault {
        None,
        Truncate, // declares the whole length, sends half the body, closes the connection
        Stall,    // sends the headers and half the body, then waits for ReleaseStalls
        Corrupt,  // flips the bits of the middle byte of the body
    };
    int Status = 200;
    std::string Body;
    std::string Headers; // extra header lines, each ended by CR LF
    TFault Fault = TFault::None;
    std::chrono::milliseconds Delay{0}; // waited before anything is sent

    // A 200 answer with the body, misbehaving as asked.
    static THttpReply Ok(std::string body, TFault fault = TFault::None) {
        THttpReply reply;
        reply.Body = std::move(body);
        reply.Fault = fault;
        return reply;
    }
    // A 200 answer with an HTML page in UTF-8.
    static THttpReply Page(std::string html, TFault fault = TFault::None) {
        THttpReply reply = Ok(std::move(html), fault);
        reply.Headers = "Content-Type: text/html; charset=utf-8\r\n";
        return reply;
    }
    // An answer with the status, extra header lines and a short body.
    static THttpReply WithStatus(int status, std::string headers = {}) {
        THttpReply reply;
        reply.Status = status;
        reply.Headers = std::move(headers);
        reply.Body = "status " + std::to_string(status);
        return reply;
    }
    // A SOAP 1.1 envelope (text/xml) whose Body holds bodyContent; the prefixes soapenv,
    // soapenc, xsd and xsi are declared on the envelope.
    static THttpReply Soap(const std::string& bodyContent, int status = 200);
    // A SOAP Fault, sent with status 500 as SOAP 1.1 wants.
    static THttpReply SoapFault(const std::string& faultCode, const std::string& faultString);
    // The reply of an RPC operation of the namespace that returns one xsd:string (escaped
    // here): "<ns1:<operation>Response><<operation>Return ...>text</...></...>".
    static THttpReply SoapString(const std::string& operation, const std::string& ns,
                                 const std::string& text);
};

class TLoopbackHttpServer {
public:
    using THandler = std::function<THttpReply(const THttpRequest&)>;

    TLoopbackHttpServer() : TLoopbackHttpServer(0) {}
    // On that port (0: a free one), so that a server can come back where an earlier one ran.
    explicit TLoopbackHttpServer(int Port);
    // Ends every connection (stalled and delayed ones too) and the listener.
    ~TLoopbackHttpServer();
    TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
    TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path) const;
    // "127.0.0.1:<port>".
    std::string Authority() const;
    int Port() const { return port_; }

    // Answers requests for the path (the target without scheme and host, query and escapes)
    // with the reply, or with what the handler makes of each request, from now on; paths
    // without a reply get 404.
    void Serve(const std::string& path, THttpReply reply);
    void Serve(const std::string& path, THandler handler);
    void Remove(const std::string& path);

    // From now on, requests in absolute form are answered only when they carry
    // "Proxy-Authorization: Basic" with these credentials; others get 407.
    void RequireProxyAuthorization(const std::string& user, const std::string& password);

    // Lets stalled answers go on and complete, now and from now on.
    void ReleaseStalls();

    // Every request received so far, in order; the number for one path.
    std::vector<THttpRequest> Requests() const;
    int RequestCount(const std::string& path) const;

private:
    void Accept();
    void Answer(int client);
    THttpReply ReplyFor(const THttpRequest& request) const;

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    bool stallsReleased_ = false;
    std::string proxyAuthorization_; // the expected header value, or "" for none
    std::map<std::string, THandler> handlers_;
    std::vector<THttpRequest> requests_;
    std::vector<int> clients_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace vexa::test
