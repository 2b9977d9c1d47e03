// The worker that submits one form's data to the data service. The caller makes it suspended
// on the main thread, hands it the principal and the data (which it owns), sets OnTerminate (run
// on the main thread when the call is over), starts it and takes Response afterwards; a failed
// call leaves Response null (FatalException then says why). Terminate ends a running exchange
// at once.
#pragma once

#include "platform/thread/Thread.h"
#include "workspace/unitVexaTaxServiceType.h"

#include <memory>

namespace vexa {

class TDataServiceThread : public thread::TThread {
public:
    // Reads the stored proxy settings when nothing has read them yet. Without CreateSuspended
    // the thread starts at once.
    explicit TDataServiceThread(bool CreateSuspended);
    // Ends the call, waits for it, then frees principal, data and a response not taken.
    ~TDataServiceThread() override;

    void SetPrincipal(std::unique_ptr<Principal> Value) { principal_ = std::move(Value); }
    void SetData(std::unique_ptr<FormData> Value) { data_ = std::move(Value); }
    void SetResponse(std::unique_ptr<FormDataResponse> Value) { Response = std::move(Value); }

    // What submitFormData returned; taken by the caller once the thread has ended.
    std::unique_ptr<FormDataResponse> Response;

protected:
    void Execute() override;

private:
    std::unique_ptr<Principal> principal_;
    std::unique_ptr<FormData> data_;
};

} // namespace vexa
