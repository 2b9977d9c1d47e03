// Error texts and value comparison.
#include "platform/spreadsheet/CellValue.h"

#include <array>
#include <strings.h>
#include <utility>

namespace vexa::sheet {

namespace {
constexpr std::array<std::pair<ErrorCode, std::string_view>, 7> kErrorTexts = {{
    {ErrorCode::Null, "#NULL!"},
    {ErrorCode::Div0, "#DIV/0!"},
    {ErrorCode::Value, "#VALUE!"},
    {ErrorCode::Ref, "#REF!"},
    {ErrorCode::Name, "#NAME?"},
    {ErrorCode::Num, "#NUM!"},
    {ErrorCode::NA, "#N/A"},
}};
} // namespace

std::string_view ErrorText(ErrorCode code) {
    for (const auto& [c, text] : kErrorTexts)
        if (c == code)
            return text;
    return "#VALUE!";
}

std::optional<ErrorCode> ErrorFromText(std::string_view text) {
    for (const auto& [c, t] : kErrorTexts)
        if (t.size() == text.size() && strncasecmp(t.data(), text.data(), t.size()) == 0)
            return c;
    return std::nullopt;
}

bool Value::operator==(const Value& other) const {
    if (Kind != other.Kind)
        return false;
    switch (Kind) {
    case ValueKind::Empty:
        return true;
    case ValueKind::Number:
    case ValueKind::Boolean:
        return Number == other.Number;
    case ValueKind::String:
        return Text == other.Text;
    case ValueKind::Error:
        return Error == other.Error;
    }
    return false;
}

} // namespace vexa::sheet
