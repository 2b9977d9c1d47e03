// The plug-in page against real plug-in libraries: which calls each plug-in receives as its
// page is shown and left, load failures, the page that stays empty, and the sizing of the
// plug-in's window.
#include "../PluginTestRoot.h"

#include "core/domain/unitVexaModule.h"
#include "core/plugins/frameDLL.h"
#include "core/utils/unitVexaException.h"
#include "core/windows/formVexaCustom.h"
#include "core/windows/frameCustom.h"

#include <gmock/gmock.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

using namespace vexa;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Records where plug-in windows would be moved instead of moving native windows.
class TPlacerRecorder : public TPluginWindowPlacer {
public:
    TPlacerRecorder() : previous_(SetPluginWindowPlacer(this)) {}
    ~TPlacerRecorder() override { SetPluginWindowPlacer(previous_); }
    void Place(TPluginWindow Window, const QSize& Size) override {
        Placed.push_back({Window, Size});
    }
    std::vector<std::pair<TPluginWindow, QSize>> Placed;

private:
    TPluginWindowPlacer* previous_;
};

// The Init call a plug-in records: it receives the main window when the application has one.
std::string Init() {
    return TVexaCustomForm::ApplicationMainForm() != nullptr ? "Init app main callback"
                                                             : "Init 0 0 callback";
}

class DLLFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts with an empty registry of its own.
        FreePluginHelper();
        VexaPluginHelper = new TVexaPluginHelper;
    }
    void TearDown() override {
        FreePluginHelper();
        VexaPluginHelper = new TVexaPluginHelper;
    }

    // A frame made by class name, as the main window makes it, for a module.
    std::unique_ptr<TVexaDLLFrame> Frame(const std::string& name, const std::string& url) {
        auto module = std::make_unique<TVexaModule>();
        module->ModuleName = name;
        module->URL = url;
        module->ModuleIndex = 3;
        std::unique_ptr<TVexaDLLFrame> frame(
            TVexaCustomFrame::CreateRegisterInstance<TVexaDLLFrame>(nullptr, "TVexaDLLFrame"));
        EXPECT_NE(frame, nullptr);
        frame->SetModule(module.get());
        modules_.push_back(std::move(module));
        return frame;
    }

    // Shows and leaves the page Visits times; returns the calls the plug-ins received.
    std::vector<std::string> Visit(TVexaDLLFrame& frame, int visits) {
        for (int i = 0; i < visits; ++i) {
            frame.SetActive(true);
            frame.SetActive(false);
        }
        return root_.Calls();
    }

    PluginTestRoot root_;
    std::vector<std::unique_ptr<TVexaModule>> modules_;
};

TEST_F(DLLFrameTest, OnlyTheBackgroundPluginStaysLoadedBetweenVisits) {
    struct Case {
        const char* module;
        const char* url;
        std::vector<std::string> calls; // of two visits
    };
    const std::vector<std::string> everyVisit = {"load",     Init(),       "Active panel",
                                                 "Inactive", "Fini panel", "unload"};
    std::vector<std::string> twoVisits = everyVisit;
    twoVisits.insert(twoVisits.end(), everyVisit.begin(), everyVisit.end());
    // The background plug-in comes last: while it stays loaded, its library would stay mapped
    // for any other plug-in of the same file.
    const Case cases[] = {
        {"CHAT", "RecordFull.dll", twoVisits},
        // without Inactive: unloaded without error, Fini still runs
        {"NOTES",
         "RecordNoInactive.dll",
         {"load", Init(), "Active panel", "Fini panel", "unload", "load", Init(), "Active panel",
          "Fini panel", "unload"}},
        {"BG_IM",
         "RecordFull.dll",
         {"load", Init(), "Active panel", "Inactive", "Active panel", "Inactive"}},
    };
    for (const Case& c : cases) {
        auto frame = Frame(c.module, c.url);
        std::vector<std::string> expected;
        const std::string library = std::string(c.url).substr(0, std::string(c.url).find('.'));
        for (const std::string& call : c.calls)
            expected.push_back(library + " " + call);
        EXPECT_THAT(Visit(*frame, 2), ElementsAreArray(expected)) << c.module;
        EXPECT_EQ(frame->Plugin, nullptr) << c.module;
    }
    // The background plug-in stays in the registry, loaded, until the registry goes at exit.
    TVexaPlugin* background = VexaPluginHelper->GetPlugin("bg_im");
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(background->Loaded());
    EXPECT_EQ(VexaPluginHelper->GetPlugin("CHAT"), nullptr);
    FreePluginHelper();
    EXPECT_THAT(root_.Calls(), ElementsAre("RecordFull Fini panel", "RecordFull unload"));
}

TEST_F(DLLFrameTest, LoadFailuresReachTheCallerAndKeepNothingLoaded) {
    auto missing = Frame("CHAT", "Missing.dll");
    try {
        missing->SetActive(true);
        ADD_FAILURE() << "a missing library must not load";
    } catch (const TVexaException& error) {
        EXPECT_EQ(error.Message(), "加载插件失败： \"加载插件失败： \"Missing.dll\"\"");
    }
    EXPECT_EQ(missing->Plugin, nullptr);
    EXPECT_NO_THROW(missing->SetActive(false));

    // A background plug-in whose library failed stays registered without one; its later
    // visits fail quietly.
    auto background = Frame("BG_IM", "../RecordFull.dll");
    EXPECT_THROW(background->SetActive(true), TVexaException);
    background->SetActive(false);
    ASSERT_NE(VexaPluginHelper->GetPlugin("BG_IM"), nullptr);
    EXPECT_NO_THROW(background->SetActive(true));
    EXPECT_EQ(background->Plugin->PluginWindow, -1);
    background->SetActive(false);
    EXPECT_TRUE(root_.Calls().empty());
}

TEST_F(DLLFrameTest, AnEmptyAddressLeavesThePageEmptyAndTheRegistryAlone) {
    auto frame = Frame("BG_IM", "");
    frame->SetActive(true);
    EXPECT_EQ(frame->Plugin, nullptr);
    EXPECT_EQ(VexaPluginHelper->GetPlugin("BG_IM"), nullptr);
    frame->SetActive(false);
    EXPECT_TRUE(root_.Calls().empty());
}

TEST_F(DLLFrameTest, AFrameFreedWhileActiveLetsGoOfItsPlugin) {
    auto frame = Frame("CHAT", "RecordFull.dll");
    frame->SetActive(true);
    frame.reset();
    EXPECT_THAT(root_.Calls(),
                ElementsAre("RecordFull load", "RecordFull " + Init(), "RecordFull Active panel",
                            "RecordFull Inactive", "RecordFull Fini panel", "RecordFull unload"));
}

TEST_F(DLLFrameTest, ThePluginWindowFollowsThePanelSize) {
    TPlacerRecorder placer;
    auto frame = Frame("CHAT", "RecordFull.dll");
    frame->resize(500, 300);
    frame->show();
    frame->SetActive(true);
    const TPluginWindow window = frame->Plugin->PluginWindow;
    EXPECT_GT(window, 0);
    frame->resize(640, 420);
    QApplication::processEvents();
    ASSERT_FALSE(placer.Placed.empty());
    EXPECT_EQ(placer.Placed.back(), std::make_pair(window, frame->pnlClient->size()));
    EXPECT_EQ(frame->pnlClient->size(), QSize(640, 420));
    frame->SetActive(false);

    // A plug-in without a window of its own (Active gave 0) is never moved.
    placer.Placed.clear();
    auto windowless = Frame("CLOCK", "RecordActiveZero.dll");
    windowless->show();
    windowless->SetActive(true);
    windowless->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(windowless->Plugin->PluginWindow, 0);
    EXPECT_TRUE(placer.Placed.empty());
}

} // namespace
