// Error texts and value comparison.
#include "platform/spreadsheet/CellValue.h"

#include <array>
#include <strings.h>
#include <utility>

namespace vexa::sheet {

namespace {
// Pairs each error code with its spelling in one table that is searched in both directions, code
// to text and text to code, so the two cannot disagree. Equality of cell values is decided here
// too.
constexpr std::array<std::pair<TErrorCode, std::string_view>, 7> ErrorTexts = {{
    {TErrorCode::Null, "#NULL!"},
    {TErrorCode::Div0, "#DIV/0!"},
    {TErrorCode::Value, "#VALUE!"},
    {TErrorCode::Ref, "#REF!"},
    {TErrorCode::Name, "#NAME?"},
    {TErrorCode::Num, "#NUM!"},
    {TErrorCode::NA, "#N/A"},
}};
} // namespace

std::string_view ErrorText(TErrorCode code) {
    for (const auto& [c, text] : ErrorTexts)
        if (c == code)
            return text;
    return "#VALUE!";
}

// Lengths are compared first, so "#n/a" gives NA while the prefix "#N" gives nothing.
std::optional<TErrorCode> ErrorFromText(std::string_view text) {
    for (const auto& [c, t] : ErrorTexts)
        if (t.size() == text.size() && strncasecmp(t.data(), text.data(), t.size()) == 0)
            return c;
    return std::nullopt;
}

bool TCellValue::operator==(const TCellValue& other) const {
    if (Kind != other.Kind)
        return false;
    // Just the member the kind selects counts: the number 1 and TRUE differ although both hold 1.0
    // in Number.
    switch (Kind) {
    case TValueKind::Empty:
        return true;
    case TValueKind::Number:
    case TValueKind::Boolean:
        return Number == other.Number;
    case TValueKind::String:
        return Text == other.Text;
    case TValueKind::Error:
        return Error == other.Error;
    }
    return false;
}

} // namespace vexa::sheet
