/*
 * Fills a form with values that do not come from the user. One path copies elements of the
 * initial-data document into fixed cells. The other parses the form's own FORM.SAVETOLOCAL list
 * into source and target cells, stores the source values through KVDM and later writes them into
 * the targets. Saving and loading derive their keys from the same parsed list, so a value is found
 * again only while account, form type, sheet caption, item text and year all agree. KVDM must be
 * ready before either carry-over function runs.
 */
#include "edition/common/unitEitFormData.h"

#include "edition/common/dmKV.h"
#include "edition/common/unitInitialData.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/DelimitedText.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <array>

namespace vexa {

namespace {

// The text of a child element; "" when there is none.
std::string ChildText(const TXmlDNode* Parent, const char* Name) {
    const TXmlDNode* child = Parent != nullptr ? Parent->SelectSingleNode(Name) : nullptr;
    return child != nullptr ? child->GetText() : std::string();
}

// Writes a value unless it is empty; true when it wrote.
bool Write(TVexaTemplate& Template, int Sheet, const char* Ref, const std::string& Value) {
    if (Value.empty())
        return false;
    Template.SetCellText(Sheet, Ref, Value);
    return true;
}

// The loss table's rows: a year element with the cells of KSYLE, HBFLQYZRKMBKSE, D2N, D3N, D4N
// and D5N on sheet 8 (none where the year has no such column).
struct TLossRow {
    const char* Year;
    std::array<const char*, 6> Cells;
};
// The cells stand in the order of LossColumns, because ApplyLossTable pairs the two arrays by
// index. A null cell suppresses the write even when the document carries a value for that column.
constexpr std::array<TLossRow, 5> LossRows = {{
    {"dyn", {"D8", "E8", "G8", "H8", "I8", "J8"}},
    {"den", {"D9", "E9", nullptr, "H9", "I9", "J9"}},
    {"dsn", {"D10", "E10", nullptr, nullptr, "I10", "J10"}},
    {"dsin", {"D11", "E11", nullptr, nullptr, nullptr, "J11"}},
    {"dwn", {"D12", "E12", nullptr, nullptr, nullptr, nullptr}},
}};
constexpr std::array<const char*, 6> LossColumns = {"KSYLE", "HBFLQYZRKMBKSE", "D2N", "D3N", "D4N",
                                                    "D5N"};

// The missing levels InitData, mbks and year are each tolerated: the loop still runs and simply
// skips, so a document without losses returns false.
bool ApplyLossTable(TVexaTemplate& Template, const TXmlDNode* Tax) {
    const TXmlDNode* initData = Tax->SelectSingleNode("InitData");
    const TXmlDNode* losses = initData != nullptr ? initData->SelectSingleNode("mbks") : nullptr;
    bool written = false;
    for (const TLossRow& row : LossRows) {
        const TXmlDNode* year = losses != nullptr ? losses->SelectSingleNode(row.Year) : nullptr;
        if (year == nullptr || year->SelectSingleNode("KSYLE") == nullptr)
            continue;
        for (std::size_t column = 0; column < LossColumns.size(); ++column) {
            const std::string text = ChildText(year, LossColumns[column]);
            // Text made only of blanks counts as empty here, while Write by itself would let it
            // through. Write stands before "|| written" because the other order would skip the
            // remaining writes after the first success.
            if (row.Cells[column] != nullptr && !rtl::Trim(text).empty())
                written = Write(Template, 8, row.Cells[column], text) || written;
        }
    }
    return written;
}

// The value of a source cell as it is kept: what the cell shows for a formula, else its text,
// without thousands separators when the cell's check passes.
std::string KeptValue(TVexaTemplate& Template, int Sheet, const TPoint& Cell) {
    const sheet::TSheet& page = Template.Book().GetSheet(Sheet);
    std::string value = page.HasFormula(Cell.X, Cell.Y) ? page.DisplayText(Cell.X, Cell.Y)
                                                        : page.RawText(Cell.X, Cell.Y);
    // An empty answer from the check means that it passed, so "1,234.50" is kept as "1234.50".
    // Text that fails the check keeps its commas, since they may belong to the wording.
    if (Template.ValidateCellValue(Sheet, Cell.X, Cell.Y, 2).empty())
        value.erase(std::remove(value.begin(), value.end(), ','), value.end());
    return value;
}

// Without a "%" the caption must equal the pattern exactly. With "ABC%" the stem is 3, so "ABC"
// and "ABCD" match and "AB" does not.
bool SheetMatches(const std::string& Pattern, const std::string& Caption) {
    if (Pattern.find('%') == std::string::npos)
        return Caption == Pattern;
    // A trailing "%" stands for any ending: the captions agree up to it.
    const std::size_t stem = Pattern.size() - 1;
    return Caption.compare(0, stem, Pattern, 0, stem) == 0 && Caption.size() >= stem;
}

} // namespace

bool ApplyInitialData(TVexaTemplate& Template, int FormTypeID, const TXmlDDocument& Document) {
    const TXmlDNode* tax = InitialDataTax(Document);
    const TXmlDNode* props = tax != nullptr ? tax->SelectSingleNode("QYSDSND") : nullptr;
    if (props == nullptr)
        return false;
    static const std::array<const char*, 4> prepaidCells = {"G39", "I21", "F28", "G49"};
    bool written = false;
    // The range test guards the array index: type 1 reads element 0 and type 4 element 3. Other
    // types write nothing at all, as the next test returns for everything but type 1.
    if (FormTypeID >= 1 && FormTypeID <= 4)
        written = Write(Template, 0, prepaidCells[static_cast<std::size_t>(FormTypeID - 1)],
                        ChildText(props, "YYJSDSE"));
    if (FormTypeID != 1)
        return written;
    written = Write(Template, 0, "G40", ChildText(props, "ZJGFTSDSE")) || written;
    written = Write(Template, 0, "G41", ChildText(props, "ZYFPSDSE")) || written;
    written = Write(Template, 0, "G42", ChildText(props, "FZJGFTSDSE")) || written;
    written = Write(Template, 12, "C14", ChildText(props, "LJJZYHNDCCE")) || written;
    // The call comes first so that the loss table is filled even when an earlier cell has already
    // set written.
    return ApplyLossTable(Template, tax) || written;
}

std::vector<TCarryOverItem> CarryOverItems(const TVexaTemplate& Template) {
    std::vector<TCarryOverItem> items;
    const std::string list = Template.GetFpCurrentValue("FORM.SAVETOLOCAL");
    const sheet::TWorkbook& book = const_cast<TVexaTemplate&>(Template).Book();
    std::size_t begin = 0;
    while (begin <= list.size()) {
        // Without a further ";" find returns npos, which min turns into the list's length. The
        // last entry is thus taken whole, and begin then moves past the end and stops the loop.
        const std::size_t end = std::min(list.find(';', begin), list.size());
        const std::vector<std::string> fields =
            rtl::SplitDelimitedText(std::string_view(list).substr(begin, end - begin), ',');
        begin = end + 1;
        if (fields.size() < 2)
            continue;
        int sheet = -1;
        // The first sheet that matches wins, so a "%" pattern fitting several captions yields
        // items for one sheet only.
        for (int index = 0; index < book.SheetCount() && sheet < 0; ++index)
            if (SheetMatches(fields[0], book.GetSheet(index).Caption()))
                sheet = index;
        if (sheet < 0)
            continue;
        for (std::size_t field = 1; field < fields.size(); ++field) {
            // The item is split at its first bar: "A1|B2" gives source "A1" and target "B2". A
            // field without a bar is dropped, and the entry's other fields still count.
            const std::size_t bar = fields[field].find('|');
            if (bar == std::string::npos)
                continue;
            items.push_back({sheet, book.GetSheet(sheet).Caption(), fields[field],
                             fields[field].substr(0, bar), fields[field].substr(bar + 1)});
        }
    }
    return items;
}

void SaveCarryOver(TVexaTemplate& Template, int AccountID, const std::string& FormTypeName,
                   int Year) {
    // The key holds the real sheet caption, not the pattern from the list, so renaming a sheet
    // cuts the link to values kept earlier.
    for (const TCarryOverItem& item : CarryOverItems(Template))
        KVDM->SaveCellValue(
            {AccountID, FormTypeName, item.SheetCaption, item.CellName, std::to_string(Year)},
            KeptValue(Template, item.Sheet, CellTextToGridPoint(item.Source)));
}

bool LoadCarryOver(TVexaTemplate& Template, int AccountID, const std::string& FormTypeName,
                   int Year) {
    bool written = false;
    for (const TCarryOverItem& item : CarryOverItems(Template)) {
        // Year must be the year the values were saved under, not the year of the new form.
        std::optional<std::string> value = KVDM->QueryCellValue(
            {AccountID, FormTypeName, item.SheetCaption, item.CellName, std::to_string(Year)});
        if (!value)
            continue;
        const TPoint target = CellTextToGridPoint(item.Target);
        // The commas are judged again, this time by the target cell's check, which may differ from
        // the source cell's.
        if (Template.ValidateCellValue(item.Sheet, target.X, target.Y, 2).empty())
            value->erase(std::remove(value->begin(), value->end(), ','), value->end());
        // A kept value is written even when it is empty, unlike the initial data, and it replaces
        // whatever the target cell held.
        Template.SetCellText(item.Sheet, item.Target, *value);
        written = true;
    }
    return written;
}

} // namespace vexa
