/*
 * Shows the user's companies as cards beside the selected company's tax forms, and starts the work
 * on both: editing, deleting, backup and restore. Showing the window loads the cards; the current
 * card sets VexaGlobals->CurrentAccountID, which in turn decides the forms listed and the buttons
 * enabled. Editors open in windows of their own when Standalone is set, otherwise as one page per
 * company, tracked in EditFrames. An entry there blocks deletion in that company, and entries of
 * whatever company block closing and this window's own restore. Operations that change stored data
 * end by reading the lists again.
 */
#include "edition/common/formTaxEitMain.h"

#include "core/database/dmAccount.h"
#include "core/database/dmFormData.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaFormData.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitSystem_Log.h"
#include "core/windows/unitVexaCommon.h"
#include "edition/common/dmKV.h"
#include "edition/common/formAccountManagerKVN.h"
#include "edition/common/formEitFormEdit.h"
#include "edition/common/formKorvanWizardNewForm.h"
#include "edition/common/frameEitFormEdit.h"
#include "edition/common/unitAccountManagerKVN.h"
#include "edition/common/unitEditionVariant.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"
#include "platform/zip/Zip.h"
#include "shell/formMain.h"
#include "shell/unitShellUI.h"
#include "workspace/formTaxBackup.h"
#include "workspace/formVexaEdit.h"
#include "workspace/frameEdit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace fs = std::filesystem;

namespace vexa {

// Turns null by itself when the window is destroyed. FormShow points it at the window shown last.
QPointer<TTaxEitMainForm> TaxEitMainForm;

namespace {

constexpr const char* OpenFormsText = "您已打开报表，请先关闭报表。";
constexpr const char* BackupFilter = "所得税-备份数据文件(*.zip)";
constexpr const char* RestoreFailedText = "数据恢复操作不成功";
constexpr int IDRole = Qt::UserRole;

// A value of 0 or less counts as no date and leaves the cell empty.
std::string DateText(double Value) {
    return Value > 0 ? rtl::FormatDateTime("yyyy-mm-dd", Value) : std::string();
}

std::string DateTimeText(double Value) {
    // In this format nn stands for the minutes, because mm is already the month.
    return Value > 0 ? rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss", Value) : std::string();
}

// Parent owns the action. With an empty Hint, Qt shows the caption as the tool tip instead.
QAction* Action(const char* Name, const QString& Caption, const QString& Hint, QObject* Parent) {
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(QString::fromLatin1(Name));
    action->setToolTip(Hint);
    action->setStatusTip(Hint);
    return action;
}

// The error code overload does not throw on a file system error, so a missing or locked file does
// not stop the deletion of the files after it. The caller is not told that a file stayed.
void RemoveFile(const std::string& Path) {
    std::error_code ignored;
    fs::remove(Path, ignored);
}

} // namespace

// Each mask has three places, for which FormFilesToDelete supplies the taxpayer ID and the first
// and last day of the period. A form type not listed here has no companion files and gives an
// empty list.
std::vector<std::string> CompanionFileMasks(const std::string& FormTypeName) {
    if (FormTypeName == "TAX_KJBB")
        return {"ZCFZB_%s_%s_%s_V10",
                "LRB_%s_%s_%s_V10",
                "XJLLB_%s_%s_%s_V10",
                "taxML_2007ZCFZB_%s_%s_%s_V10",
                "taxML_2007LRB_%s_%s_%s_V10",
                "taxML_2007XJLLB_%s_%s_%s_V10",
                "taxML_2007SYZQYBDB_%s_%s_%s_V10"};
    if (FormTypeName == "TAX_GLYWWLBGB")
        return {"taxML_GLYWWLBGB_%s_%s_%s_V10"};
    if (FormTypeName == "TAX_TZ")
        return {"taxML_TZ_%s_%s_%s_V10"};
    return {};
}

// Collects the paths without deleting anything. FormID must name a stored form, because its type
// and dates are read here, so callers run this before DeleteForm. An entry that ends in a slash is
// a folder; the others are files.
std::vector<std::string> FormFilesToDelete(int AccountID, int FormID) {
    // Only a data file directly in the account's folder names files to delete: a URL that is no
    // bare file name gives no path, so nothing outside the folder can be reached.
    const std::string data = VexaFormHelper->QueryFormDataPath(AccountID, FormID);
    const bool copies = Edition().DeleteRemovesCopies;
    // The copies are all named after the data file, so without its path there is nothing to derive
    // them from. An edition that does not remove copies goes on and still lists the companion
    // files.
    if (data.empty() && copies)
        return {};
    const fs::path dataPath(data);
    // For a data file "a.dat" the copies are "a.xml" and "predata_a.xml" beside it, and the folder
    // "a/" added at the end.
    const fs::path xml = fs::path(dataPath).replace_extension(".xml");
    std::vector<std::string> files;
    if (!data.empty())
        files.push_back(data);
    if (copies) {
        files.push_back(xml.string());
        files.push_back((xml.parent_path() / ("predata_" + xml.filename().string())).string());
    }
    const std::unique_ptr<TVexaFormMD> form = VexaFormHelper->QueryForm(FormID);
    const std::string folder = VexaFormDataDir(AccountID);
    const std::string taxpayerID = VexaAccountHelper->QueryAccountTaxPayerID(AccountID);
    for (const std::string& mask :
         CompanionFileMasks(VexaFormHelper->QueryFormTypeTemplateName(form->FormType))) {
        const std::string name =
            VexaExportedFileName(mask, taxpayerID, form->BizDateBegin, form->BizDateEnd, ".xml");
        // An empty name must be skipped: folder is joined to the name without a separator, so the
        // entry would be the account's folder itself, and DoDelete clears a path ending in a slash
        // as a whole folder.
        if (!name.empty())
            files.push_back(folder + name);
    }
    // The slash is the mark by which DoDelete tells a folder from a file. Without it the folder
    // would go to RemoveFile, which cannot remove a folder that has content.
    if (copies)
        files.push_back((dataPath.parent_path() / dataPath.stem()).string() + "/");
    return files;
}

TTaxEitMainForm::TTaxEitMainForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setObjectName(QStringLiteral("TaxEitMainForm"));
    setWindowTitle(QStringLiteral("岚州省禾岭汇通V3.2"));
    CreateControls();
}

TTaxEitMainForm::~TTaxEitMainForm() = default;

// Builds the widgets first and connects them last, so no handler runs on a half-built window. No
// data is read here; that waits for showEvent.
void TTaxEitMainForm::CreateControls() {
    dxbarMain = new QToolBar(QStringLiteral("AccountToolbar"), this);
    dxbarMain->setObjectName(QStringLiteral("AccountToolbar"));
    dxbarMain->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actNewAccount =
        Action("actNewAccount", QStringLiteral("新建企业"),
               QStringLiteral("增加新的企业资料，支持手工录入、文件导入、联网获取等方式"), this);
    actModifyAccount = Action("actModifyAccount", QStringLiteral("修改企业"),
                              QStringLiteral("修改选中的企业资料"), this);
    actDelAccount = Action("actDelAccount", QStringLiteral("删除企业"),
                           QStringLiteral("删除选中的企业资料及其报表数据"), this);
    actNewForm =
        Action("actNewForm", QStringLiteral("新建报表"), QStringLiteral("创建新的报表"), this);
    actEditForm =
        Action("actEditForm", QStringLiteral("编辑报表"), QStringLiteral("编辑选中的报表"), this);
    actDeleteForm =
        Action("actDeleteForm", QStringLiteral("删除报表"), QStringLiteral("删除选中的报表"), this);
    actDataBackup = Action("actDataBackup", QStringLiteral("备份数据"), QString(), this);
    actDataRestore = Action("actDataRestore", QStringLiteral("恢复数据"), QString(), this);
    actQyBB = Action("actQyBB", QStringLiteral("导入企业报表"), QString(), this);
    btnHelp = Action("btnHelp", QStringLiteral("帮助"), QStringLiteral("打开帮助文件"), this);
    dxbarMain->addActions({actNewAccount, actModifyAccount, actDelAccount});
    dxbarMain->addSeparator();
    dxbarMain->addActions({actNewForm, actEditForm, actDeleteForm});
    dxbarMain->addSeparator();
    auto* backupMenu = new QMenu(this);
    backupMenu->addActions({actDataBackup, actDataRestore});
    auto* backupButton = new QToolButton(dxbarMain);
    backupButton->setText(qtui::QText(Edition().BackupMenuCaption));
    backupButton->setMenu(backupMenu);
    // A click on the button opens the menu at once, as the button has no action of its own.
    backupButton->setPopupMode(QToolButton::InstantPopup);
    dxbarMain->addWidget(backupButton);
    dxbarMain->addSeparator();
    dxbarMain->addAction(btnHelp);

    auto* accountPanel = new QWidget(this);
    accountPanel->setFixedWidth(257);
    accountPanel->setToolTip(QStringLiteral("选择企业帐号"));
    auto* filterLabel = new QLabel(QStringLiteral("查找企业"), accountPanel);
    editFilterAccount = new QLineEdit(accountPanel);
    editFilterAccount->setObjectName(QStringLiteral("editFilterAccount"));
    editFilterAccount->setToolTip(QStringLiteral("请输入纳税人识别号或企业名称"));
    editFilterAccount->setPlaceholderText(QStringLiteral("请输入纳税人识别号或企业名称"));
    clearFilter = editFilterAccount->addAction(
        style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
    clearFilter->setToolTip(QStringLiteral("清空输入"));
    gridAccount = new QListWidget(accountPanel);
    gridAccount->setObjectName(QStringLiteral("gridAccount"));
    gridAccount->setSpacing(4);
    gridAccount->setWordWrap(true);
    gridAccount->setStyleSheet(QStringLiteral(
        "QListWidget#gridAccount::item { border: 1px solid #a9c3e5; border-radius: 3px; "
        "padding: 6px; background: #f4f8fd; color: #1e3c64; }"
        "QListWidget#gridAccount::item:selected { background: #ffe9a8; border-color: #e3a21a; }"));
    lblNoAccount = new QLabel(QStringLiteral("没有任何企业"), accountPanel);
    lblNoAccount->setAlignment(Qt::AlignCenter);
    auto* accountLayout = new QVBoxLayout(accountPanel);
    accountLayout->setContentsMargins(4, 4, 4, 4);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(editFilterAccount, 1);
    accountLayout->addLayout(filterRow);
    accountLayout->addWidget(gridAccount, 1);
    accountLayout->addWidget(lblNoAccount);

    auto* formPanel = new QWidget(this);
    gridMain = new QTreeWidget(formPanel);
    gridMain->setObjectName(QStringLiteral("gridMain"));
    gridMain->setColumnCount(7);
    gridMain->setHeaderLabels({QStringLiteral("流水号"), QStringLiteral("所属时期起"),
                               QStringLiteral("所属时期止"), QStringLiteral("征收期"),
                               QStringLiteral("创建时间"), QStringLiteral("修改时间"),
                               QStringLiteral("备注")});
    gridMain->setItemsExpandable(false);
    gridMain->setRootIsDecorated(false);
    gridMain->setUniformRowHeights(true);
    // This look gives the first six columns fixed pixel widths. The seventh, the memo, takes the
    // remaining width, since a tree widget's header stretches its last section by default.
    if (Edition().FormGridOwnLook) {
        gridMain->setStyleSheet(
            QStringLiteral("QTreeWidget#gridMain::item { height: 23px; }"
                           "QTreeWidget#gridMain QHeaderView::section { height: 28px; }"));
        const int widths[] = {56, 90, 90, 56, 140, 140};
        for (int column = 0; column < 6; ++column)
            gridMain->setColumnWidth(column, widths[column]);
    } else {
        // The columns share the width; the times of day keep room for their whole text.
        gridMain->header()->setSectionResizeMode(QHeaderView::Stretch);
        for (int column : {4, 5})
            gridMain->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        // Stretched columns are fitted to the view, so the grid goes without a horizontal scroll
        // bar.
        gridMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    lblNoForm = new QLabel(QStringLiteral("没有任何报表，请点击“新建报表”开始创建报表"), formPanel);
    lblNoForm->setAlignment(Qt::AlignCenter);
    auto* formLayout = new QVBoxLayout(formPanel);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->addWidget(gridMain, 1);
    formLayout->addWidget(lblNoForm);

    cxSplitter1 = new QSplitter(Qt::Horizontal, this);
    cxSplitter1->addWidget(accountPanel);
    cxSplitter1->addWidget(formPanel);
    // Extra width goes to the forms, while the company panel stays at its fixed 257 pixels.
    cxSplitter1->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(dxbarMain);
    layout->addWidget(cxSplitter1, 1);

    // Turns a member function into a slot that runs it through RunUIHandler. The closure copies
    // this and Method, so it stays usable after CreateControls has returned.
    const auto handler = [this](void (TTaxEitMainForm::*Method)()) {
        return [this, Method] { RunUIHandler([this, Method] { (this->*Method)(); }, this); };
    };
    connect(actNewAccount, &QAction::triggered, this,
            handler(&TTaxEitMainForm::actNewAccountExecute));
    connect(actModifyAccount, &QAction::triggered, this,
            handler(&TTaxEitMainForm::actModifyAccountExecute));
    connect(actDelAccount, &QAction::triggered, this,
            handler(&TTaxEitMainForm::actDelAccountExecute));
    connect(actNewForm, &QAction::triggered, this, handler(&TTaxEitMainForm::DoAdd));
    connect(actEditForm, &QAction::triggered, this, handler(&TTaxEitMainForm::DoEdit));
    connect(actDeleteForm, &QAction::triggered, this, handler(&TTaxEitMainForm::DoDelete));
    connect(actDataBackup, &QAction::triggered, this,
            handler(&TTaxEitMainForm::actDataBackupExecute));
    connect(actDataRestore, &QAction::triggered, this,
            handler(&TTaxEitMainForm::actDataRestoreExecute));
    connect(actQyBB, &QAction::triggered, this, handler(&TTaxEitMainForm::actDataRestoreExecute));
    // The main window may not exist, for instance when this window runs alone; the click then does
    // nothing.
    connect(btnHelp, &QAction::triggered, this, [this] {
        if (VexaMainForm)
            VexaMainForm->pmnuHelpClick();
    });
    // Changes of the current card are ignored while ShowAccounts refills the list. AccountChanged
    // overwrites CurrentAccountID, which ShowAccounts still needs at its end to find the same
    // company again.
    connect(gridAccount, &QListWidget::currentItemChanged, this, [this] {
        if (!refreshing_)
            RunUIHandler([this] { AccountChanged(); }, this);
    });
    connect(gridAccount, &QListWidget::itemDoubleClicked, this,
            handler(&TTaxEitMainForm::actModifyAccountExecute));
    // Choosing another form loads nothing; it only decides whether the edit and delete actions are
    // enabled.
    connect(gridMain, &QTreeWidget::currentItemChanged, this, [this] { SetComponentState(); });
    connect(gridMain, &QTreeWidget::itemDoubleClicked, this, handler(&TTaxEitMainForm::DoEdit));
    connect(editFilterAccount, &QLineEdit::textEdited, this, [this](const QString& Text) {
        clearFilter->setVisible(!Text.isEmpty());
        FilterAccountID(Text.toStdString());
    });
    // clear() does not emit textEdited, so the icon and the filter have to be updated here as
    // well.
    connect(clearFilter, &QAction::triggered, this, [this] {
        editFilterAccount->clear();
        clearFilter->setVisible(false);
        FilterAccountID("");
    });
}

// Qt sends this event whenever the window becomes visible, not only the first time, so FormShow
// has to bear being run repeatedly.
void TTaxEitMainForm::showEvent(QShowEvent* Event) {
    TVexaCustomForm::showEvent(Event);
    RunUIHandler([this] { FormShow(); }, this);
}

int TTaxEitMainForm::Ask(const std::string& Text, const std::string& Caption, std::uint16_t Flags) {
    return ApplicationMessageBox(Text, Caption, Flags, this);
}

void TTaxEitMainForm::FormShow() {
    TaxEitMainForm = this;
    // Without a parent the window stands alone. DoAdd and DoEdit then open separate editor windows
    // instead of pages in the main window, so this has to be settled before the user can act.
    Standalone = parentWidget() == nullptr;
    clearFilter->setVisible(false);
    VexaAccountHelper->PrepareUserAccountLookup(VexaGlobals->CurrentUserID);
    ShowAccounts();
    // ShowAccounts has just set CurrentAccountID to the card it landed on, or to -1 without one,
    // so the switch is saved for a company that is really selected.
    if (VexaGlobals->CurrentAccountID > 0 && Edition().WritesEditionSwitch)
        SaveEditionSwitch(VexaGlobals->CurrentAccountID);
}

// Rebuilds the cards from the account query as it stands, without querying again. Callers prepare
// or refresh the lookup first. An inactive query gives an empty list and the notice that there are
// no companies.
void TTaxEitMainForm::ShowAccounts() {
    refreshing_ = true;
    gridAccount->clear();
    dataset::TQuery& accounts = AccountDM->qUserAccount;
    if (accounts.Active())
        for (accounts.First(); !accounts.Eof(); accounts.Next()) {
            auto* card = new QListWidgetItem(
                QStringLiteral("纳税人识别号：%1\n企业名称：%2")
                    .arg(qtui::QText(accounts.FieldByName("TaxpayerID").AsString()),
                         qtui::QText(accounts.FieldByName("FullName").AsString())),
                gridAccount);
            // The card carries its own data: the ID for FocusedAccountID and GotoAccountRow, the
            // taxpayer ID and the name for FilterAccountID. None of them has to go back to the
            // query or parse the card's text.
            card->setData(IDRole, accounts.FieldByName("ID").AsInteger());
            card->setData(IDRole + 1, qtui::QText(accounts.FieldByName("TaxpayerID").AsString()));
            card->setData(IDRole + 2, qtui::QText(accounts.FieldByName("FullName").AsString()));
            card->setSizeHint(QSize(220, 56));
        }
    lblNoAccount->setVisible(gridAccount->count() == 0);
    // Has to be reset before the calls below, because GotoAccountRow relies on the change signal
    // to load the forms.
    refreshing_ = false;
    // New cards start visible, so the text still in the filter box is applied to them again.
    FilterAccountID(editFilterAccount->text().toStdString());
    GotoAccountRow(VexaGlobals->CurrentAccountID);
}

void TTaxEitMainForm::RefreshAccounts() {
    VexaAccountHelper->RefreshUserAccountLookup();
    ShowAccounts();
}

// A hidden card counts as no company. When the filter matches nothing, the list may still hold a
// hidden current card, and the actions must not work on a company the user cannot see.
int TTaxEitMainForm::FocusedAccountID() const {
    const QListWidgetItem* card = gridAccount->currentItem();
    return card != nullptr && !card->isHidden() ? card->data(IDRole).toInt() : -1;
}

// Selects the company's card, or the first card when the ID is not found, as after a deletion.
// Either branch below ends in AccountChanged, so the forms are read again even if the same card
// stays current. With an empty list both pointers are null and CurrentAccountID becomes -1.
void TTaxEitMainForm::GotoAccountRow(int AccountID) {
    QListWidgetItem* target = nullptr;
    for (int row = 0; row < gridAccount->count() && target == nullptr; ++row)
        if (gridAccount->item(row)->data(IDRole).toInt() == AccountID)
            target = gridAccount->item(row);
    if (target == nullptr && gridAccount->count() > 0)
        target = gridAccount->item(0);
    if (target != gridAccount->currentItem())
        gridAccount->setCurrentItem(target); // runs AccountChanged
    else
        AccountChanged();
}

void TTaxEitMainForm::AccountChanged() {
    VexaGlobals->CurrentAccountID = FocusedAccountID();
    RefreshForms();
}

// Queries the forms of CurrentAccountID and rebuilds the grid as one bold heading per form type
// with the forms beneath it. The form that was current stays current if it is still listed.
void TTaxEitMainForm::RefreshForms() {
    VexaFormHelper->QueryFormByGather(VexaGlobals->CurrentAccountID, "TAX", "");
    // Maps the period kind's code to its description. A code missing from the table is shown as it
    // is.
    std::map<std::string, std::string> kinds;
    dataset::TQuery& kindTable = FormDataDM->qBizDateType;
    if (kindTable.Active())
        for (kindTable.First(); !kindTable.Eof(); kindTable.Next())
            kinds[kindTable.FieldByName("Code").AsString()] =
                kindTable.FieldByName("Description").AsString();
    // Has to be read before clear(), which takes the current row away.
    const int focused = FocusedFormID();
    gridMain->clear();
    std::map<std::string, QTreeWidgetItem*> groups;
    QTreeWidgetItem* refocus = nullptr;
    dataset::TQuery& forms = FormDataDM->qFormByGather;
    for (forms.First(); !forms.Eof(); forms.Next()) {
        const std::string type = forms.FieldByName("Description").AsString();
        // The reference is to the map's own slot, which starts as null for a new type, so the
        // first form of a type creates the heading and later ones find it. The forms therefore
        // need not arrive sorted by type.
        QTreeWidgetItem*& group = groups[type];
        if (group == nullptr) {
            group = new QTreeWidgetItem(gridMain, {qtui::QText(type)});
            group->setFirstColumnSpanned(true);
            QFont bold = group->font(0);
            bold.setBold(true);
            group->setFont(0, bold);
            // Marks a heading, so that FocusedFormID reports no form and the edit and delete
            // actions stay disabled on it.
            group->setData(0, IDRole, -1);
        }
        const int id = forms.FieldByName("id").AsInteger();
        const std::string kind = forms.FieldByName("BizDateType").AsString();
        auto* row = new QTreeWidgetItem(
            group, {QString::number(id),
                    qtui::QText(DateText(forms.FieldByName("bizDateBegin").AsFloat())),
                    qtui::QText(DateText(forms.FieldByName("bizDateEnd").AsFloat())),
                    qtui::QText(kinds.count(kind) ? kinds[kind] : kind),
                    qtui::QText(DateTimeText(forms.FieldByName("createDate").AsFloat())),
                    qtui::QText(DateTimeText(forms.FieldByName("modifiedDate").AsFloat())),
                    qtui::QText(forms.FieldByName("Memo").AsString())});
        row->setData(0, IDRole, id);
        // DoEdit reads these three values back for its version check. The end date is kept as a
        // number because the cell holds only its formatted text.
        row->setData(0, IDRole + 1, qtui::QText(forms.FieldByName("SubCategory").AsString()));
        row->setData(0, IDRole + 2, qtui::QText(forms.FieldByName("Version").AsString()));
        row->setData(0, IDRole + 3, forms.FieldByName("bizDateEnd").AsFloat());
        if (id == focused)
            refocus = row;
    }
    // The user cannot open or close branches in this grid, so the forms would stay out of sight
    // without this call.
    gridMain->expandAll();
    lblNoForm->setVisible(groups.empty());
    // Null when the earlier form is gone or none was selected; the grid then has no current row.
    gridMain->setCurrentItem(refocus);
    // Called directly as well, since setCurrentItem sends no signal when the current row does not
    // change, for example from none to none.
    SetComponentState();
}

// Gives -1 both without a current row and on a type heading, so callers test for an ID above 0.
int TTaxEitMainForm::FocusedFormID() const {
    const QTreeWidgetItem* row = gridMain->currentItem();
    return row != nullptr ? row->data(0, IDRole).toInt() : -1;
}

// The form actions need a visible company card and a form row; the company actions need only the
// card.
void TTaxEitMainForm::SetComponentState() {
    const bool account = FocusedAccountID() >= 0;
    const bool form = account && FocusedFormID() > 0;
    actNewForm->setEnabled(account);
    actModifyAccount->setEnabled(account);
    actDelAccount->setEnabled(account);
    actEditForm->setEnabled(form);
    actDeleteForm->setEnabled(form);
}

// Hides each card whose taxpayer ID and name both lack the text. The match is a case-sensitive
// substring, so "91" finds the digits anywhere in the ID. An empty text is contained in every
// string and shows all cards.
void TTaxEitMainForm::FilterAccountID(const std::string& Text) {
    const QString text = qtui::QText(Text);
    for (int row = 0; row < gridAccount->count(); ++row) {
        QListWidgetItem* card = gridAccount->item(row);
        card->setHidden(!card->data(IDRole + 1).toString().contains(text) &&
                        !card->data(IDRole + 2).toString().contains(text));
    }
    // The current card must not stay on a hidden company. The first visible card takes over, and
    // its change signal loads the forms and sets the buttons, hence the early return.
    if (gridAccount->currentItem() != nullptr && gridAccount->currentItem()->isHidden()) {
        for (int row = 0; row < gridAccount->count(); ++row)
            if (!gridAccount->item(row)->isHidden()) {
                gridAccount->setCurrentItem(gridAccount->item(row));
                return;
            }
        // No card is visible, so no signal comes. The direct call sets CurrentAccountID to -1 and
        // refreshes the forms for it.
        AccountChanged();
    }
    SetComponentState();
}

// ---- accounts ---------------------------------------------------------------------------------

void TTaxEitMainForm::RunAccountManager(int AccountID, bool IsNew) {
    // The window is created on first use and kept for later calls. The destroyed handler resets
    // the global pointer, so the next call builds a new window instead of using a deleted one.
    if (AccountManagerKVNForm == nullptr) {
        AccountManagerKVNForm = new TAccountManagerKVNForm(this);
        connect(AccountManagerKVNForm, &QObject::destroyed,
                [] { AccountManagerKVNForm = nullptr; });
    }
    // As the window is reused, both values are set on every call before it is shown; otherwise it
    // would start with those of the previous run.
    AccountManagerKVNForm->Logic.IsNewAccount = IsNew;
    AccountManagerKVNForm->Logic.AccountID = AccountID;
    AccountManagerKVNForm->ShowModal();
}

void TTaxEitMainForm::actNewAccountExecute() {
    // Remembered first, because RefreshAccounts can move CurrentAccountID to another card. The
    // selection returns to the company that was current before, or goes to the first card if there
    // was none.
    const int current = VexaGlobals->CurrentAccountID;
    RunAccountManager(-1, true);
    RefreshAccounts();
    GotoAccountRow(current);
}

void TTaxEitMainForm::actModifyAccountExecute() {
    const int id = FocusedAccountID();
    // Double-clicking a card also leads here, past the disabled state of the action, so the check
    // is repeated.
    if (gridAccount->count() == 0 || id < 0)
        return;
    RunAccountManager(id, false);
    RefreshAccounts();
    GotoAccountRow(id);
}

void TTaxEitMainForm::actDelAccountExecute() {
    if (FindEditForm(VexaGlobals->CurrentAccountID) != nullptr) {
        Ask("您已经打开该企业的报表，请先关闭报表再删除。", "删除企业", MB_OK | MB_ICONWARNING);
        return;
    }
    const int id = FocusedAccountID();
    // The test of the ID comes first, so without a selected company no question appears.
    if (id < 0 || Ask("删除选定企业以及所有相关数据（不可恢复）？", "删除企业",
                      MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    VexaAccountHelper->DeleteAccount(id, true);
    // The carry-over cells are found through the forms, so they go first.
    if (Edition().DeleteAccountRemovesCells)
        KVDM->DeleteAccFormDataList(id);
    VexaFormHelper->DeleteAccountForm(id);
    // The deleted ID is no longer among the cards, so the selection falls to the first remaining
    // company.
    RefreshAccounts();
}

// ---- forms ------------------------------------------------------------------------------------

bool TTaxEitMainForm::RunWizard(int& FormID) {
    // Kept and reused like the account manager window, which is why the category and page settings
    // below are given anew on each run.
    if (KorvanWizardNewForm == nullptr) {
        KorvanWizardNewForm = new TKorvanWizardNewForm(this);
        connect(KorvanWizardNewForm, &QObject::destroyed, [] { KorvanWizardNewForm = nullptr; });
    }
    KorvanWizardNewForm->SetCategory("TAX");
    KorvanWizardNewForm->SubCategories = "QYSDSND";
    KorvanWizardNewForm->PageStates = {0, 0, 1, 0, 1};
    // Any result but OK leaves the caller's FormID untouched.
    if (KorvanWizardNewForm->ShowWizardForm() != mrOk)
        return false;
    FormID = KorvanWizardNewForm->FormID;
    return true;
}

void TTaxEitMainForm::DoAdd() {
    int formID = -1;
    if (!RunWizard(formID))
        return;
    // Lists the new form before the editor opens. The grid keeps its earlier current row, so the
    // new ID is passed on directly and not taken from the focus.
    RefreshForms();
    const int account = VexaGlobals->CurrentAccountID;
    if (Standalone) {
        TEitFormEditForm* editor = FindOrCreateTabSheet(account, formID);
        // Set before ShowForm, so the editor already knows that the form is new when it is shown.
        editor->EditForm->IsNew = true;
        editor->ShowForm();
    } else {
        ActiveFormEditFrame(account, formID, true);
    }
}

void TTaxEitMainForm::DoEdit() {
    const QTreeWidgetItem* row = gridMain->currentItem();
    const int formID = FocusedFormID();
    // A double click on a type heading also arrives here and ends at this check with an ID of -1.
    if (row == nullptr || formID <= 0)
        return;
    // Decides from the values that RefreshForms stored on the row, before an editor is created. If
    // the check applies, the user sees only the message.
    if (Edition().OpenChecksVersion2018 &&
        KorvanNeeds2015Version(row->data(0, IDRole + 1).toString().toStdString(),
                               row->data(0, IDRole + 2).toString().toStdString(),
                               row->data(0, IDRole + 3).toDouble())) {
        ShowInfo(KorvanVersion2018Message, this);
        return;
    }
    if (Standalone)
        FindOrCreateTabSheet(VexaGlobals->CurrentAccountID, formID)->ShowForm();
    else
        ActiveFormEditFrame(VexaGlobals->CurrentAccountID, formID, false);
}

// Deletes the files first and the form's record last, because the file names are worked out from
// that record. RefreshForms then takes the row out of the grid.
void TTaxEitMainForm::DoDelete() {
    const int formID = FocusedFormID();
    if (formID <= 0)
        return;
    const int account = VexaGlobals->CurrentAccountID;
    // One open editor blocks deletion for the whole company, even if it shows a different form.
    if (FindEditForm(account) != nullptr) {
        Ask("您已经打开报表，请先关闭报表再删除。", "删除报表", MB_OK | MB_ICONWARNING);
        return;
    }
    if (Ask("确定删除选定的报表吗（不可恢复）？", "删除报表", MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    for (const std::string& path : FormFilesToDelete(account, formID)) {
        if (!path.empty() && path.back() == '/')
            OSClearDir(path, true);
        else
            RemoveFile(path);
    }
    if (Edition().DeleteRemovesCopies)
        KVDM->DelFormDataList(formID);
    VexaFormHelper->DeleteForm(formID);
    Ask("选定的报表已成功删除。", "删除报表", MB_OK | MB_ICONINFORMATION);
    RefreshForms();
}

// ---- editor pages -----------------------------------------------------------------------------

TEitFormEditForm* TTaxEitMainForm::FindEditForm(int AccountID) const {
    // Separate editor windows are not entered in EditFrames, so there is no page to look up.
    if (Standalone)
        return nullptr;
    const auto found = EditFrames.find(AccountID);
    // Null also covers an entry that no longer holds a frame.
    return found != EditFrames.end() && found->second ? found->second->EditForm() : nullptr;
}

namespace {

// A new editor window with its own form editor and frame; inside Holder (when given) before the
// form editor fills it, as every later move of the filled window would polish each of its
// widgets anew under the skin.
TEitFormEditForm* NewEditorPair(int AccountID, QWidget* Owner,
                                TEitFormEditFrame* Holder = nullptr) {
    auto* editor = new TEitFormEditForm(Owner);
    if (Holder != nullptr)
        Holder->SetEditForm(editor);
    // The company is set on the window here and on the inner frame below. The caller still has to
    // supply FormID.
    editor->AccountID = AccountID;
    editor->EditForm = new TVexaEditForm(editor);
    editor->EditForm->SetFrame(new TVexaEditFrame(editor->EditForm));
    editor->EditForm->Frame->AccountID = AccountID;
    return editor;
}

} // namespace

// Creates a new window on every call; it does not look for one that is already open.
TEitFormEditForm* TTaxEitMainForm::FindOrCreateTabSheet(int AccountID, int FormID) {
    TEitFormEditForm* editor = NewEditorPair(AccountID, nullptr);
    // The window has no owner to free it, so closing it has to delete it together with its form
    // editor and frame.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->FormID = FormID;
    editor->setWindowState(Qt::WindowMaximized);
    return editor;
}

// Keeps one editor page per company. If the company already has one, that page is switched to the
// requested form; otherwise a frame is built, handed to the main window and recorded once it is
// active.
void TTaxEitMainForm::ActiveFormEditFrame(int AccountID, int FormID, bool IsNew) {
    TVexaMainForm* main = VexaMainForm.data();
    const auto found = EditFrames.find(AccountID);
    if (found != EditFrames.end() && found->second) {
        TEitFormEditFrame* frame = found->second;
        TEitFormEditForm* editor = frame->EditForm();
        editor->AccountID = AccountID;
        editor->EditForm->IsNew = IsNew;
        if (main != nullptr && frame->parentWidget() != nullptr)
            main->pagesMain->setCurrentWidget(frame->parentWidget());
        // The company, the new flag and the form are all in place before SetActive runs.
        editor->FormID = FormID;
        frame->SetActive(true);
        return;
    }
    // The frame starts without a parent, so this method has to delete it on each path where the
    // main window does not take it over.
    auto* frame = new TEitFormEditFrame;
    // The captured pointer serves only to find the entry in EditFrames; the handler does not reach
    // into the frame.
    frame->OnAfterClose = [this, frame] { OnEitFormEditFrameClose(frame); };
    // The frame is both the editor's owner and its holder, so deleting the frame below deletes the
    // editor too.
    TEitFormEditForm* editor = NewEditorPair(AccountID, frame, frame);
    editor->setWindowTitle(QString());
    editor->FormID = FormID;
    editor->EditForm->IsNew = IsNew;
    if (main == nullptr) {
        delete frame;
        return;
    }
    main->ActiveModule(frame, "编辑报表");
    // A frame that is not active after ActiveModule counts as not opened and is discarded.
    if (!frame->Active()) {
        delete frame;
        return;
    }
    editor->UpdateCaption();
    // Recorded only after success. An entry for a page that never opened would keep blocking
    // deletion, restore and closing.
    EditFrames[AccountID] = frame;
}

// Searches by frame, as the callback does not pass the company. The return right after erase
// matters, because the iterator is invalid from then on.
void TTaxEitMainForm::OnEitFormEditFrameClose(TEitFormEditFrame* Frame) {
    for (auto entry = EditFrames.begin(); entry != EditFrames.end(); ++entry)
        if (entry->second == Frame) {
            EditFrames.erase(entry);
            return;
        }
}

// ---- backup and restore -----------------------------------------------------------------------

std::string TTaxEitMainForm::ChooseBackupFile() {
    // Cancelling the dialog gives an empty string, which the caller takes as the end of the
    // operation.
    return QFileDialog::getSaveFileName(this, QStringLiteral("备份数据"), QString(),
                                        QStringLiteral("%1;;*.zip").arg(qtui::QText(BackupFilter)))
        .toStdString();
}

std::string TTaxEitMainForm::ChooseRestoreFile() {
    return QFileDialog::getOpenFileName(this, QStringLiteral("恢复数据"), QString(),
                                        qtui::QText(BackupFilter))
        .toStdString();
}

// Mode 0 is used for a backup and 1 for a restore.
void TTaxEitMainForm::RunBackupWindow(int Mode) {
    TTaxBackupForm::ShowFormTaxBackup(Mode);
}

void TTaxEitMainForm::actDataBackupExecute() {
    if (!Edition().OwnBackupWindow) {
        RunBackupWindow(0);
        return;
    }
    if (ShowQuestion("将生成全部企业信息、表单数据的备份文件, 是否继续?", MB_YESNO, this) != IDYES)
        return;
    std::string target = ChooseBackupFile();
    if (target.empty())
        return;
    // Adds the ending only where there is none: "backup" becomes "backup.zip", while "data.bak"
    // keeps its name.
    if (fs::path(target).extension().empty())
        target += ".zip";
    auto list = std::make_unique<TStringList>();
    auto all = std::make_shared<TVexaList>(true);
    all->AddString("ContentType", "0");
    list->AddObject("0", all);
    const std::string archive = VexaFormHelper->BackUpFormList(std::move(list));
    std::error_code error;
    // Success is judged by the archive really being there. With the error code overload, a path
    // that is empty or cannot be read gives false instead of an exception.
    if (!fs::is_regular_file(archive, error)) {
        ShowError("备份操作不成功", this);
        return;
    }
    // The chosen file is replaced only by a whole copy: a failed copy leaves it as it was.
    try {
        rtl::CopyFileAtomically(archive, target);
    } catch (const std::exception& e) {
        ShowError(std::string("备份操作不成功：") + e.what(), this);
        return;
    }
    ShowInfo("备份操作成功: " + target, this);
}

void TTaxEitMainForm::actDataRestoreExecute() {
    if (!Edition().OwnBackupWindow) {
        RunBackupWindow(1);
        // The cards and the forms grid hold what they read before the window restored.
        RefreshAccounts();
        return;
    }
    // A restore overwrites stored forms, so it is refused while a form is open in an editor page.
    if (!EditFrames.empty()) {
        Ask(OpenFormsText, "系统提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (ShowQuestion("数据恢复操作将覆盖当前系统相同的企业数据, 包括基本信息和表单数据。\r"
                     "为防止误操作导致数据丢失, 建议备份当前系统数据后再进行恢复操作,\r"
                     "是否确定继续进行数据恢复?",
                     MB_YESNO, this) != IDYES)
        return;
    const std::string file = ChooseRestoreFile();
    if (file.empty())
        return;
    bool restored = false;
    try {
        // Failure comes in two ways: a result of false, or an EZipError for an archive that cannot
        // be read. Other exceptions pass through to the RunUIHandler call around the handler.
        restored = VexaFormHelper->RestoreFormList(file);
    } catch (const zip::EZipError& e) {
        // The archive reader's own words are for the error log; the user learns that the file
        // chosen is no backup this client can read.
        SaveExceptionToErrorLogFile(rtl::DateTimeToStr(rtl::Now()) + " " + RestoreFailedText +
                                    ": " + e.what());
        ShowError(std::string(RestoreFailedText) + "：所选文件不是有效的备份文件。\n" + file, this);
        return;
    }
    if (!restored) {
        ShowError(RestoreFailedText, this);
        return;
    }
    // Prepares the account lookup anew before the cards are built, in the same order as FormShow,
    // so restored companies appear before success is reported.
    VexaAccountHelper->PrepareUserAccountLookup(VexaGlobals->CurrentUserID);
    ShowAccounts();
    ShowInfo("数据恢复成功", this);
}

// Refuses to close while an editor page is recorded and tells the user why.
// OnEitFormEditFrameClose removes the entries as the pages close, after which closing is allowed.
bool TTaxEitMainForm::FormCloseQuery() {
    if (EditFrames.empty())
        return true;
    Ask(OpenFormsText, "系统提示", MB_OK | MB_ICONINFORMATION);
    return false;
}

} // namespace vexa
