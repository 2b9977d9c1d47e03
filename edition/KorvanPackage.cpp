// The regional edition as a run-time package (korvanfull): loading it registers its windows by
// name, so that the host makes the login and main windows that the settings name and the main
// window opens the workspace that a module row names.
#include "edition/common/unitEditionVariant.h"
#include "platform/classreg/Package.h"

namespace {

void Initialize() {
    vexa::RegisterEdition(vexa::LaterEdition);
}

} // namespace

VEXA_PACKAGE(Initialize, nullptr);
