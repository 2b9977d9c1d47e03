// One fuzz input: a reply read as a record that holds every kind of value. Only the refusals
// of the reader may come out; anything else (a crash, another exception) is a finding.
#pragma once

#include "platform/soap/Envelope.h"
#include "platform/soap/SoapErrors.h"
#include "platform/soap/tests/SoapTestTypes.h"

#include <string_view>

namespace vexa::soaptest {

inline void FuzzSoapReply(std::string_view bytes) {
    RegisterTestTypes();
    std::unique_ptr<TRecord> record;
    try {
        soap::ReadResponse(bytes, &soap::SoapTypeOf<std::unique_ptr<TRecord>>(), &record);
    } catch (const soap::ESOAPException&) {
        // a Fault or a refused reply
    }
}

} // namespace vexa::soaptest
