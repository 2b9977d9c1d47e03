// Splits formula text into lexical items for the parser. Sheet prefixes are recognised here
// because unquoted captions may hold characters that otherwise end or start other items.
#pragma once

#include "platform/spreadsheet/CellValue.h"

#include <string>
#include <string_view>
#include <vector>

namespace vexa::sheet {

// The kind of one lexical item.
enum class TLexKind {
    Number,      // Number; Text: the digits as written
    String,      // Text (quotes removed, doubled quotes undone)
    Error,       // Error
    Word,        // Text: a function name, cell name, TRUE/FALSE or defined name
    SheetPrefix, // Sheet (LastSheet): "caption!" or "first:last!" resolved to page indexes
    Operator,    // Text: + - * / ^ & = <> < <= > >= %
    Colon,       // :
    Comma,       // ,
    Open,        // (
    Close,       // )
    OpenBrace,   // {
    CloseBrace,  // }
    Semicolon,   // ;
    End,         // end of text
};

// One lexical item.
struct TLexItem {
    TLexKind Kind = TLexKind::End;
    std::string Text;
    double Number = 0;
    TErrorCode Error = TErrorCode::Value;
    int Sheet = 0;
    int LastSheet = -1;       // the last page of a 3-D prefix, or -1
    size_t Pos = 0;           // offset in the formula text
    bool SpaceBefore = false; // white space precedes it (the intersection operator)
};

// Splits the text; raises EFormulaError on an unterminated string, an unknown sheet or a
// character that belongs to no item.
std::vector<TLexItem> LexFormula(std::string_view text, const std::vector<std::string>& captions);

} // namespace vexa::sheet
