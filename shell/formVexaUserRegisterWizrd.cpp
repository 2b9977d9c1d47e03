/*
 * Registers a new user with the online service through a wizard with an agreement page and a page
 * of inputs. Each show loads the region list once, resets or prefills the inputs and chooses the
 * mode; the two check boxes then decide whether the user joins an enterprise that is already
 * registered or registers a new one. Completing the wizard collects and checks the inputs,
 * encrypts the password and sends one of two requests, whose replies are judged in one shared
 * method. The service number that comes back is shown to the user and put into the login form.
 */
#include "shell/formVexaUserRegisterWizrd.h"

#include "core/database/dmUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "shell/formLogin.h"
#include "shell/unitShellUI.h"
#include "shell/unitVexaOnlineUser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vexa {

// Turns null by itself when the form is destroyed, so RegisterWizard can tell whether it has to
// make a new one.
QPointer<TVexaUserRegisterWizrdForm> VexaUserRegisterWizrdForm;

namespace {

const char* const RegisterWizardCaption = "注册向导";
const char* const ProtocolPage = "sheetUserRegProtocol";

// The hint is stored as the tooltip, and eventFilter copies it from there into the explanation box
// when the pointer enters the field.
QLineEdit* Input(QWidget* Parent, const char* Hint, bool Masked = false) {
    auto* edit = new QLineEdit(Parent);
    edit->setToolTip(QString::fromUtf8(Hint));
    if (Masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

// The dashes indent an entry by the depth its code shows: a code of up to 3 characters gets none,
// "11001" has 5 and gives "--" before the name. The length test comes first because the
// subtraction is unsigned and would wrap for short codes. Characters are counted through QString,
// not bytes.
std::string RegionEntryText(const std::string& Code, const std::string& Name) {
    const std::size_t length = QString::fromStdString(Code).size();
    return std::string(length > 3 ? length - 3 : 0, '-') + Name;
}

TVexaUserRegisterWizrdForm::TVexaUserRegisterWizrdForm(QWidget* Owner) : TVexaWizrdForm(Owner) {
    setWindowTitle(QString::fromUtf8(RegisterWizardCaption));
    sheetUserRegProtocol = new QWidget;
    sheetUserRegProtocol->setObjectName(QString::fromUtf8(ProtocolPage));
    auto* protocol = new QVBoxLayout(sheetUserRegProtocol);
    protocol->addWidget(
        new QLabel(QStringLiteral("请认真阅读以下用户注册协议！"), sheetUserRegProtocol));
    memoProtocol = new QPlainTextEdit(sheetUserRegProtocol);
    memoProtocol->setReadOnly(true);
    protocol->addWidget(memoProtocol, 1);
    // Put in front of whatever pages the base class already holds, so the agreement is the first
    // page, while the input page is added through AddPage.
    pagesMain->insertWidget(0, sheetUserRegProtocol);

    sheetNsrInfo = new QWidget;
    sheetNsrInfo->setObjectName(QStringLiteral("sheetNsrInfo"));
    auto* info = new QVBoxLayout(sheetNsrInfo);
    info->setContentsMargins(4, 4, 4, 4);
    auto* already = new QGroupBox(QStringLiteral("我的企业已经注册"), sheetNsrInfo);
    auto* alreadyForm = new QFormLayout(already);
    cbAlready = new QCheckBox(QStringLiteral("我的企业已经注册，录入管理员信息"), already);
    edtAdminYNum = Input(already, "请输入您所在企业的管理员的服务号码。");
    edtAdminEmail = Input(already, "请输入您所在企业的管理员的电子邮箱地址。");
    alreadyForm->addRow(cbAlready);
    alreadyForm->addRow(QStringLiteral("管理员服务号码"), edtAdminYNum);
    alreadyForm->addRow(QStringLiteral("管理员电子邮箱"), edtAdminEmail);
    auto* enterprise = new QGroupBox(QStringLiteral("我的企业信息"), sheetNsrInfo);
    auto* enterpriseForm = new QFormLayout(enterprise);
    cbReg = new QCheckBox(QStringLiteral("我的企业未注册，录入企业信息"), enterprise);
    cmbRegionNsr = new QComboBox(enterprise);
    cmbRegionNsr->setToolTip(QStringLiteral("请选择您的企业所在的区域。"));
    edtEName = Input(enterprise, "请输入您的企业的名称。");
    edtTel = Input(enterprise, "请输入您的企业的电话号码。");
    edtTaxNo = Input(enterprise, "请输入您的企业的纳税人识别号。");
    enterpriseForm->addRow(cbReg);
    enterpriseForm->addRow(QStringLiteral("区域"), cmbRegionNsr);
    enterpriseForm->addRow(QStringLiteral("企业名称"), edtEName);
    enterpriseForm->addRow(QStringLiteral("公司电话"), edtTel);
    enterpriseForm->addRow(QStringLiteral("纳税人识别号"), edtTaxNo);
    auto* person = new QGroupBox(QStringLiteral("个人信息"), sheetNsrInfo);
    auto* personForm = new QFormLayout(person);
    edtLoginPwsNsr = Input(person,
                           "登录密码由6-15个英文字符(a-z,A-Z)或数字(0-9)组成，注意区分大小写；"
                           "建议您使用英文字符与数字混合的密码",
                           true);
    edtConfirmPwsNsr = Input(person, "请再输入一次登录密码。", true);
    edtUserNameNsr = Input(person, "请输入您的真实姓名。");
    edtMobileNsr = Input(person, "请输入11位手机号码，该项目为可选项。");
    // The mobile number is optional, so the pattern also accepts an empty text. It only keeps
    // other characters than digits out; whether a number given is valid is decided in
    // BaseInfoValid.
    edtMobileNsr->setMaxLength(11);
    edtMobileNsr->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), edtMobileNsr));
    edtEmailNsr = Input(person, "请输入您的电子邮箱地址，取回密码时新密码将发送到该邮箱。");
    edtPhoneNsr = Input(person, "请输入固定电话号码，该项目为可选项。");
    personForm->addRow(QStringLiteral("登录密码"), edtLoginPwsNsr);
    personForm->addRow(QStringLiteral("密码确认"), edtConfirmPwsNsr);
    personForm->addRow(QStringLiteral("姓名"), edtUserNameNsr);
    personForm->addRow(QStringLiteral("手机号码"), edtMobileNsr);
    personForm->addRow(QStringLiteral("电子邮箱"), edtEmailNsr);
    personForm->addRow(QStringLiteral("固定电话"), edtPhoneNsr);
    memoExplanation = new QPlainTextEdit(sheetNsrInfo);
    memoExplanation->setReadOnly(true);
    memoExplanation->setMaximumHeight(48);
    info->addWidget(already);
    info->addWidget(enterprise);
    info->addWidget(person);
    info->addWidget(memoExplanation);
    AddPage(sheetNsrInfo);

    // Only controls in this list report the pointer to eventFilter. A new input needs both an
    // entry here and a tooltip, or its hint does not appear in the explanation box.
    for (QWidget* input : std::initializer_list<QWidget*>{
             edtAdminYNum, edtAdminEmail, cmbRegionNsr, edtEName, edtTel, edtTaxNo, edtLoginPwsNsr,
             edtConfirmPwsNsr, edtUserNameNsr, edtMobileNsr, edtEmailNsr, edtPhoneNsr})
        input->installEventFilter(this);
    // The clicked signal comes from the user's action and not from setChecked. RegTypeSeleted can
    // therefore set both boxes without calling these handlers again, which the toggled signal
    // would do.
    connect(cbAlready, &QCheckBox::clicked, this, &TVexaUserRegisterWizrdForm::cbAlreadyClick);
    connect(cbReg, &QCheckBox::clicked, this, &TVexaUserRegisterWizrdForm::cbRegClick);
    connect(pagesMain, &QStackedWidget::currentChanged, this, [this] { CaptionNextButton(); });

    // No user is chosen yet. FormShow passes this ID on when RegisterMode is "ExistsUserReg", so
    // it has to be set before the form is shown in that mode.
    ReplaceUserID = -1;
    // The path is joined without a separator, so RootPath must end with one. When the file cannot
    // be opened the memo stays empty.
    QFile agreement(QString::fromStdString(VexaGlobals->RootPath + "bin/RegProtocol.txt"));
    if (agreement.open(QIODevice::ReadOnly | QIODevice::Text))
        memoProtocol->setPlainText(QString::fromUtf8(agreement.readAll()));
    resize(640, 560);
}

bool TVexaUserRegisterWizrdForm::InitWizard() {
    btnNext->setEnabled(true);
    PageStates = {1, 0, 1};
    return true;
}

bool TVexaUserRegisterWizrdForm::LeavePage(int PageIndex) {
    return TVexaWizrdForm::LeavePage(PageIndex);
}

// Touches the button only while the agreement is in front. It is run on each page change and also
// from FormShow, because showing the form again on the same page emits no page change.
void TVexaUserRegisterWizrdForm::CaptionNextButton() {
    if (pagesMain->currentWidget() == sheetUserRegProtocol)
        btnNext->setText(QStringLiteral("我接受"));
}

// The base class handles the event first, then the inputs are prepared. If that fails, the cancel
// is posted to the event loop, so the dialog ends after the show has been dealt with and not in
// the middle of it.
void TVexaUserRegisterWizrdForm::showEvent(QShowEvent* Event) {
    TVexaWizrdForm::showEvent(Event);
    if (!FormShow())
        QTimer::singleShot(0, this, [this] { done(mrCancel); });
}

void TVexaUserRegisterWizrdForm::ClearInputs() {
    for (QLineEdit* edit :
         {edtAdminYNum, edtAdminEmail, edtEName, edtTel, edtTaxNo, edtLoginPwsNsr, edtConfirmPwsNsr,
          edtUserNameNsr, edtMobileNsr, edtEmailNsr, edtPhoneNsr})
        edit->clear();
}

// Each show starts in the new enterprise mode and needs the region list; without it the user gets
// a message and false is returned. The form object is reused, so inputs from an earlier showing
// have to be removed or replaced here.
bool TVexaUserRegisterWizrdForm::FormShow() {
    RegTypeSeleted(false);
    if (!getRegion()) {
        ApplicationMessageBox("连接服务器失败，暂时不能注册新用户，请稍候再试",
                              windowTitle().toStdString(), MB_ICONWARNING, this);
        return false;
    }
    if (RegisterMode != "ExistsUserReg") {
        ClearInputs();
        cmbRegionNsr->setCurrentIndex(cmbRegionNsr->count() > 0 ? 0 : -1);
        CaptionNextButton();
        return true;
    }
    // Prefills from the profile of the user being replaced. Without a profile the same fields are
    // emptied and no region is selected. Passwords, fixed phone and tax number are not taken from
    // the profile, so they are cleared either way.
    const auto profile = VexaUserHelper->GetUserProfile(ReplaceUserID);
    edtUserNameNsr->setText(profile ? QString::fromStdString(profile->name) : QString());
    edtMobileNsr->setText(profile ? QString::fromStdString(profile->mobile) : QString());
    edtEmailNsr->setText(profile ? QString::fromStdString(profile->email) : QString());
    for (QLineEdit* edit : {edtLoginPwsNsr, edtConfirmPwsNsr, edtPhoneNsr, edtTaxNo})
        edit->clear();
    // findText wants the whole entry, leading dashes included, which is also the form
    // CompleteWizard puts into profile.region. A region that is not in the list gives -1, and
    // BaseInfoValid then asks for one.
    cmbRegionNsr->setCurrentIndex(
        profile ? cmbRegionNsr->findText(QString::fromStdString(rtl::Trim(profile->region))) : -1);
    edtEName->setText(profile ? QString::fromStdString(profile->company) : QString());
    edtTel->setText(profile ? QString::fromStdString(profile->workPhone) : QString());
    return true;
}

// Asks the service once per form object. An exception and an empty list both count as failure and
// leave regionLoaded_ false, so the next show tries again. The combo box is cleared only after a
// usable list has arrived.
bool TVexaUserRegisterWizrdForm::getRegion() {
    if (regionLoaded_)
        return true;
    TRegionList regions;
    try {
        regions = VexaOnlineUserHelper->getRegion(VexaSystemConfig->RegionID());
    } catch (const std::exception&) {
        return false;
    }
    if (regions.empty())
        return false;
    cmbRegionNsr->clear();
    for (const auto& region : regions)
        cmbRegionNsr->addItem(QString::fromStdString(RegionEntryText(region->CODE, region->NAME)),
                              QString::fromStdString(region->ID));
    cmbRegionNsr->setCurrentIndex(0);
    regionLoaded_ = true;
    return true;
}

// Keeps the two boxes opposite, so one mode is chosen at any time, and opens only the fields of
// that mode. Disabling does not clear: the region selected in the disabled combo box still goes
// into the profile, and BaseInfoValid requires it in both modes.
void TVexaUserRegisterWizrdForm::RegTypeSeleted(bool AlreadyRegistered) {
    cbAlready->setChecked(AlreadyRegistered);
    cbReg->setChecked(!AlreadyRegistered);
    edtAdminYNum->setEnabled(AlreadyRegistered);
    edtAdminEmail->setEnabled(AlreadyRegistered);
    for (QWidget* control :
         std::initializer_list<QWidget*>{edtEName, cmbRegionNsr, edtTel, edtTaxNo})
        control->setEnabled(!AlreadyRegistered);
}

void TVexaUserRegisterWizrdForm::cbAlreadyClick() {
    RegTypeSeleted(cbAlready->isChecked());
}

// The box means the opposite of the parameter, hence the negation. Unticking it passes true, which
// ticks cbAlready, so clicking a ticked box off switches to the other mode instead of leaving both
// empty.
void TVexaUserRegisterWizrdForm::cbRegClick() {
    RegTypeSeleted(!cbReg->isChecked());
}

void TVexaUserRegisterWizrdForm::ShowHint(const QString& Text) {
    memoExplanation->clear();
    memoExplanation->setPlainText(Text);
}

// Only looks at the event and passes it on to the base class, so the controls still get their
// normal enter handling. Controls without a tooltip leave the last hint standing.
bool TVexaUserRegisterWizrdForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Enter)
        if (auto* control = qobject_cast<QWidget*>(Watched);
            control && !control->toolTip().isEmpty())
            ShowHint(control->toolTip());
    return TVexaWizrdForm::eventFilter(Watched, Event);
}

// Returns false in each case so that a check can report and give up in one statement. A null
// Focus, as Register passes it, leaves the focus where it is.
bool TVexaUserRegisterWizrdForm::Fail(const std::string& Message, QWidget* Focus) {
    ApplicationMessageBox(Message, RegisterWizardCaption, MB_ICONERROR, this);
    if (Focus != nullptr)
        Focus->setFocus();
    return false;
}

// Checks in a fixed order and stops at the first failure. ErrorMessage is shared by the helper's
// checks, so it is read right after the one that failed. The password must still be plain text
// here, which is why CompleteWizard encrypts it only afterwards.
bool TVexaUserRegisterWizrdForm::BaseInfoValid(const TVexaUserProfile& Profile,
                                               const std::string& ConfirmPassword) {
    if (!VexaUserHelper->PasswordValid(Profile.password, ConfirmPassword))
        return Fail(VexaUserHelper->ErrorMessage, edtLoginPwsNsr);
    if (!VexaUserHelper->NameValid(Profile.name))
        return Fail(VexaUserHelper->ErrorMessage, edtUserNameNsr);
    // Optional input: an empty number passes, while one that is given has to be valid.
    if (!Profile.mobile.empty() && !VexaUserHelper->MobileValid(Profile.mobile))
        return Fail(VexaUserHelper->ErrorMessage, edtMobileNsr);
    if (!VexaUserHelper->EmailValid(Profile.email))
        return Fail(VexaUserHelper->ErrorMessage, edtEmailNsr);
    if (Profile.region.empty())
        return Fail("区域不能为空", cmbRegionNsr);
    return true;
}

// Concerns only a user who joins a registered enterprise; in the other mode it passes at once. The
// enterprise's service number must be present, and the administrator's address is checked by the
// same rule as the user's own.
bool TVexaUserRegisterWizrdForm::UserInfoValid(const TVexaUserProfile& Profile,
                                               const std::string& AdminEmail) {
    if (!cbAlready->isChecked())
        return true;
    if (Profile.customerCode.empty())
        return Fail("企业服务号码不能为空", edtAdminYNum);
    if (!VexaUserHelper->EmailValid(AdminEmail))
        return Fail(VexaUserHelper->ErrorMessage, edtAdminEmail);
    return true;
}

// The counterpart for a new enterprise: name and region are required, while telephone and tax
// number may stay empty.
bool TVexaUserRegisterWizrdForm::CustomerInfoValid(const Customer& Value) {
    if (!cbReg->isChecked())
        return true;
    if (Value.customerName.empty())
        return Fail("企业名称不能为空", edtEName);
    if (Value.regionId.empty())
        return Fail("区域不能为空", cmbRegionNsr);
    return true;
}

// Judges the replies of both requests. Success takes reply code "0" and a non-empty userName in
// the response; UserName is written only then. A code "0" without a number is still a failure.
bool TVexaUserRegisterWizrdForm::Register(const std::string& Action,
                                          std::unique_ptr<TVexaCommonXmlBean> Reply,
                                          std::string& UserName) {
    // The reply may be null here, after a failed call. Reply->Response is reached only when the
    // code is "0", so this relies on ReplyCodeOf giving something else for null.
    if (ReplyCodeOf(Reply.get()) == "0" && Reply->Response) {
        const TItemProperty* name = Reply->GetPropFromResponeItems("VexaUser", "userName");
        if (name != nullptr && !name->GetValue().empty()) {
            UserName = name->GetValue();
            return true;
        }
    }
    // The connection message stays when there is no reply at all. With a reply, the service's own
    // text is shown if it has one, otherwise a general failure message.
    std::string message = "注册失败，连接服务器失败，请稍后再试";
    if (Reply)
        message = Reply->Service && !Reply->Service->ReplyMsg.empty() ? Reply->Service->ReplyMsg
                                                                      : "注册失败，请稍后再试";
    return Fail(message, nullptr);
}

// The user name is cleared first, so it is empty after a failure and holds the new service number
// after a success. An exception leaves a null reply, which Register reports as a failed
// connection.
bool TVexaUserRegisterWizrdForm::UserRegInServ(TVexaUserProfile& Profile,
                                               const std::string& AdminEmail) {
    Profile.userName.clear();
    std::unique_ptr<TVexaCommonXmlBean> reply;
    try {
        reply = VexaOnlineUserHelper->registerUser(Profile, AdminEmail);
    } catch (const std::exception&) {
        reply.reset();
    }
    return Register("registerUser", std::move(reply), Profile.userName);
}

bool TVexaUserRegisterWizrdForm::ComsterRegInSerV(Customer& Value) {
    if (Value.adminUser)
        Value.adminUser->userName.clear();
    std::unique_ptr<TVexaCommonXmlBean> reply;
    try {
        reply = VexaOnlineUserHelper->registerCustomer(Value);
    } catch (const std::exception&) {
        reply.reset();
    }
    // A local variable takes the number because a customer may come without an admin user; it is
    // copied over only when there is one.
    std::string userName;
    const bool done = Register("registerCustomer", std::move(reply), userName);
    if (done && Value.adminUser)
        Value.adminUser->userName = userName;
    return done;
}

// Next is disabled so that a second click cannot send the registration again while the first is
// under way; each return enables it again. False means that a check or the request failed and the
// message has already been shown.
bool TVexaUserRegisterWizrdForm::CompleteWizard() {
    btnNext->setEnabled(false);
    TVexaUserProfile profile;
    profile.password = qtui::TrimmedText(edtLoginPwsNsr);
    profile.name = qtui::TrimmedText(edtUserNameNsr);
    profile.email = qtui::TrimmedText(edtEmailNsr);
    profile.mobile = qtui::TrimmedText(edtMobileNsr);
    profile.workPhone = qtui::TrimmedText(edtPhoneNsr);
    profile.region = cmbRegionNsr->currentIndex() >= 0 ? cmbRegionNsr->currentText().toStdString()
                                                       : std::string();
    // Keeps the plain password. BaseInfoValid has compared it with the first input, so it can go
    // into the login form later, when profile.password holds only the encrypted text.
    const std::string confirmation = qtui::TrimmedText(edtConfirmPwsNsr);
    if (!BaseInfoValid(profile, confirmation)) {
        btnNext->setEnabled(true);
        return false;
    }
    // Placed after the checks, which need the plain text, and before the branch, so that both
    // requests carry the encrypted password.
    profile.password = TUserDM::EncryptPassword(profile.password);
    bool registered = false;
    if (cbAlready->isChecked()) {
        profile.customerCode = qtui::TrimmedText(edtAdminYNum);
        const std::string adminEmail = qtui::TrimmedText(edtAdminEmail);
        // The && keeps the order: when the check fails, no request is sent.
        registered = UserInfoValid(profile, adminEmail) && UserRegInServ(profile, adminEmail);
        serviceNumber_ = profile.userName;
    } else {
        Customer customer;
        // The admin user is built from the profile as it stands now, so the common fields and the
        // encrypted password have to be set before this line.
        customer.adminUser = std::make_unique<VexaUser>(profile);
        customer.regionId = profile.region;
        customer.customerTel = qtui::TrimmedText(edtTel);
        customer.customerName = qtui::TrimmedText(edtEName);
        customer.taxNO = qtui::TrimmedText(edtTaxNo);
        registered = CustomerInfoValid(customer) && ComsterRegInSerV(customer);
        serviceNumber_ = customer.adminUser->userName;
    }
    if (!registered) {
        btnNext->setEnabled(true);
        return false;
    }
    ApplicationMessageBox("您已经成功注册服务号码：" + serviceNumber_ +
                              "，\r\n请使用该号码与您刚才输入的密码重新登录系统。",
                          "注册用户", MB_ICONINFORMATION, this);
    // The login form may be gone, in which case the message above is the only place where the user
    // sees the new number.
    if (VexaLoginForm) {
        VexaLoginForm->ChangeLoginType(LoginTypeServiceNo, true);
        VexaLoginForm->edtUserName->setText(QString::fromStdString(serviceNumber_));
        VexaLoginForm->edtPassword->setText(QString::fromStdString(confirmation));
    }
    btnNext->setEnabled(true);
    return true;
}

// Returns the form without showing it, so that the caller can set the mode first. As the same
// object is handed out until it is destroyed, the region list loaded once serves later openings
// too.
TVexaUserRegisterWizrdForm* RegisterWizard() {
    if (!VexaUserRegisterWizrdForm) {
        VexaUserRegisterWizrdForm = new TVexaUserRegisterWizrdForm;
        OwnByApplication(VexaUserRegisterWizrdForm);
    }
    return VexaUserRegisterWizrdForm.data();
}

} // namespace vexa
