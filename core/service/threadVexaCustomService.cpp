/*
 * Performs one callService exchange on a worker thread, between a constructor that loads the proxy
 * settings and a destructor that joins.
 */
#include "core/service/threadVexaCustomService.h"

#include "core/service/unitVexaProxy.h"
#include "core/service/unitVexaService.h"

namespace vexa {

TCustomServiceThread::TCustomServiceThread(bool CreateSuspended) {
    VexaProxy->EnsureProxySetting();
    if (!CreateSuspended)
        Start();
}

TCustomServiceThread::~TCustomServiceThread() {
    Terminate();
    // Joining before the members go keeps Execute from using freed inputs.
    WaitFor();
}

void TCustomServiceThread::Execute() {
    ResultEntity = VexaServiceProxy->callService(principal_.get(), Sid, customEntity_.get());
}

} // namespace vexa
