// The tax workspace as a run-time package: loading it registers its window and frame classes
// by name, so that the module rows and the other packages make them by the names the settings
// and tables give.
#include "core/windows/formVexaCustom.h"
#include "platform/classreg/Package.h"
#include "workspace/formTaxLogin.h"
#include "workspace/frameAccountProp.h"
#include "workspace/frameBrowserTax.h"
#include "workspace/frameEitAccountProp.h"
#include "workspace/frameList.h"
#include "workspace/frameTaxList.h"

namespace {

void Initialize() {
    using namespace vexa;
    // The income-tax rules take the property frame's place in every window that makes it.
    RegisterWindowClass<TEitAccountPropFrame>(ClassNameOf<TAccountPropFrame>());
    RegisterWindowClass<TVexaListFrame>();
    RegisterWindowClass<TTaxListFrame>();
    RegisterWindowClass<TBrowserTaxFrame>();
    RegisterWindowClass<TTaxLoginForm>();
}

} // namespace

VEXA_PACKAGE(Initialize, nullptr);
