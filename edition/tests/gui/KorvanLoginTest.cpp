// The regional login and main windows: the login as the built-in user with the password box's
// placeholder, what is written and when, the swap of a delivered updater, and the version in
// the main window's status bar.
#include "KorvanFixture.h"

#include "edition/common/formKorvanLogin.h"
#include "edition/common/formKorvanMain.h"
#include "platform/protect/Protect.h"
#include "platform/updatekit/UpdateKey.h"
#include "testsupport/Screens.h"
#include "testsupport/UpdatePackages.h"

#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <sys/stat.h>

using namespace vexa;
using namespace vexa::korvantest;
using vexa::shelltest::PumpUntil;
namespace fs = std::filesystem;

namespace {

// Focus moves as the user's clicks move it (the window active, so that the boxes are told).
void Focus(QWidget* Widget) {
    QApplication::setActiveWindow(Widget->window());
    // Qt gives the focus only within the active window, so activation comes first; otherwise the
    // boxes would get no focus events.
    Widget->setFocus(Qt::MouseFocusReason);
}

// A click on a button takes the focus there first.
void Click(QPushButton* Button) {
    // QPushButton::click does not move the focus by itself. Without this step the password box
    // would not learn that it was left.
    Focus(Button);
    Button->click();
}

// Commits the text as an input method would, so the box treats it as user input; setText would not
// emit textEdited. A commit replaces only selected text, so tests that type over the placeholder
// rely on the focus step having cleared or selected it.
void Type(QLineEdit* Edit, const QString& Text) {
    Focus(Edit);
    QInputMethodEvent event;
    event.setCommitString(Text);
    QApplication::sendEvent(Edit, &event);
}

class KorvanLogin : public KorvanFixture {
protected:
    void TearDown() override {
        // The windows go in the reverse order of their creation, and both before the base fixture
        // takes down what they were running on.
        login_.reset();
        main_.reset();
        KorvanFixture::TearDown();
    }
    // Makes the main window first and the login second, and sets the global pointers to them.
    // Neither is shown here, so a test can still prepare files or settings, and must do so before
    // show when the showing acts on them.
    TKorvanLoginForm& Windows() {
        main_ = std::make_unique<TKorvanMainForm>();
        VexaMainForm = main_.get();
        login_ = std::make_unique<TKorvanLoginForm>();
        VexaLoginForm = login_.get();
        return *login_;
    }
    // A delivered updater in bin/, signed with the installation's key, that leaves a mark and
    // ends; returns the mark's path.
    fs::path DeliverSignedUpdater() {
        const fs::path bin = root_ / "bin";
        {
            // The inner block closes the stream, so the key is written out before a form reads the
            // file.
            std::ofstream keys(bin / "deployment.ini");
            keys << "[Keys]\nUpdatePublicKey=" << test::TestPublicKeyText() << "\n";
        }
        const fs::path mark = root_ / "started";
        // The script writes the path it was started by into the mark, which proves both that it
        // ran and from where.
        test::WriteBytes((bin / DeliveredUpdaterName).string(),
                         "#!/bin/sh\necho \"$0\" > '" + mark.string() + "'\n");
        // Signing comes after writing, because SignPackage is given the path of the finished file.
        test::WriteBytes(
            (bin / "vexa_updater2.sig").string(),
            test::SignPackage((bin / DeliveredUpdaterName).string(), DeliveredUpdaterName));
        return mark;
    }
    // The settings rows of LOGIN.<Name> of every user, as the sqlite3 tool reads them.
    std::string LoginRows(const std::string& Name) const {
        // Joins the values of the users with a bar, so two rows that both hold wang read as
        // wang|wang. One comparison thus covers the global row and the second user's row.
        return Sqlite("SELECT group_concat(Value, '|') FROM SystemConfig WHERE Category = 'LOGIN' "
                      "AND Name = '" +
                      Name + "'");
    }
    std::unique_ptr<TKorvanMainForm> main_;
    std::unique_ptr<TKorvanLoginForm> login_;
};

TEST_F(KorvanLogin, TheUntouchedBoxLogsInAsSaWithTheDefaultPassword) {
    TKorvanLoginForm& login = Windows();
    login.show();
    // The focus arrives through the event loop, so it is waited for. With the button focused, the
    // password box is untouched and still shows its placeholder.
    ASSERT_TRUE(PumpUntil([&] { return login.btn1->hasFocus(); }));
    testsupport::SaveScreen(login, "TKorvanLoginForm");
    EXPECT_EQ(login.edtPassword->text(), QString::fromUtf8(TKorvanLoginForm::PasswordPlaceholder));
    EXPECT_EQ(login.edtPassword->echoMode(), QLineEdit::Normal) << "the placeholder is readable";
    EXPECT_FALSE(login.edtUserName->isEnabled());
    EXPECT_FALSE(login.imgLogin->isVisible()) << "so that Enter does not log in";

    Click(login.btn1);
    EXPECT_TRUE(login.LoggedIn());
    EXPECT_TRUE(boxes.Shown.empty()) << "no registration question: the login is offline";
    EXPECT_TRUE(VexaMainForm->isVisible());
}

TEST_F(KorvanLogin, ThePasswordBoxKeepsItsPlaceholderForTheDefault) {
    TKorvanLoginForm& login = Windows();
    login.show();
    // Typed and deleted again: the placeholder comes back when the box is left.
    Type(login.edtPassword, QStringLiteral("654321"));
    EXPECT_EQ(login.edtPassword->echoMode(), QLineEdit::Password) << "masked once typed";
    // Emptying the box is not enough to bring the placeholder back; it is the loss of focus on the
    // next line that does it.
    login.edtPassword->clear();
    Focus(login.btn1);
    EXPECT_EQ(login.edtPassword->text(), QString::fromUtf8(TKorvanLoginForm::PasswordPlaceholder));
    // LoginPassword translates the placeholder, so the text in the box and the password used for
    // login differ here.
    EXPECT_EQ(login.LoginPassword(), "123456");
    // A typed password that equals the placeholder is the default as well.
    Type(login.edtPassword, QString::fromUtf8(TKorvanLoginForm::PasswordPlaceholder));
    EXPECT_EQ(login.LoginPassword(), "123456");
    Focus(login.btn1);
    Type(login.edtPassword, QStringLiteral("654321"));
    EXPECT_EQ(login.LoginPassword(), "654321");
}

TEST_F(KorvanLogin, AfterLogoutTheUntouchedBoxLogsInAgain) {
    TKorvanLoginForm& login = Windows();
    login.show();
    Type(login.edtPassword, QStringLiteral("123456")); // the default, typed
    Click(login.btn1);
    ASSERT_TRUE(login.LoggedIn());
    // The same login window comes back after logout, so anything left in its password box from the
    // first login would still be there.
    main_->actLogoutExecute();
    ASSERT_TRUE(login.isVisible());
    EXPECT_FALSE(login.LoggedIn());
    EXPECT_EQ(login.edtPassword->text(), QString::fromUtf8(TKorvanLoginForm::PasswordPlaceholder))
        << "the typed password is gone and the box stands for the default again";
    EXPECT_EQ(login.edtPassword->echoMode(), QLineEdit::Normal);
    Click(login.btn1);
    EXPECT_TRUE(login.LoggedIn());
    EXPECT_TRUE(VexaMainForm->isVisible());
}

TEST_F(KorvanLogin, NothingIsWrittenBeforeASuccessfulLoginAndNoPasswordInTheClear) {
    User("1000123", "secret"); // a second user with settings rows of its own
    // Recognisable values in the second user's rows: any write by the failed login would replace
    // wang or kept.
    Sql("INSERT INTO SystemConfig (UserID, Category, Name, Value) VALUES (2, 'LOGIN', "
        "'LOGINNAME', 'wang'), (2, 'LOGIN', 'LOGINPASSWORD', 'kept')");
    // Gives the global row a name other than sa as well, so that an early write would show in
    // either row.
    Sql("UPDATE SystemConfig SET Value = 'wang' WHERE UserID = 0 AND Category = 'LOGIN' AND "
        "Name = 'LOGINNAME'");
    TKorvanLoginForm& login = Windows();
    login.show();
    Type(login.edtPassword, QStringLiteral("wrong"));
    Click(login.btn1);
    EXPECT_FALSE(login.LoggedIn());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "登录失败，请确认用户名和密码正确无误。");
    EXPECT_EQ(LoginRows("LOGINNAME"), "wang|wang") << "a failed login writes nothing";
    EXPECT_EQ(LoginRows("LOGINPASSWORD"), "|kept");

    Type(login.edtPassword, QStringLiteral("123456"));
    Click(login.btn1);
    ASSERT_TRUE(login.LoggedIn());
    // The successful login sets the name in both rows, the second user's included, hence sa twice.
    EXPECT_EQ(LoginRows("LOGINNAME"), "sa|sa");
    const std::string stored = LoginRows("LOGINPASSWORD");
    EXPECT_EQ(stored.find("123456"), std::string::npos) << stored;
    // Takes the part before the first bar, which is the global row. Without a bar, find gives npos
    // and substr keeps the whole text.
    const std::string global = stored.substr(0, stored.find('|'));
    ASSERT_TRUE(protect::IsProtectedText(global)) << global;
    // The text is opened with the full name of the setting, and must give back exactly what was
    // typed.
    EXPECT_EQ(protect::UnprotectText(global, "LOGIN.LOGINPASSWORD"), "123456");
}

TEST_F(KorvanLogin, CancelRunsTheExitCommand) {
    TKorvanLoginForm& login = Windows();
    login.show();
    // The fixture counts the end of the application instead of ending it, so the test can look at
    // the count afterwards.
    Click(login.btn2);
    EXPECT_EQ(terminations_, 1) << "before login the exit asks nothing";
}

// ---- the updater swap ----

class UpdaterSwap : public ::testing::Test {
protected:
    void SetUp() override {
        // Process number and test name together keep parallel runs out of each other's folders.
        bin_ = fs::temp_directory_path() /
               ("vexa-swap-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an aborted run with the same process number might have left behind.
        fs::remove_all(bin_);
        fs::create_directories(bin_);
        // The public half of the test signing key, so that packages signed by the test helper pass
        // the check in the swap.
        key_ = updatekit::PublicKeyOf(test::TestSigningKey());
    }
    void TearDown() override { fs::remove_all(bin_); }

    std::string Path(const char* Name) const { return (bin_ / Name).string(); }
    // Puts the updater and its signature in place, signing after the content is written. Another
    // SignedName gives a signature over the same bytes that was made for a different file name.
    void Deliver(const std::string& Content, const std::string& SignedName = DeliveredUpdaterName) {
        test::WriteBytes(Path(DeliveredUpdaterName), Content);
        test::WriteBytes(Path(DeliveredUpdaterName) + ".sig",
                         test::SignPackage(Path(DeliveredUpdaterName), SignedName));
    }
    // Runs the swap with a start function that launches nothing: it records the program path and
    // reports the result the test asks for. That makes a failed start as easy to test as a good
    // one.
    TUpdaterSwap Swap(bool StartSucceeds = true) {
        return SwapDeliveredUpdater(bin_.string() + "/", key_, [&](const std::string& Program) {
            started_.push_back(Program);
            return StartSucceeds;
        });
    }
    bool Exists(const char* Name) const { return fs::exists(bin_ / Name); }

    fs::path bin_;
    updatekit::TEd25519PublicKey key_{};
    std::vector<std::string> started_;
};

TEST_F(UpdaterSwap, TheSignedDeliveredUpdaterTakesThePlaceOfTheCurrentOne) {
    struct TCase {
        const char* Name;
        bool Current;
        bool StaleBackup;
    };
    for (const TCase& c : {TCase{"new and current", true, false}, TCase{"new only", false, false},
                           TCase{"a backup left from before", true, true}}) {
        SCOPED_TRACE(c.Name);
        // Each case needs an empty folder and an empty start list, or files and starts of the case
        // before would count in this one.
        fs::remove_all(bin_);
        fs::create_directories(bin_);
        started_.clear();
        if (c.Current) {
            // Mode 0750 differs from the 0755 expected when there is no current updater, so a mode
            // taken over from the old file can be told from the default.
            test::WriteBytes(Path(UpdaterProgramName), "old updater");
            ::chmod(Path(UpdaterProgramName).c_str(), 0750);
        }
        if (c.StaleBackup)
            test::WriteBytes(Path(UpdaterBackupName), "older updater");
        Deliver("new updater");
        EXPECT_EQ(Swap(), TUpdaterSwap::Started);
        EXPECT_EQ(started_, std::vector<std::string>{Path(UpdaterProgramName)})
            << "started by its absolute path";
        EXPECT_EQ(test::ReadBytes(Path(UpdaterProgramName)), "new updater");
        struct stat info {};
        ASSERT_EQ(::stat(Path(UpdaterProgramName).c_str(), &info), 0);
        // The mask drops the file type bits: a regular file with st_mode 0100750 gives 0750.
        EXPECT_EQ(info.st_mode & 0777, c.Current ? 0750u : 0755u) << "it starts as the old one did";
        EXPECT_FALSE(Exists(DeliveredUpdaterName));
        EXPECT_FALSE(Exists("vexa_updater2.sig"));
        EXPECT_FALSE(Exists(UpdaterBackupName));
    }
}

TEST_F(UpdaterSwap, AnUnsignedOrForeignUpdaterChangesNothing) {
    test::WriteBytes(Path(UpdaterProgramName), "old updater");
    // Content and key are right and only the name is wrong, so this refusal comes from the name
    // alone.
    Deliver("new updater", "vexa_updater"); // signed under another name
    EXPECT_EQ(Swap(), TUpdaterSwap::Refused);
    Deliver("new updater");
    // The signature from the line before stays, but it belongs to the earlier bytes.
    test::WriteBytes(Path(DeliveredUpdaterName), "new updater, changed after signing");
    EXPECT_EQ(Swap(), TUpdaterSwap::Refused);
    fs::remove(Path(DeliveredUpdaterName) + ".sig");
    EXPECT_EQ(Swap(), TUpdaterSwap::Refused) << "no signature at all";
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(test::ReadBytes(Path(UpdaterProgramName)), "old updater");
    // A refusal leaves the delivered file where it is, as well as the current updater.
    EXPECT_TRUE(Exists(DeliveredUpdaterName));

    fs::remove(Path(DeliveredUpdaterName));
    // With no delivered file there is nothing to judge, so the result is None and not Refused.
    EXPECT_EQ(Swap(), TUpdaterSwap::None);
}

TEST_F(UpdaterSwap, AnUpdaterThatDoesNotStartPutsThePreviousOneBack) {
    test::WriteBytes(Path(UpdaterProgramName), "old updater");
    Deliver("new updater");
    // The start is reported as failed after the files were exchanged, so the swap has to undo the
    // exchange.
    EXPECT_EQ(Swap(false), TUpdaterSwap::Failed);
    EXPECT_EQ(test::ReadBytes(Path(UpdaterProgramName)), "old updater");
    EXPECT_EQ(test::ReadBytes(Path(DeliveredUpdaterName)), "new updater") << "tried again later";
    EXPECT_FALSE(Exists(UpdaterBackupName));
    // Succeeds without a new Deliver, which shows that the signature survived the rollback along
    // with the updater.
    EXPECT_EQ(Swap(), TUpdaterSwap::Started) << "the next showing";
}

TEST_F(KorvanLogin, ShowingTheWindowStartsADeliveredUpdaterAndEndsTheClient) {
    const fs::path bin = root_ / "bin";
    const fs::path mark = DeliverSignedUpdater();
    TKorvanLoginForm& login = Windows();
    login.show();
    ASSERT_TRUE(PumpUntil([&] { return terminations_ == 1; }));
    // The script is a process of its own and may still be running when the end is counted. The
    // shell creates the mark before echo fills it, so existence alone could give an empty file;
    // the size is waited for too.
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(mark) && fs::file_size(mark) > 0; }));
    // The line break is the one echo adds after the path.
    EXPECT_EQ(test::ReadBytes(mark.string()), (bin / UpdaterProgramName).string() + "\n");
    EXPECT_FALSE(fs::exists(bin / DeliveredUpdaterName));
}

TEST_F(KorvanLogin, TheEarlierLoginLeavesADeliveredUpdaterAndInvitesNoScan) {
    // Set before the windows are made, so they are built and shown under the earlier edition. The
    // destructor switches back even if an assertion ends the test.
    TUsingEdition earlier(EarlierEdition);
    const fs::path mark = DeliverSignedUpdater();
    fs::create_directories(root_ / "images" / "login");
    // With a picture in place, the hidden label and image below cannot be explained by a missing
    // file.
    QImage code(140, 140, QImage::Format_RGB32);
    code.fill(Qt::black);
    ASSERT_TRUE(code.save(QString::fromStdString((root_ / "images/login/qrcode.png").string())));
    TKorvanLoginForm& login = Windows();
    login.show();
    // Nothing is expected to happen, so there is no condition to wait for; a few rounds give
    // posted events the chance to run.
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents(); // where the later build's swap would run
    EXPECT_EQ(terminations_, 0);
    EXPECT_TRUE(fs::exists(root_ / "bin" / DeliveredUpdaterName));
    EXPECT_FALSE(fs::exists(mark));
    // isVisibleTo asks about the widget relative to the login window, so the answer does not
    // depend on whether that window is on the screen.
    EXPECT_FALSE(login.Label1->isVisibleTo(&login));
    EXPECT_FALSE(login.cxImage1->isVisibleTo(&login));
    testsupport::SaveScreen(login, "TKorvanLoginForm_earlier");
}

// ---- the main window ----

TEST_F(KorvanLogin, TheMainWindowShowsTheVersionAndTheSupportPanelWhenCollapsed) {
    VexaSystemConfig->SetGlobalValue("SYSTEM.CURRENTSOFTWAREVERSION", "3.2");
    // Written straight to the database, past VexaSystemConfig. The 15 can reach the status bar
    // only if the value is read again, giving V, 3.2 and 15 joined by a dot.
    Sql("UPDATE SystemConfig SET Value = '15' WHERE Category = 'SYSTEM' AND "
        "Name = 'CURRENTUPDATEVERSION'");
    TKorvanLoginForm& login = Windows();
    Click(login.btn1);
    ASSERT_TRUE(login.LoggedIn());
    TKorvanMainForm& main = *main_;
    EXPECT_EQ(main.StatusPanels[3]->text(), QStringLiteral("V3.2.15")) << "read afresh";
    main.DoOnHideMainCategory(true);
    EXPECT_TRUE(main.StatusPanels[0]->isVisible());
    main.DoOnHideMainCategory(false);
    EXPECT_FALSE(main.StatusPanels[0]->isVisible());
    main.ChangeMainFormStyle(false);
    testsupport::SaveScreen(main, "TKorvanMainForm");
}

TEST_F(KorvanLogin, TheEarlierMainWindowShowsTheUpdateVersionTheSettingsLoaded) {
    TUsingEdition earlier(EarlierEdition);
    VexaSystemConfig->SetGlobalValue("SYSTEM.CURRENTSOFTWAREVERSION", "3.2");
    // Taken before the database changes; this is the number the earlier edition must still show.
    const auto loaded = VexaSystemConfig->CurrentUpadteVersion();
    // If the loaded value were 15 already, the test could not tell a loaded value from a fresh
    // one.
    ASSERT_NE(loaded, 15);
    Sql("UPDATE SystemConfig SET Value = '15' WHERE Category = 'SYSTEM' AND "
        "Name = 'CURRENTUPDATEVERSION'");
    TKorvanLoginForm& login = Windows();
    Click(login.btn1);
    ASSERT_TRUE(login.LoggedIn());
    EXPECT_EQ(main_->StatusPanels[3]->text().toStdString(), "V3.2." + std::to_string(loaded));
}

TEST_F(KorvanLogin, WithoutASoftwareVersionTheStatusBarShowsTheProgramsVersion) {
    VexaSystemConfig->SetGlobalValue("SYSTEM.CURRENTSOFTWAREVERSION", "");
    // VexaGlobals outlives this test's change, so the old version is kept here and put back on the
    // last line.
    const std::string programVersion = VexaGlobals->MainProgramVersion;
    VexaGlobals->MainProgramVersion = "3.2.7.1";
    Sql("UPDATE SystemConfig SET Value = '4' WHERE Category = 'SYSTEM' AND "
        "Name = 'CURRENTUPDATEVERSION'");
    TKorvanLoginForm& login = Windows();
    Click(login.btn1);
    ASSERT_TRUE(login.LoggedIn());
    EXPECT_EQ(main_->StatusPanels[3]->text(), QStringLiteral("V3.2.7.4"));
    VexaGlobals->MainProgramVersion = programVersion;
}

} // namespace
