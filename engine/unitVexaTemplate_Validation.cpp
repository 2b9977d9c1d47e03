// Cell validation: the whole-form check over the cell and module rules of CR_VALIDATION_RULE,
// and the single-cell check of a typed text against the cell's number format.
#include "engine/unitVexaTemplate.h"

#include "platform/rtl/DecimalText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/NumberFormat.h"

// The PCRE2 header needs the code unit width defined before it is included; 8 maps its generic
// names to the functions that work on bytes, which is what std::string holds.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cmath>

namespace vexa {

namespace {

// A compiled Perl-compatible pattern that must match the whole text (it carries its anchors).
class TPattern {
public:
    explicit TPattern(const char* pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0,
                              &error, &offset, nullptr);
    }
    ~TPattern() { pcre2_code_free(code_); }
    // The destructor frees the compiled code, so a copy would free it a second time.
    TPattern(const TPattern&) = delete;
    TPattern& operator=(const TPattern&) = delete;

    // The match data is made for each call, so the shared pattern stays unchanged. PCRE2 returns a
    // negative number for no match as well as for an error, and both count as not matching.
    bool Matches(const std::string& text) const {
        pcre2_match_data* match = pcre2_match_data_create_from_pattern(code_, nullptr);
        const int result = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()),
                                       text.size(), 0, 0, match, nullptr);
        pcre2_match_data_free(match);
        return result >= 0;
    }

private:
    pcre2_code* code_;
};

const TPattern& DecimalPattern() {
    // A sign is optional, but digits are required before the point and, if there is a point, after
    // it: "-3.50" matches, while ".5", "5.", "1,200" and an empty text do not. Compiled once, at
    // the first call.
    static const TPattern pattern(R"(^(?:\+|\-)?\d+(?:\.\d+)?$)");
    return pattern;
}
const TPattern& IntegerPattern() {
    static const TPattern pattern(R"(^\d+$)");
    return pattern;
}
const TPattern& PercentPattern() {
    static const TPattern pattern(R"(^(?:\+|\-)?\d+(?:\.\d+)?%$)");
    return pattern;
}

// The number of a decimal text; the conversion error when it overflows the number type.
double DecimalValue(const std::string& text) {
    const double value = rtl::StrToFloat(text);
    // The patterns set no limit on length, so a text of 400 digits passes them and is only stopped
    // here, before anything is written to the cell.
    if (!std::isfinite(value))
        throw rtl::EConvertError("'" + text + "' is not a valid floating point value");
    return value;
}

// Rounded to Digits places with ties to the even integer, in double precision.
double RoundTo(double value, int digits) {
    // With 2 digits, 0.125 becomes 12.5, goes to the even 12 and comes back as 0.12.
    const double scale = std::pow(10.0, digits);
    return static_cast<double>(rtl::Round(value * scale)) / scale;
}

// The text a valid decimal cell is rewritten with.
std::string DecimalCellText(double value, int digits) {
    // Zero digits does not mean a whole number: it selects the fixed form with two decimals, so 3
    // becomes "3.00".
    if (digits != 0)
        return rtl::FloatToStr(RoundTo(value, digits));
    rtl::TDecimalText text = rtl::TDecimalText::FromDouble(value, 15);
    text.RoundToDecimals(2);
    return text.ToFixed(2);
}

bool IsNumberFormat(int format) {
    return format == 1 || format == 4 || format == 10;
}

} // namespace

// Finishes the pending edit and recalculates first, so that the rules see current values. A
// negative sheet checks the modules of all sheets; the result lists each rule in cellRules_ that
// has not passed.
std::unique_ptr<TStringList> TVexaTemplate::ValidateData(int sheet) {
    book_.FinishEdit();
    Book().Recalculate();
    recordKeys_.clear();
    ParseRegion("CR_VALIDATION_RULE", &TVexaTemplate::CVRRangeHandler);
    if (const TVTControlRegion* region = ControlRegion("CR_VALIDATION_RULE")) {
        // Each row's check is evaluated where the rule sheet's scratch column would hold it,
        // without being stored: the template's cells stay as they are.
        const sheet::TSheet& ruleSheet = SheetAt(region->SheetIndex);
        // Counts scratch rows across modules and advances on passing rows too: blocks of 3 and 2
        // rows use 0 to 2, then 3 and 4.
        int c = 0;
        for (const auto& module : validateModules_) {
            if (sheet >= 0 && module->SheetIndex != sheet)
                continue;
            const auto block = dynaRegions_.find(module->DRName);
            if (block == dynaRegions_.end())
                continue;
            for (int row = block->second->Rect.Top; row <= block->second->Rect.Bottom; ++row, ++c) {
                // Rows count from 0 here but from 1 in formulas: for row 4, "B&Row>0" becomes
                // "B5>0".
                const std::string number = std::to_string(row + 1);
                std::string formula = module->Formula;
                for (size_t at = formula.find("&Row"); at != std::string::npos;
                     at = formula.find("&Row", at + number.size()))
                    formula.replace(at, 4, number);
                if (formula.empty() || formula[0] != '=')
                    formula = "=" + formula;
                std::string shown;
                try {
                    const sheet::TCellValue v =
                        Book().EvaluateFormula(ruleSheet.Index(), c, 21, formula);
                    const sheet::TStyle& style = ruleSheet.CellStyle(21, c);
                    // The check judges the displayed text, so the scratch cell's number format
                    // affects the outcome.
                    shown = rtl::Trim(sheet::FormatValue(v, style.FormatIndex, style.FormatString));
                } catch (const std::exception&) {
                    shown = "#NAME?"; // a formula that does not compute fails its rule
                }
                std::string message;
                if (CheckVexaExt(shown, message))
                    continue;
                auto rule = std::make_shared<TVTCellValidationRule>();
                rule->SheetIndex = module->SheetIndex;
                const TPoint cell = CellTextToPoint(module->ColLetters + number);
                rule->Col = cell.X;
                rule->Row = cell.Y;
                rule->Title = module->Title;
                // A message set by the check takes precedence over the module's general one.
                rule->Message = message.empty() ? module->Message : message;
                rule->Level = module->Level;
                rule->Extra = module->Extra;
                cellRules_.push_back(rule);
            }
        }
    }
    auto result = std::make_unique<TStringList>();
    // The key is sheet, column and row, such as "0_2_4"; failures on the same cell share it, and
    // the attached rule tells them apart.
    for (const auto& rule : cellRules_)
        if (!rule->Passed)
            result->AddObject(std::to_string(rule->SheetIndex) + "_" + std::to_string(rule->Col) +
                                  "_" + std::to_string(rule->Row),
                              rule);
    return result;
}

// An empty result means accepted or not checked; otherwise the result is a zero text in the
// format's style and the cell is left alone. Accepted decimals are rewritten in the cell, and an
// overflowing one throws.
std::string TVexaTemplate::ValidateCellValue(int sheet, int col, int row, int digits) {
    sheet::TSheet& page = SheetAt(sheet);
    if (page.Locked(col, row))
        return {};
    const std::string text = page.RawText(col, row);
    switch (page.FormatIndex(col, row)) {
    case 0:
        // Under format 0 only right alignment marks a cell as numeric; other texts pass unchecked.
        if (page.CellStyle(col, row).HAlign == sheet::THorzAlign::Right &&
            !DecimalPattern().Matches(text))
            return "0.0";
        return {};
    case 1:
        return IntegerPattern().Matches(text) ? std::string() : "0";
    case 2:
    case 4: {
        if (DecimalPattern().Matches(text)) {
            page.SetText(col, row, DecimalCellText(DecimalValue(text), digits));
            return {};
        }
        // Commas are dropped wherever they stand, so "1,234.5" is read as 1234.5.
        std::string plain = text;
        std::erase(plain, ',');
        if (plain != text && DecimalPattern().Matches(plain)) {
            page.SetText(col, row, DecimalCellText(DecimalValue(plain), digits));
            return {};
        }
        return "0.0";
    }
    case 10:
        if (!PercentPattern().Matches(text))
            return "0.0";
        // The digits apply to the fraction, not the percentage: "12.345%" with 3 digits is 0.12345
        // and is stored as 0.123. With zero or fewer digits the typed text stays.
        if (digits > 0) {
            // The pattern's end anchor also accepts a final newline; trimming makes the percent
            // sign the last character, which the next step cuts off.
            const std::string trimmed = rtl::Trim(text);
            const double value = DecimalValue(trimmed.substr(0, trimmed.size() - 1)) / 100;
            page.SetText(col, row, rtl::FloatToStr(RoundTo(value, digits)));
        }
        return {};
    default:
        return {};
    }
}

std::string TVexaTemplate::CellValueIsNull(int sheet, int col, int row) const {
    const sheet::TSheet& page = SheetAt(sheet);
    return IsNumberFormat(page.FormatIndex(col, row)) && page.RawText(col, row).empty()
               ? "0"
               : std::string();
}

void TVexaTemplate::ClearCellValue(int sheet, int col, int row) {
    sheet::TSheet& page = SheetAt(sheet);
    if (Book().ReadOnly() || page.Locked(col, row))
        return;
    if (IsNumberFormat(page.FormatIndex(col, row)) && page.RawText(col, row) != "0")
        page.SetText(col, row, "0");
    // Reached even when the text did not change, but not for a locked cell or a read-only book.
    SetIsModified(true);
}

} // namespace vexa
