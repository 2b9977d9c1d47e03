// An HTTP/1.1 server on 127.0.0.1 for tests, on a free port, one thread per connection. It
// answers the replies scripted per path (files, lists, signatures, bean or SOAP answers),
// records every request with its headers and body, and can misbehave on purpose: cut an
// answer short, hold it half sent until released, flip a byte, or answer late.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexa::test {

struct THttpRequest {
    std::string Method;
    std::string Target;  // the request target as sent ("/update/update2.txt")
    std::string Headers; // the raw header lines
    std::string Body;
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
    // An answer with the status, extra header lines and a short body.
    static THttpReply WithStatus(int status, std::string headers = {}) {
        THttpReply reply;
        reply.Status = status;
        reply.Headers = std::move(headers);
        reply.Body = "status " + std::to_string(status);
        return reply;
    }
};

class TLoopbackHttpServer {
public:
    TLoopbackHttpServer();
    // Ends every connection (stalled ones too) and the listener.
    ~TLoopbackHttpServer();
    TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
    TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path) const;
    int Port() const { return port_; }

    // Answers requests for the path (the target without its query, escapes decoded) with the
    // reply from now on; paths without a reply get 404.
    void Serve(const std::string& path, THttpReply reply);
    void Remove(const std::string& path);

    // Lets stalled answers go on and complete, now and from now on.
    void ReleaseStalls();

    // Every request received so far, in order; the number for one path.
    std::vector<THttpRequest> Requests() const;
    int RequestCount(const std::string& path) const;

private:
    void Accept();
    void Answer(int client);
    THttpReply ReplyFor(const std::string& path) const;

    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    bool stallsReleased_ = false;
    std::map<std::string, THttpReply> replies_;
    std::vector<THttpRequest> requests_;
    std::vector<int> clients_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace vexa::test
