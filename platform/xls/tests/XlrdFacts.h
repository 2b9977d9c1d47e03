// The facts python3-xlrd prints of an .xls file (data/xlrd_facts.py), and the same facts of a
// workbook we hold, so that a test compares what the peer reads with what we read or wrote.
#pragma once

#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Workbook.h"

#include "PeerTools.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vexa::xls::peers {

// A value as xlrd_facts.py prints it: numbers with 17 significant digits, a text with its
// backslashes and line breaks escaped.
inline std::string XlrdValue(const sheet::TCellValue& v) {
    switch (v.Kind) {
    case sheet::TValueKind::Number: {
        char text[40];
        std::snprintf(text, sizeof text, "n:%.17g", v.Number);
        return text;
    }
    case sheet::TValueKind::String: {
        std::string text = "s:";
        for (char c : v.Text)
            text += c == '\\'   ? std::string("\\\\")
                    : c == '\n' ? std::string("\\n")
                                : std::string(1, c);
        return text;
    }
    case sheet::TValueKind::Boolean:
        return v.Bool() ? "b:TRUE" : "b:FALSE";
    case sheet::TValueKind::Error:
        return "e:" + std::string(sheet::ErrorText(v.Error));
    default:
        return "empty";
    }
}

// A defined name as xlrd_facts.py prints it: its scope, then the rectangle it names, the
// number it stands for or "formula".
inline std::string NameFact(const sheet::TDefinedName& name) {
    std::string fact = "name " + name.Name + " " + std::to_string(name.Scope) + " ";
    if (!name.Expression)
        return fact + "area " + std::to_string(name.Sheet) + " " + std::to_string(name.Range.Top) +
               " " + std::to_string(name.Range.Bottom) + " " + std::to_string(name.Range.Left) +
               " " + std::to_string(name.Range.Right);
    if (name.Expression->Tokens.size() == 1 &&
        name.Expression->Tokens[0].Kind == sheet::TTokenKind::Number)
        return fact + "number " + sheet::NumberToText(name.Expression->Tokens[0].Number);
    return fact + "formula";
}

// The facts that `xlrd_facts.py --values` prints, of a workbook of ours: names, sheets with
// their visibility, merges, hidden rows and the cells' values.
inline std::set<std::string> ValueFacts(const sheet::TWorkbook& book) {
    std::set<std::string> facts;
    for (const sheet::TDefinedName& name : book.DefinedNames())
        facts.insert(NameFact(name));
    for (int s = 0; s < book.SheetCount(); ++s) {
        const sheet::TSheet& page = book.GetSheet(s);
        const std::string at = std::to_string(s) + " ";
        facts.insert("sheet " + at + page.Caption() + " " +
                     std::to_string(static_cast<int>(page.Visibility())));
        for (const sheet::TRect& merge : page.Merges())
            facts.insert("merge " + at + std::to_string(merge.Top) + " " +
                         std::to_string(merge.Bottom) + " " + std::to_string(merge.Left) + " " +
                         std::to_string(merge.Right));
        for (int r = 0; r < page.RowCount(); ++r) {
            if (page.RowHidden(r))
                facts.insert("hidden " + at + std::to_string(r));
            for (int c = 0; c < page.ColumnCount(); ++c)
                if (sheet::TCellValue v = page.GetValue(c, r); !v.IsEmpty())
                    facts.insert("value " + at + std::to_string(r) + " " + std::to_string(c) + " " +
                                 XlrdValue(v));
        }
    }
    return facts;
}

// What xlrd_facts.py prints of a file, a fact a line; valuesOnly runs it with --values.
inline std::set<std::string> XlrdFacts(const fs::path& file, bool valuesOnly) {
    std::set<std::string> facts;
    std::istringstream lines(RunCommand("/usr/bin/python3 " VEXA_TEST_DATA_DIR "/xlrd_facts.py " +
                                        std::string(valuesOnly ? "--values '" : "'") +
                                        file.string() + "'"));
    for (std::string line; std::getline(lines, line);)
        facts.insert(line);
    return facts;
}

} // namespace vexa::xls::peers
