// The common base of every data module of the client.
#include "core/database/dmCustom.h"

namespace vexa {

TCustomDM::~TCustomDM() = default;

} // namespace vexa
