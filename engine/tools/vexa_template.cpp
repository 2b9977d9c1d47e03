// vexa_template: the template engine from the command line, for template authors and support.
//
//   vexa_template [OPTIONS] FILE STEP...   open FILE, run the steps in order on the open form
//   vexa_template samples DIR              write the sample templates (.xls and .fods) into DIR
//
// FILE is a template (.xls) or a form-data file (.vfd). The steps:
//   ranges                  print the parsed control ranges
//   validate                list what the form's rules find: every cell rule and the module
//                           rules of every sheet
//   validate-sheet SHEET    the same with the module rules of sheet SHEET only (cell rules
//                           are always taken from every sheet, as in the editor)
//   xml OUT                 write the declaration XML (GBK) of the form's XML sheet to OUT
//   xml-sheet SHEET OUT     write the XML of sheet SHEET to OUT
//   add-row SHEET CELL      add a row below the row block that holds CELL
//   delete-row SHEET CELL   delete the row of CELL (the last row of its block, for a block
//                           that keeps its rows' XML a row that was added)
//   import-map MAP          load an import map and print its table
//   import MAP DATA         import an XML data file through an import map
//   add-page SHEET          add a page from template sheet SHEET and print its index
//   save OUT                save the form to OUT (encrypted when OUT ends in ".vfd")
// Nothing is written unless a step asks for it. SHEET is a 0-based page index and CELL an A1
// cell ("B6").
//
// Options: --new (open as a form just created: every business property is refreshed),
// --root DIR (installation root whose data/VexaDB.db gives account and setting values),
// --account ID (the taxpayer account whose values the form takes).
//
// A finding is printed as one line of tab-separated fields: the level's name and number (错误 1,
// 疑点 0, 不显示 2), its key (sheet, column and row, 0-based: "0_1_10"), the cell
// ("关联方!B11"), the title, the message and the extra text; errors first, then doubtful
// points, then the findings the editor does not show.
//
// Exit status: 0 every step ran and validation found no error and no doubtful point; 3 a
// validation found an error (level 1); 4 it found doubtful points (level 0) and no error;
// findings of level 2 do not count. 1 a step failed (its reason on standard error; later
// steps do not run); 2 the command line is wrong.
#include "core/database/dmVexa.h"
#include "core/globals/unitConsts.h"
#include "engine/tools/SampleTemplates.h"
#include "engine/tools/TemplateReport.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vexa;

namespace {

constexpr int ExitDone = 0, ExitFailed = 1, ExitUsage = 2, ExitErrors = 3, ExitDoubtful = 4;

int Usage() {
    std::cerr << "usage: vexa_template [--new] [--root DIR] [--account ID] FILE STEP...\n"
                 "       vexa_template samples DIR\n"
                 "steps: ranges | validate | validate-sheet SHEET | xml OUT | xml-sheet SHEET OUT\n"
                 "       | add-row SHEET CELL | delete-row SHEET CELL | import-map MAP\n"
                 "       | import MAP DATA | add-page SHEET | save OUT\n"
                 "exit status: 0 done, 3 errors found, 4 doubtful points found, 1 a step "
                 "failed, 2 usage\n";
    return ExitUsage;
}

// A command line that cannot be run.
class EUsage : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A step that cannot be done on this form.
class EStepFailed : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Answers every message box on the terminal with its first button.
class TerminalDialogs : public TVTDialogs {
public:
    int MessageBox(const std::string& text, const std::string& caption, TVTButtons buttons,
                   TVTIcon) override {
        std::cerr << "[" << caption << "] " << text << "\n";
        return buttons == TVTButtons::YesNo ? mrYes : mrOk;
    }
};

int Number(const std::string& text, const char* what) {
    int value = 0;
    if (!rtl::TryPlainDecimalToInt(text, value))
        throw EUsage(std::string(what) + " is no number: " + text);
    return value;
}

// The open form and what its validations found.
struct TRun {
    TVexaTemplate& Form;
    bool Errors = false;
    bool Doubtful = false;

    int Status() const { return Errors ? ExitErrors : Doubtful ? ExitDoubtful : ExitDone; }
};

// Prints the findings of a validation, errors first, then doubtful points, then the rest.
void Validate(TRun& run, int sheet) {
    TVexaTemplate& t = run.Form;
    const auto problems = t.ValidateData(sheet);
    std::vector<const TStringList::TEntry*> entries;
    for (const auto& entry : problems->Entries())
        entries.push_back(&entry);
    const auto rule = [](const TStringList::TEntry* entry) {
        return static_cast<const TVTCellValidationRule*>(entry->Object.get());
    };
    const auto rank = [](int level) { return level == 1 ? 0 : level == 0 ? 1 : 2; };
    std::stable_sort(entries.begin(), entries.end(), [&](auto* a, auto* b) {
        return rank(rule(a)->Level) < rank(rule(b)->Level);
    });
    for (const TStringList::TEntry* entry : entries) {
        const TVTCellValidationRule& r = *rule(entry);
        const char* level = r.Level == 1 ? "错误" : r.Level == 0 ? "疑点" : "不显示";
        const std::string caption = r.SheetIndex >= 0 && r.SheetIndex < t.Book().SheetCount()
                                        ? t.Book().GetSheet(r.SheetIndex).Caption()
                                        : std::to_string(r.SheetIndex);
        std::cout << level << "\t" << r.Level << "\t" << entry->Key << "\t" << caption << "!"
                  << PointToCellText({r.Col, r.Row}) << "\t" << r.Title << "\t" << r.Message
                  << "\t" << r.Extra << "\n";
        run.Errors = run.Errors || r.Level == 1;
        run.Doubtful = run.Doubtful || r.Level == 0;
    }
}

// Makes the row block under the cell the active one; false when the cell lies in none.
bool BlockRow(TVexaTemplate& t, int sheet, const std::string& cell, TPoint& p, bool& canAdd,
              bool& canDelete) {
    p = CellTextToGridPoint(cell);
    t.UpdateDRInActiveSheet(sheet);
    return t.IsDynamicRow(sheet, p.X, p.Y, canAdd, canDelete);
}

void AddRow(TVexaTemplate& t, int sheet, const std::string& cell) {
    TPoint p;
    bool canAdd = false, canDelete = false;
    if (!BlockRow(t, sheet, cell, p, canAdd, canDelete) || !canAdd)
        throw EStepFailed(cell + " lies in no row block that may grow");
    t.DRAddRow(sheet, p.Y);
}

void DeleteRow(TVexaTemplate& t, int sheet, const std::string& cell) {
    TPoint p;
    bool canAdd = false, canDelete = false;
    if (!BlockRow(t, sheet, cell, p, canAdd, canDelete) || !canDelete || !t.DRDeleteRow(sheet, p.Y))
        throw EStepFailed(cell + " is no row that may be deleted");
}

void LoadMap(TVexaTemplate& t, const std::string& map) {
    if (!t.LoadImportConfig(map, false))
        throw EStepFailed("no import map in " + map);
}

// One line per path: the path and its target ("0!B3", or "DR_1!0!B" for a row-block column).
void PrintImportTable(const TVexaTemplate& t) {
    for (const auto& [path, entry] : t.ImportTable())
        for (const auto& target : entry.Targets)
            std::cout << path << "\t"
                      << (target->DRAreaName.empty() ? "" : target->DRAreaName + "!")
                      << target->SheetIndex << "!" << target->CellText << "\n";
}

void Import(TVexaTemplate& t, const std::string& map, const std::string& data) {
    LoadMap(t, map);
    auto doc = MakeRef<TXmlDDocument>();
    doc->Load(data);
    const auto items = BuildImportItems(*doc);
    t.ImportXmlData(*items, false);
}

// A step: its name, the number of its arguments and what it does.
struct TStep {
    const char* Name;
    size_t Arguments;
    std::function<void(TRun&, const std::vector<std::string>&)> Run;
};

const std::vector<TStep>& Steps() {
    static const std::vector<TStep> steps = {
        {"ranges", 0, [](TRun& r, const auto&) { std::cout << samples::DescribeTemplate(r.Form); }},
        {"validate", 0, [](TRun& r, const auto&) { Validate(r, -1); }},
        {"validate-sheet", 1, [](TRun& r, const auto& a) { Validate(r, Number(a[0], "SHEET")); }},
        {"xml", 1,
         [](TRun& r, const auto& a) { rtl::WriteFileAtomically(a[0], r.Form.GetXMLStream(-1)); }},
        {"xml-sheet", 2,
         [](TRun& r, const auto& a) {
             rtl::WriteFileAtomically(a[1], r.Form.GetXMLStream(Number(a[0], "SHEET")));
         }},
        {"add-row", 2, [](TRun& r, const auto& a) { AddRow(r.Form, Number(a[0], "SHEET"), a[1]); }},
        {"delete-row", 2,
         [](TRun& r, const auto& a) { DeleteRow(r.Form, Number(a[0], "SHEET"), a[1]); }},
        {"import-map", 1,
         [](TRun& r, const auto& a) {
             LoadMap(r.Form, a[0]);
             PrintImportTable(r.Form);
         }},
        {"import", 2, [](TRun& r, const auto& a) { Import(r.Form, a[0], a[1]); }},
        {"add-page", 1,
         [](TRun& r, const auto& a) {
             std::cout << r.Form.AddSheetPage(Number(a[0], "SHEET")) << "\n";
         }},
        {"save", 1, [](TRun& r, const auto& a) { r.Form.SaveWorkbook(a[0]); }},
    };
    return steps;
}

// The steps of the command line with their arguments; EUsage for an unknown step or a
// missing argument.
std::vector<std::pair<const TStep*, std::vector<std::string>>>
ParseSteps(const std::vector<std::string>& args, size_t first) {
    std::vector<std::pair<const TStep*, std::vector<std::string>>> steps;
    for (size_t i = first; i < args.size();) {
        const auto step = std::find_if(Steps().begin(), Steps().end(),
                                       [&](const TStep& s) { return args[i] == s.Name; });
        if (step == Steps().end())
            throw EUsage("unknown step: " + args[i]);
        if (args.size() - i - 1 < step->Arguments)
            throw EUsage(args[i] + " needs " + std::to_string(step->Arguments) + " arguments");
        steps.emplace_back(
            &*step,
            std::vector<std::string>(args.begin() + i + 1, args.begin() + i + 1 + step->Arguments));
        i += 1 + step->Arguments;
    }
    if (steps.empty())
        throw EUsage("no step");
    return steps;
}

void WriteSamples(const std::string& dir) {
    samples::WriteSampleTemplates(dir);
    for (const auto& sample : samples::SampleTemplates()) {
        const std::string fods = sample.FileName.substr(0, sample.FileName.rfind('.'));
        rtl::WriteFileAtomically(dir + "/" + fods + ".fods",
                                 samples::WorkbookToFods(*sample.Make()));
    }
}

int Run(const std::vector<std::string>& args) {
    bool isNew = false;
    std::unique_ptr<TVexaDM> database;
    size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        if (args[i] == "--new") {
            isNew = true;
        } else if (args[i] == "--root" && i + 1 < args.size()) {
            const std::string& root = args[++i];
            VexaGlobals->RootPath = root.back() == '/' ? root : root + "/";
            database = std::make_unique<TVexaDM>();
        } else if (args[i] == "--account" && i + 1 < args.size()) {
            VexaGlobals->CurrentAccountID = Number(args[++i], "ID");
        } else {
            throw EUsage("unknown option: " + args[i]);
        }
    }
    if (args.size() == i + 2 && args[i] == "samples") {
        WriteSamples(args[i + 1]);
        return ExitDone;
    }
    if (i >= args.size())
        throw EUsage("no file");
    const auto steps = ParseSteps(args, i + 1);
    TerminalDialogs dialogs;
    TTemplateBook book;
    TVexaTemplate form(book, args[i], nullptr);
    form.Dialogs = &dialogs;
    form.Init(isNew);
    TRun run{form};
    for (const auto& [step, arguments] : steps)
        step->Run(run, arguments);
    return run.Status();
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsage& e) {
        std::cerr << "vexa_template: " << e.what() << "\n";
        return Usage();
    } catch (const std::exception& e) {
        std::cerr << "vexa_template: " << e.what() << "\n";
        return ExitFailed;
    }
}
