// The module registry over a fresh database: loading, lookups, the table operations and the
// frames and pop-up windows made by class name. sqlite3 reads back what the registry wrote.
#include "../VexaDBFixture.h"

#include "core/database/dmModule.h"
#include "core/domain/unitVexaModule.h"
#include "core/globals/unitVexaSystem.h"
#include "core/windows/formVexaCustom.h"
#include "core/windows/frameCustom.h"

#include <QPointer>

#include <string>
#include <vector>

using namespace vexa;

namespace {

// Q_OBJECT gives this otherwise empty class a meta-object of its own, which the qobject_cast in
// the frame test relies on. Being declared in a .cpp file, it also needs the .moc include at the
// end.
class TModuleTestFrame : public TVexaCustomFrame {
    Q_OBJECT
};

// Serves the pop-up tests and also stands in as the wrong kind of class where a frame is asked
// for.
class TModulePopupForm : public TVexaCustomForm {
    Q_OBJECT
};

// Registrations outlast a single test, so the block runs once per process. The frame's name is
// checked for both classes, which works because they are registered together; a further class
// belongs inside the same block.
void RegisterTestClasses() {
    if (!classreg::IsClassRegistered("TModuleTestFrame")) {
        RegisterWindowClass<TModuleTestFrame>();
        RegisterWindowClass<TModulePopupForm>();
    }
}

// A navigation item, menu entry or tool-bar button that remembers what it was told.
struct TFakeItem : TVexaUIItem {
    // Both flags start as true, so a false seen by a test proves that a call arrived, while a true
    // alone does not.
    bool visible = true;
    bool enabled = true;
    std::string caption;
    void SetVisible(bool Visible) override { visible = Visible; }
    void SetEnabled(bool Enabled) override { enabled = Enabled; }
    void SetCaption(const std::string& Caption) override { caption = Caption; }
};

// Adds row builders to the database fixture. Tests insert rows first and call Init afterwards,
// since Init reads the tables as they stand at that moment.
class ModuleRegistryTest : public VexaDBFixture {
protected:
    void SetUp() override {
        VexaDBFixture::SetUp();
        RegisterTestClasses();
    }

    // Inserts a Module row through SQL, as an installation's data would hold it.
    void Module(int id, const std::string& category, const std::string& name, int index,
                int moduleType = 1, const std::string& frameClass = "", bool share = false,
                int formTypeID = 0, const std::string& url = "") {
        // Arguments go into the statement unescaped, so they must not contain single quotes. Index
        // is an SQL keyword and has to be quoted. DisplayName is the name plus a suffix, so "a5"
        // is stored as "a5 模块", and Active starts as 1.
        Sql("INSERT INTO Module (ID, Category, ModuleName, DisplayName, ModuleType, \"Index\", "
            "FrameClassName, FrameCanShare, FormTypeID, URL, Active) VALUES (" +
            std::to_string(id) + ", '" + category + "', '" + name + "', '" + name + " 模块', " +
            std::to_string(moduleType) + ", " + std::to_string(index) + ", '" + frameClass + "', " +
            (share ? "1" : "0") + ", " + std::to_string(formTypeID) + ", '" + url + "', 1)");
    }

    // Parent holds the name of another category, not its ID; GetShortCutCategory searches by it.
    void Category(const std::string& name, int level, int catType, int index,
                  const std::string& parent = "") {
        Sql("INSERT INTO Category (Category, Label, Level, CatType, \"Index\", Parent) VALUES ('" +
            name + "', '" + name + " 分类', " + std::to_string(level) + ", " +
            std::to_string(catType) + ", " + std::to_string(index) + ", '" + parent + "')");
    }

    void Sql(const std::string& sql) { dm_->Execute(sql); }

    // Joins name and position as "b1@1", so that one comparison checks both the order of the array
    // and the ModuleIndex stored in each record.
    std::vector<std::string> LoadedNames(const TVexaModuleHelper& helper) {
        std::vector<std::string> names;
        for (const auto& module : helper.Modules())
            names.push_back(module->ModuleName + "@" + std::to_string(module->ModuleIndex));
        return names;
    }
};

} // namespace

// Modules are ordered by Category and then by Index: a5 has Index 5 but comes before b1 with Index
// 1, because category A precedes B. The rows are inserted out of order so that neither insertion
// order nor ID order could pass.
TEST_F(ModuleRegistryTest, InitLoadsModulesAndCategoriesInTheirOrderOnce) {
    Module(3, "B", "b2", 2);
    Module(1, "A", "skipped", 1, /*moduleType=*/0);
    Module(2, "A", "a5", 5, 1, "", false, 0, "<EV:ROOTPATH>help/index.html");
    Module(4, "B", "b1", 1);
    // Level outranks Index here: LATER has Index 0 but Level 2, so it ends up behind SECOND with
    // Index 7 on Level 1. NOLEVEL and NOTYPE each have a 0 in Level or CatType and are left out.
    Category("LATER", 2, 1, 0);
    Category("FIRST", 1, 1, 3);
    Category("NOLEVEL", 0, 1, 0);
    Category("NOTYPE", 1, 0, 0);
    Category("SECOND", 1, 2, 7);

    TVexaModuleHelper helper;
    helper.Init();
    EXPECT_EQ(LoadedNames(helper), (std::vector<std::string>{"a5@0", "b1@1", "b2@2"}))
        << "a ModuleType-0 row uses no position";
    const TVexaModule& a5 = *helper.Modules()[0];
    EXPECT_TRUE(a5.Enabled());
    EXPECT_TRUE(a5.Visible());
    EXPECT_TRUE(a5.Active());
    EXPECT_EQ(a5.DisplayName(), "a5 模块");
    EXPECT_EQ(a5.PageIndex, -1);
    // The macro is replaced by RootPath as it is, with no separator added between it and the rest
    // of the address.
    EXPECT_EQ(a5.URL, VexaGlobals->RootPath + "help/index.html") << "URL macros expanded";

    std::vector<std::string> categories;
    for (const auto& category : helper.Categories())
        categories.push_back(category->Category + "@" + std::to_string(category->CategoryIndex));
    EXPECT_EQ(categories, (std::vector<std::string>{"FIRST@0", "SECOND@1", "LATER@2"}));
    EXPECT_TRUE(helper.Categories()[0]->Visible());
    EXPECT_TRUE(helper.Categories()[0]->Enabled());

    // This row would be loaded by a fresh Init, so a count that stays at 3 shows that the second
    // call did not read the table again.
    Module(5, "A", "late", 9);
    helper.Init();
    EXPECT_EQ(helper.Modules().size(), 3u) << "later calls do nothing";
}

// The new ID is one above the highest in the table but at least 1000: 57 gives 1000, 999 gives
// 1000, 1200 gives 1201. An Index of 0 or below is replaced by the new ID, and an empty name
// becomes USER_MODULE_ followed by that ID. A positive Index and a given name are kept.
TEST_F(ModuleRegistryTest, AddNewModuleIdIndexAndNameRules) {
    struct TCase {
        int highestID; // 0: empty table
        int index;
        std::string name;
        int wantID;
        int wantIndex;
        std::string wantName;
    };
    const std::vector<TCase> cases = {
        {0, 0, "", 1000, 1000, "USER_MODULE_1000"},    {57, 0, "", 1000, 1000, "USER_MODULE_1000"},
        {57, -4, "mine", 1000, 1000, "mine"},          {999, 3, "", 1000, 3, "USER_MODULE_1000"},
        {1000, 0, "", 1001, 1001, "USER_MODULE_1001"}, {1200, 8, "x", 1201, 8, "x"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("highest " + std::to_string(c.highestID) + ", index " +
                     std::to_string(c.index) + ", name '" + c.name + "'");
        // The table is emptied for each case, because the highest ID left by the case before would
        // otherwise decide the next one.
        Sql("DELETE FROM Module");
        if (c.highestID > 0)
            Module(c.highestID, "A", "existing", 1);
        TVexaModuleHelper helper;
        TVexaModule module;
        module.Index = c.index;
        module.ModuleName = c.name;
        module.SetDisplayName("用户链接");
        module.ModuleType = 3;
        // With NoLoad the caller keeps the record, and the chosen ID, Index and name are written
        // back into it.
        helper.AddNewModule(module, NoLoad);
        EXPECT_EQ(module.ID, c.wantID);
        EXPECT_EQ(module.Index, c.wantIndex);
        EXPECT_EQ(module.ModuleName, c.wantName);
        EXPECT_TRUE(helper.Modules().empty()) << "table only";
        // The doubled escapes leave a backslash before each quote around Index, so the quotes
        // survive one more round of unquoting before the SQL is parsed.
        EXPECT_EQ(Sqlite("SELECT ID || '|' || \\\"Index\\\" || '|' || ModuleName || '|' || "
                         "DisplayName FROM Module WHERE ID = " +
                         std::to_string(c.wantID)),
                  std::to_string(c.wantID) + "|" + std::to_string(c.wantIndex) + "|" + c.wantName +
                      "|用户链接");
    }
}

TEST_F(ModuleRegistryTest, AddedModulesJoinTheLoadedOnesAndDuplicateNamesFail) {
    Module(7, "A", "first", 1);
    TVexaModuleHelper helper;
    helper.Init();
    auto module = std::make_unique<TVexaModule>();
    module->ModuleName = "Added";
    // Ownership moves to the helper, and the returned pointer refers to the record in its array.
    // The position follows the loaded ones: "first" holds 0, so this one gets 1.
    TVexaModule* added = helper.AddNewModule(std::move(module));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->ModuleIndex, 1);
    EXPECT_EQ(helper.GetModuleByName("ADDED"), added);

    auto duplicate = std::make_unique<TVexaModule>();
    duplicate->ModuleName = "first";
    // The name collides with the row already in the table. The exception reaches the caller and
    // the rejected record does not join the array, which stays at two.
    EXPECT_THROW(helper.AddNewModule(std::move(duplicate)), dataset::EDatabaseError);
    EXPECT_EQ(helper.Modules().size(), 2u);
    EXPECT_FALSE(ModuleDM->tabModule.Active()) << "the table is closed again after an error";
}

TEST_F(ModuleRegistryTest, LookupsByNameLoadedAnyCaseFromTableExact) {
    Module(1, "A", "TaxList", 1, 1, "", false, 42);
    // ModuleType 0 keeps this row out of Init, so only a lookup with FromTable can find it.
    Module(2, "A", "Hidden", 2, 0);
    Category("MAIN", 1, 1, 0);
    Category("SHORT", 1, 4, 1, "MAIN");
    TVexaModuleHelper helper;
    helper.Init();

    EXPECT_NE(helper.GetModuleByName("taxlist"), nullptr);
    EXPECT_EQ(helper.GetModuleByName("Hidden"), nullptr) << "not loaded";
    EXPECT_EQ(helper.GetModuleByName("taxlist", FromTable), nullptr);
    // FromTable builds a separate record that the caller owns. It has no place in the array, hence
    // ModuleIndex -1, and changing it does not touch a loaded module.
    std::unique_ptr<TVexaModule> row = helper.GetModuleByName("Hidden", FromTable);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ID, 2);
    EXPECT_EQ(row->ModuleIndex, -1);

    EXPECT_NE(helper.GetCategoryByName("main"), nullptr);
    EXPECT_EQ(helper.GetCategoryByName("main", FromTable), nullptr);
    EXPECT_EQ(helper.GetCategoryByName("SHORT", FromTable)->Parent, "MAIN");

    // The argument is the parent's name, and the result is the loaded record itself, not a copy.
    EXPECT_EQ(helper.GetShortCutCategory("MAIN"), helper.GetCategoryByName("SHORT"));
    EXPECT_EQ(helper.GetShortCutCategory("main"), nullptr) << "the parent's case counts";
    // The result is a position in the array, not the row's ID: TaxList has ID 1 and position 0. No
    // match gives -1.
    EXPECT_EQ(helper.GetModuleIndexByFTID(42), 0);
    EXPECT_EQ(helper.GetModuleIndexByFTID(43), -1);
    EXPECT_EQ(helper.QueryMIDByDataID(1), -1);
}

// Items are split at commas only, so "5;x" is a single item, and an empty item between two commas
// is kept. The image index is taken from "12" and "5;x" but not from "3,A,B", where a comma
// follows the number. Positions outside the list give an empty string.
TEST_F(ModuleRegistryTest, ExtPropsItemsAndTheExtraImageIndex) {
    struct TCase {
        std::string extProps;
        int extImageIndex;
        std::vector<std::string> items; // GetExtProp(0..)
    };
    const std::vector<TCase> cases = {
        {"3,A,B", -1, {"3", "A", "B", ""}},
        {"5;x", 5, {"5;x", ""}},
        {"", -1, {""}},
        {"12", 12, {"12", ""}},
        {"a,,c", -1, {"a", "", "c", ""}},
    };
    int id = 1;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.extProps);
        Sql("INSERT INTO Module (ID, ModuleName, ModuleType, ExtProps) VALUES (" +
            std::to_string(id) + ", 'm" + std::to_string(id) + "', 1, '" + c.extProps + "')");
        // The increment comes after the name is built, so this reads the row just inserted and
        // leaves the next ID for the following case. The record is owned here and outlives the
        // temporary helper.
        std::unique_ptr<TVexaModule> module =
            TVexaModuleHelper().GetModuleByName("m" + std::to_string(id++), FromTable);
        EXPECT_EQ(module->ExtImageIndex, c.extImageIndex);
        for (std::size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(module->GetExtProp(static_cast<int>(i)), c.items[i]) << i;
        EXPECT_EQ(module->GetExtProp(-1), "");
    }
}

// The value must be a number as a whole: "4x" falls back to 13 instead of giving 4, though a
// leading space is accepted. One helper serves all cases, so the setting has to be read on every
// call and not remembered.
TEST_F(ModuleRegistryTest, DefaultImageIndexFromTheSetting) {
    TVexaModuleHelper helper;
    for (const auto& [value, expected] : std::vector<std::pair<std::string, int>>{
             {"abc", 13}, {"", 13}, {"7", 7}, {" 21", 21}, {"4x", 13}}) {
        SCOPED_TRACE(value);
        VexaSystemConfig->SetGlobalValue("SYSTEM.DEFAULTMODULEIMAGEINDEX", value);
        EXPECT_EQ(helper.GetModuleImageIndex(), expected);
        EXPECT_EQ(helper.GetCategoryImageIndex(), expected);
    }
}

TEST_F(ModuleRegistryTest, DeletedModulesStayFoundButHiddenWithoutPosition) {
    Module(1, "A", "keep", 1);
    Module(2, "A", "gone", 2);
    Module(3, "A", "unloaded", 3, 0);
    Category("MAIN", 1, 1, 0);
    TVexaModuleHelper helper;
    helper.Init();
    TFakeItem nav;
    TVexaModule* gone = helper.GetModuleByName("gone");
    gone->NavItem = &nav;

    // The name differs in case from the stored "gone", yet both the loaded record and the table
    // row are affected. The record is not destroyed, so pointers to it stay valid; a ModuleIndex
    // of -1 is what marks it as deleted.
    EXPECT_TRUE(helper.DeleteModule("GONE"));
    EXPECT_EQ(helper.GetModuleByName("gone"), gone) << "still found by name";
    EXPECT_EQ(gone->ModuleIndex, -1);
    EXPECT_FALSE(gone->Visible());
    EXPECT_FALSE(nav.visible);
    EXPECT_EQ(helper.Modules().size(), 2u) << "the record stays in the array";
    EXPECT_TRUE(helper.DeleteModule("unloaded"));
    // True means that no error occurred, not that a row was removed.
    EXPECT_TRUE(helper.DeleteModule("no such module"));
    EXPECT_EQ(Sqlite("SELECT group_concat(ModuleName) FROM Module"), "keep");

    EXPECT_TRUE(helper.DeleteCategory("MAIN"));
    EXPECT_EQ(helper.GetCategoryByName("MAIN")->CategoryIndex, -1);
    EXPECT_FALSE(helper.GetCategoryByName("MAIN")->Visible());
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Category"), "0");

    // Closing the database makes the following deletes fail. It comes last because the row helpers
    // and lookups above need it open.
    dm_->CloseDB();
    EXPECT_FALSE(helper.DeleteModule("keep")) << "errors are swallowed and reported as false";
    EXPECT_FALSE(helper.DeleteCategory("MAIN"));
}

TEST_F(ModuleRegistryTest, UpdatesWriteEveryColumnByNameKeepingSixtyFourBitVersions) {
    Module(5, "A", "target", 1);
    Category("MAIN", 1, 1, 0);
    TVexaModuleHelper helper;
    std::unique_ptr<TVexaModule> module = helper.GetModuleByName("target", FromTable);
    // UpdateModule finds the row by ModuleName and copies that row's ID back into the record, so
    // 77 turns into 5 and the stored ID is unchanged.
    module->ID = 77; // the row's ID wins
    module->Category = "B";
    module->SetDisplayName("申报表列表");
    module->URL = "http://example.invalid/a?b=1";
    module->ActionType = 6;
    module->FrameCanShare = true;
    module->Version = 20240101123456LL; // beyond 32 bits
    module->SetActive(false);
    helper.UpdateModule(*module);
    EXPECT_EQ(module->ID, 5);
    EXPECT_EQ(Sqlite("SELECT ID || '|' || Category || '|' || DisplayName || '|' || ActionType || "
                     "'|' || FrameCanShare || '|' || Active || '|' || Version FROM Module"),
              "5|B|申报表列表|6|1|0|20240101123456");
    EXPECT_EQ(helper.GetModuleByName("target", FromTable)->Version, 20240101123456LL);

    // Without a matching row nothing is inserted, and the record keeps the ID it came with.
    TVexaModule missing;
    missing.ModuleName = "missing";
    missing.ID = 9;
    helper.UpdateModule(missing);
    EXPECT_EQ(missing.ID, 9);
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Module"), "1") << "no row, no change";

    std::unique_ptr<TVexaCategory> category = helper.GetCategoryByName("MAIN", FromTable);
    category->Label = "系统管理";
    // The LL suffix is needed, since shifting a 32-bit int by 40 is undefined. The result is
    // 1099511627776, which the read-back below expects.
    category->Version = 1LL << 40;
    helper.UpdateCategory(*category);
    EXPECT_EQ(Sqlite("SELECT Label || '|' || Version FROM Category"), "系统管理|1099511627776");

    TVexaCategory added;
    added.Category = "NEW";
    added.Level = 1;
    added.CatType = 1;
    helper.AddNewCategory(added, NoLoad);
    EXPECT_TRUE(helper.Categories().empty());
    auto loaded = std::make_unique<TVexaCategory>();
    loaded->Category = "LOADED";
    // The position is 0 because the array is still empty: Init was not called on this helper, and
    // NEW was added to the table alone.
    EXPECT_EQ(helper.AddNewCategory(std::move(loaded))->CategoryIndex, 0);
    EXPECT_EQ(Sqlite("SELECT group_concat(Category) FROM (SELECT Category FROM Category "
                     "ORDER BY Category)"),
              "LOADED,MAIN,NEW");
}

TEST_F(ModuleRegistryTest, ActiveVisibleEnabledAndCaptionReachTheItems) {
    TVexaModule module;
    TFakeItem nav, menu, tool;
    module.NavItem = &nav;
    module.MenuItem = &menu;
    module.ToolBarItem = &tool;
    struct TStep {
        bool active, visible, shown;
    };
    // Items are shown only when the module is both active and visible. Each setter must therefore
    // combine its own value with the other flag instead of passing it straight on.
    for (const TStep& step : std::vector<TStep>{{true, true, true},
                                                {false, true, false},
                                                {true, false, false},
                                                {false, false, false}}) {
        module.SetActive(step.active);
        module.SetVisible(step.visible);
        for (const TFakeItem* item : {&nav, &menu, &tool})
            EXPECT_EQ(item->visible, step.shown) << step.active << step.visible;
    }
    module.SetEnabled(false);
    EXPECT_FALSE(nav.enabled || menu.enabled || tool.enabled);
    module.SetDisplayName("发票查询");
    EXPECT_EQ(tool.caption, "发票查询");
    // The text is altered behind the module's back so that a repeated call would show: had the
    // same name been passed on again, the caption would be overwritten.
    tool.caption = "changed elsewhere";
    module.SetDisplayName("发票查询");
    EXPECT_EQ(tool.caption, "changed elsewhere") << "an unchanged name is not set again";

    TVexaCategory category;
    TFakeItem group, entry;
    category.NavGroup = &group;
    category.MenuItem = &entry;
    category.SetEnabled(false);
    category.SetVisible(false);
    EXPECT_FALSE(group.enabled || entry.enabled || group.visible || entry.visible);
}

TEST_F(ModuleRegistryTest, SaveModuleActiveWritesTheRowAndShowsTheItems) {
    Module(11, "A", "one", 1);
    TVexaModuleHelper helper;
    helper.Init();
    TFakeItem nav;
    helper.Modules()[0]->NavItem = &nav;
    // The argument is a position in the array; position 0 is the row with ID 11.
    helper.SaveModuleActive(0, false);
    EXPECT_EQ(Sqlite("SELECT Active FROM Module WHERE ID = 11"), "0");
    EXPECT_FALSE(nav.visible);
    helper.SaveModuleActive(0, true);
    EXPECT_TRUE(nav.visible);
    helper.SaveModuleActive(5, true); // no such position: nothing happens
    EXPECT_EQ(Sqlite("SELECT Active FROM Module WHERE ID = 11"), "1");
}

TEST_F(ModuleRegistryTest, FramesByClassNameAreCheckedSharedAndNeverHandedOutAfterFree) {
    // Positions start at 0 while IDs start at 1, so GetFrameForModule(2) below means the row with
    // ID 3.
    Module(1, "A", "framed", 1, 1, "TModuleTestFrame");
    Module(2, "A", "shared", 2, 1, "TModuleTestFrame", /*share=*/true);
    Module(3, "A", "unknown", 3, 1, "TNoSuchFrame");
    Module(4, "A", "wrongKind", 4, 1, "TModulePopupForm");
    Module(5, "A", "noClass", 5, 1, "");
    TVexaModuleHelper helper;
    helper.Init();

    TVexaCustomFrame* framed = helper.GetFrameForModule(0);
    ASSERT_NE(framed, nullptr);
    EXPECT_NE(qobject_cast<TModuleTestFrame*>(framed), nullptr);
    EXPECT_EQ(framed->parent(), nullptr) << "made without owner";
    EXPECT_EQ(helper.GetModuleFrame("TModuleTestFrame"), nullptr) << "not shared";
    // Once a module has a frame set, the lookup returns that one instead of making another. The
    // field is a guarded pointer that turns null when the frame is deleted, after which a new
    // frame is made.
    helper.Modules()[0]->Frame = framed;
    EXPECT_EQ(helper.GetFrameForModule(0), framed) << "the module's own frame";
    delete framed;
    EXPECT_TRUE(helper.Modules()[0]->Frame.isNull());
    TVexaCustomFrame* again = helper.GetFrameForModule(0);
    EXPECT_NE(again, nullptr);
    delete again;

    // An unregistered class, a class of the wrong kind, an empty class name and a position out of
    // range all give a null pointer rather than an exception, so callers must check the result.
    EXPECT_EQ(helper.GetFrameForModule(2), nullptr);
    EXPECT_EQ(helper.GetFrameForModule(3), nullptr) << "a window class is not a frame";
    EXPECT_EQ(helper.GetFrameForModule(4), nullptr);
    EXPECT_EQ(helper.GetFrameForModule(99), nullptr);

    // A frame made for a module that can share is also kept under its class name, which is matched
    // in any case. QPointer is used because the frame is deleted below while the variable is still
    // in scope.
    QPointer<TVexaCustomFrame> shared = helper.GetFrameForModule(1);
    ASSERT_FALSE(shared.isNull());
    EXPECT_EQ(helper.GetModuleFrame("tmoduletestframe"), shared.data());
    delete shared.data();
    EXPECT_EQ(helper.GetModuleFrame("TModuleTestFrame"), nullptr)
        << "a freed shared frame is never handed out";
    // Making the frame again stores the new one under the class name in place of the freed one.
    TVexaCustomFrame* replacement = helper.GetFrameForModule(1);
    EXPECT_EQ(helper.GetModuleFrame("TModuleTestFrame"), replacement);
    delete replacement;
}

TEST_F(ModuleRegistryTest, PopUpWindowsAreMadeOnceAndAgainAfterTheyWereFreed) {
    Module(1, "A", "popup", 1, 1, "TModulePopupForm");
    Module(2, "A", "framePopup", 2, 1, "TModuleTestFrame");
    TVexaModuleHelper helper;
    helper.Init();
    TVexaCustomForm* popup = helper.GetPopUpForm(0, nullptr);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(helper.GetPopUpForm(0, nullptr), popup);
    EXPECT_EQ(helper.Modules()[0]->PopupForm.data(), popup);
    // Deleting the window clears the module's PopupForm, which is what lets the next call make a
    // new one. The two addresses are not compared, because the new window may be given the memory
    // of the old.
    delete popup;
    TVexaCustomForm* remade = helper.GetPopUpForm(0, nullptr);
    EXPECT_NE(remade, nullptr);
    EXPECT_FALSE(helper.Modules()[0]->PopupForm.isNull());
    EXPECT_EQ(helper.GetPopUpForm(1, nullptr), nullptr) << "a frame class is not a window";
}

#include "ModuleRegistryTest.moc"
