// The host program: stands outside the client's own libraries and drives their start-up in
// the fixed order: the main data module (which opens or creates the local database in
// <root>data/), the pending database script, the global settings, the packages, the loader
// and update installation, then the main and login windows. Steps whose parts are not built
// yet are reported plainly.
#include "core/database/dmVexa.h"
#include "core/domain/unitVexaMisc.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitDeploymentKeys.h"
#include "core/globals/unitVexaSystem.h"
#include "platform/classreg/Package.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

void Report(const std::string& line) {
    std::printf("Vexa: %s\n", line.c_str());
}

void NotBuilt(const std::string& step) {
    Report("not built yet: " + step);
}

} // namespace

int main() {
    using namespace vexa;
    std::unique_ptr<TVexaDM> dm;
    try {
        Report("root directory " + VexaGlobals->RootPath);
        LoadDeploymentKeys(VexaGlobals->RootPath);
        dm = std::make_unique<TVexaDM>();
        Report("local database open: " + dm->dbMain.FileName());
        VexaMiscHelper->ExecuteDBScriptUpdate();
        Report("pending database script handled");
        VexaSystemConfig->LoadGlobalConfig();
        Report("global settings loaded");
        VexaMiscHelper->LoadBplPackages(VexaSystemConfig->LoadBplPackages());
        Report("packages loaded: \"" + VexaSystemConfig->LoadBplPackages() + "\"");
        VexaMiscHelper->UpdateVexaLoader();
        NotBuilt("installing downloaded update packages");
        NotBuilt("the application title and the login window's class");
        NotBuilt("the main window (UI.MAINFORMCLASSNAME \"" +
                 VexaSystemConfig->MainFormClassName() +
                 "\") and the login window "
                 "(UI.LOGINFORMCLASSNAME \"" +
                 VexaSystemConfig->LoginFormClassName() + "\")");
        Report("start-up finished; no window to show yet");
        classreg::TPackageLoader::Instance().UnloadAllPackages();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Vexa: start-up failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
