// What every online service shares: the steps an online request goes through.
#pragma once

namespace vexa {

// The progress of an online request, in this order (0 to 10).
enum TVexaServiceStatus {
    vsInit,
    vsSending,
    vsReceiving,
    vsSuccess,
    vsFailure,
    vsPrechecking,
    vsCheckFailure,
    vsCheckSubmitRting,
    vsCheckSubmitFailure,
    vsSubmitSuccess,
    vsSubmitFailure
};

} // namespace vexa
