// The packages a client starts with (SYSTEM.LOADBPLPACKAGES), loaded so that a failure reaches
// the user instead of leaving a client whose windows half come from a package that failed.
#pragma once

#include <string>

namespace vexa {

// Loads the packages that List names (comma-separated) from bin/. When one cannot be loaded,
// the user is told which and why in an error box, the packages this call loaded are unloaded
// again, and the result is false: the client then starts none of their windows. Two packages
// that register one class name (two builds of one edition) are refused this way, naming both.
bool LoadStartupPackages(const std::string& List);

} // namespace vexa
