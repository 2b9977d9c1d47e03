// What the shell offers the system pages, which are a package of their own: the main window's
// page count, logout, closing and exit, the login window's password box and the security
// service's user operations.
#pragma once

namespace vexa {

// Fills SystemFramesHost() with the shell's windows and its security-service client.
void InstallSystemFramesHost();

} // namespace vexa
