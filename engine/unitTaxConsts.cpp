/*
 * Passes the tax package's real-time validation setting through to the system configuration
 * object; it keeps no copy, so each read sees the current value.
 */
#include "engine/unitTaxConsts.h"

#include "core/globals/unitVexaSystem.h"

#include <memory>

namespace vexa {

namespace {
// Defined before TaxConfig, because globals in one source file initialise in order and the pointer
// is taken from this owner.
std::unique_ptr<TTaxConfig> TaxConfigInstance = std::make_unique<TTaxConfig>();
} // namespace

TTaxConfig* TaxConfig = TaxConfigInstance.get();

bool TTaxConfig::RealtimeValidateData() const {
    return VexaSystemConfig->RealtimeValidateData();
}

void TTaxConfig::SetRealtimeValidateData(bool value) {
    if (value != RealtimeValidateData())
        VexaSystemConfig->SetRealtimeValidateData(value);
}

} // namespace vexa
