// A small HTTP/1.1 server on 127.0.0.1 for tests: it answers each request with the status the
// handler picks and remembers every request it received. Also serves as a forward proxy.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vexa::test {

// One received request: its request line and its raw header block.
struct ReceivedRequest {
    std::string requestLine;
    std::string headers;
};

class LoopbackHttpServer {
public:
    // The handler turns a request into the whole response text (status line, headers, body).
    using Handler = std::function<std::string(const ReceivedRequest&)>;

    explicit LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~LoopbackHttpServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }

    // The port it listens on.
    int Port() const { return port_; }

    // "http://127.0.0.1:<port>" followed by Path.
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Every request received so far.
    std::vector<ReceivedRequest> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // A response with the given status line tail ("200 OK") and extra header lines.
    static std::string Response(const std::string& status, const std::string& headers = {}) {
        return "HTTP/1.1 " + status + "\r\n" + headers +
               "Content-Length: 2\r\nConnection: close\r\n\r\nok";
    }

private:
    void Serve() {
        while (!stopping_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                return;
            std::string data;
            char buffer[4096];
            while (data.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                data.append(buffer, static_cast<size_t>(n));
            }
            ReceivedRequest request;
            const auto lineEnd = data.find("\r\n");
            request.requestLine = data.substr(0, lineEnd);
            if (lineEnd != std::string::npos)
                request.headers = data.substr(lineEnd + 2);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            const std::string response = handler_(request);
            ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
            ::shutdown(client, SHUT_WR);
            while (::recv(client, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(client);
        }
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

} // namespace vexa::test
