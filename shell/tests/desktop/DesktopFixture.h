// The staged client on a virtual display: a fixture that starts the display (skipping with the
// reason when it cannot), a private installation, and the roads every desktop test takes: the
// login window, logging in as the built-in user, the main window.
#pragma once

#include "testsupport/DesktopSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace vexa::desktoptest {

using namespace vexa::testsupport;

// Titles of the windows the tests wait for (the shipped settings UI.LOGINTITLE, UI.MAINTITLE).
inline const std::string LoginTitle = "维克萨 - 用户登录";
inline const std::string MainTitle = "维克萨企业所得税申报";

class TDesktopTest : public ::testing::Test {
protected:
    // With a system tray when Tray.
    void StartDisplay(bool Tray = false) {
        TVirtualDisplay::TOptions options;
        options.Tray = Tray;
        display_ = std::make_unique<TVirtualDisplay>(options);
        if (!display_->Started())
            GTEST_SKIP() << "no virtual display: " << display_->Problem();
        client_ = std::make_unique<TStagedClient>(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    void TearDown() override {
        if (HasFailure() && client_)
            std::cerr << "client output:\n" << client_->Output() << "\n";
        client_.reset();
        display_.reset();
    }

    TVirtualDisplay& Display() { return *display_; }
    TStagedClient& Client() { return *client_; }

    // Starts the client and waits for its login window.
    TDesktopWindow StartToLogin() {
        // A fresh installation is the regional edition; these tests are about the shell's own
        // login and main windows, which an installation names in its settings.
        EXPECT_TRUE(client_->Execute(
            "UPDATE SystemConfig SET Value = 'vexa_main,vexa_modules' WHERE UserID = 0 AND "
            "Category = 'SYSTEM' AND Name = 'LOADBPLPACKAGES';"
            "UPDATE SystemConfig SET Value = 'TVexaLoginForm' WHERE UserID = 0 AND "
            "Category = 'UI' AND Name = 'LOGINFORMCLASSNAME';"
            "UPDATE SystemConfig SET Value = 'TVexaMainForm' WHERE UserID = 0 AND "
            "Category = 'UI' AND Name = 'MAINFORMCLASSNAME';"
            "DELETE FROM Module WHERE Category LIKE 'KORVAN%';"
            "DELETE FROM Category WHERE Category LIKE 'KORVAN%';"));
        const pid_t pid = client_->Start(*display_);
        auto login = display_->WaitForTitle(LoginTitle, pid);
        EXPECT_TRUE(login) << "no login window; the client printed:\n" << client_->Output();
        return login.value_or(TDesktopWindow{});
    }

    // Starts the installation as shipped and waits for its login window.
    TDesktopWindow StartToRegionalLogin() {
        const pid_t pid = Client().Start(Display());
        auto login = Display().WaitForTitle(LoginTitle, pid);
        EXPECT_TRUE(login) << "no login window; the client printed:\n" << Client().Output();
        return login.value_or(TDesktopWindow{});
    }

    // The regional login: the built-in user with the untouched password box (the default
    // password), by the button "确定" that has the keyboard when the window opens.
    TDesktopWindow LogInRegional(const TDesktopWindow& Login) {
        Display().Activate(Login.Id);
        Display().Key("space");
        const auto main = Display().WaitForTitle(MainTitle, Client().Pid());
        EXPECT_TRUE(main) << "no main window; the client printed:\n" << Client().Output();
        return main.value_or(TDesktopWindow{});
    }

    // Answers the message box of that title with a button's mnemonic ("y", "n"); false when
    // no such box appeared.
    bool Answer(const std::string& Title, const std::string& Mnemonic, pid_t Pid = 0) {
        const auto box = WaitForBox(Title, Pid);
        if (!box)
            return false;
        display_->Activate(box->Id);
        display_->Key("alt+" + Mnemonic);
        return display_->WaitUntilHidden(box->Id);
    }

    // A window whose title is exactly Title (message boxes share words with other windows),
    // other than the window Besides (a message box may have its window's title).
    std::optional<TDesktopWindow> WaitForBox(const std::string& Title, pid_t Pid = 0,
                                             unsigned long Besides = 0) {
        const pid_t owner = Pid == 0 ? client_->Pid() : Pid;
        return display_->WaitForWindow([&](const TDesktopWindow& window) {
            return window.Title == Title && window.Pid == owner && window.Id != Besides;
        });
    }

    // Types the built-in user "sa" with the default password into the login window (focus in
    // the user-name box), answers the registration question with "否" and waits for the main
    // window.
    TDesktopWindow LogInAsSa(const TDesktopWindow& Login, pid_t Pid = 0) {
        const pid_t owner = Pid == 0 ? client_->Pid() : Pid;
        display_->Activate(Login.Id);
        display_->Type("sa");
        display_->Key("Tab");
        display_->Type("123456");
        display_->Key("Return");
        EXPECT_TRUE(Answer("系统登录", "n", owner)) << "the registration question";
        auto main = display_->WaitForTitle(MainTitle, owner);
        EXPECT_TRUE(main) << "no main window; the client printed:\n" << client_->Output();
        return main.value_or(TDesktopWindow{});
    }

    // Opens the menu "系统(&S)", its submenu of mnemonic Submenu ("p" 系统设置, "t" 系统工具) and
    // that submenu's Down-th entry, by the keyboard.
    void OpenSystemMenuEntry(const TDesktopWindow& Main, const std::string& Submenu, int Down) {
        display_->Activate(Main.Id);
        display_->Key("alt+s");
        ASSERT_TRUE(display_->WaitForPopup()) << "the menu 系统(&S)";
        display_->Key(Submenu);
        for (int i = 0; i < Down; ++i)
            display_->Key("Down");
        display_->Key("Return");
    }

    // True once the window is about Width wide (the simple style's 324, the full style's
    // screen width).
    // Clicks the style panel at the left end of the status bar until the window is Width wide.
    // On a busy machine the window may still be moving into its place or growing when a click
    // lands; a user who saw nothing happen clicks again where the window stands now.
    bool ClickStylePanelUntilWidth(unsigned long Window, int Width) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const TDesktopWindow window = display_->Refresh(Window);
            display_->Activate(window.Id);
            display_->Click(window.X + 20, window.Y + window.Height - 10);
            if (WaitForWidth(Window, Width, std::chrono::seconds(10)))
                return true;
        }
        return false;
    }
    bool WaitForWidth(unsigned long Window, int Width,
                      std::chrono::milliseconds Timeout = DesktopTimeout) {
        return display_
            ->WaitForWindow(
                [&](const TDesktopWindow& window) {
                    return window.Id == Window && std::abs(window.Width - Width) < 40;
                },
                Timeout)
            .has_value();
    }

    std::unique_ptr<TVirtualDisplay> display_;
    std::unique_ptr<TStagedClient> client_;
};

} // namespace vexa::desktoptest
