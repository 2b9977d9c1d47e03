// The editor frame's cell editing: what a click on a tool cell opens (check box, date,
// code-table and row pickers), what happens before and after the user types into a cell, the
// cell hints, and what the frame paints over the grid.
#include "workspace/frameEdit.h"

#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Files.h"
#include "core/windows/unitVexaCommon.h"
#include "engine/TemplateEdit.h"
#include "engine/formToolValueDyList.h"
#include "engine/formToolValueList.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/DelimitedText.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheetview/CellPainter.h"
#include "platform/sheetview/SheetView.h"
#include "workspace/formDateSelect.h"

#include <QCursor>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <unordered_set>

namespace vexa {

namespace {

// Palette indexes of the templates: input cells, white, link text, locked formula cells.
constexpr uint8_t InputColor = 57;
constexpr uint8_t WhiteColor = 1;
constexpr uint8_t LinkColor = 31;
constexpr uint8_t LockedCellColor = 33;
// Number formats: the grouped numeric formats, the format a copied formula gets, and the text
// format a general cell takes before a picked code is written into it.
constexpr uint16_t GeneralFormat = 0;
constexpr uint16_t DecimalFormat = 4;
constexpr uint16_t PickedTextFormat = 35;
// The annual returns whose code picks run the regional cell copy.
constexpr const char* AnnualReturns[] = {"TAX_QYSDSND_JMA", "TAX_QYSDSND_2014_JMA",
                                         "TAX_QYSDSND_2017_JMA", "TAX_QYSDSND_2018_JMA"};

const QColor CheckboxGround(235, 240, 249);

// Keeps empty parts: "a;;b" gives three parts and an empty text gives one empty part, so callers
// must cope with blank entries. In the last round end is npos and the oversized count makes substr
// run to the end of the text.
std::vector<std::string> Split(const std::string& text, char delimiter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(delimiter, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

bool GroupedNumberFormat(uint16_t format) {
    return format == 1 || format == 2 || format == 4;
}

// The regional switch of bin/BrancheVer.ini.
std::string BranchFunction() {
    // Read from the file on each call; ClickListValue only tests whether the value is non-empty.
    return ReadIniFile(VexaGlobals->RootPath + "bin/BrancheVer.ini", "SYSTEM", "KORVANPLUSFUNC",
                       "");
}

} // namespace

// ---- What the frame decides without a window ----

std::string CutToGbkBytes(const std::string& Text, std::size_t MaxBytes) {
    // Adds whole UTF-8 characters while their GBK size still fits, so the cut never lands inside a
    // character. With a limit of 5 and three Chinese characters of two GBK bytes each, the sum
    // goes 2, 4, and the third would make 6, so two characters remain.
    std::size_t bytes = 0, pos = 0;
    while (pos < Text.size()) {
        // At least one byte is taken per round, otherwise a length of 0 for a bad lead byte would
        // loop forever.
        const std::size_t length = std::max<std::size_t>(
            1, rtl::Utf8SequenceLength(static_cast<unsigned char>(Text[pos])));
        const std::size_t gbk = rtl::GbkLength(std::string_view(Text).substr(pos, length));
        if (bytes + gbk > MaxBytes)
            break;
        bytes += gbk;
        pos += length;
    }
    return Text.substr(0, pos);
}

// The list works as a set of "sheet,col,row" entries joined by semicolons. A cell already present
// returns the list unchanged, which lets ssMainEndEdit skip the write by comparing the two texts.
std::string AddEditedCell(const std::string& List, int Sheet, int Col, int Row) {
    const std::string entry =
        std::to_string(Sheet) + "," + std::to_string(Col) + "," + std::to_string(Row);
    for (const std::string& existing : Split(List, ';'))
        if (existing == entry)
            return List;
    std::string result = List + ";" + entry;
    // An empty list yields ";0,2,5" for sheet 0, column 2, row 5; dropping the leading separator
    // leaves "0,2,5".
    if (result.front() == ';')
        result.erase(0, 1);
    return result;
}

// Reads back what AddEditedCell writes, in the order sheet, column, row. Entries without exactly
// three integers are dropped, which also covers the blank entry Split returns for an empty list.
std::vector<std::array<int, 3>> EditedCells(const std::string& List) {
    std::vector<std::array<int, 3>> cells;
    for (const std::string& entry : Split(List, ';')) {
        const std::vector<std::string> parts = Split(entry, ',');
        std::array<int, 3> cell{};
        if (parts.size() == 3 && rtl::TryStrToInt(parts[0], cell[0]) &&
            rtl::TryStrToInt(parts[1], cell[1]) && rtl::TryStrToInt(parts[2], cell[2]))
            cells.push_back(cell);
    }
    return cells;
}

// Chooses the date the picker opens with: Today for an empty cell, Parsed with Date filled in when
// the text makes a date, Preset otherwise. "20240315" under yyyymmdd becomes 2024-03-15, and
// "202403" under yyyymm becomes 2024-03-01.
TDateCellStart DateCellStart(const std::string& Text, const std::string& Format,
                             rtl::TDateTime& Date) {
    if (Text.empty())
        return TDateCellStart::Today;
    // substr throws when it starts past the end, so a text too short for its format yields empty
    // pieces instead.
    auto part = [&](std::size_t from, std::size_t count) {
        return from < Text.size() ? Text.substr(from, count) : std::string();
    };
    // These defaults serve the year-only format: "2024" is tried as 2024-01-01.
    std::string year = Text, month = "01", day = "01";
    if (Format == "yyyymmdd" || Format == "yyyymm") {
        year = part(0, 4);
        month = part(4, 2);
        if (Format == "yyyymmdd")
            day = part(6, 2);
    }
    return rtl::TryStrToDateTime(year + "-" + month + "-" + day, Date) ? TDateCellStart::Parsed
                                                                       : TDateCellStart::Preset;
}

// The setting holds entries split by semicolons, each with a form type name, a sheet caption and
// then the cells. A cell is either a plain reference such as B5 or a region name, a dot and column
// letters, such as R1.C, which covers that column in the rows of the region. Name and caption must
// match exactly after trimming, while plain references are compared without regard to case.
bool CellDigitListed(const std::string& Setting, const std::string& FormTypeName,
                     const std::string& SheetCaption, const TVexaTemplate& Template, int Sheet,
                     int Col, int Row) {
    const std::string reference = PointToCellText({Col, Row});
    for (const std::string& entry : Split(Setting, ';')) {
        std::vector<std::string> items = Split(entry, ',');
        for (std::string& item : items)
            item = rtl::Trim(item);
        // An entry needs at least one cell after the name and the caption to say anything.
        if (items.size() < 3 || items[0] != FormTypeName || items[1] != SheetCaption)
            continue;
        for (std::size_t i = 2; i < items.size(); ++i) {
            const std::size_t dot = items[i].find('.');
            if (dot == std::string::npos) {
                if (rtl::SameText(items[i], reference))
                    return true;
                continue;
            }
            int regionSheet = -1;
            TRect rect;
            Template.GetDRInfo(items[i].substr(0, dot), regionSheet, rect);
            try {
                // Sheet and rows are tested first, so the column letters are only converted for a
                // region that contains the row.
                if (regionSheet == Sheet && Row >= rect.Top && Row <= rect.Bottom &&
                    AToC(items[i].substr(dot + 1)) == Col)
                    return true;
            } catch (const TVTException&) {
                // Letters that name no column list no cell.
            }
        }
    }
    return false;
}

// ---- Clicks on tool cells ----

void TVexaEditFrame::ssMainClick() {
    // The order of the attempts matters: read-only cells do nothing, locked cells are tried as
    // check boxes only, and unlocked cells go to the date picker first, then the code table, then
    // the row picker.
    if (!Template || ssMainBook.Book().ReadOnly() || ActiveSheet() < 0)
        return;
    const int page = ActiveSheet();
    const TPoint cell = ActiveCell();
    const sheet::TSheet& sheet = ssMainBook.Book().GetSheet(page);
    if (sheet.ReadOnly(cell.X, cell.Y))
        return;
    if (sheet.Locked(cell.X, cell.Y)) {
        ClickCheckbox(page, cell.X, cell.Y);
        return;
    }
    if (ClickDate(page, cell.X, cell.Y))
        return;
    // A true result passes the click on to the row picker; it does not mean that a value was
    // picked.
    if (ClickListValue(page, cell.X, cell.Y))
        ClickDyListValue(page, cell.X, cell.Y);
}

// Returns false, with nothing recalculated or marked as modified, when the template does not
// accept the cell as a check box.
bool TVexaEditFrame::ClickCheckbox(int Sheet, int Col, int Row) {
    if (!Template->SetCheckStatus(Sheet, {Col, Row}, true, ""))
        return false;
    sheet::TWorkbook& book = ssMainBook.Book();
    sheet::TSheet& page = book.GetSheet(Sheet);
    // The box's formulas must be current before its shown text is compared with "0" below.
    book.Recalculate();
    // The question warns that unchecking a report deletes its data. It appears only if the form
    // refreshes its sheets and the box now shows "0"; any answer but OK writes "1" back and
    // recalculates, so the refresh below sees the box as checked again.
    if (Template->RefreshControlArea("FORM.ENABLESHEETREFRESH", true) &&
        page.DisplayText(Col, Row) == "0" &&
        ShowQuestion("您取消已勾选的报表的相关数据将删除，请确认", MB_OKCANCEL | MB_ICONQUESTION,
                     this) != IDOK) {
        page.SetText(Col, Row, "1");
        book.Recalculate();
    }
    {
        TBookUpdate update(*Template);
        if (OnRefreshCtrlArea)
            OnRefreshCtrlArea(0);
        // A check box can also affect what the second control area governs, so both areas are
        // looked at here; the date and list pickers ask for the first one only.
        ReapplyCellControls(true);
        if (OnAfterCellEdited)
            OnAfterCellEdited(Sheet, Col, Row);
    }
    SetIsModified(true);
    return true;
}

// False means that the cell is no date cell or has a format other than the three handled here, and
// the click goes on to the list pickers. Once the dialog has been shown the result is true, even
// if it was cancelled, which ends the click.
bool TVexaEditFrame::ClickDate(int Sheet, int Col, int Row) {
    std::string format;
    if (!Template->IsDateCell(Sheet, Col, Row, format) ||
        (format != "yyyymmdd" && format != "yyyymm" && format != "yyyy"))
        return false;
    sheet::TSheet& page = ssMainBook.Book().GetSheet(Sheet);
    {
        TDateSelectForm picker(this);
        picker.Format = format;
        rtl::TDateTime start = 0;
        // Text that forms no date leaves the picker on the date it starts with by itself.
        switch (DateCellStart(page.DisplayText(Col, Row), format, start)) {
        case TDateCellStart::Today:
            picker.SetDate(rtl::Date());
            break;
        case TDateCellStart::Parsed:
            picker.SetDate(start);
            break;
        case TDateCellStart::Preset:
            break;
        }
        if (picker.ShowModal() == mrOk) {
            TVexaTemplate::WriteData(page, Col, Row, picker.ResultText);
            ssMainBook.Book().Recalculate();
            SetIsModified(true);
        }
    }
    // This and the callback run after a cancelled dialog too; only the write, the recalculation
    // and the modified mark depend on OK.
    ReapplyCellControls(false);
    if (OnAfterCellEdited)
        OnAfterCellEdited(Sheet, Col, Row);
    return true;
}

// Returns false only for a list cell that names no code table, which ends the click. A cell
// without a list, a cancelled dialog, a refused choice and a completed pick all return true, so
// ssMainClick tries the row picker next.
bool TVexaEditFrame::ClickListValue(int Sheet, int Col, int Row) {
    Template->ListHandle();
    std::string codeTable;
    TPoint labelCell, valueCell;
    bool multiSelect = false;
    if (!Template->CellHasListValue(Sheet, Col, Row, codeTable, labelCell, valueCell, multiSelect))
        return true;
    if (codeTable.empty())
        return false;
    TToolValueListForm& picker = SharedApplicationWindow(ToolValueListForm);
    sheet::TSheet& page = ssMainBook.Book().GetSheet(Sheet);
    // The last argument tells the picker that name and code share one cell.
    picker.Init(codeTable, multiSelect, false, labelCell == valueCell);
    picker.SetSelectItem(page.DisplayText(Col, Row));
    if (picker.ShowModal() != mrOk)
        return true;
    // Clearing goes through the same path as picking, with empty texts for both cells.
    const bool clear = picker.ClearCell;
    const std::string names = clear ? std::string() : picker.SelectedNames;
    const std::string codes = clear ? std::string() : picker.SelectedCodes;
    // Checked before anything is written, so a refused choice leaves both cells as they were.
    if (!CheckValueList(Sheet, names, codes, labelCell, valueCell)) {
        MessageBoxPresenter().Show({"申报选择",
                                    "对于同一辆车或船，必须按所属时期先后顺序进行选择！",
                                    MB_OK | MB_ICONERROR, parentWidget()});
        return true;
    }
    // The name goes first and the code second: when both cells are the same one, the code is what
    // stays.
    WritePicked(Sheet, labelCell, names);
    WritePicked(Sheet, valueCell, codes);
    ssMainBook.Book().Recalculate();
    // The regional copy needs one of the listed annual returns and a non-empty switch in the ini
    // file. It comes after the recalculation because it copies texts out of other cells of the
    // sheet.
    if (FormType &&
        std::find(std::begin(AnnualReturns), std::end(AnnualReturns), FormType->Name) !=
            std::end(AnnualReturns) &&
        !BranchFunction().empty())
        doCellView(Sheet, codes);
    ReapplyCellControls(false);
    if (OnAfterCellEdited)
        OnAfterCellEdited(Sheet, Col, Row);
    SetIsModified(true);
    return true;
}

// Fills the target columns of the clicked row from one row of a dynamic region. Source and target
// columns are paired by position, and only the first source column is shown for choosing.
void TVexaEditFrame::ClickDyListValue(int Sheet, int Col, int Row) {
    std::shared_ptr<TVTDynaRegion> region;
    std::vector<std::string> sourceCols, targetCols;
    if (!Template->CellHasDyListValue(Sheet, Col, Row, region, sourceCols, targetCols) ||
        sourceCols.empty())
        return;
    sheet::TWorkbook& book = ssMainBook.Book();
    const sheet::TSheet& source = book.GetSheet(region->SheetIndex);
    // A formula cell hands over its shown result, so the formula itself is not carried to another
    // row; a plain cell hands over its stored text.
    auto sourceText = [&](const std::string& letters, int row) {
        const int col = AToC(letters);
        return source.HasFormula(col, row) ? source.DisplayText(col, row)
                                           : source.RawText(col, row);
    };
    TStringList choices;
    bool anyChoice = false;
    // Blank rows are added as well, because the chosen index is used as an offset from the
    // region's top row: index 2 in a region starting at row 10 means row 12.
    for (int row = region->Rect.Top; row <= region->Rect.Bottom; ++row) {
        choices.Add(source.DisplayText(AToC(sourceCols[0]), row));
        anyChoice = anyChoice || !choices.Strings(choices.Count() - 1).empty();
    }
    // With nothing but blanks in the first column there is nothing to choose from, so the dialog
    // is not opened.
    if (!anyChoice) {
        Message("未发现对应的关联数据！", "申报选择", MB_OK | MB_ICONERROR);
        return;
    }
    int chosen = -1;
    if (ShowValueDyList(choices, chosen, this) != mrOk)
        return;
    sheet::TSheet& target = book.GetSheet(Sheet);
    // Confirming without a chosen row clears every target column. With a chosen row, targets
    // beyond the number of source columns keep their contents.
    for (std::size_t i = 0; i < targetCols.size(); ++i) {
        const int col = AToC(targetCols[i]);
        if (chosen < 0)
            target.ClearContents(col, Row);
        else if (i < sourceCols.size())
            WritePicked(Sheet, {col, Row}, sourceText(sourceCols[i], region->Rect.Top + chosen));
    }
    book.Recalculate();
    ReapplyCellControls(false);
    SetIsModified(true);
}

void TVexaEditFrame::WritePicked(int Sheet, const TPoint& Cell, const std::string& Value) {
    sheet::TSheet& page = ssMainBook.Book().GetSheet(Sheet);
    // The format has to be set before the value goes in; cells that already have a format of their
    // own keep it.
    if (page.FormatIndex(Cell.X, Cell.Y) == GeneralFormat)
        page.SetFormatIndex(Cell.X, Cell.Y, PickedTextFormat);
    TVexaTemplate::WriteData(page, Cell.X, Cell.Y, Value);
}

// Accepts every choice, so with this body the ordering message in ClickListValue is not reached.
bool TVexaEditFrame::CheckValueList(int, const std::string&, const std::string&, TPoint, TPoint) {
    return true;
}

// Does nothing unless a watched area has changed. The region is updated before the controls are
// applied, so that they work from its current contents.
void TVexaEditFrame::ReapplyCellControls(bool AlsoVisibility) {
    if (Template->CheckAreaIsChange("CR_CELL_CONTROL", 3) ||
        (AlsoVisibility && Template->CheckAreaIsChange("CR_CELL_CONTROL", 4))) {
        Template->UpdateRegion("CR_CELL_CONTROL");
        Template->ApplyCellFormatControls(-1);
    }
}

// Acts on markers inside the picked codes: NO1 only refreshes the cell control region and wins
// over NO2, while NO2 copies cells by the rules in FORM.FORMAL. A rule entry is a sheet caption
// followed by target|source pairs. With "DYROWS:5|7:Main,C|D" on the sheet captioned Main, D5 to
// D7 are copied to C5 to C7.
void TVexaEditFrame::doCellView(int Sheet, const std::string& Code) {
    if (Code.find("NO") == std::string::npos)
        return;
    if (Code.find("NO1") != std::string::npos) {
        Template->UpdateRegion("CR_CELL_CONTROL");
        return;
    }
    if (Code.find("NO2") == std::string::npos)
        return;
    std::string rules = Template->GetFPValue("FORM.FORMAL");
    if (rules.empty())
        return;
    int from = 0, to = 0;
    // The 7 is the length of the prefix. In "DYROWS:5|7:..." the bar is at 8 and the colon at 10,
    // giving from 5 and to 7; a malformed range drops the whole rule text before any cell is
    // touched.
    if (rules.rfind("DYROWS:", 0) == 0) {
        const std::size_t bar = rules.find('|'), colon = rules.find(':', 7);
        if (bar == std::string::npos || colon == std::string::npos || bar > colon ||
            !rtl::TryStrToInt(rules.substr(7, bar - 7), from) ||
            !rtl::TryStrToInt(rules.substr(bar + 1, colon - bar - 1), to))
            return;
        rules.erase(0, colon + 1);
    }
    Template->UpdateParseCELL();
    sheet::TWorkbook& book = ssMainBook.Book();
    sheet::TSheet& page = book.GetSheet(Sheet);
    for (const std::string& entry : Split(rules, ';')) {
        const std::vector<std::string> items = rtl::SplitDelimitedText(entry, ',');
        if (items.empty() || items[0] != page.Caption())
            continue;
        for (std::size_t i = 1; i < items.size(); ++i) {
            const std::size_t bar = items[i].find('|');
            if (bar == std::string::npos)
                continue;
            // Without the prefix both bounds are 0, so the loop runs once with an empty suffix and
            // the pairs must be full references such as C5|D5.
            for (int row = from; row <= to; ++row) {
                const std::string suffix = from == 0 ? std::string() : std::to_string(row);
                const TPoint target = CellTextToPoint(items[i].substr(0, bar) + suffix);
                const TPoint source = CellTextToPoint(items[i].substr(bar + 1) + suffix);
                page.SetText(target.X, target.Y, page.RawText(source.X, source.Y));
                // Tested after the copy: a target that now holds a formula is formatted as a
                // number, coloured and locked, while one with plain text keeps its style.
                if (page.HasFormula(target.X, target.Y))
                    page.ChangeStyle({target.X, target.Y, target.X, target.Y},
                                     [](sheet::TStyle& style) {
                                         style.FormatIndex = DecimalFormat;
                                         style.BackgroundColor = LockedCellColor;
                                         style.Locked = true;
                                     });
            }
        }
    }
    book.Recalculate();
}

// ---- Typing into cells ----

void TVexaEditFrame::ssMainEditing(int Sheet, int Col, int Row, bool& CanEdit) {
    if (!Template || Sheet < 0)
        return;
    sheet::TSheet& page = ssMainBook.Book().GetSheet(Sheet);
    // A nested call made while this handler runs is refused. It returns before the guard exists,
    // so it cannot clear the flag of the outer call.
    if (page.RowHidden(Row) || EditingInProgress) {
        CanEdit = false;
        return;
    }
    EditingInProgress = true;
    // Resets the flag on each way out, including the early return below and an exception.
    struct TGuard {
        ~TGuard() { EditingInProgress = false; }
    } guard;
    // An unlocked formula cell is turned into its shown value before editing, so the user changes
    // a value and not a formula.
    if (page.Locked(Col, Row) || !page.HasFormula(Col, Row))
        return;
    std::string shown = page.DisplayText(Col, Row);
    // Grouping commas belong to the display only: "1,234.50" is written back as "1234.50".
    if (GroupedNumberFormat(page.FormatIndex(Col, Row)))
        std::erase(shown, ',');
    TVexaTemplate::WriteData(page, Col, Row, shown);
}

// Template must be set, as it is dereferenced without a test; ssMainEndEdit checks it first. An
// empty setting ends the search before the sheet is looked at.
bool TVexaEditFrame::IsCellDigitCell(int Sheet, int Col, int Row) const {
    if (!FormType)
        return false;
    const std::string setting = VexaSystemConfig->GetValueByCatName("TAX", "CELLDIGIT");
    return !setting.empty() &&
           CellDigitListed(setting, FormType->Name, ssMainBook.Book().GetSheet(Sheet).Caption(),
                           *Template, Sheet, Col, Row);
}

void TVexaEditFrame::ssMainEndEdit() {
    const int page = ActiveSheet();
    if (!Template || page < 0)
        return;
    const TPoint cell = ActiveCell();
    sheet::TWorkbook& book = ssMainBook.Book();
    sheet::TSheet& sheet = book.GetSheet(page);
    {
        TBookUpdate update(*Template);
        bool changed = false;
        // A listed cell takes the text shown four columns to its right, for instance column 5 for
        // a cell in column 1, and bypasses the validation.
        if (IsCellDigitCell(page, cell.X, cell.Y)) {
            TVexaTemplate::WriteData(sheet, cell.X, cell.Y, sheet.DisplayText(cell.X + 4, cell.Y));
        } else if (const std::string replacement =
                       Template->ValidateCellValue(page, cell.X, cell.Y, 0);
                   !replacement.empty()) {
            // An empty answer from the validation means that the value stands; otherwise the
            // answer is the text to put in its place.
            Message("输入值无效，请重新输入", "表单校验", MB_OK | MB_ICONWARNING);
            sheet.SetText(cell.X, cell.Y, replacement);
            changed = true;
        }
        // Read after the steps above, so the length test applies to the replaced text. The limit
        // counts GBK bytes, and an answer other than Yes leaves the long text in the cell.
        const std::string text = sheet.RawText(cell.X, cell.Y);
        if (rtl::GbkLength(text) > MaxCellTextBytes &&
            Message("报表单元格最多可以输入100个中文字符，或200个英文与数字字符，\r\n"
                    "超过将不能正常申报。截掉超出的字符？",
                    "表单校验", MB_YESNO | MB_ICONWARNING) == IDYES) {
            TVexaTemplate::WriteData(sheet, cell.X, cell.Y, CutToGbkBytes(text, MaxCellTextBytes));
            changed = true;
        }
        if (changed)
            book.Recalculate();
        Template->UpdateRegion("CR_BIZ_PROPERTY");
        ReapplyCellControls(false);
    }
    SetIsModified(true);
    if (OnAfterCellEdited)
        OnAfterCellEdited(page, cell.X, cell.Y);
    // Cells are only recorded if the template has this property, and the property is written only
    // when the cell is new to the list. ClearEditedCells uses the record later.
    if (Template->CheckFPExist("FORM.EDITEDCELLIST")) {
        const std::string list = Template->GetFPValue("FORM.EDITEDCELLIST");
        const std::string added = AddEditedCell(list, page, cell.X, cell.Y);
        if (added != list)
            Template->UpdateFBValue("FORM.EDITEDCELLIST", added);
    }
}

void TVexaEditFrame::ClearEditedCells() {
    if (!Template || !Template->CheckFPExist("FORM.EDITEDCELLIST"))
        return;
    const std::string list = Template->GetFPValue("FORM.EDITEDCELLIST");
    if (!list.empty()) {
        TBookUpdate update(*Template);
        sheet::TWorkbook& book = ssMainBook.Book();
        for (const auto& [page, col, row] : EditedCells(list)) {
            // Only cells on hidden sheets are cleared. Indexes outside the book are skipped, since
            // the list is stored text and may not fit the sheets at hand.
            if (page < 0 || page >= book.SheetCount() || book.GetSheet(page).Visible())
                continue;
            sheet::TSheet& sheet = book.GetSheet(page);
            // Formula cells keep their formulas and with them their results.
            if (sheet.HasFormula(col, row))
                continue;
            sheet.ClearContents(col, row);
            // Validating the now empty cell gives the text that it needs when blank, if there is
            // one.
            if (const std::string empty = Template->ValidateCellValue(page, col, row, 0);
                !empty.empty())
                sheet.SetText(col, row, empty);
        }
    }
    // Also reached when the list was empty; emptying it here keeps cells from being cleared again
    // by the next call.
    Template->UpdateFBValue("FORM.EDITEDCELLIST", "");
}

// ---- Hints ----

void TVexaEditFrame::ssMainActiveCellChanging(int Sheet, int Col, int Row) {
    if (!Template || Sheet < 0)
        return;
    std::string title;
    const std::string text = Template->GetCellHint(Sheet, Col, Row, title);
    ChangeCellHint(title);
    ShowCellHintForm(text);
}

void TVexaEditFrame::ChangeCellHint(const std::string& Title) {
    // The callback fires only on a real change, so moving between cells with the same title does
    // not repeat it.
    if (Title == CellHint)
        return;
    CellHint = Title;
    if (OnCellHintChanged)
        OnCellHintChanged(this);
}

void TVexaEditFrame::ShowCellHintForm(const std::string& Text) {
    // Hidden first, so that the hint of the previous cell does not stay when the new one has none.
    HintWindow->hide();
    if (!Text.empty())
        ShowCellHintHide(Text);
}

void TVexaEditFrame::ShowCellHintHide(const std::string& Text) {
    if (rtl::Trim(Text).empty()) {
        HintWindow->hide();
        return;
    }
    // The width limit and the text must be set before adjustSize, which computes the size from
    // them.
    HintWindow->setMaximumWidth(300);
    HintWindow->setText(qtui::QText(Text));
    HintWindow->adjustSize();
    // The offset keeps the label from opening under the pointer: a pointer at (100, 100) puts its
    // corner at (130, 120).
    HintWindow->move(QCursor::pos() + QPoint(30, 20));
    HintWindow->show();
}

void TVexaEditFrame::ssMainExit() {
    HintWindow->hide();
}

void TVexaEditFrame::ssMainDblClick() {
    if (OnExtDoubleClick)
        OnExtDoubleClick();
}

void TVexaEditFrame::ssMainResizeCol() {
    SetIsModified(true);
}

void TVexaEditFrame::ssMainResizeRow() {
    SetIsModified(true);
}

void TVexaEditFrame::ssMainOnCellMove(int Col, int Row) {
    // IsHyperLink is given a row one higher than the grid's, so grid row 0 is asked for as 1; the
    // painting handler below does the same.
    const bool link = Template && Template->IsHyperLink(ActiveSheet(), Col, Row + 1);
    ssMain->viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TVexaEditFrame::ssMainOnBeforePaint(sheet::TCellPaint& Cell) {
    if (!Template || !Template->IsHyperLink(Cell.Sheet, Cell.Col, Cell.Row + 1))
        return;
    Cell.Font.setUnderline(true);
    Cell.TextColor = sheet::PaletteQColor(LinkColor, Cell.TextColor);
}

// ---- Input cells and what the frame paints ----

void TVexaEditFrame::SetEditableCellsBackgroundColor() {
    if (!Template)
        return;
    TBookUpdate update(*Template);
    sheet::TWorkbook& book = ssMainBook.Book();
    for (const int page : SheetIndexes) {
        sheet::TSheet& sheet = book.GetSheet(page);
        for (int row = 0; row < sheet.RowCount(); ++row) {
            // Only cells stored in the row are visited, and their number can differ from row to
            // row.
            const int cells = static_cast<int>(sheet.RowList()[row].Cells.size());
            for (int col = 0; col < cells; ++col) {
                if (sheet.BackgroundColor(col, row) != InputColor)
                    continue;
                std::string format;
                // A locked cell still counts as input if a date, list or dynamic list is attached
                // to it. Other locked cells keep the input colour.
                if (sheet.Locked(col, row) && !Template->IsDateCell(page, col, row, format) &&
                    !Template->IsListCell(page, col, row) &&
                    !Template->IsDynamicListCell(page, col, row))
                    continue;
                sheet.SetBackgroundColor(col, row, WhiteColor);
            }
        }
    }
}

// Looks for a hint in two ways: by region name and column, which applies to each row of a dynamic
// region, and then by the exact cell. Template must be set.
bool TVexaEditFrame::CellHasHint(int Sheet, int Col, int Row) const {
    const auto& hints = Template->CellHints();
    if (const auto block = Template->CellDR(Sheet, Col, Row);
        block && Template->DRXMLDefs().count(block->Name) &&
        hints.count(DynaCellKeyStr(Sheet, block->Name + "." + ColumnToLetters(Col))))
        return true;
    return hints.count(CellKeyStr(Sheet, Col, Row)) > 0;
}

void TVexaEditFrame::ssMainOnAfterPaint(QPainter& Canvas) {
    const int page = ActiveSheet();
    if (!Template || page < 0)
        return;
    const sheet::TWorkbook& book = ssMainBook.Book();
    const sheet::TSheet& sheet = book.GetSheet(page);
    // Collected once per paint, so each visible cell needs only a set lookup instead of a walk
    // through the entries.
    std::unordered_set<std::string> failed;
    if (Validations)
        for (const auto& entry : Validations->Entries())
            failed.insert(entry.Key);
    // The key must be built just like the entries' keys: sheet 0, column 2, row 5 is "0_2_5".
    auto isFailed = [&](int col, int row) {
        return failed.count(std::to_string(page) + "_" + std::to_string(col) + "_" +
                            std::to_string(row)) > 0;
    };
    Canvas.save();
    for (const TRect& range : ssMain->VisibleRanges()) {
        for (int row = range.Top; row <= range.Bottom; ++row) {
            if (sheet.RowHidden(row))
                continue;
            for (int col = range.Left; col <= range.Right; ++col) {
                // Of a merged area only the main cell is decorated, so its marks are not drawn
                // again for the cells it covers.
                if (sheet.ColumnHidden(col) || sheet.MainCell(col, row) != std::pair{col, row})
                    continue;
                const QRect rect = ssMain->CellRect(col, row);
                if (rect.isEmpty())
                    continue;
                std::shared_ptr<TVTCheckbox> box;
                if (book.Protected() && Template->IsCheckboxCell(page, col, row, box)) {
                    Canvas.fillRect(rect, CheckboxGround);
                    // Cells under 12 pixels in either direction get the ground colour but no box.
                    if (rect.width() >= 12 && rect.height() >= 12)
                        sheet::DrawCheckBox(Canvas, rect,
                                            sheet.DisplayText(col, row) == box->CheckedText,
                                            sheet.ReadOnly(col, row));
                }
                if (isFailed(col, row)) {
                    Canvas.setPen(QPen(ssMain->palette().color(QPalette::Highlight), 1));
                    Canvas.setBrush(Qt::NoBrush);
                    // A one-pixel pen draws the right and bottom edges one pixel outside the given
                    // rectangle, so it is shrunk to keep the outline within the cell.
                    Canvas.drawRect(rect.adjusted(0, 0, -1, -1));
                }
                if (CellHasHint(page, col, row)) {
                    Canvas.setPen(QPen(Qt::darkGreen, 1));
                    // Four vertical lines of 4, 3, 2 and 1 pixels, going left from the right edge,
                    // form a small triangle in the upper right corner.
                    for (int i = 0; i < 4; ++i)
                        Canvas.drawLine(rect.right() - i, rect.top(), rect.right() - i,
                                        rect.top() + 3 - i);
                }
            }
        }
    }
    // Painted after the loop because the frame reaches one pixel outside the cell, where
    // neighbouring cells would otherwise paint over it.
    const TPoint active = ActiveCell();
    if (isFailed(active.X, active.Y)) {
        const QRect rect = ssMain->CellRect(active.X, active.Y);
        // Under the path's default odd-even fill the inner rectangle stays open, leaving a ring
        // three pixels wide: one outside the cell and two inside.
        const QPainterPath frame = [&] {
            QPainterPath path;
            path.addRect(rect.adjusted(-1, -1, 1, 1));
            path.addRect(rect.adjusted(2, 2, -2, -2));
            return path;
        }();
        // Intersecting keeps the clip already in force, and the restore below takes this one away
        // again.
        Canvas.setClipRect(ssMain->viewport()->rect(), Qt::IntersectClip);
        Canvas.fillPath(frame, Qt::red);
    }
    Canvas.restore();
}

} // namespace vexa
