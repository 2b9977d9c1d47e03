/*
 * Builds the version text shown to the user and keeps the version records of the main program, the
 * form templates and, on a separate call, the modules. Init fills the first two kinds once and
 * Refresh fills them again. Both read the global settings and the form helper, which therefore
 * have to be ready before the first call.
 */
#include "update/package/unitVexaVersion.h"

#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaModule.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Text.h"
#include "platform/rtl/SysUtils.h"

#include <charconv>

namespace vexa {

namespace {

// The single instance, reached from other files through the pointer below; that pointer owns
// nothing and must not be deleted.
TVexaVersionControl versionControlInstance;

int IntegerOr(const std::string& Text, int Default) {
    int value = 0;
    const char* last = Text.data() + Text.size();
    // from_chars skips no leading blanks and stops at the first character that does not fit, so
    // "88" gives 88, while "88a", " 88", "" and a number too large for an int give Default.
    const auto parsed = std::from_chars(Text.data(), last, value);
    return !Text.empty() && parsed.ec == std::errc() && parsed.ptr == last ? value : Default;
}

} // namespace

TVexaVersionControl* VexaVersionControl = &versionControlInstance;

void TVexaVersionControl::Init() {
    if (initialized_)
        return;
    Refresh();
    // Set only after the records are read, so an exception in Refresh lets the next Init try
    // again.
    initialized_ = true;
}

std::string ProgramSoftwareVersion() {
    std::string software;
    const std::vector<std::string> parts = SplitString(VexaGlobals->MainProgramVersion, '.');
    for (std::size_t i = 0; i < parts.size() && i < 3; ++i)
        software += (i > 0 ? "." : "") + parts[i];
    return software;
}

std::string SoftwareVersionText() {
    const std::string software =
        rtl::Trim(VexaSystemConfig->GetValueByUCN(0, "SYSTEM", "CURRENTSOFTWAREVERSION"));
    return (software.empty() ? ProgramSoftwareVersion() : software) + "." +
           std::to_string(VexaSystemConfig->CurrentUpadteVersion());
}

void TVexaVersionControl::LoadVersionInfo() {
    LoadMainVersionInfo();
    LoadTemplateVersionInfo();
    LoadUpdateModuleInfo();
}

void TVexaVersionControl::LoadMainVersionInfo() {
    MainVersionInfo.moduleType = "APPLICATION";
    MainVersionInfo.moduleID =
        IntegerOr(VexaSystemConfig->GetGlobalValue("SYSTEM.VEXAMAINAPPID"), 88);
    MainVersionInfo.version = VexaGlobals->MainProgramVersion;
    const std::vector<std::string> parts = SplitString(MainVersionInfo.version, '.');
    MainVersionInfo.build = parts.size() > 3 ? parts[3] : "";
}

void TVexaVersionControl::LoadTemplateVersionInfo() {
    // Destroys the old records, so a pointer taken from the map before a reload is no longer
    // valid.
    TemplateVersionInfo.clear();
    for (const auto& [id, formType] : VexaFormHelper->QueryFormTypes("", "")) {
        auto record = std::make_unique<Version>();
        record->moduleType = "TEMPLATE";
        record->moduleID = id;
        record->moduleName = formType->Name;
        record->version = formType->Version;
        record->build = formType->Build;
        TemplateVersionInfo[id] = std::move(record);
    }
}

void TVexaVersionControl::LoadModuleVersionInfo() {
    ModuleVersionInfo.clear();
    VexaModuleHelper->Init();
    for (const auto& module : VexaModuleHelper->Modules()) {
        auto record = std::make_unique<Version>();
        record->moduleType = "MODULE";
        record->moduleID = module->ID;
        record->version = std::to_string(module->Version);
        record->moduleName = module->ModuleName;
        record->viewName = module->DisplayName();
        record->summary = module->Description;
        ModuleVersionInfo[module->ID] = std::move(record);
    }
}

} // namespace vexa
