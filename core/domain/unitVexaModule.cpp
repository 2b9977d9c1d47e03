// The module registry: loading, lookups, frames and pop-up windows by class name, and the
// table operations.
#include "core/domain/unitVexaModule.h"

#include "core/database/dmModule.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Text.h"
#include "core/windows/formVexaCustom.h"
#include "core/windows/frameCustom.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <utility>

namespace vexa {

namespace {

// Keeps the modules and categories of the database in two owning lists, each with a name index
// whose raw pointers lead into its list. Init fills them from the queries of ModuleDM; until then
// the loaded lookups find nothing from the database, and ModuleDM must exist by that time. A
// module's position in the list is the ModuleIndex by which callers ask for its frame, its pop-up
// window or a change of its active state. Additions and deletions go to the database first and
// reach the lists only afterwards, so a failed statement leaves the loaded records listed as they
// were. One set of copy routines translates between rows and records.
TVexaModuleHelper moduleHelperInstance;

// The image index used when the setting gives none.
constexpr int DefaultImageIndex = 13;

// The first ";"-separated item of ExtProps as an integer; -1 when empty or not an integer.
int ExtImageIndexOf(const std::string& extProps) {
    // The index counts only when the whole first item is a number: "7;abc" gives 7, while
    // "7,2;abc" gives -1 because the item is then "7,2". Without a ";" the find returns npos and
    // substr takes the complete text.
    int value = -1;
    const std::string first = extProps.substr(0, extProps.find(';'));
    return rtl::TryStrToInt(first, value) ? value : -1;
}

// Positions Table on its row whose Column equals Value exactly; false when there is none.
// The table stays filtered until it is closed.
bool LocateExact(dataset::TTable& table, const char* column, const std::string& value) {
    // The filter holds value by reference, so the caller's string must outlive the filter. The
    // callers here pass a member of the record being saved and let TLocated remove the filter
    // before they return.
    table.OnFilterRecord = [column, &value](dataset::TDataSet& row) {
        return row.FieldByName(column).AsString() == value;
    };
    // The filter is in place before the table opens, so the first row the open table stands on is
    // already a match, and an empty table means that there is no such row.
    table.SetFiltered(true);
    table.Open();
    return !table.IsEmpty();
}

// Ends the filter that LocateExact set and closes the table.
struct TLocated {
    dataset::TTable& Table;
    // Runs on every way out, including an early return or an exception from Post. The table closes
    // first, so that taking the filter away cannot bring other rows into an open table, and the
    // handler goes last because it refers to a string of the caller.
    ~TLocated() {
        Table.Close();
        Table.SetFiltered(false);
        Table.OnFilterRecord = nullptr;
    }
};

// The free query with a statement whose one text parameter :Name is bound.
dataset::TQuery& QueryWithName(const char* sql, const std::string& name) {
    // This query object is shared by the whole registry and SetSQL replaces its statement. A
    // result must therefore be read and closed before another method uses the query.
    dataset::TQuery& query = ModuleDM->queryCommon;
    query.SetSQL(sql);
    query.ParamByName("Name").SetAsString(name);
    return query;
}

// A new record of the first row the select with :Name returns; nullptr when none.
template <class Read>
auto ReadByName(const char* sql, const std::string& name, Read read)
    -> decltype(read(std::declval<dataset::TDataSet&>())) {
    dataset::TQuery& query = QueryWithName(sql, name);
    // The guard closes the shared query after the return value has been built, so read can still
    // take its fields from the open row, and it also closes when Open or read raises.
    dataset::TCloseGuard closing{query};
    query.Open();
    return query.IsEmpty() ? nullptr : read(query);
}

} // namespace

TVexaModuleHelper* VexaModuleHelper = &moduleHelperInstance;

TVexaUIItem::~TVexaUIItem() = default;

// ---- TVexaModule ----

void TVexaModule::ShowItems() const {
    // The two flags are stored separately and combined only here. A module hidden by
    // SetVisible(false) thus stays hidden when it is activated, and showing an inactive one has no
    // effect until SetActive(true).
    const bool shown = active_ && visible_;
    for (TVexaUIItem* item : {NavItem, MenuItem, ToolBarItem})
        if (item != nullptr)
            item->SetVisible(shown);
}

void TVexaModule::SetActive(bool Value) {
    active_ = Value;
    ShowItems();
}

void TVexaModule::SetVisible(bool Value) {
    visible_ = Value;
    ShowItems();
}

// Enabling does not depend on the active or visible flag: the items are greyed or freed even while
// they are hidden, and so have the right state once they are shown.
void TVexaModule::SetEnabled(bool Value) {
    enabled_ = Value;
    for (TVexaUIItem* item : {NavItem, MenuItem, ToolBarItem})
        if (item != nullptr)
            item->SetEnabled(Value);
}

void TVexaModule::SetDisplayName(const std::string& Name) {
    // An unchanged name ends here, so the attached items are not given their caption again.
    if (Name == displayName_)
        return;
    displayName_ = Name;
    for (TVexaUIItem* item : {NavItem, MenuItem, ToolBarItem})
        if (item != nullptr)
            item->SetCaption(Name);
}

// Index counts from 0 over the comma-separated items: with "a,b", 1 gives "b" and 2 gives an empty
// string. The separator differs from the ";" that ends the image index at the start of the same
// text.
std::string TVexaModule::GetExtProp(int Index) const {
    const std::vector<std::string> items = SplitString(ExtProps, ',');
    if (Index < 0 || Index >= static_cast<int>(items.size()))
        return std::string();
    return items[static_cast<std::size_t>(Index)];
}

// ---- TVexaCategory ----

void TVexaCategory::SetEnabled(bool Value) {
    enabled_ = Value;
    for (TVexaUIItem* item : {NavGroup, MenuItem})
        if (item != nullptr)
            item->SetEnabled(Value);
}

void TVexaCategory::SetVisible(bool Value) {
    visible_ = Value;
    for (TVexaUIItem* item : {NavGroup, MenuItem})
        if (item != nullptr)
            item->SetVisible(Value);
}

// ---- TVexaModuleHelper ----

bool TVexaModuleHelper::TCaseLess::operator()(const std::string& a, const std::string& b) const {
    // Only the letters A to Z are folded, so the bytes of multi-byte characters compare unchanged
    // and the order does not depend on the locale. "Tax" and "TAX" come out as neither less than
    // the other, which an ordered container takes as the same key.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
            // The casts keep bytes from 0x80 upwards positive where char is signed, so they sort
            // after the ASCII characters.
            return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y));
        });
}

TVexaModuleHelper::TVexaModuleHelper() = default;
TVexaModuleHelper::~TVexaModuleHelper() = default;

// Loads once; later calls return at once. The flag is set only at the very end, so after an
// exception the next call starts again, and the clearing at the top discards what the broken
// attempt had loaded. Modules appended before the first successful call are discarded as well.
void TVexaModuleHelper::Init() {
    if (initialized_)
        return;
    modules_.clear();
    categories_.clear();
    moduleIndex_.clear();
    categoryIndex_.clear();

    dataset::TQuery& modules = ModuleDM->queryModule;
    {
        dataset::TCloseGuard closing{modules};
        modules.Open();
        for (; !modules.Eof(); modules.Next()) {
            // Rows of type 0 never enter the list, so a ModuleIndex is a position among the loaded
            // modules and not a row number of the query.
            if (modules.FieldByName("ModuleType").AsInteger() == 0)
                continue;
            std::unique_ptr<TVexaModule> module = DataSetToModule(modules);
            module->SetEnabled(true);
            module->SetVisible(true);
            // The row holds the URL in the form that RevertString undoes. The conversion happens
            // only on this path; a record read with the FromTable lookup keeps the text as stored.
            module->URL = VexaSystemConfig->RevertString(module->URL);
            AppendModule(std::move(module));
        }
    }
    dataset::TQuery& categories = ModuleDM->queryCategory;
    {
        dataset::TCloseGuard closing{categories};
        categories.Open();
        for (; !categories.Eof(); categories.Next()) {
            std::unique_ptr<TVexaCategory> category = DataSetToCategory(categories);
            category->SetVisible(true);
            category->SetEnabled(true);
            AppendCategory(std::move(category));
        }
    }
    initialized_ = true;
}

TVexaModule& TVexaModuleHelper::AppendModule(std::unique_ptr<TVexaModule> Module) {
    Module->ModuleIndex = static_cast<int>(modules_.size());
    // The reference is taken before the move empties the pointer. It stays valid while the list
    // grows, because the list moves only the owning pointers and not the modules themselves.
    TVexaModule& module = *Module;
    modules_.push_back(std::move(Module));
    moduleIndex_.emplace(module.ModuleName, &module);
    return module;
}

TVexaCategory& TVexaModuleHelper::AppendCategory(std::unique_ptr<TVexaCategory> Category) {
    Category->CategoryIndex = static_cast<int>(categories_.size());
    TVexaCategory& category = *Category;
    categories_.push_back(std::move(Category));
    categoryIndex_.emplace(category.Category, &category);
    return category;
}

// Turns an index from a caller into a module and gives nullptr for anything outside the list. This
// covers the -1 that GetModuleIndexByFTID returns for no match and that DeleteModule leaves in a
// deleted module.
TVexaModule* TVexaModuleHelper::Loaded(int ModuleIndex) const {
    if (ModuleIndex < 0 || ModuleIndex >= static_cast<int>(modules_.size()))
        return nullptr;
    return modules_[static_cast<std::size_t>(ModuleIndex)].get();
}

TVexaModule* TVexaModuleHelper::GetModuleByName(const std::string& Name) const {
    const auto found = moduleIndex_.find(Name);
    return found == moduleIndex_.end() ? nullptr : found->second;
}

// Reads the row afresh instead of using the loaded list. The caller owns the new record, which has
// no place in the list, and changing it does not touch the loaded module of that name. Rows of
// type 0, which Init skips, are found too.
std::unique_ptr<TVexaModule> TVexaModuleHelper::GetModuleByName(const std::string& Name,
                                                                TFromTable) {
    return ReadByName("SELECT * FROM Module WHERE ModuleName = :Name", Name,
                      [](dataset::TDataSet& row) { return DataSetToModule(row); });
}

TVexaCategory* TVexaModuleHelper::GetCategoryByName(const std::string& Name) const {
    const auto found = categoryIndex_.find(Name);
    return found == categoryIndex_.end() ? nullptr : found->second;
}

std::unique_ptr<TVexaCategory> TVexaModuleHelper::GetCategoryByName(const std::string& Name,
                                                                    TFromTable) {
    return ReadByName("SELECT * FROM Category WHERE Category = :Name", Name,
                      [](dataset::TDataSet& row) { return DataSetToCategory(row); });
}

// Searches in load order, so the first of several modules with the same form type wins.
int TVexaModuleHelper::GetModuleIndexByFTID(int FormTypeID) const {
    for (std::size_t i = 0; i < modules_.size(); ++i)
        if (modules_[i]->FormTypeID == FormTypeID)
            return static_cast<int>(i);
    return -1;
}

int TVexaModuleHelper::QueryMIDByDataID(int) const {
    return -1;
}

void TVexaModuleHelper::SaveModuleActive(int ModuleIndex, bool Active) {
    TVexaModule* module = Loaded(ModuleIndex);
    if (module == nullptr)
        return;
    dataset::TQuery& query = ModuleDM->queryCommon;
    query.SetSQL("UPDATE Module SET Active = :Active WHERE ID = :ID");
    query.ParamByName("Active").SetAsBoolean(Active);
    query.ParamByName("ID").SetAsInteger(module->ID);
    // The row is written before the loaded module changes. If the statement raises, the module and
    // its items keep the state that the database still has.
    query.ExecSQL();
    module->SetActive(Active);
}

// Gives the frame already set on the module, else creates one from the class name. The new frame
// is not stored in the module here, so another call creates another frame unless the caller sets
// Frame in between. A shareable frame is also entered in the shared map, where GetModuleFrame
// finds it.
TVexaCustomFrame* TVexaModuleHelper::GetFrameForModule(int ModuleIndex) {
    TVexaModule* module = Loaded(ModuleIndex);
    if (module == nullptr)
        return nullptr;
    if (module->Frame)
        return module->Frame;
    if (module->FrameClassName.empty())
        return nullptr;
    TVexaCustomFrame* frame =
        TVexaCustomFrame::CreateRegisterInstance(nullptr, module->FrameClassName);
    if (frame != nullptr && module->FrameCanShare)
        RegisterModuleFrame(module->FrameClassName, frame);
    return frame;
}

void TVexaModuleHelper::RegisterModuleFrame(const std::string& ClassName, TVexaCustomFrame* Frame) {
    // The map holds a QPointer, which turns null when its frame is destroyed. The first living
    // frame of a class therefore keeps its place against later ones, and a destroyed one gives way
    // to the next registration.
    QPointer<TVexaCustomFrame>& shared = sharedFrames_[ClassName];
    if (!shared)
        shared = Frame;
}

TVexaCustomFrame* TVexaModuleHelper::GetModuleFrame(const std::string& ClassName) const {
    const auto found = sharedFrames_.find(ClassName);
    return found == sharedFrames_.end() ? nullptr : found->second.data();
}

// The window is created at the first request and kept in the module, so later requests get the
// same one as long as PopupForm is set. The widget argument has no influence.
TVexaCustomForm* TVexaModuleHelper::GetPopUpForm(int ModuleIndex, QWidget*) {
    TVexaModule* module = Loaded(ModuleIndex);
    if (module == nullptr)
        return nullptr;
    if (!module->PopupForm)
        module->PopupForm = TVexaCustomForm::CreateOwnedByApplication(module->FrameClassName);
    return module->PopupForm;
}

// Gives the record its ID and fills a missing Index and ModuleName before it is copied to the row,
// so the caller's object matches what is stored. For a first added module with no name and Index 0
// these become 1000, 1000 and "USER_MODULE_1000".
TVexaModule& TVexaModuleHelper::AddNewModule(TVexaModule& Module, TNoLoad) {
    int highest = 0;
    {
        dataset::TQuery& query = ModuleDM->queryCommon;
        query.SetSQL("SELECT MAX(ID) AS MaxID FROM Module");
        dataset::TCloseGuard closing{query};
        query.Open();
        highest = query.FieldByName("MaxID").AsInteger();
    }
    // Added modules are numbered from 1000, leaving the lower IDs alone: a highest ID of 57 gives
    // 1000, 1000 gives 1001 and 1234 gives 1235.
    const int id = highest < 1000 ? 1000 : highest + 1;
    dataset::TTable& table = ModuleDM->tabModule;
    dataset::TCloseGuard closing{table};
    table.Open();
    table.Insert();
    Module.ID = id;
    if (Module.Index <= 0)
        Module.Index = id;
    if (Module.ModuleName.empty())
        Module.ModuleName = "USER_MODULE_" + std::to_string(id);
    ModuleToDataSet(table, Module, true);
    table.Post();
    return Module;
}

TVexaModule* TVexaModuleHelper::AddNewModule(std::unique_ptr<TVexaModule> Module) {
    // Saving comes first: if it raises, the lists are unchanged and the record is freed with the
    // parameter. Module must not be null.
    AddNewModule(*Module, NoLoad);
    return &AppendModule(std::move(Module));
}

// The row is found by the module's name, so this method cannot rename a module; with no matching
// row it does nothing. The ID of the row is copied back into Module, and the key itself is not
// written.
void TVexaModuleHelper::UpdateModule(TVexaModule& Module) {
    dataset::TTable& table = ModuleDM->tabModule;
    // Declared before the search, so the filter is also removed when no row is found or opening
    // the table raises.
    TLocated located{table};
    if (!LocateExact(table, "ModuleName", Module.ModuleName))
        return;
    Module.ID = table.FieldByName("ID").AsInteger();
    table.Edit();
    ModuleToDataSet(table, Module, false);
    table.Post();
}

// A loaded module is deleted by ID, another one by name. The result is false only after an
// exception; a name without a row also gives true.
bool TVexaModuleHelper::DeleteModule(const std::string& Name) {
    try {
        if (TVexaModule* module = GetModuleByName(Name)) {
            dataset::TQuery& query = ModuleDM->queryCommon;
            query.SetSQL("DELETE FROM Module WHERE ID = :ID");
            query.ParamByName("ID").SetAsInteger(module->ID);
            query.ExecSQL();
            // The object stays in the list, so pointers to it remain valid and the positions of
            // the other modules do not shift. It is only hidden and loses its own index.
            module->SetVisible(false);
            module->ModuleIndex = -1;
        } else {
            QueryWithName("DELETE FROM Module WHERE ModuleName = :Name", Name).ExecSQL();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TVexaCategory& TVexaModuleHelper::AddNewCategory(TVexaCategory& Category, TNoLoad) {
    dataset::TTable& table = ModuleDM->tabCategory;
    dataset::TCloseGuard closing{table};
    table.Open();
    table.Insert();
    CategoryToDataSet(table, Category);
    table.Post();
    return Category;
}

TVexaCategory* TVexaModuleHelper::AddNewCategory(std::unique_ptr<TVexaCategory> Category) {
    AddNewCategory(*Category, NoLoad);
    return &AppendCategory(std::move(Category));
}

void TVexaModuleHelper::UpdateCategory(const TVexaCategory& Category) {
    dataset::TTable& table = ModuleDM->tabCategory;
    TLocated located{table};
    if (!LocateExact(table, "Category", Category.Category))
        return;
    table.Edit();
    CategoryToDataSet(table, Category);
    table.Post();
}

bool TVexaModuleHelper::DeleteCategory(const std::string& Name) {
    try {
        // The row goes first, so a failed statement leaves the loaded category visible. As with
        // modules, the loaded object is then hidden and marked with -1, not freed.
        QueryWithName("DELETE FROM Category WHERE Category = :Name", Name).ExecSQL();
        if (TVexaCategory* category = GetCategoryByName(Name)) {
            category->SetVisible(false);
            category->CategoryIndex = -1;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Parent is compared exactly, letter case included, and the first match in list order is returned;
// the registry keeps ownership.
TVexaCategory* TVexaModuleHelper::GetShortCutCategory(const std::string& Parent) const {
    for (const auto& category : categories_)
        if (category->Parent == Parent && category->CatType == 4)
            return category.get();
    return nullptr;
}

int TVexaModuleHelper::GetModuleImageIndex() const {
    int value = DefaultImageIndex;
    const std::string text = VexaSystemConfig->GetGlobalValue("SYSTEM.DEFAULTMODULEIMAGEINDEX");
    // A setting that is not an integer gives 13, whatever the failed conversion left in value.
    return rtl::TryStrToInt(text, value) ? value : DefaultImageIndex;
}

int TVexaModuleHelper::GetCategoryImageIndex() const {
    return GetModuleImageIndex();
}

// ---- copying between rows and records ----

void TVexaModuleHelper::ModuleToDataSet(dataset::TDataSet& DataSet, const TVexaModule& Module,
                                        bool WithID) {
    // The data set must already be inserting or editing. The fields written below and those read
    // by DataSetToModule have to be kept in step. ExtImageIndex has no field, as it is worked out
    // from ExtProps on reading.
    auto set = [&DataSet](const char* name, dataset::TValue value) {
        DataSet.FieldByName(name).SetValue(std::move(value));
    };
    auto integer = [](std::int64_t value) { return dataset::TValue(value); };
    if (WithID)
        set("ID", integer(Module.ID));
    set("Category", Module.Category);
    set("ModuleName", Module.ModuleName);
    set("DisplayName", Module.DisplayName());
    set("Description", Module.Description);
    set("FormTypeID", integer(Module.FormTypeID));
    set("URL", Module.URL);
    set("Active", integer(Module.Active() ? 1 : 0));
    set("StartupIndex", integer(Module.StartupIndex));
    set("ModuleType", integer(Module.ModuleType));
    set("ExtProps", Module.ExtProps);
    set("BizCategory", Module.BizCategory);
    set("Index", integer(Module.Index));
    set("ImageIndex", integer(Module.ImageIndex));
    set("ToolBarIndex", integer(Module.ToolBarIndex));
    set("Group", Module.Group);
    set("VisibleFilter", Module.VisibleFilter);
    set("EnabledFilter", Module.EnabledFilter);
    set("ActionType", integer(Module.ActionType));
    set("ActionName", Module.ActionName);
    set("FrameCanShare", integer(Module.FrameCanShare ? 1 : 0));
    set("FrameClassName", Module.FrameClassName);
    set("Version", integer(Module.Version));
}

// Copies the current row into an existing record. The list position, frame, pop-up window and
// enabled and visible flags are not touched; AppendModule and Init see to the position and the
// flags.
void TVexaModuleHelper::DataSetToModule(dataset::TDataSet& DataSet, TVexaModule& Module) {
    auto text = [&DataSet](const char* name) { return DataSet.FieldByName(name).AsString(); };
    auto integer = [&DataSet](const char* name) { return DataSet.FieldByName(name).AsInteger(); };
    auto flag = [&DataSet](const char* name) { return DataSet.FieldByName(name).AsBoolean(); };
    Module.ID = integer("ID");
    Module.Category = text("Category");
    Module.ModuleName = text("ModuleName");
    // The name and the active flag go through their setters, so that items already attached to the
    // record follow the new values.
    Module.SetDisplayName(text("DisplayName"));
    Module.Description = text("Description");
    Module.FormTypeID = integer("FormTypeID");
    Module.URL = text("URL");
    Module.SetActive(flag("Active"));
    Module.StartupIndex = integer("StartupIndex");
    Module.ModuleType = integer("ModuleType");
    Module.ExtProps = text("ExtProps");
    // Must come after ExtProps has been copied, since it is derived from the new text.
    Module.ExtImageIndex = ExtImageIndexOf(Module.ExtProps);
    Module.BizCategory = text("BizCategory");
    Module.Index = integer("Index");
    Module.ImageIndex = integer("ImageIndex");
    Module.ToolBarIndex = integer("ToolBarIndex");
    Module.Group = text("Group");
    Module.VisibleFilter = text("VisibleFilter");
    Module.EnabledFilter = text("EnabledFilter");
    Module.ActionType = integer("ActionType");
    Module.ActionName = text("ActionName");
    Module.FrameCanShare = flag("FrameCanShare");
    Module.FrameClassName = text("FrameClassName");
    // Read as a large integer, matching the 64-bit value in which it is written.
    Module.Version = DataSet.FieldByName("Version").AsLargeInt();
}

std::unique_ptr<TVexaModule> TVexaModuleHelper::DataSetToModule(dataset::TDataSet& DataSet) {
    auto module = std::make_unique<TVexaModule>();
    DataSetToModule(DataSet, *module);
    return module;
}

void TVexaModuleHelper::CategoryToDataSet(dataset::TDataSet& DataSet,
                                          const TVexaCategory& Category) {
    // Writes no list position, which exists only in memory. The category name is the key by which
    // UpdateCategory finds the row, so an update writes back the same name.
    auto set = [&DataSet](const char* name, dataset::TValue value) {
        DataSet.FieldByName(name).SetValue(std::move(value));
    };
    auto integer = [](std::int64_t value) { return dataset::TValue(value); };
    set("Category", Category.Category);
    set("Label", Category.Label);
    set("Description", Category.Description);
    set("Level", integer(Category.Level));
    set("CatType", integer(Category.CatType));
    set("Parent", Category.Parent);
    set("Index", integer(Category.Index));
    set("ImageIndex", integer(Category.ImageIndex));
    set("ImageIndex2", integer(Category.ImageIndex2));
    set("MenuIndex", integer(Category.MenuIndex));
    set("MenuLevel", integer(Category.MenuLevel));
    set("MenuCaption", Category.MenuCaption);
    set("VisibleFilter", Category.VisibleFilter);
    set("EnabledFilter", Category.EnabledFilter);
    set("Version", integer(Category.Version));
}

void TVexaModuleHelper::DataSetToCategory(dataset::TDataSet& DataSet, TVexaCategory& Category) {
    auto text = [&DataSet](const char* name) { return DataSet.FieldByName(name).AsString(); };
    auto integer = [&DataSet](const char* name) { return DataSet.FieldByName(name).AsInteger(); };
    Category.Category = text("Category");
    Category.Label = text("Label");
    Category.Description = text("Description");
    Category.Level = integer("Level");
    Category.CatType = integer("CatType");
    Category.Parent = text("Parent");
    Category.Index = integer("Index");
    Category.ImageIndex = integer("ImageIndex");
    Category.ImageIndex2 = integer("ImageIndex2");
    Category.MenuIndex = integer("MenuIndex");
    Category.MenuLevel = integer("MenuLevel");
    Category.MenuCaption = text("MenuCaption");
    Category.VisibleFilter = text("VisibleFilter");
    Category.EnabledFilter = text("EnabledFilter");
    Category.Version = DataSet.FieldByName("Version").AsLargeInt();
}

std::unique_ptr<TVexaCategory> TVexaModuleHelper::DataSetToCategory(dataset::TDataSet& DataSet) {
    auto category = std::make_unique<TVexaCategory>();
    DataSetToCategory(DataSet, *category);
    return category;
}

} // namespace vexa
