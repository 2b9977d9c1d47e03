// The worker that fetches a taxpayer's account from the tax service. It frees itself once its
// completion has run: the caller makes it with new, hands it the principal (which it owns),
// sets OnAccountReceived and calls Resume. Nothing of the client starts it yet.
#pragma once

#include "platform/thread/Thread.h"
#include "workspace/unitVexaTaxServiceType.h"

#include <functional>
#include <memory>
#include <string>

namespace vexa {

class TAccountServiceThread : public thread::TThread {
public:
    // Reads the stored proxy settings when nothing has read them yet.
    TAccountServiceThread();
    ~TAccountServiceThread() override;

    void SetTaxPrincipal(std::unique_ptr<TaxPrincipal> Value) { taxPrincipal_ = std::move(Value); }
    void SetAccountResponse(std::unique_ptr<Account> Value) { AccountResponse = std::move(Value); }

    // On the main thread once the call is over: the account (null after a failure) with the
    // reason of a failure; the thread is freed right after.
    std::function<void(std::unique_ptr<Account> Account, const std::string& Error)>
        OnAccountReceived;
    // Starts the call; from now on the thread belongs to itself.
    void Resume();

    // What getAccount returned.
    std::unique_ptr<Account> AccountResponse;

protected:
    void Execute() override;

private:
    std::unique_ptr<TaxPrincipal> taxPrincipal_;
};

} // namespace vexa
