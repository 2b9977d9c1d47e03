#include "testsupport/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vexa::test {
namespace {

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
    case 500:
        return "Internal Server Error";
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
        start = end == std::string::npos ? headers.size() : end + 2;
        const std::size_t colon = line.find(':');
        if (colon != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < colon; ++i)
            same = same && std::tolower(static_cast<unsigned char>(line[i])) ==
                               std::tolower(static_cast<unsigned char>(name[i]));
        if (same)
            return line.substr(line.find_first_not_of(' ', colon + 1));
    }
    return {};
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
    request.Headers = data.substr(lineEnd + 2, headerEnd - lineEnd);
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
    const std::string raw = target.substr(0, target.find('?'));
    std::string path;
    for (std::size_t i = 0; i < raw.size(); ++i) {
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

} // namespace

TLoopbackHttpServer::TLoopbackHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the loopback HTTP server cannot listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

TLoopbackHttpServer::~TLoopbackHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const int client : clients_)
            ::shutdown(client, SHUT_RDWR);
    }
    released_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    ::close(listener_);
    for (auto& connection : connections_)
        connection.join();
}

std::string TLoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TLoopbackHttpServer::Serve(const std::string& path, THttpReply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

void TLoopbackHttpServer::Remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    replies_.erase(path);
}

void TLoopbackHttpServer::ReleaseStalls() {
    {
        std::lock_guard lock(mutex_);
        stallsReleased_ = true;
    }
    released_.notify_all();
}

std::vector<THttpRequest> TLoopbackHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int TLoopbackHttpServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& request : requests_)
        count += TargetPath(request.Target) == path;
    return count;
}

THttpReply TLoopbackHttpServer::ReplyFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = replies_.find(path);
    if (found != replies_.end())
        return found->second;
    THttpReply missing;
    missing.Status = 404;
    missing.Body = "not found";
    return missing;
}

void TLoopbackHttpServer::Accept() {
    while (true) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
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
    if (ReadRequest(client, request)) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        THttpReply reply = ReplyFor(TargetPath(request.Target));
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, reply.Delay, [this] { return stopping_; });
        const bool stopped = stopping_;
        lock.unlock();
        if (reply.Fault == THttpReply::TFault::Corrupt && !reply.Body.empty())
            reply.Body[reply.Body.size() / 2] ^= static_cast<char>(0xff);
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
                if (!stopping_) {
                    hold.unlock();
                    SendAll(client, body.substr(half));
                }
                break;
            }
            default:
                SendAll(client, body);
            }
        }
    }
    ::shutdown(client, SHUT_WR);
    std::lock_guard lock(mutex_);
    std::erase(clients_, client);
    ::close(client);
}

} // namespace vexa::test
