// What a fresh installation needs before its first login beyond its shipped rows: the built-in
// local user "sa" with the default local password (SYSTEM.DEFAULTLOCALPASSWORD). The shipped
// categories, modules and settings are the installation's initial data (dist/seed/).
#pragma once

namespace vexa {

// Creates "sa" when the installation has no local user at all; true when it did.
bool EnsureBuiltInLocalUser();

} // namespace vexa
