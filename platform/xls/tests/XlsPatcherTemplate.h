// A declaration-like template for the patcher's tests: formatted blank input cells (runs of
// them too), formulas on the same and on another sheet (number and text results, one text
// longer than a record), a defined
// name, and a selection sheet; saved by our writer and once more by LibreOffice, whose file
// carries the row-block index and string table that Excel writes.
#pragma once

#include "platform/spreadsheet/Workbook.h"
#include "platform/xls/Xls.h"
#include "platform/xls/tests/PeerTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace vexa::xls::patchtest {

namespace fs = std::filesystem;

inline std::unique_ptr<sheet::TWorkbook> TemplateWorkbook() {
    using namespace vexa::sheet;
    auto book = std::make_unique<TWorkbook>();
    TSheet& main = book->AddSheet("主表");
    TSheet& annex = book->AddSheet("附表");
    TSheet& choice = book->AddSheet("选择");
    const auto boxed = [](TStyle& style) {
        style.Left.Style = style.Right.Style = style.Top.Style = style.Bottom.Style =
            TBorderStyle::Thin;
    };
    main.SetString(0, 0, "企业所得税年度纳税申报表");
    main.SetString(0, 2, "纳税人识别号");
    main.SetString(0, 4, "收入");
    main.SetNumber(5, 2, 100);
    main.ChangeStyle(TRect{1, 2, 1, 7}, boxed);   // B3:B8 input cells
    main.ChangeStyle(TRect{1, 10, 5, 12}, boxed); // B11:F13 a table of inputs
    main.SetFormula(2, 4, "=B5*2");
    main.SetFormula(3, 4, "=B6+B7");
    main.SetFormula(4, 4, "=IF(B6>0,\"有\",0)");
    // A text result longer than one record (STRING and CONTINUE), which an edit lengthens.
    main.SetFormula(5, 4, "=REPT(\"甲\"&B5,5000)");
    book->AddDefinedName("NSRSBH", 0, TRect{1, 2, 1, 2});
    annex.SetFormula(0, 0, "=主表!C5+1");
    annex.SetFormula(2, 2, "=IF(主表!B5>0,\"正\",\"零\")");
    annex.SetString(1, 1, "附表说明");
    choice.SetString(0, 0, "项目");
    choice.ChangeStyle(TRect{1, 1, 1, 3}, boxed);
    book->Recalculate();
    return book;
}

// Runs a command line and returns what it printed; the exit code goes to *code.
inline std::string RunShell(const std::string& command, int* code = nullptr) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    if (code)
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The template saved by our writer.
inline const std::string& OurTemplate() {
    static const std::string bytes = SaveXls(*TemplateWorkbook());
    return bytes;
}

// The same saved once more by LibreOffice; empty when LibreOffice made nothing. The copy is kept
// in the temporary folder under the hash of ours, so that the test processes of one build (each
// test runs in a process of its own) start LibreOffice for it once between them: the processes
// that start together wait for the first one's conversion.
inline const std::string& LibreOfficeTemplate() {
    static const std::string bytes = [] {
        const fs::path cached = fs::temp_directory_path() /
                                ("vexa-patch-template-" +
                                 std::to_string(std::hash<std::string>{}(OurTemplate())) + ".xls");
        const int lock = open((cached.string() + ".lock").c_str(), O_CREAT | O_RDWR, 0600);
        flock(lock, LOCK_EX);
        struct TUnlock {
            int fd;
            ~TUnlock() { close(fd); }
        } unlock{lock};
        std::string made = ReadBytes(cached);
        if (!made.empty())
            return made;
        const fs::path dir =
            fs::temp_directory_path() / ("vexa-patch-lo-" + std::to_string(getpid()));
        fs::create_directories(dir / "in");
        WriteBytes(dir / "in" / "template.xls", OurTemplate());
        peers::Soffice(dir, "xls:MS Excel 97", dir / "in" / "template.xls");
        made = ReadBytes(dir / "template.xls");
        std::error_code ignored;
        if (!made.empty())
            fs::rename(dir / "template.xls", cached, ignored); // whole or not at all
        fs::remove_all(dir, ignored);
        return made;
    }();
    return bytes;
}

} // namespace vexa::xls::patchtest
