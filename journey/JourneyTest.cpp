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
// The online submission (8) files at a loopback server of the test, which the installation's
// settings name as the bureau's.
//
// The same journey runs under the earlier build's plug-in (korvan): steps 1-7, the row of step 4
// and the backup and restore (9), with the two builds' differences in one table (TEdition).
#include "JourneyFixture.h"
#include "core/domain/unitVexaFormData.h"
#include "platform/crypto/Digest.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TestFiles.h"
#include "testsupport/XlrdCells.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace vexa::desktoptest {
namespace {

// What the two builds of the regional edition do differently on the journey's road.
struct TEdition {
    // The folder of the screenshots and times below the screens folder.
    std::string Folder;
    // SYSTEM.LOADBPLPACKAGES: the build's plug-in among the packages.
    std::string Packages;
    // Online filing (8), which the earlier build's run leaves to the later build's.
    bool Filing;
    // The account manager with its grid at the end: the box "有[高新技术企业减免]" and the
    // amount "已预缴所得税额" (the earlier grid's caption column is narrower).
    QPoint HighTechBox;
    QPoint PrepaidTax;
    // The workspace's form list: the annual report's row (its group comes first) and the
    // quarterly return's (the earlier list's rows are lower).
    QPoint AnnualRow;
    QPoint QuarterlyRow;
    // How far the sheet list that the ticked box brings moves the cells to the right (the
    // earlier build shows it only when the form is opened again), and the bottom pane's tab of
    // the validation list.
    int SheetList;
    QPoint ValidationTab;
    // The last step the run drives.
    int Through;
    // The folder of the declaration files inside the folder the user picks, with the form's
    // backup archive and after a question about the Excel copy; every save also keeps a copy
    // of the XML parts. The earlier build writes the period folder straight into the folder
    // picked, with no copy, archive or question.
    std::string ExportRoot;
    // The backup and restore (9) go through the tax workspace's backup window, a tree of the
    // accounts and forms (of the database, or of the file chosen first) that stands all ticked,
    // with a command button of its own; else the workspace asks, picks the file and does it.
    bool BackupWindow;

    // A point of the quarterly return's main sheet, given as the later build shows it with the
    // sheet list beside the sheet.
    QPoint Cell(const QPoint& BesideSheetList) const {
        return BesideSheetList - QPoint(LaterSheetList - SheetList, 0);
    }
    static constexpr int LaterSheetList = 154;
};

const TEdition LaterBuild{"journey",
                          "vexa_main,vexa_tax,korvanfull,vexa_modules",
                          true,
                          AccountHighTechBox,
                          AccountPrepaidTax,
                          AnnualFormRow,
                          QuarterlyFormRow,
                          TEdition::LaterSheetList,
                          ValidationTab,
                          10,
                          "所得税申报报盘文件",
                          false};
const TEdition EarlierBuild{"journey-korvan",
                            "vexa_main,vexa_tax,korvan,vexa_modules",
                            false,
                            QPoint(257, 98),
                            QPoint(352, 434),
                            QPoint(500, 118),
                            QPoint(500, 148),
                            0,
                            QPoint(490, 747),
                            9,
                            "",
                            true};

const std::string FirstTaxpayerID = "91440300MA5F000001";
const std::string FirstName = "深圳禾岭科技有限公司";
const std::string SecondTaxpayerID = "91440300MA5F000002";
const std::string SecondName = "岚州汇通贸易有限公司";

// The caption of the quarterly return's type, which labels its declaration files' folder.
const std::string QuarterlyDescription = "企业所得税月（季）度预缴纳税申报表（示例）";
// The editor page's "联网申报" and the picture of its button.
const QPoint EditorSubmit(787, 66);
const QRect SubmitButton(752, 54, 72, 24);
// The declaration number of the bureau's receipt for the quarterly return.
const std::string DeclarationNumber = "440300202610000001";
// The bureau's filing page, which the filing window opens.
const std::string BureauPage = "/etax/bizfront/dataQuery.do";
// The service console of online requests.
const std::string ConsoleTitle = "在线服务连接";
// The tax workspace's backup window: its command ("备份数据" or "恢复数据") and "退出".
const QPoint BackupWindowCommand(409, 435);
const QPoint BackupWindowClose(505, 435);
// The workspace's first account card (the cards stand in the order of the taxpayer IDs).
const QPoint FirstAccountCard(178, 141);
// The backup file in the documents folder, as typed (the dialogs add the extension) and on disk.
const std::string BackupName = "journey-backup";
const std::string BackupFile = BackupName + ".zip";

class JourneyTest : public TJourneyTest {
protected:
    // Runs one step: its body, then its screenshot NN-<Name>.png; its wall time goes into the
    // log. False when the step failed (the journey cannot go on from there) or lies beyond the
    // run's last step.
    bool Step(int Number, const std::string& Name, const std::function<void()>& Body) {
        if (Number > through_)
            return false;
        std::ostringstream label;
        label << std::setw(2) << std::setfill('0') << Number << "-" << Name;
        const auto start = std::chrono::steady_clock::now();
        Body();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        Display().Screenshot(label.str(), folder_);
        Record(label.str(), took, HasFailure());
        return !HasFailure();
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
        return test::XlrdCells(workbook, Cells);
    }

    // A date of the quarterly return's row (a day number from 1899-12-30) as yyyy-mm-dd.
    std::string FormDate(const std::string& Column) {
        const std::string day =
            Client().Query("SELECT CAST(f." + Column +
                           " AS INTEGER) FROM Form f JOIN FormType t ON t.ID = f.FormType WHERE "
                           "t.Name = 'SAMPLE_A'");
        const std::chrono::year_month_day date{
            std::chrono::sys_days{std::chrono::year{1899} / 12 / 30} +
            std::chrono::days{std::stoi(day.empty() ? "0" : day)}};
        std::ostringstream text;
        text << static_cast<int>(date.year()) << "-" << std::setw(2) << std::setfill('0')
             << static_cast<unsigned>(date.month()) << "-" << std::setw(2) << std::setfill('0')
             << static_cast<unsigned>(date.day());
        return text.str();
    }

    // The files of that extension in Folder, in name order.
    static std::vector<std::filesystem::path>
    DeclarationFilesIn(const std::filesystem::path& Folder, const std::string& Extension = ".xml") {
        std::vector<std::filesystem::path> files;
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(Folder, missing))
            if (entry.path().extension() == Extension)
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    // The names in Folder, for a failure's message.
    static std::string Listing(const std::filesystem::path& Folder) {
        std::string names;
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(Folder, missing))
            names += entry.path().filename().string() + "; ";
        return names;
    }

    // A declaration file as the bureau's reader takes it: well-formed for xmllint, in the
    // encoding its declaration names (GBK), and in UTF-8 through iconv, which refuses bytes
    // that are no GBK.
    static std::string DeclarationText(const std::filesystem::path& File) {
        const std::string quoted = "'" + File.string() + "'";
        int code = -1;
        const std::string lint = test::RunCommand("xmllint --noout " + quoted + " 2>&1", &code);
        EXPECT_EQ(code, 0) << File << ": " << lint;
        const std::string bytes = FileBytes(File);
        EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"GBK\"?>", 0), 0u)
            << File << " begins " << bytes.substr(0, 60);
        const std::string text = test::RunCommand("iconv -f GBK -t UTF-8 " + quoted, &code);
        EXPECT_EQ(code, 0) << File << " is no GBK";
        return text;
    }

    // The quarterly return's declaration file holds the values typed and the account's.
    static void ExpectDeclarationValues(const std::vector<std::filesystem::path>& Files) {
        ASSERT_EQ(Files.size(), 1u) << "one part";
        const std::string text = DeclarationText(Files.front());
        for (const std::string& value :
             {"<nsrsbh>" + FirstTaxpayerID + "</nsrsbh>", "<nsrmc>" + FirstName + "</nsrmc>",
              std::string("<yysr>600000</yysr>"), std::string("<hj>850000</hj>")})
            EXPECT_NE(text.find(value), std::string::npos) << value << " in " << text;
    }

    // Points the installation's online filing at Port of this machine, as its installer sets
    // the service addresses: the filing service and the host of the bureau's filing page.
    void FileAt(int Port) {
        const std::string address = "127.0.0.1:" + std::to_string(Port);
        std::string error;
        EXPECT_TRUE(Client().Execute("UPDATE SystemConfig SET Value = 'http://" + address +
                                         "' WHERE Category = 'SYSTEM' AND Name = "
                                         "'VEXASERVICEURLTAX';"
                                         "UPDATE SystemConfig SET Value = '" +
                                         address +
                                         "' WHERE Category = 'TAX' AND Name = 'ONLINETAXHOST';",
                                     &error))
            << error;
    }

    // The bureau as the filing needs it: its filing page, and the core service, which confirms
    // the filing with a declaration number when it is asked whether the form was filed.
    static void ServeBureau(test::TLoopbackHttpServer& Bureau) {
        Bureau.Serve(BureauPage,
                     test::THttpReply::Page("<html><head><title>网上办税服务厅</title></head><body>"
                                            "<h3>澜川省税务局 网上办税服务厅</h3>"
                                            "<p>申报数据已受理。</p></body></html>"));
        Bureau.Serve("/services/CoreService", [](const test::THttpRequest& Request) {
            const bool asked = Request.Body.find("checkFormDataIsDoned") != std::string::npos;
            return test::THttpReply::SoapString(
                "invoke", "urn:CoreService",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><service><handler>"
                "Vexa.FormData</handler><replyCode>" +
                    std::string(asked ? "0" : "1") +
                    "</replyCode><replyMsg></replyMsg></service></head><body><response>"
                    "<declareNO>" +
                    DeclarationNumber + "</declareNO></response></body></root>");
        });
    }

    // "联网申报" on the editor page: the confirmation; the filing window on the bureau's page,
    // which the user closes once it stopped loading; the page's text in a message box when it
    // has one; the service console with the result check, left open once its request ended.
    // With the bureau up, the filing window is closed only once its page was asked for: the
    // browser engine may start slower than the screen takes to look still.
    TDesktopWindow SubmitUntilConsole(const TDesktopWindow& Main,
                                      const test::TLoopbackHttpServer* Bureau = nullptr) {
        ClickIn(Main, EditorSubmit.x(), EditorSubmit.y());
        EXPECT_TRUE(Answer("报表提交", "y")) << "the confirmation";
        const TDesktopWindow filing = WaitForClientWindow("联网申报");
        if (filing.Id == 0)
            return {};
        if (Bureau != nullptr)
            EXPECT_TRUE(WaitFor([&] { return Bureau->RequestCount(BureauPage) > 0; }))
                << "the bureau's page is asked for";
        WaitUntilStill();
        Display().CloseWindow(filing.Id);
        EXPECT_TRUE(Display().WaitUntilHidden(filing.Id)) << "the filing window closes";
        const auto next = Display().WaitForWindow([&](const TDesktopWindow& window) {
            return window.Pid == Client().Pid() && window.Id != Main.Id && window.Id != filing.Id;
        });
        EXPECT_TRUE(next) << "no page text and no console";
        if (next && next->Title != ConsoleTitle) {
            Display().Activate(next->Id);
            Display().Key("Return");
            EXPECT_TRUE(Display().WaitUntilHidden(next->Id)) << "the page's text";
        }
        const TDesktopWindow console = WaitForClientWindow(ConsoleTitle);
        WaitUntilStill(); // its busy bar stops with the request
        return console;
    }

    // "关闭" at the console's bottom right.
    void CloseConsole(const TDesktopWindow& Console) {
        const TDesktopWindow now = Display().Refresh(Console.Id);
        ClickIn(now, now.Width - 48, now.Height - 24);
        EXPECT_TRUE(Display().WaitUntilHidden(Console.Id)) << "the console closes";
    }

    // The declaration number stored with the quarterly return ("" none).
    std::string QuarterlyDeclarationNumber() {
        return Client().Query("SELECT IFNULL(f.SBBH, '') FROM Form f JOIN FormType t ON t.ID = "
                              "f.FormType WHERE t.Name = 'SAMPLE_A'");
    }

    // Opens the workspace's backup drop-down and clicks its entry.
    void BackupMenuEntry(const TDesktopWindow& Main, const QPoint& Entry) {
        ClickIn(Main, BackupMenu.x(), BackupMenu.y());
        ASSERT_TRUE(Display().WaitForPopup()) << "the drop-down opens";
        ClickIn(Main, Entry.x(), Entry.y());
    }

    // The workspace's own backup or restore: the drop-down's entry, the question, the file
    // dialog of that title and the message.
    void ThroughWorkspace(const TDesktopWindow& Main, const QPoint& Entry,
                          const std::string& Dialog, const std::string& File) {
        BackupMenuEntry(Main, Entry);
        ASSERT_TRUE(Answer("询问信息", "y"));
        ChooseFile(Dialog, File);
        Dismiss("提示信息");
    }

    // Everything into the backup file: through the workspace; or the backup window over every
    // account and form, its file dialog (which proposes a name of its own) and its message.
    void BackUp(const TDesktopWindow& Main, const TEdition& Edition) {
        if (!Edition.BackupWindow) {
            ThroughWorkspace(Main, BackupEntry, "备份数据", BackupName);
            return;
        }
        BackupMenuEntry(Main, BackupEntry);
        const TDesktopWindow window = WaitForClientWindow("数据备份");
        ASSERT_NE(window.Id, 0u);
        WaitUntilStill(); // the window in its place, its tree filled
        ClickIn(window, BackupWindowCommand.x(), BackupWindowCommand.y());
        ChooseFile("保存备份文件", BackupName);
        Dismiss("数据备份", window.Id);
        CloseBackupWindow(window);
    }

    // Everything back from the backup file: through the workspace; or the file dialog and the
    // backup window over what the file holds, where the account still present (the second) is
    // overwritten after a question.
    void Restore(const TDesktopWindow& Main, const TEdition& Edition) {
        if (!Edition.BackupWindow) {
            ThroughWorkspace(Main, RestoreEntry, "恢复数据", BackupFile);
            return;
        }
        BackupMenuEntry(Main, RestoreEntry);
        ChooseFile("打开备份文件", BackupFile);
        const TDesktopWindow window = WaitForClientWindow("数据恢复");
        ASSERT_NE(window.Id, 0u);
        WaitUntilStill();
        ClickIn(window, BackupWindowCommand.x(), BackupWindowCommand.y());
        Dismiss("数据恢复", window.Id); // "…发现有重复，请确认是否要覆盖！", OK
        Dismiss("数据恢复", window.Id); // "数据恢复成功"
        CloseBackupWindow(window);
    }

    void CloseBackupWindow(const TDesktopWindow& Window) {
        ClickIn(Window, BackupWindowClose.x(), BackupWindowClose.y());
        EXPECT_TRUE(Display().WaitUntilHidden(Window.Id)) << "the backup window closes";
    }

    // The account's rows and files as they stand: accounts, properties, forms and a digest of
    // every form-data file, ordered by the taxpayer ID and the form type (ids and file names
    // change with a restore). The earlier build's restore marks each account for the later
    // build's functions (KORVANPLUSFUNC), a mark that build neither writes nor reads.
    std::string Holdings() {
        std::string state;
        for (const char* sql :
             {"SELECT group_concat(TaxPayerID || ':' || FullName, ';') FROM (SELECT * FROM "
              "Account ORDER BY TaxPayerID)",
              "SELECT group_concat(Name || '=' || Value, ';') FROM (SELECT p.Name, p.Value FROM "
              "AccountProp p JOIN Account a ON a.ID = p.AccountID WHERE p.Name <> "
              "'KORVANPLUSFUNC' ORDER BY a.TaxPayerID, p.SubCategory, p.Name)",
              "SELECT group_concat(Type || ':' || BizDateBegin || ':' || BizDateEnd, ';') FROM "
              "(SELECT t.Name AS Type, f.BizDateBegin, f.BizDateEnd FROM Form f JOIN FormType t "
              "ON t.ID = f.FormType ORDER BY t.Name)"})
            state += Client().Query(sql) + "\n";
        for (const char* type : {"SAMPLE_A", "SAMPLE_B"})
            state += test::Hex(crypto::HashSHA1(FileBytes(FormFile(type)))) + "\n";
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
            std::filesystem::path(screens != nullptr ? screens : "screens") / folder_;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "times.txt") << table.str();
    }

    std::vector<TStepTime> times_;

protected:
    void Journey(const TEdition& Edition);

    std::string folder_;
    int through_ = 0;
};

TEST_F(JourneyTest, AnAccountantsDay) {
    Journey(LaterBuild);
}

TEST_F(JourneyTest, AnAccountantsDayUnderTheEarlierBuild) {
    Journey(EarlierBuild);
}

void JourneyTest::Journey(const TEdition& Edition) {
    StartDisplay();
    if (IsSkipped())
        return;
    folder_ = Edition.Folder;
    through_ = Edition.Through;
    std::string error;
    ASSERT_TRUE(Client().Execute("UPDATE SystemConfig SET Value = '" + Edition.Packages +
                                     "' WHERE UserID = 0 AND Category = 'SYSTEM' AND Name = "
                                     "'LOADBPLPACKAGES';",
                                 &error))
        << error;
    TDesktopWindow login, main;
    // The bureau's server: down at first (a port nobody listens on once the probe closed it),
    // up later on the same port.
    const int bureauPort = test::TLoopbackHttpServer().Port();
    std::unique_ptr<test::TLoopbackHttpServer> bureau;
    FileAt(bureauPort);
    // The filled cells as the form shows them after the box was ticked, and when it is opened
    // again: then every build shows the sheet list beside the sheet.
    const QRect filledCells = FilledCells.translated(Edition.SheetList, 0);
    const QRect reopenedCells = FilledCells.translated(TEdition::LaterSheetList, 0);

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
            ASSERT_TRUE(ClickAndSee(manager, Edition.HighTechBox.x(), Edition.HighTechBox.y()));
            ASSERT_TRUE(ClickAndSee(manager, Edition.PrepaidTax.x(), Edition.PrepaidTax.y()));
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
            OpenForm(main, Edition.QuarterlyRow);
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
            ClickIn(main, Edition.Cell(CellTitle).x(), Edition.Cell(CellTitle).y());
            WaitUntilStill();
            filled = PictureIn(main, filledCells);
        }))
        return;

    // 5. Validation lists the legal person's ID; a click on the problem reaches its cell; the
    //    fixed form validates clean.
    if (!Step(5, "validate", [&] {
            ClickIn(main, EditorValidate.x(), EditorValidate.y());
            Dismiss("报表审核");
            ClickIn(main, Edition.ValidationTab.x(), Edition.ValidationTab.y());
            WaitUntilStill();
            EXPECT_EQ(PixelIn(main, Edition.Cell(RowHeader25)),
                      PixelIn(main, Edition.Cell(RowHeader24)))
                << "the active cell is elsewhere";
            ClickIn(main, FirstProblem.x(), FirstProblem.y());
            EXPECT_TRUE(WaitFor([&] {
                return PixelIn(main, Edition.Cell(RowHeader25)) !=
                       PixelIn(main, Edition.Cell(RowHeader24));
            })) << "the problem's row is the active one";
            TypeIntoCell(main, Edition.Cell(CellLegalID), LegalPersonID);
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
            OpenForm(main, Edition.QuarterlyRow);
            // The ticked box shows the schedule sheet, so the sheet list stands beside the sheet
            // now and the cells appear further right in the earlier build.
            EXPECT_TRUE(WaitFor([&] { return PictureIn(main, reopenedCells) == filled; }))
                << "the amounts and boxes are back";
        }))
        return;

    // 7. The declaration files: every save left a copy of each XML part in the account's data
    //    folder; the export command writes them into the folder the user picks, below the
    //    export root and the account's period folder, with the form's backup archive beside.
    if (!Step(7, "export", [&] {
            const std::string form = FormFile("SAMPLE_A").stem().string();
            const std::filesystem::path copies = FormFile("SAMPLE_A").parent_path() / form;
            if (Edition.ExportRoot.empty())
                EXPECT_TRUE(DeclarationFilesIn(copies).empty()) << "no copy on saving";
            else
                ExpectDeclarationValues(DeclarationFilesIn(copies));
            Display().Activate(main.Id);
            Display().Key("ctrl+e"); // 导出申报报盘文件
            if (!Edition.ExportRoot.empty())
                ASSERT_TRUE(Answer("报表导出", "n")) << "the question of the Excel copy";
            const TDesktopWindow dialog = WaitForClientWindow("选择导出目录");
            ASSERT_NE(dialog.Id, 0u);
            Display().Activate(dialog.Id);
            Display().Key("Return"); // the documents folder it opens in
            EXPECT_TRUE(Display().WaitUntilHidden(dialog.Id)) << "the folder is chosen";
            Dismiss("报表导出");
            const std::filesystem::path root = Client().Home() / "Documents" / Edition.ExportRoot;
            // The period folder: the account's name and the quarter's first and last day.
            const std::filesystem::path period =
                root / (FirstName + "_" + FormDate("BizDateBegin") + "-" + FormDate("BizDateEnd"));
            EXPECT_TRUE(std::filesystem::is_directory(period))
                << period << " among " << Listing(root);
            ExpectDeclarationValues(DeclarationFilesIn(period / QuarterlyDescription));
            if (!Edition.ExportRoot.empty())
                EXPECT_FALSE(DeclarationFilesIn(root / "表单备份文件(勿删)", ".zip").empty())
                    << "the form's backup archive";
        }))
        return;

    // 8. Online filing, first with the bureau's server down: the console tells that the
    //    network failed and nothing changes; then with the server up: the receipt in the
    //    console, and the form is filed and read-only.
    QImage submitOn;
    std::string unfiled;
    TDesktopWindow console;
    if (Edition.Filing && !Step(8, "server-down", [&] {
            ClickIn(main, EditorValidate.x(), EditorValidate.y()); // a form is checked first
            WaitUntilStill();
            submitOn = PictureIn(main, SubmitButton);
            unfiled = FileBytes(FormFile("SAMPLE_A"));
            console = SubmitUntilConsole(main);
            ASSERT_NE(console.Id, 0u);
        }))
        return;
    if (Edition.Filing && !Step(8, "nothing-changed", [&] {
            CloseConsole(console);
            WaitUntilStill();
            EXPECT_EQ(QuarterlyDeclarationNumber(), "");
            EXPECT_EQ(FileBytes(FormFile("SAMPLE_A")), unfiled) << "the form file is as it was";
            EXPECT_EQ(PictureIn(main, SubmitButton), submitOn) << "联网申报 is still on";
        }))
        return;
    if (Edition.Filing && !Step(8, "submit", [&] {
            bureau = std::make_unique<test::TLoopbackHttpServer>(bureauPort);
            ServeBureau(*bureau);
            console = SubmitUntilConsole(main, bureau.get());
            ASSERT_NE(console.Id, 0u);
            EXPECT_EQ(QuarterlyDeclarationNumber(), DeclarationNumber) << "the receipt is stored";
            EXPECT_EQ(bureau->RequestCount(BureauPage), 1);
        }))
        return;
    if (Edition.Filing && !Step(8, "read-only", [&] {
            CloseConsole(console);
            EXPECT_TRUE(WaitFor([&] { return FileBytes(FormFile("SAMPLE_A")) != unfiled; }))
                << "the filed form is saved";
            EXPECT_EQ(SavedCells(FormFile("SAMPLE_A"), {"2:13:2"}).at("2:13:2").substr(0, 10),
                      "number 0.0")
                << "FORM.CANSUBMIT";
            EXPECT_TRUE(WaitFor([&] { return PictureIn(main, SubmitButton) != submitOn; }))
                << "联网申报 is off";
            // A digit typed into the income cell opens no editor.
            const QPoint income = CellIncome + QPoint(TEdition::LaterSheetList, 0);
            ClickIn(main, income.x(), income.y());
            WaitUntilStill();
            const QRect cell(income.x() - 50, income.y() - 8, 100, 16);
            const QImage before = PictureIn(main, cell);
            Display().Type("7");
            WaitUntilStill();
            EXPECT_EQ(PictureIn(main, cell), before) << "the filed form takes no input";
            Display().Key("Escape");
        }))
        return;

    // 4, once more: a row added to the annual report's related parties. (The editor shows its
    //    sheet list beside the sheet from here on, which moves the cells of the quarterly return.)
    if (!Step(4, "rows", [&] {
            ClosePage(main);
            OpenForm(main, Edition.AnnualRow);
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
    QImage quarterly;
    if (!Step(9, "backup", [&] {
            ClosePage(main);
            // The quarterly return's cells as the screen shows them now (the later build's
            // filed form in its read-only look).
            const QImage workspace = PictureIn(main, reopenedCells);
            OpenForm(main, Edition.QuarterlyRow);
            ASSERT_TRUE(WaitFor([&] { return PictureIn(main, reopenedCells) != workspace; }))
                << "the quarterly return opens";
            WaitUntilStill();
            quarterly = PictureIn(main, reopenedCells);
            ClosePage(main);
            held = Holdings();
            BackUp(main, Edition);
            EXPECT_TRUE(std::filesystem::exists(Client().Home() / "Documents" / BackupFile));
        }))
        return;
    if (!Step(9, "delete", [&] {
            ClickIn(main, Edition.AnnualRow.x(), Edition.AnnualRow.y());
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
            Restore(main, Edition);
            EXPECT_EQ(Holdings(), held) << "accounts, properties, forms and files are back";
            EXPECT_EQ(SavedCells(FormFile("SAMPLE_A"), {"0:6:4"}).at("0:6:4").substr(0, 15),
                      "number 600000.0");
            // The restored account's card, and its quarterly return as it was.
            WaitUntilStill(); // the lists show the restore
            ASSERT_TRUE(ClickAndSee(main, FirstAccountCard.x(), FirstAccountCard.y()));
            WaitUntilStill();
            OpenForm(main, Edition.QuarterlyRow);
            EXPECT_TRUE(WaitFor([&] { return PictureIn(main, reopenedCells) == quarterly; }))
                << "the amounts and boxes are back on the screen";
            ClosePage(main);
        }))
        return;

    // 10. Logout back to the login window and a new login; a second start raises the first;
    //     exit.
    if (!Step(10, "logout", [&] {
            OpenSystemMenuEntry(main, "t", 1); // 注销
            EXPECT_TRUE(Display().WaitUntilHidden(main.Id)) << "the main window goes";
            const auto again = Display().WaitForTitle(LoginTitle, Client().Pid());
            ASSERT_TRUE(again) << "the login window is back";
            login = *again;
        }))
        return;
    if (!Step(10, "login-again", [&] {
            main = LogInRegional(login);
            ASSERT_NE(main.Id, 0u);
            EXPECT_TRUE(Display().WaitUntilHidden(login.Id)) << "the login window goes";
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
