// One fuzz input: a reply of the support service read as each result its operations take.
// Only the refusals of the SOAP reader may come out; anything else (a crash, another
// exception) is a finding.
#pragma once

#include "core/service/unitVexaServiceType.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/SoapErrors.h"
#include "update/package/unitVexaUpdateServiceType.h"

#include <memory>
#include <string_view>

namespace vexa::supporttest {

template <class R> void ReadAs(std::string_view bytes) {
    R result{};
    try {
        soap::ReadResponse(bytes, &soap::SoapTypeOf<R>(), &result);
    } catch (const soap::ESOAPException&) {
        // a Fault or a refused reply
    }
}

inline void FuzzSupportReply(std::string_view bytes) {
    ReadAs<std::unique_ptr<UpdateEntity>>(bytes);
    ReadAs<std::unique_ptr<PackageContentEntity>>(bytes);
    ReadAs<std::unique_ptr<UpdatePackage>>(bytes);
    ReadAs<std::unique_ptr<EventLog>>(bytes);
    ReadAs<ArrayOfVersion>(bytes);
    ReadAs<std::string>(bytes);
}

} // namespace vexa::supporttest
