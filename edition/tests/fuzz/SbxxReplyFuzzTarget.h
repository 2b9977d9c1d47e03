// One fuzz input: a cross-check reply of the bureau's service read as its records. Reading
// never raises; whatever it accepts holds only known records.
#pragma once

#include "edition/common/hjzsWebService.h"

#include <cstdlib>
#include <string>

namespace vexa::crosschecktest {

inline void FuzzSbxxReply(const std::string& reply) {
    const std::optional<TSbxxData> data = ReadSbxxReply(reply);
    if (data && !data->VatSales && !data->LastYear && !data->Losses)
        std::abort(); // accepted without a record
}

} // namespace vexa::crosschecktest
