// One fuzz input: a reply of the data or tax service read as each result their operations
// take. Only the refusals of the SOAP reader may come out; anything else (a crash, another
// exception) is a finding.
#pragma once

#include "platform/soap/Envelope.h"
#include "platform/soap/SoapErrors.h"
#include "workspace/unitVexaTaxServiceType.h"

#include <memory>
#include <string_view>

namespace vexa::taxtest {

template <class R> void ReadAs(std::string_view bytes) {
    R result{};
    try {
        soap::ReadResponse(bytes, &soap::SoapTypeOf<R>(), &result);
    } catch (const soap::ESOAPException&) {
        // a Fault or a refused reply
    }
}

inline void FuzzTaxReply(std::string_view bytes) {
    ReadAs<std::unique_ptr<FormData>>(bytes);
    ReadAs<std::unique_ptr<FormDataResponse>>(bytes);
    ReadAs<std::unique_ptr<Account>>(bytes);
}

} // namespace vexa::taxtest
