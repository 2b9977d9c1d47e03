// The earlier build's plug-in beside the later one: loaded alone it registers the regional
// windows under the later build's class names; named together with the later one, the second
// is refused, the user is told both names, and neither stays registered.
#include "edition/tests/gui/KorvanFixture.h"

#include "core/globals/unitConsts.h"
#include "core/windows/unitStartupPackages.h"
#include "platform/classreg/ClassRegistry.h"
#include "platform/classreg/Package.h"

using namespace vexa;

namespace {

// The class names looked up after loading, after unloading and after a refusal.
constexpr const char* RegionalClasses[] = {"TKorvanLoginForm", "TKorvanMainForm",
                                           "TKorvanEitMainFrame", "TTaxEitMainForm"};

class EarlyPackage : public korvantest::KorvanFixture {
protected:
    void SetUp() override {
        KorvanFixture::SetUp();
        // The root path is global state, so the old value is held for TearDown. VEXA_STAGE_DIR
        // must be set in the environment before these tests run.
        savedRoot_ = VexaGlobals->RootPath;
        VexaGlobals->RootPath = std::string(std::getenv("VEXA_STAGE_DIR")) + "/";
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, while the base fixture still stands.
        VexaGlobals->RootPath = savedRoot_;
        KorvanFixture::TearDown();
    }

private:
    std::string savedRoot_;
};

TEST_F(EarlyPackage, LoadedAloneItRegistersTheRegionalWindows) {
    ASSERT_TRUE(LoadStartupPackages("korvan"));
    EXPECT_TRUE(boxes.Shown.empty());
    for (const char* name : RegionalClasses)
        EXPECT_TRUE(classreg::IsClassRegistered(name)) << name;
    // Unloading is part of the test: the names must go with the package that registered them.
    classreg::TPackageLoader::Instance().UnloadPackage("korvan");
    for (const char* name : RegionalClasses)
        EXPECT_FALSE(classreg::IsClassRegistered(name)) << name;
}

TEST_F(EarlyPackage, BothBuildsNamedTogetherAreRefusedAndNothingStaysRegistered) {
    // Both orders are tried, once with bare names and once with the .bpl ending. The name that
    // comes second is the one refused, and the message gives it without the ending.
    for (const auto& [list, refused, holder] :
         {std::tuple{"korvanfull,korvan", "korvan", "korvanfull"},
          std::tuple{"korvan.bpl,korvanfull.bpl", "korvanfull", "korvan"}}) {
        // Boxes recorded for the previous list would otherwise be counted in the check for exactly
        // one.
        boxes.Shown.clear();
        EXPECT_FALSE(LoadStartupPackages(list)) << list;
        // An assertion that stops the test, because the lines below index the first box.
        ASSERT_EQ(boxes.Shown.size(), 1u) << list;
        EXPECT_EQ(boxes.Shown[0].Caption, "错误信息");
        EXPECT_NE(boxes.Shown[0].Text.find(std::string("程序包“") + refused +
                                           "”不能与已加载的程序包“" + holder + "”同时使用"),
                  std::string::npos)
            << boxes.Shown[0].Text;
        EXPECT_NE(boxes.Shown[0].Text.find("TKorvanLoginForm"), std::string::npos);
        EXPECT_NE(boxes.Shown[0].Text.find("SYSTEM.LOADBPLPACKAGES"), std::string::npos);
        for (const char* name : RegionalClasses)
            EXPECT_FALSE(classreg::IsClassRegistered(name)) << list << ": " << name;
        // The state is read through the returned pointer, so the loader must still know both
        // packages after the refusal; neither may be left initialised.
        for (const char* package : {"korvan", "korvanfull"})
            EXPECT_NE(classreg::TPackageLoader::Instance().FindPackage(package)->State(),
                      classreg::TPackageState::psInitialised)
                << list << ": " << package;
    }
}

} // namespace
