// The tax package's settings facade.
#pragma once

namespace vexa {

// Settings of the tax package, read through the settings object.
class TTaxConfig {
public:
    // TAX.REALTIMEVALIDATEDATA: the editor validates the form again each time it changes.
    bool RealtimeValidateData() const;
    // Passes a changed value to the settings object; an equal value does nothing.
    void SetRealtimeValidateData(bool value);
};

// The facade, alive while the tax package is loaded.
extern TTaxConfig* TaxConfig;

} // namespace vexa
