/*
 * Submits form data to the tax service on a worker thread and keeps the reply in Response;
 * destruction requests termination, then waits for the worker.
 */
#include "workspace/threadVexaDataService.h"

#include "core/service/unitVexaProxy.h"
#include "workspace/unitVexaTaxService.h"

namespace vexa {

TDataServiceThread::TDataServiceThread(bool CreateSuspended) {
    VexaProxy->EnsureProxySetting();
    if (!CreateSuspended)
        Start();
}

TDataServiceThread::~TDataServiceThread() {
    Terminate();
    WaitFor();
}

void TDataServiceThread::Execute() {
    Response = VexaTaxServiceProxy->SubmitFormData(principal_.get(), data_.get(), TerminatedFlag());
}

} // namespace vexa
