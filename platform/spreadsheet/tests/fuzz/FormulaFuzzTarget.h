// One fuzzing step for the formula engine, shared by the libFuzzer program and the replay of
// its corpus in the test suite: any text must either parse or raise EFormulaError; what parses
// must print to a text that parses to the same print, and must evaluate without crashing, in a
// cell and as an array formula.
#pragma once

#include "platform/spreadsheet/FormulaInterpreter.h"
#include "platform/spreadsheet/Workbook.h"

#include <cstdlib>
#include <string_view>

namespace vexa::sheet {

inline TWorkbook& FuzzWorkbook() {
    static TWorkbook* book = [] {
        auto* b = new TWorkbook;
        for (const char* caption : {"Main", "表二", "2024", "附表-1"})
            b->AddSheet(caption);
        TSheet& main = b->GetSheet(0);
        for (int r = 0; r < 20; ++r) {
            main.SetNumber(0, r, r);
            main.SetString(1, r, r % 2 ? "text" : "");
            main.SetText(2, r, "=A" + std::to_string(r + 1) + "*2");
        }
        b->AddDefinedName("Block", 0, {0, 0, 2, 9});
        return b;
    }();
    return *book;
}

inline void FuzzFormula(std::string_view text) {
    TWorkbook& book = FuzzWorkbook();
    std::vector<std::string> captions = book.SheetCaptions();
    TFormula formula;
    try {
        formula = ParseFormula(text, captions);
    } catch (const EFormulaError&) {
        return;
    }
    std::string printed = PrintFormula(formula, captions);
    TFormula again;
    try {
        again = ParseFormula(printed, captions);
    } catch (const EFormulaError& e) {
        std::abort(); // a printed formula must parse
    }
    if (PrintFormula(again, captions) != printed)
        std::abort();
    TInterpreter interpreter(book, 0, 5, 5);
    interpreter.Run(formula);
    interpreter.RunArray(formula); // and as an array formula, where everything is an array
}

} // namespace vexa::sheet
