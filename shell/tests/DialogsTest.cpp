// The shell's dialogs: the settings (proxy rules, saving, the URL test against the loopback
// server), the about box, the logo manager, the notices, the user-link dialog, the new-user
// and password dialogs and the registration wizard's checks; each rendered for review.
#include "ShellFixture.h"

#include "core/service/unitVSCU.h"
#include "shell/dlgAbout.h"
#include "shell/dlgAddNewModule.h"
#include "shell/dlgCustomLogoManager.h"
#include "shell/dlgFetchPwd.h"
#include "shell/dlgNewUser.h"
#include "shell/formFloatControl.h"
#include "shell/formMain.h"
#include "shell/formMessage.h"
#include "shell/formSystemConfig.h"
#include "shell/formVexaUserRegisterWizrd.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/Screens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>

using namespace vexa;
using namespace vexa::shelltest;

namespace {

class Dialogs : public ShellFixture {};

// ASSERT_TRUE leaves only this helper when saving fails; the calling test records the failure and
// runs on.
void WritePicture(const std::filesystem::path& File, const char* Format) {
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(59, 111, 182));
    ASSERT_TRUE(picture.save(QString::fromStdString(File.string()), Format));
}

} // namespace

// Walks through the connection types and their required fields, then checks what choosing type 5
// does to rows that are already filled.
TEST_F(Dialogs, ProxyRulesAndValidation) {
    TVexaSystemConfigForm form;
    form.FormShow();
    struct TCase {
        int type;
        const char* host;
        const char* port;
        bool needPassword;
        const char* user;
        const char* password;
        const char* message; // nullptr: valid
    };
    // Types 0 and 5 are valid with nothing filled in, while 3 and 4 need more. Each failing row
    // lacks one field, in the order address, port, user, password, so its message is unambiguous.
    // The password of one blank counts as missing.
    const TCase cases[] = {
        {0, "", "", false, "", "", nullptr},
        {5, "", "", false, "", "", nullptr},
        {4, "", "8080", false, "", "", "请输入地址"},
        {4, "proxy.example.cn", "", false, "", "", "请输入端口"},
        {4, "proxy.example.cn", "8080", true, "", "pw", "请输入用户名"},
        {4, "proxy.example.cn", "8080", true, "user", " ", "请输入密码"},
        {3, "proxy.example.cn", "1080", true, "user", "pw", nullptr},
    };
    for (const TCase& c : cases) {
        boxes.Shown.clear();
        // The type is set before the texts because choosing one can empty and lock the rows, as
        // the check after the loop shows.
        form.vgPrefsNetworkConnType->setCurrentIndex(c.type);
        form.vgPrefsNetworkHost->setText(QString::fromUtf8(c.host));
        form.vgPrefsNetworkPort->setText(QString::fromUtf8(c.port));
        form.vgPrefsNetworkNeedPwd->setChecked(c.needPassword);
        form.vgPrefsNetworkUsername->setText(QString::fromUtf8(c.user));
        form.vgPrefsNetworkPwd->setText(QString::fromUtf8(c.password));
        EXPECT_EQ(form.ProxySettingValidate(), c.message == nullptr) << c.type << c.host;
        if (c.message != nullptr) {
            // Exactly one box may appear; the assertion also guards the indexing below.
            ASSERT_EQ(boxes.Shown.size(), 1u);
            EXPECT_EQ(boxes.Shown[0].Text, c.message);
            EXPECT_EQ(boxes.Shown[0].Caption, "系统提示");
        }
    }
    // Type 5 (the browser's settings) empties and locks the rows.
    form.vgPrefsNetworkConnType->setCurrentIndex(5);
    // The last case left all four texts filled and the box ticked, so empty rows here can only
    // come from the change of type.
    EXPECT_TRUE(form.vgPrefsNetworkHost->text().isEmpty());
    EXPECT_TRUE(form.vgPrefsNetworkPort->text().isEmpty());
    EXPECT_TRUE(form.vgPrefsNetworkUsername->text().isEmpty());
    EXPECT_TRUE(form.vgPrefsNetworkPwd->text().isEmpty());
    EXPECT_FALSE(form.vgPrefsNetworkNeedPwd->isChecked());
    EXPECT_FALSE(form.vgPrefsNetworkHost->isEnabled());
}

// Saves two pages one after the other and compares the database, the configuration in memory and
// the running proxy settings, then discards an unsaved edit with the reset button.
TEST_F(Dialogs, SettingsSaveTheShownPageAndKeepTheProxyPasswordSealed) {
    // The addresses an installation in use has, for the rendered page.
    Sql("UPDATE SystemConfig SET Value = CASE Name "
        "WHEN 'VEXASERVICEURLSECURITY' THEN 'https://security.etax.example.cn/vexa' "
        "WHEN 'VEXASERVICEURLSUPPORT' THEN 'https://support.etax.example.cn/vexa' "
        "WHEN 'VEXASERVICEURLDATA' THEN 'https://data.etax.example.cn/vexa' "
        "WHEN 'AUTOUPDATE' THEN '1' ELSE Value END WHERE UserID = 0 AND Category = 'SYSTEM'");
    TVexaSystemConfigForm form;
    form.FormShow();
    // Stops the test here if the row has no editor, since the next statement dereferences it.
    ASSERT_NE(form.SettingEditor("SYSTEM_VEXASERVICEURLTAX"), nullptr);
    form.SettingEditor("SYSTEM_VEXASERVICEURLTAX")
        ->setText(QStringLiteral("https://tax.example.cn"));
    form.btnApplyClick();
    EXPECT_EQ(Sqlite("SELECT Value FROM SystemConfig WHERE UserID = 0 AND Category = 'SYSTEM' AND "
                     "Name = 'VEXASERVICEURLTAX'"),
              "https://tax.example.cn");
    EXPECT_EQ(VexaSystemConfig->VexaServiceURLTax(), "https://tax.example.cn");
    EXPECT_EQ(boxes.Shown.back().Text, "系统配置保存成功。");

    // Apply works on the page that is shown, so the proxy page is brought to the front before its
    // fields are filled and saved.
    form.cxPageControlSysConfig->setCurrentIndex(1);
    form.vgPrefsNetworkConnType->setCurrentIndex(4);
    form.vgPrefsNetworkHost->setText(QStringLiteral("proxy.example.cn"));
    form.vgPrefsNetworkPort->setText(QStringLiteral("3128"));
    form.vgPrefsNetworkNeedPwd->setChecked(true);
    form.vgPrefsNetworkUsername->setText(QStringLiteral("wang"));
    form.vgPrefsNetworkPwd->setText(QStringLiteral("代理口令"));
    form.btnApplyClick();
    EXPECT_EQ(VexaSystemConfig->ProxyHost(), "proxy.example.cn");
    // The configuration hands back the readable password, while the database check below requires
    // that the stored value does not contain it.
    EXPECT_EQ(VexaSystemConfig->ProxyPassword(), "代理口令");
    EXPECT_TRUE(VexaProxy->ProxyEnabled()) << "the services use the saved proxy at once";
    EXPECT_EQ(VexaProxy->Settings().ProxyHost, "proxy.example.cn");
    EXPECT_EQ(VexaProxy->Settings().ProxyPort, "3128");
    const std::string stored = Sqlite("SELECT Value FROM SystemConfig WHERE UserID = 0 AND "
                                      "Category = 'PROXY' AND Name = 'PASSWORD'");
    EXPECT_EQ(stored.find("代理口令"), std::string::npos) << stored;

    // The answer is queued first because the reset asks its question inside btnResetClick.
    boxes.Answer(IDYES);
    form.vgPrefsNetworkHost->setText(QStringLiteral("changed.example.cn"));
    form.btnResetClick();
    EXPECT_EQ(form.vgPrefsNetworkHost->text(), QStringLiteral("proxy.example.cn"));
    EXPECT_EQ(boxes.Shown.back().Text, "系统配置已恢复为上次保存的状态。");
    form.show();
    form.cxPageControlSysConfig->setCurrentIndex(1);
    testsupport::SaveScreen(form, "TVexaSystemConfigForm_proxy");
    form.cxPageControlSysConfig->setCurrentIndex(0);
    testsupport::SaveScreen(form, "TVexaSystemConfigForm_services");
    form.cxPageControlSysConfig->setCurrentIndex(2);
    testsupport::SaveScreen(form, "TVexaSystemConfigForm_common");
}

// Runs the address test directly, without the form, so that its counts and its exact output can be
// compared.
TEST_F(Dialogs, UrlTestOfTwoServiceAddressesOneReachable) {
    test::TLoopbackHttpServer server;
    // Only this path is served. The other address uses the same server with a path it does not
    // know, which is enough to count as a failure.
    server.Serve("/security", test::THttpReply::Ok("ok"));
    const std::vector<TConfigRow> rows = {
        {"SYSTEM_VEXASERVICEURLSECURITY", "安全服务地址", server.Url("/security"), false},
        {"SYSTEM_VEXASERVICEURLTAX", "申报服务地址", server.Url("/missing"), false},
        {"SYSTEM_VEXASERVICEURLDATA", "数据服务地址", "", true},
        {"UI_MAINTITLE", "主窗口标题", "维克萨", false},
    };
    std::vector<std::string> lines;
    const auto [tested, failed] =
        TestAllURLs(rows, {}, [&](const std::string& line) { lines.push_back(line); });
    // The counts cover the two addresses that were requested. The empty address is reported but
    // counted neither as tested nor as failed, and the title row, not being a service address,
    // yields no line at all.
    EXPECT_EQ(tested, 2);
    EXPECT_EQ(failed, 1);
    // Each tested address produces four lines (heading, address, result, blank) and the empty one
    // a single line, so two tests and one complaint make nine.
    const std::vector<std::string> expected = {"正在测试[安全服务地址]：",
                                               server.Url("/security"),
                                               "测试成功。",
                                               "",
                                               "正在测试[申报服务地址]：",
                                               server.Url("/missing"),
                                               "测试失败，无法连接地址！",
                                               "",
                                               "配置项[数据服务地址]不能为空，请输入！"};
    EXPECT_EQ(lines, expected);
}

TEST_F(Dialogs, UrlTestRunsBesideTheModalConsole) {
    test::TLoopbackHttpServer server;
    server.Serve("/security", test::THttpReply::Ok("ok"));
    VexaSystemConfig->SetGlobalValue("SYSTEM.VEXASERVICEURLSECURITY", server.Url("/security"));
    TVexaSystemConfigForm form;
    form.FormShow();
    // Queued before the click, because btnTestClick does not return while the modal console is
    // open; the timer fires in the console's own event loop and closes it from there.
    QTimer::singleShot(0, [&] {
        // The Close button becomes enabled when the test has ended, so waiting for it keeps the
        // click from coming too early.
        PumpUntil([] { return VSCU->Console && VSCU->Console->btnClose->isEnabled(); });
        ASSERT_TRUE(VSCU->Console);
        testsupport::SaveScreen(*VSCU->Console, "TVexaSystemConfigForm_urlTest");
        VSCU->Console->btnClose->click();
    });
    form.btnTestClick();
    form.WaitForTest();
    // The console object outlives its closing, which allows its text to be read here.
    const QString text = VSCU->Console->memoInfo->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("测试成功。"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("测试完成，共测试"))) << text.toStdString();
    EXPECT_EQ(VSCU->Console->windowTitle(), QStringLiteral("测试系统配置"));
    // Deleted by hand so that no later test finds this console with its old text.
    delete VSCU->Console.data();
}

TEST_F(Dialogs, AboutBoxShowsTheVersion) {
    VexaSystemConfig->SetGlobalValue("SYSTEM.CURRENTSOFTWAREVERSION", "3.0");
    VexaSystemConfig->SetCurrentUpadteVersion(12);
    VexaSystemConfig->SetUIAboutTitle("维克萨企业所得税申报客户端");
    TVexaAboutDialog about;
    about.FormShow();
    // The label joins the software version "3.0" and the update number 12 behind a "V".
    EXPECT_EQ(about.lblVersion->text(), QStringLiteral("V3.0.12"));
    // The amount of memory differs from machine to machine, so only the unit is compared.
    EXPECT_TRUE(about.lblMemory->text().endsWith(QStringLiteral(" MB")));
    // The dialog has not been shown, so isVisible would be false in any case; isVisibleTo tells
    // whether the label itself is hidden.
    EXPECT_FALSE(about.lblUpdateInfo->isVisibleTo(&about));
    testsupport::SaveScreen(about, "TVexaAboutDialog");
}

// Picks a picture, confirms, cancels and deletes, following the dialog's file list and the folder
// on disk through each step.
TEST_F(Dialogs, LogoManagerCopiesPicturesByteForByte) {
    const std::filesystem::path picked = root_ / "头像.gif";
    // The content is PNG under a .gif name, so a copy that went through an image decoder and
    // encoder would differ from the source.
    WritePicture(picked, "PNG"); // any bytes: the copy must not re-encode them
    std::filesystem::rename(picked, root_ / "头像.gif");
    WritePicture(root_ / "images/custom/1.png", "PNG");
    TCustomLogoManagerDlg dialog;
    // Only 1.png lies in the custom folder at this point; the other picture is outside it until it
    // is picked and confirmed.
    EXPECT_EQ(dialog.Files().size(), 1u);
    dialog.PickFile((root_ / "头像.gif").string());
    dialog.btnOKClick();
    const std::string chosen = dialog.SelectedLogoFile();
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(std::filesystem::path(chosen).parent_path(), root_ / "images/custom");
    EXPECT_EQ(std::filesystem::path(chosen).extension(), ".gif");
    // Both files are read in binary mode, so the comparison covers every byte.
    std::ifstream a(root_ / "头像.gif", std::ios::binary), b(chosen, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));
    EXPECT_FALSE(dialog.Loaded()) << "listed at the next show";
    dialog.LoadIcons();
    // The picture that was there before and the new copy make two.
    EXPECT_EQ(dialog.Files().size(), 2u);

    dialog.PickFile((root_ / "images/custom/1.png").string());
    dialog.btnCancelClick();
    EXPECT_TRUE(dialog.SelectedLogoFile().empty()) << "Cancel leaves no chosen file";

    // Deleting the pictures one by one leaves an empty list.
    for (int i = 0; i < 2; ++i) {
        // Index 0 is taken both times because the remaining picture moves to the top once the
        // first is deleted. The answer to the question must be queued before the delete call.
        dialog.SelectItem(0);
        boxes.Answer(IDYES);
        dialog.PopMItemDelClick();
    }
    EXPECT_TRUE(dialog.Files().empty());
    EXPECT_EQ(boxes.Shown.back().Text, "确定删除自定义该头像吗！");
    WritePicture(root_ / "images/custom/2.png", "PNG");
    dialog.LoadIcons();
    dialog.SelectItem(0);
    dialog.show();
    testsupport::SaveScreen(dialog, "TCustomLogoManagerDlg");

    // A file name from the settings is a bare name inside images/custom/.
    EXPECT_EQ(CustomImageFile("2.png"), (root_ / "images/custom/2.png").string());
    // A parent path, an absolute path and a bare ".." all give an empty result instead of a path
    // outside the folder.
    EXPECT_EQ(CustomImageFile("../../etc/passwd"), "");
    EXPECT_EQ(CustomImageFile("/etc/passwd"), "");
    EXPECT_EQ(CustomImageFile(".."), "");
}

// Follows one notice window through reuse, clicks on the different kinds of target, and growth
// with its text. Between the clicks the test waits for the window to be gone, so that the next
// notice starts with a new one.
TEST_F(Dialogs, NoticesReuseTheirWindowAndOpenOnlyWebLinks) {
    ShowMessageWindow(nullptr, "您有一张企业所得税季度预缴申报表尚未申报，请于本月15日前完成申报。",
                      -1, "URL", "https://www.example.cn/notice/1", 5000);
    ASSERT_TRUE(singleToast);
    TMessageForm* first = singleToast.data();
    testsupport::SaveScreen(*first, "TMessageForm");
    // The timers are switched by hand instead of waiting out the display time; the next notice
    // then arrives while the second timer runs.
    first->Timer1->stop();
    first->Timer2->start();
    ShowMessageWindow(nullptr, "第二条通知", -1, 9000);
    // The same pointer proves the reuse: the text is replaced, but the 9000 of the second call
    // does not displace the 5000 of the first.
    EXPECT_EQ(singleToast.data(), first) << "a notice arriving meanwhile reuses the window";
    EXPECT_EQ(first->Interval(), 5000) << "and keeps the display time it was made with";
    EXPECT_EQ(first->lblMessage->text(), QStringLiteral("第二条通知"));

    ShowMessageWindow(nullptr, "通知", -1, "URL", "https://www.example.cn/notice/1", 5000);
    singleToast->NoticeClick();
    EXPECT_EQ(opened.Opened, std::vector<std::string>{"web:https://www.example.cn/notice/1"});
    // The pointer clears itself when the window is deleted, so this waits for the real end of the
    // window and not just for its hiding.
    PumpUntil([] { return !singleToast; });

    // The script really exists, so the unchanged count below cannot be explained by a missing
    // file. The temporary stream closes it at the end of the statement.
    std::ofstream(root_ / "run.sh") << "#!/bin/sh\n";
    ShowMessageWindow(nullptr, "通知", -1, "URL", (root_ / "run.sh").string(), 5000);
    singleToast->NoticeClick();
    // The one entry is the web link opened earlier.
    EXPECT_EQ(opened.Opened.size(), 1u) << "a file from a notice is never opened";
    PumpUntil([] { return !singleToast; });

    // A notice that names a module is clicked while nobody is logged in; no message box may come
    // up.
    VexaGlobals->LoggedIn = false;
    ShowMessageWindow(nullptr, "通知", -1, "MODULE", "SYS_ABOUT", 5000);
    singleToast->NoticeClick();
    EXPECT_TRUE(boxes.Shown.empty());
    PumpUntil([] { return !singleToast; });

    // A long text grows the window to fit.
    std::string longText;
    // Forty times eleven characters give a text of 440 characters, far more than the label holds
    // at its usual height.
    for (int i = 0; i < 40; ++i)
        longText += "企业所得税年度纳税申报";
    ShowMessageWindow(nullptr, longText, -1, 5000);
    const int label = singleToast->lblMessage->height();
    // Makes sure that the label has grown at all; otherwise the relation below could hold for a
    // window that kept its size. A label of 200 pixels needs a window of 215.
    ASSERT_GT(label, 135);
    EXPECT_EQ(singleToast->height(), label + 15);
    singleToast->close();
    delete singleToast.data();
}

TEST_F(Dialogs, UserLinkDialogChecksAndEmbedsOnlyWebAddresses) {
    // The categories and the module are stored before the main window refreshes, since the dialog
    // needs the index of an existing category to add its link to.
    Category("SYSTEM", 1, 1, 0);
    Category("LINKS", 2, 2, 0, "SYSTEM");
    Module({"LINKS", "PLACEHOLDER", 7, "", "", "https://www.example.cn"});
    TVexaMainForm window;
    window.RefreshForm(nullptr);
    TAddNewModuleDialog dialog;
    dialog.MainForm = &window;
    dialog.CategoryIndex = VexaModuleHelper->GetCategoryByName("LINKS")->CategoryIndex;
    // An address without a scheme still counts as a web address, so embedding is offered.
    dialog.beURL->setText(QStringLiteral("www.chinatax.example.cn"));
    EXPECT_TRUE(dialog.cbEmbed->isEnabled());
    dialog.cbEmbed->setChecked(true);
    dialog.beURL->setText(QStringLiteral("/usr/bin/libreoffice"));
    // A path to a program not only locks the box but also takes out the tick set before.
    EXPECT_FALSE(dialog.cbEmbed->isEnabled());
    EXPECT_FALSE(dialog.cbEmbed->isChecked());

    // The name is checked before the address, so each of the two messages is provoked with the
    // other field filled.
    dialog.edtName->clear();
    dialog.btnOKClick();
    EXPECT_EQ(boxes.Shown.back().Text, "请输入显示名称");
    dialog.edtName->setText(QStringLiteral("国家税务总局"));
    dialog.beURL->clear();
    dialog.btnOKClick();
    EXPECT_EQ(boxes.Shown.back().Text, "请输入或选择目标地址");

    dialog.beURL->setText(QStringLiteral("https://www.chinatax.example.cn"));
    // Ticked again because the program path above had cleared it.
    dialog.cbEmbed->setChecked(true);
    dialog.btnOKClick();
    TVexaModule* added = nullptr;
    for (const auto& module : VexaModuleHelper->Modules())
        if (module->DisplayName() == "国家税务总局")
            added = module.get();
    ASSERT_NE(added, nullptr);
    // The embedded link gets action type 6, compared both in the loaded module list and in the
    // stored row.
    EXPECT_EQ(added->ActionType, 6);
    EXPECT_EQ(added->ModuleType, 3);
    EXPECT_EQ(
        Sqlite("SELECT URL || '|' || ActionType FROM Module WHERE DisplayName = '国家税务总局'"),
        "https://www.chinatax.example.cn|6");
    dialog.show();
    testsupport::SaveScreen(dialog, "TAddNewModuleDialog");
}

TEST_F(Dialogs, PasswordRecoveryNeedsAnAddressAndNewUsersAreChecked) {
    TFetchPwdDialog fetch;
    fetch.show();
    fetch.btnOKClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "电子邮箱地址不能为空，请填写。");
    EXPECT_EQ(boxes.Shown[0].Caption, "取回密码");
    // Without a reply object no request was made: the empty address stopped the dialog before it
    // reached the network.
    EXPECT_EQ(fetch.Reply(), nullptr) << "nothing was sent";
    // Typed key by key, because setText would bypass the filtering of input. Of "13a8b" only the
    // digits 1, 3 and 8 arrive.
    QTest::keyClicks(fetch.edtmobile, "13a8b");
    EXPECT_EQ(fetch.edtmobile->text(), QStringLiteral("138"));
    testsupport::SaveScreen(fetch, "TFetchPwdDialog");

    TNewUserDialog dialog;
    dialog.show();
    dialog.edtUserName->setText(QStringLiteral("wangwu"));
    dialog.edtPassword1->setText(QStringLiteral("pw1"));
    dialog.edtPassword2->setText(QStringLiteral("pw2"));
    dialog.btnOKClick();
    EXPECT_EQ(boxes.Shown.back().Caption, "设置密码");
    // Focus is only given in an active window, so the check is waived where the platform has not
    // activated the dialog.
    EXPECT_TRUE(dialog.edtPassword1->hasFocus() || !dialog.isActiveWindow());
    // Making the passwords equal is the only correction needed; name and address are added so that
    // the stored row can be compared.
    dialog.edtPassword2->setText(QStringLiteral("pw1"));
    dialog.edtName->setText(QStringLiteral("王五"));
    dialog.edtEmail->setText(QStringLiteral("wangwu@example.cn"));
    dialog.btnOKClick();
    EXPECT_EQ(boxes.Shown.back().Text, "新用户创建成功，现在您可以用该用户登录系统。");
    EXPECT_EQ(Sqlite("SELECT Name FROM \"User\" WHERE UserName = 'wangwu'"), "王五");
    testsupport::SaveScreen(dialog, "TNewUserDialog");
}

// Calls the wizard's checks with a profile built by hand, so no registration is sent, and then
// looks at how the pages and the Next button follow each other.
TEST_F(Dialogs, RegistrationWizardChecksItsInput) {
    TVexaUserRegisterWizrdForm wizard;
    wizard.cmbRegionNsr->addItem(QStringLiteral("北京市"), QStringLiteral("11"));
    // The form RegionEntryText gives an entry: the code "1101" has four characters, one beyond
    // three, hence one "-" before the name.
    wizard.cmbRegionNsr->addItem(QStringLiteral("-东城区"), QStringLiteral("1101"));
    TVexaUserProfile profile;
    profile.password = "secret1";
    profile.name = "赵六";
    profile.email = "zhao@example.cn";
    profile.region = "北京市";
    EXPECT_TRUE(wizard.BaseInfoValid(profile, "secret1"));
    // The mobile number is optional, as the valid profile above has none, but one that is given
    // must have its full length.
    profile.mobile = "1380013800";
    EXPECT_FALSE(wizard.BaseInfoValid(profile, "secret1")) << "ten digits are no mobile number";
    EXPECT_EQ(boxes.Shown.back().Caption, "注册向导");
    // Emptied again so that the missing region is the only thing left to complain about.
    profile.mobile.clear();
    profile.region.clear();
    EXPECT_FALSE(wizard.BaseInfoValid(profile, "secret1"));
    EXPECT_EQ(boxes.Shown.back().Text, "区域不能为空");

    wizard.cbAlready->setChecked(true);
    // setChecked does not emit clicked, so the handler is called directly. It opens the
    // administrator's fields and locks those for a new enterprise.
    wizard.cbAlreadyClick();
    EXPECT_TRUE(wizard.edtAdminYNum->isEnabled());
    EXPECT_FALSE(wizard.edtEName->isEnabled());
    EXPECT_FALSE(wizard.cbReg->isChecked());
    profile.customerCode.clear();
    EXPECT_FALSE(wizard.UserInfoValid(profile, "admin@example.cn"));
    EXPECT_EQ(boxes.Shown.back().Text, "企业服务号码不能为空");

    QTest::keyClicks(wizard.edtMobileNsr, "1x3");
    EXPECT_EQ(wizard.edtMobileNsr->text(), QStringLiteral("13"));
    wizard.memoProtocol->setPlainText(QStringLiteral("维克萨用户注册协议\n第一条 ……"));
    wizard.InitWizard();
    wizard.pagesMain->setCurrentWidget(wizard.sheetUserRegProtocol);
    // The button's caption depends on the page: acceptance on the agreement, completion on the
    // last page.
    EXPECT_EQ(wizard.btnNext->text(), QStringLiteral("我接受"));
    testsupport::SaveScreen(wizard, "TVexaUserRegisterWizrdForm_protocol");
    wizard.SetActivePageIndex(wizard.pagesMain->indexOf(wizard.sheetNsrInfo));
    EXPECT_EQ(wizard.btnNext->text(), QStringLiteral("完成"));
    testsupport::SaveScreen(wizard, "TVexaUserRegisterWizrdForm_info");
}

TEST_F(Dialogs, FloatWindowBorrowsAndGivesBack) {
    QWidget page;
    // The user's links, as the navigation lends them to the float window.
    auto* links = new QListWidget(&page);
    links->addItems({QStringLiteral("企业所得税季度预缴申报"), QStringLiteral("企业所得税年度申报"),
                     QStringLiteral("财务报表报送"), QStringLiteral("国家税务总局网站")});
    // The list is moved into the float window by a change of parent, not copied, so the same
    // pointer is followed through both steps.
    TVexaFloatControlForm::ShowControl(links, 10, 10);
    ASSERT_NE(TVexaFloatControlForm::Instance(), nullptr);
    EXPECT_EQ(links->parentWidget(), TVexaFloatControlForm::Instance());
    testsupport::SaveScreen(*TVexaFloatControlForm::Instance(), "TVexaFloatControlForm");
    TVexaFloatControlForm::HideControl();
    // Back under its old parent, the list is deleted together with the page at the end of the
    // test.
    EXPECT_EQ(links->parentWidget(), &page);
}
