// The item lists the regional editor's filing rules hand to the pick windows: a display name
// with a few strings (a reload item: sheet and cells, ticked, has a filing status, status; a
// pick-list option: code, ticked).
#pragma once

#include <string>
#include <vector>

namespace vexa {

struct TNamedStrings {
    std::string Name;
    std::vector<std::string> Strings;
};

using TNamedStringList = std::vector<TNamedStrings>;

} // namespace vexa
