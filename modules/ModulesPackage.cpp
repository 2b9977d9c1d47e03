// The system pages as a run-time package: loading it registers their frame classes by name,
// so that the main window opens them for the modules that name them (the loader takes them
// out of the registry again when it unloads the package).
#include "modules/frameBrowserZorla.h"
#include "modules/frameServiceOnline.h"
#include "modules/frameServiceSite.h"
#include "modules/frameServiceToday.h"
#include "modules/frameSystemBackup.h"
#include "modules/frameSystemModule.h"
#include "modules/frameSystemPrefs.h"
#include "modules/frameSystemUser.h"
#include "platform/classreg/Package.h"

namespace {

void Initialize() {
    using namespace vexa;
    RegisterWindowClass<TSystemUserFrame>();
    RegisterWindowClass<TSystemPrefsFrame>();
    RegisterWindowClass<TSystemBackupFrame>();
    RegisterWindowClass<TSystemModuleFrame>();
    RegisterWindowClass<TServiceOnlineFrame>();
    RegisterWindowClass<TServiceTodayFrame>();
    RegisterWindowClass<TBrowserZorlaFrame>();
    RegisterWindowClass<TServiceSiteFrame>();
}

} // namespace

VEXA_PACKAGE(Initialize, nullptr);
