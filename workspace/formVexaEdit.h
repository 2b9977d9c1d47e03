// The edit window: the window in which the user edits one declaration form. It never edits
// cells itself: it hosts one edit frame, which holds the form's workbook and loads, checks and
// saves it. The window adds the tool bar and its commands, the pane with the filling guide,
// the form description and the validation results, and the hook events through which an
// edition plugs its own behaviour in without deriving a class.
//
// Members are grouped by topic; the topics not built in this file's unit (navigation, find,
// export, printing) are added by units of their own.
#pragma once

#include "core/domain/unitVexaFormData.h"
#include "core/utils/unitVexaClasses.h"
#include "core/windows/formVexaCustom.h"
#include "engine/unitVTType.h"
#include "workspace/dlgFormFind.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace vexa {

namespace sheet {
class TSheetPrinter;
} // namespace sheet

class TRollUp;
class TVexaEditFrame;

// ---- Hook events ---------------------------------------------------------------------------

using TEditFormNotifyEvent = std::function<void(QObject* Sender)>;
using TOnAddSheetPage =
    std::function<void(QObject* Sender, int NewSheetIndex, const std::string& NewSheetCaption)>;
using TSaveExtBczlData = std::function<void()>;
using TLoadExtDpData = std::function<void()>;
using TSetExtWxData = std::function<void(QObject* Sender)>;
using TdoExportAsXML = std::function<void(bool Silence)>;

// ---- Printing ------------------------------------------------------------------------------

// The state of one queued sheet; no step sets printFail.
enum TPrintSheetState { printNo, printing, printOk, printFail };

class TPrintSheet {
public:
    int SheetIndex = 0; // the workbook page
    TPrintSheetState State = printNo;
};
using TPrintSheets = std::vector<std::unique_ptr<TPrintSheet>>;

// One page's format from FORM.PRINT.FORMAT.
class TFormPrintFormat {
public:
    std::uint8_t Orientation = 1; // 0 portrait, 1 landscape
    bool PrintOption = true;
    int Scale = 100; // percent
};

// Starts maximised. Main thread only.
class TVexaEditForm : public TVexaCustomForm, public TFormFindTarget {
    Q_OBJECT
public:
    explicit TVexaEditForm(QWidget* Owner = nullptr);
    ~TVexaEditForm() override;

    // ---- Components (public: an edition reaches them) ----

    QToolBar* dxbarMainBar;            // the tool bar
    QAction* dxBarButtonSetting;       // "设置": the form properties
    QAction* dxBarSubItemImport;       // "导入", a sub-menu
    QAction* dxBarSubItemExport;       // "导出", a sub-menu
    QAction* dxBarSubItem1;            // "高级操作", a sub-menu; hidden
    QAction* dxBarButtonHeader;        // "显示表单的行号与列标区域", a check button
    QAction* dxBarButtonFullScreen;    // "全屏": its handler is the opener's
    QAction* dxBarButtonFinanceExport; // "财务数据导出文件": no behaviour
    QAction* BtnFormBczl;              // the buttons of "高级操作"
    QAction* BtnCompare;
    QAction* BtnNewWx;

    QWidget* pnlTop; // the sheet combo and its buttons; hidden at show time
    QComboBox* cbbFormsList;
    QToolButton* btnFirst;
    QToolButton* btnPrev;
    QToolButton* btnNext;
    QToolButton* btnLast;
    QWidget* pnlClient;     // the sheet area and the bottom pane
    QSplitter* splForm;     // between them
    QWidget* pnlFormData;   // the sheet list and the frame
    QSplitter* splFormList; // between those two
    QWidget* pnlFormList;   // the navigation bar "报表列表"
    QTreeWidget* nbFormList;
    QTabWidget* pgcForm;   // the bottom pane
    QWidget* tabFormData;  // "表单数据", hidden
    QWidget* tabFormGuide; // "填表指南"
    QPlainTextEdit* mmFormHint;
    QLabel* lblMoreGuide;        // "查看更多填表指南", hidden
    QWidget* tabFormDescription; // "填表说明"
    QTextEdit* edtFormDescription;
    QWidget* tabFormValidations; // "报表审核(无问题)"
    QTreeWidget* lvValidations;
    TRollUp* ruCellHint; // the cell-hint box, hidden and rolled up at start
    QPlainTextEdit* memoCellHint;
    QCheckBox* cbShow; // "自动显示"

    // ---- Commands (aclForm) ----

    QAction* actFormReset;      // "重置" (Ctrl+U)
    QAction* actFormSave;       // "保存" (Ctrl+S)
    QAction* actFormExport;     // "导出": no effect
    QAction* actFormHintShow;   // shows and hides the cell-hint box
    QAction* actFormExit;       // "退出"
    QAction* actImportData;     // "导入财务数据"
    QAction* actExportAsXML;    // "导出申报报盘文件" (Ctrl+E)
    QAction* actExporttMapping; // "导出映射文件", hidden
    QAction* actFormBczl;       // "保存补充资料"
    QAction* actCompareData;    // "对碰数据"
    QAction* actNewWx;          // "手工新建小型微利企业备案表"
    QAction* actFormSubmit;     // "联网申报": enabled while the form is editable

    // ---- Navigation, find, validation pane (formVexaEdit_Navigation.cpp) ----

    QAction* actFormValidate;   // "审核" (Shift+Ctrl+V); on the bar only without real-time checks
    QAction* actFormSelect;     // "选择表单": shows the sheet picked in bliFormList
    QAction* actBackMainForm;   // "返回主表"
    QAction* actFormSelectNext; // Ctrl+N: the next sheet, from the last to the first
    QAction* actFormSelectPrev; // Ctrl+B: no handler
    QAction* actFormSelectFirst;  // Ctrl+M: the first sheet, or the last when the first shows
    QAction* actFindInForm;       // "查找" (Ctrl+F)
    QAction* dxBarSubItemOperate; // "操作": the dynamic sheet and row commands; hidden when empty
    QAction* btnChangeLayout;     // "改变窗口布局": bottom, right and tabbed panes in turn
    QComboBox* bliFormList;       // the sheet list on the tool bar
    QAction* bbBackMainForm;      // its button "返回主表" (tag: the position it returns to)
    int LayoutImage = 27;         // 27 panes at the bottom, 28 at the right, 26 tabbed

    // ---- Printing (formVexaEdit_Print.cpp) ----

    QAction* dxBarSubItemPrint;   // "打印", a sub-menu
    QAction* actFormPrint;        // "打印": the shown sheet
    QAction* actPrintCurrentForm; // "当前表单" (Ctrl+P)
    QAction* actFormPrintPreview; // "预览当前表单" (Shift+Ctrl+P)
    QAction* actPrintMultiForms;  // "多张表单"
    QAction* actPrintAllForms;    // "全部表单"
    QAction* actPrintValidations; // "打印审核疑点": enabled while the list has entries
    bool PrintOption = true;
    TPrintSheets PrintSheets;                                      // the queue
    TPrintSheet* CurrentPrintSheet = nullptr;                      // its entry printing, or null
    std::map<int, std::unique_ptr<TFormPrintFormat>> PrintFormats; // by page index
    std::vector<std::string> PrintNames; // per page, from FORM.PRINT.SAVENAME
    // Where a job goes: the printer without a dialog, or a modal preview. Tests write PDF
    // files instead. False when the job could not be printed.
    std::function<bool(const sheet::TSheetPrinter& Printer, bool Preview)> PrintOutput;

    // ---- Export and import (formVexaEdit_Export.cpp) ----

    QAction* actImportXMLData;            // "申报报盘文件" (Ctrl+I)
    QAction* actExportCurrentFormAsExcel; // "当前表单（Excel文件）"
    QAction* actExportAllFormsAsExcel;    // "全部表单（Excel文件）"
    QAction* actExportMultiFormsAsExcel;  // "多张表单（Excel文件）"
    QAction* actButtonExport;   // "导出.XLS报盘文件(用于办税厅窗口前台申报)"
    QAction* dxBarButtonExport; // its entry in "导出": shown only for the annual A returns

    // The file dialogs of the window: a filter in Qt's form, the proposed name (or folder) in
    // and the chosen path out; false when cancelled. Tests replace them.
    struct TFileDialogs {
        std::function<bool(const std::string& Filter, std::string& FileName)> Save;
        std::function<bool(const std::string& Filter, std::string& FileName)> Open;
        std::function<bool(std::string& Folder)> Folder;
    } FileDialogs;

    // ---- State ----

    TVexaEditFrame* Frame = nullptr;     // set through SetFrame; freed when the window closes
    int FormID = 0;                      // the form to show, set by the opener
    std::unique_ptr<TVexaFormMD> FormMD; // the Form row DoBeforeShowForm read
    bool IsNew = false;                  // just created by the wizard; handed to the frame

    // ---- Hook events ----

    TEditFormNotifyEvent OnFormSheetChange;
    TOnAddSheetPage OnAddSheetPage;
    TEditFormNotifyEvent OnFormReload;
    TSaveExtBczlData OnSaveExtBczlData;
    TLoadExtDpData OnLoadExtDpData;
    TSetExtWxData OnSetExtWxData;
    TdoExportAsXML OnExportAsXML;

    // ---- Showing, saving, reloading, closing ----

    // Hosts Frame; a null frame or the frame already set is ignored.
    void SetFrame(TVexaEditFrame* Frame);
    // Loads the form into the frame behind the wait window and shows the window; true.
    bool ShowForm();
    // Puts the form of FormID into the frame and activates it (which loads it).
    virtual void DoBeforeShowForm();
    // The frame's hint title in the guide pane, "（无）" without one.
    virtual void DoDisplayCellHint(QObject* Sender);
    // Saves through the frame; unless Silent says "报表数据保存成功！". Then the modified date
    // and OnExportAsXML(true). False when the frame did not save; a failed save raises.
    bool SaveWorkbook(bool Silent);
    // Reloads the form from its file (saving it first when asked and modified).
    void ReloadForm(bool SaveFirst);
    void doReloadForm(bool SaveFirst, const std::string& WaitText);
    // Asked before the window is hidden: a modified form asks to be saved; false for Cancel.
    bool DoHideQuery();
    // Asked before the window closes; an allowed close deactivates the frame.
    bool FormCloseQuery() override;
    // After the window closed: the frame and the form record are freed.
    void FormClose();
    // The frame's account, or the current account without a frame.
    int GetCurrentAccountId() const;
    void SetCurrentAccountId(int Value);

    // ---- Command handlers ----

    void actFormResetExecute();
    void actFormSaveExecute();
    void actExportAsXMLExecute();
    void actExporttMappingExecute();
    // "导入财务数据" and "财务系统数据": the finance-data import with the sheet captions.
    void actImportDataExecute();
    // "联网申报": asks, refuses form types without online filing, saves a modified form first,
    // files it through the frame, and disables itself once the form was filed.
    void actFormSubmitExecute();
    // "设置": the form properties of the current account; a change written into the workbook
    // reloads the form (saving it first).
    void dxBarButtonSettingClick();
    void dxBarButtonHeaderClick(bool Down);
    void OnFormModifiedChanged(QObject* Sender, bool Modified);

    void done(int Result) override;

    // ---- Printing (formVexaEdit_Print.cpp) ----

    // Prints (or previews) workbook page PageIndex on A4 as its sheet control row says.
    void DoPrint(int PageIndex, bool Preview);
    // After each finished print job: the next sheet of the queue.
    void DoNextPrint();
    // Before a new queue: while one prints, asks whether to start again; false for No.
    bool CheckPrint();
    void GetPrintSheetsByFormsList();
    void GetPrintSheetsByCaptions(const TStringList& Captions);
    // The first entry of the queue still waiting; null when none.
    TPrintSheet* GetPrintSheet();
    void FreePrintSheets();
    // 2 for a cell that is no check box; 0 when the box shows its checked text, else 1.
    int CellIsCheckBoxCell(int Sheet, int Row, int Col);
    // The validation list as a table with the form's heading.
    void DoPrintValidations(bool Preview);
    // FORM.PRINT.FORMAT into PrintFormats; TVexaException "打印初始化数据出错！" for a bad one.
    virtual void ParsePrintFormat();
    // The format of the shown page; null when none.
    TFormPrintFormat* GetPrintFormat();
    void ClearPrintFormats();
    // FORM.PRINT.SAVENAME into PrintNames.
    void ParsePrintSaveFileName();
    // The print name of the shown page; empty beyond PrintNames.
    std::string GetPrinSaveFileName();
    void actPrintAllFormsExecute();
    void actPrintMultiFormsExecute();

    // ---- Export and import (formVexaEdit_Export.cpp) ----

    // The guard before an XML export: the type exports XML, a modified form is saved, and a
    // form with problems is exported only when the user insists.
    bool CheckExportAsXml();
    // The XML files to write, each with its page index (-1: the whole form) as object.
    std::unique_ptr<TStringList> GetExportXmlList(bool ByDataFile);
    // A keyed name ("NSRMC_SSSQ_XH,<format>") of the current account; empty when it fails.
    void GetDefExportFileName(const std::string& Pattern, const std::string& Ext,
                              std::string& Result);
    // The window's own interactive XML export.
    void ExportAsXML();
    // Exports the sheets whose captions are listed into one Excel file the user names.
    void ExportAsExcel(const TStringList& Sheets);
    // "多张表单（Excel文件）": the sheets the user ticks.
    void actExportMultiFormsAsExcelExecute();
    // "申报报盘文件": a declaration XML into the form.
    void actImportXMLDataExecute();
    // The annual declaration into the bureau's workbook: interactive with an empty FileName,
    // else silent. True only when the workbook was saved.
    bool doExportXls(const std::string& FileName);

    // ---- Sheets, find and panes (formVexaEdit_Navigation.cpp) ----

    // Refills the sheet combo, the tool-bar list and the navigation bar with Captions and
    // selects the page FORM.FIRSTPAGEINDEX names (none when it is not listed).
    void InitFormList(const TStringList* Captions);
    // The caption of the visible sheet on workbook page PageIndex; "未知" when none.
    std::string GetFormSheetCaption(int PageIndex) const;
    bool FindNextCell(const std::string& Text, bool AllSheets, bool OnlyUnlocked, bool WholeCell,
                      bool CaseFold, bool FromStart) override;
    bool FindAllCell(const std::string& Text, bool AllSheets, bool OnlyUnlocked, bool WholeCell,
                     bool CaseFold, QTreeWidget& ResultList) override;
    void GotoCell(int Position, const std::string& CellText) override;
    void GotoCell(int Position, const TPoint& Cell);
    // Shows cell A1 of the visible sheet SheetCaption when the form is of type FormTypeName.
    void SetCurrentPage(const std::string& FormTypeName, const std::string& SheetCaption,
                        const std::string& Reserved);
    // The validation list and the caption of its tab; immediate rules are left out.
    void ShowValidations(const TStringList* List);
    // Runs the immediate rules not yet handled: their values into their cells, their texts.
    void DoImmediateValidation(const TStringList* List);
    // Rebuilds "操作" for the shown sheet.
    void ShowDynamicOperations();
    void AddDrSheetMenu();
    void AddDynamicSheet(QObject* Sender);
    void AddDrRowMenu(int PageIndex);
    void AddDrRow(QObject* Sender);
    // "增加表“境外关联方信息表”": ticks the first unticked box FORM.JWGLFXXBXZ spans.
    void AddJWGLFXXB(QObject* Sender);
    // The splitter above the panes: it closes only beside right-aligned panes; otherwise the
    // panes fold to their tab row or open to their height.
    void splFormBeforeClose(QObject* Sender, bool& AllowClose);
    // Shows the sheet at Position and runs the sheet-change steps.
    void actFormSelectExecute(int Position);
    void actFormValidateExecute();
    void actFindInFormExecute();
    // A click and a double click on a row of the validation list.
    void lvValidationsClick();
    void lvValidationsDblClick();
    // The next of the three pane layouts.
    void ChangeLayout();
    // "查看更多填表指南": the filling guide on the active cell of the shown sheet.
    void ShowMoreGuide();

protected:
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    int Message(const std::string& Text, const std::string& Caption, std::uint16_t Flags);
    // Asks whether a modified form is saved: true for Yes (after saving) and No.
    bool QuerySaveModified();
    // Places the cell-hint box at the top left of the client panel.
    void PlaceCellHint();
    void EnableEditingActions();
    void BuildToolBar();
    void BuildPanes();
    void BuildNavigation();
    void BuildExport();
    void BuildPrint();
    // Makes the first entry of a new queue current and prints it.
    void StartPrintQueue();
    // Asks before an existing file is replaced; true to go on.
    bool MayOverwrite(const std::string& Path);
    // After every change of the shown sheet: the navigation bar's marks, the description
    // pane, "操作" and OnFormSheetChange.
    void DoAfterFormSheetChange();
    // Puts the sheet area into the tab "表单数据" (true) or back above the panes.
    void PlaceSheetArea(bool InTab);
    // The height of the panes below the sheets (their width beside them).
    void SetPaneHeight(int Height);

    int lastPaneTab_ = -1; // the bottom tab clicked last
};

// The shared edit window, made by its first user.
extern TVexaEditForm* VexaEditForm;

} // namespace vexa
