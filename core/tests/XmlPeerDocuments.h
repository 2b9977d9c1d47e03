// The XML documents data/xml/peer_inputs.py writes, shaped unlike our own: every encoding a peer
// writes, document types, references, deep and wide trees.
#pragma once

#include "core/tests/XmlTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vexa::xmltest {

// Calls check with the path of each document, in name order, and a path in another folder for
// a copy of it.
inline void ForEachPeerDocument(
    const std::function<void(const std::string& path, const std::string& copy)>& check) {
    TempFolder dir, copies;
    int status;
    RunCommand("/usr/bin/python3 " VEXA_TEST_DATA_DIR "/xml/peer_inputs.py " +
                   ShellQuoted(dir.path.string()),
               status);
    ASSERT_EQ(status, 0);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 20u);
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        check(file.string(), (copies.path / file.filename()).string());
    }
}

} // namespace vexa::xmltest
