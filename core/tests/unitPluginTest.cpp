// The plug-in host against real plug-in libraries (dlopen of the recording plug-ins): the calls
// and their failure results, the load messages and the names that are refused, the registry,
// and the text service that plug-ins receive.
#include "PluginTestRoot.h"
#include "VexaDBFixture.h"

#include "core/globals/unitVexaSystem.h"
#include "core/plugins/unitPlugin.h"
#include "core/utils/unitVexaException.h"
#include "platform/rtl/Encoding.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <vector>

using namespace vexa;
using ::testing::ElementsAre;

namespace {

// The message Load raises.
std::string LoadMessage(const std::string& inner) {
    // Adds one layer of the load text around inner. A refused library name comes out of Load with
    // two layers, which the tests build by nesting two calls.
    return "加载插件失败： \"" + inner + "\"";
}

// Turns the outcome of Load into one text, so that success and failure can be compared with the
// same EXPECT_EQ. Another exception type passes through and fails the test.
std::string LoadError(TVexaPlugin& plugin) {
    try {
        plugin.Load();
    } catch (const TVexaException& error) {
        return error.Message();
    }
    return "(loaded)";
}

class PluginTest : public ::testing::Test {
protected:
    // Root() ends with a slash, so relative names are appended directly. Calls() hands over the
    // recorded entries and forgets them: a second call right after the first gives an empty list.
    PluginTestRoot root_;
};

TEST_F(PluginTest, CallsReachTheLibraryAndUnloadFinishesIt) {
    TVexaPlugin plugin("CHAT", "RecordFull.dll");
    plugin.Load();
    EXPECT_TRUE(plugin.Loaded());
    // Init, Active and the calls after them return what the library answers. The 5 given to Active
    // shows up again in 1005.
    EXPECT_EQ(plugin.Init(11, 12), 1);
    EXPECT_EQ(plugin.Active(5), 1005);
    EXPECT_TRUE(plugin.Activated());
    EXPECT_EQ(plugin.Refresh(), 7);
    EXPECT_EQ(plugin.GetVersion(), 42);
    EXPECT_STREQ(reinterpret_cast<const char*>(plugin.GetDescription()), "recording plug-in");
    EXPECT_STREQ(reinterpret_cast<const char*>(plugin.GetVendor()), "vexa tests");
    // The macro is expanded before the library sees the text, and the result is the length of the
    // expanded text: the root path plus the 3 bytes of "bin".
    EXPECT_EQ(plugin.Exec("<EV:ROOTPATH>bin"), static_cast<int>(root_.Root().size() + 3));
    // Unload passes this value to Fini, which is recorded as "Fini panel". Where it is not set,
    // the tests below see "Fini 0".
    plugin.ParentWindow = 5;
    plugin.Unload(); // active: Inactive first, then Fini with the panel
    EXPECT_FALSE(plugin.Loaded());
    EXPECT_FALSE(plugin.Activated());
    EXPECT_EQ(plugin.LibHandle(), nullptr);
    // The order matters as much as the entries: Inactive has to come before Fini, and Fini before
    // the library is unloaded. GetDescription and GetVendor leave no entry.
    EXPECT_THAT(root_.Calls(),
                ElementsAre("RecordFull load", "RecordFull Init app main callback",
                            "RecordFull Active panel", "RecordFull Refresh",
                            "RecordFull GetVersion",
                            "RecordFull Exec <EV:ROOTPATH>bin -> " + root_.Root() + "bin",
                            "RecordFull Inactive", "RecordFull Fini panel", "RecordFull unload"));
    plugin.Unload(); // nothing left to do
    EXPECT_TRUE(root_.Calls().empty());
}

TEST_F(PluginTest, MissingExportsAndMissingLibrariesGiveTheFailureResults) {
    TVexaPlugin unloaded("NONE", "RecordFull.dll");
    // Both numbers are long long so that plain int results and the text addresses, which are 0 on
    // failure, fit into one table.
    struct Result {
        const char* call;
        long long value, expected;
    };
    const Result results[] = {
        {"Init", unloaded.Init(1, 1), -1},         {"Fini", unloaded.Fini(1), -1},
        {"Active", unloaded.Active(1), -1},        {"Inactive", unloaded.Inactive(), -1},
        {"Refresh", unloaded.Refresh(), -1},       {"Exec", unloaded.Exec("x"), 0},
        {"GetVersion", unloaded.GetVersion(), -1}, {"GetDescription", unloaded.GetDescription(), 0},
        {"GetVendor", unloaded.GetVendor(), 0},
    };
    for (const Result& r : results)
        EXPECT_EQ(r.value, r.expected) << r.call;
    EXPECT_FALSE(unloaded.Activated());

    // Without Inactive the plug-in stays active until it is unloaded, and Fini still runs.
    TVexaPlugin plugin("NOINACTIVE", "RecordNoInactive.dll");
    plugin.Load();
    plugin.Active(3);
    // The library is loaded here, so this -1 comes from the absent export. The activation state
    // changes only when the library's Inactive could be called.
    EXPECT_EQ(plugin.Inactive(), -1);
    EXPECT_TRUE(plugin.Activated());
    EXPECT_NO_THROW(plugin.Unload());
    EXPECT_THAT(root_.Calls(), ElementsAre("RecordNoInactive load", "RecordNoInactive Active panel",
                                           "RecordNoInactive Fini 0", "RecordNoInactive unload"));
}

TEST_F(PluginTest, OnlyLibrariesOfTheBinFolderLoad) {
    // A copy of a working plug-in elsewhere in the installation proves that refusals are about
    // the place, not about the file.
    std::filesystem::copy_file(root_.Root() + "bin/libRecordFull.so",
                               root_.Root() + "data/libRecordFull.so");
    // The names cover a file that does not exist, an empty name, a detour through "..", relative
    // and absolute places outside bin/, and bare folders.
    for (const std::string& name : std::vector<std::string>{
             "Missing.dll", "", "../bin/RecordFull.dll", "data/RecordFull.dll",
             root_.Root() + "data/RecordFull.dll", "/tmp/RecordFull.dll", "..", "bin/"}) {
        TVexaPlugin plugin("X", name);
        EXPECT_EQ(LoadError(plugin), LoadMessage(LoadMessage(name))) << name;
        EXPECT_FALSE(plugin.Loaded()) << name;
    }
    // No "load" entry was recorded, so the code of the copied library in data/ never ran.
    EXPECT_TRUE(root_.Calls().empty());

    // The address a module row holds for a library of bin/ itself loads.
    TVexaPlugin inBin("CHAT", root_.Root() + "bin/RecordFull.dll");
    EXPECT_EQ(LoadError(inBin), "(loaded)");
    // Loading twice is an error too, but with one layer of the load text instead of two. The inner
    // text quotes the plug-in's name and its file name as given.
    EXPECT_EQ(LoadError(inBin),
              LoadMessage("插件 \"CHAT（" + root_.Root() + "bin/RecordFull.dll）\" 已经调入！"));
}

TEST_F(PluginTest, ExecRefusesTextsThatGbkCannotCarry) {
    TVexaPlugin plugin("CHAT", "RecordFull.dll");
    plugin.Load();
    plugin.Init(1, 1);
    // Drops the load and Init entries, so that the checks below see Exec alone.
    root_.Calls();
    // The emoji has no GBK form. The exception comes before the library is called, which the empty
    // record confirms.
    EXPECT_THROW(plugin.Exec("表情\xF0\x9F\x98\x80"), TVexaException);
    EXPECT_TRUE(root_.Calls().empty());
    // Texts travel in GBK both ways.
    EXPECT_EQ(plugin.Exec("税务"), 4);
    // The library receives the two characters as 4 GBK bytes, which is the 4 returned above; in
    // UTF-8 they would take 6.
    EXPECT_THAT(root_.Calls(), ElementsAre("RecordFull Exec " + rtl::Utf8ToGbk("税务") + " -> " +
                                           rtl::Utf8ToGbk("税务")));
}

TEST_F(PluginTest, TheRegistryFindsByNameOwnsAndFreesLastFirst) {
    // Held by pointer so that the test can destroy the registry at a chosen moment and then read
    // what the plug-ins recorded.
    auto helper = std::make_unique<TVexaPluginHelper>();
    for (const char* name : {"RecordFull", "RecordNoInactive"}) {
        auto plugin = std::make_unique<TVexaPlugin>(name, std::string(name) + ".dll");
        plugin->Load();
        helper->PutPlugin(std::move(plugin));
    }
    // Lookup ignores case, for GetPlugin as well as for RemovePlugin below.
    EXPECT_EQ(helper->GetPlugin("recordfull")->FileName, "RecordFull.dll");
    EXPECT_EQ(helper->GetPlugin("Other"), nullptr);
    std::unique_ptr<TVexaPlugin> removed = helper->RemovePlugin("RECORDNOINACTIVE");
    ASSERT_NE(removed, nullptr);
    EXPECT_TRUE(removed->Loaded()); // handed over, not freed
    EXPECT_EQ(helper->GetPlugin("RecordNoInactive"), nullptr);
    EXPECT_EQ(helper->RemovePlugin("RecordNoInactive"), nullptr);
    // Goes back in behind RecordFull, so it is the first to be freed when the registry is
    // destroyed.
    helper->PutPlugin(std::move(removed));
    root_.Calls();
    helper.reset();
    EXPECT_THAT(root_.Calls(), ElementsAre("RecordNoInactive Fini 0", "RecordNoInactive unload",
                                           "RecordFull Fini 0", "RecordFull unload"));
}

class PluginCallbackTest : public VexaDBFixture {};

TEST_F(PluginCallbackTest, ExpandsGbkTextsAndKeepsOneCopyOfEach) {
    VexaSystemConfig->SetGlobalValue("SYSTEM.REGIONID", "广州");
    VexaSystemConfig->SetGlobalValue("SYSTEM.FACE", "\xF0\x9F\x98\x80");
    // The GBK argument is a temporary that dies at the end of the return statement, so an answer
    // can be read afterwards only if it lies in memory the callback keeps.
    const auto ask = [](const std::string& text) {
        return VexaPluginCallback(rtl::Utf8ToGbk(text).c_str());
    };
    const char* region = ask("地区<GC:SYSTEM.REGIONID>");
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(rtl::GbkToUtf8(region), "地区广州");
    // Compares the pointers, not the texts: a repeated question must not create a second copy.
    EXPECT_EQ(ask("地区<GC:SYSTEM.REGIONID>"), region); // the same text, the same copy
    const char* root = ask("<EV:ROOTPATH>bin");
    EXPECT_EQ(std::string(root), VexaGlobals->RootPath + "bin");
    EXPECT_NE(root, region);
    // An expansion to nothing is an empty text, which a caller can tell from the null pointer of a
    // refusal.
    EXPECT_STREQ(ask("<UI:Password>"), "");
    // Nothing where no faithful answer exists.
    EXPECT_EQ(VexaPluginCallback(nullptr), nullptr);
    // D6 opens a two-byte GBK character whose second byte is absent.
    EXPECT_EQ(VexaPluginCallback("\xD6"), nullptr); // not GBK
    EXPECT_EQ(ask("<GC:SYSTEM.FACE>"), nullptr);    // no GBK form
}

} // namespace
