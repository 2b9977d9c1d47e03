// Internal to the class registry and the package loader: which package the classes being
// registered belong to, and the removal of a package's classes when it is unloaded.
#pragma once

#include <string_view>

namespace vexa::classreg::detail {

// Classes registered from now on belong to Owner, named OwnerName in errors (nullptr: to
// nobody, they stay for good).
void SetRegisteringOwner(const void* owner, std::string_view ownerName = {});

// Removes every class that belongs to Owner.
void UnRegisterClassesOf(const void* owner);

} // namespace vexa::classreg::detail
