// Readable values in test failure messages.
#pragma once

#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/NumberFormat.h"

#include <ostream>

namespace vexa::sheet {
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// TCellValue. The kind is printed with the value, which lets a failed comparison tell the text
// "12" from the number 12.
inline void PrintTo(const TCellValue& v, std::ostream* os) {
    switch (v.Kind) {
    case TValueKind::Empty:
        *os << "(empty)";
        break;
    case TValueKind::Number:
        *os << "number " << NumberToText(v.Number);
        break;
    case TValueKind::String:
        *os << "text \"" << v.Text << "\"";
        break;
    case TValueKind::Boolean:
        *os << (v.Bool() ? "TRUE" : "FALSE");
        break;
    case TValueKind::Error:
        *os << ErrorText(v.Error);
        break;
    }
}
} // namespace vexa::sheet
