// The corpus of workbooks LibreOffice writes from tests/corpus/*.fods (at build time): each
// loads whole, our recalculation gives the results LibreOffice cached in it (or Excel's, where
// the two differ: tests/corpus/excel-rules.tsv), and what we save reopens in LibreOffice with
// the same formulas and values and in python3-xlrd with the same names, formats and values.
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/xls/BiffRecords.h"
#include "platform/xls/OleContainer.h"
#include "platform/xls/Xls.h"

#include "PeerTools.h"
#include "XlrdFacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace vexa;
using namespace vexa::xls;
using namespace vexa::xls::peers;

namespace {

// The corpus files, by name.
std::vector<fs::path> CorpusFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(VEXA_XLS_CORPUS_DIR))
        if (entry.path().extension() == ".xls")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// "n:1.5", "s:text", "b:TRUE", "e:#N/A" as in the formula tables.
sheet::TCellValue TypedValue(const std::string& typed) {
    std::string body = typed.substr(2);
    switch (typed[0]) {
    case 'n':
        return sheet::TCellValue::FromNumber(std::stod(body));
    case 's':
        return sheet::TCellValue::FromString(body);
    case 'b':
        return sheet::TCellValue::FromBool(body == "TRUE");
    default:
        return sheet::TCellValue::FromError(*sheet::ErrorFromText(body));
    }
}

bool SameValue(const sheet::TCellValue& a, const sheet::TCellValue& b) {
    if (a.IsNumber() && b.IsNumber())
        return std::fabs(a.Number - b.Number) <= 1e-9 * std::max(1.0, std::fabs(b.Number));
    return a == b;
}

// The cells where Excel's rule gives another result than LibreOffice computed: file, then
// "Sheet!A1", to the typed value.
using Rules = std::map<std::pair<std::string, std::string>, sheet::TCellValue>;

Rules ExcelRules() {
    Rules rules;
    std::istringstream lines(ReadFile(VEXA_TEST_DATA_DIR "/../corpus/excel-rules.tsv"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string file, cell, value;
        std::getline(fields, file, '\t');
        std::getline(fields, cell, '\t');
        std::getline(fields, value, '\t');
        rules[{file, cell}] = TypedValue(value);
    }
    return rules;
}

std::string CellAt(const sheet::TSheet& s, int col, int row) {
    return s.Caption() + "!" + sheet::CellName(col, row);
}

// The FORMULA records of a file: every one must come back as a formula.
int FormulaRecords(const std::string& file) {
    std::string stream = ReadWorkbookStream(file);
    TBiffRecordReader reader(stream);
    TBiffRecord record;
    int count = 0;
    while (reader.Next(record))
        count += record.Type == rt::Formula;
    return count;
}

template <class Visit> void ForEachFormula(const sheet::TWorkbook& book, Visit visit) {
    for (int s = 0; s < book.SheetCount(); ++s) {
        const sheet::TSheet& page = book.GetSheet(s);
        for (int r = 0; r < page.RowCount(); ++r)
            for (int c = 0; c < page.ColumnCount(); ++c)
                if (page.HasFormula(c, r))
                    visit(page, c, r);
    }
}

TEST(XlsCorpus, EveryWorkbookLoadsWholeAndRecalculatesToWhatLibreOfficeComputed) {
    std::vector<fs::path> files = CorpusFiles();
    ASSERT_FALSE(files.empty()) << "no corpus in " << VEXA_XLS_CORPUS_DIR;
    Rules rules = ExcelRules();
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::string bytes = ReadFile(path);
        auto book = LoadXls(bytes);
        std::map<std::string, sheet::TCellValue> cached;
        int formulas = 0;
        ForEachFormula(*book, [&](const sheet::TSheet& s, int c, int r) {
            cached[CellAt(s, c, r)] = s.GetValue(c, r);
            ++formulas;
        });
        EXPECT_EQ(formulas, FormulaRecords(bytes)) << "formulas lost on loading";
        book->Recalculate();
        ForEachFormula(*book, [&](const sheet::TSheet& s, int c, int r) {
            std::string at = CellAt(s, c, r);
            auto rule = rules.find({path.filename().string(), at});
            sheet::TCellValue want = rule != rules.end() ? rule->second : cached[at];
            sheet::TCellValue ours = s.GetValue(c, r);
            EXPECT_TRUE(SameValue(ours, want))
                << at << " " << s.FormulaText(c, r) << ": ours " << XlrdValue(ours) << ", expected "
                << XlrdValue(want);
        });
    }
}

TEST(XlsCorpus, WhatWeSaveReopensInLibreOfficeWithTheSameFormulasAndValues) {
    Rules rules = ExcelRules();
    TempDir dir;
    fs::create_directories(dir.path / "lo");
    std::vector<fs::path> saved;
    std::map<std::string, std::unique_ptr<sheet::TWorkbook>> ours;
    for (const fs::path& path : CorpusFiles()) {
        auto book = LoadXlsFile(path.string());
        book->Recalculate();
        saved.push_back(dir.path / path.filename());
        SaveXlsFile(*book, saved.back().string());
        ours[path.filename().string()] = std::move(book);
    }
    ASSERT_FALSE(saved.empty());
    Soffice(dir.path, "xls:MS Excel 97", saved, dir.path / "lo");
    for (const auto& [name, book] : ours) {
        SCOPED_TRACE(name);
        auto theirs = LoadXlsFile((dir.path / "lo" / name).string());
        ASSERT_EQ(theirs->SheetCount(), book->SheetCount());
        ForEachFormula(*book, [&](const sheet::TSheet& s, int c, int r) {
            const sheet::TSheet& t = theirs->GetSheet(s.Index());
            std::string at = CellAt(s, c, r);
            EXPECT_EQ(t.FormulaText(c, r), s.FormulaText(c, r)) << at;
            EXPECT_EQ(t.ArrayFormulaAt(c, r), s.ArrayFormulaAt(c, r)) << at;
            // LibreOffice's own .xls export writes the result of a text formula it has not
            // recalculated as 0 (it does so for its own files too): there only the formula
            // can be compared.
            bool textLostByPeer = s.GetValue(c, r).Kind == sheet::TValueKind::String &&
                                  t.GetValue(c, r) == sheet::TCellValue::FromNumber(0);
            if (!rules.count({name, at}) && !textLostByPeer) {
                EXPECT_TRUE(SameValue(t.GetValue(c, r), s.GetValue(c, r)))
                    << at << " " << s.FormulaText(c, r) << ": LibreOffice "
                    << XlrdValue(t.GetValue(c, r)) << ", ours " << XlrdValue(s.GetValue(c, r));
            }
        });
        // LibreOffice adds names of its own on every .xls it saves, its own files too: one
        // for each hidden stub of a newer function ("_xlfn.IFERROR" gives "_xlfn_IFERROR")
        // and a copy of each print area ("Excel_BuiltIn_Print_Area").
        size_t theirNames = std::count_if(
            theirs->DefinedNames().begin(), theirs->DefinedNames().end(),
            [](const sheet::TDefinedName& n) {
                return !n.Name.starts_with("_xlfn_") && !n.Name.starts_with("Excel_BuiltIn_");
            });
        ASSERT_EQ(theirNames, book->DefinedNames().size());
        for (size_t i = 0; i < book->DefinedNames().size(); ++i) {
            const sheet::TDefinedName& name = book->DefinedNames()[i];
            int found = theirs->FindScopedName(name.Name, name.Scope);
            ASSERT_GE(found, 0) << name.Name;
            EXPECT_EQ(theirs->DefinedNames()[found], name) << name.Name;
        }
        EXPECT_EQ(theirs->Palette(), book->Palette());
    }
}

TEST(XlsCorpus, XlrdReadsTheNamesFormatsAndValuesWeSave) {
    TempDir dir;
    for (const fs::path& path : CorpusFiles()) {
        SCOPED_TRACE(path.filename().string());
        auto book = LoadXlsFile(path.string());
        book->Recalculate();
        fs::path file = dir.path / "ours.xls";
        SaveXlsFile(*book, file.string());
        const std::set<std::string> seen = XlrdFacts(file, false);
        std::vector<std::string> expected;
        for (const sheet::TDefinedName& name : book->DefinedNames())
            expected.push_back(NameFact(name));
        for (int s = 0; s < book->SheetCount(); ++s) {
            const sheet::TSheet& page = book->GetSheet(s);
            for (int r = 0; r < page.RowCount(); ++r)
                for (int c = 0; c < page.ColumnCount(); ++c) {
                    sheet::TCellValue v = page.GetValue(c, r);
                    std::string at =
                        std::to_string(s) + " " + std::to_string(r) + " " + std::to_string(c) + " ";
                    if (!v.IsEmpty())
                        expected.push_back("value " + at + XlrdValue(v));
                    const sheet::TStyle& style = page.CellStyle(c, r);
                    if (!style.FormatString.empty())
                        expected.push_back("format " + at + style.FormatString);
                }
        }
        for (const std::string& fact : expected)
            EXPECT_TRUE(seen.count(fact)) << "xlrd does not see: " << fact;
    }
}

} // namespace
