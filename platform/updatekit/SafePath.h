// Checks on names that come from outside (update lists, archive entries): whatever they say,
// what is written stays inside the folder it is meant for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexa::updatekit {

// True for a plain file name: not empty, not "." or "..", without "/", "\" or NUL.
bool IsPlainFileName(std::string_view name);

// The stored name of an archive entry as a path relative to the folder it is extracted into:
// "\" counts as "/", "." and empty components are dropped, and the result joins the rest
// with "/" ("" for the folder itself). Nothing when the name is absolute, starts with a drive
// ("C:"), holds NUL or has a ".." component.
std::optional<std::string> SafeRelativePath(std::string_view name);

} // namespace vexa::updatekit
