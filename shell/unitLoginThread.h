// The online login check off the user-interface thread: its inputs (the typed values and the
// service and proxy settings) are taken on the user-interface thread before it starts, and its
// result (reachability and the reply) reaches that thread through the dispatcher.
#pragma once

#include "core/service/unitVexaCommonXmlBean.h"

#include <functional>
#include <memory>
#include <string>

namespace vexa {

class TLoginThread {
public:
    struct TInput {
        std::string UserName;
        std::string Password; // as typed; only its stored form leaves the machine
        int LoginType = 0;
        std::string SecurityURL;
        bool UseProxy = false;
        std::string ProxyHostPort;
        std::string ProxyUserName;
        std::string ProxyPassword;
    };
    struct TResult {
        bool Reachable = false;
        std::unique_ptr<TVexaCommonXmlBean> Reply; // nullptr: no reply
    };

    // The input with the settings read now (user-interface thread).
    static TInput CaptureInput(const std::string& UserName, const std::string& Password,
                               int LoginType);
    // The worker's step: the reachability of the security service, then the login check.
    static TResult LoginServer(const TInput& Input);
    // Runs LoginServer on a worker; Completed runs on the user-interface thread with the result.
    static void Start(TInput Input, std::function<void(TResult)> Completed);
};

} // namespace vexa
