// The regional edition as a run-time package (korvanfull): loading it registers its windows by
// name, so that the host makes the login and main windows that the settings name and the main
// window opens the workspace that a module row names.
#include "edition/common/formKorvanLogin.h"
#include "edition/common/formKorvanMain.h"
#include "edition/common/formTaxEitMain.h"
#include "edition/common/frameKorvanEitMain.h"
#include "platform/classreg/Package.h"

namespace {

void Initialize() {
    using namespace vexa;
    RegisterWindowClass<TKorvanLoginForm>();
    RegisterWindowClass<TKorvanMainForm>();
    RegisterWindowClass<TTaxEitMainForm>();
    RegisterWindowClass<TKorvanEitMainFrame>();
}

} // namespace

VEXA_PACKAGE(Initialize, nullptr);
