#include "core/globals/unitDeploymentKeys.h"

#include "core/database/dmUser.h"
#include "core/database/dmVexa.h"
#include "core/domain/unitVexaFormData.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitSystem_Files.h"
#include "platform/rtl/IniFile.h"

#include <functional>
#include <string_view>

namespace vexa {
namespace {

constexpr std::string_view KeysSection = "Keys";

struct DeploymentKey {
    std::string_view name;                         // the key's name in [Keys]
    std::function<void(const std::string&)> apply; // hands a configured value to its user
};

const DeploymentKey deploymentKeys[] = {
    {"FilePassphrase", [](const std::string& v) { SetFilePassphrase(v); }},
    {"CoreDesKey", [](const std::string& v) { SetCoreDesKey(v); }},
    {"DirZipPassword", [](const std::string& v) { SetDirZipPassword(v); }},
    {"FormDataPassphrase", [](const std::string& v) { SetFormDataPassphrase(v); }},
    {"SessionPassword", [](const std::string& v) { VexaDBSettings.SessionPassword = v; }},
    {"SecondSessionPassword",
     [](const std::string& v) { VexaDBSettings.SecondSessionPassword = v; }},
    {"LegacyPasswordPassphrase", [](const std::string& v) { SetLegacyPasswordPassphrase(v); }},
};

} // namespace

void LoadDeploymentKeys(const std::string& rootPath) {
    const rtl::TIniFile ini(rootPath + "bin/deployment.ini");
    for (const auto& key : deploymentKeys)
        if (ini.ValueExists(KeysSection, key.name))
            key.apply(ini.ReadString(KeysSection, key.name, ""));
}

} // namespace vexa
