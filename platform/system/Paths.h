// Locations the system derives from the running process and the user's environment.
#pragma once

#include <string>

namespace vexa::sys {

// Full path of the running executable (from /proc/self/exe); "" when it cannot be read.
std::string ExecutablePath();

// Directory of the running executable with a trailing "/"; "" when it cannot be read.
std::string ExecutableDir();

// The user's configuration directory: $XDG_CONFIG_HOME when set to an absolute path, else
// $HOME/.config; always with a trailing "/".
std::string UserConfigDir();

// Writes Content to Path atomically (rtl::WriteFileAtomically), creating missing parent
// directories first. False on any failure, with the previous file untouched.
bool SaveFileAtomically(const std::string& path, const std::string& content);

} // namespace vexa::sys
