// The host program: stands outside the client's own libraries and drives their start-up in
// the fixed order: the application (with contexts shared for the embedded browser), the main
// data module (which opens or creates the local database in <root>data/), the pending
// database script, the global settings, the packages, the
// loader and update installation, then the main and login windows made by class name. Steps
// whose parts are not built yet are reported plainly.
#include "core/database/dmVexa.h"
#include "core/domain/unitVexaMisc.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitDeploymentKeys.h"
#include "core/globals/unitVexaSystem.h"
#include "core/windows/formVexaCustom.h"
#include "core/windows/unitStartupPackages.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/classreg/Package.h"
#include "platform/qtui/QtDispatcher.h"
#include "platform/qtui/ClientStyle.h"
#include "platform/winmsg/WindowMessage.h"
#include "update/package/unitVexaUpdate.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QPixmap>
#include <QStandardPaths>
#include <QTranslator>

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

void Report(const std::string& line) {
    std::printf("Vexa: %s\n", line.c_str());
    std::fflush(stdout);
}

void NotBuilt(const std::string& step) {
    Report("not built yet: " + step);
}

// The window of the class that the setting Key names, made by class name; nullptr (reported)
// when no window class of that name is registered.
vexa::TVexaCustomForm* CreateWindowOf(const char* key, const std::string& className) {
    vexa::TVexaCustomForm* window = nullptr;
    try {
        vexa::TVexaCustomForm::CreateInstance(window, className);
        Report(std::string(key) + " window \"" + className + "\" made");
    } catch (const vexa::classreg::EClassError& e) {
        NotBuilt(std::string("the window of ") + key + " \"" + className + "\" (" + e.what() + ")");
    }
    return window;
}

// True when the windowing system can be reached (or a platform was chosen explicitly): the
// platform layer aborts the process otherwise.
bool HasDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    return false;
}

// Qt's own texts (file dialogs, context menus, standard buttons, the browser's menus) in the
// client's language.
void LoadQtTranslations(QApplication& App) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase_zh_CN", "qtwebengine_zh_CN"}) {
        auto* translator = new QTranslator(&App);
        if (translator->load(QString::fromLatin1(catalogue), folder))
            QApplication::installTranslator(translator);
        else
            delete translator;
    }
}

// The client's icon for every window and the tray: the drawings of <root>images/app/ at the
// sizes title bars, task bars, trays and window switchers show. Every new window sends all the
// icon's sizes to the display, so the launchers' larger drawings (128 and 256 pixels, which
// the installed icon theme serves) stay out; each drawing is read once.
QIcon ApplicationIcon(const std::string& RootPath) {
    constexpr int LargestWindowIcon = 64;
    QIcon icon;
    const QDir folder(QString::fromStdString(RootPath + "images/app"));
    for (const QString& file : folder.entryList({QStringLiteral("vexa-*.png")}, QDir::Files)) {
        const QPixmap drawing(folder.filePath(file));
        if (!drawing.isNull() && drawing.width() <= LargestWindowIcon)
            icon.addPixmap(drawing);
    }
    return icon;
}

// True when a client of this installation runs already: it was asked to come to the front, and
// this start ends before it touches the database or the update packages.
bool HandedOverToRunningClient(const std::string& RootPath) {
    for (const char* windowClass :
         {vexa::winmsg::ClientLoginWindowClass, vexa::winmsg::ClientLoginWindowClassTest})
        if (vexa::winmsg::PostWindowMessage(RootPath, windowClass, vexa::winmsg::WM_RESTORE_REQUEST,
                                            0, 0))
            return true;
    return false;
}

// The folder file dialogs open in, and where relative names lead: the user's documents (else
// the home folder), not the program's bin/ that the loader starts it in.
void WorkInUserFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        QDir::setCurrent(documents);
    else
        QDir::setCurrent(QDir::homePath());
}

// Installs the update packages downloaded in earlier runs; a failure is reported and the
// client starts all the same (the packages stay for the next start).
void InstallDownloadedPackages() {
    try {
        vexa::VexaUpdateEngine->UpdateAllPackagesFromLocal();
        Report("downloaded update packages installed");
    } catch (const std::exception& e) {
        Report(std::string("installing downloaded update packages failed: ") + e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace vexa;
    if (!HasDisplay()) {
        std::fprintf(stderr, "Vexa: no display to show windows on; set DISPLAY or "
                             "WAYLAND_DISPLAY (or QT_QPA_PLATFORM=offscreen)\n");
        return 1;
    }
    // Must precede the application: the embedded browser shares the OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setStyle(new qtui::TClientStyle);
    QApplication::setApplicationName(QStringLiteral("Vexa"));
    if (HandedOverToRunningClient(VexaGlobals->RootPath)) {
        Report("a client of this installation runs already; it was brought to the front");
        return 0;
    }
    WorkInUserFolder();
    LoadQtTranslations(app);
    QApplication::setWindowIcon(ApplicationIcon(VexaGlobals->RootPath));
    qtui::TQtMainThreadDispatcher dispatcher(&app);
    dispatcher.OnException = [](const std::exception& e) { ShowError(e.what()); };

    std::unique_ptr<TVexaDM> dm;
    int result = 0;
    try {
        Report("root directory " + VexaGlobals->RootPath);
        LoadDeploymentKeys(VexaGlobals->RootPath);
        dm = std::make_unique<TVexaDM>();
        Report("local database open: " + dm->dbMain.FileName());
        VexaMiscHelper->ExecuteDBScriptUpdate();
        Report("pending database script handled");
        VexaSystemConfig->LoadGlobalConfig();
        Report("global settings loaded");
        // The user was told why; no window of a half-loaded set of packages is made.
        if (!LoadStartupPackages(VexaSystemConfig->LoadBplPackages()))
            throw std::runtime_error("the packages \"" + VexaSystemConfig->LoadBplPackages() +
                                     "\" could not be loaded");
        Report("packages loaded: \"" + VexaSystemConfig->LoadBplPackages() + "\"");
        VexaMiscHelper->UpdateVexaLoader();
        InstallDownloadedPackages();
        TVexaCustomForm* mainForm =
            CreateWindowOf("UI.MAINFORMCLASSNAME", VexaSystemConfig->MainFormClassName());
        TVexaCustomForm* loginForm =
            CreateWindowOf("UI.LOGINFORMCLASSNAME", VexaSystemConfig->LoginFormClassName());
        if (TVexaCustomForm* first = loginForm != nullptr ? loginForm : mainForm) {
            first->show();
            result = app.exec();
        } else {
            Report("start-up finished; no window to show yet");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Vexa: start-up failed: %s\n", e.what());
        result = 1;
    }
    FreeApplicationWindows();
    classreg::TPackageLoader::Instance().UnloadAllPackages();
    return result;
}
