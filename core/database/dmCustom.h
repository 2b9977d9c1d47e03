// The common base of every data module of the client.
#pragma once

namespace vexa {

// A data module: an object that owns database components. The base has no components and no
// behaviour of its own.
class TCustomDM {
public:
    // Data modules are owned through their base.
    virtual ~TCustomDM();
};

} // namespace vexa
