// One accountant's day through the real client: the staged installation started as a separate
// process on a virtual display and driven through its windows by key and mouse events only,
// checking what the windows show and what lands on disk. Every step leaves a screenshot in
// build/screens/journey/NN-<step>.png and its wall time in the log (and in times.txt beside
// the screenshots).
//
// The client is the fresh installation as shipped: the regional login and workspace. Windows
// stand where the window manager puts them; points inside them are taken from their client
// area's top-left corner, the way a user finds a button on a window wherever it is.
#include "DesktopFixture.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>
#include <thread>

namespace vexa::desktoptest {
namespace {

const std::string JourneyFolder = "journey";

const std::string FirstTaxpayerID = "91440300MA5F000001";
const std::string FirstName = "深圳禾岭科技有限公司";
const std::string SecondTaxpayerID = "91440300MA5F000002";
const std::string SecondName = "岚州汇通贸易有限公司";

// Points of the windows' client areas (the fonts and sizes the installation ships).
// The simple main window: the workspace's link on the category page.
const QPoint WorkspaceLink(66, 157);
// The workspace's tool bar.
const QPoint NewAccountButton(84, 61);
// The account manager: the value cells of the taxpayer ID and the name, "保存", "关闭"; with
// the grid at its end, the box "有[高新技术企业减免]" and the amount "已预缴所得税额".
const QPoint AccountTaxpayerID(413, 97);
const QPoint AccountName(413, 169);
const QPoint AccountSave(468, 616);
const QPoint AccountClose(524, 616);
const QPoint AccountHighTechBox(317, 98);
const QPoint AccountPrepaidTax(412, 434);
const QPoint NewFormButton(280, 61);
// The new-form wizard: the type list, "完成", "取消".
const QPoint WizardType(407, 100);
const QPoint WizardFinish(457, 366);
const QPoint WizardCancel(544, 366);
// The main window's page header: its close button, so many pixels left of the window's edge.
const int PageCloseFromRight = 13;
const int PageCloseY = 32;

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

    // Clicks the point (X, Y) of Window's client area, the window at the front.
    void ClickIn(const TDesktopWindow& Window, int X, int Y) {
        const TDesktopWindow now = Display().Refresh(Window.Id);
        Display().Activate(now.Id);
        Display().Click(now.X + X, now.Y + Y);
    }

    // Clicks (X, Y) of Window and waits until the screen around the point shows a change (a
    // selected row, an editor that opened, a box that was ticked), as a user waits to see a
    // click take effect before typing. False when nothing changed.
    bool ClickAndSee(const TDesktopWindow& Window, int X, int Y) {
        const TDesktopWindow now = Display().Refresh(Window.Id);
        const QRect around(now.X + X - 60, now.Y + Y - 10, 120, 20);
        const QImage before = Display().Grab().copy(around);
        ClickIn(now, X, Y);
        return WaitForChange(around, before);
    }

    // True once the screen's Area differs from Before.
    bool WaitForChange(const QRect& Area, const QImage& Before,
                       std::chrono::milliseconds Timeout = DesktopTimeout) {
        const auto end = std::chrono::steady_clock::now() + Timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (Display().Grab().copy(Area) != Before)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Waits until the screen stopped changing (a scroll or a repaint ended).
    void WaitUntilStill() {
        QImage before = Display().Grab();
        const auto end = std::chrono::steady_clock::now() + DesktopTimeout;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            QImage now = Display().Grab();
            if (now == before)
                return;
            before = std::move(now);
        }
    }

    // True once Ready holds (checked every 50 ms); false after Timeout.
    bool WaitFor(const std::function<bool()>& Ready,
                 std::chrono::milliseconds Timeout = DesktopTimeout) {
        const auto end = std::chrono::steady_clock::now() + Timeout;
        while (!Ready()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // A window of the client whose title is exactly Title.
    TDesktopWindow WaitForClientWindow(const std::string& Title) {
        const auto window = WaitForBox(Title);
        EXPECT_TRUE(window) << "no window " << Title;
        return window.value_or(TDesktopWindow{});
    }

    // Dismisses the message box of that title with its default button.
    void Dismiss(const std::string& Title) {
        const TDesktopWindow box = WaitForClientWindow(Title);
        ASSERT_NE(box.Id, 0u);
        Display().Activate(box.Id);
        Display().Key("Return");
        EXPECT_TRUE(Display().WaitUntilHidden(box.Id)) << Title;
    }

    // From the simple main window after login: the workspace's link opens it in the full style.
    void OpenWorkspace(const TDesktopWindow& Main) {
        ClickIn(Main, WorkspaceLink.x(), WorkspaceLink.y());
    }

    TDesktopWindow OpenAccountManager(const TDesktopWindow& Main) {
        ClickIn(Main, NewAccountButton.x(), NewAccountButton.y());
        return WaitForClientWindow("企业帐号信息");
    }

    void FillAccountNames(const TDesktopWindow& Manager, const std::string& TaxpayerID,
                          const std::string& Name) {
        ASSERT_TRUE(ClickAndSee(Manager, AccountTaxpayerID.x(), AccountTaxpayerID.y()));
        Display().Type(TaxpayerID);
        ASSERT_TRUE(ClickAndSee(Manager, AccountName.x(), AccountName.y()));
        ASSERT_TRUE(Display().Paste(Name));
        Display().Key("Tab");
    }

    // "保存", its confirmation, "关闭".
    void SaveAccount(const TDesktopWindow& Manager) {
        ClickIn(Manager, AccountSave.x(), AccountSave.y());
        Dismiss("帐号管理");
        ClickIn(Manager, AccountClose.x(), AccountClose.y());
        EXPECT_TRUE(Display().WaitUntilHidden(Manager.Id)) << "the account manager closes";
    }

    // "新建报表": the wizard (titled after its category, "企业所得税").
    TDesktopWindow OpenWizard(const TDesktopWindow& Main) {
        ClickIn(Main, NewFormButton.x(), NewFormButton.y());
        const auto wizard = Display().WaitForWindow([&](const TDesktopWindow& window) {
            return window.Pid == Client().Pid() && window.Id != Main.Id &&
                   window.Title.find("企业所得税") != std::string::npos;
        });
        EXPECT_TRUE(wizard) << "no new-form wizard";
        return wizard.value_or(TDesktopWindow{});
    }

    // Picks the Down-th entry after the first of the wizard's type list.
    void PickFormType(const TDesktopWindow& Wizard, int Down) {
        ClickIn(Wizard, WizardType.x(), WizardType.y());
        ASSERT_TRUE(Display().WaitForPopup()) << "the type list opens";
        for (int i = 0; i < Down; ++i)
            Display().Key("Down");
        Display().Key("Return");
    }

    // Finishes the wizard and waits for the new form's record and its editor page.
    void FinishWizard(const TDesktopWindow& Wizard, int FormsAfter) {
        ClickIn(Wizard, WizardFinish.x(), WizardFinish.y());
        ASSERT_TRUE(Display().WaitUntilHidden(Wizard.Id)) << "the wizard closes";
        EXPECT_TRUE(WaitFor([&] {
            return Client().Query("SELECT COUNT(*) FROM Form") == std::to_string(FormsAfter);
        })) << "the form is stored";
        WaitUntilStill();
    }

    // Closes the page in front (an editor page goes back to the workspace).
    void ClosePage(const TDesktopWindow& Main) {
        const TDesktopWindow now = Display().Refresh(Main.Id);
        ClickIn(now, now.Width - PageCloseFromRight, PageCloseY);
        WaitUntilStill();
    }

    // How many forms of that type the account holds.
    std::string FormsOfType(const std::string& Type) {
        return Client().Query("SELECT COUNT(*) FROM Form f JOIN FormType t ON t.ID = f.FormType "
                              "WHERE t.Name = '" +
                              Type + "'");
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

    // 1. First start on a fresh installation: the regional login; the built-in user logs in.
    if (!Step(1, "login-window", [&] {
            login = StartToRegionalLogin();
            ASSERT_NE(login.Id, 0u);
            EXPECT_EQ(Client().Query("SELECT COUNT(*) FROM Account"), "0")
                << "a fresh installation holds no account";
        }))
        return;
    if (!Step(1, "main-window", [&] {
            main = LogInRegional(login);
            ASSERT_NE(main.Id, 0u);
        }))
        return;

    // 2. The workspace; a taxpayer account with income-tax properties, and a second one.
    if (!Step(2, "workspace", [&] {
            OpenWorkspace(main);
            ASSERT_TRUE(WaitForWidth(main.Id, Display().Width())) << "the full style";
            WaitUntilStill();
            EXPECT_EQ(Display().Refresh(main.Id).Width, Display().Width()) << "and it stays";
        }))
        return;
    if (!Step(2, "first-account", [&] {
            TDesktopWindow manager = OpenAccountManager(main);
            ASSERT_NE(manager.Id, 0u);
            FillAccountNames(manager, FirstTaxpayerID, FirstName);
            // The collection-management rows at the grid's end: a relief ticked, an amount.
            for (int notch = 0; notch < 40; ++notch)
                Display().Click(manager.X + 200, manager.Y + 300, 5);
            WaitUntilStill();
            ASSERT_TRUE(ClickAndSee(manager, AccountHighTechBox.x(), AccountHighTechBox.y()));
            ASSERT_TRUE(ClickAndSee(manager, AccountPrepaidTax.x(), AccountPrepaidTax.y()));
            Display().Type("12000");
            Display().Key("Tab");
            SaveAccount(manager);
            const std::string id = Client().Query("SELECT ID FROM Account WHERE TaxPayerID = '" +
                                                  FirstTaxpayerID + "'");
            ASSERT_FALSE(id.empty()) << "the account is stored";
            EXPECT_EQ(Client().Query("SELECT FullName FROM Account WHERE ID = " + id), FirstName);
            const auto property = [&](const std::string& Name) {
                return Client().Query("SELECT Value FROM AccountProp WHERE AccountID = " + id +
                                      " AND SubCategory = 'QYSDSND' AND Name = '" + Name + "'");
            };
            EXPECT_EQ(property("SFYGXJSQYJM"), "1");
            EXPECT_EQ(property("YYJSDSE"), "12000");
            EXPECT_EQ(property("ZSFS"), "1") << "the definitions' defaults";
        }))
        return;
    if (!Step(2, "second-account", [&] {
            TDesktopWindow manager = OpenAccountManager(main);
            ASSERT_NE(manager.Id, 0u);
            FillAccountNames(manager, SecondTaxpayerID, SecondName);
            SaveAccount(manager);
            EXPECT_EQ(Client().Query("SELECT COUNT(*) FROM Account"), "2");
            EXPECT_EQ(Client().Query("SELECT FullName FROM Account WHERE TaxPayerID = '" +
                                     SecondTaxpayerID + "'"),
                      SecondName);
        }))
        return;

    // 3. A quarterly return and an annual report from the shipped templates; the same quarter
    //    once more is refused.
    if (!Step(3, "quarterly-form", [&] {
            const TDesktopWindow wizard = OpenWizard(main);
            ASSERT_NE(wizard.Id, 0u);
            FinishWizard(wizard, 1);
            EXPECT_EQ(FormsOfType("SAMPLE_A"), "1");
        }))
        return;
    if (!Step(3, "annual-form", [&] {
            ClosePage(main);
            const TDesktopWindow wizard = OpenWizard(main);
            ASSERT_NE(wizard.Id, 0u);
            PickFormType(wizard, 1);
            FinishWizard(wizard, 2);
            EXPECT_EQ(FormsOfType("SAMPLE_B"), "1");
        }))
        return;
    if (!Step(3, "duplicate-refused", [&] {
            ClosePage(main);
            const TDesktopWindow wizard = OpenWizard(main);
            ASSERT_NE(wizard.Id, 0u);
            ClickIn(wizard, WizardFinish.x(), WizardFinish.y());
            Dismiss("报表向导");
            ClickIn(wizard, WizardCancel.x(), WizardCancel.y());
            EXPECT_TRUE(Display().WaitUntilHidden(wizard.Id)) << "the wizard is cancelled";
            EXPECT_EQ(FormsOfType("SAMPLE_A"), "1") << "no second form of the same quarter";
            const std::string account = Client().Query(
                "SELECT ID FROM Account WHERE TaxPayerID = '" + FirstTaxpayerID + "'");
            EXPECT_EQ(Client().Query("SELECT COUNT(*) FROM Form WHERE AccountID = " + account), "2")
                << "both forms belong to the account in front";
        }))
        return;

    // 10. A second start raises the first; exit.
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
