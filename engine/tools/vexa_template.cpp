// vexa_template: the template engine from the command line, for developers and support.
//
//   vexa_template ranges FILE                 print the parsed control ranges of a template or form
//   vexa_template validate FILE               list the problems the form's rules find
//   vexa_template xml FILE OUT [SHEET]        write the declaration XML (GBK) to OUT
//   vexa_template add-row FILE SHEET CELL OUT add a row to the block holding CELL, save as OUT
//   vexa_template import FILE MAP DATA OUT    import an XML data file through a map, save as OUT
//   vexa_template add-page FILE SHEET OUT     add a page from template sheet SHEET, save as OUT
//   vexa_template samples DIR                 write the sample templates (.xls and .fods) into DIR
//
// FILE is a template (.xls) or a form-data file (.vfd). Options before the command:
//   --new          open as a form just created (every business property is refreshed)
//   --root DIR     installation root whose data/VexaDB.db gives account and setting values
//   --account ID   the taxpayer account whose values the form takes
#include "core/database/dmVexa.h"
#include "core/globals/unitConsts.h"
#include "engine/tools/SampleTemplates.h"
#include "engine/tools/TemplateReport.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/FileIO.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace vexa;

namespace {

int Usage() {
    std::cerr << "usage: vexa_template [--new] [--root DIR] [--account ID] "
                 "ranges|validate FILE\n"
                 "       vexa_template [options] xml FILE OUT [SHEET]\n"
                 "       vexa_template [options] add-row FILE SHEET CELL OUT\n"
                 "       vexa_template [options] import FILE MAP DATA OUT\n"
                 "       vexa_template [options] add-page FILE SHEET OUT\n"
                 "       vexa_template samples DIR\n";
    return 2;
}

// Answers every message box on the terminal with its first button.
class TerminalDialogs : public TVTDialogs {
public:
    int MessageBox(const std::string& text, const std::string& caption, TVTButtons buttons,
                   TVTIcon) override {
        std::cerr << "[" << caption << "] " << text << "\n";
        return buttons == TVTButtons::YesNo ? mrYes : mrOk;
    }
};

int Validate(TVexaTemplate& t) {
    const auto problems = t.ValidateData(-1);
    for (const auto& entry : problems->Entries()) {
        const auto& rule = static_cast<const TVTCellValidationRule&>(*entry.Object);
        if (rule.Level == 2)
            continue;
        std::cout << (rule.Level == 1 ? "错误 " : "疑点 ")
                  << t.Book().GetSheet(rule.SheetIndex).Caption() << "!"
                  << PointToCellText({rule.Col, rule.Row}) << " " << rule.Title << ": "
                  << rule.Message << "\n";
    }
    return problems->Count() == 0 ? 0 : 3;
}

int AddRow(TVexaTemplate& t, int sheet, const std::string& cell, const std::string& out) {
    const TPoint p = CellTextToPoint(cell);
    t.UpdateDRInActiveSheet(sheet);
    bool canAdd = false, canDelete = false;
    if (!t.IsDynamicRow(sheet, p.X, p.Y, canAdd, canDelete) || !canAdd) {
        std::cerr << "vexa_template: " << cell << " lies in no row block that may grow\n";
        return 1;
    }
    t.DRAddRow(sheet, p.Y);
    t.SaveWorkbook(out);
    return 0;
}

int Import(TVexaTemplate& t, const std::string& map, const std::string& data,
           const std::string& out) {
    if (!t.LoadImportConfig(map, false)) {
        std::cerr << "vexa_template: no import map in " << map << "\n";
        return 1;
    }
    auto doc = MakeRef<TXmlDDocument>();
    doc->Load(data);
    const auto items = BuildImportItems(*doc);
    t.ImportXmlData(*items, false);
    t.SaveWorkbook(out);
    return 0;
}

int Run(std::vector<std::string> args) {
    bool isNew = false;
    std::unique_ptr<TVexaDM> database;
    while (!args.empty() && args[0].rfind("--", 0) == 0) {
        const std::string option = args[0];
        args.erase(args.begin());
        if (option == "--new") {
            isNew = true;
        } else if ((option == "--root" || option == "--account") && !args.empty()) {
            if (option == "--root") {
                VexaGlobals->RootPath = args[0].back() == '/' ? args[0] : args[0] + "/";
                database = std::make_unique<TVexaDM>();
            } else {
                VexaGlobals->CurrentAccountID = std::stoi(args[0]);
            }
            args.erase(args.begin());
        } else {
            return Usage();
        }
    }
    if (args.size() == 2 && args[0] == "samples") {
        samples::WriteSampleTemplates(args[1]);
        for (const auto& sample : samples::SampleTemplates()) {
            const std::string fods = sample.FileName.substr(0, sample.FileName.rfind('.'));
            rtl::WriteFileAtomically(args[1] + "/" + fods + ".fods",
                                     samples::WorkbookToFods(*sample.Make()));
        }
        return 0;
    }
    if (args.size() < 2)
        return Usage();
    TerminalDialogs dialogs;
    TTemplateBook book;
    TVexaTemplate form(book, args[1], nullptr);
    form.Dialogs = &dialogs;
    form.Init(isNew);
    if (args[0] == "ranges" && args.size() == 2) {
        std::cout << samples::DescribeTemplate(form);
        return 0;
    }
    if (args[0] == "validate" && args.size() == 2)
        return Validate(form);
    if (args[0] == "add-row" && args.size() == 5)
        return AddRow(form, std::stoi(args[2]), args[3], args[4]);
    if (args[0] == "import" && args.size() == 5)
        return Import(form, args[2], args[3], args[4]);
    if (args[0] == "add-page" && args.size() == 4) {
        std::cout << form.AddSheetPage(std::stoi(args[2])) << "\n";
        form.SaveWorkbook(args[3]);
        return 0;
    }
    if (args[0] == "xml" && (args.size() == 3 || args.size() == 4)) {
        const int sheet = args.size() == 4 ? std::stoi(args[3]) : -1;
        rtl::WriteFileAtomically(args[2], form.GetXMLStream(sheet));
        return 0;
    }
    return Usage();
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "vexa_template: " << e.what() << "\n";
        return 1;
    }
}
