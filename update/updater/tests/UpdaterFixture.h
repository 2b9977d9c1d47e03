// A private installation for updater tests: root/bin with the real loader and a stand-in
// client that notes each start, a deployment.ini that points at a loopback update server and
// trusts the test signing key, and its own runtime folder for the window sockets.
#pragma once

#include "platform/qtui/QtDispatcher.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/IniFile.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/Screens.h"
#include "testsupport/UpdatePackages.h"
#include "update/updater/unitUpdateEx.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace vexa::test {

namespace fs = std::filesystem;
using THttpFault = THttpReply::TFault;

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        savedRuntime_ = runtime != nullptr ? runtime : "";
        ::setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
        fs::create_directories(root + "update");
        fs::create_directories(root + "bin");
        fs::create_directories(outside);
        fs::copy_file(VEXA_LOADER_PROGRAM, root + "bin/VexaLoader");
        WriteBytes(root + "bin/Vexa", "#!/bin/sh\npwd >> \"$0-started\"\n");
        fs::permissions(root + "bin/Vexa", fs::perms(0755));
        WriteDeployment(TestPublicKeyText());
    }

    void TearDown() override { ::setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1); }

    void WriteDeployment(const std::string& publicKey) {
        WriteBytes(root + "bin/deployment.ini",
                   "[Keys]\nUpdatePublicKey=" + publicKey +
                       "\n[Update]\nServerUrl=" + server.Url("/client") + "\nStallSeconds=1\n");
    }

    // Serves a zip package of the entries and its signature by the test key.
    std::string Publish(const std::string& name, const std::vector<TZipEntry>& entries) {
        const std::string path = dir.Path() + "published/" + name;
        fs::create_directories(dir.Path() + "published");
        WriteZip(path, entries);
        server.Serve("/client/" + name, THttpReply::Ok(ReadBytes(path)));
        server.Serve("/client/" + name + ".sig", THttpReply::Ok(SignPackage(path, name)));
        return path;
    }

    void ServeList(const std::string& text) {
        server.Serve("/client/update2.txt", THttpReply::Ok(text));
    }

    // Runs the updater window in this process until it finishes; the questions get answers
    // from the list (No once it runs out) and are recorded.
    void RunUpdater(std::vector<int> answers = {},
                    std::chrono::milliseconds clientExitTimeout = std::chrono::seconds(5)) {
        TUpdaterSettings settings = LoadUpdaterSettings(root);
        settings.ClientExitTimeout = clientExitTimeout;
        TformUpdateEx form(std::move(settings), nullptr, [this, answers](const std::string& text) {
            questions.push_back(text);
            return questions.size() <= answers.size() ? answers[questions.size() - 1] : 7;
        });
        QSignalSpy finished(&form, &TformUpdateEx::Finished);
        ASSERT_TRUE(finished.wait(20000)) << "the updater did not finish";
        lastStatus = form.StatusText().toStdString();
        if (!lastStatus.empty())
            testsupport::SaveScreen(form, "TformUpdateEx");
    }

    // Today's update log as UTF-8; "" when there is none.
    std::string Log() const {
        const std::string path =
            root + "bin/logs/update" + rtl::FormatDateTime("yyyy-mm-dd", rtl::Now()) + ".log";
        return fs::exists(path) ? rtl::GbkToUtf8(ReadBytes(path)) : std::string();
    }

    std::string Mark(const std::string& list, const std::string& section,
                     const std::string& key) const {
        return rtl::TIniFile(root + "update/" + list).ReadString(section, key, "");
    }

    // The client's starts through the loader so far: the working folders it started in.
    std::string ClientStarts() const {
        const std::string path = root + "bin/Vexa-started";
        return fs::exists(path) ? ReadBytes(path) : std::string();
    }
    bool AwaitClientStarts(std::size_t count) const {
        const std::string line = root + "bin\n";
        return QTest::qWaitFor([&] {
            const std::string starts = ClientStarts();
            std::size_t found = 0;
            for (std::size_t at = 0; (at = starts.find(line, at)) != std::string::npos;
                 at += line.size())
                ++found;
            return found >= count;
        });
    }

    // Every path under the root outside update/ and the logs, with its content.
    std::map<std::string, std::string> InstalledTree() const {
        std::map<std::string, std::string> tree;
        for (auto it = fs::recursive_directory_iterator(root);
             it != fs::recursive_directory_iterator(); ++it) {
            const std::string relative = fs::relative(it->path(), root).string();
            if (relative == "update" || relative == "bin/logs" || relative == "bin/Vexa-started") {
                it.disable_recursion_pending();
                continue;
            }
            tree[relative] = it->is_directory() ? "<dir>" : ReadBytes(it->path().string());
        }
        return tree;
    }

    // The worker hands its completion to the main thread through the application's dispatcher.
    qtui::TQtMainThreadDispatcher dispatcher{qApp};
    TLoopbackHttpServer server;
    TTempDir dir;
    const std::string root = dir.Path() + "root/";
    const std::string outside = dir.Path() + "outside/";
    std::vector<std::string> questions;
    std::string lastStatus;

private:
    TTempDir runtime_;
    std::string savedRuntime_;
};

} // namespace vexa::test
