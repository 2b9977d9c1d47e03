// The editor frame: one declaration form shown as a spreadsheet workbook and carried through
// its life. It opens the form's data file through the template engine, carries data over from
// earlier forms when the form is new, lets the user edit cells with the tools the template's
// control ranges define (check boxes, dates, code-table and row pickers, hints), checks what
// the user types, and saves the workbook with its XML copies and form-data packages.
//
// The frame does not find its form by itself: the window hosting it (or an edition) fills the
// public fields and the events, then activates it. Editions plug into the events and override
// the virtual operations; the members are grouped by topic, and the topics not built in this
// file's unit live in units of their own (frameEdit_Cells.cpp, frameEdit_Save.cpp ...).
#pragma once

#include "core/domain/unitVexaFormData.h"
#include "core/service/threadVexaCustomService.h"
#include "core/service/unitVexaXMLBeanServiceInvoker.h"
#include "core/utils/unitVexaClasses.h"
#include "core/windows/frameCustom.h"
#include "engine/TemplateBook.h"
#include "engine/formToolValidate.h"
#include "engine/unitVexaTemplate.h"
#include "workspace/threadVexaDataService.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPainter;

namespace vexa::sheet {
class TSheetView;
struct TCellPaint;
} // namespace vexa::sheet

namespace vexa {

// ---- Events ----------------------------------------------------------------------------------

using TFrameNotifyEvent = std::function<void(QObject* Sender)>;
using TModifiedChangedNotifyEvent = std::function<void(QObject* Sender, bool Modified)>;
using TAfterCellEdited = std::function<void(int Sheet, int Col, int Row)>;
using TExtFormSaveData = std::function<void()>;
using TExtLoadData = std::function<void()>;
using TExtDoubleClick = std::function<void()>;
using TRefreshCtrlArea = std::function<void(int ActFlag)>;
using TImportDataExt = std::function<void()>;

// ---- What the frame decides without a window ---------------------------------------------

// The most bytes (GBK) a cell's text may hold: 100 Chinese or 200 other characters.
inline constexpr std::size_t MaxCellTextBytes = 200;
// The text cut to its longest beginning of whole characters that takes at most MaxBytes in
// GBK; a character GBK cannot hold counts as one byte, as the conversion writes it.
std::string CutToGbkBytes(const std::string& Text, std::size_t MaxBytes);

// The value of FORM.EDITEDCELLIST with the entry "Sheet,Col,Row" appended after ";" unless an
// entry of the list is that entry already; a leading ";" is dropped.
std::string AddEditedCell(const std::string& List, int Sheet, int Col, int Row);
// The entries (sheet, column, row) of a FORM.EDITEDCELLIST value; malformed entries are skipped.
std::vector<std::array<int, 3>> EditedCells(const std::string& List);

// Where the calendar of a date cell starts.
enum class TDateCellStart {
    Today,  // the cell is empty, or its text could not be read
    Parsed, // the cell's text names the date
    Preset  // the text does not name a date: the dialog's own preset date
};
// Reads a date cell's display text in its format ("yyyymmdd", "yyyymm", "yyyy").
TDateCellStart DateCellStart(const std::string& Text, const std::string& Format,
                             rtl::TDateTime& Date);

// FORM.DATA.SETTING: tokens separated by "*" that replace the defaults of Setting one by one
// (a missing token keeps its value, except the fourth, which then is off).
TVexaFormDataSetting ParseFormDataSetting(const std::string& Text,
                                          TVexaFormDataSetting Setting = {});

// True when TAX.CELLDIGIT (entries separated by ";", each "form type, sheet caption, cells...")
// lists the cell: an A1 reference, or "<row block>.<column letters>" for every row of a block
// on the sheet.
bool CellDigitListed(const std::string& Setting, const std::string& FormTypeName,
                     const std::string& SheetCaption, const TVexaTemplate& Template, int Sheet,
                     int Col, int Row);

// The template name of a form type: its Name cut before the first ".".
std::string FormTemplateName(const std::string& FormTypeName);

// A workbook that could not be saved: "Save workbook failed(path=<file>).".
class ESpreadSheetError : public TVexaException {
public:
    explicit ESpreadSheetError(const std::string& FileName);
};

// ---- The frame -------------------------------------------------------------------------------

// 752 × 690. Main thread only.
class TVexaEditFrame : public TVexaCustomFrame, public TToolValidateEditFrame {
    Q_OBJECT
public:
    explicit TVexaEditFrame(QWidget* Owner = nullptr);
    ~TVexaEditFrame() override;

    // ---- Components ----

    QWidget* pnlWorkbook;      // fills the frame
    TTemplateBook ssMainBook;  // the workbook component the template works on
    sheet::TSheetView* ssMain; // its grid view
    QMenu* menuSSMain;         // the grid's context menu
    QAction* cmdFormAddRow;    // "增加行": shown inside a row block that may grow
    QAction* cmdFormDeleteRow; // "删除行": shown on a block's last row that may go
    QAction* cmdFormAbout;     // "关于..."
    QLabel* HintWindow;        // the red cell-hint window

    // ---- Public state, set by the host before activation ----

    std::unique_ptr<TVexaTemplate> Template;    // the open form; null before a load, after Clear
    int AccountID = 0;                          // 0 or below: the current account
    std::vector<int> SheetIndexes;              // page index of each visible sheet, in page order
    std::unique_ptr<TStringList> SheetCaptions; // their captions, parallel to SheetIndexes
    int FormID = 0;                             // Form.ID of the form edited
    TVexaFormMD* FormMD = nullptr;              // the form's record; the host owns it
    std::unique_ptr<TVexaFormType> FormType;    // the form type with its capability flags
    std::string FileName;                       // the data file the load opens
    std::string SaveFileName;                   // the file saves write
    bool IsNew = false;   // just created: carry-over on load; a failed first load deletes it
    bool Loaded = false;  // a load completed; cleared on deactivation
    std::string CellHint; // title of the current cell's hint
    TFrameNotifyEvent OnCellHintChanged;
    TModifiedChangedNotifyEvent OnModifiedChanged;
    std::unique_ptr<TStringList> Validations; // the last validation's failed rules; null: none
    TBizPropertyProvider OnGetBizProperty;    // handed to the template at each load
    TAfterCellEdited OnAfterCellEdited;
    TExtFormSaveData OnExtFormSaveData;
    TExtLoadData OnExtLoadData;
    TExtDoubleClick OnExtDoubleClick;
    TRefreshCtrlArea OnRefreshCtrlArea;
    TImportDataExt OnImportDataExt;
    bool Editable = false; // FORM.CANSUBMIT empty or "1": the form may be edited and submitted
    std::unique_ptr<TVexaFormDataSetting> DataSetting; // FORM.DATA.SETTING, parsed on load
    std::string InitData; // initial-data XML of a new form, imported by DoInitData

    // Unsaved changes; changed only through SetIsModified.
    bool IsModified() const { return isModified_; }

    // ---- Structure and load ----

    void SetActive(bool Value) override;
    // Loads the form again (FormLoad).
    void DoRefresh() override;
    // DoLoad(FileName); IsNew is cleared when it returns, whatever the result.
    bool FormLoad();
    // Sets IsModified, validates again when real-time validation is on and tells
    // OnModifiedChanged.
    void SetIsModified(bool Modified);
    // Rebuilds the list of visible sheets and shows the first one (none: active page -1).
    void InitFormList();
    // Shows the visible sheet at position Index.
    void FormSelect(int Index);
    void SetActivePageIndex(int Index) { FormSelect(Index); }
    // The position of the workbook's active page among the visible sheets; -1 when it is none.
    int GetActivePageIndex() const;
    // The position of workbook page Sheet among the visible sheets; -1 when absent.
    int GetPageIndexByActualSheetIndex(int Sheet) const;
    // AccountID when above 0, else the current account.
    int GetCurrentAccountId() const;
    // The form-information dialog, modally.
    void ShowInfo();
    // FORM.FIRSTTSXX, when not empty, in a message box "提示".
    void ShowFirstMessage();
    // Connects (or disconnects) the grid's end-of-edit and resize notifications.
    void EnableSpreadSheetBookEvent(bool Enable);
    bool SpreadSheetBookEventEnabled() const { return bookEvents_; }
    // Makes the workbook read-only and switches its protection off.
    void SetTemplateUnEdit();
    // Switches the workbook's protection back on and clears read-only.
    void RestoredTempateToExcProtected();
    // Empties the workbook and frees the template and what the load parsed.
    void Clear();

    // Opens the workbook and prepares it for editing; a failure is logged and reported through
    // DoError, which raises.
    virtual bool DoLoad(const std::string& FileName);
    // Deletes the form's data file and Form row; false when the row could not be deleted.
    virtual bool DoDelete(int FormID);
    // Reports a load error and raises it as a TVexaException (deleting a new form first).
    virtual void DoError(const std::exception& E, const std::string& Msg, bool ShowMsg);
    // Imports InitData into a new form.
    virtual bool DoInitData();
    // The carry-over of a new form from earlier forms; then OnImportDataExt and DoInitData.
    virtual bool AfterLoad();

    // ---- Cell editing ----

    // A click on the grid: check boxes, date cells, code-table and row pickers.
    virtual void ssMainClick();
    // After the user typed into a cell: digit cells, value checks, the length limit, the edited
    // cells of FORM.EDITEDCELLIST.
    virtual void ssMainEndEdit();
    // True lets a value picked from a code table be written.
    virtual bool CheckValueList(int Sheet, const std::string& Name, const std::string& Code,
                                TPoint LabelCell, TPoint ValueCell);
    // Before the in-place editor opens: an unlocked formula cell is turned into its value.
    void ssMainEditing(int Sheet, int Col, int Row, bool& CanEdit);
    // The active cell moves: its hint.
    void ssMainActiveCellChanging(int Sheet, int Col, int Row);
    void ssMainExit();
    void ssMainDblClick();
    void ssMainResizeCol();
    void ssMainResizeRow();
    // Left for a host to assign: the hand cursor over links, and links drawn underlined.
    void ssMainOnCellMove(int Col, int Row);
    void ssMainOnBeforePaint(sheet::TCellPaint& Cell);
    // Check boxes, failed cells and hint marks over the painted grid.
    void ssMainOnAfterPaint(QPainter& Canvas);
    void ChangeCellHint(const std::string& Title);
    void ShowCellHintForm(const std::string& Text);
    void ShowCellHintHide(const std::string& Text);
    // The regional copy of cells after a pick ("NO1", "NO2").
    void doCellView(int Sheet, const std::string& Code);
    // Input cells (palette 57) of visible sheets shown white unless locked and no tool cell.
    void SetEditableCellsBackgroundColor();
    // Empties the edited cells of hidden sheets and clears FORM.EDITEDCELLIST.
    void ClearEditedCells();

    // ---- Validation and import ----

    // ClearValidations, then the template's validation of the whole form.
    void ValidateTemplate();
    void ClearValidations();
    // True when the validation found no problem.
    bool FormValidate();
    // Imports an XML file or stream into the form through the import map of the form's type
    // with Suffix; false when the file, the map or the data is missing.
    bool FormImport(const std::string& FileName, const std::string& Suffix);
    bool FormImportStream(const std::string& Stream, const std::string& Suffix);
    // Fills and shows the shared validation window with List; false for a null list.
    virtual bool DoValidate(const TStringList* List);

    // ---- Row blocks and sheet pages (frameEdit_Rows.cpp) ----

    // Before the grid's context menu opens: the row commands of an editable form follow the
    // row block under the active cell.
    void menuSSMainPopup();
    // Appends a row to the row block of the active cell.
    void AddDynaRow();
    // Deletes the active row of its row block; a row that may not go is refused with a message.
    void DeleteDynaRow();
    // Adds a sheet copied from a template sheet; its position among the visible sheets.
    int AddSheetPage(int TemplateSheet);
    // Re-reads the sheet and cell controls and rebuilds the visible-sheet list.
    void ReInitFormList();

    // ---- Save, export and form-data packages ----

    // Saves the workbook, writes the XML copies and export files; false when DoSave did.
    bool FormSave();
    // Writes the workbook to FileName; raises ESpreadSheetError when it cannot.
    virtual bool DoSave(const std::string& FileName);
    // Writes an export stream to FileName; true only when the write completed.
    virtual bool DoExport(const std::string& Stream, const std::string& FileName);
    // The form's XML (GBK) of a sheet, or of the XML sheet when negative.
    virtual std::string GetXMLStream(int Sheet);
    // Parses FORM.DATA.SETTING into DataSetting.
    virtual void ParseFDSetting();
    // The default export file name.
    virtual std::string ExportFileName();
    // The two XML copies beside the data file that later forms carry over.
    void FormAutoSaveXmlData();
    // The export files of form types that export on every save.
    void FormAutoExportXml();
    // The form's package: the workbook (WithWorkbook) and the XML of Sheet, encrypted and
    // packed as DataSetting says for submission or export.
    std::string VFDStream(bool WithWorkbook, bool ForSubmit, int Sheet);
    // Writes form-data export files: one file Path, or one per entry of Files (file name with
    // the sheet index as object) in the folder Path.
    bool FormExport(const std::string& Path, bool WithWorkbook, const TStringList* Files);
    // Writes the listed sheets (by caption, in workbook order) into an Excel file: their
    // values and formats, without the engine's control sheets. False when it could not.
    bool SaveToExcel(const std::string& FileName, const TStringList& Sheets);

    // ---- Online submission (frameEdit_Submit.cpp) ----

    int ResponseID = 0; // the FormResponse row of the last DoSubmit
    std::unique_ptr<TDataServiceThread> DataServiceThread;     // worker of DoSubmit
    std::unique_ptr<TCustomServiceThread> CustomServiceThread; // worker of DoCustomSubmit
    std::unique_ptr<CustomEntity> CustomResult;                // what the custom service returned
    std::unique_ptr<FormDataResponse> SubmitResponse;          // what the data service returned
    bool UseConsole = false; // the custom submission shows the console, not the progress window
    std::unique_ptr<TVexaXMLBeanServiceInvoker> Invoker; // of the last XML-bean request
    std::string ServiceURL; // XML-bean service address; empty: SYSTEM.VEXASERVICEURLTAX

    // The whole filing: the checks, the pre-submission check when the form type has one, the
    // filing window with the result check when it closes, and the post-submission step. True
    // only when a result check confirmed the submission.
    bool FormSubmit();
    // Whether the form may be filed now (CanSubmitForm over Editable, the last validation and
    // FORM.SUBMITINVALIDDATA).
    bool CheckCanSubmit();
    // The filing window, modally.
    void ShowSubmitBrowser();
    // The result check of the filing window's closing.
    void CheckFormSubmit();
    // A request bean of the handler for the frame's account.
    std::unique_ptr<TVexaCommonXmlBean> CreateXmlBean(const std::string& Handler);

    // Nothing; an edition may ask for more input here.
    virtual void ShowInputDlg();
    // True; an edition may stop the filing here.
    virtual bool BeforeSubmit();
    // The pre-submission check ("Vexa.FormCheckDataService") with the form's request text
    // CR_REQ_XML_PRE_SUB, and its run in the console: true when it passed.
    virtual std::unique_ptr<TVexaCommonXmlBean> GetPreCheckXmlBean();
    virtual bool DoPreCheck(std::unique_ptr<TVexaCommonXmlBean> Bean);
    void OnCompletePreCheck(TObject* Sender);
    // The result check ("Vexa.FormData", "checkFormDataIsDoned") of the form's GUID, and its
    // run in the console: true when the service confirmed the submission (AfterSubmit ran).
    virtual std::unique_ptr<TVexaCommonXmlBean> GetCheckSubmitXmlBean();
    virtual bool DoCheckSubmitResult(std::unique_ptr<TVexaCommonXmlBean> Bean);
    void OnCompleteCheckSubmit(TObject* Sender);
    // The post-submission step: the filing window once more.
    virtual void AfterSubmitFormData();
    // Marks the form submitted: not editable, FORM.CANSUBMIT "0", saved, read-only.
    virtual void AfterSubmit();
    // The package submission ("Vexa.FormSubmitDataService") for editions: true when accepted.
    virtual std::unique_ptr<TVexaCommonXmlBean> GetCommonSubmitXmlBean(bool WithWorkbook);
    virtual bool DoCommonSubmit(std::unique_ptr<TVexaCommonXmlBean> Bean);
    void OnCompleteCommonSubmit(TObject* Sender);
    // The submission through the data service for editions: true when a receipt without an
    // error came back (AfterSubmit ran). Raises TVSException when the submission fails to run.
    virtual bool DoSubmit(std::unique_ptr<FormData> Data);
    virtual void CompleteSubmit(TObject* Sender);
    // The submission through the custom service for editions: true when the result was
    // accepted (AfterCompleteCustomSubmit).
    virtual bool DoCustomSubmit(const std::string& Sid, std::unique_ptr<CustomEntity> Entity);
    virtual void CompleteCustomSubmit(TObject* Sender);
    // Whether CustomResult is a success: here, when it carries no error code.
    virtual bool AfterCompleteCustomSubmit();
    // Appends the signed form XML ("SignedFormData") and the login name ("nsbm").
    virtual void SetExProps(ArrayOfExtendedProperty& Props);
    // The signed principal of the account; the service password is asked for when it has none.
    virtual std::unique_ptr<Principal> GetPrincipal();

    // ---- The validation window's view of the frame ----

    TTemplateBook& EditBook() override { return ssMainBook; }
    void SetEditActiveCell(int Col, int Row) override;
    void FocusEditBook() override;

private:
    class TFrameDialogs;

    // The message boxes of the frame and its template.
    int Message(const std::string& Text, const std::string& Caption, std::uint16_t Flags);
    // The active page and cell of the grid.
    int ActiveSheet() const;
    TPoint ActiveCell() const;
    // The setting TAX.CELLDIGIT lists the cell.
    bool IsCellDigitCell(int Sheet, int Col, int Row) const;
    // Re-applies CR_CELL_CONTROL when column 3 (or 4) of it changed.
    void ReapplyCellControls(bool AlsoVisibility);
    // Recalculates and marks the form after a tool cell wrote into the workbook.
    void AfterToolEdit(int Sheet, int Col, int Row);
    // The tool cells of a click; true when the cell was one.
    bool ClickCheckbox(int Sheet, int Col, int Row);
    bool ClickDate(int Sheet, int Col, int Row);
    // False when the click ends at the code-table cell (a picker without a code table).
    bool ClickListValue(int Sheet, int Col, int Row);
    void ClickDyListValue(int Sheet, int Col, int Row);
    // Writes a picked value as data (never a formula), a general cell getting format 35.
    void WritePicked(int Sheet, const TPoint& Cell, const std::string& Value);
    // Carries data over from the earlier forms of a kind ("_PreData", "_PreND", "_TWOND").
    void DoInitPreData(const std::string& Kind);
    void ImportPreFormFolder(int AccountID, const std::string& FormTypeName, rtl::TDateTime Begin,
                             rtl::TDateTime End, const std::string& Suffix);
    // Puts back the workbook an import started from, with the tables read from it again.
    void RestoreWorkbook(const std::string& Bytes);
    // The form's year (its period's begin).
    int FormYear() const;
    // Writes the XML into a file beside the data file, replacing it whole; raises when it cannot.
    void WriteXmlCopy(const std::string& FileName, const std::string& Xml);
    // Points the grid's events and the workbook component's hooks at the frame.
    void ConnectGrid();
    // True when the cell shows a hint; asks the tables without moving the active row block.
    bool CellHasHint(int Sheet, int Col, int Row) const;

    // Sends a request bean with a new Invoker, Completed as its completion; false when it
    // could not go out.
    bool SendXmlBean(std::unique_ptr<TVexaCommonXmlBean> Bean, TNotifyEvent Completed);
    // The account's taxpayer login name.
    std::string TaxpayerLoginName() const;

    bool isModified_ = false;
    bool bookEvents_ = false;
    bool submitConfirmed_ = false; // a result check of the running FormSubmit confirmed it
    std::unique_ptr<TFrameDialogs> dialogs_;
};

// Disconnects a frame's grid notifications for its lifetime and restores them as they were,
// also when the work inside raises.
class TBookEventsPause {
public:
    explicit TBookEventsPause(TVexaEditFrame& Frame)
        : frame_(Frame), wasOn_(Frame.SpreadSheetBookEventEnabled()) {
        frame_.EnableSpreadSheetBookEvent(false);
    }
    ~TBookEventsPause() { frame_.EnableSpreadSheetBookEvent(wasOn_); }
    TBookEventsPause(const TBookEventsPause&) = delete;
    TBookEventsPause& operator=(const TBookEventsPause&) = delete;

private:
    TVexaEditFrame& frame_;
    bool wasOn_;
};

// The process-wide guard that keeps ssMainEditing from re-entering itself.
extern bool EditingInProgress;

} // namespace vexa
