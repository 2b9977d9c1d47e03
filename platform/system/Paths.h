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

// Writes Content to Path through a temporary file in the same directory and a rename, so a
// failed write never leaves a half-written file. Creates missing parent directories. False on
// any failure, with the previous file untouched.
bool WriteFileAtomically(const std::string& path, const std::string& content);

} // namespace vexa::sys
