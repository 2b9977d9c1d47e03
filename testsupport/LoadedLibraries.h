// For the tests that check which libraries a program has loaded: libraries opened only when
// first needed must not be there before, and must be there after.
#pragma once

#include <fstream>
#include <string>

namespace vexa::testsupport {

// Whether a library whose file name starts with Name ("libcurl") is mapped into this process.
inline bool LibraryLoaded(const std::string& Name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/" + Name) != std::string::npos)
            return true;
    return false;
}

} // namespace vexa::testsupport
