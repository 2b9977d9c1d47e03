// The sample declaration templates, built over the workbook model so that they are
// reproducible: a quarterly return (A), a related-party schedule with row blocks (B) and a
// form with sheet pages (C), each with every control range its engine features need. Also the
// flat OpenDocument text of a workbook, from which LibreOffice makes a peer-written template.
#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <memory>
#include <string>
#include <vector>

namespace vexa::samples {

// One sample template: its file name under template/ and how it is made.
struct TSampleTemplate {
    std::string FileName;                        // "A_季报.xls"
    std::unique_ptr<sheet::TWorkbook> (*Make)(); // builds the workbook
};

// Every sample template, in order A, B, C.
const std::vector<TSampleTemplate>& SampleTemplates();

// The quarterly return: main sheet, schedule, control and XML sheets.
std::unique_ptr<sheet::TWorkbook> MakeTemplateA();
// The related-party schedule: row blocks, row pickers, module rules, external data.
std::unique_ptr<sheet::TWorkbook> MakeTemplateB();
// The form with sheet pages: a template sheet (captioned "A"), reload pages, request texts.
std::unique_ptr<sheet::TWorkbook> MakeTemplateC();

// Writes every sample template as .xls into Dir (which must exist).
void WriteSampleTemplates(const std::string& dir);

// A copy of a sample made bigger for measurements: Sheets form sheets of Rows rows.
std::unique_ptr<sheet::TWorkbook> MakeLargeForm(int sheets, int rows);

// The workbook as a flat OpenDocument spreadsheet (.fods): cells, formulas, formats, locks,
// hidden pages and rows, protection and defined names, for LibreOffice to convert.
std::string WorkbookToFods(const sheet::TWorkbook& book);

} // namespace vexa::samples
