/*
 * Performs an online login check in three steps. CaptureInput copies the settings into a plain
 * value, Start hands that value to a detached thread running LoginServer, and the result is queued
 * back through the dispatcher to the caller's callback. The worker thus takes its address and
 * proxy values from the input rather than from the live configuration.
 */
#include "shell/unitLoginThread.h"

#include "core/database/dmUser.h"
#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaProxy.h"
#include "core/service/unitVexaServiceType.h"
#include "core/utils/unitSystem_OS.h"
#include "platform/dispatch/MainThread.h"
#include "shell/unitVexaOnlineUser.h"

#include <thread>

namespace vexa {

TLoginThread::TInput TLoginThread::CaptureInput(const std::string& UserName,
                                                const std::string& Password, int LoginType) {
    TInput input;
    input.UserName = UserName;
    input.Password = Password;
    input.LoginType = LoginType;
    input.SecurityURL = VexaSystemConfig->VexaServiceURLSecurity();
    const std::string type = VexaSystemConfig->ProxyType();
    // An empty type, "0", "5" or an empty host means no proxy: type "1" with host "gate" gives
    // true, type "5" with the same host false.
    input.UseProxy =
        !type.empty() && type != "0" && type != "5" && !VexaSystemConfig->ProxyHost().empty();
    input.ProxyHostPort = VexaSystemConfig->ProxyHost() + ":" + VexaSystemConfig->ProxyPort();
    input.ProxyUserName = VexaSystemConfig->ProxyUserName();
    input.ProxyPassword = VexaSystemConfig->ProxyPassword();
    return input;
}

TLoginThread::TResult TLoginThread::LoginServer(const TInput& Input) {
    TResult result;
    const std::string stored = TUserDM::EncryptPassword(Input.Password);
    try {
        result.Reachable = Input.UseProxy ? CheckUrl(Input.SecurityURL, Input.ProxyHostPort,
                                                     Input.ProxyUserName, Input.ProxyPassword)
                                          : CheckUrl(Input.SecurityURL);
    } catch (const std::exception&) {
        result.Reachable = false;
    }
    // An unreachable service ends the check here with a null Reply, so callers can tell it from a
    // reachable one that gave no answer.
    if (!result.Reachable)
        return result;
    Principal principal;
    principal.loginName = Input.UserName;
    principal.password = stored;
    try {
        result.Reply = VexaOnlineUserHelper->LoginCheck(principal, Input.LoginType);
    } catch (const std::exception&) {
        // A failed call looks the same as no reply; Reachable stays true.
        result.Reply.reset();
    }
    return result;
}

void TLoginThread::Start(TInput Input, std::function<void(TResult)> Completed) {
    std::thread([input = std::move(Input), completed = std::move(Completed)]() mutable {
        // Reply makes TResult move-only; holding it by shared pointer keeps the queued lambda
        // copyable, as std::function requires.
        auto result = std::make_shared<TResult>(LoginServer(input));
        dispatch::Queue([result, throughProxy = input.UseProxy, completed = std::move(completed)] {
            // The address did not answer through the proxy: the next service connection applies
            // the proxy settings afresh.
            if (throughProxy)
                VexaProxy->SetPrepareTransport(!result->Reachable);
            // The move empties the shared result, so it comes after Reachable has been read.
            completed(std::move(*result));
        });
    }).detach();
}

} // namespace vexa
