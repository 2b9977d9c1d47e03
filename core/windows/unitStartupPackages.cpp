/*
 * Loads a list of packages and takes it back on failure: it notes which packages were already
 * initialised, loads the list, and on a package error unloads the newcomers before telling the
 * user why.
 */
#include "core/windows/unitStartupPackages.h"

#include "core/domain/unitVexaMisc.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/classreg/ClassConflict.h"

#include <algorithm>
#include <vector>

namespace vexa {

namespace {

std::string PackageFailureText(const classreg::EPackageError& Error) {
    // A conflict carries both package names and the class name; an empty owner means that the
    // client program itself provides the class.
    if (const auto* conflict = dynamic_cast<const classreg::EPackageConflict*>(&Error)) {
        const std::string holder = conflict->OwnerPackage().empty()
                                       ? "客户端程序"
                                       : "已加载的程序包“" + conflict->OwnerPackage() + "”";
        return "程序包“" + conflict->Package() + "”不能与" + holder + "同时使用：两者都提供类“" +
               conflict->ClassName() +
               "”。\n请在系统设置 SYSTEM.LOADBPLPACKAGES 中只保留其中一个，然后重新启动客户端。";
    }
    return std::string("加载程序包失败，客户端不能启动。\n") + Error.what();
}

} // namespace

bool LoadStartupPackages(const std::string& List) {
    classreg::TPackageLoader& loader = classreg::TPackageLoader::Instance();
    std::vector<const classreg::TPackage*> before;
    // Remembers what was initialised before this call, so that the rollback leaves those packages
    // loaded.
    for (const classreg::TPackage* package : loader.Packages())
        if (package->State() == classreg::TPackageState::psInitialised)
            before.push_back(package);
    try {
        VexaMiscHelper->LoadBplPackages(List);
        return true;
    } catch (const classreg::EPackageError& error) {
        const std::vector<const classreg::TPackage*> known = loader.Packages();
        // Works on a copied list from its end, so later entries go before earlier ones.
        // UnloadPackage is repeated until the state changes, since one call need not end
        // psInitialised.
        for (auto package = known.rbegin(); package != known.rend(); ++package)
            if (std::find(before.begin(), before.end(), *package) == before.end())
                while ((*package)->State() == classreg::TPackageState::psInitialised) {
                    try {
                        loader.UnloadPackage((*package)->Name());
                    } catch (const classreg::EPackageError&) {
                        // Unloaded all the same; the failure that stops the start is told.
                    }
                }
        ShowError(PackageFailureText(error));
        return false;
    }
}

} // namespace vexa
