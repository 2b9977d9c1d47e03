// The editor frame's structure and load: its components, activation, opening a form through
// the template engine with the carry-over of a new form, the list of visible sheets, and the
// reporting of load errors.
#include "workspace/frameEdit.h"

#include "core/domain/unitVexaForm.h"
#include "core/globals/unitConsts.h"
#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitSystem_Log.h"
#include "core/windows/unitVexaCommon.h"
#include "engine/dlgFormInfo.h"
#include "engine/formToolValueList.h"
#include "engine/unitTaxConsts.h"
#include "platform/qtui/QtText.h"
#include "platform/sheetview/SheetView.h"
#include "workspace/unitFormFiles.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace vexa {

bool EditingInProgress = false;

namespace {

const TWindowClassRegistration<TVexaEditFrame> editFrameRegistration;

// The grid's colours: the background of cells without fill, its headers.
const QColor GridBackground(235, 240, 249);
const QColor HeaderColor(205, 223, 246);
constexpr int GridRowHeaderWidth = 35;

// Why a form's data file could not be read, for the user: the reader's own words (English, about
// bytes and entries) stay in the error log.
std::string UnreadableFormFileText(const std::string& FileName) {
    std::error_code error;
    // The overload with an error code does not throw, so a path that cannot be examined is
    // reported like a missing file.
    if (!std::filesystem::exists(FileName, error))
        return "找不到报表文件：" + FileName;
    return "报表文件已损坏或不是有效的报表文件：" + FileName;
}

// The earlier forms whose XML a new form of a type carries over, by kind.
struct TPreForm {
    const char* Type;   // this form's type
    const char* Source; // the type of the earlier form
};
// "_PreND": the previous year's annual return, then its fourth-quarter prepayment return.
constexpr TPreForm PreAnnual[] = {{"2012_TAX_QYSDSJD_JMA", "TAX_QYSDSND_2014_JMA"},
                                  {"2012_TAX_QYSDSYD_JMA", "TAX_QYSDSND_2014_JMA"},
                                  {"2012_TAX_QYSDSJD_JMB", "TAX_QYSDSND_JMB"},
                                  {"2012_TAX_QYSDSYD_JMB", "TAX_QYSDSND_JMB"},
                                  {"TAX_QYSDSND_2017_JMA", "TAX_QYSDSND_2017_JMA"},
                                  {"TAX_QYSDSND_2018_JMA", "TAX_QYSDSND_2018_JMA"}};
// A type may have an entry in both tables: 2012_TAX_QYSDSJD_JMA takes an annual and a quarterly
// import, while TAX_QYSDSND_2017_JMA has an annual entry only.
constexpr TPreForm PreQuarter[] = {{"2012_TAX_QYSDSJD_JMA", "2012_TAX_QYSDSJD_JMA"},
                                   {"2012_TAX_QYSDSYD_JMA", "2012_TAX_QYSDSJD_JMA"},
                                   {"2012_TAX_QYSDSJD_JMB", "2012_TAX_QYSDSJD_JMB"},
                                   {"2012_TAX_QYSDSYD_JMB", "2012_TAX_QYSDSJD_JMB"}};
// "_TWOND": the previous year's financial statements.
constexpr TPreForm PreStatements[] = {{"TAX_QYSDSND_2014_JMA", "TAX_KJBB2013"},
                                      {"TAX_QYSDSND_2017_JMA", "TAX_KJBB2013"},
                                      {"TAX_QYSDSND_2018_JMA", "TAX_KJBB2013"}};

// The match is exact and the first entry wins; an empty result tells DoInitPreData that this kind
// has nothing to carry over for the type.
template <std::size_t N>
std::string PreFormType(const TPreForm (&table)[N], const std::string& type) {
    for (const TPreForm& entry : table)
        if (type == entry.Type)
            return entry.Source;
    return {};
}

// The message-box flags of the engine's buttons and icons.
std::uint16_t DialogFlags(TVTButtons buttons, TVTIcon icon) {
    std::uint16_t flags = buttons == TVTButtons::YesNo      ? MB_YESNO
                          : buttons == TVTButtons::OkCancel ? MB_OKCANCEL
                                                            : MB_OK;
    switch (icon) {
    case TVTIcon::Information:
        return flags | MB_ICONINFORMATION;
    case TVTIcon::Warning:
        return flags | MB_ICONWARNING;
    case TVTIcon::Error:
        return flags | MB_ICONERROR;
    case TVTIcon::Question:
        return flags | MB_ICONQUESTION;
    }
    return flags;
}

} // namespace

// The template's message boxes go through the application's presenter, owned by the frame.
class TVexaEditFrame::TFrameDialogs : public TVTDialogs {
public:
    explicit TFrameDialogs(TVexaEditFrame& frame) : frame_(frame) {}
    int MessageBox(const std::string& text, const std::string& caption, TVTButtons buttons,
                   TVTIcon icon) override {
        return frame_.Message(text, caption, DialogFlags(buttons, icon));
    }

private:
    TVexaEditFrame& frame_;
};

std::string FormTemplateName(const std::string& FormTypeName) {
    // Without a dot, find returns npos and substr keeps the whole name: "A.B.C" gives "A", "ABC"
    // stays "ABC".
    return FormTypeName.substr(0, FormTypeName.find('.'));
}

// Child widgets, menu and actions are owned through their Qt parents, which is why the destructor
// deletes none of them. TFrameDialogs only stores the reference it is given, so passing *this
// before construction has finished is allowed.
TVexaEditFrame::TVexaEditFrame(QWidget* Owner)
    : TVexaCustomFrame(Owner), dialogs_(std::make_unique<TFrameDialogs>(*this)) {
    setObjectName(QStringLiteral("VexaEditFrame"));
    resize(752, 690);

    pnlWorkbook = new QWidget(pnlClient);
    pnlWorkbook->setObjectName(QStringLiteral("pnlWorkbook"));
    auto* clientLayout = new QVBoxLayout(pnlClient);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(pnlWorkbook);

    ssMain = new sheet::TSheetView(pnlWorkbook);
    ssMain->setObjectName(QStringLiteral("ssMain"));
    auto* workbookLayout = new QVBoxLayout(pnlWorkbook);
    workbookLayout->setContentsMargins(0, 0, 0, 0);
    workbookLayout->addWidget(ssMain);
    ssMain->SetCellBackground(GridBackground);
    ssMain->SetGridColor(Qt::black);
    ssMain->SetHeaderColor(HeaderColor);
    QFont headerFont(QStringLiteral("Tahoma"));
    headerFont.setPixelSize(11);
    ssMain->SetHeaderFont(headerFont);
    ssMain->SetRowHeaderWidth(GridRowHeaderWidth);
    ssMain->SetGridlinesVisible(false);
    ssMain->SetTabsVisible(false);

    menuSSMain = new QMenu(this);
    menuSSMain->setObjectName(QStringLiteral("menuSSMain"));
    cmdFormAddRow = menuSSMain->addAction(QStringLiteral("增加行"));
    cmdFormAddRow->setObjectName(QStringLiteral("cmdFormAddRow"));
    cmdFormAddRow->setStatusTip(QStringLiteral("在选中单元格的上面添加一个新行"));
    cmdFormDeleteRow = menuSSMain->addAction(QStringLiteral("删除行"));
    cmdFormDeleteRow->setObjectName(QStringLiteral("cmdFormDeleteRow"));
    cmdFormDeleteRow->setStatusTip(QStringLiteral("删除当前选定单元格所在的行"));
    menuSSMain->addSeparator()->setObjectName(QStringLiteral("cmdFormSep"));
    connect(cmdFormAddRow, &QAction::triggered, this,
            [this] { RunUIHandler([this] { AddDynaRow(); }, this); });
    connect(cmdFormDeleteRow, &QAction::triggered, this,
            [this] { RunUIHandler([this] { DeleteDynaRow(); }, this); });
    connect(menuSSMain, &QMenu::aboutToShow, this, [this] { menuSSMainPopup(); });
    cmdFormAbout = menuSSMain->addAction(QStringLiteral("关于..."));
    cmdFormAbout->setObjectName(QStringLiteral("cmdFormAbout"));
    cmdFormAbout->setStatusTip(QStringLiteral("显示当前表单模版的信息"));
    connect(cmdFormAbout, &QAction::triggered, this,
            [this] { RunUIHandler([this] { ShowInfo(); }, this); });

    // Qt::ToolTip makes the label a window of its own, able to reach beyond the frame, while the
    // parent still deletes it.
    HintWindow = new QLabel(this, Qt::ToolTip);
    HintWindow->setObjectName(QStringLiteral("HintWindow"));
    HintWindow->setWordWrap(true);
    HintWindow->setMargin(3);
    QPalette hintPalette = QToolTip::palette();
    // A label with auto-fill paints its background in the Window role, so the tooltip base colour
    // has to be copied into that role.
    hintPalette.setColor(QPalette::Window, QToolTip::palette().color(QPalette::ToolTipBase));
    hintPalette.setColor(QPalette::WindowText, Qt::red);
    HintWindow->setPalette(hintPalette);
    HintWindow->setAutoFillBackground(true);
    QFont hintFont = HintWindow->font();
    hintFont.setPointSize(9);
    HintWindow->setFont(hintFont);
    HintWindow->hide();

    ConnectGrid();
    EditingInProgress = false;
}

TVexaEditFrame::~TVexaEditFrame() {
    // The validation window is shared and may be showing another frame; its pointer is cleared
    // only when it refers to this one, so that it is not left dangling.
    if (ToolValidateForm && ToolValidateForm->EditFrame == this)
        ToolValidateForm->EditFrame = nullptr;
    // dialogs_ is declared after Template and would therefore be destroyed first, and the child
    // view outlives the member ssMainBook. Clearing here frees the template while its Dialogs
    // pointer is still valid and detaches the view from the book.
    Clear();
}

// The workbook component drives the view through its hooks, and the view passes user events to the
// frame's handlers. End-of-edit and resize events are left to EnableSpreadSheetBookEvent, because
// they are switched off during a load.
void TVexaEditFrame::ConnectGrid() {
    ssMainBook.OnFinishEdit = [this] { ssMain->FinishEdit(true); };
    ssMainBook.OnSuspendRepaint = [this](bool suspended) {
        suspended ? ssMain->BeginUpdate() : ssMain->EndUpdate();
    };
    ssMainBook.OnBookReplaced = [this] { ssMain->SetWorkbook(&ssMainBook.Book()); };
    ssMain->SetWorkbook(&ssMainBook.Book());

    ssMain->OnClick = [this](int, int, int) { RunUIHandler([this] { ssMainClick(); }, this); };
    ssMain->OnDblClick = [this](int, int, int) {
        RunUIHandler([this] { ssMainDblClick(); }, this);
    };
    ssMain->OnEditing = [this](int sheet, int col, int row, bool& canEdit) {
        RunUIHandler([&] { ssMainEditing(sheet, col, row, canEdit); }, this);
    };
    ssMain->OnActiveCellChanging = [this](int sheet, sheet::TCellPos cell, bool&) {
        RunUIHandler([&] { ssMainActiveCellChanging(sheet, cell.Col, cell.Row); }, this);
    };
    ssMain->OnExit = [this] { ssMainExit(); };
    ssMain->OnAfterPaint = [this](QPainter& painter) { ssMainOnAfterPaint(painter); };
    ssMain->OnContextMenu = [this](int, int, int, const QPoint& at) { menuSSMain->popup(at); };
}

// The state is kept in bookEvents_ so that TBookEventsPause can restore what it found; a nested
// pause therefore leaves the events off until the outer one ends.
void TVexaEditFrame::EnableSpreadSheetBookEvent(bool Enable) {
    bookEvents_ = Enable;
    if (!Enable) {
        ssMain->OnEndEdit = nullptr;
        ssMain->OnResizeCol = nullptr;
        ssMain->OnResizeRow = nullptr;
        return;
    }
    ssMain->OnEndEdit = [this](int, int, int) { RunUIHandler([this] { ssMainEndEdit(); }, this); };
    ssMain->OnResizeCol = [this](int, int) { ssMainResizeCol(); };
    ssMain->OnResizeRow = [this](int, int) { ssMainResizeRow(); };
}

// ---- Activation ----

void TVexaEditFrame::SetActive(bool Value) {
    TVexaCustomFrame::SetActive(Value);
    // Activation adds nothing here to the base class's part; the rest gives up the form, so it
    // must be loaded again before the next use.
    if (Value)
        return;
    Loaded = false;
    Clear();
    delete ToolValidateForm;
    ToolValidateForm = nullptr;
    if (ToolValueListForm)
        ToolValueListForm->close();
}

void TVexaEditFrame::DoRefresh() {
    TVexaCustomFrame::DoRefresh();
    FormLoad();
}

void TVexaEditFrame::Clear() {
    if (ssMain->Editing())
        ssMain->FinishEdit(false);
    // Unhooked before the template is freed, so that nothing during its destruction can mark the
    // frame modified.
    if (Template)
        Template->OnModified = nullptr;
    Template.reset();
    DataSetting.reset();
    SubmitResponse.reset();
    CustomResult.reset();
    ssMain->SetWorkbook(nullptr);
    HintWindow->hide();
}

// ---- Loading ----

bool TVexaEditFrame::FormLoad() {
    const bool result = DoLoad(FileName);
    // Cleared only once DoLoad has returned, because Init, the carry-over and DoError's deletion
    // depend on it; a later refresh then opens the form as an existing one. An exception from
    // DoLoad leaves it set.
    IsNew = false;
    return result;
}

// Runs in three stages: reading the file into a new template, filling and protecting the workbook
// with the grid events off, then settings and validation after the try block. OnModified stays
// unset until the form is ready, so values written by the load itself do not reach SetIsModified
// through it.
bool TVexaEditFrame::DoLoad(const std::string& FileName) {
    if (Template)
        Template->OnModified = nullptr;
    Template.reset();
    EnableSpreadSheetBookEvent(false);
    // Tells an unreadable file from a failure in a later step: before it turns true the user sees
    // UnreadableFormFileText, afterwards the exception's own text.
    bool fileRead = false;
    try {
        Template = std::make_unique<TVexaTemplate>(ssMainBook, FileName, FormMD);
        fileRead = true;
        // A borrowed pointer, set before Init so that message boxes raised there already have a
        // presenter.
        Template->Dialogs = dialogs_.get();
        if (OnGetBizProperty)
            Template->BizPropertyProvider = OnGetBizProperty;
        Template->Init(IsNew);
        if (IsNew) {
            AfterLoad();
            ShowFirstMessage();
        }
        if (OnExtLoadData)
            OnExtLoadData();
        sheet::TWorkbook& book = ssMainBook.Book();
        book.SetProtected(true);
        ssMain->SetGridlinesVisible(false);
        ssMain->SetTabsVisible(false);
        ssMain->show();
        Template->UpdateDRInActiveSheet(book.ActiveSheet());
        // Stores what initialisation and imports changed; the target is SaveFileName, which may
        // differ from the FileName just read.
        if (Template->IsModified())
            Template->SaveWorkbook(SaveFileName);
        EnableSpreadSheetBookEvent(true);
        InitFormList();
    } catch (const std::exception& e) {
        try {
            SaveExceptionToErrorLogFile(rtl::DateTimeToStr(rtl::Now()) + " " +
                                        RegisteredNameOf(*metaObject()) + "," +
                                        "加载报表文件错误: " + e.what());
        } catch (const std::exception&) {
            // The log is a record, not a condition of reporting the error.
        }
        const std::string cause = fileRead ? e.what() : UnreadableFormFileText(FileName);
        DoError(e, "加载报表文件错误！" + cause, true);
        // Reached only when an override of DoError returns; the one in this class raises.
        return false;
    }
    ParseFDSetting();
    const std::string canSubmit = Template->GetFPValue("FORM.CANSUBMIT");
    // An empty value counts as permission: "" and "1" give true, "0" gives false.
    Editable = canSubmit.empty() || canSubmit == "1";
    if (Editable)
        SetEditableCellsBackgroundColor();
    else
        SetTemplateUnEdit();
    Template->OnModified = [this](TVexaTemplate&) { SetIsModified(true); };
    ValidateTemplate();
    // Comes after validation so that the form starts out unmodified even if validating touched the
    // template.
    SetIsModified(false);
    Loaded = true;
    return true;
}

// Expects to run inside a catch block: std::current_exception would otherwise be empty and the
// cause lost. A new form is deleted before the error goes out, and a failed deletion does not stop
// the report.
void TVexaEditFrame::DoError(const std::exception& E, const std::string& Msg, bool ShowMsg) {
    if (IsNew)
        DoDelete(FormID);
    TVexaException error(Msg, std::current_exception());
    const auto* cause = dynamic_cast<const TVexaException*>(&E);
    // Shown travels with the wrapped error: if the cause was already displayed, no second box
    // appears, and handlers further out can see that the user has been told.
    error.Shown = cause != nullptr && cause->Shown;
    if (ShowMsg && !error.Shown) {
        error.Shown = true;
        Message(Msg, "系统错误", MB_OK | MB_ICONERROR);
    }
    throw error;
}

bool TVexaEditFrame::DoDelete(int FormID) {
    try {
        const std::string path = VexaFormHelper->QueryFormDataPath(GetCurrentAccountId(), FormID);
        std::error_code error;
        // Removal errors are ignored, so the row is deleted even when the file stays; false comes
        // only from an exception.
        if (!path.empty() && std::filesystem::is_regular_file(path, error))
            std::filesystem::remove(path, error);
        VexaFormHelper->DeleteForm(FormID);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The order matters where sources fill the same cells, because a later import can overwrite an
// earlier one: _PreData, _PreND, _TWOND, the host's import and finally InitData.
bool TVexaEditFrame::AfterLoad() {
    if (FormType && FormType->SupportImportBeforeData())
        DoInitPreData("_PreData");
    if (FormType && FormType->SupportImportExtData()) {
        DoInitPreData("_PreND");
        DoInitPreData("_TWOND");
    }
    if (OnImportDataExt)
        OnImportDataExt();
    DoInitData();
    return true;
}

bool TVexaEditFrame::DoInitData() {
    if (!InitData.empty())
        FormImportStream(InitData, "");
    return true;
}

int TVexaEditFrame::FormYear() const {
    return FormMD ? rtl::DecodeDateTime(FormMD->BizDateBegin).Year : 0;
}

void TVexaEditFrame::DoInitPreData(const std::string& Kind) {
    if (!FormType || !FormMD)
        return;
    const int account = GetCurrentAccountId();
    // For a form whose period begins in 2018, lastYear is 2017: annual sources are searched from
    // 2017-01-01 to 2017-12-31, the quarterly one from 2017-10-01.
    const int lastYear = FormYear() - 1;
    if (Kind == "_PreData") {
        const int mode = FormType->SupportMutilData() ? 1 : 0;
        const std::string dir = VexaFormDataDir(account);
        for (const std::string& url :
             VexaFormHelper->QueryPreFormURL2(account, FormType->ID, FormMD->BizDateBegin, mode)) {
            // An empty name is skipped, but a name that is not a bare file name, or a missing XML
            // file, ends the walk, so the forms after it are not imported.
            if (url.empty())
                continue;
            if (!IsBareFileName(url))
                break;
            const std::string xml = ChangeFileExt(url, ".xml");
            std::error_code error;
            if (std::filesystem::is_regular_file(dir + "predata_" + xml, error))
                FormImport(dir + "predata_" + xml, "_PreData");
            else if (std::filesystem::is_regular_file(dir + xml, error))
                FormImport(dir + xml, "_PreData");
            else
                break;
        }
    } else if (Kind == "_PreND") {
        const std::string annual = PreFormType(PreAnnual, FormType->Name);
        if (!annual.empty())
            ImportPreFormFolder(account, annual, rtl::EncodeDate(lastYear, 1, 1),
                                rtl::EncodeDate(lastYear, 12, 31), "_PreND");
        // Independent of the annual import; its files use the import map suffix _PreJD, not the
        // kind's own _PreND.
        const std::string quarter = PreFormType(PreQuarter, FormType->Name);
        if (!quarter.empty())
            ImportPreFormFolder(account, quarter, rtl::EncodeDate(lastYear, 10, 1),
                                rtl::EncodeDate(lastYear, 12, 31), "_PreJD");
    } else if (Kind == "_TWOND") {
        const std::string statements = PreFormType(PreStatements, FormType->Name);
        if (!statements.empty())
            ImportPreFormFolder(account, statements, rtl::EncodeDate(lastYear, 1, 1),
                                rtl::EncodeDate(lastYear, 12, 31), "_TWOND");
    }
}

void TVexaEditFrame::ImportPreFormFolder(int AccountID, const std::string& FormTypeName,
                                         rtl::TDateTime Begin, rtl::TDateTime End,
                                         const std::string& Suffix) {
    // The query result names a data file, and the folder of the same base name holds the XML:
    // "a.dat" leads to "a/" in the account's data directory.
    const std::string url = VexaFormHelper->QueryPreFormURL(AccountID, FormTypeName, Begin, End);
    if (!IsBareFileName(url))
        return;
    const std::string folder = VexaFormDataDir(AccountID) + ExtractFileNameNoExt(url) + "/";
    std::vector<std::string> files;
    for (const std::string& name : FindFileList(folder, "*.xml", false))
        if (IsBareFileName(name) && std::filesystem::is_regular_file(folder + name))
            files.push_back(name);
    // Sorting fixes the import order regardless of how the directory lists its files. The
    // comparison is by text, so "10.xml" comes before "2.xml".
    std::sort(files.begin(), files.end());
    for (const std::string& name : files)
        FormImport(folder + name, Suffix);
}

// ---- Modified state ----

void TVexaEditFrame::SetIsModified(bool Modified) {
    isModified_ = Modified;
    // Only a call with true validates here, which is why DoLoad calls ValidateTemplate itself
    // before passing false.
    if (Modified && TaxConfig && TaxConfig->RealtimeValidateData())
        ValidateTemplate();
    if (OnModifiedChanged)
        OnModifiedChanged(this, Modified);
}

// ---- Visible sheets ----

void TVexaEditFrame::InitFormList() {
    // With pages 0 and 2 visible and 1 hidden, SheetIndexes becomes {0, 2}: position 1 means page
    // 2, and looking up page 1 gives -1.
    SheetIndexes.clear();
    SheetCaptions = std::make_unique<TStringList>();
    const sheet::TWorkbook& book = ssMainBook.Book();
    for (int i = 0; i < book.SheetCount(); ++i) {
        if (!book.GetSheet(i).Visible())
            continue;
        SheetIndexes.push_back(i);
        SheetCaptions->Add(book.GetSheet(i).Caption());
    }
    if (SheetIndexes.empty())
        ssMain->SetActiveSheet(-1);
    else
        FormSelect(0);
}

void TVexaEditFrame::FormSelect(int Index) {
    if (Index < 0 || Index >= static_cast<int>(SheetIndexes.size()))
        return;
    const int page = SheetIndexes[Index];
    {
        // The inner scope ends the suspension before the focus moves; inside it the page switch
        // and its control update are held back from painting separately.
        TRepaintSuspension hold(ssMainBook);
        ssMain->SetActiveSheet(page);
        if (Template)
            Template->UpdateDRInActiveSheet(page);
    }
    if (ssMain->isVisible())
        ssMain->setFocus();
}

int TVexaEditFrame::GetActivePageIndex() const {
    return GetPageIndexByActualSheetIndex(ssMain->ActiveSheet());
}

int TVexaEditFrame::GetPageIndexByActualSheetIndex(int Sheet) const {
    const auto it = std::find(SheetIndexes.begin(), SheetIndexes.end(), Sheet);
    return it == SheetIndexes.end() ? -1 : static_cast<int>(it - SheetIndexes.begin());
}

int TVexaEditFrame::GetCurrentAccountId() const {
    return AccountID > 0 ? AccountID : VexaGlobals->CurrentAccountID;
}

// ---- Information and protection ----

void TVexaEditFrame::ShowInfo() {
    // The dialog is shared by the application, so its fields are filled anew for this frame on
    // each call.
    TFormInfoDialog& dialog = SharedApplicationWindow(FormInfoDialog);
    dialog.FormID = FormID;
    dialog.FormMD = FormMD;
    dialog.ShowModal();
}

void TVexaEditFrame::ShowFirstMessage() {
    const std::string text = Template ? Template->GetFPValue("FORM.FIRSTTSXX") : std::string();
    if (!text.empty())
        Message(text, "提示", MB_OK | MB_ICONINFORMATION);
}

void TVexaEditFrame::SetTemplateUnEdit() {
    // Read-only goes on before protection goes off, and RestoredTempateToExcProtected sets
    // protection before clearing read-only, so at no point between the calls are both off.
    ssMainBook.Book().SetReadOnly(true);
    ssMainBook.Book().SetProtected(false);
    ssMain->viewport()->update();
}

void TVexaEditFrame::RestoredTempateToExcProtected() {
    ssMainBook.Book().SetProtected(true);
    ssMainBook.Book().SetReadOnly(false);
    ssMain->viewport()->update();
}

// ---- The grid ----

int TVexaEditFrame::Message(const std::string& Text, const std::string& Caption,
                            std::uint16_t Flags) {
    // The presenter's request takes the caption before the text, the reverse of this method's
    // parameters.
    return MessageBoxPresenter().Show({Caption, Text, Flags, this});
}

int TVexaEditFrame::ActiveSheet() const {
    return ssMain->ActiveSheet();
}

TPoint TVexaEditFrame::ActiveCell() const {
    const sheet::TCellPos cell = ssMain->ActiveCell();
    return {cell.Col, cell.Row};
}

void TVexaEditFrame::SetEditActiveCell(int Col, int Row) {
    ssMain->SetActiveCell(Col, Row);
}

void TVexaEditFrame::FocusEditBook() {
    if (ssMain->isVisible())
        ssMain->setFocus();
}

} // namespace vexa
