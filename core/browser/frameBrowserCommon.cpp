/*
 * Registers the frame class by name during static initialisation; activation sets the module's URL
 * before the base class runs, while deactivation leaves the URL untouched.
 */
#include "core/browser/frameBrowserCommon.h"

#include "core/domain/unitVexaModule.h"
#include "core/windows/formVexaCustom.h"

namespace vexa {

namespace {
const TWindowClassRegistration<TBrowserCommonFrame>
    browserCommonFrameRegistration("TBrowserCommonFrame");
} // namespace

void TBrowserCommonFrame::SetActive(bool Value) {
    if (Value)
        SetURL(Module() != nullptr ? Module()->URL : std::string());
    TVexaBrowserFrame::SetActive(Value);
}

} // namespace vexa
