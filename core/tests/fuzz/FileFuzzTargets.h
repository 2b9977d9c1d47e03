// Fuzzing steps over the file parsers without a database: the INI reader, whose one write must
// leave every byte it did not change as it was, and the directory-zip extraction, which may
// only refuse with its own error and never write outside its target or anything when it
// refuses.
#pragma once

#include "core/utils/unitSystem_Files.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/IniFile.h"
#include "platform/zip/Zip.h"
#include "testsupport/FuzzSandbox.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vexa::coretest {

inline void FuzzIni(const testsupport::TFuzzSandbox& box, const std::string& input) {
    const std::string path = (box.Path() / "fuzz.ini").string();
    rtl::WriteFileAtomically(path, input);
    rtl::TIniFile ini(path);
    for (const std::string& section : ini.ReadSections())
        for (const std::string& key : ini.ReadSection(section))
            ini.ReadString(section, key, "");
    if (ini.SectionExists("VexaFuzz"))
        return;
    ini.WriteString("VexaFuzz", "键", "值");
    const std::string written = rtl::ReadFileBytes(path);
    // A new section goes at the end: the old bytes stay the start of the file, at most one line
    // break added to a last line that had none.
    const bool breakAdded = !input.empty() && input.back() != '\n';
    const std::string kept = written.substr(0, input.size());
    if (kept != input ||
        (breakAdded && written[input.size()] != '\r' && written[input.size()] != '\n'))
        std::abort();
    if (rtl::TIniFile(path).ReadString("VexaFuzz", "键", "") != "值")
        std::abort();
}

inline void FuzzUnzip(const testsupport::TFuzzSandbox& box, const std::string& input) {
    namespace fs = std::filesystem;
    const fs::path in = box.Path() / "in", out = in / "out";
    fs::create_directories(out);
    const std::string archive = (in / "t.zip").string();
    rtl::WriteFileAtomically(archive, input);
    zip::TExtractLimits limits;
    limits.MaxTotalBytes = 8 << 20;
    limits.MaxEntryBytes = 4 << 20;
    limits.MaxEntries = 2000;
    for (const bool recursive : {true, false}) {
        zip::TExtractBudget budget(limits);
        try {
            OSUnZipDir(archive, out.string() + "/", recursive, budget);
        } catch (const zip::EZipError&) {
            if (!fs::is_empty(out))
                std::abort(); // a refused archive wrote something
        }
        if (!recursive) {
            try {
                UnZipfile(archive, (out / "plain").string());
            } catch (const zip::EZipError&) {
            }
        }
        for (const auto& entry : fs::directory_iterator(box.Path()))
            if (entry.path() != in)
                std::abort(); // written outside the target
        for (const auto& entry : fs::directory_iterator(in))
            if (entry.path() != out && entry.path().filename() != "t.zip")
                std::abort();
        fs::remove_all(out);
        fs::create_directories(out);
        if (!fs::exists(archive))
            rtl::WriteFileAtomically(archive, input); // a recursive unpack removes its archive
    }
}

} // namespace vexa::coretest
