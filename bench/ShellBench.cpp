// Shell figures (not pass/fail). From process start to the login window shown (the host with
// the shell package on a fresh root, offscreen), beside a bare Qt program showing one dialog;
// and from the login to the main window shown with 100 modules in 20 categories, beside a bare
// Qt window with a tool box of the same 20 pages and 100 buttons.
#include "FirstWindow.h"
#include "core/database/dmVexa.h"
#include "core/domain/unitVexaModule.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "host/tests/HostRoot.h"
#include "shell/formLogin.h"
#include "shell/formMain.h"
#include "shell/unitShellDefaults.h"
#include "shell/unitShellUI.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <string>

using vexa::testsupport::THostRoot;

namespace {

// Times ten launches of the host as separate processes. The root is set up once before the loop
// and serves each launch, so its cost stays out of the figure.
void BM_HostToLoginWindow(benchmark::State& state) {
    THostRoot root("shell-bench", VEXA_HOST_PROGRAM, VEXA_CORE_LIBRARY);
    root.Link(VEXA_SHELL_LIBRARY);
    root.Link(VEXA_SHELL_PROBE);
    root.SetSettings({{"SYSTEM.LOADBPLPACKAGES", "vexa_main,ShellBenchProbe"},
                      {"UI.LOGINFORMCLASSNAME", "TShellBenchLoginForm"}});
    // The cd lets ./bin/Vexa resolve inside the root, the single quotes keep a path with spaces in
    // one piece, and stderr is dropped.
    const std::string command =
        "cd '" + root.Dir().string() + "' && QT_QPA_PLATFORM=offscreen ./bin/Vexa 2>/dev/null";
    for (auto _ : state)
        state.SetIterationTime(vexa::bench::SecondsToFirstWindow(state, command));
}
// Manual time reports what the loop passes to SetIterationTime instead of the library's own clock.
BENCHMARK(BM_HostToLoginWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PeerQtToFirstWindow(benchmark::State& state) {
    vexa::bench::PeerQtToFirstWindow(state, VEXA_QT_PEER_PROGRAM);
}
BENCHMARK(BM_PeerQtToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A root with 20 categories (4 pages of 4 groups) and 100 modules, and the user "sa".
class TShellRoot {
public:
    // RootPath is switched before the data module is created, so the rows go into this directory
    // and not into the real root. The process id in the name keeps two runs at the same time
    // apart.
    TShellRoot()
        : dir_(std::filesystem::temp_directory_path() /
               ("vexa-shell-bench-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "data");
        saved_ = vexa::VexaGlobals->RootPath;
        vexa::VexaGlobals->RootPath = dir_.string() + "/";
        dm_ = std::make_unique<vexa::TVexaDM>();
        vexa::VexaSystemConfig->LoadGlobalConfig();
        // One transaction holds the 20 category and 100 module inserts, so they are not committed
        // one at a time.
        dm_->dbMain.StartTransaction(nullptr);
        for (int page = 0; page < 4; ++page) {
            const std::string name = "PAGE" + std::to_string(page);
            dm_->Execute(
                "INSERT INTO Category (Category, Label, Level, CatType, \"Index\") VALUES ('" +
                name + "', '申报" + std::to_string(page) + "', 1, 1, " + std::to_string(page) +
                ")");
            // A group names its page in Parent: PAGE2_3 is a level 2 row under PAGE2. With the 4
            // page rows, the 16 groups make 20 categories.
            for (int group = 0; group < 4; ++group)
                dm_->Execute(
                    "INSERT INTO Category (Category, Label, Level, CatType, \"Index\", Parent, "
                    "MenuIndex, MenuLevel) VALUES ('" +
                    name + "_" + std::to_string(group) + "', '报表组" + std::to_string(group) +
                    "', 2, 1, " + std::to_string(group) + ", '" + name + "', -1, 0)");
        }
        for (int m = 0; m < 100; ++m) {
            // Deals the modules round the pages first, then the groups: m = 37 gives page 37 % 4 =
            // 1 and group 9 % 4 = 1, so PAGE1_1. Group 0 of each page ends with 7 modules, the
            // others with 6.
            const std::string category =
                "PAGE" + std::to_string(m % 4) + "_" + std::to_string((m / 4) % 4);
            dm_->Execute(
                "INSERT INTO Module (Category, ModuleName, DisplayName, Description, "
                "ModuleType, \"Index\", ActionType, ActionName, Active, ToolBarIndex) VALUES ('" +
                category + "', 'M" + std::to_string(m) + "', '企业所得税报表" + std::to_string(m) +
                "', '说明', 1, " + std::to_string(m) + ", 0, 'actStyle', 1, " +
                std::to_string(m < 5 ? m + 1 : 0) + ")");
        }
        dm_->dbMain.Commit(true);
        vexa::EnsureBuiltInLocalUser();
    }
    ~TShellRoot() {
        // Reset by hand because a member would otherwise live past this body, and the data module
        // has to go before its directory is deleted.
        dm_.reset();
        vexa::VexaGlobals->RootPath = saved_;
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path dir_;
    std::string saved_;
    std::unique_ptr<vexa::TVexaDM> dm_;
};

// The database is shared by the iterations, while the module helper and both forms are new in each
// one.
void BM_LoginToMainWindow(benchmark::State& state) {
    TShellRoot root;
    // With an empty terminator, a request to end the application made through it does not end the
    // benchmark run.
    vexa::SetApplicationTerminator([] {});
    for (auto _ : state) {
        vexa::TVexaModuleHelper modules;
        vexa::TVexaModuleHelper* saved = vexa::VexaModuleHelper;
        // The global points to a local helper, so it must be put back before that helper goes out
        // of scope. The inner block destroys the forms first, while the pointer is still good.
        vexa::VexaModuleHelper = &modules;
        {
            vexa::TVexaMainForm main;
            vexa::VexaMainForm = &main;
            vexa::TVexaLoginForm login;
            vexa::VexaLoginForm = &login;
            login.chbOffineLogin->setChecked(true);
            // Started after both forms exist, so building them is not counted.
            QElapsedTimer timer;
            timer.start();
            login.LogIn("sa", "123456", false, 0);
            // Handles the show and paint events still queued after the login, which belong to the
            // time until the window appears.
            QApplication::processEvents();
            state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
            // Checked after the time is taken. The four level 1 categories should give four pages;
            // without this test a failed login would pass as a fast one. SkipWithError does not
            // leave the function, so the logout and the restore below still run.
            if (!main.isVisible() || main.pageCategory->count() != 4)
                state.SkipWithError("the main window did not show its pages");
            login.LogOut();
        }
        vexa::VexaModuleHelper = saved;
    }
}
BENCHMARK(BM_LoginToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PeerQtToolBoxWindow(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QMainWindow window;
        // The window owns the tool box, which owns its pages and their buttons, so the widgets are
        // freed with the window at the end of the iteration, after the time is taken.
        auto* box = new QToolBox(&window);
        for (int group = 0; group < 20; ++group) {
            auto* page = new QWidget;
            auto* layout = new QVBoxLayout(page);
            for (int m = 0; m < 5; ++m) {
                auto* button = new QToolButton(page);
                // Numbers run from 0 to 99: the last button is 19 * 5 + 4.
                button->setText(QStringLiteral("企业所得税报表%1").arg(group * 5 + m));
                layout->addWidget(button);
            }
            box->addItem(page, QStringLiteral("报表组%1").arg(group));
        }
        window.setCentralWidget(box);
        window.show();
        QApplication::processEvents();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_PeerQtToolBoxWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    // Has to come before the QApplication, which picks its platform plugin when built. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt requires this attribute to be set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Takes Qt's own options out of argv before the benchmark library parses the rest, and must
    // exist before a benchmark creates a widget.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
