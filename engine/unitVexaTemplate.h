// The engine over one open declaration form: its workbook together with the control tables
// that the workbook's own control ranges define (which cells are inputs, lists, check boxes,
// dates and links, which row blocks may grow, how the form is validated and how its XML is
// produced), and the free routines that convert between A1 references and cell positions.
//
// Cells are addressed 0-based (column, row) and sheets by their 0-based page index. The
// tables key their records by texts whose parts are joined with "." and compare exactly.
#pragma once

#include "core/domain/unitVexaFormData.h"
#include "core/utils/unitVexaClasses.h"
#include "core/xml/XXmlDom.h"
#include "engine/TemplateBook.h"
#include "engine/TemplateDialogs.h"
#include "engine/unitVTType.h"
#include "platform/rtl/DateTime.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexa {

// ---- Cell addressing ---------------------------------------------------------------------------

// True when the trimmed text is exactly "1".
bool CellTextToBoolean(const std::string& text);
// The 0-based column of one or two capital letters (A 0, Z 25, AA 26, ZZ 701); raises
// TVTException "Invalid cell point string: %s" for any other length.
int AToC(const std::string& letters);
// The 0-based point of an A1 reference (upper-cased first); raises TVTException for a text
// under two characters and rtl::EConvertError for a row part that is not an integer
// (CellTextToInt). "A0" gives row -1.
TPoint CellTextToPoint(const std::string& ref);
// The rectangle of "B5" or "B5:C6".
TRect CellTextToRect(const std::string& text);
// The cell or rectangle that a control range or an import map names: as CellTextToPoint and
// CellTextToRect, and TVTException "Invalid cell point string: %s" for cells outside the grid
// ("A0", "@1", "IW1").
TPoint CellTextToGridPoint(const std::string& ref);
TRect CellTextToGridRect(const std::string& text);
// A number of a control range or an import map: an optional "-" and decimal digits, nothing
// else ("$2", "0x9", " 2" and "+2" are no numbers); rtl::EConvertError for any other text.
int CellTextToInt(const std::string& text);
// The same with a default for a text that is no such number.
int CellTextToIntDef(const std::string& text, int defaultValue);
// The column of letters that must name a column of the grid ("C" of the row-block column
// DR_1.C); TVTException "Invalid cell point string: %s" otherwise.
int AToGridColumn(const std::string& letters);
// The column letters of a 0-based column; raises TVTException "Invalid cell column number: %s"
// outside 0..701.
std::string ColumnToLetters(int col);
// "B5" for the point (1, 4).
std::string PointToCellText(const TPoint& pt);
// "B5:C6"; a one-cell rectangle still gives both halves ("B5:B5").
std::string RectToCellText(const TRect& rect);
// Property type of a code text: 1..13 give ptSystem..ptMsgType_5, other integers ptNone;
// rtl::EConvertError for a text that is not an integer.
TVTPropertyType CellTextToPT(const std::string& text);
// Update type: 1 utSave, 2 utLoad, 3 utExtDate, 4 utNone, other integers utInit.
TVTPropertyUpdateType CellTextToUT(const std::string& text);
// Parse type: empty or any integer but 1 ptElement, 1 ptAttribute.
TVTEDParseType CellTextToEDPT(const std::string& text);
// "yyyy-mm-dd" and "yyyy-mm-dd hh:nn:ss".
std::string DateToCellText(rtl::TDateTime date);
std::string DateTimeToCellText(rtl::TDateTime date);
// "0.3.12": sheet, column and row joined by ".".
std::string CellKeyStr(int sheet, int col, int row);
// "0.DR_1.C": the sheet and a text.
std::string DynaCellKeyStr(int sheet, const std::string& text);
// "DR_1.2": a name and a row.
std::string RowKeyStr(const std::string& name, int row);

// ---- Import items ------------------------------------------------------------------------------

// The import items of a data document as the form editor builds them: one TVTExport per element
// below the document element, depth first in document order, keyed by its path ("\head\nsrsbh")
// with its position path ("0.0.1") and its text. Of the path "\sbbGlywwlbgb\body\sbbDwtzqkb"
// only the first element (with its subtree) is taken.
std::unique_ptr<TStringList> BuildImportItems(const TXmlDDocument& doc);

// ---- The template ------------------------------------------------------------------------------

// How cells copied for a sheet page are re-pointed (defined where pages are added).
struct TVTRepoint;

// Gives the value of a business property whose source is the editor ("ptExtFunction").
using TBizPropertyProvider = std::function<std::string(const std::string& bizPropName)>;

// One open declaration form. Main thread only.
class TVexaTemplate {
public:
    // A method that reads item i of a control range: row row + i of the range's sheet.
    using TRegionHandler = void (TVexaTemplate::*)(sheet::TSheet& sheet, int row, int i);

    template <class T> using TTable = std::map<std::string, std::shared_ptr<T>>;

    // Loads the file into the component (decrypted when its extension is exactly ".vfd").
    // Raises when the file cannot be read, decrypted or loaded; the component then keeps its
    // previous workbook.
    TVexaTemplate(TTemplateBook& book, const std::string& fileName, const TVexaFormMD* formMD);
    ~TVexaTemplate();
    TVexaTemplate(const TVexaTemplate&) = delete;
    TVexaTemplate& operator=(const TVexaTemplate&) = delete;

    // ---- Workbook (loading, Init, saving, sheet and cell controls) ----

    // Reads the file into the component.
    void LoadWorkbook(const std::string& fileName);
    // Reads every control range and applies the sheet and cell controls; IsNew refreshes all
    // business properties of a form just created. TVTException for a bad control row.
    void Init(bool isNew);
    // Sorts the workbook's defined names into control ranges, row blocks and XML blocks.
    void InitRegions();
    // Writes the added-row records and the business properties refreshed on saving into the
    // workbook and saves it (encrypted for a ".vfd" name) through a temporary file renamed
    // over FileName: a failed save keeps the previous file. IsModified stays as it is.
    void SaveWorkbook(const std::string& fileName);
    // Shows or hides every page as its sheet control says.
    void ApplySheetControls();
    // Applies every row of CR_CELL_CONTROL: row visibility, locks, formats, default values.
    // Does nothing while the workbook's ready flag is clear.
    void ApplyCellFormatControls(int sheet);
    // Stores the flag; a true value fires OnModified.
    void SetIsModified(bool value);

    // ---- Control ranges ----

    // Walks the control range Name with Handler; nothing when the workbook has no such range.
    // A failing row is logged and raised as TVTException naming the range, sheet and row.
    void ParseRegion(const std::string& name, TRegionHandler handler);
    void BPRangeHandler(sheet::TSheet& sheet, int row, int i);
    void FPRangeHandler(sheet::TSheet& sheet, int row, int i);
    void SCRangeHandler(sheet::TSheet& sheet, int row, int i);
    void CFCRangeHandler(sheet::TSheet& sheet, int row, int i);
    void CHRangeHandler(sheet::TSheet& sheet, int row, int i);
    void LVDRangeHandler(sheet::TSheet& sheet, int row, int i);
    void DRXMLRangeHandler(sheet::TSheet& sheet, int row, int i);
    void DRXMLDynaRowsRangeHandler(sheet::TSheet& sheet, int row, int i);
    void EDMPRangeHandler(sheet::TSheet& sheet, int row, int i);
    void CVRRangeHandler(sheet::TSheet& sheet, int row, int i);
    void HLRangeHandler(sheet::TSheet& sheet, int row, int i);
    void CBRangeHandler(sheet::TSheet& sheet, int row, int i);
    void DateRangeHandler(sheet::TSheet& sheet, int row, int i);
    void DYLVDRangeHandler(sheet::TSheet& sheet, int row, int i);
    // One import-map entry from a control row: A ID, B path, C row block, D sheet, E cell.
    void EPRangeHandler(sheet::TSheet& sheet, int row, int i);

    // ---- Form XML ----

    // The form's XML as GBK bytes, each line ended by CR LF: the lines of the XML sheet
    // (Sheet, or the form's XML sheet when negative) between "XML_TEMPLATE" and
    // "XML_TEMPLATE_END" without the skipped ones, computed on the real values. The characters
    // that cell values put into a line are escaped for XML; the texts of the XML sheet and of
    // the formulas are markup and stay as they are. TVTException when the sheet holds no XML
    // template or a line holds a character GBK cannot encode.
    std::string GetXMLStream(int sheet);
    // The same XML as program text.
    std::string GetXMLString(int sheet);

    // ---- Row blocks: look-ups ----

    // Makes Sheet the page whose row blocks the cell look-ups search.
    void UpdateDRInActiveSheet(int sheet);
    // The row block of the active page holding the cell, or null.
    std::shared_ptr<TVTDynaRegion> CellDR(int sheet, int col, int row);
    // True when the cell lies in a row block with an XML definition (which becomes ActiveDR);
    // CanAdd and CanDelete tell which row commands apply.
    bool IsDynamicRow(int sheet, int col, int row, bool& canAdd, bool& canDelete);
    bool IsDynamicRow(int sheet, int col, int row);
    // -1 outside row blocks, -101 without XML definition, 1/0 for the last/another row of an
    // XML-saving block, -100 for other blocks that may grow.
    int DynaRowFlag(int sheet, int col, int row);
    // The page and rectangle of row block Name; -1 and an empty rectangle when there is none.
    void GetDRInfo(const std::string& name, int& sheet, TRect& rect) const;
    // Writes the added-row table into CR_DRXML_DYNAROWS, inserting rows when it must grow.
    void SaveDRXMLDynaRows();

    // ---- Row blocks: adding and deleting rows ----

    // Appends a row below the active block (a copy of its hidden model row, or of its last
    // row) with its XML lines; false when ActiveDR names no block.
    bool DRAddRow(int sheet, int row);
    // Deletes the row of the active block with its XML lines; false, with nothing changed,
    // unless the row may be deleted (the block's last row, not its only one, and for an
    // XML-saving block a row the user added).
    bool DRDeleteRow(int sheet, int row);
    // Appends Count copies of the active block's first row with their XML lines (external
    // data); false when ActiveDR names no block.
    bool DRAddAllRows(int sheet, int count);
    // Writes the XML lines of a new block row; the record of those lines, or null when the
    // block has no XML lines.
    std::shared_ptr<TVTDRXMLDynaRow> DRXMLAddRows(TVTDynaRegion& region, int row);
    // Writes the XML lines of Count new block rows from FirstRow, one record per row.
    std::vector<std::shared_ptr<TVTDRXMLDynaRow>> DRXMLAddRowsOf(TVTDynaRegion& region,
                                                                 int firstRow, int count);
    // Writes the XML lines of Count rows added in bulk, the first with 1-based FirstRowNumber.
    void DRXMLAddAllRows(TVTDynaRegion& region, int count, int firstRowNumber);
    // Deletes the XML lines that the added-row record of a block row names.
    void DRXMLDeleteRows(TVTDynaRegion& region, int row);
    // Takes the external data and fills the row blocks of its maps from it.
    bool UpdateTemplateFromED(const std::string& edName, TRef<TXmlDDocument> doc);
    // Fills the row blocks whose CR_ED_MAP rows name this external data from ExtDataDoc.
    bool UpdateDRFromED(const std::string& edName);

    // ---- Form and business properties ----

    // Refreshes the business properties of the given update types from their sources.
    void UpdateBPValues(TVTPropertyUpdateTypes types);
    // The stored value of a business property; empty when there is none.
    std::string GetBPValue(const std::string& name) const;
    // Stores a changed value and writes it into its cell; true when it changed.
    bool UpdateProValueByName(const std::string& name, const std::string& value, bool recalc);
    // Writes each value into its cell of the business-property sheet; false for null.
    bool UpdateRelatedValues(const TTable<TVTRelatedProperty>* map);
    // The stored value of a form property; empty when there is none.
    std::string GetFPValue(const std::string& name) const;
    // True when the form property exists.
    bool CheckFPExist(const std::string& name) const;
    // Stores the value, writes it into its cell and recalculates; false when there is none.
    bool UpdateFBValue(const std::string& name, const std::string& value);
    // Stores the value without writing any cell; false when there is none.
    bool UpdateFProperty(const std::string& name, const std::string& value);
    // The message column as the sheet shows it now; empty when there is none.
    std::string GetFpCurMessage(const std::string& name) const;
    // Parses one control range again (and applies it, for the sheet and cell controls).
    void UpdateRegion(const std::string& name);
    // Parses CR_SHEET_CONTROL again; the template's own array.
    const TVTSheetControls& ParseSheetControls();
    // Parses CR_CELL_CONTROL again without applying it.
    void UpdateParseCELL();
    // The CR_CELL_CONTROL rows whose live column differs from the parsed control, as
    // "sheet,cells" lines; null when none differs or FORM.CELLCTRLREFRESH is not "1".
    std::unique_ptr<TStringList> CheckAreaAttrChange(const std::string& name, int column);
    // True when CheckAreaAttrChange finds a row.
    bool CheckAreaIsChange(const std::string& name, int column);
    // For FORM.ENABLESHEETREFRESH set to "1": true when a sheet's visible flag changed since
    // the last parse; re-parses and applies the sheet and cell controls unless CheckOnly.
    bool RefreshControlArea(const std::string& fpName, bool checkOnly);
    // Writes Text into the top-left cell of a control range; false when there is none.
    bool SetCellTextByDrName(const std::string& name, const std::string& text);
    // The node reached from Doc's document element by the "."-separated child names, or null.
    static TXmlDNode* GetXMLNode(TXmlDDocument* doc, const std::string& path);

    // ---- Hints, code-table pickers, check boxes, dates, links, row pickers ----

    // The hint text of the cell, with its title when the hint has one.
    std::string GetCellHint(int sheet, int col, int row, std::string& title);
    // True when a click on the cell opens a code-table picker.
    bool IsListCell(int sheet, int col, int row);
    // The picker of the cell: code table, the cells receiving names and codes, multi-select.
    bool CellHasListValue(int sheet, int col, int row, std::string& codeTable, TPoint& labelCell,
                          TPoint& valueCell, bool& multiSelect);
    // True when the cell is a check box; Checkbox receives it (null otherwise).
    bool IsCheckboxCell(int sheet, int col, int row, std::shared_ptr<TVTCheckbox>& checkbox);
    bool IsCheckboxCell(int sheet, int col, int row);
    // The boxes of the box's group and kind on its sheet.
    int CellCheckCount(const TVTCheckbox& checkbox) const;
    // The boxes of a group name on a sheet, both kinds.
    int CellCheckCount(int sheet, const std::string& group) const;
    // Writes the checked or unchecked text into every box of the box's group and kind.
    void SetCellCheckState(int sheet, const TVTCheckbox& checkbox, int row, bool checked);
    // Writes the checked or unchecked text into every box of a group name.
    void SetCellCheckState(int sheet, const std::string& group, int row, bool checked);
    // A click (Toggle) or a preset (Value "1"/"0") on a check-box cell; false for other cells.
    bool SetCheckStatus(int sheet, const TPoint& pt, bool toggle, const std::string& value);
    // True for a date cell; Format receives its format.
    bool IsDateCell(int sheet, int col, int row, std::string& format);
    // True for a link cell; Row is the 1-based row number.
    bool IsHyperLink(int sheet, int col, int row) const;
    // The row picker of the cell: its source block and column lists.
    bool CellHasDyListValue(int sheet, int col, int row, std::shared_ptr<TVTDynaRegion>& region,
                            std::vector<std::string>& sourceCols,
                            std::vector<std::string>& targetCols);
    // True for a row-picker cell.
    bool IsDynamicListCell(int sheet, int col, int row);
    // Parses CR_LISTVALUE again into a fresh list table.
    void ListHandle();
    // Sets the row block that row commands work on.
    void SetActiveDR(const std::string& name) { ActiveDR = name; }
    // Writes Text as if typed into the bottom-right cell of Ref on a valid page.
    void SetCellText(int sheet, const std::string& ref, const std::string& text);
    // Writes an outside value as data: a text that would become a formula, or a number with
    // more digits than a cell's number keeps, stays text.
    static void WriteData(sheet::TSheet& sheet, int col, int row, const std::string& text);
    // Gives a cell a background colour, read-only cells included.
    void SetCellBackgroundColor(int sheet, int col, int row, int color);
    // Number and percent formats of the workbook's format list.
    bool CellIsNumFormat(int sheet, int col, int row) const;
    bool CellIsPerFormat(int sheet, int col, int row) const;
    // Re-reads the hint, check-box and date tables after row blocks changed.
    void DoAfterDynamicRegionChange();

    // ---- Cell validation ----

    // Checks the whole form: every cell rule, and the module rules of Sheet (-1: every page)
    // for every row of their blocks. A new list of "sheet_col_row" lines, each with its failed
    // rule (owned by the template until the next validation).
    std::unique_ptr<TStringList> ValidateData(int sheet);
    // Checks an unlocked cell's text against its number format; the replacement text ("0.0",
    // "0") when it does not fit, else empty. Valid decimals and percents are normalised.
    std::string ValidateCellValue(int sheet, int col, int row, int digits);
    // "0" for an empty cell of an integer, decimal or percent format, else empty.
    std::string CellValueIsNull(int sheet, int col, int row) const;
    // Writes "0" into an unlocked number cell of a writable workbook and marks the form.
    void ClearCellValue(int sheet, int col, int row);

    // ---- Validation modules and reference look-ups ----

    // Reads the module rules of CR_VALIDATION_RULE into ValidateModules.
    void InitValidateRuleModule();
    // Judges a rule's condition text ("1", "ValidatePID,...", "CheckRecordCount|...").
    bool CheckVexaExt(const std::string& expr, std::string& msg);
    // The fields of Text split at Delimiter; an empty text shows "模板主从表配置未完成" and
    // aborts silently (TVTAbort).
    std::vector<std::string> GetDelimitedList(const std::string& text, char delimiter);
    // The page and cell of a formula that refers to one cell of another sheet; page -1 and
    // (-1, -1) when it cannot be resolved.
    TPoint ExplaintFormula(const std::string& formula, int& sheet) const;
    // The page and rectangle of a defined name; untouched when there is none.
    void GetDefinitionRect(const std::string& name, int& sheet, TRect& rect) const;
    // The cell of "Caption!B5", "3!B5" or "B5"; Sheet receives the page named before "!".
    TPoint ParseCellRef(const std::string& ref, int& sheet) const;
    // The index of the first page with this caption, or -1.
    int GetPageIndexByName(const std::string& caption) const;

    // ---- Sheets: export names, reload lists, request text ----

    // FORM.DataXmlSheetIndex, or the last page when it is missing, not a number or negative
    // (pages added from template sheets, which come after it, do not count).
    int GetDataXmlSheetIndex() const;
    // The parsed visibility of a page (true for the business-property sheet and for pages
    // without sheet control).
    bool GetSheetVisible(int sheet) const;
    // Adds each export-flagged sheet's file name (or Prefix "_" index) with its page index.
    void GetExportXMLFileList(std::unique_ptr<TStringList>& list);
    void GetExportXMLFileList(const std::string& prefix, std::unique_ptr<TStringList>& list);
    // FORM.ExportFileNamePattern.
    std::string GetExportFileNamePattern() const;
    // FORM.CANHASNOEXPORTFILE as a Boolean (a non-zero number or "True").
    bool CheckCanHasNoExportFile() const;
    // Adds "caption=index" for every template sheet.
    void GetDrSheetTemplate(TStringList& list) const;
    // Adds the display name of each block of the page that may grow, with the block.
    void GetDrRegionListBySheetIndex(int sheet, TStringList& list) const;
    // Column A of the block's CR_DRXML row when it may grow, else empty.
    std::string GetDrRegionDisplayName(const std::string& name) const;
    // The sheet-control rows whose live visibility asks for a reload; null when none.
    std::unique_ptr<TStringList> JudgeNeedReload();
    // The caption of the first reload page shown now (OnlyNew: hidden at the last parse).
    std::string GetFirstBAViewPage(bool onlyNew);
    // The first changed entry of FORM.FORPOPUPCELL split at ","; null when nothing changed.
    std::unique_ptr<TStringList> doPopLoadList();
    // One entry per reload row: caption, with the control row and the live reload state.
    std::unique_ptr<TStringList> GetReloadList();
    // Writes the reload states of the list back into the control rows.
    void SetReloadList(const TStringList& list);
    // The raw text of the reload state of the first row without reload key.
    std::string GetReloadListCell();
    // Re-parses and applies the sheet and cell controls.
    void ReLoadSheet();
    // The text of a request range: header, body and footer, Base64 as its flags say.
    std::string GetXMLRequestString(const std::string& region);

    // ---- Sheet pages ----

    // Adds a page copied from a template sheet, with its own row blocks, XML lines, sheet
    // control, pickers, check boxes and dates; returns its page index.
    int AddSheetPage(int templateSheet);
    // The declaration XML (GBK) of a scratch copy of the form whose input cells hold their own
    // addresses ("0!B5"): an authoring aid that turns an export into an import map. The open
    // form is not changed.
    std::string MappingFormulaToTemp(int rows, int cols);
    // After Delta rows were inserted below Row of Sheet: moves the cell hints (not those of
    // row-block columns) and validation rules below Row down, in the tables and in their
    // CR_CELL_HINT and CR_VALIDATION_RULE rows.
    void UpdateCellData(int sheet, int row, int delta);

    // ---- Import of form data ----

    // Reads an import map (element paths to cells); false when the file does not exist or
    // has no root element.
    bool LoadImportConfig(const std::string& fileName, bool multiTarget);
    // Writes the items (paths with TVTExport objects) into the mapped cells, growing row
    // blocks; empties the list. Imported texts are data: "=1+1" stays text.
    void ImportXmlData(TStringList& items, bool consume);
    // "<item><SheetName>…</cellvalue></item>" for a cell whose formula reads another sheet;
    // empty when it reads none.
    std::string AnalyseCellText(int sheet, int col, int row) const;

    // ---- Form-property messages ----

    // Shows the messages of the message properties whose values changed (phase 0 after an
    // edit, 1 before an export, 2 before a save); 11 when one stops the export or save.
    int ShowFpMsgText(int phase);
    // Puts back the formulas that CR_CELL_CONTROL rows with H "1" keep in column G.
    void ResLostFormula();
    // The live (shown) value and the raw text of a form property's cell; empty when missing.
    std::string GetFpCurrentValue(const std::string& name) const;
    std::string GetFpCellText(const std::string& name) const;

    // ---- State ----

    // The component and its workbook.
    TTemplateBook& BookComponent() { return book_; }
    sheet::TWorkbook& Book() { return book_.Book(); }
    // The form's record (not owned; may be null).
    const TVexaFormMD* FormMD() const { return formMD_; }
    // The workbook changed since it was loaded.
    bool IsModified() const { return isModified_; }

    const TTable<TVTControlRegion>& ControlRegions() const { return controlRegions_; }
    const TTable<TVTDynaRegion>& DynaRegions() const { return dynaRegions_; }
    const TTable<TVTRegion>& XmlRegions() const { return xmlRegions_; }
    const TTable<TVTDRXMLDef>& DRXMLDefs() const { return drxmlDefs_; }
    const TTable<TVTDRXMLDynaRow>& DRXMLDynaRows() const { return dynaRows_; }
    const TTable<TVTFormProperty>& FormProperties() const { return formProperties_; }
    const TTable<TVTBizProperty>& BizProperties() const { return bizProperties_; }
    const TVTSheetControls& SheetControls() const { return sheetControls_; }
    const TVTCellFormatControls& CellFormatControls() const { return cellControls_; }
    const TVTCellValidationRules& CellValidationRules() const { return cellRules_; }
    const TTable<TVTCellHint>& CellHints() const { return hints_; }
    const TTable<TVTHyperLink>& HyperLinks() const { return links_; }
    const TTable<TVTCheckbox>& Checkboxes() const { return checkboxes_; }
    const TTable<TVTDate>& Dates() const { return dates_; }
    const TTable<TVTListValueDef>& ListValues() const { return listValues_; }
    const TTable<TVTDYListValueDef>& DyListValues() const { return dyListValues_; }
    const TVTExtDataMaps& ExtDataMaps() const { return extDataMaps_; }
    const TVTValidateModules& ValidateModules() const { return validateModules_; }
    // An import target or the targets of one path (several with MultiTarget).
    struct TImportEntry {
        std::vector<std::shared_ptr<TVTExport>> Targets;
        bool IsList = false;
    };
    const std::map<std::string, TImportEntry>& ImportTable() const { return importTable_; }
    int ActiveSheetIndex() const { return activeSheet_; }

    std::string ActiveDR;                           // the row block row commands work on
    std::function<void(TVexaTemplate&)> OnModified; // fired when IsModified is set to true
    TBizPropertyProvider BizPropertyProvider;       // source of ptExtFunction properties
    TVTDialogs* Dialogs = nullptr;  // the message boxes; null: the process-wide presenter
    TRef<TXmlDDocument> ExtDataDoc; // external data (owned), null at start
    std::string ExtDataName;        // name of that external data

private:
    // Runs Read for a row of a control range; whatever it raises is logged and raised as the
    // TVTException that names the range, its sheet and the 1-based row.
    void ReadControlRow(const std::string& name, int sheetIndex, int row,
                        const std::function<void()>& read);
    // One module rule of CR_VALIDATION_RULE (a row whose column I is on).
    void ReadValidateModule(const sheet::TSheet& sheet, int row);
    // The page of a sheet index; std::out_of_range for a bad index.
    sheet::TSheet& SheetAt(int index) { return Book().GetSheet(index); }
    const sheet::TSheet& SheetAt(int index) const { return book_.Book().GetSheet(index); }
    bool ValidSheet(int index) const { return index >= 0 && index < book_.Book().SheetCount(); }
    // The control range of a name, or null.
    const TVTControlRegion* ControlRegion(const std::string& name) const;
    // Calls Visit for each parsed row of CR_SHEET_CONTROL with the control sheet, the row and
    // its control, until Visit returns true; false when the workbook has no such range.
    bool ForEachSheetControlRow(const std::function<bool(sheet::TSheet& ctl, int row,
                                                         const TVTSheetControl& control)>& visit);
    // Re-reads every region's page and rectangle from the workbook's defined names.
    void RefreshRegions();
    // Rewrites a region's rectangle in the record and in its defined name.
    void SetRegionRect(TVTRegion& region, const TRect& rect);
    // Inserts or deletes whole rows and keeps every region and every remembered row in step.
    void InsertRows(int sheet, int row, int count);
    void DeleteRows(int sheet, int row, int count);
    void RowsShifted(int sheet, int row, int count);
    // The value of a business property from its source.
    std::string BizPropertySourceValue(const TVTBizProperty& prop);
    // The text of the element or attribute that an external-data name points to.
    std::string ExtDataValue(const std::string& name, bool attribute);
    // Row-block column keys and their column.
    bool ParseDRColumn(const std::string& text, std::string& drName, int& col) const;
    // A check-box or date record of the cell: first by cell key, then by row-block column.
    template <class T>
    std::shared_ptr<T> CellOrColumnRecord(const TTable<T>& table, int sheet, int col, int row);
    // The target cell of a box for a row; false when a column box has no row.
    bool CheckboxTarget(const TVTCheckbox& box, int row, TPoint& cell) const;
    void WriteCheckState(int sheet, const TVTCheckbox& box, int row, bool checked);
    // The XML of one sheet's lines (program text), one line per entry.
    std::vector<std::string> XmlLines(sheet::TWorkbook& book, int sheet);
    // The form cell ("主表!B4") whose text an XML line cannot hold, or "the line".
    std::string UnencodableSource(const sheet::TSheet& sheet, int row) const;
    // Fills a row block from the values imported for it.
    void FillBlock(const TVTDyRegionManager& rows);
    // Imports the items inside the workbook's bracket; the caller refreshes afterwards.
    void ImportItems(TStringList& items, bool consume);
    void RefreshAfterImport();
    // Sheet pages: rows appended to a control range (its first new row), and the parts a new
    // page gets.
    int AppendControlRows(const std::string& range, int count);
    void AddPageBlocks(int templateSheet, int page);
    void AddPageXmlPart(int templateSheet, int page, const TVTRepoint& repoint);
    void AddPageSheetControl(int templateSheet, int page, const std::string& caption);
    void AddPageControlRows(const std::string& range, int templateSheet, int page,
                            const TVTRepoint& repoint);
    // The shown (or, with Raw, the entered) text of a column of a form property's row; empty
    // when there is no such property.
    std::string FormPropertyCellText(const std::string& name, int col, bool raw) const;
    // Form-property messages: whether a property fires, and what it shows and asks.
    bool MessageFires(const TVTFormProperty& prop, int phase, const std::string& stored,
                      const std::string& live);
    bool ShowFpMessage(TVTFormProperty& prop, int phase);
    // The module-rule row keys of a block and column list, computed once per validation.
    const std::vector<std::string>& RecordKeys(const std::string& columnList);
    // Applies one cell control.
    void ApplyCellFormatControl(const TVTCellFormatControl& control);
    void ApplyDefaultValue(sheet::TSheet& sheet, int col, int row, const std::string& value);
    // True when the row may be deleted from the block: its last row, not its only one, and
    // for XML-saving blocks a row the user added.
    bool CanDeleteRow(const TVTDynaRegion& block, const TVTDRXMLDef& def, int row) const;
    // The XML lines [first, last] of a block row that has no added-row record, found by the
    // formulas that read the row; false when none reads it.
    bool FindRowXmlLines(const TVTDRXMLDef& def, const TVTRegion& xml, int page, int row,
                         int& first, int& last) const;

    TTemplateBook& book_;
    const TVexaFormMD* formMD_;
    bool isModified_ = false;

    TTable<TVTControlRegion> controlRegions_;
    TTable<TVTDynaRegion> dynaRegions_;
    TTable<TVTRegion> xmlRegions_;
    int activeSheet_ = -1;
    std::vector<std::string> activeDRNames_;
    TTable<TVTDRXMLDef> drxmlDefs_;
    std::vector<std::string> movingXmlBlocks_;
    TTable<TVTDRXMLDynaRow> dynaRows_;
    TTable<TVTFormProperty> formProperties_;
    TTable<TVTBizProperty> bizProperties_;
    TVTSheetControls sheetControls_;
    TVTCellFormatControls cellControls_;
    TVTCellValidationRules cellRules_;
    TTable<TVTCellHint> hints_;
    TTable<TVTHyperLink> links_;
    TTable<TVTCheckbox> checkboxes_;
    TTable<TVTDate> dates_;
    TTable<TVTListValueDef> listValues_;
    TTable<TVTDYListValueDef> dyListValues_;
    TVTExtDataMaps extDataMaps_;
    TVTValidateModules validateModules_;
    // Row keys of the duplicate check, per block and column list; rebuilt by each validation.
    std::map<std::string, std::vector<std::string>> recordKeys_;
    std::map<std::string, TImportEntry> importTable_;
};

} // namespace vexa
