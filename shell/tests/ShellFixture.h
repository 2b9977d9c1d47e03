// What the shell's window tests share: a private installation root with a fresh database and a
// fresh module registry, the message boxes and the desktop's shell-open answered by recorders,
// the login state cleared, and helpers that put modules and categories into the tables.
#pragma once

#include "core/database/dmUser.h"
#include "core/database/dmVexa.h"
#include "core/domain/unitVexaModule.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "platform/dispatch/MainThread.h"
#include "shell/unitShellOpen.h"
#include "shell/unitShellUI.h"
#include "testsupport/MessageBoxRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace vexa::shelltest {

// Records what would have been handed to the desktop.
class TShellOpenRecorder : public TShellOpener {
public:
    TShellOpenRecorder() : previous_(SetShellOpener(this)) {}
    ~TShellOpenRecorder() override { SetShellOpener(previous_); }
    bool Open(const std::string& Target, bool IsFile) override {
        Opened.push_back((IsFile ? "file:" : "web:") + Target);
        return true;
    }
    std::vector<std::string> Opened;

private:
    TShellOpener* previous_;
};

// Runs the queued calls of the main thread and the Qt events until Done or a few seconds.
inline bool PumpUntil(const std::function<bool()>& Done, int Milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!Done() && timer.elapsed() < Milliseconds) {
        dispatch::DefaultDispatcher().ProcessPending();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return Done();
}

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("vexa-shell-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        for (const char* folder : {"data", "config", "bin", "images/custom"})
            std::filesystem::create_directories(root_ / folder);
        savedRoot_ = VexaGlobals->RootPath;
        const char* config = std::getenv("XDG_CONFIG_HOME");
        savedConfig_ = config ? config : "";
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        VexaGlobals->RootPath = root_.string() + "/";
        VexaGlobals->LoggedIn = false;
        VexaGlobals->CurrentUserID = -1;
        VexaGlobals->CurrentAccountID = -1;
        dm_ = std::make_unique<TVexaDM>();
        VexaSystemConfig->LoadGlobalConfig();
        savedTerminator_ = SetApplicationTerminator([this] { ++terminations_; });
        savedModules_ = VexaModuleHelper;
        modules_ = std::make_unique<TVexaModuleHelper>();
        VexaModuleHelper = modules_.get();
    }

    void TearDown() override {
        QApplication::processEvents();
        dispatch::DefaultDispatcher().ProcessPending();
        VexaModuleHelper = savedModules_;
        modules_.reset();
        SetApplicationTerminator(savedTerminator_);
        VexaUserHelper->SetCurrentUserProfile(nullptr);
        VexaGlobals->LoggedIn = false;
        VexaGlobals->CurrentUserID = -1;
        VexaGlobals->CurrentAccountID = -1;
        dm_.reset();
        VexaGlobals->RootPath = savedRoot_;
        setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        std::filesystem::remove_all(root_);
    }

    void Sql(const std::string& Statement) { dm_->Execute(Statement); }

    // A category row: level 1 with index ≥ 0 makes a page; deeper levels are groups under
    // Parent.
    void Category(const std::string& Name, int Level, int CatType, int Index,
                  const std::string& Parent = "", const std::string& VisibleFilter = "",
                  const std::string& EnabledFilter = "") {
        Sql("INSERT INTO Category (Category, Label, Level, CatType, \"Index\", Parent, "
            "VisibleFilter, EnabledFilter) VALUES ('" +
            Name + "', '" + Name + "分类', " + std::to_string(Level) + ", " +
            std::to_string(CatType) + ", " + std::to_string(Index) + ", '" + Parent + "', '" +
            VisibleFilter + "', '" + EnabledFilter + "')");
    }

    struct TModuleRow {
        std::string Category;
        std::string Name;
        int ActionType = 1;
        std::string ActionName = "";
        std::string FrameClass = "";
        std::string URL = "";
        int StartupIndex = 0;
        std::string VisibleFilter = "";
        std::string EnabledFilter = "";
        int ModuleType = 1;
    };
    void Module(const TModuleRow& Row) {
        Sql("INSERT INTO Module (Category, ModuleName, DisplayName, Description, ModuleType, "
            "\"Index\", ActionType, ActionName, FrameClassName, URL, StartupIndex, VisibleFilter, "
            "EnabledFilter, Active) VALUES ('" +
            Row.Category + "', '" + Row.Name + "', '" + Row.Name + "功能', '" + Row.Name +
            "说明', " + std::to_string(Row.ModuleType) + ", " + std::to_string(++moduleIndex_) +
            ", " + std::to_string(Row.ActionType) + ", '" + Row.ActionName + "', '" +
            Row.FrameClass + "', '" + Row.URL + "', " + std::to_string(Row.StartupIndex) + ", '" +
            Row.VisibleFilter + "', '" + Row.EnabledFilter + "', 1)");
    }

    TVexaModule* ModuleNamed(const std::string& Name) const {
        return VexaModuleHelper->GetModuleByName(Name);
    }

    // A local user; returns its ID.
    int User(const std::string& Name, const std::string& Password, bool RegInServ = false) {
        TVexaUserProfile profile;
        profile.userName = Name;
        profile.password = TUserDMPassword(Password);
        profile.name = Name + "姓名";
        profile.email = Name + "@example.cn";
        profile.RegInServ = RegInServ;
        return VexaUserHelper->CreateUser(profile);
    }
    static std::string TUserDMPassword(const std::string& Password) {
        return TUserDM::EncryptPassword(Password);
    }

    // What the sqlite3 tool prints for the SQL on the root's database.
    std::string Sqlite(const std::string& Query) const {
        const std::string command = "sqlite3 -batch '" + (root_ / "data" / "VexaDB.db").string() +
                                    "' \"" + Query + "\" 2>&1";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::string output;
        std::array<char, 4096> buffer;
        while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()))
            output += buffer.data();
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }

    std::filesystem::path root_;
    std::string savedRoot_, savedConfig_;
    std::unique_ptr<TVexaDM> dm_;
    std::unique_ptr<TVexaModuleHelper> modules_;
    TVexaModuleHelper* savedModules_ = nullptr;
    int moduleIndex_ = 0;
    int terminations_ = 0; // how often the application would have ended
    std::function<void()> savedTerminator_;
    testsupport::TMessageBoxRecorder boxes;
    TShellOpenRecorder opened;
};

} // namespace vexa::shelltest
