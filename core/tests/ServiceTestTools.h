// What the service-client tests share: the process's proxy settings and transport limits put
// back after each test, no proxy in the environment, and the texts of core-service replies.
#pragma once

#include "core/service/unitVexaProxy.h"
#include "platform/dispatch/MainThread.h"
#include "testsupport/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace vexa::servicetest {

inline void ClearProxyEnvironment() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
}

// Keeps VexaProxy as it was; tests start without proxy, with short time limits.
class TServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ClearProxyEnvironment();
        VexaProxy->SetSettings({});
        VexaProxy->SetPrepareTransport(false);
        TVexaTransportLimits limits;
        limits.ConnectTimeoutMs = 2000;
        limits.TimeoutMs = 3000;
        VexaProxy->SetTransportLimits(limits);
    }
    void TearDown() override {
        ClearProxyEnvironment();
        VexaProxy->SetSettings({});
        VexaProxy->SetPrepareTransport(true);
        VexaProxy->SetTransportLimits({});
    }
};

// The text of a reply bean with a reply code and message, and a response item.
inline std::string BeanReply(const std::string& code, const std::string& message) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><service><handler>vexa.security"
           "</handler><replyCode>" +
           code + "</replyCode><replyMsg>" + message +
           "</replyMsg></service></head><body><response><items><item name=\"VexaUser\">"
           "<userName>张三</userName></item></items></response></body></root>";
}

// The core service's answer of invoke that carries Text.
inline test::THttpReply CoreServiceReply(const std::string& text) {
    return test::THttpReply::SoapString("invoke", "urn:CoreService", text);
}

// Runs the main thread's queued calls until Done or a few seconds passed; whether Done.
inline bool PumpUntil(const std::function<bool()>& Done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Done() && std::chrono::steady_clock::now() < deadline)
        dispatch::DefaultDispatcher().WaitAndProcess(std::chrono::milliseconds(50));
    return Done();
}

// A port on which nobody listens.
inline int ClosedPort() {
    test::TLoopbackHttpServer closed;
    return closed.Port();
}

} // namespace vexa::servicetest
