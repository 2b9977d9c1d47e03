/*
 * Fetches a taxpayer's account on a worker thread. Resume installs the completion handler before
 * starting, Execute stores the reply, and the handler takes ownership of the thread, passes on
 * reply and error, then frees it.
 */
#include "workspace/threadVexaAccountService.h"

#include "core/service/unitVexaProxy.h"
#include "workspace/unitVexaTaxService.h"

namespace vexa {

TAccountServiceThread::TAccountServiceThread() {
    VexaProxy->EnsureProxySetting();
}

TAccountServiceThread::~TAccountServiceThread() {
    Terminate();
    WaitFor();
}

void TAccountServiceThread::Resume() {
    OnTerminate = [](thread::TThread& Sender) {
        std::unique_ptr<TAccountServiceThread> self(static_cast<TAccountServiceThread*>(&Sender));
        if (self->OnAccountReceived)
            self->OnAccountReceived(std::move(self->AccountResponse), self->FatalException());
    };
    Start();
}

void TAccountServiceThread::Execute() {
    AccountResponse = VexaTaxServiceProxy->GetAccount(taxPrincipal_.get(), TerminatedFlag());
}

} // namespace vexa
