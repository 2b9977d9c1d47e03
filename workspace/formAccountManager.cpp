/*
 * Shows the logged-in user's accounts as cards and lets one of them be edited, saved, deleted or
 * filled from an online query. AccountID and the new-account flag decide what the boxes stand for:
 * LoadData fills or empties them by both, and SaveData and ThreadComplete add or update by the
 * flag. Each showing starts in FormShow; after that, card choices and buttons change the state
 * through RunUIHandler. Saving and importing each write in one transaction on VexaDM, then refresh
 * the account lookup before ShowCards rereads the list. AccountsChanged builds up during a showing
 * and decides the dialog result on closing.
 */
#include "workspace/formAccountManager.h"

#include "core/database/dmAccount.h"
#include "core/database/dmVexa.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaXMLBeanServiceInvoker.h"
#include "core/windows/unitVexaCommon.h"
#include "core/xml/XXmlDom.h"
#include "platform/qtui/DataSetModel.h"
#include "platform/qtui/QtText.h"
#include "shell/unitShellUI.h"
#include "workspace/frameAccountProp.h"
#include "workspace/unitVexaPrincipal.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace vexa {

// A QPointer turns null by itself when the form is destroyed, for instance together with its
// owner, so it does not dangle.
QPointer<TAccountManagerForm> AccountManagerForm;

namespace {

constexpr const char* ManagerCaption = "企业帐号管理";
constexpr const char* SaveCaption = "表单数据保存";
constexpr const char* EditTitle = "修改企业帐户";
constexpr const char* NewTitle = "新建企业帐号";

// An account as a card: its taxpayer ID and full name.
class TAccountCardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height holds two text lines and the insets that paint takes off. With a font height of
    // 16 it is 54: the card gets 48, its text area 38, and the two lines of 18 need 36. Change the
    // insets in paint and this sum together.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex&) const override {
        return {Option.rect.width(), Option.fontMetrics.height() * 2 + 22};
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        const QRect card = Option.rect.adjusted(4, 3, -4, -3);
        const bool selected = Option.state & QStyle::State_Selected;
        // The view uses one painter for its items, so the pen, brush and render hint set here must
        // be undone by restore, or they would leak into the next card.
        Painter->save();
        Painter->setRenderHint(QPainter::Antialiasing);
        Painter->setPen(QColor(selected ? 0x3a6fc6 : 0xa9bfd6));
        Painter->setBrush(selected ? QColor(0xdc, 0xe8, 0xfa) : QColor(Qt::white));
        Painter->drawRoundedRect(card, 4, 4);
        Painter->setPen(Option.palette.color(QPalette::Text));
        const int line = Option.fontMetrics.height() + 2;
        const QRect text = card.adjusted(8, 5, -8, -5);
        // Columns 1 and 2 are TaxpayerID and FullName in the order the constructor gives to
        // SetColumns; reordering the columns there changes what the card shows.
        const QString number = Index.siblingAtColumn(1).data().toString();
        const QString name = Index.siblingAtColumn(2).data().toString();
        Painter->drawText(QRect(text.left(), text.top(), text.width(), line), Qt::AlignVCenter,
                          Option.fontMetrics.elidedText(QStringLiteral("税务登记证号：") + number,
                                                        Qt::ElideRight, text.width()));
        Painter->drawText(QRect(text.left(), text.top() + line, text.width(), line),
                          Qt::AlignVCenter,
                          Option.fontMetrics.elidedText(QStringLiteral("全称：") + name,
                                                        Qt::ElideRight, text.width()));
        Painter->restore();
    }
};

QLineEdit* Editor(const char* Name, QWidget* Parent) {
    auto* editor = new QLineEdit(Parent);
    editor->setObjectName(QString::fromLatin1(Name));
    return editor;
}

QPushButton* Button(const char* Name, const QString& Caption, QWidget* Parent) {
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setMinimumWidth(80);
    return button;
}

} // namespace

// VexaSystemConfig and AccountDM must exist before the form is made, because both are dereferenced
// here. Choosing an account to show is left to FormShow.
TAccountManagerForm::TAccountManagerForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setWindowTitle(qtui::QText(VexaSystemConfig->UIAccountTitle()));
    lblAccounts = new QLabel(QStringLiteral("选择要管理的企业帐号"), this);
    gridAccountDBCardView = new QListView(this);
    gridAccountDBCardView->setObjectName(QStringLiteral("gridAccountDBCardView"));
    gridAccountModel = new qtui::TDataSetModel(this);
    gridAccountModel->SetColumns(
        {{"ID", "ID"}, {"TaxpayerID", "税务登记证号"}, {"FullName", "全称"}});
    // The model gets the address of the data module's own query, not one belonging to the form, so
    // the query has to stay alive while the model uses it.
    gridAccountModel->SetDataSet(&AccountDM->qUserAccount);
    gridAccountDBCardView->setModel(gridAccountModel);
    gridAccountDBCardView->setItemDelegate(new TAccountCardDelegate(gridAccountDBCardView));
    gridAccountDBCardView->setSelectionMode(QAbstractItemView::SingleSelection);
    gridAccountDBCardView->setFixedWidth(250);

    btnNew = Button("btnNew", QStringLiteral("新建"), this);
    btnDelete = Button("btnDelete", QStringLiteral("删除"), this);
    btnSave = Button("btnSave", QStringLiteral("保存"), this);
    btnReset = Button("btnReset", QStringLiteral("重置"), this);
    btnReset->setVisible(false);
    btnReset->setEnabled(false);
    btnQuery = Button("btnQuery", QStringLiteral("在线查询"), this);
    btnClose = Button("btnClose", QStringLiteral("关闭"), this);

    edtTPLN = Editor("edtTPLN", this);
    edtTPPWD = Editor("edtTPPWD", this);
    edtTPPWD->setEchoMode(QLineEdit::Password);
    edtTPID = Editor("edtTPID", this);
    edtFullName = Editor("edtFullName", this);
    rgUserType = new QGroupBox(QStringLiteral("用户类型*"), this);
    rgUserType->setObjectName(QStringLiteral("rgUserType"));
    // Both radio buttons have the group box as parent, which makes them exclusive: LoadData only
    // checks one and Qt unchecks the other.
    rbNormalUser = new QRadioButton(QStringLiteral("普通用户"), rgUserType);
    rbPersonalTaxUser = new QRadioButton(QStringLiteral("个税用户"), rgUserType);
    auto* types = new QHBoxLayout(rgUserType);
    types->addWidget(rbNormalUser);
    types->addWidget(rbPersonalTaxUser);
    types->addStretch();
    lblProps = new QLabel(QStringLiteral("属性"), this);
    pnlAccountProp = new QWidget(this);
    pnlAccountProp->setObjectName(QStringLiteral("pnlAccountProp"));
    auto* props = new QVBoxLayout(pnlAccountProp);
    props->setContentsMargins(0, 0, 0, 0);
    AccountPropFrame = TVexaCustomFrame::CreateRegisterInstance<TAccountPropFrame>(
        pnlAccountProp, "TAccountPropFrame");
    // The frame may come back null; LoadData and SaveData test for that too and then work without
    // account properties.
    if (AccountPropFrame != nullptr)
        props->addWidget(AccountPropFrame);
    lblQueryNote = new QLabel(
        QStringLiteral(
            "您可以根据上面的网上办税登陆名以及密码连接税务机关的服务在线查询下面的数据，"
            "然后根据您的需要进行修改。这个操作需要可用的Internet连接。"),
        this);
    lblQueryNote->setObjectName(QStringLiteral("lblQueryNote"));
    lblQueryNote->setWordWrap(true);

    auto* boxes = new QGridLayout;
    const std::pair<const char*, QLineEdit*> rows[] = {{"纳税编码*", edtTPLN},
                                                       {"网上办税密码*", edtTPPWD},
                                                       {"税务登记证号", edtTPID},
                                                       {"全称*", edtFullName}};
    int row = 0;
    for (const auto& [caption, box] : rows) {
        boxes->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        // The label above uses the row first and row++ moves on only after the box is placed, so
        // caption and box share a grid row.
        boxes->addWidget(box, row++, 1);
    }
    auto* right = new QVBoxLayout;
    right->addLayout(boxes);
    right->addWidget(rgUserType);
    right->addWidget(lblQueryNote);
    right->addWidget(lblProps);
    right->addWidget(pnlAccountProp, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(lblAccounts);
    left->addWidget(gridAccountDBCardView, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {btnNew, btnDelete, btnSave, btnReset, btnQuery})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
    SetClientSize(820, 600);

    // Makes a slot from a member function. The slot takes no arguments, so the checked flag of
    // clicked is dropped, and each button's method runs inside RunUIHandler.
    auto handler = [this](auto method) {
        return [this, method] { RunUIHandler([this, method] { (this->*method)(); }, this); };
    };
    connect(btnNew, &QPushButton::clicked, this, handler(&TAccountManagerForm::btnNewClick));
    connect(btnDelete, &QPushButton::clicked, this, handler(&TAccountManagerForm::btnDeleteClick));
    connect(btnSave, &QPushButton::clicked, this, handler(&TAccountManagerForm::btnSaveClick));
    connect(btnReset, &QPushButton::clicked, this, handler(&TAccountManagerForm::btnResetClick));
    connect(btnQuery, &QPushButton::clicked, this, handler(&TAccountManagerForm::btnQueryClick));
    connect(btnClose, &QPushButton::clicked, this, handler(&TAccountManagerForm::btnCloseClick));
    // textEdited comes only from the user's typing, not from setText, so showing the placeholder
    // does not count as a password change.
    connect(edtTPPWD, &QLineEdit::textEdited, this, [this] { passwordEdited_ = true; });
    // The selection model exists only after setModel, so this connection must stay below it. The
    // handler ignores changes made by the form itself (showingCards_), an index that is not valid,
    // and changes while the form is hidden.
    connect(gridAccountDBCardView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& Current) {
                if (!showingCards_ && Current.isValid() && isVisible())
                    RunUIHandler([this, Current] { CardChosen(Current.row()); }, this);
            });
    // While a new account is being typed in, the earlier card is still the current one, so
    // clicking it raises no currentRowChanged. This handler covers that case; a click on another
    // card has already left new-account mode through the handler above.
    connect(gridAccountDBCardView, &QListView::clicked, this, [this](const QModelIndex& Card) {
        if (IsNewAccount())
            RunUIHandler([this, Card] { CardChosen(Card.row()); }, this);
    });
}

// Defined here and not in the header because the unique_ptr Invoker needs the complete type
// TVexaXMLBeanServiceInvoker to delete it.
TAccountManagerForm::~TAccountManagerForm() = default;

void TAccountManagerForm::showEvent(QShowEvent* Event) {
    TVexaCustomForm::showEvent(Event);
    RunUIHandler([this] { FormShow(); }, this);
}

int TAccountManagerForm::CardCount() const {
    return gridAccountModel->rowCount();
}

int TAccountManagerForm::FocusedCardID() const {
    // Without a current card the index is invalid and its row is -1, which the range test below
    // catches.
    const int row = gridAccountDBCardView->currentIndex().row();
    if (row < 0 || row >= CardCount())
        return -1;
    return dataset::ValueToInt32(gridAccountModel->Value(row, "ID"));
}

void TAccountManagerForm::ShowCards() {
    // Refreshing and refocusing may change the current row; the flag keeps this from being taken
    // for a user's choice, which would call CardChosen and reload the boxes.
    showingCards_ = true;
    gridAccountModel->Refresh();
    // The data set's current row is the fallback; the card of AccountID wins when it is listed.
    // With the IDs 4, 7 and 9 and AccountID 7 the focus goes to row 1; with AccountID -1 the
    // fallback stays.
    int focus = gridAccountModel->CurrentRow();
    for (int row = 0; row < CardCount(); ++row)
        if (dataset::ValueToInt32(gridAccountModel->Value(row, "ID")) == AccountID)
            focus = row;
    if (focus >= 0)
        gridAccountDBCardView->setCurrentIndex(gridAccountModel->index(focus, 0));
    showingCards_ = false;
}

void TAccountManagerForm::FormShow() {
    AccountsChanged = false;
    VexaAccountHelper->PrepareUserAccountLookup(VexaGlobals->CurrentUserID);
    // Cleared before ShowCards, so that the account of an earlier showing is not looked for again.
    AccountID = -1;
    ShowCards();
    SetComponentState(false);
    if (CardCount() == 0) {
        for (QLineEdit* box : {edtTPLN, edtTPPWD, edtTPID, edtFullName})
            box->clear();
        SetIsNewAccount(true);
    } else {
        setWindowTitle(QString::fromUtf8(EditTitle));
    }
    // ShowCards suppresses the selection handler, so the first account has to be loaded
    // explicitly. max turns the row -1 of a missing focus into row 0. Without cards the flag set
    // above leads to btnNewClick, whose single-account limit cannot apply at a count of 0.
    if (IsNewAccount())
        btnNewClick();
    else if (CardCount() > 0)
        CardChosen(std::max(0, gridAccountDBCardView->currentIndex().row()));
}

void TAccountManagerForm::SetComponentState(bool Editable) {
    // Editable matters only while there are no cards. With none and Editable false everything here
    // is off; with Editable true saving, properties and user type are on, but the login boxes and
    // the query also need AllowOnlineTxn. Deleting depends on the cards alone.
    const bool enabled = Editable || CardCount() > 0;
    const bool online = enabled && VexaSystemConfig->AllowOnlineTxn();
    for (QWidget* login : {static_cast<QWidget*>(edtTPPWD), static_cast<QWidget*>(edtTPLN),
                           static_cast<QWidget*>(btnQuery)})
        login->setEnabled(online);
    for (QWidget* widget : {static_cast<QWidget*>(btnSave), static_cast<QWidget*>(pnlAccountProp),
                            static_cast<QWidget*>(rgUserType)})
        widget->setEnabled(enabled);
    btnDelete->setEnabled(CardCount() > 0);
}

void TAccountManagerForm::CardChosen(int Row) {
    if (Row < 0 || Row >= CardCount())
        return;
    // Moves the model's current row along with the card, since ShowCards falls back on that row.
    gridAccountModel->SetCurrentRow(Row);
    // Callers may pass a row that is not focused yet. The flag stops the focus change from calling
    // this method a second time.
    if (gridAccountDBCardView->currentIndex().row() != Row) {
        showingCards_ = true;
        gridAccountDBCardView->setCurrentIndex(gridAccountModel->index(Row, 0));
        showingCards_ = false;
    }
    AccountID = dataset::ValueToInt32(gridAccountModel->Value(Row, "ID"));
    // Must come before LoadData, which would otherwise empty the boxes as for a new account.
    SetIsNewAccount(false);
    LoadData();
}

void TAccountManagerForm::ShowPasswordPlaceholder() {
    // The placeholder only shows that a password is stored; an empty box means there is none.
    // Clearing the flag afterwards makes GetEncryptPassword return StoredPassword and not encrypt
    // the placeholder text.
    edtTPPWD->setText(StoredPassword.empty() ? QString()
                                             : QString::fromLatin1(PasswordPlaceholder));
    passwordEdited_ = false;
}

void TAccountManagerForm::LoadData() {
    // Both tests are needed: btnNewClick leaves AccountID at the earlier account, so the ID alone
    // does not tell that a new one is being typed in.
    const bool empty = IsNewAccount() || AccountID < 0;
    // Has to be set before ShowPasswordPlaceholder, which decides by it whether the box is filled.
    StoredPassword = empty ? std::string() : VexaAccountHelper->QueryAccountTaxPayerPWD(AccountID);
    edtTPID->setText(empty ? QString()
                           : qtui::QText(VexaAccountHelper->QueryAccountTaxPayerID(AccountID)));
    edtTPLN->setText(
        empty ? QString()
              : qtui::QText(VexaAccountHelper->QueryAccountTaxPayerLoginName(AccountID)));
    edtFullName->setText(empty ? QString()
                               : qtui::QText(VexaAccountHelper->QueryAccountFullName(AccountID)));
    ShowPasswordPlaceholder();
    // Only "2" selects the personal tax type; every other stored value, an empty one included, and
    // a new account fall back to the normal type.
    const bool personal = !empty && VexaAccountHelper->GetUserType(AccountID) == "2";
    (personal ? rbPersonalTaxUser : rbNormalUser)->setChecked(true);
    // An account's number and name come from the bureau; a new one's are typed in.
    edtTPID->setReadOnly(!IsNewAccount());
    edtFullName->setReadOnly(!IsNewAccount());
    if (AccountPropFrame != nullptr)
        AccountPropFrame->LoadAccountProps(empty ? -1 : AccountID, "", "", nullptr, true, true);
    // The box is disabled when online transactions are not allowed; it then gets no focus.
    if (edtTPLN->isEnabled())
        edtTPLN->setFocus();
}

std::string TAccountManagerForm::ChosenUserType() const {
    return rbPersonalTaxUser->isChecked() ? "2" : "1";
}

std::string TAccountManagerForm::GetEncryptPassword() {
    const std::string text = edtTPPWD->text().toStdString();
    if (text.empty())
        return {};
    if (!passwordEdited_)
        return StoredPassword;
    // Typed text is encrypted once: the result goes to StoredPassword and the placeholder replaces
    // the text, so a second call returns the same value through the test above.
    StoredPassword = TVexaAccountHelper::EncryptPassword(text);
    ShowPasswordPlaceholder();
    return StoredPassword;
}

void TAccountManagerForm::btnNewClick() {
    // The limit applies from the first account on. Leaving here changes nothing, so the account
    // shown stays open for editing.
    if (VexaSystemConfig->SingleAccount() && CardCount() >= 1) {
        ApplicationMessageBox("您目前使用的软件版本只能创建单一企业帐号。如果您有创建和管理多个企业"
                              "帐号的需求请与客户服务人员联系。",
                              ManagerCaption, MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    setWindowTitle(QString::fromUtf8(NewTitle));
    // AccountID keeps the earlier account's ID, so code that uses it has to ask IsNewAccount
    // first.
    SetIsNewAccount(true);
    // Comes before LoadData because without cards the login box is still disabled, and LoadData
    // gives the focus only to an enabled box.
    SetComponentState(true);
    LoadData();
}

void TAccountManagerForm::btnDeleteClick() {
    if (AccountID <= 0)
        return;
    if (ApplicationMessageBox("删除选定帐号以及所有相关数据（不可恢复）？", ManagerCaption,
                              MB_YESNO | MB_ICONWARNING, this) != IDYES)
        return;
    VexaAccountHelper->DeleteAccount(AccountID, true);
    VexaFormHelper->DeleteAccountForm(AccountID);
    AccountsChanged = true;
    // Another account that was current stays current.
    if (VexaGlobals->CurrentAccountID == AccountID)
        VexaGlobals->CurrentAccountID = -1;
    // Cleared before the list is reread, so ShowCards does not look for the deleted account and
    // LoadData empties the boxes. Outside new-account mode btnSaveClick then refuses to save until
    // a card is chosen.
    AccountID = -1;
    VexaAccountHelper->RefreshUserAccountLookup();
    ShowCards();
    LoadData();
    SetComponentState(false);
    if (CardCount() == 0)
        setWindowTitle(QString::fromUtf8(ManagerCaption));
}

void TAccountManagerForm::btnSaveClick() {
    const std::string login = qtui::TrimmedText(edtTPLN);
    if (!IsNewAccount() && AccountID <= 0) {
        ApplicationMessageBox("在保存之前请先从左边列表中选择一个企业帐号。", SaveCaption,
                              MB_OK | MB_ICONWARNING, this);
        return;
    }
    // The login name of an account comes from the bureau: a changed one needs the online query.
    if (!IsNewAccount() && login != VexaAccountHelper->QueryAccountTaxPayerLoginName(AccountID)) {
        ApplicationMessageBox("纳税编码已经修改;如需要保存数据，请先用新的纳税编码在线查询纳税人"
                              "的信息",
                              SaveCaption, MB_OK | MB_ICONWARNING, this);
        return;
    }
    if (!SaveData())
        return;
    SetComponentState(true);
    // The title itself tells that a new account was being made; after the save it is an existing
    // one, so the title changes to editing.
    if (windowTitle() == QString::fromUtf8(NewTitle))
        setWindowTitle(QString::fromUtf8(EditTitle));
}

// Returns true when the test passed. Callers join the calls with ||, so the first failure shows
// its message and the later tests, including their lookups, are not run.
bool TAccountManagerForm::Check(bool Failed, const char* Message, QLineEdit* Box) {
    if (!Failed)
        return true;
    ApplicationMessageBox(Message, SaveCaption, MB_OK | MB_ICONERROR, this);
    if (Box->isEnabled())
        Box->setFocus();
    return false;
}

bool TAccountManagerForm::SaveData() {
    const std::string login = qtui::TrimmedText(edtTPLN);
    const std::string fullName = qtui::TrimmedText(edtFullName);
    const std::string taxPayerID = qtui::TrimmedText(edtTPID);
    const bool online = VexaSystemConfig->AllowOnlineTxn();
    // Login name and password are required only when online transactions are allowed, since their
    // boxes are disabled otherwise. Full name and taxpayer ID are always required.
    if (!Check(online && login.empty(), "网上办税登录名不能为空，记录未保存。", edtTPLN) ||
        !Check(online && edtTPPWD->text().isEmpty(), "网上办税密码不能为空，记录未保存。",
               edtTPPWD) ||
        !Check(fullName.empty(), "全称不能为空，记录未保存。", edtFullName) ||
        !Check(taxPayerID.empty(), "税务登记证号不能为空，记录未保存。", edtTPID))
        return false;
    // Only a new account is tested for duplicates. An empty login name, possible when offline,
    // skips its lookup, so several accounts may lack one.
    if (IsNewAccount() &&
        (!Check(VexaAccountHelper->QueryAccountIDByTPID(taxPayerID) > 0,
                "您输入的税务登记证号已经存在于另外的企业帐号中，而这个号码必须是唯一的。请修改后再"
                "保存。",
                edtTPID) ||
         !Check(!login.empty() && VexaAccountHelper->QueryAccountIDByTLoginName(login, "0") > 0,
                "该纳税人信息已经存在！", edtTPLN)))
        return false;
    // Called after the checks because it replaces the typed password by the placeholder; a save
    // refused above leaves the typed text in the box.
    const std::string password = GetEncryptPassword();
    int id = AccountID;
    VexaDM->StartTransaction(nullptr);
    try {
        if (IsNewAccount()) {
            id = VexaAccountHelper->InsertAccount(fullName, taxPayerID, password, login, "0");
            if (id <= 0) {
                VexaDM->Rollback();
                return false;
            }
            // Ties the new account to the logged-in user, whose ID FormShow also uses to prepare
            // the account list.
            VexaAccountHelper->LinkUserAccount(VexaGlobals->CurrentUserID, id);
        } else {
            VexaAccountHelper->UpdateAccount(id, fullName, taxPayerID, password, login, "0");
        }
        // The properties are saved under id, so the account must have been inserted first. They
        // share its transaction, and a failure here takes the account back as well.
        if (AccountPropFrame != nullptr)
            AccountPropFrame->SaveAccountProps(id, nullptr);
        VexaAccountHelper->SaveAccountProp(id, "TAX", "INFO", "USER_TYPE", ChosenUserType());
        VexaDM->Commit(true);
    } catch (...) {
        // Commit may fail after the transaction has ended, so the rollback asks first. The
        // exception then goes on to the caller.
        if (VexaDM->GetInTransaction())
            VexaDM->Rollback();
        throw;
    }
    // Must be read before the flag is cleared below. Saving an existing account does not set
    // AccountsChanged.
    if (IsNewAccount())
        AccountsChanged = true;
    // Set before ShowCards, which then focuses the saved account, also when it is new and the
    // focus was on another card.
    AccountID = id;
    SetIsNewAccount(false);
    edtTPID->setReadOnly(true);
    edtFullName->setReadOnly(true);
    VexaAccountHelper->RefreshUserAccountLookup();
    ShowCards();
    ApplicationMessageBox("帐号信息保存成功。", SaveCaption, MB_OK | MB_ICONINFORMATION, this);
    return true;
}

void TAccountManagerForm::btnResetClick() {
    if (ApplicationMessageBox("放弃所有未保存的修改？", SaveCaption, MB_YESNO | MB_ICONQUESTION,
                              this) != IDYES)
        return;
    SetIsNewAccount(false);
    LoadData();
}

void TAccountManagerForm::btnCloseClick() {
    // FormShow does not clear this flag when there are cards, so without this line the next
    // showing would open on a new account.
    SetIsNewAccount(false);
    done(AccountsChanged ? mrOk : mrCancel);
}

bool TAccountManagerForm::ValidateLoginInfo() {
    for (const auto& [box, message] : {std::pair{edtTPLN, "纳税编码不能为空，请填写。"},
                                       std::pair{edtTPPWD, "网上办税密码不能为空，请填写。"}}) {
        // The text is trimmed, so a password of blanks only counts as empty here.
        if (!qtui::TrimmedText(box).empty())
            continue;
        ApplicationMessageBox(message, ManagerCaption, MB_OK | MB_ICONWARNING, this);
        box->setFocus();
        return false;
    }
    return true;
}

void TAccountManagerForm::btnQueryClick() {
    // This state arises when the last account was deleted or the import of a first account failed:
    // there is neither a card nor a new account to take the download.
    if (!IsNewAccount() && CardCount() == 0) {
        ApplicationMessageBox("新建账户失败后必须重新点击新建按钮", ManagerCaption,
                              MB_OK | MB_ICONWARNING, this);
        return;
    }
    if (!ValidateLoginInfo())
        return;
    const int found =
        VexaAccountHelper->QueryAccountIDByTLoginName(qtui::TrimmedText(edtTPLN), "0");
    auto exists = [this] {
        ApplicationMessageBox("该纳税人信息已经存在！", ManagerCaption, MB_OK | MB_ICONWARNING,
                              this);
    };
    if (CardCount() > 0) {
        const int current = FocusedCardID();
        // The login may belong only to the account being edited. With card 5 focused, found 5 goes
        // on and found 8 is refused; for a new account any account found is refused.
        if (found > 0 && (found != current || IsNewAccount())) {
            exists();
            return;
        }
        if (found < 0 && !IsNewAccount()) {
            if (ApplicationMessageBox("下载其他纳税人信息必须删除当前帐户的表单信息，确定？",
                                      ManagerCaption, MB_YESNO | MB_ICONQUESTION, this) != IDYES)
                return;
            VexaFormHelper->DeleteAccountForm(current);
        }
    } else if (found > 0) {
        exists();
        return;
    }
    const std::string taxPayerID = qtui::TrimmedText(edtTPID);
    // An empty taxpayer ID is accepted here, unlike in SaveData; a typed one must not belong to
    // another account.
    if (IsNewAccount() && !taxPayerID.empty() &&
        VexaAccountHelper->QueryAccountIDByTPID(taxPayerID) > 0) {
        ApplicationMessageBox("您输入的税务登记证号已经存在于另外的企业帐号中，而这个号码必须是唯一"
                              "的。请修改后再查询。",
                              ManagerCaption, MB_OK | MB_ICONERROR, this);
        return;
    }
    GetAccountInfo();
}

bool TAccountManagerForm::GetAccountInfo() {
    try {
        std::unique_ptr<TVexaCommonXmlBean> bean = TVexaAccountHelper::CreateXMLBeanAccount("");
        bean->User->LoginName = qtui::TrimmedText(edtTPLN);
        // Also leaves the password sent in StoredPassword, from where ThreadComplete passes it to
        // the import.
        bean->User->Password = GetEncryptPassword();
        bean->User->UserType = ChosenUserType();
        // Signing comes after login name, password and user type are filled in, so that the signed
        // bean already holds them.
        VexaPrincipal->SignUserInfo(*bean);
        // Kept in a member because ThreadComplete reads the reply from it after this method has
        // returned; assigning a new one destroys that of the query before.
        Invoker = std::make_unique<TVexaXMLBeanServiceInvoker>();
        Invoker->SetWebServicesURL(VexaSystemConfig->VexaServiceURLTax());
        Invoker->EncryptPsw = VexaSystemConfig->TaxEncryptPsw();
        Invoker->IsShowResult = true;
        // Set before InvokeService, so the completion finds its handler however early it comes.
        Invoker->OnCompleted = [this](TObject*) {
            RunUIHandler([this] { ThreadComplete(); }, this);
        };
        Invoker->InvokeService(*bean, true);
        return true;
    } catch (const std::exception& e) {
        ApplicationMessageBox(e.what(), ManagerCaption, MB_OK | MB_ICONERROR, this);
        return false;
    }
}

void TAccountManagerForm::ThreadComplete() {
    const TVexaCommonXmlBean* reply = Invoker->GetResponseXmlBean();
    if (reply == nullptr) {
        ApplicationMessageBox("账号信息下载失败，检查网络设置或咨询税务机关！", ManagerCaption,
                              MB_OK | MB_ICONERROR, this);
        return;
    }
    // Only the reply code "0" goes on to the import. This return and the one above keep
    // new-account mode and the boxes, so the user can correct them and query again.
    if (reply->Service == nullptr || reply->Service->ReplyCode != "0") {
        ApplicationMessageBox(reply->Service != nullptr ? reply->Service->ReplyMsg : std::string(),
                              ManagerCaption, MB_OK | MB_ICONERROR, this);
        return;
    }
    bool imported = false;
    int id = AccountID;
    try {
        TXmlDDocument document;
        // Parsing comes before the transaction starts, so a reply that cannot be parsed fails with
        // none open; this is why the handler below asks GetInTransaction.
        document.LoadXML(Invoker->GetResponseXml());
        VexaDM->StartTransaction(nullptr);
        id = VexaAccountImporter->ImportAccountInfoFromXML(
            AccountID, StoredPassword, qtui::TrimmedText(edtTPLN), document, IsNewAccount());
        VexaAccountHelper->SaveAccountProp(id, "TAX", "INFO", "USER_TYPE", ChosenUserType());
        if (IsNewAccount())
            VexaAccountHelper->LinkUserAccount(VexaGlobals->CurrentUserID, id);
        VexaDM->Commit(true);
        imported = true;
    } catch (const std::exception&) {
        if (VexaDM->GetInTransaction())
            VexaDM->Rollback();
        ApplicationMessageBox("下载的号信息存在错误，清咨询税务机构！！", ManagerCaption,
                              MB_OK | MB_ICONERROR, this);
    }
    // Cleared after a failed import too, but only here, because the import and the link above
    // still need it. After a failure LoadData shows the account of AccountID again, or empty boxes
    // at -1.
    SetIsNewAccount(false);
    if (imported) {
        AccountsChanged = true;
        AccountID = id;
        // The downloaded account becomes the current one only when the user has none; an existing
        // choice is kept.
        if (VexaGlobals->CurrentAccountID < 1)
            VexaGlobals->CurrentAccountID = id;
        VexaAccountHelper->RefreshUserAccountLookup();
        ShowCards();
        ApplicationMessageBox("账号信息下载成功！您可以继续填写或修改帐号信息。", ManagerCaption,
                              MB_OK | MB_ICONINFORMATION, this);
    }
    // Needed after success as well, since ShowCards moves the focus without loading the boxes.
    LoadData();
}

} // namespace vexa
