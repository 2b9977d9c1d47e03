/*
 * Copies the category and module records the update service sends into the local record types,
 * field by field. Both functions take ownership of a target, fill it or a new one, and hand it
 * back, so a caller updates an existing record by moving it in and keeping the result. The deleted
 * flag of either record is not carried over; a caller that needs it reads it from the remote
 * record.
 */
#include "update/package/unitVexaUpdateServiceTypeUtils.h"

namespace vexa {

std::unique_ptr<TVexaCategory>
RemoteCategoryTypeToLocalType(const VexaCategory& Remote, std::unique_ptr<TVexaCategory> Target) {
    // A given target keeps the value of each field that is not assigned below.
    if (Target == nullptr)
        Target = std::make_unique<TVexaCategory>();
    Target->Category = Remote.categoryName;
    Target->CatType = Remote.categoryType;
    Target->Level = Remote.level;
    Target->Index = Remote.index;
    Target->Parent = Remote.parentCategory;
    Target->Label = Remote.displayName;
    Target->Description = Remote.description;
    Target->ImageIndex = Remote.imageIndex;
    Target->ImageIndex2 = Remote.imageIndex2;
    Target->MenuIndex = Remote.menuIndex;
    Target->MenuLevel = Remote.menuLevel;
    Target->MenuCaption = Remote.menuCaption;
    Target->VisibleFilter = Remote.visibleFilter;
    Target->EnabledFilter = Remote.enableFilter;
    Target->Version = Remote.version;
    return Target;
}

std::unique_ptr<TVexaModule> RemoteModuleTypeToLocalType(const VexaModule& Remote,
                                                         std::unique_ptr<TVexaModule> Target) {
    if (Target == nullptr)
        Target = std::make_unique<TVexaModule>();
    Target->ModuleName = Remote.moduleName;
    Target->Category = Remote.category;
    Target->SetDisplayName(Remote.displayName);
    Target->Description = Remote.description;
    Target->Index = Remote.index;
    Target->ImageIndex = Remote.imageIndex;
    Target->URL = Remote.url;
    Target->StartupIndex = Remote.startupIndex;
    Target->ModuleType = Remote.moduleType;
    Target->ExtProps = Remote.extProps;
    Target->BizCategory = Remote.bizCategory;
    Target->FormTypeID = Remote.formTypeId;
    Target->ToolBarIndex = Remote.toolBarIndex;
    Target->VisibleFilter = Remote.visibleFilter;
    Target->EnabledFilter = Remote.enableFilter;
    Target->ActionType = Remote.actionType;
    Target->FrameClassName = Remote.frameClassName;
    Target->FrameCanShare = Remote.frameCanShare;
    Target->Group = Remote.group;
    Target->Version = Remote.version;
    // Categories have no such step: only a module's active flag reaches the local record.
    // Target->ID stays as it was.
    Target->SetActive(Remote.active);
    return Target;
}

} // namespace vexa
