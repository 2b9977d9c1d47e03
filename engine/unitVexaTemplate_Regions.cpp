// Control ranges: the walk over a range's rows and the handlers that read each kind of row
// into the template's tables. A row whose number column is not a number, or whose reference
// does not parse, fails the walk with a message naming the range, the sheet and the row.
#include "engine/unitVexaTemplate.h"

#include "core/utils/unitSystem_Log.h"
#include "core/utils/unitSystem_Text.h"
#include "platform/rtl/DelimitedText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/NumberFormat.h"

namespace vexa {

namespace {

// Columns of the control ranges, counted from A whatever the range's left edge.
enum TColumn { A, B, C, D, E, F, G, H, I, J, K, L, M, N, O };

std::string Text(const sheet::TSheet& sheet, int col, int row) {
    return sheet.DisplayText(col, row);
}

// For columns that must hold a number: anything else fails the row. NumberDef is for optional
// columns, where a default replaces it.
int Number(const sheet::TSheet& sheet, int col, int row) {
    return CellTextToInt(Text(sheet, col, row));
}

int NumberDef(const sheet::TSheet& sheet, int col, int row, int defaultValue) {
    return CellTextToIntDef(Text(sheet, col, row), defaultValue);
}

// A cell that a control row names either as an A1 cell of the grid or as a row-block column
// (DR_1.C); TVTException for anything else, so that a bad reference fails its own row.
void CheckCellOrColumn(const std::string& text) {
    // Only the exception matters, so the results are dropped. For DR_1.C just the letters C are
    // checked, not whether the block DR_1 exists.
    const auto dot = text.find('.');
    if (dot == std::string::npos)
        CellTextToGridPoint(text);
    else
        AToGridColumn(text.substr(dot + 1));
}

bool Flag(const sheet::TSheet& sheet, int col, int row) {
    return CellTextToBoolean(Text(sheet, col, row));
}

std::vector<std::string> SplitAt(const std::string& text, char delimiter) {
    return rtl::SplitDelimitedText(text, delimiter);
}

void LogParseError(const std::string& name, const std::string& message) {
    try {
        SaveExceptionToErrorLogFile(rtl::DateTimeToStr(rtl::Now()) + " 系统解析出错: " + name +
                                    " " + message);
    } catch (const std::exception&) {
        // A log that cannot be written must not hide the parse error itself.
    }
}

} // namespace

// Runs the reading of one row and turns a failure into a log entry and a TVTException that names
// the place. The exception ends the caller's loop, so the rows after a bad one are not read.
// ParseRegion, InitValidateRuleModule and ResLostFormula all go through it.
void TVexaTemplate::ReadControlRow(const std::string& name, int sheetIndex, int row,
                                   const std::function<void()>& read) {
    try {
        read();
    } catch (const std::exception& e) {
        LogParseError(name, e.what());
        // Rows are counted from 0 in the code and from 1 on the sheet, so row 4 is reported as 5.
        throw TVTException(name + "系统：" + std::to_string(sheetIndex) + "." +
                           std::to_string(row + 1) + "行解析出错: " + e.what());
    }
}

namespace {

// The record stored in an array slot of a range that is re-read as a whole.
template <class T> std::shared_ptr<T> Slot(std::vector<std::shared_ptr<T>>& array, int i) {
    // The record enters the array before its fields are filled, so a row left early still has a
    // record with default fields. at() throws unless ParseRegion has sized the array first.
    auto record = std::make_shared<T>();
    array.at(i) = record;
    return record;
}

} // namespace

// Calls the handler once for each row of the range. Tables addressed by position are first reset
// to one null slot per row; if a row fails, its later neighbours stay null, which is why readers
// of these tables test for null. Tables keyed by name or cell are not emptied here, so a repeated
// parse replaces entries and leaves those whose row is gone.
void TVexaTemplate::ParseRegion(const std::string& name, TRegionHandler handler) {
    const TVTControlRegion* region = ControlRegion(name);
    if (!region)
        return;
    sheet::TSheet& sheet = SheetAt(region->SheetIndex);
    const int top = region->Rect.Top;
    // Bottom belongs to the range: Top 4 and Bottom 6 make 3 rows.
    const int count = region->Rect.Bottom - top + 1;
    if (rtl::SameText(name, "CR_SHEET_CONTROL"))
        sheetControls_.assign(count, nullptr);
    else if (rtl::SameText(name, "CR_CELL_CONTROL"))
        cellControls_.assign(count, nullptr);
    else if (rtl::SameText(name, "CR_ED_MAP"))
        extDataMaps_.assign(count, nullptr);
    else if (rtl::SameText(name, "CR_VALIDATION_RULE"))
        cellRules_.clear();
    for (int i = 0; i < count; ++i)
        ReadControlRow(name, region->SheetIndex, top + i, [&] { (this->*handler)(sheet, top, i); });
}

// The row is kept because later updates write the value back to column C of that same row. If two
// rows share a name, the lower one wins.
void TVexaTemplate::BPRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    auto prop = std::make_shared<TVTBizProperty>();
    prop->Name = Text(sheet, B, r);
    prop->Value = Text(sheet, C, r);
    prop->Row = r;
    prop->PropertyType = CellTextToPT(Text(sheet, D, r));
    prop->UpdateType = CellTextToUT(Text(sheet, E, r));
    bizProperties_[prop->Name] = prop;
}

void TVexaTemplate::FPRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    auto prop = std::make_shared<TVTFormProperty>();
    prop->Name = Text(sheet, B, r);
    // Taken from the cell's value and not from its displayed text. A cell shown as 1,234.5 may be
    // stored as 1234.5 while the live text has the comma; MessageFires removes commas, so the two
    // compare as equal numbers and no message appears.
    prop->Value = sheet::ValueToText(sheet.GetValue(C, r));
    prop->Row = r;
    prop->PropertyType = CellTextToPT(Text(sheet, D, r));
    prop->UpdateType = CellTextToUT(Text(sheet, E, r));
    prop->Message = rtl::Trim(Text(sheet, F, r));
    formProperties_[prop->Name] = prop;
}

// Reads one sheet's settings into the slot of its row. The sheet index is required and a bad one
// fails the row, while scale and template index have defaults.
void TVexaTemplate::SCRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    auto control = std::make_shared<TVTSheetControl>();
    control->Caption = Text(sheet, A, r);
    control->SheetIndex = Number(sheet, B, r);
    control->Visible = Flag(sheet, C, r);
    // Only P, in either case, gives 0; a blank cell gives 1.
    control->Orientation = rtl::UpperCase(Text(sheet, D, r)) == "P" ? 0 : 1;
    control->PrintScale = NumberDef(sheet, E, r, 100);
    // Printing options are on unless the cell holds exactly "0", so a blank cell means on.
    control->PrintOption = Text(sheet, F, r) != "0";
    control->PrintCaption = Text(sheet, G, r);
    control->TemplateSheetIndex = NumberDef(sheet, H, r, -1);
    control->XmlBlockName = Text(sheet, I, r);
    control->Export = Flag(sheet, J, r);
    control->ExportFileName = rtl::Trim(Text(sheet, K, r));
    control->ReloadKey = Text(sheet, M, r);
    sheetControls_.at(i) = control;
}

// Reads the lock code, row visibility and options for a rectangle of cells. The columns G and H of
// the same row are not stored: ResLostFormula reads them from the sheet when it restores formulas.
void TVexaTemplate::CFCRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    auto control = std::make_shared<TVTCellFormatControl>();
    control->SheetIndex = Number(sheet, B, r);
    control->Rect = CellTextToGridRect(Text(sheet, C, r));
    // The lock codes are compared as written: " 1" is no code, so the cells are locked.
    const std::string lock = Text(sheet, D, r);
    control->Editable = lock == "1";
    control->ReadOnly = lock == "3";
    const std::string trimmedLock = rtl::Trim(lock);
    // A blank code or 5 asks for no change of the lock. Editable and ReadOnly are both false then,
    // as they are for a locking code, so NotChange is what tells the cases apart.
    if (trimmedLock == "5" || trimmedLock.empty())
        control->NotChange = "NotChange";
    const std::string rows = rtl::Trim(Text(sheet, E, r));
    control->RowVisible = rows == "1" ? vtVisible : rows == "0" ? vtHide : vtNotChange;
    control->Options = rtl::Trim(Text(sheet, F, r));
    for (const std::string& item : SplitString(control->Options, '|')) {
        const auto eq = item.find('=');
        // The value starts after the first "=", so later ones belong to it.
        // XSWS=2|RelateDefaultValue=B3 gives FormatIndex 2 and DefaultValue1 B3. An item without
        // "=" is its own value, except for XSWS, which then gives 0.
        const std::string value = eq == std::string::npos ? item : item.substr(eq + 1);
        if (item.find("XSWS") != std::string::npos)
            control->FormatIndex = eq == std::string::npos ? 0 : CellTextToIntDef(value, 0);
        else if (item.find("RelateDefaultValueEx") != std::string::npos)
            control->DefaultValue2 = value;
        else if (item.find("RelateDefaultValue") != std::string::npos)
            control->DefaultValue1 = value;
    }
    cellControls_.at(i) = control;
}

// Stores a hint either once for a row-block column or under each cell of a rectangle, so that a
// look-up by cell needs no search.
void TVexaTemplate::CHRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    auto hint = std::make_shared<TVTCellHint>();
    hint->SheetIndex = Number(sheet, B, r);
    const std::string cells = Text(sheet, C, r);
    hint->Hint = Text(sheet, D, r);
    hint->IsDRColumn = Flag(sheet, E, r);
    hint->HasTitle = Flag(sheet, F, r);
    hint->Title = rtl::Trim(Text(sheet, G, r));
    // A hint without a title of its own shows its text as the title.
    if (hint->Title.empty())
        hint->Title = hint->Hint;
    hint->Row = r;
    if (hint->IsDRColumn) {
        const auto dot = cells.find('.');
        hint->DRName = cells.substr(0, dot);
        const int col =
            AToGridColumn(dot == std::string::npos ? std::string() : cells.substr(dot + 1));
        // Only the column counts here; the rows are placeholders, since a block's rows can move.
        // The block is found through DRName.
        hint->Rect = {col, 0, col, 0};
        hints_[DynaCellKeyStr(hint->SheetIndex, cells)] = hint;
        return;
    }
    hint->Rect = CellTextToGridRect(cells);
    // All keys share one record: B2:C4 makes 2 x 3 = 6 entries. Where two hints overlap, the lower
    // control row wins.
    for (int col = hint->Rect.Left; col <= hint->Rect.Right; ++col)
        for (int y = hint->Rect.Top; y <= hint->Rect.Bottom; ++y)
            hints_[CellKeyStr(hint->SheetIndex, col, y)] = hint;
}

// Registers a value list under the cells that open it. Both references are checked before anything
// is stored, so a bad row leaves no entry behind.
void TVexaTemplate::LVDRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    auto def = std::make_shared<TVTListValueDef>();
    def->SheetIndex = Number(sheet, B, r);
    def->LabelCell = Text(sheet, C, r);
    def->ValueCell = Text(sheet, D, r);
    CheckCellOrColumn(def->LabelCell);
    CheckCellOrColumn(def->ValueCell);
    def->CodeTable = Text(sheet, E, r);
    def->MultiSelect = Flag(sheet, G, r);
    const std::string action = Text(sheet, H, r);
    // 1 means the value cell and 2 both cells; anything else, blank included, means the label
    // cell.
    def->SelectAction = action == "1" ? satValueCell : action == "2" ? satBothCells : satLabelCell;
    const std::string labelKey = DynaCellKeyStr(def->SheetIndex, def->LabelCell);
    const std::string valueKey = DynaCellKeyStr(def->SheetIndex, def->ValueCell);
    if (def->SelectAction != satValueCell)
        listValues_[labelKey] = def;
    // When both names give the same key, the entry made above already serves, so it is not stored
    // a second time.
    if (def->SelectAction == satValueCell ||
        (def->SelectAction == satBothCells && valueKey != labelKey))
        listValues_[valueKey] = def;
}

void TVexaTemplate::DRXMLRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    auto def = std::make_shared<TVTDRXMLDef>();
    def->DisplayName = Text(sheet, A, r);
    def->DRName = Text(sheet, B, r);
    def->XmlBlockName = Text(sheet, C, r);
    def->Header = Text(sheet, D, r);
    def->Footer = Text(sheet, E, r);
    def->Columns = SplitAt(Text(sheet, F, r), '.');
    def->Elements = SplitAt(Text(sheet, G, r), '.');
    const std::string type = Text(sheet, H, r);
    // A blank type counts as 1, saved. A number other than 1 or 2 gives dtNone, and a text that is
    // no number fails the row.
    if (type.empty())
        def->Type = dtRelateXML_Save;
    else
        switch (CellTextToInt(type)) {
        case 1:
            def->Type = dtRelateXML_Save;
            break;
        case 2:
            def->Type = dtRelateXML_NoSave;
            break;
        default:
            def->Type = dtNone;
        }
    def->CanAddRows = Text(sheet, I, r) != "0";
    def->ControlRow = r;
    // Both relating types put their block name in this list; dtNone is still stored in drxmlDefs_
    // but left out here. The list is appended to, while the table below replaces an entry of the
    // same DRName.
    if (def->Type != dtNone)
        movingXmlBlocks_.push_back(def->XmlBlockName);
    drxmlDefs_[def->DRName] = def;
}

void TVexaTemplate::DRXMLDynaRowsRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    const std::string name = Text(sheet, B, r);
    // A blank name marks an unused row, which is skipped before its number columns could fail it.
    if (name.empty())
        return;
    auto record = std::make_shared<TVTDRXMLDynaRow>();
    record->DRName = name;
    const std::string offset = Text(sheet, C, r);
    record->RowOffset = CellTextToInt(offset);
    record->XmlBlockName = Text(sheet, D, r);
    record->FirstRow = Number(sheet, E, r);
    record->LastRow = Number(sheet, F, r);
    // The key uses the offset as displayed: DR_1 with offset 2 gives DR_1.2. A cell showing 02
    // would give another key for the same RowOffset, so look-ups depend on the written form.
    dynaRows_[name + "." + offset] = record;
}

void TVexaTemplate::EDMPRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    auto map = Slot(extDataMaps_, i);
    map->DRName = Text(sheet, B, r);
    // The slot keeps its record with an empty DRName, which UpdateDRFromED skips.
    if (map->DRName.empty())
        return;
    map->EDName = Text(sheet, C, r);
    map->ParentPath = Text(sheet, D, r);
    map->RowSelection = Text(sheet, E, r);
    // Column letters and source names alternate in this list; UpdateDRFromED reads them two at a
    // time.
    map->Pairs = SplitAt(Text(sheet, F, r), '.');
    map->ParseType = CellTextToEDPT(Text(sheet, G, r));
}

// Stores a rule only if its condition fails at the moment of parsing, so cellRules_ is the list of
// present failures and not of all rules. The range must be parsed again after cells change.
void TVexaTemplate::CVRRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    // Flagged rows are modules, which ReadValidateModule takes.
    if (Flag(sheet, I, r))
        return;
    const std::string check = rtl::Trim(Text(sheet, D, r));
    std::string message;
    // A met or blank condition ends here, so a wrong sheet index or cell in such a row goes
    // unnoticed until the rule fails. The text from CheckVexaExt is dropped; the rule shows the
    // message of column F.
    if (check.empty() || CheckVexaExt(check, message))
        return;
    auto rule = std::make_shared<TVTCellValidationRule>();
    rule->SheetIndex = Number(sheet, B, r);
    const TPoint cell = CellTextToGridPoint(Text(sheet, C, r));
    rule->Col = cell.X;
    rule->Row = cell.Y;
    rule->Title = Text(sheet, E, r);
    rule->Message = Text(sheet, F, r);
    rule->Level = NumberDef(sheet, G, r, 0);
    rule->Extra = Text(sheet, H, r);
    cellRules_.push_back(rule);
}

// One entry serves the whole rectangle, under its text as written, such as B2:C4. Hints differ in
// this, having one key per cell.
void TVexaTemplate::HLRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    auto link = std::make_shared<TVTHyperLink>();
    link->SheetIndex = Number(sheet, B, r);
    const std::string cells = Text(sheet, C, r);
    link->Rect = CellTextToGridRect(cells);
    links_[DynaCellKeyStr(link->SheetIndex, cells)] = link;
}

namespace {
// Key of a check box or date: a row-block column as written, else sheet "." cell.
std::string CellOrColumnKey(int sheet, const std::string& cell) {
    // The sheet index is left out for a block column, so two rows naming DR_1.C share one key
    // whatever sheet they give.
    return cell.find('.') != std::string::npos ? cell : DynaCellKeyStr(sheet, cell);
}
} // namespace

// A later row for the same cell or column replaces the earlier one, unlike in DateRangeHandler.
// The reference is checked before the box is stored.
void TVexaTemplate::CBRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    auto box = std::make_shared<TVTCheckbox>();
    box->SheetIndex = Number(sheet, B, r);
    box->CellText = Text(sheet, C, r);
    CheckCellOrColumn(box->CellText);
    box->Group = Text(sheet, D, r);
    box->CheckedText = Text(sheet, E, r);
    box->UncheckedText = Text(sheet, F, r);
    checkboxes_[CellOrColumnKey(box->SheetIndex, box->CellText)] = box;
}

void TVexaTemplate::DateRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    auto date = std::make_shared<TVTDate>();
    date->SheetIndex = Number(sheet, B, r);
    date->CellText = Text(sheet, C, r);
    CheckCellOrColumn(date->CellText);
    date->Format = Text(sheet, D, r);
    // emplace does not overwrite, so a repeated parse also keeps the old record unless dates_ was
    // emptied before.
    dates_.emplace(CellOrColumnKey(date->SheetIndex, date->CellText), date); // first one stays
}

// Keyed by the target alone, so each target has one source and the lower row wins. The references
// are stored as text without a check, so a wrong one does not fail the row here.
void TVexaTemplate::DYLVDRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    auto def = std::make_shared<TVTDYListValueDef>();
    def->SheetIndex = Number(sheet, B, r);
    def->SourceDR = Text(sheet, C, r);
    def->Target = Text(sheet, D, r);
    def->SourceCols = Text(sheet, E, r);
    def->TargetCols = Text(sheet, F, r);
    dyListValues_[DynaCellKeyStr(def->SheetIndex, def->Target)] = def;
}

void TVexaTemplate::EPRangeHandler(sheet::TSheet& sheet, int row, int i) {
    const int r = row + i;
    auto target = std::make_shared<TVTExport>();
    target->ID = Text(sheet, A, r);
    target->ObjName = Text(sheet, B, r);
    target->DRAreaName = Text(sheet, C, r);
    target->SheetIndex = Number(sheet, D, r);
    target->CellText = Text(sheet, E, r);
    // Each row sets an entry with this single target and the flag false. A further row with the
    // same ObjName replaces the entry instead of adding a second target.
    importTable_[target->ObjName] = {{target}, false};
}

} // namespace vexa
