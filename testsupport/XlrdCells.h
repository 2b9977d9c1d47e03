// What python3-xlrd, the independent reader of .xls files, sees in cells of a workbook: the
// tests that check our workbooks against it share this one call of xlrd_cells.py. A target
// that includes it defines VEXA_TESTSUPPORT_DIR (the folder of the script).
#pragma once

#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vexa::test {

// "sheet:row:col" (0-based) of each of Cells → "kind value format" as xlrd prints them; a
// reader that fails fails the test with what it printed.
inline std::map<std::string, std::string> XlrdCells(const std::filesystem::path& File,
                                                    const std::vector<std::string>& Cells) {
    std::string quoted = "'";
    for (char c : File.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    std::string command = "/usr/bin/python3 " VEXA_TESTSUPPORT_DIR "/xlrd_cells.py " + quoted + "'";
    for (const std::string& cell : Cells)
        command += " " + cell;
    int code = -1;
    const std::string output = RunCommand(command + " 2>&1", &code);
    EXPECT_EQ(code, 0) << output;
    std::map<std::string, std::string> facts;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        facts[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    return facts;
}

} // namespace vexa::test
