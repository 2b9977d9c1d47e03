/*
 * Lists the forms of one module and opens, creates and deletes them. DoAdd runs the wizard and
 * DoEdit takes the focused row; both end in OpenEditForm, which puts an edit frame into an edit
 * window and that window into a page of the main form. One editor page is open at a time, so
 * CanOpenEditForm must agree before a form is opened. The module's ExtProps steer the variants by
 * position: wizard pages first, then the frame class, then the window class.
 */
#include "workspace/frameList.h"

#include "core/database/dmFormData.h"
#include "core/domain/unitVexaForm.h"
#include "core/globals/unitConsts.h"
#include "core/utils/unitVexaException.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/DataSetModel.h"
#include "platform/qtui/QtText.h"
#include "shell/formMain.h"
#include "shell/unitShellUI.h"
#include "workspace/formTaxMain.h"
#include "workspace/formVexaEdit.h"
#include "workspace/formWizardNewForm.h"
#include "workspace/frameEdit.h"
#include "workspace/frameEditForm.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vexa {

namespace {

constexpr const char* DeleteCaption = "报表删除";
constexpr const char* EditPageCaption = "编辑报表: ";
constexpr const char* DateTimePattern = "yyyy-mm-dd hh:nn";
constexpr const char* DatePattern = "yyyy-mm-dd";

// The items of a module's ExtProps (a comma list).
std::vector<std::string> ExtPropItems(const TVexaModule* Module) {
    std::vector<std::string> items;
    if (Module == nullptr || Module->ExtProps.empty())
        return items;
    // Empty parts are kept, so positions hold: in "01,,X" the window class X is still item 2 and
    // the frame class is empty.
    for (const QString& item : qtui::QText(Module->ExtProps).split(QLatin1Char(',')))
        items.push_back(item.trimmed().toStdString());
    return items;
}

// Item Index of the module's ExtProps; empty when it has fewer items.
std::string ExtPropItem(const TVexaModule* Module, std::size_t Index) {
    const std::vector<std::string> items = ExtPropItems(Module);
    return Index < items.size() ? items[Index] : std::string();
}

} // namespace

TVexaListFrame::TVexaListFrame(QWidget* Owner) : TVexaCustomListFrame(Owner) {
    sbtnAddItem->setText(QStringLiteral("新建报表"));
    sbtnEditItem->setText(QStringLiteral("编辑报表"));
    sbtnDeleteItem->setText(QStringLiteral("删除报表"));
    gridMainDBTableViewDefault->SetColumns({{"ID", "流水号", ""},
                                            {"SBBH", "申报表号", ""},
                                            {"CreateDate", "创建时间", DateTimePattern},
                                            {"ModifiedDate", "修改时间", DateTimePattern},
                                            {"BizDateBegin", "所属时期起", DatePattern},
                                            {"BizDateEnd", "所属时期止", DatePattern},
                                            {"Description", "报表类型", ""}});
    gridMainDBTableViewDefault->SetDataSet(&FormDataDM->qFormByGather);
    // The widths of the design, widened where this font needs more for a full date and time.
    const int widths[] = {60, 113, 112, 107, 96, 86, 119};
    const QString samples[] = {
        "", "", "2000-00-00 00:00", "2000-00-00 00:00", "2000-00-00", "2000-00-00", ""};
    // The date samples are measured in the grid's font; columns with an empty sample get at least
    // 16, so their design width wins.
    for (int column = 0; column < 7; ++column)
        gridMain->setColumnWidth(
            column, std::max(widths[column],
                             gridMain->fontMetrics().horizontalAdvance(samples[column]) + 16));
    gridMain->setSortingEnabled(false);
    connect(gridMain, &QTableView::doubleClicked, this,
            [this] { RunUIHandler([this] { DoEdit(); }, this); });
}

void TVexaListFrame::DoRefresh() {
    // Without a module the title is blank and the query gets empty category and module names.
    const TVexaModule* module = Module();
    lblListTitle->setText(module != nullptr ? qtui::QText(module->DisplayName()) : QString());
    VexaFormHelper->QueryFormByGather(VexaGlobals->CurrentAccountID,
                                      module != nullptr ? module->BizCategory : std::string(),
                                      module != nullptr ? module->ModuleName : std::string());
    ShowRows();
}

void TVexaListFrame::DoOnShow(QObject* Sender) {
    TVexaCustomListFrame::DoOnShow(Sender);
    DoRefresh();
}

std::vector<int> TVexaListFrame::GetWizardTabSheetShow() const {
    const std::vector<std::string> items = ExtPropItems(Module());
    std::vector<int> pages;
    if (items.empty())
        return pages;
    // Each character is one page, so "013" gives pages 0, 1 and 3, and numbers above 9 cannot be
    // written. An empty first item gives no pages.
    for (char digit : items.front()) {
        if (digit < '0' || digit > '9')
            throw TVexaException("模块的向导页设置“" + items.front() + "”不是数字。");
        pages.push_back(digit - '0');
    }
    return pages;
}

int TVexaListFrame::FocusedFormID() const {
    const int row = gridMainDBTableViewDefault->CurrentRow();
    // Callers take a negative number as no selection and do nothing.
    if (row < 0 || gridMainDBTableViewDefault->rowCount() == 0)
        return -1;
    return dataset::ValueToInt32(gridMainDBTableViewDefault->Value(row, "ID"));
}

TWizardNewForm* TVexaListFrame::GetWizardForm() {
    // The wizard of the last call is destroyed before a new one is made, so a pointer kept from an
    // earlier call must not be used afterwards.
    delete WizardNewForm.data();
    WizardNewForm = new TWizardNewForm;
    OwnByApplication(WizardNewForm);
    return WizardNewForm;
}

void TVexaListFrame::DoAdd() {
    TVexaCustomListFrame::DoAdd();
    // The question about an editor already open comes before the wizard, so a user who declines
    // has not filled it in for nothing.
    if (!CanOpenEditForm())
        return;
    // Read before the wizard is made: a bad page setting throws here and leaves the previous
    // wizard untouched.
    const std::vector<int> pages = GetWizardTabSheetShow();
    Wizard = GetWizardForm();
    const TVexaModule* module = Module();
    Wizard->SetCategory(module != nullptr ? module->BizCategory : std::string());
    Wizard->SubCategories = module != nullptr ? module->ModuleName : std::string();
    // The hooks and page states must be in place before ShowWizardForm, which runs the dialog and
    // returns its result.
    Wizard->OnBeforeComplete = [this](TVexaWizrdForm* Form) { return CheckWizardInput(Form); };
    Wizard->OnPropertyEdit = [this](TVexaWizrdForm* Form, QTreeWidgetItem* Row) {
        return CheckWizardInputOnEdit(Form, Row);
    };
    Wizard->OnAfterInitBizPeriod = [this](TVexaWizrdForm* Form) {
        return DoAfterInitBizPeriod(Form);
    };
    Wizard->OnEnterPage = [this](int PageIndex) { return DoEnterPage(PageIndex); };
    Wizard->OnAfterLoadBizProperties = [this](TVexaWizrdForm* Form) {
        return DoAfterLoadBizProperties(Form);
    };
    Wizard->PageStates = pages;
    if (Wizard->ShowWizardForm() != mrOk)
        return;
    ProcessMessages();
    // The wizard may end with a form type other than the module's. The handler is told before the
    // editor opens, because OpenEditForm asks for Module() anew and so works with whatever module
    // is current by then.
    if (module != nullptr && Wizard->FormTypeID != module->FormTypeID && OnFormTypeChanged)
        OnFormTypeChanged(Wizard->FormTypeID);
    if (!DoBeforeCreateForm())
        return;
    OpenEditForm(Wizard->FormID, true);
    DoRefresh();
}

void TVexaListFrame::DoEdit() {
    TVexaCustomListFrame::DoEdit();
    const int formID = FocusedFormID();
    if (formID < 0)
        return;
    // The hook is asked first, so its refusal does not cost the user the editor that is open now.
    if (DoBeforeCreateForm() && CanOpenEditForm())
        OpenEditForm(formID, false);
}

TVexaMainForm* TVexaListFrame::EditorMainForm() const {
    return qobject_cast<TVexaMainForm*>(GetMainForm());
}

bool TVexaListFrame::CanOpenEditForm() {
    TVexaEditFormFrame* page = VexaEditFormFrame;
    // A page without a parent is not shown in any tab, so there is nothing to close.
    if (page == nullptr || page->parentWidget() == nullptr)
        return true;
    if (ApplicationMessageBox(
            "不能同时打开多个报表,如果打开新的报表将会关闭当前编辑的报表,是否要继续?", "系统提示",
            MB_YESNO | MB_ICONQUESTION, this) != IDYES)
        return false;
    TVexaMainForm* main = EditorMainForm();
    // The answer is that of the closing itself: if the page does not close, the new form is not
    // opened.
    return main != nullptr &&
           main->pagesMainClosePage(main->pagesMain->indexOf(page->parentWidget()), true, true);
}

void TVexaListFrame::OpenEditForm(int FormID, bool IsNew) {
    // The window is fetched once and reused by this list for later forms, while the frame is made
    // anew at each opening.
    if (!EditForm)
        EditForm = GetEditForm();
    // The window's full-screen button acts for the list that opened it last.
    QAction* fullScreen = EditForm->dxBarButtonFullScreen;
    // All receivers are dropped, not just this list's. Otherwise a shared window would run the
    // handler once for every list and every opening so far, and two runs would switch the screen
    // there and back.
    disconnect(fullScreen, &QAction::triggered, nullptr, nullptr);
    connect(fullScreen, &QAction::triggered, this, [this, fullScreen] {
        RunUIHandler([this, fullScreen] { dxBarButtonFullScreenClick(fullScreen); }, this);
    });
    // A frame left by an opening that failed to load goes first.
    if (EditForm->Frame != nullptr)
        EditForm->FormClose();
    TVexaEditFrame* frame = GetEditFrame();
    EditForm->SetFrame(frame);
    EditForm->FormID = FormID;
    frame->SetModule(Module());
    if (IsNew)
        frame->Loaded = false;
    EditForm->IsNew = IsNew;
    TVexaEditFormFrame* page = GetVexaEditFormFrame();
    page->SetEditForm(EditForm);
    page->SetModule(Module());
    // The page is activated last, when window, frame, form number and module are set. Without a
    // suitable main form the editor is prepared but not shown here.
    if (TVexaMainForm* main = EditorMainForm())
        main->ActiveModule(page, EditPageCaption + (Module() != nullptr ? Module()->DisplayName()
                                                                        : std::string()));
}

// Three sources are tried in order: the class named by item 1 of ExtProps, the frame the tax main
// form gives for the module name, and the plain edit frame. A name that yields no frame falls
// through to the next source.
TVexaEditFrame* TVexaListFrame::GetEditFrame() {
    const std::string frameClass = ExtPropItem(Module(), 1);
    if (!frameClass.empty())
        if (auto* frame = CreateRegisterInstance<TVexaEditFrame>(nullptr, frameClass))
            return frame;
    if (auto* main = qobject_cast<TTaxMainForm*>(GetMainForm()))
        if (TVexaEditFrame* frame = main->GetEditFrameForMudule(
                Module() != nullptr ? Module()->ModuleName : std::string()))
            return frame;
    return new TVexaEditFrame;
}

TVexaEditForm* TVexaListFrame::GetEditForm() {
    const std::string formClass = ExtPropItem(Module(), 2);
    if (!formClass.empty() && classreg::IsClassRegistered(formClass)) {
        try {
            std::unique_ptr<TVexaEditForm> form =
                classreg::CreateClassAs<TVexaEditForm>(formClass, ClassNameOf<TVexaEditForm>());
            // Only a window made for this list is noted here, which is how the destructor tells it
            // from the shared one that it must not delete.
            ownEditForm_ = form.get();
            return form.release();
        } catch (const classreg::EClassError&) {
            // Not an edit window: the shared one serves, as for an unknown name.
        }
    }
    return &SharedApplicationWindow(VexaEditForm);
}

// Deletes the list's own window if it is in no page; the shared window is never recorded in
// ownEditForm_ and stays.
TVexaListFrame::~TVexaListFrame() {
    // A window shown in the editor page belongs to that page until it closes.
    if (ownEditForm_ && ownEditForm_->parentWidget() == nullptr)
        delete ownEditForm_.data();
}

void TVexaListFrame::dxBarButtonFullScreenClick(QAction* Button) {
    TVexaMainForm* main = EditorMainForm();
    if (Button == nullptr || main == nullptr)
        return;
    // A collapsed category part has no side panel to give up.
    const bool sideOpen = !main->pnlLeft->isHidden() && !main->CategoryCollapsed();
    Button->setText(QString::fromUtf8(sideOpen ? "还原" : "全屏"));
    Button->setIcon(style()->standardIcon(sideOpen ? QStyle::SP_TitleBarNormalButton
                                                   : QStyle::SP_TitleBarMaxButton));
    main->FullScrean(sideOpen);
}

void TVexaListFrame::DoDelete() {
    TVexaCustomListFrame::DoDelete();
    const int formID = FocusedFormID();
    if (formID < 0)
        return;
    // The form in this list's window is refused, since its frame still works with the data about
    // to be removed.
    if (EditForm && EditForm->Frame != nullptr && EditForm->Frame->FormID == formID) {
        ApplicationMessageBox("该报表已经打开，不能删除！", DeleteCaption, MB_OK | MB_ICONWARNING,
                              this);
        return;
    }
    if (ApplicationMessageBox("确定删除选定的报表吗？删除的报表不可恢复！", DeleteCaption,
                              MB_YESNO | MB_ICONWARNING, this) != IDYES)
        return;
    // The path is looked up by form number, so this has to come before the record is deleted.
    const std::string file =
        VexaFormHelper->QueryFormDataPath(VexaGlobals->CurrentAccountID, formID);
    std::error_code error;
    // The file goes before the record: if it cannot be removed, the record stays and the user can
    // try again. An empty path or a file that is already gone does not stop the deletion.
    if (!file.empty() && std::filesystem::exists(file, error) &&
        !std::filesystem::remove(file, error)) {
        ApplicationMessageBox("报表数据文件不能删除：" + error.message(), DeleteCaption,
                              MB_OK | MB_ICONERROR, this);
        return;
    }
    VexaFormHelper->DeleteForm(formID);
    ApplicationMessageBox("选定的报表已成功删除。", DeleteCaption, MB_OK | MB_ICONINFORMATION,
                          this);
    DoRefresh();
}

// Lets every form through. A false would end DoAdd after the wizard and DoEdit before its question
// about the open editor.
bool TVexaListFrame::DoBeforeCreateForm() {
    return true;
}

// Accepts any input; DoAdd wires this answer to the wizard's OnBeforeComplete.
bool TVexaListFrame::CheckWizardInput(TVexaWizrdForm*) {
    return true;
}

// Accepts any edited row; the wizard asks it through OnPropertyEdit.
bool TVexaListFrame::CheckWizardInputOnEdit(TVexaWizrdForm*, QTreeWidgetItem*) {
    return true;
}

bool TVexaListFrame::DoAfterInitBizPeriod(TVexaWizrdForm*) {
    return true;
}

// Allows every page; the wizard passes the page index through OnEnterPage.
bool TVexaListFrame::DoEnterPage(int) {
    return true;
}

bool TVexaListFrame::DoAfterLoadBizProperties(TVexaWizrdForm*) {
    return true;
}

} // namespace vexa
