#include "shell/unitShellDefaults.h"

#include "core/database/dmVexa.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitVexaSystem.h"

namespace vexa {

bool EnsureBuiltInLocalUser() {
    if (VexaUserHelper->QueryMaxUserID() > 0)
        return false;
    VexaUserHelper->CreateUser(
        "sa", VexaSystemConfig->GetGlobalValue("SYSTEM.DEFAULTLOCALPASSWORD"), "系统管理员", "");
    return true;
}

bool EnsureDefaultModules() {
    const int categories = VexaDM->Execute(
        "INSERT INTO Category (Category, Label, Description, Level, CatType, Parent, \"Index\", "
        "ImageIndex, ImageIndex2, MenuIndex, MenuLevel, MenuCaption) "
        "SELECT * FROM (VALUES "
        "('SYSTEM', '系统', '系统功能', 1, 1, '', 0, 0, -1, 0, 1, '系统(&S)'), "
        "('SYSTEM_TOOLS', '系统工具', '软件信息、注销和退出', 2, 3, 'SYSTEM', 0, 0, -1, 0, 2, '')) "
        "WHERE NOT EXISTS (SELECT 1 FROM Category) AND NOT EXISTS (SELECT 1 FROM Module)");
    if (categories <= 0)
        return false;
    VexaDM->Execute(
        "INSERT INTO Module (Category, ModuleName, DisplayName, Description, Active, StartupIndex, "
        "ModuleType, \"Index\", ImageIndex, ToolBarIndex, ActionType, ActionName) VALUES "
        "('SYSTEM_TOOLS', 'SYS_ABOUT', '软件信息', '显示版本和版权信息', 1, 0, 1, 0, 14, 1, 0, "
        "'actHelpAbout'), "
        "('SYSTEM_TOOLS', 'SYS_LOGOUT', '注销', '注销当前用户，回到登录窗口', 1, 0, 1, 1, 15, 2, "
        "0, "
        "'actLogout'), "
        "('SYSTEM_TOOLS', 'SYS_EXIT', '退出', '退出系统', 1, 0, 1, 2, 13, 3, 0, 'actSystemExit')");
    return true;
}

} // namespace vexa
