/*
 * Holds the one set of hooks, created on first use, and reads service replies so that a missing
 * reply or Service counts as failure.
 */
#include "core/windows/unitSystemFramesHost.h"

namespace vexa {

TSystemFramesHost& SystemFramesHost() {
    static TSystemFramesHost host;
    return host;
}

bool ReplySucceeded(const TVexaCommonXmlBean* Reply) {
    return Reply != nullptr && Reply->Service != nullptr && Reply->Service->ReplyCode == "0";
}

std::string ReplyMessage(const TVexaCommonXmlBean* Reply, const std::string& Fallback) {
    return Reply != nullptr && Reply->Service != nullptr ? Reply->Service->ReplyMsg : Fallback;
}

} // namespace vexa
