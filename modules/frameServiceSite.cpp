/*
 * Gives the browser frame the module's address, or an empty one without a module.
 */
#include "modules/frameServiceSite.h"

namespace vexa {

void TServiceSiteFrame::SetActive(bool Value) {
    SetURL(Module() != nullptr ? Module()->URL : std::string());
    TVexaBrowserFrame::SetActive(Value);
}

} // namespace vexa
