// Modules and categories: what the main window offers is data. A module is a row of Module
// (a page, tool, browser view, plug-in or pop-up window the user can open), a category a row of
// Category (a navigation group and menu). The registry loads them once, finds them by name,
// makes the frames and pop-up windows of modules by class name, and adds, updates and deletes
// rows.
#pragma once

#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace vexa {

namespace dataset {
class TDataSet;
}

class TVexaCustomForm;
class TVexaCustomFrame;

// A frame's answer when the main window closes its page: the page stays; the page is hidden;
// the frame is taken off the page; the frame is freed.
enum TModuleCloseAction { mcaNone, mcaHide, mcaClose, mcaFree };

// Where a module or category shows: not placed, the main window, a pop-up sub window, both.
enum TModuelAndCatPos { psNonInit, psMForm, psSForm, psBoth };

// One thing the main window shows for a module or category: a navigation item or group, a
// menu entry or a tool-bar button. The main window implements it and keeps it alive while a
// record points at it; the records only switch it. For a navigation group, SetEnabled decides
// whether it can be expanded.
class TVexaUIItem {
public:
    virtual ~TVexaUIItem();
    virtual void SetVisible(bool Visible) = 0;
    virtual void SetEnabled(bool Enabled) = 0;
    virtual void SetCaption(const std::string& Caption) = 0;
};

// One module: the columns of its Module row and the run-time state of the main window.
class TVexaModule {
public:
    // ---- columns ----
    int ID = 0;
    std::string Category;
    std::string ModuleName;
    std::string Description;
    int FormTypeID = 0;
    std::string URL;
    int StartupIndex = 0;
    int ModuleType = 0;
    std::string ExtProps;
    std::string BizCategory;
    int Index = 0;
    int ImageIndex = 0;
    int ToolBarIndex = 0;
    std::string Group;
    std::string VisibleFilter;
    std::string EnabledFilter;
    int ActionType = 0;
    std::string ActionName;
    bool FrameCanShare = false;
    std::string FrameClassName;
    std::int64_t Version = 0; // stored with all 64 bits
    // Active and DisplayName are columns too; see their setters.

    // ---- run-time state ----
    int ExtImageIndex = -1;              // the first ";"-item of ExtProps as an integer, else -1
    int ModuleIndex = -1;                // position among the loaded modules; -1 after deletion
    int PageIndex = -1;                  // the main window's page of the module; -1 when none
    QPointer<TVexaCustomFrame> Frame;    // the frame while shown; null once freed
    QPointer<TVexaCustomForm> PopupForm; // the pop-up window; null once freed
    TVexaUIItem* NavItem = nullptr;      // attached by the main window
    TVexaUIItem* MenuItem = nullptr;
    TVexaUIItem* ToolBarItem = nullptr;
    QPointer<QWidget> TabSheet; // the category page that hosts the module
    TModuelAndCatPos Position = psNonInit;
    bool LargeImage = false;

    bool Active() const { return active_; }
    // Stores the flag; the navigation item, menu item and tool-bar button show exactly while
    // Active and Visible are both set.
    void SetActive(bool Value);
    bool Visible() const { return visible_; }
    // Stores the flag and applies the same rule as SetActive.
    void SetVisible(bool Value);
    bool Enabled() const { return enabled_; }
    // Stores the flag and passes it to the navigation item, menu item and tool-bar button.
    void SetEnabled(bool Value);
    const std::string& DisplayName() const { return displayName_; }
    // When it differs: stores it and makes it the caption of the three items.
    void SetDisplayName(const std::string& Name);
    // The item at Index (from 0) of ExtProps split at ","; "" when there are fewer items.
    std::string GetExtProp(int Index) const;

private:
    void ShowItems() const;

    bool active_ = false;
    bool visible_ = false;
    bool enabled_ = false;
    std::string displayName_;
};

// One category: the columns of its Category row and the run-time state of the main window.
class TVexaCategory {
public:
    // ---- columns ----
    std::string Category;
    std::string Label;
    std::string Description;
    int Level = 0;
    int CatType = 0; // 4 marks a short-cut category
    std::string Parent;
    int Index = 0;
    int ImageIndex = 0;
    int ImageIndex2 = -1; // 0 or more: the category's modules use large images
    int MenuIndex = 0;
    int MenuLevel = 0;
    std::string MenuCaption;
    std::string VisibleFilter;
    std::string EnabledFilter;
    std::int64_t Version = 0;

    // ---- run-time state ----
    int CategoryIndex = -1;          // position among the loaded categories; -1 after deletion
    TVexaUIItem* NavGroup = nullptr; // attached by the main window
    TVexaUIItem* MenuItem = nullptr; // attached by the main window
    TModuelAndCatPos Position = psNonInit;

    bool Enabled() const { return enabled_; }
    // Stores the flag; the navigation group can be expanded and the menu entry used only while
    // it is set.
    void SetEnabled(bool Value);
    bool Visible() const { return visible_; }
    // Stores the flag; the navigation group and the menu entry show exactly while it is set.
    void SetVisible(bool Value);

private:
    bool enabled_ = false;
    bool visible_ = false;
};

// The loaded records; a record's position is its index.
using TVexaModules = std::vector<std::unique_ptr<TVexaModule>>;
using TVexaCategories = std::vector<std::unique_ptr<TVexaCategory>>;

// Tag of the operations that read a row from the table into a new record of the caller.
struct TFromTable {};
inline constexpr TFromTable FromTable{};
// Tag of the operations that only write the table and leave the loaded records alone.
struct TNoLoad {};
inline constexpr TNoLoad NoLoad{};

// The registry of modules and categories. Main thread only. It owns the loaded records (also
// deleted ones, hidden and with position -1) until it is destroyed; frames it makes belong to
// whoever stores them, pop-up windows to the application. A failing database raises
// EPlatformError (dataset::EDatabaseError); a class name that is not registered makes no
// frame or window.
class TVexaModuleHelper {
public:
    TVexaModuleHelper();
    ~TVexaModuleHelper();
    TVexaModuleHelper(const TVexaModuleHelper&) = delete;
    TVexaModuleHelper& operator=(const TVexaModuleHelper&) = delete;

    // Loads the modules (ModuleType not 0, by Category and Index, URL macros expanded) and the
    // categories (CatType and Level above 0, by Level and Index) once; later calls do nothing.
    void Init();
    bool Initialized() const { return initialized_; }

    const TVexaModules& Modules() const { return modules_; }
    const TVexaCategories& Categories() const { return categories_; }

    // The loaded module of that name (any letter case), kept by the registry; nullptr when none.
    TVexaModule* GetModuleByName(const std::string& Name) const;
    // A new record of the Module row of exactly that name, the caller's; nullptr when none.
    std::unique_ptr<TVexaModule> GetModuleByName(const std::string& Name, TFromTable);
    // The loaded category of that name (any letter case); nullptr when none.
    TVexaCategory* GetCategoryByName(const std::string& Name) const;
    // A new record of the Category row of exactly that name, the caller's; nullptr when none.
    std::unique_ptr<TVexaCategory> GetCategoryByName(const std::string& Name, TFromTable);

    // Position of the first loaded module with that FormTypeID; -1 when none.
    int GetModuleIndexByFTID(int FormTypeID) const;
    // Always -1.
    int QueryMIDByDataID(int DataID) const;
    // Writes Active of the loaded module's row (by ID), then sets the record's Active. A
    // position outside the loaded modules does nothing.
    void SaveModuleActive(int ModuleIndex, bool Active);

    // The module's frame while it has one; else a new frame without owner of the registered
    // class FrameClassName, registered as shared when FrameCanShare. The caller stores it in the
    // record. nullptr when there is no such module, FrameClassName is empty or names no
    // registered frame class (a registered class of another kind included).
    TVexaCustomFrame* GetFrameForModule(int ModuleIndex);
    // Adds the frame to the shared frames under the class name (any letter case); a live frame
    // registered earlier under that name stays the one found.
    void RegisterModuleFrame(const std::string& ClassName, TVexaCustomFrame* Frame);
    // The live shared frame of that class name; nullptr when none or when it was freed.
    TVexaCustomFrame* GetModuleFrame(const std::string& ClassName) const;
    // The module's pop-up window, made once by the application from the registered class
    // FrameClassName and stored in the record (made again when it was freed). Owner is not
    // used. nullptr when there is no such module or the class is not a registered window class.
    TVexaCustomForm* GetPopUpForm(int ModuleIndex, QWidget* Owner);

    // Inserts the row (ID: the highest ID + 1, at least 1000; Index := ID when 0 or below;
    // ModuleName "USER_MODULE_<ID>" when empty) and loads the record, which the registry then
    // owns. Database errors pass to the caller (the record is then dropped).
    TVexaModule* AddNewModule(std::unique_ptr<TVexaModule> Module);
    // The same, writing only the table; the caller keeps the record.
    TVexaModule& AddNewModule(TVexaModule& Module, TNoLoad);
    // Writes every column of the record to the Module row of the same ModuleName; the record
    // takes that row's ID. No row, no change.
    void UpdateModule(TVexaModule& Module);
    // A loaded module: deletes its row by ID, hides it and sets its position to -1 (the record
    // stays). Otherwise deletes the rows of that ModuleName. False only when an error occurred.
    bool DeleteModule(const std::string& Name);

    // Appends the row and loads the record, which the registry then owns.
    TVexaCategory* AddNewCategory(std::unique_ptr<TVexaCategory> Category);
    // Appends the row only; the caller keeps the record.
    TVexaCategory& AddNewCategory(TVexaCategory& Category, TNoLoad);
    // Writes the record to the Category row of the same name. No row, no change.
    void UpdateCategory(const TVexaCategory& Category);
    // Deletes the rows of that name; a loaded category of that name is hidden and gets the
    // position -1. False only when an error occurred.
    bool DeleteCategory(const std::string& Name);

    // The first loaded category whose Parent equals Parent (letter case counts) and whose
    // CatType is 4; nullptr when none.
    TVexaCategory* GetShortCutCategory(const std::string& Parent) const;
    // SYSTEM.DEFAULTMODULEIMAGEINDEX as an integer; 13 when empty or not an integer.
    int GetModuleImageIndex() const;
    int GetCategoryImageIndex() const;

    // Copy every column between the current row of a data set and a record. The writing forms
    // need the data set in insert or edit state; ID is written only when WithID.
    static void ModuleToDataSet(dataset::TDataSet& DataSet, const TVexaModule& Module, bool WithID);
    static void DataSetToModule(dataset::TDataSet& DataSet, TVexaModule& Module);
    static std::unique_ptr<TVexaModule> DataSetToModule(dataset::TDataSet& DataSet);
    static void CategoryToDataSet(dataset::TDataSet& DataSet, const TVexaCategory& Category);
    static void DataSetToCategory(dataset::TDataSet& DataSet, TVexaCategory& Category);
    static std::unique_ptr<TVexaCategory> DataSetToCategory(dataset::TDataSet& DataSet);

private:
    struct TCaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    TVexaModule* Loaded(int ModuleIndex) const;
    TVexaModule& AppendModule(std::unique_ptr<TVexaModule> Module);
    TVexaCategory& AppendCategory(std::unique_ptr<TVexaCategory> Category);

    bool initialized_ = false;
    TVexaModules modules_;
    TVexaCategories categories_;
    std::map<std::string, TVexaModule*, TCaseLess> moduleIndex_;
    std::map<std::string, TVexaCategory*, TCaseLess> categoryIndex_;
    std::map<std::string, QPointer<TVexaCustomFrame>, TCaseLess> sharedFrames_;
};

// The registry, created empty when the core loads.
extern TVexaModuleHelper* VexaModuleHelper;

} // namespace vexa
