// The service console and the service-password prompt, driven as the form editor drives them:
// statuses written once, busy states that refuse every way of closing unless the step can be
// cancelled, and the prompt's answers.
#include "core/service/unitVSCU.h"
#include "core/windows/formVexaCustom.h"
#include "testsupport/Screens.h"
#include "testsupport/WhenModal.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vexa;
using testsupport::SaveScreen;
using testsupport::WhenModal;

namespace {

// Types Chinese or Latin text into a line edit as an input method commits it.
void Type(QLineEdit* edit, const QString& text) {
    // The committed text goes in at the cursor and replaces only a selection, so whatever the edit
    // already holds stays. A caller that wants a fresh value clears the edit first.
    edit->setFocus();
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
}

// Splits the console's text at its newlines so that tests can compare whole lines. An empty text
// gives no lines at all, not one empty line, while a text ending in a newline gives an empty last
// entry: "a\n" becomes "a" and "".
std::vector<std::string> Lines(const TVSCUConsoleForm& console) {
    std::vector<std::string> lines;
    const std::string info = console.Info();
    std::size_t from = 0;
    while (!info.empty() && from <= info.size()) {
        // The last line has no newline after it: find then gives npos and min cuts it to the end
        // of the text. from becomes size + 1, which ends the loop.
        const std::size_t end = std::min(info.find('\n', from), info.size());
        lines.push_back(info.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

} // namespace

TEST(ServiceConsoleTest, EachStatusWritesItsLineOnceAndSetsBusyBarAndClose) {
    TVSCUConsoleForm console;
    EXPECT_EQ(console.Status(), vsInit);
    EXPECT_FALSE(console.btnClose->isEnabled());
    // The console is not shown in this test, so isVisible would be false in every state.
    // isVisibleTo tells whether the bar would appear if the console did.
    EXPECT_FALSE(console.gifLoader->isVisibleTo(&console));
    // A line is written when the status changes, and a new console is already at vsInit.
    console.SetStatus(vsInit);
    EXPECT_TRUE(Lines(console).empty()) << "vsInit on a new console writes nothing";

    // What one status must leave behind: its line, whether the busy bar is on, and whether Close
    // can be pressed.
    struct TStep {
        TVexaServiceStatus status;
        const char* line;
        bool busyBar;
        bool closeEnabled;
    };
    // The order matters for the last entry. vsInit writes its line here because the console comes
    // from another status, and it turns on the bar that vsSubmitFailure had hidden, while Close
    // stays enabled. A new console has both off.
    const TStep steps[] = {
        {vsSending, "发送请求...", true, false},
        {vsReceiving, "请求处理完毕。接受结果信息...", true, false},
        {vsSuccess, "请求已成功处理。", false, true},
        {vsFailure, "请求处理失败。", false, true},
        {vsPrechecking, "正在进行申报检查...", true, false},
        {vsCheckFailure, "申报检查不通过！", false, true},
        {vsCheckSubmitRting, "正在进行申报结果检查...", true, false},
        {vsCheckSubmitFailure, "申报结果检查失败！", false, true},
        {vsSubmitSuccess, "本次申报成功！", false, true},
        {vsSubmitFailure, "本次申报失败！", false, true},
        {vsInit, "服务初始化成功。", true, true},
    };
    std::vector<std::string> want;
    // One console takes all the steps, so want grows with it: after the third step it holds three
    // lines. Setting each status twice shows that the repeat adds nothing.
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.line);
        console.SetStatus(step.status);
        console.SetStatus(step.status);
        want.push_back(step.line);
        EXPECT_EQ(Lines(console), want) << "each line once";
        EXPECT_EQ(console.Status(), step.status);
        EXPECT_EQ(console.gifLoader->isVisibleTo(&console), step.busyBar);
        EXPECT_EQ(console.btnClose->isEnabled(), step.closeEnabled);
    }
}

// Runs one console through three modal rounds: busy, where only HideConsole ends the round; after
// success, where the button closes it; and after a failed check, where Esc does.
TEST(ServiceConsoleTest, BusyStatesRefuseCloseBoxEscAndButtonHideConsoleEndsTheRun) {
    TVexaServiceCommonUI vscu;
    vscu.CreateConsole(nullptr, true);
    ASSERT_FALSE(vscu.Console.isNull());
    vscu.ConsoleAddInfo("申报检查服务已就绪。");
    vscu.SetStatus(vsSending);
    vscu.SetStatus(vsPrechecking);
    // The handler has to be in place before ShowConsole, which returns only when the modal round
    // is over. The handler runs inside that round.
    WhenModal([&vscu](QWidget* modal) {
        EXPECT_EQ(modal, vscu.Console.data());
        modal->close();
        QTest::keyClick(modal, Qt::Key_Escape);
        // Qt ignores click() on a disabled button, so the slot is also called directly to show
        // that it refuses by itself while the console is busy.
        vscu.Console->btnCloseClick();
        vscu.Console->btnClose->click();
        EXPECT_TRUE(modal->isVisible()) << "busy: nothing closes the console";
        SaveScreen(*modal, QStringLiteral("TVSCUConsoleForm"));
        // HideConsole ends the round even though the status is still busy. The status set after it
        // still reaches the hidden console, as the checks below ShowConsole confirm.
        vscu.HideConsole();
        vscu.SetStatus(vsSuccess);
    });
    vscu.ShowConsole();
    EXPECT_FALSE(vscu.Console->isVisible());
    EXPECT_EQ(vscu.GetStatus(), vsSuccess);
    // The added text and the status lines share one list in the order they came. No vsInit line
    // leads it, because the console started in that status.
    EXPECT_EQ(Lines(*vscu.Console),
              (std::vector<std::string>{"申报检查服务已就绪。", "发送请求...",
                                        "正在进行申报检查...", "请求已成功处理。"}));

    // The same console is shown again. vsSuccess is not a busy status, so the button works now and
    // gives mrOk, where Esc further down gives mrCancel.
    WhenModal([&vscu](QWidget*) {
        EXPECT_TRUE(vscu.Console->btnClose->isEnabled());
        vscu.Console->btnClose->click();
    });
    vscu.ShowConsole();
    EXPECT_EQ(vscu.Console->ModalResult(), mrOk);

    vscu.SetStatus(vsCheckFailure);
    WhenModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    vscu.ShowConsole();
    EXPECT_EQ(vscu.Console->ModalResult(), mrCancel) << "not busy: Esc closes";
}

// With no CreateConsole call, each operation must return quietly. ShowConsole must not wait
// either: no handler is set up here that could end a modal round.
TEST(ServiceConsoleTest, WithoutAConsoleTheOperationsDoNothing) {
    TVexaServiceCommonUI vscu;
    vscu.ConsoleAddInfo("无控制台");
    vscu.ConsoleClearInfo();
    vscu.ConsoleShowProgress();
    vscu.ConsoleHideProgress();
    vscu.SetStatus(vsSending);
    vscu.ShowConsole();
    vscu.HideConsole();
    // The status lives with the console: vsSending had nowhere to go, so vsInit is still reported.
    EXPECT_EQ(vscu.GetStatus(), vsInit);
    EXPECT_TRUE(vscu.Console.isNull());
}

TEST(ServiceConsoleTest, CreateConsoleKeepsOneConsoleAndClearsOnlyWhenAsked) {
    TVexaServiceCommonUI vscu;
    TVexaCustomForm owner;
    vscu.CreateConsole(&owner, false);
    TVSCUConsoleForm* console = vscu.Console;
    EXPECT_EQ(console->parent(), &owner);
    // The owner is the parent, yet the console must remain a window of its own and not be embedded
    // in the owner.
    EXPECT_TRUE(console->isWindow());
    vscu.ConsoleAddInfo("第一行");
    // A second call with another owner and no clearing keeps both the console and its text.
    vscu.CreateConsole(nullptr, false);
    EXPECT_EQ(vscu.Console.data(), console);
    EXPECT_EQ(Lines(*console), std::vector<std::string>{"第一行"});
    // These two calls switch the bar alone, with no status change in between.
    vscu.ConsoleShowProgress();
    EXPECT_TRUE(console->gifLoader->isVisibleTo(console));
    vscu.ConsoleHideProgress();
    EXPECT_FALSE(console->gifLoader->isVisibleTo(console));
    // Only the second argument makes the difference: true empties the console that the earlier
    // call with false left as it was.
    vscu.CreateConsole(nullptr, true);
    EXPECT_TRUE(Lines(*console).empty());
}

TEST(ServicePasswordTest, OkCancelCloseBoxAndBlankInput) {
    TVexaServiceCommonUI vscu;
    struct TCase {
        const char* name;
        QString typed;
        const char* finish; // "ok", "cancel", "close"
        std::string want;
    };
    // OK returns the text exactly as typed, including the blanks around " pw ". Cancel and the
    // close box both return an empty string, whatever was typed.
    const TCase cases[] = {
        {"ok", QStringLiteral("服务密码123"), "ok", "服务密码123"},
        {"cancel", QStringLiteral("secret"), "cancel", ""},
        {"close box", QStringLiteral("secret"), "close", ""},
        {"padded", QStringLiteral(" pw "), "ok", " pw "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing c by reference is fine because the handler runs inside PromptForPassword,
        // before the loop moves on.
        WhenModal([&c](QWidget* modal) {
            auto* dialog = qobject_cast<TVSCUGetPasswordDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // The cases run one after another, so from the second on this checks that the text
            // typed in the case before is gone.
            EXPECT_TRUE(dialog->edtPassword->text().isEmpty())
                << "the previous password is never offered again";
            EXPECT_EQ(dialog->edtPassword->echoMode(), QLineEdit::Password);
            Type(dialog->edtPassword, c.typed);
            if (std::string(c.finish) == "ok")
                dialog->btnOK->click();
            else if (std::string(c.finish) == "cancel")
                dialog->btnCancel->click();
            else
                dialog->close();
        });
        EXPECT_EQ(vscu.PromptForPassword(nullptr), c.want);
    }

    // The first OK meets an empty edit, the second one three blanks. Neither may end the dialog.
    WhenModal([](QWidget* modal) {
        auto* dialog = static_cast<TVSCUGetPasswordDialog*>(modal);
        dialog->btnOK->click();
        Type(dialog->edtPassword, QStringLiteral("   "));
        dialog->btnOK->click();
        EXPECT_TRUE(dialog->isVisible()) << "OK with a blank input keeps the dialog open";
        // Without clearing, the new text would join the three blanks, because Type only inserts.
        dialog->edtPassword->clear();
        Type(dialog->edtPassword, QStringLiteral("纳税密码"));
        SaveScreen(*dialog, QStringLiteral("TVSCUGetPasswordDialog"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // Esc drops the typed text: the answer is empty, and so is the Password kept in the dialog.
    EXPECT_EQ(vscu.PromptForPassword(nullptr), "");
    EXPECT_TRUE(VSCUGetPasswordDialog->Password.empty());
}

TEST(ServiceConsoleTest, ACancellableStepIsCancelledByEveryWayOfClosing) {
    TVexaServiceCommonUI vscu;
    vscu.CreateConsole(nullptr, true);
    int cancels = 0;
    // Puts the console into a busy step that can be cancelled. The handler counts its calls and
    // moves on to vsCheckSubmitFailure, a status that is not busy. It holds references to vscu and
    // cancels, so both must outlive it.
    const auto arm = [&] {
        vscu.SetStatus(vsSending);
        vscu.SetStatus(vsCheckSubmitRting);
        vscu.SetCancelHandler([&] {
            ++cancels;
            vscu.SetStatus(vsCheckSubmitFailure);
        });
    };
    struct TWay {
        const char* name;
        std::function<void(QWidget*)> close;
    };
    const TWay ways[] = {
        {"the button", [&vscu](QWidget*) { vscu.Console->btnClose->click(); }},
        {"Esc", [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); }},
        {"the close box", [](QWidget* modal) { modal->close(); }},
    };
    // Each way needs its own arm(), since the cancel before it left the console in a finished
    // status with the button back to its usual text.
    for (const TWay& way : ways) {
        SCOPED_TRACE(way.name);
        arm();
        // The status is a busy one, so it is the handler that enables the button and changes its
        // text.
        EXPECT_TRUE(vscu.Console->btnClose->isEnabled());
        EXPECT_EQ(vscu.Console->btnClose->text(), QStringLiteral("取消"));
        WhenModal(way.close);
        vscu.ShowConsole();
        EXPECT_FALSE(vscu.Console->isVisible());
        // Even the button gives mrCancel here, though it gives mrOk when it closes a finished
        // console.
        EXPECT_EQ(vscu.Console->ModalResult(), mrCancel);
        EXPECT_EQ(vscu.GetStatus(), vsCheckSubmitFailure);
        EXPECT_EQ(vscu.Console->btnClose->text(), QStringLiteral("关闭"));
    }
    // Three ways with one call each: closing the window after a cancel must not run the handler a
    // second time.
    EXPECT_EQ(cancels, 3);

    // Without the handler the busy console is again closed by nothing.
    arm();
    // An empty function withdraws the handler, and the button is disabled with its usual text
    // again.
    vscu.SetCancelHandler({});
    EXPECT_FALSE(vscu.Console->btnClose->isEnabled());
    EXPECT_EQ(vscu.Console->btnClose->text(), QStringLiteral("关闭"));
    WhenModal([&vscu](QWidget* modal) {
        QTest::keyClick(modal, Qt::Key_Escape);
        EXPECT_TRUE(modal->isVisible());
        // Esc was refused, so without this call ShowConsole would not return.
        vscu.HideConsole();
    });
    vscu.ShowConsole();
    // Still 3: neither the refused Esc nor HideConsole counts as a cancel.
    EXPECT_EQ(cancels, 3);
}
