// The edit window: its tool bar and panes, showing a form through its frame, saving, reloading,
// resetting and closing it, and the hook events of the editions.
#include "workspace/formVexaEdit.h"

#include "core/domain/unitVexaForm.h"
#include "core/globals/unitConsts.h"
#include "core/windows/formWait.h"
#include "core/windows/unitVexaCommon.h"
#include "engine/RollUp.h"
#include "engine/unitTaxConsts.h"
#include "platform/qtui/QtText.h"
#include "platform/sheetview/SheetView.h"
#include "workspace/formFormProperties.h"
#include "workspace/formImportFinanceData.h"
#include "workspace/formValidateData.h"
#include "workspace/formVexaEdit_Commands.h"
#include "workspace/frameEdit.h"
#include "workspace/unitFormFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vexa {

// The destructor sets this back to null when the window it points at goes away.
TVexaEditForm* VexaEditForm = nullptr;

using editform::Command;
using editform::SubMenu;

namespace {

const TWindowClassRegistration<TVexaEditForm> editFormRegistration;

// Stands in the hint boxes until there is a text to show, and again whenever a cell has no hint.
constexpr const char* NoHint = "（无）";
constexpr int BottomPaneHeight = 120;

// Adds a page with a layout already installed, so callers can go straight to layout()->addWidget.
// Tabs are numbered in the order of these calls.
QWidget* Page(QTabWidget* tabs, const char* name, const char* caption) {
    auto* page = new QWidget(tabs);
    page->setObjectName(QString::fromUtf8(name));
    tabs->addTab(page, QString::fromUtf8(caption));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    return page;
}

} // namespace

namespace editform {

// The action is added to the owner as well as parented to it, so its shortcut works in the window
// even when no bar or menu shows the command. An empty hint leaves Qt's default tool tip, which is
// taken from the caption.
QAction* Command(QWidget* Owner, const char* Name, const char* Caption, const char* Hint,
                 const QKeySequence& Shortcut) {
    auto* action = new QAction(QString::fromUtf8(Caption), Owner);
    action->setObjectName(QString::fromUtf8(Name));
    if (Hint[0] != '\0') {
        action->setToolTip(QString::fromUtf8(Hint));
        action->setStatusTip(QString::fromUtf8(Hint));
    }
    if (!Shortcut.isEmpty()) {
        action->setShortcut(Shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    Owner->addAction(action);
    return action;
}

// Puts a drop-down item in front of Before, or at the end of the bar when Before is null. The menu
// is parented to the bar because an action does not own the menu it is given.
QAction* SubMenu(QToolBar* Bar, const char* Name, const char* Caption, QStyle::StandardPixmap Icon,
                 QAction* Before) {
    auto* item = new QAction(Bar->style()->standardIcon(Icon), QString::fromUtf8(Caption), Bar);
    item->setObjectName(QString::fromUtf8(Name));
    item->setMenu(new QMenu(Bar));
    Bar->insertAction(Before, item);
    // The button exists only once the action is on the bar, so this has to follow insertAction.
    // Instant popup opens the menu on a plain click, as the item has no handler of its own.
    if (auto* button = qobject_cast<QToolButton*>(Bar->widgetForAction(item)))
        button->setPopupMode(QToolButton::InstantPopup);
    return item;
}

// Owner is also the context of the connection, so the handler, which usually captures the window,
// cannot run after the window is destroyed.
void OnTriggered(QWidget* Owner, QAction* Action, std::function<void()> Handler) {
    QObject::connect(Action, &QAction::triggered, Owner,
                     [Owner, Handler] { RunUIHandler(Handler, Owner); });
}

} // namespace editform

TVexaEditForm::TVexaEditForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setObjectName(QStringLiteral("VexaEditForm"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("报表编辑"));
    setWindowState(Qt::WindowMaximized);
    setSizeGripEnabled(false);
    resize(1024, 700);
    // The tool bar's handlers refer to panes that BuildPanes makes afterwards. That works because
    // they run only when a command is triggered, but nothing in BuildToolBar itself may touch
    // those panes.
    BuildToolBar();
    BuildPanes();
    BuildNavigation();
    BuildExport();
    BuildPrint();

    // The layout comes last because it places the bar and the two panels created by the build
    // steps.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dxbarMainBar);
    layout->addWidget(pnlTop);
    layout->addWidget(pnlClient, 1);
}

// The find dialog can outlive this window, so its back pointer is cleared along with the global
// one, each only if it points here.
TVexaEditForm::~TVexaEditForm() {
    if (VexaEditForm == this)
        VexaEditForm = nullptr;
    if (FormFindDialog && FormFindDialog->EditForm == this)
        FormFindDialog->EditForm = nullptr;
}

// Creates the commands first, then fills the bar, whose order is that of the addAction and SubMenu
// calls, and connects the handlers last. The commands belong to the window, so creating one does
// not yet put it on the bar.
void TVexaEditForm::BuildToolBar() {
    dxbarMainBar = new QToolBar(this);
    dxbarMainBar->setObjectName(QStringLiteral("dxbarMainBar"));
    dxbarMainBar->setIconSize(QSize(24, 24));
    dxbarMainBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    dxbarMainBar->setMovable(false);
    QStyle* look = style();

    actFormReset = Command(this, "actFormReset", "重置", "放弃报表未保存的修改，重新加载报表",
                           QKeySequence(Qt::CTRL | Qt::Key_U));
    actFormReset->setIcon(look->standardIcon(QStyle::SP_BrowserReload));
    actFormSave = Command(this, "actFormSave", "保存", "保存报表修改的数据",
                          QKeySequence(Qt::CTRL | Qt::Key_S));
    actFormSave->setIcon(look->standardIcon(QStyle::SP_DialogSaveButton));
    actFormExport = Command(this, "actFormExport", "导出", "将报表导出到申报报盘文件或Excel文件");
    actFormHintShow = Command(this, "actFormHintShow", "", "");
    actFormExit = Command(this, "actFormExit", "退出", "");
    actImportData = Command(this, "actImportData", "导入财务数据", "");
    actExportAsXML =
        Command(this, "actExportAsXML", "导出申报报盘文件", "", QKeySequence(Qt::CTRL | Qt::Key_E));
    actExporttMapping = Command(this, "actExporttMapping", "导出映射文件", "");
    // Hidden, yet still placed in the export menu and connected below, so making it visible is all
    // that is needed to offer it.
    actExporttMapping->setVisible(false);
    actFormBczl = Command(this, "actFormBczl", "保存补充资料", "");
    actCompareData = Command(this, "actCompareData", "对碰数据", "");
    actNewWx = Command(this, "actNewWx", "手工新建小型微利企业备案表", "");
    actFormSubmit =
        Command(this, "actFormSubmit", "联网申报", "直接连接网报系统提交报表数据进行申报");
    actFormSubmit->setIcon(look->standardIcon(QStyle::SP_DriveNetIcon));

    dxBarButtonSetting = dxbarMainBar->addAction(
        look->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("设置"));
    dxBarButtonSetting->setObjectName(QStringLiteral("dxBarButtonSetting"));
    dxBarButtonSetting->setToolTip(QStringLiteral("查看企业与报表属性"));

    dxBarSubItemImport = SubMenu(dxbarMainBar, "dxBarSubItemImport", "导入", QStyle::SP_ArrowDown);
    QMenu* imports = dxBarSubItemImport->menu();
    QAction* financeSystem = imports->addAction(QStringLiteral("财务系统数据"));
    financeSystem->setObjectName(QStringLiteral("dxBarButtonFinanceSystem"));
    dxBarButtonFinanceExport = imports->addAction(QStringLiteral("财务数据导出文件"));
    dxBarButtonFinanceExport->setObjectName(QStringLiteral("dxBarButtonFinanceExport"));

    dxBarSubItemExport = SubMenu(dxbarMainBar, "dxBarSubItemExport", "导出", QStyle::SP_ArrowUp);
    dxBarSubItemExport->menu()->addAction(actExportAsXML);
    dxBarSubItemExport->menu()->addAction(actExporttMapping);

    dxbarMainBar->addSeparator();
    dxbarMainBar->addAction(actFormReset);
    dxbarMainBar->addAction(actFormSave);

    dxBarSubItem1 =
        SubMenu(dxbarMainBar, "dxBarSubItem1", "高级操作", QStyle::SP_FileDialogContentsView);
    // Second names for the same actions, not copies: enabling or hiding one through either name
    // affects both.
    BtnFormBczl = actFormBczl;
    BtnCompare = actCompareData;
    BtnNewWx = actNewWx;
    dxBarSubItem1->menu()->addActions({BtnFormBczl, BtnCompare, BtnNewWx});
    // Hides the drop-down on the bar without changing the state of the three commands inside it.
    dxBarSubItem1->setVisible(false);
    dxbarMainBar->addAction(actFormSubmit);

    dxbarMainBar->addSeparator();
    dxBarButtonHeader = dxbarMainBar->addAction(look->standardIcon(QStyle::SP_FileDialogListView),
                                                QStringLiteral("行号列标"));
    dxBarButtonHeader->setObjectName(QStringLiteral("dxBarButtonHeader"));
    dxBarButtonHeader->setToolTip(QStringLiteral("显示表单的行号与列标区域"));
    dxBarButtonHeader->setCheckable(true);
    dxBarButtonHeader->setChecked(true);
    dxBarButtonFullScreen = dxbarMainBar->addAction(
        look->standardIcon(QStyle::SP_TitleBarMaxButton), QStringLiteral("全屏"));
    dxBarButtonFullScreen->setObjectName(QStringLiteral("dxBarButtonFullScreen"));

    // Sends every handler through RunUIHandler with this window as its owner; connect new commands
    // this way too.
    auto run = [this](QAction* action, std::function<void()> handler) {
        editform::OnTriggered(this, action, std::move(handler));
    };
    run(dxBarButtonSetting, [this] { dxBarButtonSettingClick(); });
    run(actFormReset, [this] { actFormResetExecute(); });
    run(actFormSave, [this] { actFormSaveExecute(); });
    run(actFormHintShow, [this] { ruCellHint->setVisible(!ruCellHint->isVisible()); });
    run(actFormExit, [this] { close(); });
    run(actImportData, [this] { actImportDataExecute(); });
    run(financeSystem, [this] { actImportDataExecute(); });
    run(actExportAsXML, [this] { actExportAsXMLExecute(); });
    run(actExporttMapping, [this] { actExporttMappingExecute(); });
    run(actFormSubmit, [this] { actFormSubmitExecute(); });
    // The hook is looked up when the command runs, so it may be assigned at any time after
    // construction. With no hook the command does nothing.
    run(actFormBczl, [this] {
        if (OnSaveExtBczlData)
            OnSaveExtBczlData();
    });
    run(actCompareData, [this] {
        if (OnLoadExtDpData)
            OnLoadExtDpData();
    });
    connect(actNewWx, &QAction::triggered, this, [this] {
        RunUIHandler(
            [this] {
                // This hook receives the action itself, so it can tell which command called it or
                // change that command's state.
                if (OnSetExtWxData)
                    OnSetExtWxData(actNewWx);
            },
            this);
    });
    // Connected after setChecked(true) above, so building the bar does not trigger it. The toggled
    // signal also reports changes made from code, which triggered would not.
    connect(dxBarButtonHeader, &QAction::toggled, this,
            [this](bool down) { dxBarButtonHeaderClick(down); });
    // Nothing is modified yet; OnFormModifiedChanged switches both commands from here on.
    actFormSave->setEnabled(false);
    actFormReset->setEnabled(false);
}

// Builds two nested splitters: splForm puts the form area above the tabbed pane, and inside the
// form area splFormList holds the sheet list on the left. The place to its right stays empty until
// DoBeforeShowForm adds the edit frame.
void TVexaEditForm::BuildPanes() {
    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(2, 2, 2, 2);
    cbbFormsList = new QComboBox(pnlTop);
    cbbFormsList->setObjectName(QStringLiteral("cbbFormsList"));
    top->addWidget(cbbFormsList, 1);
    // Creates one navigation button, stores it in the given member and appends it to the row, so
    // the calls below fix the order from left to right.
    auto button = [this, top](QToolButton*& target, const char* name, QStyle::StandardPixmap icon) {
        target = new QToolButton(pnlTop);
        target->setObjectName(QString::fromUtf8(name));
        target->setIcon(style()->standardIcon(icon));
        top->addWidget(target);
    };
    button(btnFirst, "btnFirst", QStyle::SP_MediaSkipBackward);
    button(btnPrev, "btnPrev", QStyle::SP_MediaSeekBackward);
    button(btnNext, "btnNext", QStyle::SP_MediaSeekForward);
    button(btnLast, "btnLast", QStyle::SP_MediaSkipForward);

    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    splForm = new QSplitter(Qt::Vertical, pnlClient);
    splForm->setObjectName(QStringLiteral("splForm"));
    splForm->setChildrenCollapsible(false);
    auto* client = new QVBoxLayout(pnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(splForm);

    pnlFormData = new QWidget(splForm);
    pnlFormData->setObjectName(QStringLiteral("pnlFormData"));
    splFormList = new QSplitter(Qt::Horizontal, pnlFormData);
    splFormList->setObjectName(QStringLiteral("splFormList"));
    auto* data = new QVBoxLayout(pnlFormData);
    data->setContentsMargins(0, 0, 0, 0);
    data->addWidget(splFormList);
    pnlFormList = new QWidget(splFormList);
    pnlFormList->setObjectName(QStringLiteral("pnlFormList"));
    nbFormList = new QTreeWidget(pnlFormList);
    nbFormList->setObjectName(QStringLiteral("nbFormList"));
    nbFormList->setHeaderLabel(QStringLiteral("报表列表"));
    auto* list = new QVBoxLayout(pnlFormList);
    list->setContentsMargins(0, 0, 0, 0);
    list->addWidget(nbFormList);
    pnlFormList->hide(); // opened when the form shows more than one sheet

    pgcForm = new QTabWidget(splForm);
    pgcForm->setObjectName(QStringLiteral("pgcForm"));
    pgcForm->setTabPosition(QTabWidget::South);
    tabFormData = Page(pgcForm, "tabFormData", "表单数据");
    // Index 0 is the data page just added, so it has to stay the first call to Page. The page
    // remains in the tab widget but cannot be picked.
    pgcForm->setTabVisible(0, false);
    tabFormGuide = Page(pgcForm, "tabFormGuide", "填表指南");
    mmFormHint = new QPlainTextEdit(QString::fromUtf8(NoHint), tabFormGuide);
    mmFormHint->setObjectName(QStringLiteral("mmFormHint"));
    mmFormHint->setReadOnly(true);
    tabFormGuide->layout()->addWidget(mmFormHint);
    lblMoreGuide = new QLabel(QStringLiteral("<a href=\"#\">查看更多填表指南</a>"), tabFormGuide);
    lblMoreGuide->setObjectName(QStringLiteral("lblMoreGuide"));
    lblMoreGuide->hide();
    tabFormDescription = Page(pgcForm, "tabFormDescription", "填表说明");
    edtFormDescription = new QTextEdit(tabFormDescription);
    edtFormDescription->setObjectName(QStringLiteral("edtFormDescription"));
    edtFormDescription->setReadOnly(true);
    edtFormDescription->setPlainText(QString::fromUtf8(NoHint));
    tabFormDescription->layout()->addWidget(edtFormDescription);
    tabFormValidations = Page(pgcForm, "tabFormValidations", "报表审核(无问题)");
    tabFormValidations->layout()->addWidget(
        new QLabel(QStringLiteral("以下审核信息仅供参考，详细事宜以主管税务机关解释为准。"),
                   tabFormValidations));
    lvValidations = new QTreeWidget(tabFormValidations);
    lvValidations->setObjectName(QStringLiteral("lvValidations"));
    lvValidations->setRootIsDecorated(false);
    lvValidations->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvValidations->setHeaderLabels(
        {QStringLiteral("！"), QStringLiteral("报表"), QStringLiteral("疑点"),
         QStringLiteral("疑点说明（双击可查看详细说明）"), QStringLiteral("疑点序号")});
    // Fitted before the index column hides: a header that stops stretching its last section
    // gives a hidden one its earlier width back.
    KeepValidationColumnsFitted(*lvValidations, 300, 500);
    // Column 4 carries the problem's index for code to read; the user sees the first four only.
    lvValidations->setColumnHidden(4, true);
    tabFormValidations->layout()->addWidget(lvValidations);
    pgcForm->setCurrentWidget(tabFormGuide);
    // The pane folds to its tab row: its pages' own minimum heights do not hold it open.
    pgcForm->setMinimumHeight(1);
    splForm->setSizes({600, BottomPaneHeight});
    // Extra height goes to the form, while the lower pane keeps the height it was given.
    splForm->setStretchFactor(0, 1);
    splForm->setStretchFactor(1, 0);

    // No layout manages this panel: it floats over the client area, and PlaceCellHint has to
    // position it.
    ruCellHint = new TRollUp(pnlClient);
    ruCellHint->setObjectName(QStringLiteral("ruCellHint"));
    ruCellHint->SetCaption(QStringLiteral("填表说明"));
    memoCellHint = new QPlainTextEdit(QString::fromUtf8(NoHint), ruCellHint);
    memoCellHint->setObjectName(QStringLiteral("memoCellHint"));
    memoCellHint->setReadOnly(true);
    cbShow = new QCheckBox(QStringLiteral("自动显示"), ruCellHint);
    cbShow->setObjectName(QStringLiteral("cbShow"));
    auto* hint = new QVBoxLayout(ruCellHint);
    hint->addWidget(memoCellHint);
    hint->addWidget(cbShow);
    ruCellHint->resize(460, 150);
    ruCellHint->OnButtonClick = [this](bool) { cbShow->raise(); };
    ruCellHint->SetRolledUp(true);
    ruCellHint->hide();
}

// ---- The frame ----

void TVexaEditForm::SetFrame(TVexaEditFrame* Value) {
    // Null is ignored, so this cannot be used to detach a frame; FormClose does that.
    if (Value == nullptr || Value == Frame)
        return;
    Frame = Value;
    Frame->SetParentForm(this);
    // The frame reports its modified state through this callback, which drives the save and reset
    // commands and real-time validation.
    Frame->OnModifiedChanged = [this](QObject* sender, bool modified) {
        OnFormModifiedChanged(sender, modified);
    };
}

bool TVexaEditForm::ShowForm() {
    {
        TFormWaitScope wait(this, "正在加载报表，请稍候...");
        // Prepares the frame before show(), so the window does not first appear with the previous
        // form or an empty area.
        DoBeforeShowForm();
        show();
    }
    return true;
}

// Points the frame at the form given by FormID, activates it, and then fills the sheet list and
// the validation tab from what it loaded. Without a frame or a positive FormID it does nothing,
// and ShowForm still shows the window.
void TVexaEditForm::DoBeforeShowForm() {
    if (!Frame || FormID <= 0)
        return;
    // The record is refreshed in place: an open form's template keeps pointing at it.
    std::unique_ptr<TVexaFormMD> record = VexaFormHelper->QueryForm(FormID);
    if (FormMD)
        *FormMD = *record;
    else
        FormMD = std::move(record);
    setWindowTitle(qtui::QText(VexaFormHelper->QueryFormTypeDescription(FormMD->FormType)));
    // A frame that is active on another form is deactivated while its fields still describe that
    // form, before they are overwritten below.
    if (Frame->Active() && Frame->FormID != FormID)
        Frame->SetActive(false);
    Frame->FormID = FormID;
    // The frame gets a plain pointer; the window keeps the ownership, so the record has to outlive
    // the frame's use of it.
    Frame->FormMD = FormMD.get();
    Frame->FormType = VexaFormHelper->QueryFormType(FormMD->FormType);
    Frame->FileName = FormDataFilePath(GetCurrentAccountId(), FormMD->URL);
    Frame->SaveFileName = Frame->FileName;
    Frame->IsNew = IsNew;
    Frame->OnCellHintChanged = [this](QObject* sender) { DoDisplayCellHint(sender); };
    // Only a frame new to the splitter is added. It lands at index 1, behind the sheet list, and
    // takes the extra width; showing another form in the same frame leaves the arrangement alone.
    if (Frame->parentWidget() != splFormList) {
        splFormList->addWidget(Frame);
        splFormList->setStretchFactor(1, 1);
    }
    Frame->SetParentForm(this);
    Frame->show();
    // Activated only now, after the ids, the paths and the hint callback are in place.
    Frame->SetActive(true);
    QApplication::processEvents();
    InitFormList(Frame->SheetCaptions.get());
    pgcForm->setCurrentWidget(tabFormGuide);
    if (Frame->Active() && Frame->Loaded)
        ShowValidations(Frame->Validations.get());
    // Decided by the rows the list ended up with: any problem brings the validation tab to the
    // front, none brings the guide.
    pgcForm->setCurrentWidget(lvValidations->topLevelItemCount() == 0 ? tabFormGuide
                                                                      : tabFormValidations);
}

void TVexaEditForm::DoDisplayCellHint(QObject*) {
    const std::string hint = Frame ? Frame->CellHint : std::string();
    mmFormHint->setPlainText(qtui::QText(hint.empty() ? std::string(NoHint) : hint));
}

// ---- Saving and reloading ----

void TVexaEditForm::actFormSubmitExecute() {
    if (!Frame ||
        Message("您确定对该报表进行联网申报吗？", "报表提交", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // A form whose type is unknown is treated like one that does not support online filing.
    if (!Frame->FormType || !Frame->FormType->SupportOnlineSubmit()) {
        ShowInfo("该报表不支持联网申报！", this);
        return;
    }
    if (Frame->IsModified()) {
        if (Message("报表已修改，必须先保存才能继续，是否保存？", "报表提交",
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        SaveWorkbook(false);
    }
    Frame->FormSubmit();
    // Filing can change whether the form is editable, so the commands are brought up to date at
    // once.
    EnableEditingActions();
}

// A filed form is read-only: the commands that would change it go grey with the filing.
void TVexaEditForm::EnableEditingActions() {
    // No frame counts as not editable, so both commands are grey until a form is shown.
    const bool editable = Frame != nullptr && Frame->Editable;
    actFormSubmit->setEnabled(editable);
    actImportXMLData->setEnabled(editable);
}

int TVexaEditForm::Message(const std::string& Text, const std::string& Caption,
                           std::uint16_t Flags) {
    return MessageBoxPresenter().Show({Caption, Text, Flags, this});
}

// Returns false when there is no frame or the frame could not save; the date and the export hook
// are then left alone. Silent drops only the success message, while everything after it still
// runs.
bool TVexaEditForm::SaveWorkbook(bool Silent) {
    if (!Frame || !Frame->FormSave())
        return false;
    if (!Silent)
        Message("报表数据保存成功！", "报表保存", MB_OK | MB_ICONINFORMATION);
    // One time value serves both the stored record and the one in memory, so the two cannot
    // differ.
    const rtl::TDateTime now = rtl::Now();
    VexaFormHelper->UpdateFormModifiedDate(FormID, now);
    if (FormMD)
        FormMD->ModifiedDate = now;
    if (OnExportAsXML)
        OnExportAsXML(true);
    return true;
}

void TVexaEditForm::actFormSaveExecute() {
    if (!Frame || !Frame->Template)
        return;
    // Commits the cell still being typed in and recalculates, so that the checks below and the
    // saved data include it.
    Frame->ssMainBook.FinishEdit();
    Frame->ssMainBook.Book().Recalculate();
    TVexaTemplate& form = *Frame->Template;
    // The result 11 ends the command without saving.
    if (form.ShowFpMsgText(2) == 11)
        return;
    if (form.GetFpCurrentValue("FORM.SAVETSFLAGIF") == "1") {
        // The form itself can supply a question through these two values. Answering yes leaves the
        // form unsaved; another answer, or an empty question, goes on to the save.
        const std::string question = form.GetFpCurrentValue("FORM.SAVETSXXIFYES");
        if (!question.empty() && ShowQuestion(question, MB_YESNO, this) == IDYES)
            return;
    }
    SaveWorkbook(false);
    // With real-time validation on, OnFormModifiedChanged already refreshes the list, so it is
    // refreshed here only when that is off or there is no configuration.
    if (!TaxConfig || !TaxConfig->RealtimeValidateData())
        ShowValidations(Frame->Validations.get());
}

void TVexaEditForm::ReloadForm(bool SaveFirst) {
    doReloadForm(SaveFirst, "正在重新加载报表，请稍候...");
}

// Loads the form again into the same frame. The wait window covers only the loading; the sheet
// list and the reload hook follow once it has gone and the book events are back on.
void TVexaEditForm::doReloadForm(bool SaveFirst, const std::string& WaitText) {
    if (!Frame)
        return;
    QApplication::processEvents();
    {
        TFormWaitScope wait(this, WaitText);
        // Saving has to come before the load, which replaces the cells and with them any unsaved
        // change. It is silent, so no success message interrupts the wait.
        if (SaveFirst && Frame->IsModified())
            SaveWorkbook(true);
        Frame->EnableSpreadSheetBookEvent(false);
        // Turns the book events back on in its destructor, so they return even when loading
        // throws. Being declared after the wait scope, it runs before the wait window goes.
        struct TReattach {
            TVexaEditFrame& Frame;
            ~TReattach() { Frame.EnableSpreadSheetBookEvent(true); }
        } reattach{*Frame};
        if (Frame->ssMain->isVisible())
            Frame->ssMain->setFocus();
        // The old problems belong to the content about to be replaced, so they are dropped before
        // the load.
        Frame->ClearValidations();
        Frame->FormLoad();
    }
    InitFormList(Frame->SheetCaptions.get());
    if (OnFormReload)
        OnFormReload(this);
}

void TVexaEditForm::actFormResetExecute() {
    // Only a clear yes reloads, and without saving first, which is what discards the changes.
    if (Message("确定放弃该报表未保存的修改吗？", "报表重置", MB_YESNO | MB_ICONQUESTION) == IDYES)
        ReloadForm(false);
}

// ---- Hooks, properties, finance import and the headers ----

void TVexaEditForm::dxBarButtonSettingClick() {
    if (!Frame || !Frame->Template)
        return;
    const std::string category = Frame->FormType ? Frame->FormType->Category : std::string();
    const std::string sub = Frame->FormType ? Frame->FormType->SubCategory : std::string();
    // The form is reloaded only when the dialog reports a change. Unsaved edits are saved first,
    // so changing a property does not cost the user any cells.
    if (TFormPropertiesForm::ShowFormProperties(GetCurrentAccountId(), Frame->Template.get(),
                                                category, sub, Frame->Editable))
        ReloadForm(true);
}

void TVexaEditForm::actExportAsXMLExecute() {
    if (OnExportAsXML)
        OnExportAsXML(false);
}

void TVexaEditForm::actExporttMappingExecute() {
    // The mapping step works on the template, and the ordinary export then runs; with no template
    // loaded only the export does.
    if (Frame && Frame->Template)
        Frame->Template->MappingFormulaToTemp(100, 25);
    actExportAsXMLExecute();
}

void TVexaEditForm::actImportDataExecute() {
    // Collects the sheet captions to offer as import targets. Without a frame the list stays empty
    // and the dialog opens all the same.
    TStringList captions;
    if (Frame && Frame->SheetCaptions)
        for (const auto& entry : Frame->SheetCaptions->Entries())
            captions.Add(entry.Key);
    TImportFinanceDataForm::ShowImportFinanceData(captions);
}

void TVexaEditForm::dxBarButtonHeaderClick(bool Down) {
    if (!Frame)
        return;
    // Row and column headers are always switched together, matching the single button.
    Frame->ssMain->SetRowHeadersVisible(Down);
    Frame->ssMain->SetColumnHeadersVisible(Down);
}

void TVexaEditForm::OnFormModifiedChanged(QObject*, bool Modified) {
    actFormSave->setEnabled(Modified);
    actFormReset->setEnabled(Modified);
    // Validation waits until the frame is active and loaded, so a notification that arrives during
    // loading does not check a half-filled form.
    if (Frame && Frame->Active() && Frame->Loaded && TaxConfig &&
        TaxConfig->RealtimeValidateData()) {
        DoImmediateValidation(Frame->Validations.get());
        ShowValidations(Frame->Validations.get());
    }
}

// ---- Closing ----

bool TVexaEditForm::QuerySaveModified() {
    if (!Frame->IsModified())
        return true;
    switch (Message("报表已修改，是否需要保存？", "报表关闭", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES: {
        // Stays false unless SaveWorkbook returns true, so a save that fails or breaks off keeps
        // the window open with its changes.
        bool saved = false;
        RunUIHandler([&] { saved = SaveWorkbook(false); }, this);
        return saved;
    }
    case IDNO:
        return true;
    // Cancel, or any answer other than yes and no, stops the closing.
    default:
        return false;
    }
}

bool TVexaEditForm::DoHideQuery() {
    return !Frame || QuerySaveModified();
}

bool TVexaEditForm::FormCloseQuery() {
    if (!Frame)
        return true;
    // A value still being typed is committed first, or the modified test that follows could miss
    // it and close without asking.
    if (Frame->Template) {
        Frame->ssMainBook.FinishEdit();
        Frame->ssMainBook.Book().Recalculate();
    }
    if (!QuerySaveModified())
        return false;
    // Deactivated only after the user has agreed, so a cancelled close leaves the form as it was.
    if (Frame->Active())
        Frame->SetActive(false);
    if (FormFindDialog && FormFindDialog->EditForm == this)
        FormFindDialog->close();
    return true;
}

void TVexaEditForm::FormClose() {
    if (Frame) {
        // Taken out of the splitter and deleted before FormMD is released, because the frame still
        // holds a plain pointer to that record. Setting Frame to null lets the other methods, and
        // a second call of this one, see that no form is open.
        Frame->setParent(nullptr);
        delete Frame;
        Frame = nullptr;
    }
    FormMD.reset();
    ClearPrintFormats();
    lvValidations->clear();
}

// The base class may refuse to close, so visibility is compared before and after: only a window
// that really went from shown to hidden releases its form.
void TVexaEditForm::done(int Result) {
    const bool shown = isVisible();
    TVexaCustomForm::done(Result);
    if (shown && !isVisible())
        FormClose();
}

// The frame's account takes precedence over the global one, so an open form keeps its own account
// when the user switches to another.
int TVexaEditForm::GetCurrentAccountId() const {
    return Frame ? Frame->GetCurrentAccountId() : VexaGlobals->CurrentAccountID;
}

void TVexaEditForm::SetCurrentAccountId(int Value) {
    // Changes the open form only; without a frame the value is dropped, and the global account is
    // not touched.
    if (Frame)
        Frame->AccountID = Value;
}

// ---- Layout ----

void TVexaEditForm::PlaceCellHint() {
    // Pinned to the top left corner of the client area and raised, since the splitter beside it
    // fills the same space.
    ruCellHint->move(1, 0);
    ruCellHint->raise();
}

void TVexaEditForm::showEvent(QShowEvent* Event) {
    TVexaCustomForm::showEvent(Event);
    // Runs on every showing, as the form may differ from the last one in being editable, and the
    // configuration may have changed.
    EnableEditingActions();
    pnlTop->hide();
    PlaceCellHint();
    // Manual validation is offered only when real-time validation is off or there is no
    // configuration.
    actFormValidate->setVisible(!TaxConfig || !TaxConfig->RealtimeValidateData());
}

void TVexaEditForm::resizeEvent(QResizeEvent* Event) {
    TVexaCustomForm::resizeEvent(Event);
    // No layout holds the hint panel, so it is put back in its corner after each resize.
    PlaceCellHint();
}

} // namespace vexa
