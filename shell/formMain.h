// The main window: the module categories of the local database as category pages with
// navigation bars, a main menu and a bottom tool bar; modules opened by their ActionType into
// module pages; the filter string that hides and disables modules; the tray icon, skins, the
// simple and full styles, logout and exit. The same class serves as the pop-up sub window that
// shows one category.
#pragma once

#include "core/browser/unitMessageEventHandler.h"
#include "core/domain/unitVexaModule.h"
#include "core/windows/formVexaCustom.h"

#include <QIcon>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace vexa {

class TVexaCustomFrame;
class TNavBar;
class TNavGroup;

// The tray icon's message (WM_OPEN_MODULE, the request to open a module, comes with the
// window messages of the process).
inline constexpr int WM_TRAY_NOTIFY = 7308;
// The mouse messages of the tray icon that WMTray distinguishes.
inline constexpr int WM_LBUTTONDOWN = 513;
inline constexpr int WM_LBUTTONDBLCLK = 515;
inline constexpr int WM_RBUTTONDOWN = 516;

// Text width of the status panels and the highlighted navigation item's colour.
inline constexpr const char* SimpleStyleText = "简约模式";
inline constexpr const char* FullStyleText = "完整模式";
// The skin selected when UI.DEFAULTSKINNAME is empty.
inline constexpr const char* DefaultSkinName = "Office2007Blue";

// Whether two filter texts share a position that holds '1' in both.
bool FilterMatches(const std::string& Filter, const std::string& ItemFilter);
// The image index a file of an icon folder fills: its name without the last four characters
// as a decimal number; -1 when that is not one.
int GetIconIndex(const std::string& FileName);

// An image list: icons by index, padded with empty icons.
struct TImageList {
    int Size = 16;
    std::vector<QIcon> Icons;
    QIcon At(int Index) const;
    void Put(int Index, const QIcon& Icon);
};

class TVexaMainForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TVexaMainForm(QWidget* Owner = nullptr);
    ~TVexaMainForm() override;

    // ---- filter ----
    // The window's filter string: '0'/'1', position n = character n (from 1).
    const std::string& FilterString() const { return filter_; }
    void SetFilterString(const std::string& Filter) { filter_ = Filter; }
    // Value true pads with '0' up to Position and sets '1' there; false sets '0' where the
    // string reaches Position.
    void SetFilter(int Position, bool Value);
    // Applies the filter string to the modules and categories this window handles.
    void FilterModules();

    // ---- virtual operations ----
    virtual TVexaCustomFrame* GetFrameForModule(int ModuleIndex);
    virtual void SetupTrayIcon();
    virtual bool AllowCloseAllModulePages();
    virtual void DoOnHideMainCategory(bool Hide);
    virtual void InitSubMainFormModuleFilter();
    // Refresh after a filter change: nullptr after login, else the positions that changed.
    virtual void RefreshForm(const std::vector<int>* ChangedPositions);
    virtual void ShowMainForm();
    virtual void ActiveModule(int ModuleIndex, bool Background);
    virtual void ActiveModule(const std::string& ModuleName);
    virtual void ActiveModule(TVexaModule* Module);
    virtual void ActiveModule(TVexaCustomFrame* Frame, const std::string& Caption);
    virtual void FullScrean(bool Full);

    // ---- build ----
    void Init();
    bool Initialized() const { return initialized_; }
    void LoadIcons();
    // Loads one icon file into the list at its index; false when skipped.
    static bool LoadIcon(TImageList& List, const std::string& Folder, const std::string& FileName);
    const TImageList& ImageList(int Size) const;

    // ---- opening and closing ----
    bool ExecuteModule(TVexaModule& Module);
    bool ExecuteAction(TVexaModule& Module);
    TModuleCloseAction CloseModule(int ModuleIndex, bool Force);
    void CloseModuleAndPage(int ModuleIndex);
    bool pagesMainClosePage(int PageIndex, bool FreePage, bool Force);
    bool pagesCateClosePage(int PageIndex, bool FreePage, bool Force);
    // False when a page refused (the caller's logout or exit stops).
    bool CloseAllModules(bool Force);
    bool DoBeforeCloseForm(bool Force);
    void FreeModuleForm();
    bool RefreshModule(int ModuleIndex);
    void AdjustModulePageIndex(QWidget* Page);
    int CountPageMainVisibleTabs() const;
    // Closes the shown module page as its close button does.
    void pagesMainCanClose();
    // The module pages changed their shown page.
    void pagesMainPageChanging(int NewIndex);
    // The category pages change their shown page; false keeps the old page.
    bool pageCategoryPageChanging(int NewIndex);
    void OnModuleItemClick(int ModuleIndex) { ActiveModule(ModuleIndex, false); }
    // WM_OPEN_MODULE: the trimmed module name.
    void OpenModuleMessage(const std::string& ModuleName);

    // ---- styles, skins, tray ----
    void ChangeMainFormStyle(bool Simple);
    bool SimpleStyle() const { return simpleStyle_; }
    bool CategoryCollapsed() const { return categoryCollapsed_; }
    // Applies the skin Name: a style sheet file of that bare name beside the program, else the
    // built-in sheet of that name; "" and "NONE" switch skins off.
    static void SelectSkinName(const std::string& Name);
    // The skin in use ("" when off).
    static const std::string& CurrentSkinName();
    void actChangeSkinExecute(int ModuleIndex);
    // The tray icon's mouse messages (WM_TRAY_NOTIFY's lParam).
    void WMTray(int LParam);
    // Posts WM_TRAY_NOTIFY with lParam to the window (a queued call).
    void PostTrayNotify(int LParam);
    void popTrayPopup();
    void pmnuSystemConfigClick();
    void pmnuVersionClick();
    void pmnuHelpClick();
    void actHelpAboutExecute();
    void imgLogoClick();
    void btnMenuClick();
    // Status panel 0 (which names the style in use): switches to the other style.
    void StatusPanelStyleClick();
    // Status panel 3 shows a running download; an edition that puts text there keeps it.
    virtual void TimerUpdateTimer();

    // ---- logout and exit ----
    virtual void actLogoutExecute();
    // Closes every page with force and gives the screen back to the login window (a system
    // reset: nothing opened on the old data may stay).
    void CloseToLogin();
    // The exit command; false when it was refused or stopped.
    bool actSystemExitExecute();
    // The desktop session ends (or SIGTERM): the orderly exit without questions.
    void EndSession();

    // ---- user link modules ----
    TVexaModule* AddNewModule(const std::string& FileName, int CategoryIndex);
    TVexaModule* AddNewModule(const TVexaModule* Template, int CategoryIndex);
    // The context menu's actions enabled for the module or category under the pointer (-1:
    // none); returns whether the menu opens.
    bool PrepareModuleMenu(int ModuleIndex, int CategoryIndex);
    void actNewModuleExecute();
    void actEditModuleExecute();
    void actDeleteModuleExecute();
    void actHideModuleExecute();
    void actActiveAllModulesExecute();
    // Dropped files on a category's group: links for CatType above 1, else the refusal.
    void DropFiles(int CategoryIndex, const std::vector<std::string>& Files);

    // ---- state ----
    // For a pop-up sub window: the category it shows; nullptr for the main window.
    TVexaCategory* WindowCategory = nullptr;
    bool IsSubWindow() const { return WindowCategory != nullptr; }
    int ActiveModuleIndex() const { return activeModule_; }
    int ActivePageModuleIndex() const { return activePageModule_; }
    bool CloseExits() const { return closeExits_; }
    // Whether the highlighted item style is on the module's navigation item.
    bool ItemHighlighted(int ModuleIndex) const;
    // The action of aclMain of that name; nullptr when none.
    QAction* FindAction(const std::string& Name) const;

    // ---- controls ----
    QWidget* pnlLeft;
    QWidget* pnlLogo;
    QLabel* lbUserName;
    QStackedWidget* pageTool;
    QWidget* sheetTool;
    QWidget* tabLogo;
    QLabel* lblCompany;
    QPushButton* imgLogo;
    QToolButton* btnMenu;
    QToolButton* btnMenu2;
    QToolButton* btnNickName;
    QTabWidget* pageCategory;
    QWidget* pnlBottomBar;
    QToolBar* barBtTool;
    QSplitter* cxsplMain;
    QWidget* pnlModules;
    QLabel* lblModuleCaption;
    QToolButton* btnCloseModule;
    QTabWidget* pagesMain;
    QMenuBar* barMainMenu;
    QMenu* dxBarPopupMainMenu;
    QMenu* dxBarPopupMenu;
    QMenu* popTray;
    QAction* pmnuSystemConfig;
    QAction* pmnuVersion;
    QAction* pmnuHelp;
    QAction* pmnuOpen;
    QAction* pmnuExit;
    std::vector<QLabel*> StatusPanels;
    QTimer* TimerUpdate;
    QSystemTrayIcon* TrayIcon = nullptr;

signals:
    // Emitted once the window has switched styles (tests wait for it).
    void StyleChanged(bool Simple);

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // Window messages posted to the main window: WM_OPEN_MODULE opens the module it names.
    bool event(QEvent* Event) override;

    // The web panels of the second main window sit between the category pages and the tool
    // bar.
    void AddLeftPanelWidget(QWidget* Widget);
    // Adds a command that modules reach by its Name (ActionType 0); data -1 until one runs it.
    QAction* AddAction(const char* Name, const char* Caption, const char* Hint,
                       std::function<void()> Handler);

private:
    void ShowLoginInstead();
    void CreateControls();
    void CreateActions();
    void InitStyle();
    void InitCategories();
    void InitModules(TVexaCategory& Group, TNavBar& Bar, TNavGroup& NavGroup);
    void InitMenuCategories(TVexaCategory* Parent, QMenu* ParentMenu);
    void InitMenuItems(const TVexaCategory& Category, QMenu* Menu, bool LargeImages);
    void InitTopMenuItems();
    // One action of a menu, the menu bar or a tool bar that opens the module; its UI item is
    // the last of uiItems_.
    QAction* AddModuleAction(QWidget* Container, const TVexaModule& Module, const QIcon& Icon,
                             const std::string& Hint);
    // The modules of a category as actions, a separator wherever their Group changes.
    void AddMenuModules(QWidget* Container, const std::string& CategoryName, bool LargeImages);
    void InitToolBarItems(QToolBar* Bar, bool WithCaptions);
    void CentreBottomBar();
    void RunStartupRule(bool OpenModules);
    bool BelongsHere(const TVexaModule& Module) const;
    bool BelongsHere(TModuelAndCatPos Position) const;
    void ShowModulePage(TVexaModule& Module);
    int ModulePageOf(const QWidget* Page) const;
    int CategoryPageOf(const TVexaCategory& Category) const;
    void SelectNextPage(QTabWidget* Pages, int PageIndex);
    void FreeMainPage(int PageIndex);
    void UpdateCloseButtons();
    void UpdateModuleHeader();
    void SetdxnbItemState(int ModuleIndex);
    void ActivateGroupOf(const TVexaModule& Module);
    void ShowFloatForCategoryTab(int TabIndex);
    void ClearUIItems();

    std::string filter_;
    bool initialized_ = false;
    bool closeExits_ = false;
    bool simpleStyle_ = false;
    bool styleKnown_ = false;
    bool categoryCollapsed_ = false;
    bool changingCategories_ = false;
    int activeModule_ = -1;
    int activePageModule_ = -1;
    int highlighted_ = -1;
    int hoverTab_ = -1;
    TImageList iml16_{16, {}}, iml24_{24, {}}, iml32_{32, {}}, iml48_{48, {}};
    // The UI items handed to the records; kept while the records may point at them.
    std::vector<std::unique_ptr<TVexaUIItem>> uiItems_;
    std::vector<QPointer<TNavBar>> navBars_;
    QPointer<QWidget> simpleGeometryGuard_;
    std::vector<QAction*> actions_;
};

// The main window made by the host (the application's main form); nullptr before.
extern QPointer<TVexaMainForm> VexaMainForm;

} // namespace vexa
