// The service's category and module records as the local records of the main window.
#pragma once

#include "core/domain/unitVexaModule.h"
#include "update/package/unitVexaUpdateServiceType.h"

#include <memory>

namespace vexa {

// Fills Target (a new record when null) from the service's category and returns it; active,
// categoryId and mainVersion are not copied.
std::unique_ptr<TVexaCategory>
RemoteCategoryTypeToLocalType(const VexaCategory& Remote,
                              std::unique_ptr<TVexaCategory> Target = nullptr);
// Fills Target (a new record when null) from the service's module and returns it; actionName,
// moduleId and mainVersion are not copied.
std::unique_ptr<TVexaModule>
RemoteModuleTypeToLocalType(const VexaModule& Remote,
                            std::unique_ptr<TVexaModule> Target = nullptr);

} // namespace vexa
