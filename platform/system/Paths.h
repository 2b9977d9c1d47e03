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

// The product's own folder in it, UserConfigDir() + "Vexa/" (the user's registry values and
// the protection key). Earlier builds kept the protection key in "vexa/": what that folder
// holds moves here on first use, never over a file of the same name.
std::string UserConfigFolder();

// Writes Content to Path atomically (rtl::WriteFileAtomically), creating missing parent
// directories first. False on any failure, with the previous file untouched.
bool SaveFileAtomically(const std::string& path, const std::string& content);

} // namespace vexa::sys
