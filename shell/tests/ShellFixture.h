// What the shell's window tests share: a private installation root with a fresh database (the
// core's fixture) and a fresh module registry, the message boxes and the desktop's shell-open
// answered by recorders, the login state cleared, and helpers that put modules and categories into
// the tables.
#pragma once

#include "core/database/dmUser.h"
#include "core/domain/unitVexaModule.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaProxy.h"
#include "core/tests/VexaDBFixture.h"
#include "core/windows/formVexaCustom.h"
#include "platform/dispatch/MainThread.h"
#include "shell/unitShellOpen.h"
#include "shell/unitShellUI.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/MessageBoxRecorder.h"
#include "testsupport/TestFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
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

// Frees the windows the application owns once the tests have run, while the application is
// whole, as the client's main does: left to the application's own clean-up, a filing window
// would outlive the browser's rendering, whose clean-up was registered when its page was first
// shown.
class TFreeApplicationWindows : public ::testing::Environment {
public:
    void TearDown() override { FreeApplicationWindows(); }
};
inline ::testing::Environment* const FreeApplicationWindowsAtTheEnd =
    ::testing::AddGlobalTestEnvironment(new TFreeApplicationWindows);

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

// What an accountant sees for the codes the tests use, so that rendered windows read as the real
// product does; other codes get a made-up label from the code.
inline std::string SampleLabel(const std::string& Code, const char* Suffix) {
    static const std::map<std::string, std::string> labels = {
        {"DECLARE", "申报纳税"},
        {"DECLARE_MONTH", "月(季)度申报"},
        {"DECLARE_YEAR", "年度申报"},
        {"HELP", "帮助中心"},
        {"TOOLS", "常用工具"},
        {"TOOLS_ALL", "全部工具"},
        {"SYSTEM", "系统管理"},
        {"SYSTEM_TOOLS", "系统工具"},
        {"QUARTER", "企业所得税季度预缴申报"},
        {"WITHHOLD", "非居民企业扣缴申报"},
        {"PREPAY", "分支机构预缴申报"},
        {"ANNUAL", "企业所得税年度申报"},
        {"HELPPAGE", "操作指南"},
        {"FRAME", "财务报表录入"},
        {"COMMON_SEARCH", "政策法规检索"},
        {"COMMON_ADCOLUMN", "办税公告"},
    };
    const auto found = labels.find(Code);
    return found != labels.end() ? found->second : Code + Suffix;
}

// The full name the sample users carry.
inline std::string SampleFullName(const std::string& UserName) {
    return UserName == "1000123" ? "李文静" : UserName + "姓名";
}

class ShellFixture : public VexaDBFixture {
protected:
    void SetUp() override {
        VexaDBFixture::SetUp();
        for (const char* folder : {"bin", "images/custom"})
            std::filesystem::create_directories(root_ / folder);
        VexaGlobals->LoggedIn = false;
        VexaGlobals->CurrentAccountID = -1;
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
        VexaProxy->SetSettings({}); // a test that saved a proxy leaves none behind
        VexaGlobals->LoggedIn = false;
        VexaGlobals->CurrentAccountID = -1;
        VexaDBFixture::TearDown();
    }

    void Sql(const std::string& Statement) { dm_->Execute(Statement); }

    // The installation's initial data (dist/seed/*.sql in name order), as the build puts it
    // into a fresh installation's database.
    void ApplyInstallationSeed() {
        const char* source = std::getenv("VEXA_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        std::vector<std::filesystem::path> scripts;
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::path(source) / "dist" / "seed"))
            if (entry.path().extension() == ".sql")
                scripts.push_back(entry.path());
        std::sort(scripts.begin(), scripts.end());
        for (const auto& script : scripts)
            dm_->dbMain.ExecuteScript(test::ReadFile(script));
    }

    // A category row: level 1 with index ≥ 0 makes a page; deeper levels are groups under
    // Parent.
    void Category(const std::string& Name, int Level, int CatType, int Index,
                  const std::string& Parent = "", const std::string& VisibleFilter = "",
                  const std::string& EnabledFilter = "") {
        Sql("INSERT INTO Category (Category, Label, Level, CatType, \"Index\", Parent, "
            "VisibleFilter, EnabledFilter) VALUES ('" +
            Name + "', '" + SampleLabel(Name, "分类") + "', " + std::to_string(Level) + ", " +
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
            Row.Category + "', '" + Row.Name + "', '" + SampleLabel(Row.Name, "功能") + "', '" +
            Row.Name + "说明', " + std::to_string(Row.ModuleType) + ", " +
            std::to_string(++moduleIndex_) + ", " + std::to_string(Row.ActionType) + ", '" +
            Row.ActionName + "', '" + Row.FrameClass + "', '" + Row.URL + "', " +
            std::to_string(Row.StartupIndex) + ", '" + Row.VisibleFilter + "', '" +
            Row.EnabledFilter + "', 1)");
    }

    TVexaModule* ModuleNamed(const std::string& Name) const {
        return VexaModuleHelper->GetModuleByName(Name);
    }

    // A local user; returns its ID.
    int User(const std::string& Name, const std::string& Password, bool RegInServ = false) {
        TVexaUserProfile profile;
        profile.userName = Name;
        profile.password = TUserDM::EncryptPassword(Password);
        profile.name = SampleFullName(Name);
        profile.email = Name + "@example.cn";
        profile.RegInServ = RegInServ;
        return VexaUserHelper->CreateUser(profile);
    }

    std::unique_ptr<TVexaModuleHelper> modules_;
    TVexaModuleHelper* savedModules_ = nullptr;
    int moduleIndex_ = 0;
    int terminations_ = 0; // how often the application would have ended
    std::function<void()> savedTerminator_;
    testsupport::TMessageBoxRecorder boxes;
    TShellOpenRecorder opened;
};

// With the loopback server as the security service: no proxy, short time limits.
class ShellServiceFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"})
            ::unsetenv(name);
        VexaProxy->SetSettings({});
        VexaProxy->SetPrepareTransport(false);
        TVexaTransportLimits limits;
        limits.ConnectTimeoutMs = 2000;
        limits.TimeoutMs = 3000;
        VexaProxy->SetTransportLimits(limits);
        VexaSystemConfig->SetVexaServiceURLSecurity(server.Url(""));
    }
    void TearDown() override {
        VexaProxy->SetPrepareTransport(true);
        VexaProxy->SetTransportLimits({});
        ShellFixture::TearDown();
    }
    test::TLoopbackHttpServer server;
};

// The core service's answer carrying a reply bean with a code, a message and response items.
inline std::string ReplyBean(const std::string& Code, const std::string& Message,
                             const std::string& Items = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><service><handler>"
           "vexa.securityService</handler><replyCode>" +
           Code + "</replyCode><replyMsg>" + Message +
           "</replyMsg></service></head><body><response><items>" + Items +
           "</items></response></body></root>";
}
inline test::THttpReply CoreReply(const std::string& Bean) {
    return test::THttpReply::SoapString("invoke", "urn:CoreService", Bean);
}
inline constexpr const char* kCorePath = "/services/CoreService";

} // namespace vexa::shelltest
