// What a cell is for the editor: its hint, its code-table picker, a check box (and the click on
// it), a date cell, a link or a row picker. Fixed cells are keyed by their A1 text, the columns
// of row blocks by the block's name and the column letters, so that one definition covers every
// row a block has or gains. Look-ups answer false for cells they do not know; they never raise.
#include "engine/unitVexaTemplate.h"

#include "platform/rtl/DelimitedText.h"

namespace vexa {

namespace {

// Same limits as ColumnToLetters, which raises beyond them; testing here first lets the look-ups
// answer false instead.
bool ValidColumn(int col) {
    return col >= 0 && col <= 701;
}

// "B5" of a cell, or "" for a column beyond the letters the templates can write.
std::string CellText(int col, int row) {
    return ValidColumn(col) && row >= 0 ? PointToCellText({col, row}) : std::string();
}

// The column letters after the first "." of a row-block column ("DR_1.C" gives "C").
std::string ColumnPart(const std::string& text) {
    const auto dot = text.find('.');
    return dot == std::string::npos ? std::string() : text.substr(dot + 1);
}

// A dot in the cell text marks a row-block column such as "DR_1.C"; a fixed cell such as "B5" has
// none.
bool IsColumnBox(const TVTCheckbox& box) {
    return box.CellText.find('.') != std::string::npos;
}

} // namespace

// A hint on the row-block column wins over one on the single cell. The table mixes both key
// styles, "0.DR_1.C" and "0.1.4". Without a match the hint and the title are both empty.
std::string TVexaTemplate::GetCellHint(int sheet, int col, int row, std::string& title) {
    title.clear();
    if (!ValidColumn(col))
        return {};
    auto answer = [&](const std::string& key, std::string& hint) {
        const auto it = hints_.find(key);
        if (it == hints_.end())
            return false;
        hint = it->second->Hint;
        if (it->second->HasTitle)
            title = it->second->Title;
        return true;
    };
    std::string hint;
    // IsDynamicRow is called before ActiveDR is read, as in the other look-ups that build a key
    // from ActiveDR; keep that order.
    if (IsDynamicRow(sheet, col, row) &&
        answer(DynaCellKeyStr(sheet, ActiveDR + "." + ColumnToLetters(col)), hint))
        return hint;
    answer(CellKeyStr(sheet, col, row), hint);
    return hint;
}

// Finds the picker definition of a cell and the two cells its choice concerns. The output
// parameters are assigned only once everything has succeeded, so a false answer leaves them as the
// caller had them.
bool TVexaTemplate::CellHasListValue(int sheet, int col, int row, std::string& codeTable,
                                     TPoint& labelCell, TPoint& valueCell, bool& multiSelect) {
    if (!ValidColumn(col) || row < 0)
        return false;
    const bool inBlock = IsDynamicRow(sheet, col, row);
    const std::string key = inBlock ? DynaCellKeyStr(sheet, ActiveDR + "." + ColumnToLetters(col))
                                    : DynaCellKeyStr(sheet, CellText(col, row));
    const auto it = listValues_.find(key);
    if (it == listValues_.end() || it->second->SheetIndex != sheet)
        return false;
    const TVTListValueDef& def = *it->second;
    TPoint label, value;
    try {
        // In a block the definition names only columns, and the row comes from the cell asked
        // about: "DR_1.C" at row 7 gives {2, 7}. A text without a dot leaves no letters, which
        // AToC rejects.
        if (inBlock) {
            label = {AToC(ColumnPart(def.LabelCell)), row};
            value = {AToC(ColumnPart(def.ValueCell)), row};
        } else {
            label = CellTextToPoint(def.LabelCell);
            value = CellTextToPoint(def.ValueCell);
        }
    } catch (const std::exception&) {
        return false; // a definition naming no cell opens no picker
    }
    labelCell = label;
    valueCell = value;
    codeTable = def.CodeTable;
    multiSelect = def.MultiSelect;
    return true;
}

bool TVexaTemplate::IsListCell(int sheet, int col, int row) {
    std::string codeTable;
    TPoint label, value;
    bool multi = false;
    return CellHasListValue(sheet, col, row, codeTable, label, value, multi);
}

// Shared look-up for check boxes and dates. The fixed cell is tried first, then the column of the
// block that holds the cell, so a single cell can override its column. Fixed keys carry the sheet
// ("0.C8"), column keys only the block name ("DR_1.C"). Null means no record.
template <class T>
std::shared_ptr<T> TVexaTemplate::CellOrColumnRecord(const TTable<T>& table, int sheet, int col,
                                                     int row) {
    if (!ValidColumn(col) || row < 0)
        return nullptr;
    const std::string letters = ColumnToLetters(col);
    if (const auto it = table.find(DynaCellKeyStr(sheet, letters + std::to_string(row + 1)));
        it != table.end())
        return it->second;
    const auto block = CellDR(sheet, col, row);
    if (!block)
        return nullptr;
    const auto it = table.find(block->Name + "." + letters);
    return it == table.end() ? nullptr : it->second;
}

bool TVexaTemplate::IsCheckboxCell(int sheet, int col, int row,
                                   std::shared_ptr<TVTCheckbox>& checkbox) {
    checkbox = CellOrColumnRecord(checkboxes_, sheet, col, row);
    return checkbox != nullptr;
}

bool TVexaTemplate::IsCheckboxCell(int sheet, int col, int row) {
    std::shared_ptr<TVTCheckbox> checkbox;
    return IsCheckboxCell(sheet, col, row, checkbox);
}

// Counts the boxes in the same sheet and group that are also of the same kind, fixed or column. A
// block column counts once however many rows the block has, so two columns make a pair in each
// row.
int TVexaTemplate::CellCheckCount(const TVTCheckbox& checkbox) const {
    int count = 0;
    for (const auto& [key, box] : checkboxes_)
        count += box->SheetIndex == checkbox.SheetIndex && box->Group == checkbox.Group &&
                 IsColumnBox(*box) == IsColumnBox(checkbox);
    return count;
}

// Unlike the overload above, this counts fixed and column boxes of the group together.
int TVexaTemplate::CellCheckCount(int sheet, const std::string& group) const {
    int count = 0;
    for (const auto& [key, box] : checkboxes_)
        count += box->SheetIndex == sheet && box->Group == group;
    return count;
}

// Turns a box definition into a grid cell. A fixed box ignores the row; a column box needs it, so
// "DR_1.C" with row 6 becomes "C7", that is {2, 6}. False means a column box was given no row, and
// the cell is left unset.
bool TVexaTemplate::CheckboxTarget(const TVTCheckbox& box, int row, TPoint& cell) const {
    if (!IsColumnBox(box)) {
        cell = CellTextToPoint(box.CellText);
        return true;
    }
    if (row < 0)
        return false;
    cell = CellTextToPoint(ColumnPart(box.CellText) + std::to_string(row + 1));
    return true;
}

void TVexaTemplate::WriteCheckState(int sheet, const TVTCheckbox& box, int row, bool checked) {
    TPoint cell;
    if (CheckboxTarget(box, row, cell))
        SheetAt(sheet).SetText(cell.X, cell.Y, checked ? box.CheckedText : box.UncheckedText);
}

// Writes the state to the whole group, the given box included, so a caller wanting one box to
// differ must write that box afterwards. Column boxes change only in the given row.
void TVexaTemplate::SetCellCheckState(int sheet, const TVTCheckbox& checkbox, int row,
                                      bool checked) {
    for (const auto& [key, box] : checkboxes_)
        if (IsColumnBox(*box) == IsColumnBox(checkbox) && box->Group == checkbox.Group &&
            box->SheetIndex == sheet)
            WriteCheckState(sheet, *box, row, checked);
}

// Addresses a group by name and writes fixed and column boxes alike; with a negative row
// WriteCheckState passes over the column boxes.
void TVexaTemplate::SetCellCheckState(int sheet, const std::string& group, int row, bool checked) {
    for (const auto& [key, box] : checkboxes_)
        if (box->Group == group && box->SheetIndex == sheet && box->CellText.find('.') != 0)
            WriteCheckState(sheet, *box, row, checked);
}

// With toggle the box flips; without it the box keeps its state and the group is brought in line.
// Returns false, writing nothing, when the position is no check box.
bool TVexaTemplate::SetCheckStatus(int sheet, const TPoint& pt, bool toggle,
                                   const std::string& value) {
    std::shared_ptr<TVTCheckbox> box;
    if (sheet < 0 || pt.X < 0 || pt.Y < 0 || !ValidSheet(sheet) ||
        !IsCheckboxCell(sheet, pt.X, pt.Y, box))
        return false;
    sheet::TSheet& page = SheetAt(sheet);
    auto writeCell = [&](bool checked) {
        page.SetText(pt.X, pt.Y, checked ? box->CheckedText : box->UncheckedText);
    };
    // Written before the state is read below, so the value given becomes the starting point for
    // the group handling. Other values leave the cell as it is.
    if (value == "0")
        writeCell(false);
    else if (value == "1")
        writeCell(true);
    // Boxes form a group only under a non-empty group name; a pair keeps one box checked.
    const bool grouped = !box->Group.empty();
    const bool pair = grouped && CellCheckCount(*box) == 2;
    const bool shownChecked = page.DisplayText(pt.X, pt.Y) == box->CheckedText;
    if (toggle) {
        if (!shownChecked) {
            // Clears the whole group, this box too, and only then checks this one; in the reverse
            // order the click would be wiped out.
            if (grouped)
                SetCellCheckState(sheet, *box, pt.Y, false);
            writeCell(true);
        } else {
            // Checks both boxes of the pair, then clears this one, which leaves the partner
            // checked. In larger groups unchecking touches no other box, so a group may end with
            // none checked.
            if (pair)
                SetCellCheckState(sheet, *box, pt.Y, true);
            writeCell(false);
        }
    } else if (!shownChecked) {
        // An unchecked box in a pair means its partner must be checked, even though nothing was
        // toggled.
        if (pair)
            SetCellCheckState(sheet, *box, pt.Y, true);
        writeCell(false);
    } else {
        if (grouped)
            SetCellCheckState(sheet, *box, pt.Y, false);
        writeCell(true);
    }
    return true;
}

bool TVexaTemplate::IsDateCell(int sheet, int col, int row, std::string& format) {
    const auto date = CellOrColumnRecord(dates_, sheet, col, row);
    if (!date)
        return false;
    format = date->Format;
    return true;
}

bool TVexaTemplate::IsHyperLink(int sheet, int col, int row) const {
    return ValidColumn(col) &&
           links_.count(DynaCellKeyStr(sheet, ColumnToLetters(col) + std::to_string(row))) > 0;
}

// Finds the row block a picker draws from and the columns to copy between. Lists are
// dot-separated, so "A.C" gives two columns, and source and target are matched by position. The
// outputs are filled before the final length check, so use them only when the answer is true.
bool TVexaTemplate::CellHasDyListValue(int sheet, int col, int row,
                                       std::shared_ptr<TVTDynaRegion>& region,
                                       std::vector<std::string>& sourceCols,
                                       std::vector<std::string>& targetCols) {
    if (!ValidColumn(col) || row < 0)
        return false;
    const std::string key = IsDynamicRow(sheet, col, row)
                                ? DynaCellKeyStr(sheet, ActiveDR + "." + ColumnToLetters(col))
                                : DynaCellKeyStr(sheet, CellText(col, row));
    const auto it = dyListValues_.find(key);
    if (it == dyListValues_.end())
        return false;
    const auto source = dynaRegions_.find(it->second->SourceDR);
    if (source == dynaRegions_.end())
        return false;
    region = source->second;
    sourceCols = rtl::SplitDelimitedText(it->second->SourceCols, '.');
    targetCols = rtl::SplitDelimitedText(it->second->TargetCols, '.');
    return !sourceCols.empty() && sourceCols.size() == targetCols.size();
}

bool TVexaTemplate::IsDynamicListCell(int sheet, int col, int row) {
    std::shared_ptr<TVTDynaRegion> region;
    std::vector<std::string> source, target;
    return CellHasDyListValue(sheet, col, row, region, source, target);
}

// Emptied first so that definitions gone from the range do not linger after parsing.
void TVexaTemplate::ListHandle() {
    listValues_.clear();
    ParseRegion("CR_LISTVALUE", &TVexaTemplate::LVDRangeHandler);
}

// For a range the text goes to its last cell: "B2:D5" writes D5. An unknown sheet is ignored, but
// a malformed reference raises.
void TVexaTemplate::SetCellText(int sheet, const std::string& ref, const std::string& text) {
    if (!ValidSheet(sheet))
        return;
    const TRect rect = CellTextToRect(ref);
    SheetAt(sheet).SetText(rect.Right, rect.Bottom, text);
}

// Writes only on a change. The colour is narrowed to 8 bits when stored, so callers should pass 0
// to 255.
void TVexaTemplate::SetCellBackgroundColor(int sheet, int col, int row, int color) {
    sheet::TSheet& page = SheetAt(sheet);
    if (page.BackgroundColor(col, row) != color)
        page.SetBackgroundColor(col, row, static_cast<uint8_t>(color));
}

// Shares no index with CellIsPerFormat, whose range starts at 183 right after this one ends, so a
// cell cannot be both. Keep the two lists disjoint when extending either.
bool TVexaTemplate::CellIsNumFormat(int sheet, int col, int row) const {
    const int format = SheetAt(sheet).FormatIndex(col, row);
    return format == 1 || format == 2 || format == 4 || (format >= 176 && format <= 182);
}

bool TVexaTemplate::CellIsPerFormat(int sheet, int col, int row) const {
    const int format = SheetAt(sheet).FormatIndex(col, row);
    return format == 10 || (format >= 183 && format <= 189);
}

// Rebuilds the tables whose fixed-cell keys contain row numbers, since those no longer fit once
// rows have moved. Each is cleared before parsing so that old keys vanish. List values are not
// touched here; ListHandle rebuilds them.
void TVexaTemplate::DoAfterDynamicRegionChange() {
    hints_.clear();
    checkboxes_.clear();
    dates_.clear();
    ParseRegion("CR_CELL_HINT", &TVexaTemplate::CHRangeHandler);
    ParseRegion("CR_CHECKBOX", &TVexaTemplate::CBRangeHandler);
    ParseRegion("CR_DATE", &TVexaTemplate::DateRangeHandler);
}

} // namespace vexa
