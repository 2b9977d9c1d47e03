// The table of worksheet functions: names, argument counts, file-format numbers and
// implementations, and the lookups over it.
#include "platform/spreadsheet/FunctionTable.h"

#include "platform/spreadsheet/FunctionLibrary.h"

#include <array>
#include <strings.h>

namespace vexa::sheet {

namespace {

constexpr uint32_t kAllRefs = 0xFFFFFFFFu;

// name, fewest and most arguments, file-format number, volatile, reference arguments, code.
constexpr std::array<FunctionInfo, 39> kFunctions = {{
    {"SUM", 1, 255, 4, false, kAllRefs, functions::Sum},
    {"SUMIF", 2, 3, 345, false, 0b101, functions::SumIf},
    {"SUMPRODUCT", 1, 255, 228, false, kAllRefs, functions::SumProduct},
    {"IF", 1, 3, 1, false, 0, functions::If},
    {"IFERROR", 2, 2, -1, false, 0, functions::IfError},
    {"AND", 1, 255, 36, false, kAllRefs, functions::And},
    {"OR", 1, 255, 37, false, kAllRefs, functions::Or},
    {"NOT", 1, 1, 38, false, 0, functions::Not},
    {"ROUND", 2, 2, 27, false, 0, functions::Round},
    {"ROUNDUP", 2, 2, 212, false, 0, functions::RoundUp},
    {"ROUNDDOWN", 2, 2, 213, false, 0, functions::RoundDown},
    {"INT", 1, 1, 25, false, 0, functions::Int},
    {"TRUNC", 1, 2, 197, false, 0, functions::Trunc},
    {"MOD", 2, 2, 39, false, 0, functions::Mod},
    {"ABS", 1, 1, 24, false, 0, functions::Abs},
    {"MAX", 1, 255, 7, false, kAllRefs, functions::Max},
    {"MIN", 1, 255, 6, false, kAllRefs, functions::Min},
    {"AVERAGE", 1, 255, 5, false, kAllRefs, functions::Average},
    {"COUNT", 0, 255, 0, false, kAllRefs, functions::Count},
    {"COUNTA", 1, 255, 169, false, kAllRefs, functions::CountA},
    {"COUNTIF", 2, 2, 346, false, 0b01, functions::CountIf},
    {"ISBLANK", 1, 1, 129, false, 0b1, functions::IsBlank},
    {"ISNUMBER", 1, 1, 128, false, 0, functions::IsNumber},
    {"ISERROR", 1, 1, 3, false, 0, functions::IsError},
    {"LEN", 1, 1, 32, false, 0, functions::Len},
    {"LEFT", 1, 2, 115, false, 0, functions::Left},
    {"RIGHT", 1, 2, 116, false, 0, functions::Right},
    {"MID", 3, 3, 31, false, 0, functions::Mid},
    {"TRIM", 1, 1, 118, false, 0, functions::Trim},
    {"CONCATENATE", 1, 255, 336, false, 0, functions::Concatenate},
    {"TEXT", 2, 2, 48, false, 0, functions::TextFn},
    {"VALUE", 1, 1, 33, false, 0, functions::ValueFn},
    {"CHOOSE", 2, 255, 100, false, 0, functions::Choose},
    {"VLOOKUP", 3, 4, 102, false, 0b10, functions::VLookup},
    {"DATE", 3, 3, 65, false, 0, functions::Date},
    {"YEAR", 1, 1, 69, false, 0, functions::Year},
    {"MONTH", 1, 1, 68, false, 0, functions::Month},
    {"DAY", 1, 1, 67, false, 0, functions::Day},
    {"TODAY", 0, 0, 221, true, 0, functions::Today},
}};

} // namespace

ArgClass FunctionInfo::ArgClassOf(int i) const {
    if (RefArgs == kAllRefs)
        return ArgClass::Reference;
    return i < 31 && (RefArgs >> i & 1) ? ArgClass::Reference : ArgClass::Value;
}

uint16_t FunctionCount() {
    return static_cast<uint16_t>(kFunctions.size());
}

const FunctionInfo& FunctionAt(uint16_t index) {
    return kFunctions.at(index);
}

std::optional<uint16_t> FindFunction(std::string_view name) {
    for (size_t i = 0; i < kFunctions.size(); ++i)
        if (kFunctions[i].Name.size() == name.size() &&
            strncasecmp(kFunctions[i].Name.data(), name.data(), name.size()) == 0)
            return static_cast<uint16_t>(i);
    return std::nullopt;
}

std::optional<uint16_t> FindFunctionByExcelId(int excelId) {
    for (size_t i = 0; i < kFunctions.size(); ++i)
        if (kFunctions[i].ExcelId == excelId && excelId >= 0)
            return static_cast<uint16_t>(i);
    return std::nullopt;
}

} // namespace vexa::sheet
