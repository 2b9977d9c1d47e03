// One accountant's day through the real client: the staged installation started as a separate
// process on a virtual display and driven through its windows by key and mouse events only,
// checking what the windows show and what lands on disk. Every step leaves a screenshot in
// build/screens/journey/NN-<step>.png and its wall time in the log (and in times.txt beside
// the screenshots).
//
// Steps that wait for windows the installation does not offer yet:
//  2-9  accounts, forms, filling, validation, save and reopen, export, submission, backup: the
//       installation loads no workspace (its modules come with the regional edition's rows).
#include "DesktopFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>

namespace vexa::desktoptest {
namespace {

const std::string JourneyFolder = "journey";

class JourneyTest : public TDesktopTest {
protected:
    // Runs one step: its body, then its screenshot NN-<Name>.png; its wall time goes into the
    // log. False when the step failed (the journey cannot go on from there).
    bool Step(int Number, const std::string& Name, const std::function<void()>& Body) {
        std::ostringstream label;
        label << std::setw(2) << std::setfill('0') << Number << "-" << Name;
        const auto start = std::chrono::steady_clock::now();
        Body();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        Display().Screenshot(label.str(), JourneyFolder);
        Record(label.str(), took, HasFailure());
        return !HasFailure();
    }

    // Logs in again after a logout: the login window keeps the user name and has the keyboard
    // in the empty password box. The registration question is answered when it comes (the
    // offline choice is remembered since the first login). The main window.
    TDesktopWindow LogInAgain(const TDesktopWindow& Login) {
        Display().Activate(Login.Id);
        Display().Type("123456");
        Display().Key("Return");
        const auto next = Display().WaitForWindow([&](const TDesktopWindow& window) {
            return window.Pid == Client().Pid() &&
                   (window.Title == "系统登录" || window.Title == MainTitle);
        });
        EXPECT_TRUE(next) << "neither the main window nor the registration question";
        if (next && next->Title == "系统登录")
            EXPECT_TRUE(Answer("系统登录", "n"));
        const auto main = Display().WaitForTitle(MainTitle, Client().Pid());
        EXPECT_TRUE(main) << "no main window";
        return main.value_or(TDesktopWindow{});
    }

    void TearDown() override {
        PrintTimes();
        TDesktopTest::TearDown();
    }

private:
    struct TStepTime {
        std::string Label;
        std::chrono::milliseconds Took;
        bool Failed;
    };

    void Record(const std::string& Label, std::chrono::milliseconds Took, bool Failed) {
        times_.push_back({Label, Took, Failed});
        std::cout << "journey step " << Label << ": " << Took.count() << " ms"
                  << (Failed ? " (failed)" : "") << std::endl;
    }

    // The step times, once more as a table, also into times.txt beside the screenshots.
    void PrintTimes() {
        if (times_.empty())
            return;
        std::ostringstream table;
        std::chrono::milliseconds total{0};
        for (const TStepTime& step : times_) {
            table << std::left << std::setw(28) << step.Label << std::right << std::setw(8)
                  << step.Took.count() << " ms" << (step.Failed ? "  failed" : "") << "\n";
            total += step.Took;
        }
        table << std::left << std::setw(28) << "all steps" << std::right << std::setw(8)
              << total.count() << " ms\n";
        std::cout << "journey times:\n" << table.str();
        const char* screens = std::getenv("VEXA_SCREENS_DIR");
        const std::filesystem::path folder =
            std::filesystem::path(screens != nullptr ? screens : "screens") / JourneyFolder;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "times.txt") << table.str();
    }

    std::vector<TStepTime> times_;
};

TEST_F(JourneyTest, AnAccountantsDay) {
    StartDisplay();
    TDesktopWindow login, main;

    // 1. First start on a fresh installation: the login window; the built-in user logs in.
    if (!Step(1, "login-window", [&] {
            login = StartToLogin();
            ASSERT_NE(login.Id, 0u);
            EXPECT_EQ(Client().Query("SELECT COUNT(*) FROM Account"), "0")
                << "a fresh installation holds no account";
        }))
        return;
    if (!Step(1, "main-window", [&] {
            main = LogInAsSa(login);
            ASSERT_NE(main.Id, 0u);
        }))
        return;

    // 10. Log out and in again; a second start raises the first; exit.
    if (!Step(10, "logout", [&] {
            OpenSystemMenuEntry(main, "t", 1); // 注销
            ASSERT_TRUE(Display().WaitUntilHidden(main.Id)) << "the main window goes";
            const auto again = Display().WaitForTitle(LoginTitle, Client().Pid());
            ASSERT_TRUE(again) << "the login window comes back";
            login = *again;
        }))
        return;
    if (!Step(10, "login-again", [&] {
            main = LogInAgain(login);
            ASSERT_NE(main.Id, 0u);
        }))
        return;
    if (!Step(10, "second-start", [&] {
            Display().Minimize(main.Id);
            ASSERT_TRUE(Display().WaitUntilHidden(main.Id)) << "the main window minimised";
            std::string output;
            EXPECT_EQ(Client().RunSecondStart(Display(), output), 0) << output;
            EXPECT_TRUE(Display()
                            .WaitForWindow(
                                [&](const TDesktopWindow& window) { return window.Id == main.Id; })
                            .has_value())
                << "the running client comes to the front";
            EXPECT_EQ(Client().RunningClients().size(), 1u);
        }))
        return;
    Step(10, "exit", [&] {
        OpenSystemMenuEntry(main, "t", 2); // 退出
        ASSERT_TRUE(Answer("确认信息", "y")) << "the exit question";
        EXPECT_EQ(Client().WaitForExit(), 0) << "the client ends";
    });
}

} // namespace
} // namespace vexa::desktoptest
