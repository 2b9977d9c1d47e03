// What a fresh installation needs before its first login: the built-in local user "sa" with
// the default local password (SYSTEM.DEFAULTLOCALPASSWORD), and a main window with something
// in it (the system page with its tools, to which the user may add links of his own).
#pragma once

namespace vexa {

// Creates "sa" when the installation has no local user at all; true when it did.
bool EnsureBuiltInLocalUser();
// Adds the default categories and modules when the installation has neither; true when it did.
bool EnsureDefaultModules();

} // namespace vexa
