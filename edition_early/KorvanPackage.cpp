// The earlier build of the regional edition as a run-time package (korvan): it registers the
// regional windows under the same class names as the later build's package, with the earlier
// build's variant, and its own editor frame. An installation names one of the two packages in
// SYSTEM.LOADBPLPACKAGES; naming both is refused by the class registry.
#include "edition/common/unitEditionVariant.h"
#include "edition_early/frameEditKV.h"
#include "platform/classreg/Package.h"

namespace {

void Initialize() {
    vexa::RegisterEdition(vexa::EarlierEdition);
    vexa::RegisterWindowClass<vexa::TEditKVFrame>();
}

} // namespace

VEXA_PACKAGE(Initialize, nullptr);
