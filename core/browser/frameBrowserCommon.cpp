#include "core/browser/frameBrowserCommon.h"

#include "core/domain/unitVexaModule.h"
#include "core/windows/formVexaCustom.h"

namespace vexa {

namespace {
struct TRegistration {
    TRegistration() { RegisterWindowClass<TBrowserCommonFrame>("TBrowserCommonFrame"); }
    ~TRegistration() { classreg::UnRegisterClass("TBrowserCommonFrame"); }
} registration;
} // namespace

void TBrowserCommonFrame::SetActive(bool Value) {
    if (Value)
        SetURL(Module() != nullptr ? Module()->URL : std::string());
    TVexaBrowserFrame::SetActive(Value);
}

} // namespace vexa
