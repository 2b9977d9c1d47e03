// The journey's steps 3-7 on a 20-sheet form (not pass/fail): a form created through the
// wizard, cells filled, validated with a problem fixed, saved, closed and opened again, and its
// declaration files exported, once through the windows of the staged client (a separate process
// on a virtual display, driven by key and mouse events, every wait on what the screen shows)
// and once through the engine and workspace calls that do the same work without windows, the
// two interleaved run by run. Prints the minimum and median of each, their ratios and the
// machine's load. Aim: the windows add at most 30 percent.
//
// The 20-sheet form is a template of this benchmark's own, registered in the client's private
// installation the way the installation registers its templates: a file in template/ and a
// FormType row.
//
//   bench_JourneyBench [runs]   (default 7)
//
// With JOURNEY_BENCH_PERF=<file> the client is recorded by perf (call graphs from DWARF) during
// the timed steps only, between runs the recording paused; read it with `perf report -i <file>`.
// Its figures then are the profiled client's, not the benchmark's.
#include "JourneyFixture.h"
#include "ProcessFigures.h"
#include "core/database/dmVexa.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaFormData.h"
#include "core/globals/unitConsts.h"
#include "core/tests/TestRoot.h"
#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitVexaClasses.h"
#include "edition/common/unitEitDeclarationFiles.h"
#include "engine/TemplateBook.h"
#include "engine/tools/SampleTemplates.h"
#include "engine/unitVTType.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/FileIO.h"
#include "platform/xls/Xls.h"
#include "workspace/unitVexaExportNames.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vexa::desktoptest {
namespace {

namespace fs = std::filesystem;
using namespace vexa::benchfigures;

int Runs = 7;

const std::string BenchType = "BENCH_20";
const std::string BenchTemplate = "BENCH_20.xls";
const std::string BenchDescription = "二十页申报表（基准）";
const std::string TaxpayerID = "91440300MA5F000009";
const std::string FullName = "深圳禾岭科技有限公司";

// The sample quarterly return's main sheet, copied to 20 sheets of 100 computed rows each; its
// main sheet exports through the form's file name pattern, as a whole form.
std::string TwentySheetTemplate() {
    auto book = samples::MakeLargeForm(20, 100);
    book->FindSheet("控制")->SetString(9, 24, "0");
    return xls::SaveXls(*book);
}

// The sheet list beside a form of many sheets (its width and the splitter's handle) moves the
// cells of the main sheet right by this much; the journey's amounts and boxes are placed
// without it.
constexpr int SheetListWidth = 154;
QPoint OnSheet(const QPoint& Cell) {
    return Cell + QPoint(SheetListWidth, 0);
}
QRect OnSheet(const QRect& Area) {
    return Area.translated(SheetListWidth, 0);
}
// The workspace's form list with the one form of the account: its row.
const QPoint FormRow(500, 139);

// The declaration files an export wrote under Folder (the period folder and the form's backup
// archive).
int ExportedFiles(const fs::path& Folder) {
    std::error_code error;
    if (!fs::is_directory(Folder, error))
        return 0;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Folder, error))
        files += entry.is_regular_file() ? 1 : 0;
    return files;
}

double Min(const std::vector<double>& Values) {
    return *std::min_element(Values.begin(), Values.end());
}

void PrintFigure(const char* What, const std::vector<double>& Values) {
    std::printf("%-22s min %.0f ms, median %.0f ms\n", (std::string(What) + ":").c_str(),
                Min(Values), Median(Values));
}

// The wall times of one run's steps, each from the end of the one before, and the CPU time the
// processes took meanwhile: the client's, this one's, and the display's (X server, window
// manager).
class TLaps {
public:
    struct TStep {
        std::string Name;
        double Ms, ClientCpuMs, OwnCpuMs, DisplayCpuMs, ServerCpuMs;
        // The wall time the client's CPU does not account for.
        double NotClientMs = Ms - ClientCpuMs;
    };
    explicit TLaps(pid_t Client = 0, std::vector<pid_t> Display = {})
        : client_(Client), display_(std::move(Display)) {
        Mark();
    }
    void Lap(const std::string& Step) {
        const auto now = std::chrono::steady_clock::now();
        Steps.push_back({Step, std::chrono::duration<double, std::milli>(now - last_).count(),
                         ClientCpu() - client0_, CpuMs(getpid()) - own0_, DisplayCpu() - display0_,
                         ServerCpu() - server0_});
        Mark();
    }
    // The sum of one figure over the steps.
    double Total(double TStep::*Figure) const {
        double total = 0;
        for (const auto& step : Steps)
            total += step.*Figure;
        return total;
    }
    double Total() const { return Total(&TStep::Ms); }
    std::vector<TStep> Steps;

private:
    double ClientCpu() const { return client_ > 0 ? CpuMs(client_) : 0; }
    // The X server's (the first of the display's processes).
    double ServerCpu() const { return display_.empty() ? 0 : CpuMs(display_.front()); }
    double DisplayCpu() const {
        double cpu = 0;
        for (const pid_t process : display_)
            cpu += CpuMs(process);
        return cpu;
    }
    void Mark() {
        last_ = std::chrono::steady_clock::now();
        client0_ = ClientCpu();
        own0_ = CpuMs(getpid());
        display0_ = DisplayCpu();
        server0_ = ServerCpu();
    }
    pid_t client_;
    std::vector<pid_t> display_;
    std::chrono::steady_clock::time_point last_;
    double client0_ = 0, own0_ = 0, display0_ = 0, server0_ = 0;
};

// The median of one figure of each step over the runs.
std::vector<double> StepMedians(const std::vector<TLaps>& Runs,
                                double TLaps::TStep::*Figure = &TLaps::TStep::Ms) {
    std::vector<double> medians;
    for (std::size_t step = 0; step < Runs.front().Steps.size(); ++step) {
        std::vector<double> values;
        for (const TLaps& run : Runs)
            values.push_back(run.Steps.at(step).*Figure);
        medians.push_back(Median(values));
    }
    return medians;
}

// perf recording one process, paused until Resume and between Pause and the next Resume (its
// control FIFOs; each command waits for perf's acknowledgement). Inactive when File is empty.
class TProfile {
public:
    TProfile(const std::string& File, pid_t Process) {
        if (File.empty())
            return;
        const fs::path fifos =
            fs::temp_directory_path() / ("journey-perf-" + std::to_string(getpid()));
        control_ = (fifos.string() + ".ctl");
        ack_ = (fifos.string() + ".ack");
        ::mkfifo(control_.c_str(), 0600);
        ::mkfifo(ack_.c_str(), 0600);
        const std::string process = std::to_string(Process),
                          control = "fifo:" + control_ + "," + ack_;
        perf_ = ::fork();
        if (perf_ == 0) {
            ::execlp("perf", "perf", "record", "-q", "-F", "2000", "--call-graph", "dwarf,32768",
                     "-D", "-1", "--control", control.c_str(), "-p", process.c_str(), "-o",
                     File.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        commands_ = ::open(control_.c_str(), O_WRONLY);
        acks_ = ::open(ack_.c_str(), O_RDONLY);
    }
    ~TProfile() {
        if (perf_ <= 0)
            return;
        ::close(commands_);
        ::close(acks_);
        ::kill(perf_, SIGINT);
        ::waitpid(perf_, nullptr, 0);
        fs::remove(control_);
        fs::remove(ack_);
    }
    TProfile(const TProfile&) = delete;
    TProfile& operator=(const TProfile&) = delete;

    void Resume() { Command("enable\n"); }
    void Pause() { Command("disable\n"); }

private:
    void Command(const std::string& Text) {
        if (perf_ <= 0)
            return;
        if (::write(commands_, Text.data(), Text.size()) < 0)
            return;
        char ack[8];
        (void)!::read(acks_, ack, sizeof ack);
    }

    pid_t perf_ = 0;
    std::string control_, ack_;
    int commands_ = -1, acks_ = -1;
};

// One figure summed over each run's steps.
std::vector<double> Totals(const std::vector<TLaps>& Runs, double TLaps::TStep::*Figure) {
    std::vector<double> totals;
    for (const TLaps& run : Runs)
        totals.push_back(run.Total(Figure));
    return totals;
}

// The same work without windows, in this process: a private root with a database, the account
// and the bench's form type over the same template.
class TCallRoot {
public:
    TCallRoot()
        : root_(fs::temp_directory_path() / ("vexa-journey-bench-" + std::to_string(getpid()))),
          dm_(std::make_unique<TVexaDM>()) {
        fs::create_directories(root_.Path() / "template");
        rtl::WriteFileAtomically((root_.Path() / "template" / BenchTemplate).string(),
                                 TwentySheetTemplate());
        dm_->Execute(RegisterTypeSql());
        account_ = VexaAccountHelper->InsertAccount(FullName, TaxpayerID, "", "", "0");
        VexaGlobals->CurrentAccountID = account_;
        exports_ = root_.Path() / "exports";
    }

    // The FormType row of the bench's template (quarterly, its declaration files exported).
    static std::string RegisterTypeSql() {
        return "INSERT INTO FormType (Category, SubCategory, Name, Description, TemplateURL, "
               "Version, Build, BizDateType, PzzlDm, FtConfig, SortID) VALUES ('TAX', 'QYSDS', '" +
               BenchType + "', '" + BenchDescription + "', '" + BenchTemplate +
               "', '1.0', '1', '2', '', '10000000000', 0)";
    }

    // Steps 3-7; the form is deleted afterwards (not timed).
    TLaps Run() {
        TLaps laps;
        const int id = CreateForm();
        const std::unique_ptr<TVexaFormMD> record = VexaFormHelper->QueryForm(id);
        const std::string file = VexaFormDataDir(account_) + record->URL;
        {
            TTemplateBook book;
            auto form = Open(book, file, *record, true);
            laps.Lap("3 create");
            Fill(book.Book());
            laps.Lap("4 fill");
            form->ValidateData(-1);
            book.Book().GetSheet(0).SetString(1, 24, LegalPersonID);
            book.Book().Recalculate();
            Check(form->ValidateData(-1)->Count() == 0, "the fixed form validates clean");
            laps.Lap("5 validate");
            Save(*form, file, *record);
        }
        TTemplateBook book;
        auto form = Open(book, file, *record, false);
        Check(book.Book().GetSheet(0).GetValue(4, 6).Number == 600000, "the amount is back");
        laps.Lap("6 save, reopen");
        Export(*form, *record);
        laps.Lap("7 export");
        for (const int id : VexaFormHelper->QueryFormIDs(account_)) {
            fs::remove(VexaFormHelper->QueryFormDataPath(account_, id));
            VexaFormHelper->DeleteForm(id);
        }
        Check(ExportedFiles(exports_) >= 2, "the declaration files and the backup are written");
        fs::remove_all(exports_);
        return laps;
    }

private:
    static void Check(bool Holds, const char* What) {
        if (!Holds) {
            std::fprintf(stderr, "the calls went wrong: %s\n", What);
            std::exit(1);
        }
    }

    // What the wizard does for the period the client proposes.
    int CreateForm() {
        const auto type = VexaFormHelper->QueryFormType(BenchType);
        const rtl::TDateTime begin = rtl::EncodeDate(2024, 4, 1),
                             end = rtl::EncodeDate(2024, 6, 30);
        const std::string name = VexaFormDataFileName(BenchType, begin, end);
        const std::string bytes = rtl::ReadFileBytes(VexaTemplateDir() + type->TemplateURL);
        fs::create_directories(VexaFormDataDir());
        rtl::WriteFileAtomically(VexaFormDataDir() + name,
                                 TVFDGenerator(name, FormDataPassphrase()).Encrypt(bytes));
        const rtl::TDateTime now = rtl::Now();
        return VexaFormHelper->InsertForm(account_, type->ID, type->Version, type->Build, 1, now,
                                          now, name, begin, end, type->BizDateType);
    }

    // The editor's load: the workbook, Init, a new form saved at once, the validation.
    static std::unique_ptr<TVexaTemplate> Open(TTemplateBook& Book, const std::string& File,
                                               const TVexaFormMD& Record, bool IsNew) {
        auto form = std::make_unique<TVexaTemplate>(Book, File, &Record);
        form->Init(IsNew);
        if (form->IsModified())
            form->SaveWorkbook(File);
        form->ValidateData(-1);
        return form;
    }

    // The amounts and the box the window types and ticks, each edit recalculated.
    static void Fill(sheet::TWorkbook& Book) {
        sheet::TSheet& main = Book.GetSheet(0);
        main.SetNumber(4, 6, 600000);
        Book.Recalculate();
        main.SetNumber(4, 7, 250000);
        Book.Recalculate();
        main.SetString(2, 17, "√");
        Book.Recalculate();
    }

    TExportNameParts NameParts(const TVexaFormMD& Record) const {
        return {FullName, TaxpayerID, BenchDescription, Record.BizDateBegin, Record.BizDateEnd};
    }

    // The file, the copy of each XML part beside it, the modified date.
    void Save(TVexaTemplate& Form, const std::string& File, const TVexaFormMD& Record) {
        Form.SaveWorkbook(File);
        const auto parts = ExportXmlList(Form, true, Record.URL, NameParts(Record));
        const std::string folder = VexaFormDataDir(account_) + ExtractFileNameNoExt(Record.URL);
        fs::create_directories(folder);
        for (const auto& part : parts->Entries())
            rtl::WriteFileAtomically(
                folder + "/" + part.Key + ".xml",
                DeclaredEncodingOfText(Form.GetXMLString(Index(part)) + "\r\n"));
        VexaFormHelper->UpdateFormModifiedDate(Record.ID, rtl::Now());
    }

    // The declaration files into the period folder, the form's backup archive beside them.
    void Export(TVexaTemplate& Form, const TVexaFormMD& Record) {
        const auto parts = ExportXmlList(Form, false, Record.URL, NameParts(Record));
        const std::string period = (exports_ / CheckedExportFileName(FullName)).string() + "/";
        for (const auto& part : parts->Entries())
            WriteDeclarationFile(period, {BenchDescription, part.Key,
                                          DeclaredEncodingOfText(Form.GetXMLString(Index(part)))});
        auto item = std::make_shared<TVexaList>(true);
        item->AddString("TaxpayerID", TaxpayerID);
        item->AddString("FormTypeName", BenchType);
        item->AddString("BizDateBegin", rtl::DateTimeToStr(Record.BizDateBegin));
        item->AddString("BizDateEnd", rtl::DateTimeToStr(Record.BizDateEnd));
        item->AddString("ContentType", "0");
        auto list = std::make_unique<TStringList>();
        list->AddObject("1", item);
        const std::string archive = VexaFormHelper->BackUpFormList(std::move(list));
        fs::create_directories(exports_ / "backup");
        rtl::CopyFileAtomically(archive, (exports_ / "backup" / "form.zip").string());
    }

    static int Index(const TStringList::TEntry& Part) {
        const auto index = std::dynamic_pointer_cast<TVTIndexObject>(Part.Object);
        return index ? index->Value : -1;
    }

    coretest::TTestRoot root_;
    std::unique_ptr<TVexaDM> dm_;
    int account_ = 0;
    fs::path exports_;
};

class JourneyBench : public TJourneyTest {
protected:
    // The client's private installation with the bench's template registered and the account
    // stored for the user that the first login made (as an administrator would, between two
    // starts), logged in again, the workspace open.
    TDesktopWindow PrepareClient() {
        const fs::path templates = Client().Root() / "template";
        rtl::WriteFileAtomically((templates / BenchTemplate).string(), TwentySheetTemplate());
        EXPECT_TRUE(Client().Execute(TCallRoot::RegisterTypeSql() + ";"));
        if (LogIn().Id == 0)
            return {};
        Client().Signal(SIGTERM);
        EXPECT_EQ(Client().WaitForExit(), 0);
        EXPECT_TRUE(Client().Execute(
            "INSERT INTO Account (FullName, TaxPayerID, TaxPayerPWD, TaxPayerLoginName, "
            "AccountType) VALUES ('" +
            FullName + "', '" + TaxpayerID +
            "', '', '', '0'); INSERT INTO UserAccount (UserID, AccountID) SELECT ID, (SELECT "
            "MAX(ID) FROM Account) FROM \"User\";"));
        const TDesktopWindow main = LogIn();
        if (main.Id == 0)
            return {};
        OpenWorkspace(main);
        EXPECT_TRUE(WaitForWidth(main.Id, Display().Width())) << "the full style";
        WaitUntilStill();
        return main;
    }

    TDesktopWindow LogIn() {
        const TDesktopWindow login = StartToRegionalLogin();
        return login.Id == 0 ? login : LogInRegional(login);
    }

    // What the first run's screen showed once it settled at each point of the road, and the
    // later runs' waits for the same picture: a definite sign that the client got there, where
    // a quiet period would add its own length to every step. False when the picture does not
    // come.
    bool Shows(const std::string& Sign, const TDesktopWindow& Window, const QRect& Area) {
        const auto known = signs_.find(Sign);
        if (known == signs_.end()) {
            // Untimed: quiet for long enough that a busy client finished what it started.
            const auto still = Still;
            Still = std::chrono::milliseconds(500);
            WaitUntilStill();
            Still = still;
            signs_.emplace(Sign, PictureIn(Window, Area));
            return true;
        }
        return WaitFor([&] { return PictureIn(Window, Area) == known->second; });
    }

    // The screen around a point of a window: a cell with its frame, a list row.
    static QRect Around(const QPoint& Point) {
        return QRect(Point.x() - 60, Point.y() - 10, 120, 20);
    }

    // Steps 3-7 through the windows; the form is deleted afterwards (not timed).
    TLaps Run(const TDesktopWindow& Main, int Number, TProfile& Profile) {
        const fs::path folder = Client().Home() / ("export-" + std::to_string(Number));
        fs::create_directories(folder);
        Profile.Resume();
        TLaps laps(Client().Pid(), Display().Processes());
        [&] {
            // 3. The wizard proposes the bench's type and the period.
            const TDesktopWindow wizard = OpenWizard(Main);
            ASSERT_NE(wizard.Id, 0u);
            ASSERT_TRUE(
                Shows("the periods", wizard, QRect(0, 0, wizard.Width, WizardFinish.y() - 20)));
            ClickIn(wizard, WizardFinish.x(), WizardFinish.y());
            ASSERT_TRUE(Display().WaitUntilHidden(wizard.Id)) << "the wizard closes";
            ASSERT_TRUE(Shows("the new form", Main, OnSheet(FilledCells)));
            laps.Lap("3 create");
            // 4. Amounts typed, the box ticked.
            ASSERT_TRUE(ClickAndSee(Main, OnSheet(CellIncome).x(), OnSheet(CellIncome).y()))
                << "the amount's cell is the active one";
            Display().Type("600000");
            Display().Key("Return");
            Display().Type("250000");
            Display().Key("Return");
            ASSERT_TRUE(
                ClickAndSee(Main, OnSheet(CellSmallProfit).x(), OnSheet(CellSmallProfit).y()))
                << "the box is ticked";
            ClickIn(Main, CellTitle.x(), CellTitle.y());
            ASSERT_TRUE(Shows("the filled cells", Main, OnSheet(FilledCells)));
            ASSERT_NE(signs_.at("the filled cells"), signs_.at("the new form"))
                << "the amounts and the box show";
            laps.Lap("4 fill");
            // 5. The problem listed, reached, fixed; the list empty.
            ClickIn(Main, EditorValidate.x(), EditorValidate.y());
            Dismiss("报表审核");
            ClickIn(Main, ValidationTab.x(), ValidationTab.y());
            const QRect first(FirstProblem.x() - 200, FirstProblem.y() - 3, 400, 6);
            ASSERT_TRUE(Shows("the problem", Main, first));
            ClickIn(Main, FirstProblem.x(), FirstProblem.y());
            ASSERT_TRUE(WaitFor([&] {
                return PixelIn(Main, RowHeader25) != PixelIn(Main, RowHeader24);
            })) << "the problem's row is the active one";
            TypeIntoCell(Main, CellLegalID, LegalPersonID);
            ClickIn(Main, EditorValidate.x(), EditorValidate.y());
            const QRect empty(EmptyProblemRow.x() - 200, EmptyProblemRow.y() - 3, 400, 6);
            ASSERT_TRUE(WaitFor([&] { return PictureIn(Main, first) == PictureIn(Main, empty); }))
                << "the validation list is empty";
            laps.Lap("5 validate");
            // 6. Saved, closed, opened again with the values shown.
            ClickIn(Main, EditorSave.x(), EditorSave.y());
            Dismiss("报表保存");
            const TDesktopWindow now = Display().Refresh(Main.Id);
            ClickIn(now, now.Width - PageCloseFromRight, PageCloseY);
            ASSERT_TRUE(Shows("the form list", Main, Around(FormRow)));
            Display().DoubleClick(now.X + FormRow.x(), now.Y + FormRow.y());
            ASSERT_TRUE(Shows("the filled cells", Main, OnSheet(FilledCells)))
                << "the amounts and the box are back";
            laps.Lap("6 save, reopen");
            // 7. The declaration files exported into the chosen folder.
            Display().Activate(Main.Id);
            Display().Key("ctrl+e");
            ASSERT_TRUE(Answer("报表导出", "n")) << "no Excel copy";
            ChooseFile("选择导出目录", folder.string());
            Dismiss("报表导出");
            laps.Lap("7 export");
        }();
        Profile.Pause();
        EXPECT_GE(ExportedFiles(folder), 2) << "the declaration files and the backup";
        fs::remove_all(folder);
        ClosePage(Main);
        ClickIn(Main, FormRow.x(), FormRow.y());
        ClickIn(Main, DeleteFormButton.x(), DeleteFormButton.y());
        EXPECT_TRUE(Answer("删除报表", "y"));
        Dismiss("删除报表");
        EXPECT_TRUE(WaitFor([&] { return Client().Query("SELECT COUNT(*) FROM Form") == "0"; }));
        WaitUntilStill();
        return laps;
    }

private:
    std::map<std::string, QImage> signs_;
};

TEST_F(JourneyBench, TwentySheetFormThroughTheWindowsBesideTheCalls) {
    StartDisplay();
    const TDesktopWindow main = PrepareClient();
    ASSERT_NE(main.Id, 0u);
    ASSERT_EQ(Client().Query("SELECT COUNT(*) FROM UserAccount"), "1")
        << "the account is the user's";
    ASSERT_FALSE(HasFailure());
    // The timed waits look at the screen and the windows as often as they can be read.
    Poll = std::chrono::milliseconds(2);
    Still = std::chrono::milliseconds(30);
    Display().SetWindowPoll(std::chrono::milliseconds(2));
    TCallRoot calls;
    const char* perfFile = std::getenv("JOURNEY_BENCH_PERF");
    TProfile profile(perfFile ? perfFile : "", Client().Pid());
    std::printf("load before: %s\n", LoadAverages().c_str());
    std::vector<TLaps> windows, direct;
    for (int run = 0; run <= Runs && !HasFailure(); ++run) {
        TLaps throughWindows = Run(main, run, profile);
        TLaps throughCalls = calls.Run();
        if (run == 0 || HasFailure())
            continue; // the first pair warms the caches
        std::printf("run %d: windows %.0f ms, calls %.0f ms\n", run, throughWindows.Total(),
                    throughCalls.Total());
        windows.push_back(std::move(throughWindows));
        direct.push_back(std::move(throughCalls));
    }
    if (HasFailure())
        std::printf("the screen then: %s\n",
                    Display().Screenshot("failed", "journey-bench").c_str());
    ASSERT_FALSE(HasFailure());
    const std::vector<double> windowTotals = Totals(windows, &TLaps::TStep::Ms),
                              callTotals = Totals(direct, &TLaps::TStep::Ms);
    std::printf("runs: %zu pairs, interleaved\n", windows.size());
    PrintFigure("through the windows", windowTotals);
    PrintFigure("through the calls", callTotals);
    std::printf("ratio of minima %.2f, of medians %.2f\n", Min(windowTotals) / Min(callTotals),
                Median(windowTotals) / Median(callTotals));
    PrintFigure("the client's CPU", Totals(windows, &TLaps::TStep::ClientCpuMs));
    // What a client that took no CPU at all would still take through the windows: the X server
    // and the window manager, the harness reading the screen, and the waits between them.
    const std::vector<double> floor = Totals(windows, &TLaps::TStep::NotClientMs);
    PrintFigure("not the client's CPU", floor);
    std::printf("  its ratio to the calls: of minima %.2f, of medians %.2f\n",
                Min(floor) / Min(callTotals), Median(floor) / Median(callTotals));
    PrintFigure("  the display's CPU", Totals(windows, &TLaps::TStep::DisplayCpuMs));
    PrintFigure("   of which X server's", Totals(windows, &TLaps::TStep::ServerCpuMs));
    PrintFigure("  the bench's CPU", Totals(windows, &TLaps::TStep::OwnCpuMs));
    std::printf("median of each step:  windows (client CPU, bench CPU, display CPU)   calls\n");
    const std::vector<double> windowSteps = StepMedians(windows), callSteps = StepMedians(direct);
    const std::vector<double> clientCpu = StepMedians(windows, &TLaps::TStep::ClientCpuMs),
                              ownCpu = StepMedians(windows, &TLaps::TStep::OwnCpuMs),
                              displayCpu = StepMedians(windows, &TLaps::TStep::DisplayCpuMs);
    for (std::size_t step = 0; step < windowSteps.size(); ++step)
        std::printf("  %-16s %8.0f ms (%6.0f ms, %6.0f ms, %6.0f ms) %8.0f ms\n",
                    windows.front().Steps[step].Name.c_str(), windowSteps[step], clientCpu[step],
                    ownCpu[step], displayCpu[step], callSteps[step]);
    std::printf("load after: %s\n", LoadAverages().c_str());
}

} // namespace
} // namespace vexa::desktoptest

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        vexa::desktoptest::Runs = std::max(1, std::atoi(argv[1]));
    ::setenv("VEXA_STAGE_DIR", VEXA_STAGED_ROOT, 0);
    return RUN_ALL_TESTS();
}
