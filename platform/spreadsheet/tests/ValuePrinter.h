// Readable values in test failure messages.
#pragma once

#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/NumberFormat.h"

#include <ostream>

namespace vexa::sheet {
inline void PrintTo(const Value& v, std::ostream* os) {
    switch (v.Kind) {
    case ValueKind::Empty:
        *os << "(empty)";
        break;
    case ValueKind::Number:
        *os << "number " << NumberToText(v.Number);
        break;
    case ValueKind::String:
        *os << "text \"" << v.Text << "\"";
        break;
    case ValueKind::Boolean:
        *os << (v.Bool() ? "TRUE" : "FALSE");
        break;
    case ValueKind::Error:
        *os << ErrorText(v.Error);
        break;
    }
}
} // namespace vexa::sheet
