// The remote log line follows the global setting SYSTEM.EMAILNOTENABLE: "0" keeps the
// reporting library unloaded, any other value (empty included) sends the line.
#include "VexaDBFixture.h"

#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Log.h"
#include "platform/dispatch/MainThread.h"
#include "platform/rtl/Encoding.h"

#include <fstream>
#include <sstream>
#include <thread>

using namespace vexa;

namespace {

class RemoteLogTest : public VexaDBFixture {
protected:
    void SetUp() override {
        VexaDBFixture::SetUp();
        received_ = (root_ / "received.txt").string();
        setenv("VEXA_ZENTRAC_PROBE_FILE", received_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VEXA_ZENTRAC_PROBE_FILE");
        VexaDBFixture::TearDown();
    }

    // What the reporting library received so far, as UTF-8.
    std::string Received() const {
        std::ifstream in(received_, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return rtl::GbkToUtf8(out.str());
    }

    std::string received_;
};

} // namespace

TEST_F(RemoteLogTest, TheSettingDecidesWhetherTheLineIsSent) {
    struct Case {
        const char* setting;
        bool sent;
    };
    // An empty stored value gives the row's default "0"; without a row the value is empty.
    for (const Case c : {Case{"0", false}, Case{"", false}, Case{"1", true}, Case{"yes", true},
                         Case{nullptr, true}}) {
        SCOPED_TRACE(c.setting ? c.setting : "no row");
        std::remove(received_.c_str());
        if (c.setting != nullptr)
            VexaSystemConfig->SetGlobalValue("SYSTEM.EMAILNOTENABLE", c.setting);
        else
            dm_->Execute("DELETE FROM SystemConfig WHERE Name = 'EMAILNOTENABLE'");
        EXPECT_EQ(VexaSystemConfig->GetGlobalValue("SYSTEM.EMAILNOTENABLE").empty(),
                  c.setting == nullptr);
        doRecUserInfo("登录成功");
        const std::string received = Received();
        EXPECT_EQ(received.rfind("【机器名称：", 0) == 0, c.sent) << received;
        EXPECT_EQ(received.find(": 登录成功\n") != std::string::npos, c.sent) << received;
    }
}

TEST_F(RemoteLogTest, AWorkerHandsTheLineToTheMainThread) {
    VexaSystemConfig->SetGlobalValue("SYSTEM.EMAILNOTENABLE", "1");
    std::remove(received_.c_str());
    std::thread worker([] { doRecUserInfo("后台登录"); });
    worker.join();
    // The worker read nothing from the database and sent nothing itself.
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(dispatch::DefaultDispatcher().ProcessPending(), 1);
    EXPECT_NE(Received().find(": 后台登录\n"), std::string::npos) << Received();
}
