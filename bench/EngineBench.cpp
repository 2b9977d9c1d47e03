// The form template engine's speed aims: opening a 20-sheet form end to end (decrypt, .xls
// load, Init) under 50 ms, the declaration XML of 2,000 lines under 5 ms, a re-parse of a
// CR_CELL_CONTROL of 2,000 rows under 5 ms, validating 1,000 rules under 10 ms, adding a row to
// a block of 1,000 rows under 2 ms, importing 1,000 rows under 100 ms and adding a sheet page to
// a 20-page form under 20 ms. pugixml writing an XML document of the same lines stands beside
// the XML figure, and pugixml parsing the imported data beside the import, as the peers.
#include "core/domain/unitVexaFormData.h"
#include "engine/tools/SampleTemplates.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/FileIO.h"
#include "platform/xls/Xls.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

using namespace vexa;

namespace {

std::string TempFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("vexa-engine-bench-" + std::to_string(getpid()) + "-" + name))
        .string();
}

// A form of one page of values and an XML sheet of Lines lines, every second one reading a
// value (a quarter of them with characters to escape).
std::string XmlForm(int lines) {
    auto book = std::make_unique<sheet::TWorkbook>();
    sheet::TSheet& form = book->AddSheet("表");
    sheet::TSheet& xml = book->AddSheet("XML");
    xml.SetString(0, 0, "XML_TEMPLATE");
    for (int i = 0; i < lines / 2; ++i) {
        form.SetString(0, i,
                       i % 4 == 0 ? "甲&乙<公司>" + std::to_string(i) : "公司" + std::to_string(i));
        xml.SetString(0, 1 + 2 * i, "<item>");
        xml.SetFormula(0, 2 + 2 * i, "=\"<mc>\"&表!A" + std::to_string(i + 1) + "&\"</mc>\"");
    }
    book->Recalculate();
    const std::string path = TempFile("xml.xls");
    xls::SaveXlsFile(*book, path);
    return path;
}

void BM_OpenTwentySheetForm(benchmark::State& state) {
    const std::string path = TempFile("form.vfd");
    const std::string bytes = xls::SaveXls(*samples::MakeLargeForm(20, 100));
    rtl::WriteFileAtomically(path, TVFDGenerator(path, FormDataPassphrase()).Encrypt(bytes));
    for (auto _ : state) {
        TTemplateBook book;
        TVexaTemplate form(book, path, nullptr);
        form.Init(false);
        benchmark::DoNotOptimize(form.SheetControls().size());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_OpenTwentySheetForm)->Unit(benchmark::kMillisecond);

void BM_XmlStreamOf2000Lines(benchmark::State& state) {
    const std::string path = XmlForm(2000);
    TTemplateBook book;
    TVexaTemplate form(book, path, nullptr);
    form.Init(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(form.GetXMLStream(-1));
    std::filesystem::remove(path);
}
BENCHMARK(BM_XmlStreamOf2000Lines)->Unit(benchmark::kMillisecond);

// The peer: pugixml building and writing a document of the same 2,000 lines.
void BM_PugixmlWritesTheSameLines(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("r");
        for (int i = 0; i < 1000; ++i)
            root.append_child("item").append_child("mc").text().set(
                (i % 4 == 0 ? "甲&乙<公司>" + std::to_string(i) : "公司" + std::to_string(i))
                    .c_str());
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw);
        benchmark::DoNotOptimize(out.str());
    }
}
BENCHMARK(BM_PugixmlWritesTheSameLines)->Unit(benchmark::kMillisecond);

void BM_ReparseCellControlOf2000Rows(benchmark::State& state) {
    auto book = samples::MakeTemplateA();
    sheet::TSheet& ctl = book->GetSheet(2);
    const int first = 70;
    for (int i = 0; i < 2000; ++i) {
        ctl.SetNumber(1, first + i, 0);
        ctl.SetString(2, first + i, "E" + std::to_string(7 + i % 6));
        ctl.SetString(3, first + i, i % 2 ? "1" : "5");
        ctl.SetString(5, first + i, "XSWS=4|RelateDefaultValue=0");
    }
    book->SetDefinedNameRange(book->FindDefinedName("CR_CELL_CONTROL"),
                              {0, first, 14, first + 1999});
    const std::string path = TempFile("controls.xls");
    xls::SaveXlsFile(*book, path);
    TTemplateBook component;
    TVexaTemplate form(component, path, nullptr);
    form.Init(false);
    for (auto _ : state) {
        form.UpdateParseCELL();
        benchmark::DoNotOptimize(form.CellFormatControls().size());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReparseCellControlOf2000Rows)->Unit(benchmark::kMillisecond);

// Sample B with DR_1 of Rows rows of names and identity numbers.
std::string PartiesForm(int rows) {
    auto book = samples::MakeTemplateB();
    sheet::TSheet& parties = book->GetSheet(0);
    parties.InsertRows(6, rows - 1);
    book->SetDefinedNameRange(book->FindDefinedName("DR_1"), {0, 5, 7, 5 + rows - 1});
    for (int r = 0; r < rows; ++r) {
        parties.SetString(1, 5 + r, "关联方" + std::to_string(r));
        parties.SetString(2, 5 + r, r % 7 ? "11010519491231002X" : "123");
    }
    book->Recalculate();
    const std::string path = TempFile("parties" + std::to_string(rows) + ".xls");
    xls::SaveXlsFile(*book, path);
    return path;
}

void BM_ValidateThousandRules(benchmark::State& state) {
    const std::string path = PartiesForm(334); // three module rules over 334 rows
    TTemplateBook book;
    TVexaTemplate form(book, path, nullptr);
    form.Init(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(form.ValidateData(-1)->Count());
    std::filesystem::remove(path);
}
BENCHMARK(BM_ValidateThousandRules)->Unit(benchmark::kMillisecond);

void BM_AddRowToThousandRowBlock(benchmark::State& state) {
    const std::string path = PartiesForm(1000);
    TTemplateBook book;
    TVexaTemplate form(book, path, nullptr);
    form.Init(false);
    form.UpdateDRInActiveSheet(0);
    form.IsDynamicRow(0, 1, 5);
    for (auto _ : state)
        form.DRAddRow(0, 5);
    std::filesystem::remove(path);
}
BENCHMARK(BM_AddRowToThousandRowBlock)->Unit(benchmark::kMillisecond)->Iterations(200);

std::string ThousandParties() {
    std::string xml = "<data><head><nsrsbh>913</nsrsbh></head><body><glfs>";
    for (int i = 0; i < 1000; ++i)
        xml += "<glf><mc>关联方" + std::to_string(i) + "</mc><zjhm>11010519491231002X</zjhm><je>" +
               std::to_string(i * 10) + "</je></glf>";
    return xml + "</glfs></body></data>";
}

void BM_ImportThousandRows(benchmark::State& state) {
    const std::string path = TempFile("import.xls");
    xls::SaveXlsFile(*samples::MakeTemplateB(), path);
    const std::string map = TempFile("map.xml");
    rtl::WriteFileAtomically(map, "<m><head><nsrsbh>0!B3</nsrsbh></head><body><glfs><glf>"
                                  "<mc>DR_1!0!B</mc><zjhm>DR_1!0!C</zjhm><je>DR_1!0!F</je>"
                                  "</glf></glfs></body></m>");
    auto doc = MakeRef<TXmlDDocument>();
    doc->LoadXML(ThousandParties());
    for (auto _ : state) {
        state.PauseTiming();
        TTemplateBook book;
        TVexaTemplate form(book, path, nullptr);
        form.Init(false);
        form.LoadImportConfig(map, false);
        auto items = BuildImportItems(*doc);
        state.ResumeTiming();
        form.ImportXmlData(*items, false);
    }
    std::filesystem::remove(path);
    std::filesystem::remove(map);
}
BENCHMARK(BM_ImportThousandRows)->Unit(benchmark::kMillisecond);

// The peer of the import: pugixml parsing the same data.
void BM_PugixmlParsesTheImportedData(benchmark::State& state) {
    const std::string xml = ThousandParties();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(xml.data(), xml.size()));
    }
}
BENCHMARK(BM_PugixmlParsesTheImportedData)->Unit(benchmark::kMillisecond);

void BM_AddSheetPageToTwentyPageForm(benchmark::State& state) {
    const std::string path = TempFile("pages.xls");
    xls::SaveXlsFile(*samples::MakeTemplateC(), path);
    for (auto _ : state) {
        state.PauseTiming();
        TTemplateBook book;
        TVexaTemplate form(book, path, nullptr);
        form.Init(false);
        while (form.Book().SheetCount() < 20)
            form.AddSheetPage(1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(form.AddSheetPage(1));
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_AddSheetPageToTwentyPageForm)->Unit(benchmark::kMillisecond);

} // namespace
