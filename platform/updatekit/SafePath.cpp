/*
 * Vets names by their text alone, without touching the disk: one check accepts or refuses a single
 * file name, the other rebuilds a path component by component from what may be kept.
 */
#include "platform/updatekit/SafePath.h"

#include <algorithm>

namespace vexa::updatekit {

bool IsPlainFileName(std::string_view name) {
    // The explicit length 3 keeps the NUL in the set of refused characters.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> SafeRelativePath(std::string_view name) {
    if (name.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string path(name);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    const bool drive = path.size() >= 2 && path[1] == ':';
    if (path.starts_with('/') || drive)
        return std::nullopt;
    std::string relative;
    std::size_t start = 0;
    while (start <= path.size()) {
        // Without a further slash, end is the path's size and start then passes it, ending the
        // loop.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view component(path.data() + start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        if (component == "..")
            return std::nullopt;
        if (!relative.empty())
            relative += '/';
        relative += component;
    }
    return relative;
}

} // namespace vexa::updatekit
