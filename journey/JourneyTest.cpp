// One accountant's day through the real client: the staged installation started as a separate
// process on a virtual display and driven through its windows by key and mouse events only,
// checking what the windows show and what lands on disk. Every step leaves a screenshot in
// build/screens/journey/NN-<step>.png and its wall time in the log (and in times.txt beside
// the screenshots).
//
// The client is the fresh installation as shipped: the regional login and workspace. Windows
// stand where the window manager puts them; points inside them are taken from their client
// area's top-left corner, the way a user finds a button on a window wherever it is.
//
// Not driven yet: the declaration export (7), the online submission (8: the sample form types
// do not allow it, "该报表不支持联网申报！"), and logout with a new login (10).
#include "DesktopFixture.h"
#include "core/domain/unitVexaFormData.h"
#include "testsupport/TestFiles.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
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
const QPoint DeleteAccountButton(211, 61);
const QPoint DeleteFormButton(407, 61);
// The drop-down "数据备份\恢复" and its entries.
const QPoint BackupMenu(490, 61);
const QPoint BackupEntry(497, 83);
const QPoint RestoreEntry(497, 105);
// The new-form wizard: the type list, "完成", "取消".
const QPoint WizardType(407, 100);
const QPoint WizardFinish(457, 366);
const QPoint WizardCancel(544, 366);
// The workspace's form list: the annual report's row (its group comes first) and the
// quarterly return's.
const QPoint AnnualFormRow(500, 139);
const QPoint QuarterlyFormRow(500, 185);
// The editor page over the annual related-party report: the menu "操作" and its entry that adds
// a row to the related parties, "保存", the name cell of the added row.
const QPoint AnnualOperations(580, 66);
const QPoint AnnualAddParty(628, 92);
const QPoint AnnualSave(715, 66);
const QPoint CellSecondParty(548, 220); // B7
// The editor page over the quarterly return: the tool bar's "保存" and "审核"; the first row of
// the validation list and an empty one below it; cells of the main sheet.
const QPoint EditorSave(648, 66);
const QPoint EditorValidate(710, 66);
const QPoint FirstProblem(500, 692);
const QPoint EmptyProblemRow(500, 716);
const QPoint CellIncome(571, 219);      // E7
const QPoint CellTotal(571, 327);       // E13, a formula: locked
const QPoint CellSmallProfit(453, 418); // C18, a check box
const QPoint CellTitle(489, 112);       // A1, with the sheet list beside the sheet
const QPoint CellLegalID(549, 544);     // B25, with the sheet list beside the sheet
const QPoint CellIndustry(395, 471);    // B21, picked from the code table HY
// The code-table picker: the entry "软件和信息技术服务业" and "确认".
const QPoint PickerSoftware(69, 122);
const QPoint PickerConfirm(191, 389);
const QPoint RowHeader24(442, 526);
const QPoint RowHeader25(442, 544);
// The bottom pane's tab of the validation list (the pane stands folded to its tabs).
const QPoint ValidationTab(614, 747);
// The screen part of the main sheet that shows the typed amounts and the check boxes.
const QRect FilledCells(486, 205, 118, 225);
// How far the sheet list beside a sheet of several pages moves the cells to the right at most.
const int SheetListWidthAtMost = 300;
const std::string LegalPersonID = "11010519491231002X";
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
        return WaitFor([&] { return Display().Grab().copy(around) != before; });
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
        WaitUntilStill(); // the picked type fills in its periods first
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

    // The colour of the screen at Point of Window's client area.
    QRgb PixelIn(const TDesktopWindow& Window, const QPoint& Point) {
        const TDesktopWindow now = Display().Refresh(Window.Id);
        return Display().Grab().pixel(now.X + Point.x(), now.Y + Point.y());
    }

    // The screen's picture of Window's client-area rectangle Area.
    QImage PictureIn(const TDesktopWindow& Window, const QRect& Area) {
        const TDesktopWindow now = Display().Refresh(Window.Id);
        return Display().Grab().copy(Area.translated(now.X, now.Y));
    }

    // A double click on a row of the form list opens its editor page.
    void OpenForm(const TDesktopWindow& Main, const QPoint& Row) {
        const TDesktopWindow now = Display().Refresh(Main.Id);
        Display().Activate(now.Id);
        Display().DoubleClick(now.X + Row.x(), now.Y + Row.y());
        WaitUntilStill();
    }

    // Clicks a cell and, once the sheet settled with the keyboard, types Text into it, ended by
    // Enter.
    void TypeIntoCell(const TDesktopWindow& Main, const QPoint& Cell, const std::string& Text) {
        ClickIn(Main, Cell.x(), Cell.y());
        WaitUntilStill();
        Display().Type(Text);
        Display().Key("Return");
    }

    // The data file of the account's form of that type, as the database names it.
    std::filesystem::path FormFile(const std::string& Type) {
        const std::string row = "SELECT f.AccountID || '/' || f.URL FROM Form f JOIN FormType t "
                                "ON t.ID = f.FormType WHERE t.Name = '" +
                                Type + "'";
        return Client().Root() / "data" / Client().Query(row);
    }

    // The bytes of a file; "" when it is not one.
    static std::string FileBytes(const std::filesystem::path& File) {
        return std::filesystem::is_regular_file(File) ? test::ReadFile(File) : std::string();
    }

    // What python3-xlrd reads in the workbook of a form-data file, decrypted by the core's
    // form-data codec: "sheet:row:col" (0-based) → "kind value format".
    std::map<std::string, std::string> SavedCells(const std::filesystem::path& File,
                                                  const std::vector<std::string>& Cells) {
        const std::string bytes = FileBytes(File);
        EXPECT_FALSE(bytes.empty()) << File;
        const std::filesystem::path workbook = Client().Home() / "decrypted.xls";
        std::ofstream(workbook, std::ios::binary)
            << TVFDGenerator(File.string(), FormDataPassphrase()).Decrypt(bytes);
        std::string command =
            "/usr/bin/python3 " VEXA_TESTSUPPORT_DIR "/xlrd_cells.py '" + workbook.string() + "'";
        for (const std::string& cell : Cells)
            command += " " + cell;
        int code = -1;
        const std::string output = test::RunCommand(command + " 2>&1", &code);
        EXPECT_EQ(code, 0) << output;
        std::map<std::string, std::string> facts;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            facts[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
        return facts;
    }

    // Opens the workspace's drop-down "数据备份\恢复" and clicks its entry.
    void BackupMenuEntry(const TDesktopWindow& Main, const QPoint& Entry) {
        ClickIn(Main, BackupMenu.x(), BackupMenu.y());
        ASSERT_TRUE(Display().WaitForPopup()) << "the drop-down opens";
        ClickIn(Main, Entry.x(), Entry.y());
    }

    // Types a file name into the file dialog of that title (it opens in the documents folder
    // with the keyboard in the name box) and accepts it.
    void ChooseFile(const std::string& Title, const std::string& Name) {
        const TDesktopWindow dialog = WaitForClientWindow(Title);
        ASSERT_NE(dialog.Id, 0u);
        Display().Activate(dialog.Id);
        Display().Type(Name);
        Display().Key("Return");
        EXPECT_TRUE(Display().WaitUntilHidden(dialog.Id)) << Title;
    }

    // The account's rows and files as they stand: accounts, properties, forms and the bytes of
    // every form-data file, ordered by the taxpayer ID and the form type (ids and file names
    // change with a restore).
    std::string Holdings() {
        std::string state;
        for (const char* sql :
             {"SELECT group_concat(TaxPayerID || ':' || FullName, ';') FROM (SELECT * FROM "
              "Account ORDER BY TaxPayerID)",
              "SELECT group_concat(Name || '=' || Value, ';') FROM (SELECT p.Name, p.Value FROM "
              "AccountProp p JOIN Account a ON a.ID = p.AccountID ORDER BY a.TaxPayerID, "
              "p.SubCategory, p.Name)",
              "SELECT group_concat(Type || ':' || BizDateBegin || ':' || BizDateEnd, ';') FROM "
              "(SELECT t.Name AS Type, f.BizDateBegin, f.BizDateEnd FROM Form f JOIN FormType t "
              "ON t.ID = f.FormType ORDER BY t.Name)"})
            state += Client().Query(sql) + "\n";
        for (const char* type : {"SAMPLE_A", "SAMPLE_B"})
            state += test::Hex(FileBytes(FormFile(type))) + "\n";
        return state;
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

    // 4. The quarterly return: amounts typed, a box ticked, a locked total that refuses input.
    QImage filled;
    if (!Step(4, "fill", [&] {
            OpenForm(main, QuarterlyFormRow);
            TypeIntoCell(main, CellIncome, "600000");
            Display().Type("250000"); // Enter moved down to the cost
            Display().Key("Return");
            TypeIntoCell(main, CellTotal, "5");
            ClickIn(main, CellIndustry.x(), CellIndustry.y());
            const TDesktopWindow picker = WaitForClientWindow("请选择");
            ASSERT_NE(picker.Id, 0u);
            ASSERT_TRUE(ClickAndSee(picker, PickerSoftware.x(), PickerSoftware.y()));
            ClickIn(picker, PickerConfirm.x(), PickerConfirm.y());
            EXPECT_TRUE(Display().WaitUntilHidden(picker.Id)) << "the picker closes";
            WaitUntilStill();
            // The ticked box shows the schedule: the sheet list appears beside the sheet and
            // the cells move right by its width.
            ASSERT_TRUE(ClickAndSee(main, CellSmallProfit.x(), CellSmallProfit.y()))
                << "the box is ticked";
            // The title cell takes the selection, as it has in a form just opened, so that the
            // picture of the filled cells is the one the reopened form shows.
            ClickIn(main, CellTitle.x(), CellTitle.y());
            WaitUntilStill();
            filled = PictureIn(main, FilledCells);
        }))
        return;

    // 5. Validation lists the legal person's ID; a click on the problem reaches its cell; the
    //    fixed form validates clean.
    if (!Step(5, "validate", [&] {
            ClickIn(main, EditorValidate.x(), EditorValidate.y());
            Dismiss("报表审核");
            ClickIn(main, ValidationTab.x(), ValidationTab.y());
            WaitUntilStill();
            EXPECT_EQ(PixelIn(main, RowHeader25), PixelIn(main, RowHeader24))
                << "the active cell is elsewhere";
            ClickIn(main, FirstProblem.x(), FirstProblem.y());
            EXPECT_TRUE(WaitFor([&] {
                return PixelIn(main, RowHeader25) != PixelIn(main, RowHeader24);
            })) << "the problem's row is the active one";
            TypeIntoCell(main, CellLegalID, LegalPersonID);
            ClickIn(main, EditorValidate.x(), EditorValidate.y());
            const QRect first(FirstProblem.x() - 200, FirstProblem.y() - 3, 400, 6);
            const QRect empty(EmptyProblemRow.x() - 200, EmptyProblemRow.y() - 3, 400, 6);
            EXPECT_TRUE(WaitFor([&] { return PictureIn(main, first) == PictureIn(main, empty); }))
                << "the validation list is empty";
        }))
        return;

    // 6. Saved, closed and opened again: the values are back on the screen and in the data
    //    file, which the core's codec decrypts into a workbook that python3-xlrd reads.
    if (!Step(6, "save", [&] {
            ClickIn(main, EditorSave.x(), EditorSave.y());
            Dismiss("报表保存");
            const auto cells =
                SavedCells(FormFile("SAMPLE_A"), {"0:6:4", "0:7:4", "0:12:4", "0:17:2", "0:17:3",
                                                  "0:20:1", "0:20:2", "0:24:1"});
            EXPECT_EQ(cells.at("0:6:4").substr(0, 15), "number 600000.0");
            EXPECT_EQ(cells.at("0:7:4").substr(0, 15), "number 250000.0");
            EXPECT_EQ(cells.at("0:12:4").substr(0, 15), "number 850000.0")
                << "the locked total kept its formula";
            EXPECT_EQ(cells.at("0:17:2").substr(0, 10), "text '√'");
            EXPECT_EQ(cells.at("0:17:3").find("√"), std::string::npos)
                << "the other box of its group";
            EXPECT_EQ(cells.at("0:20:1").substr(0, 37), "text '软件和信息技术服务业'");
            EXPECT_EQ(cells.at("0:20:2").substr(0, 10), "text 'I65'");
            EXPECT_EQ(cells.at("0:24:1").substr(0, 25), "text '" + LegalPersonID + "'");
        }))
        return;
    if (!Step(6, "reopen", [&] {
            ClosePage(main);
            OpenForm(main, QuarterlyFormRow);
            // The ticked box shows the schedule sheet, so the sheet list stands beside the sheet
            // now and the cells appear further right.
            const auto shownAgain = [&] {
                const TDesktopWindow now = Display().Refresh(main.Id);
                const QImage screen = Display().Grab();
                for (int right = 0; right <= SheetListWidthAtMost; ++right)
                    if (screen.copy(FilledCells.translated(now.X + right, now.Y)) == filled)
                        return true;
                return false;
            };
            EXPECT_TRUE(WaitFor(shownAgain)) << "the amounts and boxes are back";
        }))
        return;

    // 4, once more: a row added to the annual report's related parties. (The editor shows its
    //    sheet list beside the sheet from here on, which moves the cells of the quarterly return.)
    if (!Step(4, "rows", [&] {
            ClosePage(main);
            OpenForm(main, AnnualFormRow);
            ClickIn(main, AnnualOperations.x(), AnnualOperations.y());
            ASSERT_TRUE(Display().WaitForPopup()) << "the menu 操作";
            ClickIn(main, AnnualAddParty.x(), AnnualAddParty.y());
            WaitUntilStill();
            ASSERT_TRUE(ClickAndSee(main, CellSecondParty.x(), CellSecondParty.y()));
            Display().Key("F2");
            WaitUntilStill();
            ASSERT_TRUE(Display().Paste(SecondName));
            Display().Key("Return");
            ClickIn(main, AnnualSave.x(), AnnualSave.y());
            Dismiss("报表保存");
            const auto cells = SavedCells(FormFile("SAMPLE_B"), {"0:6:0", "0:6:1", "0:9:0"});
            EXPECT_EQ(cells.at("0:6:1").substr(0, 37), "text '" + SecondName + "'")
                << "the added row holds the name";
            EXPECT_EQ(cells.at("0:6:0").substr(0, 11), "number 10.0") << "and its formula";
            EXPECT_EQ(cells.at("0:9:0").substr(0, 19), "text '其他说明'") << "the rows below moved";
        }))
        return;

    // 9. Everything backed up; the annual report and then the account with its forms deleted;
    //    the restore brings every row and file back.
    std::string held;
    if (!Step(9, "backup", [&] {
            ClosePage(main);
            held = Holdings();
            BackupMenuEntry(main, BackupEntry);
            ASSERT_TRUE(Answer("询问信息", "y"));
            ChooseFile("备份数据", "journey-backup");
            Dismiss("提示信息");
            EXPECT_TRUE(
                std::filesystem::exists(Client().Home() / "Documents" / "journey-backup.zip"));
        }))
        return;
    if (!Step(9, "delete", [&] {
            ClickIn(main, AnnualFormRow.x(), AnnualFormRow.y());
            ClickIn(main, DeleteFormButton.x(), DeleteFormButton.y());
            ASSERT_TRUE(Answer("删除报表", "y"));
            Dismiss("删除报表");
            EXPECT_EQ(FormsOfType("SAMPLE_B"), "0");
            ClickIn(main, DeleteAccountButton.x(), DeleteAccountButton.y());
            ASSERT_TRUE(Answer("删除企业", "y"));
            EXPECT_TRUE(WaitFor([&] {
                return Client().Query("SELECT COUNT(*) FROM Account") == "1" &&
                       Client().Query("SELECT COUNT(*) FROM Form") == "0";
            })) << "the account is gone with its forms";
            WaitUntilStill();
        }))
        return;
    if (!Step(9, "restore", [&] {
            BackupMenuEntry(main, RestoreEntry);
            ASSERT_TRUE(Answer("询问信息", "y"));
            ChooseFile("恢复数据", "journey-backup.zip");
            Dismiss("提示信息");
            EXPECT_EQ(Holdings(), held) << "accounts, properties, forms and files are back";
            WaitUntilStill();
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
