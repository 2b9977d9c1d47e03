// The version records the system-update page shows: the main program's and those of the
// installed form templates, read once at the first Init.
#pragma once

#include "core/service/unitVexaServiceType.h"

#include <map>
#include <memory>

namespace vexa {

enum TVexaModuleType { omtApplication, omtTemplate };

// The version the user sees, the same wherever it is shown (about box, update check, update
// page): the software version (SYSTEM.CURRENTSOFTWAREVERSION where an installation sets one,
// else the main program's version from the build without its build number) and the update
// version, "1.0.0.12".
std::string SoftwareVersionText();
// The software version's fallback: the main program's version from the build without its build
// number ("1.0.0"); "" when the program's version is unknown.
std::string ProgramSoftwareVersion();

class TVexaVersionControl {
public:
    // The first call reads the records (Refresh); later calls do nothing.
    void Init();
    bool Initialized() const { return initialized_; }
    // Reads the records again.
    void Refresh() { LoadVersionInfo(); }
    // The main program's and the templates' records (not the modules').
    void LoadVersionInfo();
    // "APPLICATION", SYSTEM.VEXAMAINAPPID (88 when empty), the main program's version and its
    // fourth dot-separated part as build.
    void LoadMainVersionInfo();
    // One "TEMPLATE" record per form type, by form-type ID.
    void LoadTemplateVersionInfo();
    // One "MODULE" record per loaded module, by module ID.
    void LoadModuleVersionInfo();
    // Nothing: update modules have no records of their own.
    void LoadUpdateModuleInfo() {}

    Version MainVersionInfo;
    std::map<int, std::unique_ptr<Version>> TemplateVersionInfo;
    std::map<int, std::unique_ptr<Version>> ModuleVersionInfo;

private:
    bool initialized_ = false;
};

// The records, created when the update package loads.
extern TVexaVersionControl* VexaVersionControl;

} // namespace vexa
