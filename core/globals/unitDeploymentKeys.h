// The deployment's keys and passwords. Data written by earlier installations is protected
// under fixed values, so each key has that value as its default; an installation may replace
// them in <root>bin/deployment.ini, section [Keys], without a new build.
#pragma once

#include <string>

namespace vexa {

// Reads <root>bin/deployment.ini and hands every key it sets to the unit that uses it; keys
// the file does not set keep their defaults. A missing file changes nothing.
void LoadDeploymentKeys(const std::string& rootPath);

} // namespace vexa
