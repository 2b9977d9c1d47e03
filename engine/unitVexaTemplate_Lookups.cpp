// Validation modules (a check written once for a column of a row block), the special forms of
// rule conditions (identity-number check, duplicate rows), and the look-ups that turn sheet
// captions, workbook names and cross-sheet formulas into page indexes and cells.
#include "engine/unitVexaTemplate.h"

#include "core/utils/unitSystem_Text.h"
#include "platform/rtl/DelimitedText.h"
#include "platform/rtl/SysUtils.h"

#include <set>

namespace vexa {

namespace {

// Both prefixes are matched at the very start of a condition and in exact case. A text with a
// leading blank is therefore judged as a plain condition by CheckVexaExt.
const std::string PIDPrefix = "ValidatePID,";
const std::string RecordCountPrefix = "CheckRecordCount|";

// Replaces each placeholder "[x]" of the condition by Caption!x&Row in one pass over the
// original text, so that a caption holding brackets is never expanded again. A pair of empty
// brackets ends the expansion: what follows keeps its placeholders, except those already met.
std::string ExpandPlaceholders(const std::string& text, const std::string& caption) {
    // With caption S1 and x = C the result is S1!C&Row.
    auto expansion = [&](const std::string& x) { return caption + "!" + x + "&Row"; };
    std::string out;
    std::set<std::string> seen;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('[', pos);
        const size_t close = open == std::string::npos ? open : text.find(']', open + 1);
        // No complete pair left and an empty pair both end this loop. The loop below then copies
        // the rest. With caption S, "[A]+[]+[A]+[B]" becomes "S!A&Row+[]+S!A&Row+[B]": A was met
        // before the empty pair, B was not.
        if (close == std::string::npos || close == open + 1)
            break;
        const std::string x = text.substr(open + 1, close - open - 1);
        seen.insert(x);
        out += text.substr(pos, open - pos) + expansion(x);
        pos = close + 1;
    }
    // After an empty pair only the placeholders already expanded are replaced.
    while (pos < text.size()) {
        const size_t open = text.find('[', pos);
        const size_t close = open == std::string::npos ? open : text.find(']', open + 1);
        if (close == std::string::npos) {
            out += text.substr(pos);
            break;
        }
        const std::string x = text.substr(open + 1, close - open - 1);
        out += text.substr(pos, open - pos) +
               (seen.count(x) ? expansion(x) : text.substr(open, close - open + 1));
        pos = close + 1;
    }
    return out;
}

} // namespace

// Walks the same range as CVRRangeHandler but takes the opposite rows: those flagged in column 8
// become modules here, the others are cell rules there. A row that cannot be read ends the walk
// through ReadControlRow.
void TVexaTemplate::InitValidateRuleModule() {
    const TVTControlRegion* region = ControlRegion("CR_VALIDATION_RULE");
    if (!region)
        return;
    const sheet::TSheet& sheet = SheetAt(region->SheetIndex);
    for (int row = region->Rect.Top; row <= region->Rect.Bottom; ++row)
        ReadControlRow("CR_VALIDATION_RULE", region->SheetIndex, row,
                       [&] { ReadValidateModule(sheet, row); });
}

void TVexaTemplate::ReadValidateModule(const sheet::TSheet& sheet, int row) {
    if (!CellTextToBoolean(sheet.DisplayText(8, row)))
        return;
    const std::string column = sheet.DisplayText(2, row);
    // Column 2 holds block and column letters, such as DR_1.C. Without a dot the whole text is the
    // block name. A block that is not in dynaRegions_ skips the row silently instead of failing
    // it.
    const auto dot = column.find('.');
    const auto block = dynaRegions_.find(column.substr(0, dot));
    if (block == dynaRegions_.end())
        return;
    auto module = std::make_shared<TVTValidateModule>();
    module->Description = sheet.DisplayText(0, row);
    module->SheetIndex = CellTextToInt(sheet.DisplayText(1, row));
    module->DRName = block->first;
    module->ColLetters = dot == std::string::npos ? std::string() : column.substr(dot + 1);
    AToGridColumn(module->ColLetters); // letters that name no column fail the row
    // The caption is that of the sheet holding the row block, which need not be the sheet in
    // module->SheetIndex.
    module->Formula =
        ExpandPlaceholders(sheet.DisplayText(3, row), SheetAt(block->second->SheetIndex).Caption());
    module->Title = sheet.DisplayText(4, row);
    module->Message = sheet.DisplayText(5, row);
    module->Level = CellTextToIntDef(sheet.DisplayText(6, row), 0);
    module->Extra = sheet.DisplayText(7, row);
    validateModules_.push_back(module);
}

// Turns a list such as DR_1.B.C into one key per filled row of the block, its trimmed cell texts
// joined by commas. The result is kept in recordKeys_ under the list text, so later calls return
// it without reading the cells again. The block must exist, since at() throws otherwise;
// CheckVexaExt tests that first.
const std::vector<std::string>& TVexaTemplate::RecordKeys(const std::string& columnList) {
    if (const auto cached = recordKeys_.find(columnList); cached != recordKeys_.end())
        return cached->second;
    const std::vector<std::string> parts = SplitString(columnList, '.');
    const TVTDynaRegion& block = *dynaRegions_.at(parts.at(0));
    std::vector<int> columns;
    for (size_t i = 1; i < parts.size(); ++i)
        columns.push_back(AToC(parts[i]));
    const sheet::TSheet& sheet = SheetAt(block.SheetIndex);
    std::vector<std::string> keys;
    for (int row = block.Rect.Top; row <= block.Rect.Bottom; ++row) {
        std::string key;
        // A row with B = " 12 " and C blank gives "12,". A wholly blank row would give ",", and
        // this flag keeps it out, so that empty rows do not count as equal records.
        bool filled = false;
        for (size_t i = 0; i < columns.size(); ++i) {
            const std::string text = rtl::Trim(sheet.DisplayText(columns[i], row));
            filled = filled || !text.empty();
            key += (i ? "," : "") + text;
        }
        if (filled)
            keys.push_back(key);
    }
    return recordKeys_[columnList] = std::move(keys);
}

// Returns true when the condition is met. On false, msg holds a text only for an identity-number
// error or a duplicate. An unknown block, an empty column list and a plain condition fail with msg
// empty, so callers must judge by the result and not by msg.
bool TVexaTemplate::CheckVexaExt(const std::string& expr, std::string& msg) {
    msg.clear();
    if (expr.rfind(PIDPrefix, 0) == 0) {
        msg = ValidatePID(expr.substr(PIDPrefix.size()));
        return msg.empty();
    }
    if (expr.rfind(RecordCountPrefix, 0) == 0) {
        // Only the first comma separates list and value, because the value itself holds commas
        // when several columns form the key. "CheckRecordCount|DR_1.B.C,12,X" gives the list
        // DR_1.B.C and the value "12,X".
        const auto comma = expr.find(',');
        const std::string list = expr.substr(
            RecordCountPrefix.size(),
            comma == std::string::npos ? std::string::npos : comma - RecordCountPrefix.size());
        const std::string value = comma == std::string::npos ? "" : expr.substr(comma + 1);
        if (list.empty())
            return value == "1";
        if (!dynaRegions_.count(list.substr(0, list.find('.'))))
            return false;
        int count = 0;
        // One match is the record being checked, so only a second one is a duplicate. Counting
        // stops there.
        for (const std::string& key : RecordKeys(list))
            if (key == value && ++count == 2)
                break;
        if (count < 2)
            return true;
        msg = "申报项目重复: " + value;
        return false;
    }
    return rtl::Trim(expr) == "1";
}

// For empty text the user sees the error box and the call then leaves by TVTAbort, so a caller
// never receives a list made from empty text.
std::vector<std::string> TVexaTemplate::GetDelimitedList(const std::string& text, char delimiter) {
    if (text.empty()) {
        ShowTemplateMessage(Dialogs, "模板主从表配置未完成", "错误信息", TVTButtons::Ok,
                            TVTIcon::Error);
        throw TVTAbort();
    }
    return rtl::SplitDelimitedText(text, delimiter);
}

// Resolves a formula that is one reference to another sheet. For =""&S2!$B$3 the leading ""& is
// dropped, the caption is S2 and the cell is B3. The point (-1,-1) means no such reference. An
// unknown caption still returns the cell, with sheet at -1, so callers need to test both.
TPoint TVexaTemplate::ExplaintFormula(const std::string& formula, int& sheet) const {
    sheet = -1;
    const TPoint none{-1, -1};
    const auto first = formula.find('!');
    if (first == std::string::npos)
        return none;
    const auto last = formula.rfind('!');
    // In =S1!A1+S2!B2 the text between the first and last "!" is A1+S2, which shows a second
    // reference.
    if (last != first && !rtl::Trim(formula.substr(first + 1, last - first - 1)).empty())
        return none; // more than one reference
    // The equals sign must be in place, because the caption is cut from index 1.
    std::string text = formula.find('=') == std::string::npos ? "=" + formula : formula;
    if (text.rfind("=\"\"&", 0) == 0)
        text.replace(0, 4, "=");
    const auto bang = text.find('!');
    const std::string caption = text.substr(1, bang - 1);
    std::string cell = text.substr(bang + 1);
    std::erase(cell, '$');
    sheet = GetPageIndexByName(caption);
    try {
        return CellTextToPoint(cell);
    } catch (const std::exception&) {
        // The sheet was already looked up, so it is set back to keep both results saying "none".
        sheet = -1;
        return none;
    }
}

// When the name is not defined, sheet and rect keep the caller's values, so they must be preset to
// something recognisable. The first definition of a name wins.
void TVexaTemplate::GetDefinitionRect(const std::string& name, int& sheet, TRect& rect) const {
    for (const sheet::TDefinedName& defined : book_.Book().DefinedNames())
        if (defined.Name == name) {
            sheet = defined.Sheet;
            rect = defined.Range;
            return;
        }
}

// Accepts B3, Caption!B3 or 2!B3. Without "!" sheet is left as the caller set it, which lets the
// caller supply a default sheet.
TPoint TVexaTemplate::ParseCellRef(const std::string& ref, int& sheet) const {
    if (ref.size() < 2)
        throw TVTException(rtl::Format("Invalid cell point string: %s", {ref}));
    const auto bang = ref.find('!', 1);
    if (bang == std::string::npos)
        return CellTextToPoint(ref);
    const std::string prefix = ref.substr(0, bang);
    // The caption is tried before the number: a sheet captioned "2" wins over the sheet with index
    // 2. A prefix that is neither gives -1, and the cell is still returned.
    sheet = GetPageIndexByName(prefix);
    if (sheet < 0)
        sheet = CellTextToIntDef(prefix, -1);
    return CellTextToPoint(ref.substr(bang + 1));
}

// Captions are compared exactly, including case and blanks. The result is a zero-based index, or
// -1 when no sheet matches.
int TVexaTemplate::GetPageIndexByName(const std::string& caption) const {
    const sheet::TWorkbook& book = book_.Book();
    for (int i = 0; i < book.SheetCount(); ++i)
        if (book.GetSheet(i).Caption() == caption)
            return i;
    return -1;
}

} // namespace vexa
