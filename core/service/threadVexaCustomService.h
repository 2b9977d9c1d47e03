// The worker that calls the custom service's callService and keeps the entity it returns. The
// caller makes it suspended, hands it the service id, the principal and the request entity
// (which the thread owns), sets OnTerminate (run on the main thread when the call is over),
// starts it, and takes ResultEntity afterwards; a failed call leaves it null.
#pragma once

#include "core/service/unitVexaServiceType.h"
#include "platform/thread/Thread.h"

#include <memory>
#include <string>

namespace vexa {

class TCustomServiceThread : public thread::TThread {
public:
    // Reads the stored proxy settings when nothing has read them yet (the thread is made on
    // the main thread). Without CreateSuspended the thread starts at once.
    explicit TCustomServiceThread(bool CreateSuspended);
    // Waits for the call, then frees the principal and the request entity; ResultEntity stays
    // with whoever took it.
    ~TCustomServiceThread() override;

    void SetSid(const std::string& Text) { Sid = Text; }
    void SetPrincipal(std::unique_ptr<Principal> Value) { principal_ = std::move(Value); }
    void SetCustomEntity(std::unique_ptr<CustomEntity> Value) { customEntity_ = std::move(Value); }

    std::string Sid;
    // What callService returned; null after a failure (FatalException then says why). The
    // caller takes it once the thread has ended.
    std::unique_ptr<CustomEntity> ResultEntity;

protected:
    void Execute() override;

private:
    std::unique_ptr<Principal> principal_;
    std::unique_ptr<CustomEntity> customEntity_;
};

} // namespace vexa
