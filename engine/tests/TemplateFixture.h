// What the engine's tests share: a private folder for form files, sample templates written
// there (changed first where a test needs a variant), the workbook component and a scripted
// presenter that records the message boxes and answers them from a queue.
#pragma once

#include "engine/tools/SampleTemplates.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "platform/xls/Xls.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace vexa::testing {

// Records every box and answers with the next scripted button (OK, Yes... when none is left,
// the first button).
class ScriptedDialogs : public TVTDialogs {
public:
    struct Box {
        std::string Text, Caption;
        TVTButtons Buttons;
        TVTIcon Icon;
    };
    int MessageBox(const std::string& text, const std::string& caption, TVTButtons buttons,
                   TVTIcon icon) override {
        Shown.push_back({text, caption, buttons, icon});
        if (Answers.empty())
            return buttons == TVTButtons::YesNo ? mrYes : mrOk;
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    std::vector<Box> Shown;
    std::deque<int> Answers;
};

// A private folder removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexa-engine-XXXXXX");
        Path = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(Path); }
    std::string File(const std::string& name) const { return (Path / name).string(); }
    std::filesystem::path Path;
};

// Writes workbooks as form files and opens them in templates.
class TemplateFiles {
public:
    using Edit = std::function<void(sheet::TWorkbook&)>;

    // Writes the workbook (changed by Edit first) as Name in the folder; returns its path.
    std::string Write(std::unique_ptr<sheet::TWorkbook> book, const std::string& name,
                      const Edit& edit = {}) {
        if (edit) {
            edit(*book);
            book->Recalculate();
        }
        const std::string path = Folder.File(name);
        xls::SaveXlsFile(*book, path);
        return path;
    }
    // Opens a file in a new template (the component's previous workbook is replaced) and
    // runs Init.
    TVexaTemplate& Open(const std::string& path, bool isNew = false) {
        Template.reset();
        Template = std::make_unique<TVexaTemplate>(Book, path, &FormMD);
        Template->Dialogs = &Dialogs;
        Template->Init(isNew);
        return *Template;
    }
    // Writes and opens a workbook.
    TVexaTemplate& Open(std::unique_ptr<sheet::TWorkbook> book, const Edit& edit = {},
                        bool isNew = false) {
        return Open(Write(std::move(book), "form.xls", edit), isNew);
    }

    TempFolder Folder;
    TTemplateBook Book;
    TVexaFormMD FormMD;
    ScriptedDialogs Dialogs;
    std::unique_ptr<TVexaTemplate> Template;
};

// A control-sheet cell of a sample workbook, by A1 text.
inline sheet::TSheet& Page(sheet::TWorkbook& book, const std::string& caption) {
    return *book.FindSheet(caption);
}
inline void Put(sheet::TWorkbook& book, const std::string& caption, const std::string& a1,
                const std::string& text) {
    const TPoint p = CellTextToPoint(a1);
    Page(book, caption).SetText(p.X, p.Y, text);
}
inline void PutString(sheet::TWorkbook& book, const std::string& caption, const std::string& a1,
                      const std::string& text) {
    const TPoint p = CellTextToPoint(a1);
    Page(book, caption).SetString(p.X, p.Y, text);
}

// The message of the exception the call raises, or "" when it raises none.
template <class Call> std::string Raised(Call call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// What a shell command prints on either stream; its exit code in Status.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
    return test::RunCommand(command + " 2>&1", status);
}

// A file of the test data folder (engine/tests/data) and of the source tree.
inline std::string DataFile(const std::string& name) {
    return (std::filesystem::path(VEXA_TEST_DATA_DIR) / name).string();
}
inline std::string SourceFile(const std::string& relative) {
    return (std::filesystem::path(VEXA_TEST_DATA_DIR) / "../../.." / relative).string();
}

// The lines of ErrorLog.txt beside the test program that contain Token, in UTF-8.
inline std::vector<std::string> ErrorLogLines(const std::string& token) {
    const auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::ifstream in(dir / "ErrorLog.txt", std::ios::binary);
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);) {
        const std::string text = rtl::GbkToUtf8(line);
        if (text.find(token) != std::string::npos)
            found.push_back(text);
    }
    return found;
}

// Runs xmllint over the engine's GBK XML (with the declaration an export file carries); "" when
// it is well formed, else what xmllint says.
inline std::string XmlLintProblems(const TempFolder& folder, const std::string& gbk) {
    const std::string file = folder.File("lint.xml");
    rtl::WriteFileAtomically(file, "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<doc>\r\n" + gbk +
                                       "</doc>\r\n");
    int status = 0;
    const std::string output = RunCommand("xmllint --noout " + file, &status);
    return status == 0 ? std::string() : output;
}

} // namespace vexa::testing
