/*
 * Builds the main window from the module and category lists of VexaModuleHelper and opens, shows
 * and closes the modules' frames in it. Init lays out navigation bars, menus and toolbar once;
 * RefreshForm then applies the filter, closes pages no longer allowed and lets RunStartupRule open
 * the start modules. A click ends in ActiveModule, which first tries ExecuteModule (actions,
 * links, own windows) and otherwise puts the module's frame on a tab page. The same class serves
 * as a sub window over the same shared lists, so much of the code asks IsSubWindow or a module's
 * Position before touching it. The tab pages, each module's PageIndex and Frame, and
 * activeModule_/activePageModule_ must be kept in step whenever a page opens, hides or goes.
 */
#include "shell/formMain.h"

#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/plugins/unitPlugin.h"
#include "core/utils/unitVexaException.h"
#include "core/windows/frameCustom.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "shell/dlgAbout.h"
#include "shell/dlgAddNewModule.h"
#include "shell/dlgCustomLogoManager.h"
#include "shell/formFloatControl.h"
#include "shell/formLogin.h"
#include "shell/formSystemConfig.h"
#include "shell/unitNavBar.h"
#include "shell/unitShellOpen.h"
#include "shell/unitShellUI.h"
#include "update/package/threadAutoUpdate.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <filesystem>

namespace vexa {

// Filled in the constructor by the form that is made while the application has no main form yet;
// forms made later leave it alone. As a QPointer it turns null by itself when that form is
// destroyed.
QPointer<TVexaMainForm> VexaMainForm;

namespace {

// Dynamic property on a page of pagesMain that holds the ModuleIndex of the module shown there, or
// -1 for a frame opened without a module. PageTag reads it back.
const char* const TagProperty = "vexaTag";

// The status panels' widths were measured for another font: a panel gets at least the room its
// text needs.
int StatusPanelWidth(const QLabel& Panel, const QString& Text, int DesignWidth) {
    // Text 200 pixels wide in a panel designed for 180 gives max(180, 216) = 216; text of 100
    // pixels leaves the 180 as it is.
    return std::max(DesignWidth, Panel.fontMetrics().horizontalAdvance(Text) + 16);
}

// Shows a page's caption in the status panel, whole up to 600 pixels and cut with "…" beyond
// (the whole caption as the panel's tip): a caption holding a long account name held the
// window wider than the screen.
void ShowPageCaption(QLabel& Panel, const QString& Caption, int DesignWidth) {
    // A caption whose text measures 700 pixels needs 716 with the margin, so the panel stops at
    // 600 and the text is cut to 584. One that needs 400 gets 400 and stays whole.
    constexpr int Widest = 600;
    const int whole = StatusPanelWidth(Panel, Caption, DesignWidth);
    Panel.setFixedWidth(std::min(whole, Widest));
    Panel.setText(whole <= Widest
                      ? Caption
                      : Panel.fontMetrics().elidedText(Caption, Qt::ElideRight, Widest - 16));
    Panel.setToolTip(Caption);
}
// One value for the whole process, because the style sheet is set on the application and not on a
// window. Empty means that no skin is in use.
std::string currentSkin;

std::string GlobalSetting(const char* Category, const char* Name) {
    return VexaSystemConfig->GetValueByUCN(0, Category, Name);
}

// The answer is -1 for no page, for a page without the property and for a page opened without a
// module. ModuleAt turns that -1 into nullptr, so callers can chain the two without a check in
// between.
int PageTag(const QWidget* Page) {
    if (Page == nullptr)
        return -1;
    const QVariant tag = Page->property(TagProperty);
    return tag.isValid() ? tag.toInt() : -1;
}

// A ModuleIndex is the module's position in the helper's list. The bounds check makes -1 and
// numbers past the end come back as nullptr. The pointer is borrowed from the list, so it must not
// be used after the module has been deleted there.
TVexaModule* ModuleAt(int Index) {
    const TVexaModules& modules = VexaModuleHelper->Modules();
    if (Index < 0 || Index >= static_cast<int>(modules.size()))
        return nullptr;
    return modules[Index].get();
}

// Follows the same rule as ModuleAt: the index is a list position, anything outside the list gives
// nullptr, and the list keeps ownership.
TVexaCategory* CategoryAt(int Index) {
    const TVexaCategories& categories = VexaModuleHelper->Categories();
    if (Index < 0 || Index >= static_cast<int>(categories.size()))
        return nullptr;
    return categories[Index].get();
}

// Three separate switches: Active is saved through SaveModuleActive when the user hides or shows a
// function, while Visible and Enabled are worked out by FilterModules. A module opens, and keeps
// its page on a refresh, only while all three hold.
bool Shown(const TVexaModule& Module) {
    return Module.Active() && Module.Enabled() && Module.Visible();
}

// The picture of the logo until the user chooses one: a person's outline.
QIcon DefaultLogo() {
    QPixmap picture(48, 48);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(127, 157, 185));
    painter.drawEllipse(QRect(16, 6, 16, 16));
    // Qt counts angles in sixteenths of a degree, so 180 * 16 is a half turn and draws the upper
    // half of the ellipse. Its box runs from y 26 to 62, but the drawn half ends near 44 and so
    // fits the 48-pixel picture.
    painter.drawChord(QRect(8, 26, 32, 36), 0, 180 * 16);
    return QIcon(picture);
}

// A page that opens takes the keyboard: its first control that Tab reaches gets the focus.
void FocusFirstControl(QWidget* Page) {
    // Qt's focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the page itself. When nothing on the page can take the focus, the focus stays where it was.
    for (QWidget* widget = Page->nextInFocusChain(); widget != nullptr && widget != Page;
         widget = widget->nextInFocusChain()) {
        // The ring also passes through controls outside this page, which must not receive the
        // focus.
        if (!Page->isAncestorOf(widget))
            continue;
        // isVisibleTo asks whether the control would show if the page did, so a page that is not
        // on the screen yet still finds its control.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(Page) &&
            widget->isEnabled()) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// The first control on a page that is a module frame, when it is the page's only control.
TVexaCustomFrame* OnlyFrameOn(QWidget* Page) {
    // Only direct child widgets count; a layout is no widget and does not disturb the count. A
    // page with two children, or with a single child that is not a module frame, gives nullptr.
    const QList<QWidget*> children = Page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (children.size() != 1)
        return nullptr;
    return qobject_cast<TVexaCustomFrame*>(children.front());
}

} // namespace

// Both strings are rows of switches compared place by place up to the end of the shorter one. "01"
// against "110" matches at the second place; "10" against "01" does not. An empty string on either
// side matches nothing, so a module without a filter is never hidden or disabled by it.
bool FilterMatches(const std::string& Filter, const std::string& ItemFilter) {
    const std::size_t length = std::min(Filter.size(), ItemFilter.size());
    for (std::size_t i = 0; i < length; ++i)
        if (Filter[i] == '1' && ItemFilter[i] == '1')
            return true;
    return false;
}

// The icon files are named by their number: "12.ico" gives 12 and "007.bmp" gives 7, while
// "logo.ico" and ".bmp" give -1. The last four characters are dropped as the extension without
// being looked at, so the caller has to pass names with a three-letter extension.
int GetIconIndex(const std::string& FileName) {
    if (FileName.size() <= 4)
        return -1;
    const std::string stem = FileName.substr(0, FileName.size() - 4);
    // The limit of six digits keeps the number within int for std::stoi, which throws beyond that
    // range. It also bounds how far TImageList::Put may stretch the list.
    if (stem.empty() ||
        !std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        stem.size() > 6)
        return -1;
    return std::stoi(stem);
}

// A number without a picture gives an empty icon instead of an error, so a module with image -1 or
// a missing file is simply shown without one. InitToolBarItems relies on this when it tests
// isNull.
QIcon TImageList::At(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(Icons.size()))
        return {};
    return Icons[Index];
}

// The list grows to fit the number and the gap is filled with empty icons: putting 12 into an
// empty list makes 13 entries. The index must not be negative, which LoadIcon ensures. A second
// picture with the same number replaces the first.
void TImageList::Put(int Index, const QIcon& Icon) {
    if (Index >= static_cast<int>(Icons.size()))
        Icons.resize(Index + 1);
    Icons[Index] = Icon;
}

TVexaMainForm::TVexaMainForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    // Settled at the start of the body, before the controls exist. The answer decides at the end
    // whether this form becomes VexaMainForm and gets the tray icon; a form made while a main form
    // exists gets neither.
    const bool becomesMainForm = TVexaCustomForm::ApplicationMainForm() == nullptr;
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(752, 493);
    CreateControls();
    CreateActions();
    // Creation: dates and times as the client writes them are fixed elsewhere; the caption,
    // the user's logo, the style and the configured skin.
    setWindowTitle(qtui::QText(VexaSystemConfig->UIMainTitle()));
    const std::string logo = CustomImageFile(VexaSystemConfig->LogoFileName());
    // CreateControls has already set the default picture, so a logo file that has since vanished
    // leaves that one in place rather than an empty button.
    if (!logo.empty() && QFileInfo::exists(qtui::QText(logo)))
        imgLogo->setIcon(QIcon(qtui::QText(logo)));
    InitStyle();
    const std::string skin = GlobalSetting("UI", "DEFAULTSKINNAME");
    // With no skin stored the built-in default is taken. The setting "NONE" is a value of its own
    // and turns skins off in SelectSkinName.
    SelectSkinName(skin.empty() ? DefaultSkinName : skin);
    if (becomesMainForm) {
        VexaMainForm = this;
        SetupTrayIcon();
    }
}

// The float window goes first because it may be showing a control that belongs to one of this
// window's pages. The module list outlives the window, so its pointers to this window's items are
// cleared before the child widgets are destroyed.
TVexaMainForm::~TVexaMainForm() {
    FloatControlHide();
    ClearUIItems();
    if (TrayIcon != nullptr)
        TrayIcon->hide();
}

void TVexaMainForm::ClearUIItems() {
    // Modules and categories are shared with the sub windows, and each of their item pointers
    // holds only the window that set it last. Clearing only items found in uiItems_ keeps a
    // closing sub window from wiping the main window's entries. A null pointer is never found, as
    // uiItems_ holds no null.
    auto ours = [this](TVexaUIItem* item) {
        return std::any_of(uiItems_.begin(), uiItems_.end(),
                           [item](const auto& own) { return own.get() == item; });
    };
    for (const auto& module : VexaModuleHelper->Modules()) {
        if (ours(module->NavItem))
            module->NavItem = nullptr;
        if (ours(module->MenuItem))
            module->MenuItem = nullptr;
        if (ours(module->ToolBarItem))
            module->ToolBarItem = nullptr;
    }
    for (const auto& category : VexaModuleHelper->Categories()) {
        if (ours(category->NavGroup))
            category->NavGroup = nullptr;
        if (ours(category->MenuItem))
            category->MenuItem = nullptr;
    }
    // Only now, with no module or category pointing at them any more, may the items be destroyed.
    uiItems_.clear();
}

void TVexaMainForm::CreateControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    barMainMenu = new QMenuBar(this);
    barMainMenu->setObjectName(QStringLiteral("主菜单"));
    root->setMenuBar(barMainMenu);

    cxsplMain = new QSplitter(Qt::Horizontal, this);
    cxsplMain->setChildrenCollapsible(false);
    root->addWidget(cxsplMain, 1);

    pnlLeft = new QWidget(cxsplMain);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);

    pnlLogo = new QWidget(pnlLeft);
    pnlLogo->setObjectName(QStringLiteral("pnlLogo"));
    pnlLogo->setFixedHeight(70);
    auto* logoLayout = new QHBoxLayout(pnlLogo);
    logoLayout->setContentsMargins(6, 4, 6, 4);
    // The logo area has two faces: the full one with picture and names, and a narrow one with only
    // the menu button. DoOnHideMainCategory switches between them when the left part is collapsed.
    pageTool = new QStackedWidget(pnlLogo);
    sheetTool = new QWidget;
    auto* tool = new QHBoxLayout(sheetTool);
    tool->setContentsMargins(0, 0, 0, 0);
    imgLogo = new QPushButton(sheetTool);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setToolTip(QStringLiteral("点击选择您的个性化头像"));
    imgLogo->setFixedSize(56, 56);
    imgLogo->setIconSize(QSize(48, 48));
    imgLogo->setFlat(true);
    imgLogo->setIcon(DefaultLogo());
    imgLogo->setCursor(Qt::PointingHandCursor);
    tool->addWidget(imgLogo);
    auto* names = new QVBoxLayout;
    lbUserName = new QLabel(sheetTool);
    lbUserName->setObjectName(QStringLiteral("lbUserName"));
    QFont bold = lbUserName->font();
    bold.setBold(true);
    lbUserName->setFont(bold);
    lblCompany = new QLabel(sheetTool);
    lblCompany->setObjectName(QStringLiteral("lblCompany"));
    btnNickName = new QToolButton(sheetTool);
    btnNickName->setObjectName(QStringLiteral("btnNickName"));
    btnNickName->setAutoRaise(true);
    btnNickName->setVisible(false);
    names->addWidget(lbUserName);
    names->addWidget(lblCompany);
    names->addWidget(btnNickName);
    tool->addLayout(names, 1);
    btnMenu = new QToolButton(sheetTool);
    btnMenu->setObjectName(QStringLiteral("btnMenu"));
    btnMenu->setText(QStringLiteral("菜单"));
    btnMenu->setAutoRaise(true);
    tool->addWidget(btnMenu, 0, Qt::AlignTop);
    tabLogo = new QWidget;
    auto* tabLogoLayout = new QHBoxLayout(tabLogo);
    tabLogoLayout->setContentsMargins(0, 0, 0, 0);
    btnMenu2 = new QToolButton(tabLogo);
    btnMenu2->setObjectName(QStringLiteral("btnMenu2"));
    btnMenu2->setText(QStringLiteral("≡"));
    btnMenu2->setAutoRaise(true);
    tabLogoLayout->addWidget(btnMenu2, 0, Qt::AlignLeft | Qt::AlignTop);
    pageTool->addWidget(sheetTool);
    pageTool->addWidget(tabLogo);
    logoLayout->addWidget(pageTool);
    left->addWidget(pnlLogo);

    pageCategory = new QTabWidget(pnlLeft);
    pageCategory->setObjectName(QStringLiteral("pageCategory"));
    pageCategory->setDocumentMode(true);
    pageCategory->tabBar()->installEventFilter(this);
    // Without mouse tracking Qt sends move events only while a button is held. eventFilter needs
    // them for a bare pointer, to open the float window over a collapsed tab.
    pageCategory->tabBar()->setMouseTracking(true);
    left->addWidget(pageCategory, 1);

    pnlBottomBar = new QWidget(pnlLeft);
    pnlBottomBar->setObjectName(QStringLiteral("pnlBottomBar"));
    pnlBottomBar->setToolTip(QStringLiteral("工具条"));
    auto* bottom = new QHBoxLayout(pnlBottomBar);
    bottom->setContentsMargins(0, 2, 0, 2);
    barBtTool = new QToolBar(QStringLiteral("底部工具条"), pnlBottomBar);
    barBtTool->setObjectName(QStringLiteral("barBtTool"));
    barBtTool->setIconSize(QSize(24, 24));
    bottom->addStretch(1);
    bottom->addWidget(barBtTool);
    bottom->addStretch(1);
    left->addWidget(pnlBottomBar);

    pnlModules = new QWidget(cxsplMain);
    pnlModules->setObjectName(QStringLiteral("pnlModules"));
    auto* modules = new QVBoxLayout(pnlModules);
    modules->setContentsMargins(0, 0, 0, 0);
    modules->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 2, 2, 2);
    lblModuleCaption = new QLabel(pnlModules);
    lblModuleCaption->setFont(bold);
    // A long caption is cut at the header's end rather than widening the window past the screen.
    lblModuleCaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnCloseModule = new QToolButton(pnlModules);
    btnCloseModule->setText(QStringLiteral("×"));
    btnCloseModule->setToolTip(QStringLiteral("关闭"));
    btnCloseModule->setAutoRaise(true);
    header->addWidget(lblModuleCaption, 1);
    header->addWidget(btnCloseModule);
    modules->addLayout(header);
    pagesMain = new QTabWidget(pnlModules);
    pagesMain->setObjectName(QStringLiteral("pagesMain"));
    pagesMain->setDocumentMode(true);
    pagesMain->tabBar()->installEventFilter(this);
    modules->addWidget(pagesMain, 1);
    // The module side takes the extra width when the window grows, and the left side keeps its
    // own.
    cxsplMain->setStretchFactor(1, 1);
    pnlLeft->resize(307, pnlLeft->height());

    auto* statusBar = new QWidget(this);
    statusBar->setObjectName(QStringLiteral("dxStatusBar"));
    auto* status = new QHBoxLayout(statusBar);
    status->setContentsMargins(4, 1, 4, 1);
    // A width of 0 marks the panel that stretches over the rest of the bar. Other code addresses
    // the panels by position: 0 names the style, 1 shows the page's caption and 3 the download
    // mark, so the order must stay.
    for (int width : {50, 180, 0, 24}) {
        auto* panel = new QLabel(statusBar);
        panel->setFrameShape(QFrame::StyledPanel);
        if (width > 0)
            panel->setFixedWidth(width);
        status->addWidget(panel, width == 0 ? 1 : 0);
        StatusPanels.push_back(panel);
    }
    StatusPanels[0]->setFixedWidth(
        StatusPanelWidth(*StatusPanels[0], QString::fromUtf8(SimpleStyleText), 50));
    StatusPanels[0]->setCursor(Qt::PointingHandCursor);
    StatusPanels[0]->setAlignment(Qt::AlignCenter);
    // A QLabel has no click signal, so the release of the mouse is caught in eventFilter.
    StatusPanels[0]->installEventFilter(this);
    root->addWidget(statusBar);

    dxBarPopupMainMenu = new QMenu(this);
    dxBarPopupMenu = new QMenu(this);
    popTray = new QMenu(this);
    pmnuSystemConfig = popTray->addAction(QStringLiteral("修改系统配置(&S)"));
    pmnuVersion = popTray->addAction(QStringLiteral("关于维克萨(&A)"));
    pmnuHelp = popTray->addAction(QStringLiteral("帮助(&H)"));
    pmnuOpen = popTray->addAction(QStringLiteral("打开(&O)"));
    popTray->setDefaultAction(pmnuOpen);
    pmnuExit = popTray->addAction(QStringLiteral("退出(&X)"));
    connect(pmnuSystemConfig, &QAction::triggered, this, [this] { pmnuSystemConfigClick(); });
    connect(pmnuVersion, &QAction::triggered, this, [this] { pmnuVersionClick(); });
    connect(pmnuHelp, &QAction::triggered, this, [this] { pmnuHelpClick(); });
    // Goes the same way as a click on the tray icon, so the login window comes up instead while
    // nobody is logged in. Posting it lets the menu finish closing first.
    connect(pmnuOpen, &QAction::triggered, this, [this] { PostTrayNotify(WM_LBUTTONDOWN); });
    connect(pmnuExit, &QAction::triggered, this, [this] { actSystemExitExecute(); });

    TimerUpdate = new QTimer(this);
    TimerUpdate->setInterval(1000);
    connect(TimerUpdate, &QTimer::timeout, this, &TVexaMainForm::TimerUpdateTimer);
    TimerUpdate->start();

    connect(btnMenu, &QToolButton::clicked, this, &TVexaMainForm::btnMenuClick);
    connect(btnMenu2, &QToolButton::clicked, this, &TVexaMainForm::btnMenuClick);
    connect(imgLogo, &QPushButton::clicked, this, &TVexaMainForm::imgLogoClick);
    connect(btnCloseModule, &QToolButton::clicked, this, &TVexaMainForm::pagesMainCanClose);
    // The request can name a tab that is not in front, while pagesMainCanClose closes the current
    // page. The named tab is therefore brought to the front first.
    connect(pagesMain, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (index != pagesMain->currentIndex())
            pagesMain->setCurrentIndex(index);
        pagesMainCanClose();
    });
    connect(pagesMain, &QTabWidget::currentChanged, this,
            [this](int index) { pagesMainPageChanging(index); });
    // When pageCategoryPageChanging answers false the old page must stay in front. The tab bar
    // still switches by itself after this signal, so the index noted here is set again once the
    // click has been handled. With page 0 in front and a click on tab 2 whose module opens its own
    // window, tab 2 shows briefly and page 0 returns.
    connect(pageCategory->tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0 && index != pageCategory->currentIndex() && !pageCategoryPageChanging(index))
            QTimer::singleShot(0, this, [this, keep = pageCategory->currentIndex()] {
                pageCategory->setCurrentIndex(keep);
            });
    });
}

// The object name is the key for FindAction and for a module's ActionName, so it has to be unique.
// The data starts at -1, which ModuleAt and CategoryAt both answer with nullptr; a handler
// triggered before anyone set an index thus finds nothing. The window owns the action as its
// parent.
QAction* TVexaMainForm::AddAction(const char* Name, const char* Caption, const char* Hint,
                                  std::function<void()> Handler) {
    auto* action = new QAction(QString::fromUtf8(Caption), this);
    action->setObjectName(QString::fromUtf8(Name));
    action->setToolTip(QString::fromUtf8(Hint));
    action->setData(-1);
    connect(action, &QAction::triggered, this, std::move(Handler));
    actions_.push_back(action);
    return action;
}

void TVexaMainForm::CreateActions() {
    AddAction("actSystemExit", "退出", "退出系统", [this] { actSystemExitExecute(); });
    AddAction("actHelpAbout", "软件信息", "显示版本和版权信息", [this] { actHelpAboutExecute(); });
    AddAction("actLogout", "注销", "", [this] { actLogoutExecute(); });
    // The handler reads the module from the action's own data, which ExecuteAction sets just
    // before it triggers. One action can so serve every skin entry.
    AddAction("actChangeSkin", "", "", [this] {
        if (auto* action = FindAction("actChangeSkin"))
            actChangeSkinExecute(action->data().toInt());
    });
    AddAction("actStyle", "", "", [] {});
    // The five entries of the context menu. PrepareModuleMenu enables them and stores the clicked
    // module's or category's index in them before the menu opens.
    dxBarPopupMenu->addAction(
        AddAction("actNewModule", "添加功能", "", [this] { actNewModuleExecute(); }));
    dxBarPopupMenu->addAction(
        AddAction("actEditModule", "编辑功能", "", [this] { actEditModuleExecute(); }));
    dxBarPopupMenu->addAction(
        AddAction("actDeleteModule", "删除功能", "", [this] { actDeleteModuleExecute(); }));
    dxBarPopupMenu->addAction(
        AddAction("actHideModule", "隐藏功能", "", [this] { actHideModuleExecute(); }));
    dxBarPopupMenu->addAction(AddAction("actActiveAllModules", "显示全部功能", "",
                                        [this] { actActiveAllModulesExecute(); }));
}

QAction* TVexaMainForm::FindAction(const std::string& Name) const {
    for (QAction* action : actions_)
        if (action->objectName().toStdString() == Name)
            return action;
    return nullptr;
}

void TVexaMainForm::InitStyle() {
    if (VexaSystemConfig->UICategoryPageLeftTab()) {
        pageCategory->setTabPosition(QTabWidget::West);
        pageCategory->setIconSize(QSize(36, 48));
    }
    pagesMain->tabBar()->setVisible(VexaSystemConfig->UIMultipleModuleTab());
    // Neither a tab page nor a category page has an active module yet, and with initialized_ false
    // the next Init builds the whole window.
    activeModule_ = -1;
    activePageModule_ = -1;
    initialized_ = false;
    UpdateModuleHeader();
}

// ---- filter ----

void TVexaMainForm::SetFilter(int Position, bool Value) {
    // Positions count from 1, as in the filter strings of the modules, so position 6 is the
    // character at offset 5. Smaller positions are ignored.
    if (Position < 1)
        return;
    const std::size_t at = static_cast<std::size_t>(Position - 1);
    if (Value) {
        // The string grows only when a switch is turned on, filled with '0': position 6 set in an
        // empty filter gives "000001". Turning off a position past the end needs nothing, since
        // FilterMatches treats a missing character as off.
        if (filter_.size() < static_cast<std::size_t>(Position))
            filter_.resize(Position, '0');
        filter_[at] = '1';
    } else if (filter_.size() >= static_cast<std::size_t>(Position)) {
        filter_[at] = '0';
    }
}

bool TVexaMainForm::BelongsHere(TModuelAndCatPos Position) const {
    // The main window answers for psMForm alone and a sub window for all other positions, psBoth
    // among them. Each window so filters only its own share of the common lists.
    return IsSubWindow() ? Position != psMForm : Position == psMForm;
}

bool TVexaMainForm::BelongsHere(const TVexaModule& Module) const {
    return BelongsHere(Module.Position);
}

void TVexaMainForm::FilterModules() {
    for (const auto& module : VexaModuleHelper->Modules()) {
        // A module without a place in the list cannot be addressed by index, so it is hidden
        // whatever the filter says.
        if (module->ModuleIndex < 0) {
            module->SetVisible(false);
            continue;
        }
        if (!BelongsHere(*module) || !module->Active())
            continue;
        module->SetVisible(!FilterMatches(filter_, module->VisibleFilter));
        // A hidden module keeps its earlier Enabled value; it is worked out again when the module
        // becomes visible.
        if (module->Visible())
            module->SetEnabled(!FilterMatches(filter_, module->EnabledFilter));
    }
    for (const auto& category : VexaModuleHelper->Categories()) {
        if (!BelongsHere(category->Position))
            continue;
        category->SetVisible(!FilterMatches(filter_, category->VisibleFilter));
        if (category->Visible())
            category->SetEnabled(!FilterMatches(filter_, category->EnabledFilter));
        // In the main window a first-level category is a tab of its own, so its visibility has to
        // be carried over to that tab as well.
        if (!IsSubWindow() && category->Level == 1) {
            const int page = CategoryPageOf(*category);
            if (page >= 0)
                pageCategory->setTabVisible(page, category->Visible());
        }
    }
}

// ---- build ----

const TImageList& TVexaMainForm::ImageList(int Size) const {
    switch (Size) {
    case 24:
        return iml24_;
    case 32:
        return iml32_;
    case 48:
        return iml48_;
    default:
        return iml16_;
    }
}

bool TVexaMainForm::LoadIcon(TImageList& List, const std::string& Folder,
                             const std::string& FileName) {
    // The number in the name decides the place in the list, so a file that is not named by a
    // number is passed over without being read.
    const int index = GetIconIndex(FileName);
    if (index < 0)
        return false;
    const QString path = qtui::QText(Folder + FileName);
    // Lower case is used only for the test of the extension, so "12.BMP" gets its mask like
    // "12.bmp".
    const QString lower = qtui::QText(FileName).toLower();
    QPixmap picture(path);
    if (picture.isNull())
        return false;
    picture = picture.scaled(List.Size, List.Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (lower.contains(QLatin1String(".bmp")) && !picture.hasAlphaChannel()) {
        // A bitmap is its own mask: the colour of its bottom-left pixel is transparent.
        const QImage image = picture.toImage();
        const QColor corner = image.pixelColor(0, image.height() - 1);
        picture.setMask(picture.createMaskFromColor(corner));
    }
    List.Put(index, QIcon(picture));
    return true;
}

// Each size has its own folder, and a file's number becomes its place: images/icon16/12.ico ends
// up as entry 12 of iml16_. Icons are read before bitmaps, so when both exist under one number the
// bitmap stays. A missing folder yields no files and leaves the list empty.
void TVexaMainForm::LoadIcons() {
    const std::pair<TImageList*, const char*> lists[] = {
        {&iml16_, "icon16"}, {&iml24_, "icon24"}, {&iml32_, "icon32"}, {&iml48_, "icon48"}};
    for (const auto& [list, folder] : lists) {
        const std::string dir = VexaGlobals->RootPath + "images/" + folder + "/";
        for (const char* pattern : {"*.ico", "*.bmp"}) {
            const QStringList files =
                QDir(qtui::QText(dir))
                    .entryList({QString::fromLatin1(pattern)}, QDir::Files, QDir::Name);
            for (const QString& file : files)
                LoadIcon(*list, dir, file.toStdString());
        }
    }
}

void TVexaMainForm::Init() {
    // RefreshForm calls this each time, but the building is done once; InitStyle resets the flag.
    if (initialized_)
        return;
    closeExits_ = GlobalSetting("SYSTEM", "MAINFORMCLOSEMODAL") == "1";
    // The order matters: items take their pictures while they are made, so the icons come first.
    // InitCategories has the helper fill its lists and sets the positions, which the menus and the
    // toolbar then build on.
    LoadIcons();
    InitCategories();
    InitMenuCategories(nullptr, nullptr);
    InitToolBarItems(barBtTool, false);
    pnlBottomBar->setVisible(!barBtTool->actions().isEmpty());
    dxBarPopupMainMenu->clear();
    // The popup menu receives the same action objects as the menu bar, not copies, so hiding or
    // disabling an entry shows in both places.
    dxBarPopupMainMenu->addActions(barMainMenu->actions());
    // Menu and toolbar entries are made without a look at Active. Setting the state once more, now
    // that the items exist, brings them in line.
    for (const auto& module : VexaModuleHelper->Modules())
        if (!module->Active())
            module->SetActive(false);
    initialized_ = true;
}

// A tab page stands both for its own first-level category and for the groups in its navigation
// bar, so either one finds it. -1 means that the category is on no page.
int TVexaMainForm::CategoryPageOf(const TVexaCategory& Category) const {
    for (int i = 0; i < pageCategory->count(); ++i) {
        const QWidget* page = pageCategory->widget(i);
        // A missing property reads as 0 through toInt and would pass for category 0, hence the
        // additional isValid test.
        if (page->property("vexaCategoryIndex").toInt() == Category.CategoryIndex &&
            page->property("vexaCategoryIndex").isValid())
            return i;
        const QVariant groups = page->property("vexaGroupCategories");
        if (groups.isValid() && groups.toList().contains(Category.CategoryIndex))
            return i;
    }
    return -1;
}

void TVexaMainForm::InitCategories() {
    VexaModuleHelper->Init();
    // Removing tabs changes the current one. The flag makes pageCategoryPageChanging return at
    // once, so no module is opened while the pages are taken down.
    changingCategories_ = true;
    while (pageCategory->count() > 0) {
        QWidget* page = pageCategory->widget(0);
        pageCategory->removeTab(0);
        // removeTab only takes the page out of the tab widget and does not destroy it. The
        // navigation bars go with their pages, which is why navBars_ is emptied next.
        delete page;
    }
    changingCategories_ = false;
    navBars_.clear();
    const TVexaModules& modules = VexaModuleHelper->Modules();
    const TVexaCategories& categories = VexaModuleHelper->Categories();
    for (const auto& categoryPtr : categories) {
        TVexaCategory& category = *categoryPtr;
        if (IsSubWindow() && &category != WindowCategory)
            continue;
        if (category.Level == 1 && category.Index >= 0) {
            auto* page = new QWidget;
            page->setAutoFillBackground(true);
            page->setProperty("vexaCategoryIndex", category.CategoryIndex);
            page->setToolTip(qtui::QText(category.Description));
            auto* layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            const int pageIndex = pageCategory->addTab(page, ImageList(48).At(category.ImageIndex),
                                                       qtui::QText(category.Label));
            pageCategory->setTabToolTip(pageIndex, qtui::QText(category.Description));
            // A sub window marks a category the main window already uses as psBoth, and any other
            // as psSForm. FilterModules and RunStartupRule use this mark to tell whose module it
            // is.
            if (!IsSubWindow())
                category.Position = psMForm;
            else
                category.Position = category.Position == psMForm ? psBoth : psSForm;

            // A module that names the first-level category itself takes the whole page for its
            // frame. Only the first such module is used, and the page then gets no navigation bar.
            // The vexaOwnModule property is what later tells such a page from one with groups.
            const auto own = std::find_if(modules.begin(), modules.end(), [&](const auto& m) {
                return m->Category == category.Category;
            });
            if (own != modules.end()) {
                TVexaModule& module = **own;
                module.TabSheet = page;
                module.Position = category.Position;
                page->setProperty("vexaOwnModule", module.ModuleIndex);
            } else {
                auto* bar = new TNavBar(category.CategoryIndex, page);
                layout->addWidget(bar);
                navBars_.emplace_back(bar);
                connect(bar, &TNavBar::ItemClicked, this, &TVexaMainForm::OnModuleItemClick);
                connect(bar, &TNavBar::ContextRequested, this,
                        [this](int module, int cat, const QPoint& at) {
                            if (PrepareModuleMenu(module, cat))
                                dxBarPopupMenu->popup(at);
                        });
                connect(bar, &TNavBar::FilesDropped, this,
                        [this](int cat, const std::vector<std::string>& files) {
                            DropFiles(cat, files);
                        });
                // In the main window a category with a shortcut group shows that one group alone.
                // Without a shortcut, or in a sub window, it shows the groups whose Parent it is
                // and whose Index is not negative, leaving the shortcut out.
                TVexaCategory* shortcut = VexaModuleHelper->GetShortCutCategory(category.Category);
                QVariantList groupCategories;
                for (const auto& groupPtr : categories) {
                    TVexaCategory& group = *groupPtr;
                    const bool takes = (!IsSubWindow() && shortcut != nullptr)
                                           ? &group == shortcut
                                           : group.Parent == category.Category &&
                                                 group.Index >= 0 && &group != shortcut;
                    if (!takes)
                        continue;
                    TNavGroup* navGroup =
                        bar->AddGroup(group.CategoryIndex, qtui::QText(group.Label),
                                      qtui::QText(group.Description));
                    // The group keeps a bare pointer to the item and uiItems_ owns it. Moving the
                    // unique_ptr into the list does not move the item, so the pointer taken before
                    // stays good.
                    auto item = std::make_unique<TGroupUIItem>(navGroup);
                    group.NavGroup = item.get();
                    uiItems_.push_back(std::move(item));
                    group.Position = IsSubWindow() ? psSForm : psMForm;
                    groupCategories.push_back(group.CategoryIndex);
                    InitModules(group, *bar, *navGroup);
                    // Can be asked only after InitModules has filled the group; a group without
                    // modules is hidden, and AddNewModule shows it again when it gets its first
                    // one.
                    navGroup->setVisible(!navGroup->Items().empty());
                }
                page->setProperty("vexaGroupCategories", groupCategories);
                const auto& groups = bar->Groups();
                // The captions are left out when a single group shows links with pictures wider
                // than 16 pixels, or when ImageIndex2 is 0 and there is at most one group. With
                // two or more groups they always stay, so that the groups can be told apart.
                const bool largeLinks = groups.size() == 1 && !groups.front()->Items().empty() &&
                                        groups.front()->Items().front()->iconSize().width() > 16;
                if (largeLinks || (category.ImageIndex2 == 0 && groups.size() <= 1))
                    for (TNavGroup* group : groups)
                        group->SetShowCaption(false);
            }
            if (!IsSubWindow())
                category.Position = psMForm;
        }
        // All other categories were skipped above, so in a sub window this point is reached only
        // after its own category was handled, and the search ends.
        if (IsSubWindow())
            break;
    }
    // A single page needs no tab to choose it. DoOnHideMainCategory applies the same rule when the
    // left part is opened again.
    pageCategory->tabBar()->setVisible(pageCategory->count() > 1);
}

void TVexaMainForm::InitModules(TVexaCategory& Group, TNavBar& Bar, TNavGroup& NavGroup) {
    // Here an ImageIndex2 of 0 or more means large links: 32-pixel pictures for all modules of the
    // group, otherwise 16-pixel ones.
    const bool large = Group.ImageIndex2 >= 0;
    for (const auto& module : VexaModuleHelper->Modules()) {
        if (module->Category != Group.Category)
            continue;
        module->LargeImage = large;
        module->Position = Group.Position;
        const QIcon icon = (large ? iml32_ : iml16_).At(module->ImageIndex);
        QToolButton* button =
            NavGroup.AddItem(module->ModuleIndex, qtui::QText(module->DisplayName()),
                             qtui::QText(module->Description), icon, large);
        auto item = std::make_unique<TButtonUIItem>(button);
        module->NavItem = item.get();
        uiItems_.push_back(std::move(item));
        // The button is made for hidden modules too and only kept out of sight, so a later change
        // of state needs no rebuilding.
        button->setVisible(module->Active() && module->Visible());
        button->setEnabled(module->Enabled());
    }
}

// Works down the category tree by calling itself: without a parent it fills the menu bar, with one
// it fills that category's menu. A category goes under its parent only when its MenuLevel is
// exactly one deeper, and one with a negative MenuIndex stays out of the menus.
void TVexaMainForm::InitMenuCategories(TVexaCategory* Parent, QMenu* ParentMenu) {
    const TVexaCategories& categories = VexaModuleHelper->Categories();
    std::vector<TVexaCategory*> level;
    for (const auto& category : categories) {
        if (category->MenuIndex < 0)
            continue;
        const bool top = Parent == nullptr && category->MenuLevel == 1;
        const bool below = Parent != nullptr && category->Parent == Parent->Category &&
                           category->MenuLevel == Parent->MenuLevel + 1;
        if (top || below)
            level.push_back(category.get());
    }
    // A stable sort keeps entries with equal MenuIndex in the order of the category list.
    std::stable_sort(
        level.begin(), level.end(),
        [](const TVexaCategory* a, const TVexaCategory* b) { return a->MenuIndex < b->MenuIndex; });
    if (Parent == nullptr) {
        barMainMenu->clear();
        // A sub window's menu bar starts from its own category alone, whatever was collected
        // above.
        if (IsSubWindow())
            level.assign(1, WindowCategory);
    }
    TVexaCategory* shortcut =
        Parent != nullptr ? VexaModuleHelper->GetShortCutCategory(Parent->Category) : nullptr;
    for (TVexaCategory* entry : level) {
        // In the main window a parent with a shortcut category gets that one entry instead of all
        // its children: the first child is exchanged for it and the loop ends after this round. A
        // sub window passes over categories of CatType 4.
        if (!IsSubWindow() && shortcut != nullptr)
            entry = shortcut;
        else if (IsSubWindow() && entry->CatType == 4)
            continue;
        const std::string caption = entry->MenuCaption.empty() ? entry->Label : entry->MenuCaption;
        QMenu* menu = ParentMenu != nullptr ? ParentMenu->addMenu(qtui::QText(caption))
                                            : barMainMenu->addMenu(qtui::QText(caption));
        menu->menuAction()->setData(entry->CategoryIndex);
        if (entry->MenuLevel > 1)
            menu->setIcon(iml16_.At(entry->ImageIndex));
        auto item = std::make_unique<TActionUIItem>(menu->menuAction());
        entry->MenuItem = item.get();
        uiItems_.push_back(std::move(item));
        // The menus below are added first, so within one menu they stand above the category's own
        // modules.
        InitMenuCategories(entry, menu);
        InitMenuItems(*entry, menu, entry->ImageIndex2 >= 0);
        if (!IsSubWindow() && shortcut != nullptr)
            break;
    }
    // Runs only in the outermost call, after all menus are in the bar, so these modules stand
    // behind them.
    if (Parent == nullptr)
        InitTopMenuItems();
}

QAction* TVexaMainForm::AddModuleAction(QWidget* Container, const TVexaModule& Module,
                                        const QIcon& Icon, const std::string& Hint) {
    auto* action = new QAction(Icon, qtui::QText(Module.DisplayName()), Container);
    Container->addAction(action);
    action->setData(Module.ModuleIndex);
    action->setToolTip(qtui::QText(Hint));
    // The action keeps the index and not the module, so a click looks the module up afresh instead
    // of following a pointer that may have gone stale.
    connect(action, &QAction::triggered, this,
            [this, index = Module.ModuleIndex] { OnModuleItemClick(index); });
    auto item = std::make_unique<TActionUIItem>(action);
    // The new item is always the last in uiItems_. The callers fetch it from there with back()
    // right after the call, so nothing may be added in between.
    uiItems_.push_back(std::move(item));
    return action;
}

void TVexaMainForm::AddMenuModules(QWidget* Container, const std::string& CategoryName,
                                   bool LargeImages) {
    // Points to the previous module of this category, not of the whole list. The groups "", "A",
    // "A", "B" get a separator before the first "A" and before "B"; a first module with a
    // non-empty group gets one at the very top.
    const TVexaModule* previous = nullptr;
    for (const auto& module : VexaModuleHelper->Modules()) {
        if (module->Category != CategoryName)
            continue;
        // A new group begins wherever the module's Group changes.
        if (previous == nullptr ? !module->Group.empty() : module->Group != previous->Group) {
            auto* separator = new QAction(Container);
            separator->setSeparator(true);
            Container->addAction(separator);
        }
        previous = module.get();
        AddModuleAction(Container, *module,
                        iml16_.At(LargeImages ? module->ExtImageIndex : module->ImageIndex),
                        module->Description);
        module->MenuItem = uiItems_.back().get();
    }
}

void TVexaMainForm::InitMenuItems(const TVexaCategory& Category, QMenu* Menu, bool LargeImages) {
    AddMenuModules(Menu, Category.Category, LargeImages);
}

void TVexaMainForm::InitTopMenuItems() {
    // Modules whose category is named "TOP" stand directly in the menu bar, without a menu around
    // them.
    AddMenuModules(barMainMenu, "TOP", false);
}

void TVexaMainForm::InitToolBarItems(QToolBar* Bar, bool WithCaptions) {
    std::vector<TVexaModule*> tools;
    // Only modules with a positive type and a positive ToolBarIndex go on the bar. The index is
    // also their order from left to right, and equal numbers keep the list's order.
    for (const auto& module : VexaModuleHelper->Modules())
        if (module->ModuleType > 0 && module->ToolBarIndex > 0)
            tools.push_back(module.get());
    if (tools.empty())
        return;
    std::stable_sort(tools.begin(), tools.end(), [](const TVexaModule* a, const TVexaModule* b) {
        return a->ToolBarIndex < b->ToolBarIndex;
    });
    // Without captions a button shows its picture; one without a picture shows its caption.
    Bar->setToolButtonStyle(WithCaptions ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    for (TVexaModule* module : tools) {
        // The bar prefers the 24-pixel picture and falls back to the 16-pixel one when that number
        // is missing from the larger set.
        const QIcon icon = iml24_.At(module->ImageIndex).isNull() ? iml16_.At(module->ImageIndex)
                                                                  : iml24_.At(module->ImageIndex);
        // Without captions the tip has to name the function, so it reads as description, "--" and
        // name.
        AddModuleAction(Bar, *module, icon,
                        WithCaptions ? module->Description
                                     : module->Description + "--" + module->DisplayName());
        module->ToolBarItem = uiItems_.back().get();
    }
}

// ---- refresh and start-up ----

void TVexaMainForm::InitSubMainFormModuleFilter() {
    if (!IsSubWindow())
        return;
    // The four positions are cleared and set again from the present state: single user, single
    // account, server not reachable, no account chosen. In single-user mode with an account but no
    // server, an empty filter becomes "100001".
    for (int position : {1, 2, 6, 7})
        SetFilter(position, false);
    SetFilter(1, VexaSystemConfig->SingleUser());
    SetFilter(2, VexaSystemConfig->SingleAccount());
    SetFilter(6, VexaLoginForm != nullptr && !VexaLoginForm->ServerAvailable);
    SetFilter(7, VexaGlobals->CurrentAccountID <= 0);
}

void TVexaMainForm::RefreshForm(const std::vector<int>* ChangedPositions) {
    // The items must exist and the filter must have been applied before the pages are checked,
    // because Shown reads what FilterModules set.
    Init();
    FilterModules();
    // From back to front, because closing a page shifts the ones behind it.
    for (int i = pagesMain->count() - 1; i >= 0; --i) {
        // A page opened with a bare frame has the tag -1 and finds no module, so it lands in the
        // closing branch together with modules that are no longer shown.
        TVexaModule* module = ModuleAt(PageTag(pagesMain->widget(i)));
        if (module != nullptr && Shown(*module)) {
            const bool elsewhere =
                IsSubWindow() ? module->Position == psMForm : module->Position != psMForm;
            if (elsewhere)
                continue;
            // Without a list of changed positions the open pages stay as they are; only those that
            // lost their permission are closed.
            if (ChangedPositions == nullptr)
                continue;
            const auto holdsOne = [](const std::string& Filter, int Position) {
                return static_cast<int>(Filter.size()) >= Position && Filter[Position - 1] == '1';
            };
            // A page is loaded anew only if one of its filters uses a changed position. For the
            // changed position 6 a module with EnabledFilter "000001" is refreshed, one with "01"
            // is not. One hit is enough, hence the break.
            for (int p : *ChangedPositions)
                if (p > 0 &&
                    (holdsOne(module->VisibleFilter, p) || holdsOne(module->EnabledFilter, p))) {
                    RefreshModule(module->ModuleIndex);
                    break;
                }
        } else {
            // Closed without force, so a frame may still refuse and keep its page.
            pagesMainClosePage(i, true, false);
        }
    }
    for (int i = pageCategory->count() - 1; i >= 0; --i) {
        const QVariant own = pageCategory->widget(i)->property("vexaOwnModule");
        TVexaModule* module = own.isValid() ? ModuleAt(own.toInt()) : nullptr;
        if (module != nullptr && !Shown(*module))
            pagesCateClosePage(i, true, false);
    }
    // The page in front did not change, so no switch would tell its frame about the refresh; its
    // OnShow handler is called by hand.
    if (QWidget* shown = pagesMain->currentWidget(); shown != nullptr && shown->isVisible())
        if (TVexaCustomFrame* frame = OnlyFrameOn(shown); frame != nullptr && frame->OnShow)
            frame->OnShow(frame);
    RunStartupRule(CountPageMainVisibleTabs() == 0);
}

// Chooses what is open after a refresh. A StartupIndex below 0 opens in the background, 0 does
// nothing, and above 0 the smallest number wins, the first in the list on a tie. Of the values 3,
// 1, 0 and -1, the last opens unseen and the 1 comes to the front. Modules that own a category
// page compete apart from the others. Without OpenModules only those are considered, so pages the
// user has open are not covered.
void TVexaMainForm::RunStartupRule(bool OpenModules) {
    const bool noCategoryPages = pageCategory->count() == 0;
    int winner = -1;
    int winnerPage = -1;
    int ownWinner = -1;
    int ownPage = -1;
    int best = INT_MAX;
    int ownBest = INT_MAX;
    for (const auto& modulePtr : VexaModuleHelper->Modules()) {
        TVexaModule& module = *modulePtr;
        // A module still at psNonInit was placed in no window while the categories were built, so
        // there is nowhere to open it.
        if (!Shown(module) || module.ModuleIndex < 0 || module.Position == psNonInit)
            continue;
        const bool here = IsSubWindow() ? module.Position == psSForm : module.Position != psSForm;
        if (!here)
            continue;
        const bool own = module.TabSheet != nullptr;
        if (module.StartupIndex < 0) {
            if (own || OpenModules)
                ActiveModule(module.ModuleIndex, true);
            continue;
        }
        if (module.StartupIndex == 0)
            continue;
        if (own) {
            const int page = pageCategory->indexOf(module.TabSheet);
            const bool mainCategory = module.Position == psMForm || module.Position == psBoth;
            if (mainCategory &&
                (noCategoryPages || (page >= 0 && pageCategory->isTabVisible(page))) &&
                module.StartupIndex < ownBest) {
                ownBest = module.StartupIndex;
                ownWinner = module.ModuleIndex;
                ownPage = page;
            }
            continue;
        }
        if (!OpenModules || module.StartupIndex >= best)
            continue;
        const TVexaCategory* category = VexaModuleHelper->GetCategoryByName(module.Category);
        int page = -1;
        if (category != nullptr) {
            page = CategoryPageOf(*category);
            const QVariant owner =
                page >= 0 ? pageCategory->widget(page)->property("vexaOwnModule") : QVariant();
            // A candidate with a known category is taken only when that category is usable and
            // sits on a page with a navigation bar; a page owned by another module rules it out. A
            // module whose category is not in the list skips this test.
            const bool fits = category->Visible() && category->Enabled() && page >= 0 &&
                              !owner.isValid() &&
                              (BelongsHere(category->Position) || noCategoryPages ||
                               pageCategory->isTabVisible(page));
            if (!fits)
                continue;
        }
        best = module.StartupIndex;
        winner = module.ModuleIndex;
        winnerPage = IsSubWindow() ? 0 : page;
    }
    // The page of the winner that owns a category page comes first, then the page holding the
    // other winner's group. When neither gives a page, the first visible tab is taken.
    int select = ownWinner >= 0 ? ownPage : winnerPage;
    if (IsSubWindow() && initialized_ && pageCategory->count() > 0 && pageCategory->isTabVisible(0))
        select = select < 0 ? 0 : select;
    if (select < 0)
        for (int i = 0; i < pageCategory->count(); ++i)
            if (pageCategory->isTabVisible(i)) {
                select = i;
                break;
            }
    if (select >= 0 && select < pageCategory->count()) {
        // The page is only brought to the front here. The flag keeps pageCategoryPageChanging from
        // opening its module, which is done in its turn below.
        changingCategories_ = true;
        pageCategory->setCurrentIndex(select);
        changingCategories_ = false;
    }
    if (OpenModules && winner >= 0) {
        // The group is opened before its module, so the link is in view when ActiveModule
        // highlights it.
        ActivateGroupOf(*ModuleAt(winner));
        ActiveModule(winner, false);
    }
    if (ownWinner >= 0 && ownWinner != winner)
        ActiveModule(ownWinner, false);
}

void TVexaMainForm::ActivateGroupOf(const TVexaModule& Module) {
    const TVexaCategory* category = VexaModuleHelper->GetCategoryByName(Module.Category);
    if (category == nullptr)
        return;
    for (const auto& bar : navBars_)
        if (bar)
            if (TNavGroup* group = bar->GroupOfCategory(category->CategoryIndex))
                bar->SetActiveGroup(group);
}

// ---- opening modules ----

TVexaCustomFrame* TVexaMainForm::GetFrameForModule(int ModuleIndex) {
    TVexaModule* module = ModuleAt(ModuleIndex);
    if (module == nullptr)
        return nullptr;
    // A module has at most one frame. While it lives it is used again, so its contents survive a
    // second click.
    if (module->Frame)
        return module->Frame.data();
    // Only the types 1, 2 and 6 have a frame: one made by the helper, the library frame and the
    // browser frame. For other types nullptr makes ActiveModule stop quietly.
    switch (module->ActionType) {
    case 1:
        return VexaModuleHelper->GetFrameForModule(ModuleIndex);
    case 2:
        return TVexaCustomFrame::CreateRegisterInstance<TVexaCustomFrame>(nullptr, "TVexaDLLFrame");
    case 6:
        return TVexaCustomFrame::CreateRegisterInstance<TVexaCustomFrame>(nullptr,
                                                                          "TBrowserCommonFrame");
    default:
        return nullptr;
    }
}

void TVexaMainForm::ActiveModule(int ModuleIndex, bool Background) {
    FloatControlHide();
    TVexaModule* module = ModuleAt(ModuleIndex);
    if (module == nullptr)
        return;
    // A click on the module already in front does not load it again but brings back the full
    // style, which the user may have left for the simple one.
    if (ModuleIndex == activeModule_)
        ChangeMainFormStyle(false);
    if (ModuleIndex == activeModule_ || ModuleIndex == activePageModule_)
        return;
    if (!Shown(*module))
        return;
    // True means that the module was dealt with without a frame, by an action, a link or a window
    // of its own, so no page is made.
    if (ExecuteModule(*module))
        return;
    TVexaCustomFrame* frame = module->Frame ? module->Frame.data() : GetFrameForModule(ModuleIndex);
    if (frame == nullptr)
        return;
    // The frame has to know its module and its window before SetActive, because from then on it
    // may load and use both.
    frame->SetModule(module);
    module->Frame = frame;
    frame->MainForm = this;
    frame->SetParentForm(this);
    frame->OnCloseNotify = [this](int index) {
        // The notice can come from the frame's own running code. Closing it on the spot would take
        // the frame away beneath that code, so the close waits for the event loop.
        QTimer::singleShot(0, this, [this, index] { CloseModuleAndPage(index); });
    };
    // Without a parent the frame is either new or was taken out of its page by a close that kept
    // it. Both need a page: the module's category page if it owns one, otherwise a new tab.
    if (frame->parentWidget() == nullptr) {
        if (module->TabSheet) {
            frame->setParent(module->TabSheet);
            module->TabSheet->layout()->addWidget(frame);
            module->PageIndex = pageCategory->indexOf(module->TabSheet);
        } else {
            auto* page = new QWidget;
            page->setProperty(TagProperty, module->ModuleIndex);
            auto* layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(frame);
            const int index = pagesMain->addTab(page, iml16_.At(module->ImageIndex),
                                                qtui::QText(module->DisplayName()));
            pagesMain->setTabToolTip(index, qtui::QText(module->Description));
            // The tab stays hidden until the module is really brought to the front, so a module
            // opened in the background leaves no trace on the tab bar.
            pagesMain->setTabVisible(index, false);
            module->PageIndex = index;
        }
    } else if (module->PageIndex < 0) {
        // The frame still sits on a page but the index was lost; it is found again by walking up
        // from the frame's parent.
        module->PageIndex = module->TabSheet ? pageCategory->indexOf(module->TabSheet)
                                             : ModulePageOf(frame->parentWidget());
    }
    frame->show();
    frame->SetActive(true);
    if (Background)
        return;
    if (module->TabSheet) {
        activePageModule_ = module->ModuleIndex;
        return;
    }
    if (module->PageIndex >= 0 && module->PageIndex < pagesMain->count()) {
        // The tab must be visible before it becomes current, because pagesMainPageChanging treats
        // a hidden page as no active module. If the page is already the current one, no change
        // signal comes, so the active module and the highlight are also set here.
        pagesMain->setTabVisible(module->PageIndex, true);
        activeModule_ = module->ModuleIndex;
        pagesMain->setCurrentIndex(module->PageIndex);
        SetdxnbItemState(module->ModuleIndex);
        UpdateCloseButtons();
        ChangeMainFormStyle(false);
        FocusFirstControl(frame);
    }
}

int TVexaMainForm::ModulePageOf(const QWidget* Page) const {
    // Goes up parent by parent, because the given widget may lie inside the page instead of being
    // the page itself. -1 means that it is on no tab.
    for (const QWidget* widget = Page; widget != nullptr; widget = widget->parentWidget()) {
        const int index = pagesMain->indexOf(const_cast<QWidget*>(widget));
        if (index >= 0)
            return index;
    }
    return -1;
}

void TVexaMainForm::ActiveModule(const std::string& ModuleName) {
    // An unknown name, or a module without an index, is passed over without a message.
    if (TVexaModule* module = VexaModuleHelper->GetModuleByName(ModuleName))
        if (module->ModuleIndex >= 0)
            ActiveModule(module->ModuleIndex, false);
}

void TVexaMainForm::OpenModuleMessage(const std::string& ModuleName) {
    ActiveModule(rtl::Trim(ModuleName));
}

void TVexaMainForm::ActiveModule(TVexaModule* Module) {
    // A module with neither a link nor a menu entry is not opened this way.
    if (Module == nullptr || (Module->NavItem == nullptr && Module->MenuItem == nullptr))
        return;
    ActiveModule(Module->ModuleIndex, false);
}

void TVexaMainForm::ActiveModule(TVexaCustomFrame* Frame, const std::string& Caption) {
    if (Frame == nullptr)
        return;
    // The frame joins its page, and the page the tabs (hidden), before it fills: every move of
    // a filled frame into another parent polishes each of its widgets anew under the skin.
    auto* page = new QWidget;
    page->setProperty(TagProperty, -1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    const int index = pagesMain->addTab(page, qtui::QText(Caption));
    // Kept out of sight until the frame has opened without an error.
    pagesMain->setTabVisible(index, false);
    Frame->setParent(page);
    layout->addWidget(Frame);
    // A frame that cannot open leaves no page behind; it stays the caller's.
    const auto dropPage = [&] {
        // The frame is taken out first; deleting the page with the frame still on it would destroy
        // both.
        Frame->setParent(nullptr);
        delete page;
    };
    try {
        Frame->SetActive(true);
    } catch (const TVexaException& e) {
        dropPage();
        // An error that has already been reported to the user is not shown a second time.
        if (!e.Shown)
            ApplicationMessageBox(e.what(), "系统错误", MB_ICONERROR, this);
        return;
    } catch (const std::exception& e) {
        dropPage();
        ApplicationMessageBox(e.what(), "系统错误", MB_ICONERROR, this);
        return;
    }
    Frame->show();
    // The position is asked for again, because SetActive ran the frame's code in the meantime and
    // the tabs may have moved.
    pagesMain->setTabVisible(pagesMain->indexOf(page), true);
    pagesMain->setCurrentWidget(page);
    UpdateCloseButtons();
    ChangeMainFormStyle(false);
}

bool TVexaMainForm::ExecuteAction(TVexaModule& Module) {
    // The module's ActionName is looked up among the names given in CreateActions. A false answer
    // lets ActiveModule go on and look for a frame.
    QAction* action = FindAction(Module.ActionName);
    if (action == nullptr)
        return false;
    // The one action may serve several modules; its handler learns from the data which one was
    // clicked, so this comes before the trigger.
    action->setData(Module.ModuleIndex);
    action->trigger();
    return true;
}

bool TVexaMainForm::ExecuteModule(TVexaModule& Module) {
    switch (Module.ActionType) {
    case 0:
        return !Module.ActionName.empty() && ExecuteAction(Module);
    case 7: {
        if (ShellOpen(Module.URL))
            return true;
        const std::filesystem::path target(Module.URL);
        std::error_code error;
        // The message appears only for a local path that includes a folder and does not exist. A
        // bare program name or a web link that could not be opened passes without one. The
        // error_code form of exists reports trouble without throwing.
        if (!IsWebLink(Module.URL) && target.has_parent_path() &&
            !std::filesystem::exists(target, error)) {
            ApplicationMessageBox("暂不提供法规库功能", InfoCaption, MB_ICONINFORMATION, this);
            return false;
        }
        return true;
    }
    case 8:
    case 9: {
        // No window counts as handled too, so ActiveModule does not look for a frame for these
        // types.
        TVexaCustomForm* popup =
            VexaModuleHelper->GetPopUpForm(Module.ModuleIndex, qApp->activeWindow());
        if (popup == nullptr)
            return true;
        if (auto* sub = qobject_cast<TVexaMainForm*>(popup)) {
            const TVexaCategory* category = VexaModuleHelper->GetCategoryByName(Module.Category);
            // The sub window shows the category above the module's own. It must be set before
            // RefreshForm, whose Init builds only this category.
            sub->WindowCategory = category != nullptr
                                      ? VexaModuleHelper->GetCategoryByName(category->Parent)
                                      : nullptr;
            sub->setWindowTitle(qtui::QText(Module.DisplayName()));
            // The switches are set before the refresh, because RefreshForm filters the modules
            // with them.
            sub->InitSubMainFormModuleFilter();
            sub->RefreshForm(nullptr);
        }
        // Type 8 opens maximised beside the main window; type 9 holds the user until it is closed.
        if (Module.ActionType == 8)
            popup->showMaximized();
        else
            popup->ShowModal();
        return true;
    }
    default:
        return false;
    }
}

// ---- closing ----

TModuleCloseAction TVexaMainForm::CloseModule(int ModuleIndex, bool Force) {
    TVexaModule* module = ModuleAt(ModuleIndex);
    // With no frame there is nothing to close, and mcaFree tells the caller that it may drop the
    // page.
    if (module == nullptr || !module->Frame)
        return mcaFree;
    TVexaCustomFrame* frame = module->Frame.data();
    TModuleCloseAction action = mcaFree;
    // The frame itself decides through the action: mcaNone refuses and leaves it active, mcaHide
    // keeps it on its page, mcaClose keeps the frame but takes it off the page, and mcaFree gives
    // it up.
    frame->Close(this, action, Force);
    if (action != mcaNone)
        frame->SetActive(false);
    if (action == mcaFree) {
        module->PageIndex = -1;
        module->Frame = nullptr;
        frame->hide();
        frame->setParent(nullptr);
        // The close may have been started from the frame's own code, so it is destroyed only once
        // the event loop is reached again.
        frame->deleteLater();
    } else if (action == mcaClose) {
        // module->Frame stays set, so the next ActiveModule finds this frame without a parent and
        // puts it on a new page.
        module->PageIndex = -1;
        frame->hide();
        frame->setParent(nullptr);
    }
    return action;
}

void TVexaMainForm::SelectNextPage(QTabWidget* Pages, int PageIndex) {
    // Called before the page goes, so that a neighbour is in front by then. Of three pages,
    // closing 0 moves to 1 and closing 2 moves back to 1. A single page has no neighbour and stays
    // current.
    if (PageIndex < Pages->count() - 1)
        Pages->setCurrentIndex(PageIndex + 1);
    else if (Pages->count() >= 2)
        Pages->setCurrentIndex(PageIndex - 1);
}

void TVexaMainForm::FreeMainPage(int PageIndex) {
    SelectNextPage(pagesMain, PageIndex);
    QWidget* page = pagesMain->widget(PageIndex);
    pagesMain->removeTab(PageIndex);
    // Later: the frame it may still hold can be the one whose command closes it.
    page->hide();
    page->deleteLater();
    // The pages behind the removed one moved down by one place, so the PageIndex of their modules
    // is counted anew. With nullptr no link is highlighted and no group opened.
    AdjustModulePageIndex(nullptr);
}

// True means that the page was closed or hidden. With FreePage false the page itself stays behind
// even though its frame is gone.
bool TVexaMainForm::pagesMainClosePage(int PageIndex, bool FreePage, bool Force) {
    if (PageIndex < 0 || PageIndex >= pagesMain->count())
        return false;
    QWidget* page = pagesMain->widget(PageIndex);
    const int tag = PageTag(page);
    TModuleCloseAction action = mcaNone;
    // A page without a module: the frame is asked directly, since CloseModule works by module
    // index.
    if (tag < 0) {
        TVexaCustomFrame* frame = OnlyFrameOn(page);
        if (frame == nullptr)
            return false;
        action = mcaFree;
        frame->Close(this, action, Force);
        if (action == mcaHide) {
            SelectNextPage(pagesMain, PageIndex);
            pagesMain->setTabVisible(PageIndex, false);
            return true;
        }
        if (action == mcaNone)
            return false;
        frame->hide();
        // A frame freed with its page goes with the page; moved out of it first, each of its
        // widgets would be polished anew under the skin on the way out.
        if (action != mcaFree || !FreePage)
            frame->setParent(nullptr);
        if (action == mcaFree)
            frame->deleteLater();
    } else {
        TVexaModule* module = ModuleAt(tag);
        // A StartupIndex below -1 marks a module that stays loaded: unless forced, its page is
        // only hidden, its frame is not asked, and false is returned.
        if (!Force && module != nullptr && module->StartupIndex < -1) {
            SelectNextPage(pagesMain, PageIndex);
            pagesMain->setTabVisible(PageIndex, false);
            if (activeModule_ == tag)
                activeModule_ = -1;
            return false;
        }
        action = CloseModule(tag, Force);
        if (action == mcaNone)
            return false;
        // The module no longer counts as active once it is hidden or closed; otherwise
        // ActiveModule would take the next click for one on the module already in front.
        if (activeModule_ == tag)
            activeModule_ = -1;
        if (action == mcaHide) {
            SelectNextPage(pagesMain, PageIndex);
            pagesMain->setTabVisible(PageIndex, false);
            return true;
        }
    }
    if (FreePage)
        FreeMainPage(PageIndex);
    UpdateCloseButtons();
    return true;
}

bool TVexaMainForm::pagesCateClosePage(int PageIndex, bool FreePage, bool Force) {
    if (PageIndex < 0 || PageIndex >= pageCategory->count())
        return false;
    QWidget* page = pageCategory->widget(PageIndex);
    const QVariant own = page->property("vexaOwnModule");
    TVexaModule* module = own.isValid() ? ModuleAt(own.toInt()) : nullptr;
    if (module == nullptr)
        return false;
    // Without force a category page is never removed; its frame is only deactivated and the answer
    // is false.
    if (!Force) {
        if (module->Frame)
            module->Frame->SetActive(false);
        return false;
    }
    const TModuleCloseAction action = CloseModule(module->ModuleIndex, Force);
    if (activePageModule_ == module->ModuleIndex && action != mcaNone)
        activePageModule_ = -1;
    switch (action) {
    case mcaHide:
        SelectNextPage(pageCategory, PageIndex);
        pageCategory->setTabVisible(PageIndex, false);
        return true;
    case mcaClose:
    case mcaFree:
        if (FreePage) {
            SelectNextPage(pageCategory, PageIndex);
            // The module lets go of the page before it is deleted. CloseModule has already taken
            // the frame out of it in these two cases, so a frame that is kept survives.
            module->TabSheet = nullptr;
            pageCategory->removeTab(PageIndex);
            delete page;
        }
        return true;
    default:
        return false;
    }
}

void TVexaMainForm::CloseModuleAndPage(int ModuleIndex) {
    TVexaModule* module = ModuleAt(ModuleIndex);
    if (module == nullptr)
        return;
    // A module is either on its own category page or on a tab of pagesMain, and each kind has its
    // own way of closing. Both are forced here.
    if (module->TabSheet)
        pagesCateClosePage(pageCategory->indexOf(module->TabSheet), true, true);
    else if (module->PageIndex >= 0)
        pagesMainClosePage(module->PageIndex, true, true);
    // With no page left the right side would be empty, so the window goes back to the simple
    // style.
    if (CountPageMainVisibleTabs() == 0)
        ChangeMainFormStyle(true);
}

bool TVexaMainForm::CloseAllModules(bool Force) {
    // Pages are made current as they close, and the flag keeps that from opening their modules
    // again.
    changingCategories_ = true;
    for (int i = pageCategory->count() - 1; i >= 0; --i) {
        pageCategory->setCurrentIndex(i);
        pagesCateClosePage(i, true, Force);
    }
    changingCategories_ = false;
    for (int i = pagesMain->count() - 1; i >= 0; --i) {
        // Each page is brought to the front before it is asked, so the user sees which one a
        // question belongs to. The first refusal ends the round; the pages closed before it stay
        // closed.
        pagesMain->setCurrentIndex(i);
        if (!pagesMainClosePage(i, true, Force))
            return false;
    }
    return true;
}

bool TVexaMainForm::DoBeforeCloseForm(bool Force) {
    // Taking the focus away makes the field being edited finish its input before its page is asked
    // to close.
    if (QWidget* focus = focusWidget())
        focus->clearFocus();
    // The sub windows are asked before the main window's own pages, and one refusal stops
    // everything.
    if (!IsSubWindow())
        for (const auto& module : VexaModuleHelper->Modules())
            if (auto* sub = qobject_cast<TVexaMainForm*>(module->PopupForm.data()))
                if (!sub->DoBeforeCloseForm(Force))
                    return false;
    if (!CloseAllModules(Force))
        return false;
    activeModule_ = -1;
    activePageModule_ = -1;
    // The sub windows are destroyed only after every page has agreed, and only by the main window.
    if (!IsSubWindow())
        FreeModuleForm();
    return true;
}

void TVexaMainForm::FreeModuleForm() {
    for (const auto& module : VexaModuleHelper->Modules())
        if (module->PopupForm) {
            TVexaCustomForm* popup = module->PopupForm.data();
            // The pointer is cleared before the window goes, so nobody finds a window that is only
            // waiting for its deletion.
            module->PopupForm = nullptr;
            popup->hide();
            popup->deleteLater();
        }
}

bool TVexaMainForm::RefreshModule(int ModuleIndex) {
    // Calling SetActive(true) on an open frame is how it is asked to load again; a module without
    // a frame has nothing to refresh.
    if (TVexaModule* module = ModuleAt(ModuleIndex); module != nullptr && module->Frame)
        module->Frame->SetActive(true);
    return true;
}

void TVexaMainForm::AdjustModulePageIndex(QWidget* Page) {
    // Tab positions shift when pages come and go, so each module's PageIndex is simply written
    // anew from the tags.
    for (int i = 0; i < pagesMain->count(); ++i)
        if (TVexaModule* module = ModuleAt(PageTag(pagesMain->widget(i))))
            module->PageIndex = i;
    if (Page == nullptr)
        return;
    int tag = PageTag(Page);
    // A frame opened without a tag may still know its module; its link is then highlighted all the
    // same.
    if (tag < 0)
        if (TVexaCustomFrame* frame = OnlyFrameOn(Page); frame != nullptr && frame->Module())
            tag = frame->Module()->ModuleIndex;
    if (TVexaModule* module = ModuleAt(tag)) {
        SetdxnbItemState(tag);
        ActivateGroupOf(*module);
    }
}

int TVexaMainForm::CountPageMainVisibleTabs() const {
    int count = 0;
    // Hidden tabs belong to modules in the background or kept loaded, so the plain number of tabs
    // would be too high.
    for (int i = 0; i < pagesMain->count(); ++i)
        count += pagesMain->isTabVisible(i) ? 1 : 0;
    return count;
}

bool TVexaMainForm::AllowCloseAllModulePages() {
    // Only the application's main window may lose its last page, since it can fall back to the
    // simple style. A sub window keeps one.
    return TVexaCustomForm::ApplicationMainForm() == this;
}

void TVexaMainForm::UpdateCloseButtons() {
    const bool closable = CountPageMainVisibleTabs() > 1 || AllowCloseAllModulePages();
    pagesMain->setTabsClosable(closable);
    btnCloseModule->setEnabled(closable);
    UpdateModuleHeader();
}

void TVexaMainForm::UpdateModuleHeader() {
    // The header with caption and close button stands in for the tab bar, so it shows only while
    // the bar is off and a page is open. isVisibleTo ignores whether the module side itself is
    // hidden at the moment.
    const bool headerShown = !pagesMain->tabBar()->isVisibleTo(pnlModules) &&
                             pagesMain->currentIndex() >= 0 && CountPageMainVisibleTabs() > 0;
    lblModuleCaption->setVisible(headerShown);
    btnCloseModule->setVisible(headerShown);
    lblModuleCaption->setText(pagesMain->tabText(pagesMain->currentIndex()));
    lblModuleCaption->setToolTip(lblModuleCaption->text());
}

void TVexaMainForm::pagesMainCanClose() {
    if (CountPageMainVisibleTabs() > 1 || AllowCloseAllModulePages()) {
        pagesMainClosePage(pagesMain->currentIndex(), true, false);
        if (CountPageMainVisibleTabs() == 0)
            ChangeMainFormStyle(true);
    }
}

void TVexaMainForm::pagesMainPageChanging(int NewIndex) {
    QWidget* page = pagesMain->widget(NewIndex);
    const QString caption = page != nullptr ? pagesMain->tabText(NewIndex) : QString();
    ShowPageCaption(*StatusPanels[1], caption, 180);
    // When the last page goes the index is -1: there is no page, the caption is empty and the
    // active module becomes -1. A hidden page that turned current does not count as active either.
    activeModule_ = PageTag(page);
    if (page != nullptr && !pagesMain->isTabVisible(NewIndex))
        activeModule_ = -1;
    AdjustModulePageIndex(page);
    UpdateModuleHeader();
}

// Returns whether the clicked tab may come to the front. With false the caller puts the earlier
// page back.
bool TVexaMainForm::pageCategoryPageChanging(int NewIndex) {
    if (changingCategories_)
        return true;
    QWidget* page = pageCategory->widget(NewIndex);
    if (page == nullptr)
        return true;
    for (const auto& bar : navBars_)
        if (bar) {
            const TVexaCategory* category = CategoryAt(bar->CategoryIndex());
            // Files may be dropped only on the navigation bar of the page coming to the front, and
            // only when its category has CatType 2.
            bar->SetAcceptFiles(bar->parentWidget() == page && category != nullptr &&
                                category->CatType == 2);
        }
    const QVariant own = page->property("vexaOwnModule");
    TVexaModule* module = own.isValid() ? ModuleAt(own.toInt()) : nullptr;
    if (module == nullptr)
        return true;
    // These types open something outside the page, so the module is started but its empty page is
    // not brought forward.
    if (module->ActionType >= 7 && module->ActionType <= 10) {
        ActiveModule(module->ModuleIndex, false);
        return false;
    }
    ActiveModule(module->ModuleIndex, false);
    return true;
}

void TVexaMainForm::SetdxnbItemState(int ModuleIndex) {
    TVexaModule* module = ModuleAt(ModuleIndex);
    if (module == nullptr)
        return;
    for (const auto& bar : navBars_) {
        if (!bar)
            continue;
        for (TNavGroup* group : bar->Groups())
            for (QToolButton* item : group->Items()) {
                const bool mine = item->property("vexaModuleIndex").toInt() == ModuleIndex;
                // Only the link to be highlighted and those still highlighted are touched; all
                // others keep their look without being restyled.
                if (mine || ItemIsHighlighted(*item))
                    SetItemHighlighted(*item, mine);
            }
    }
    highlighted_ = ModuleIndex;
}

bool TVexaMainForm::ItemHighlighted(int ModuleIndex) const {
    // The first link of the module answers; a module without a link in any bar counts as not
    // highlighted.
    for (const auto& bar : navBars_)
        if (bar)
            for (TNavGroup* group : bar->Groups())
                for (QToolButton* item : group->Items())
                    if (item->property("vexaModuleIndex").toInt() == ModuleIndex)
                        return ItemIsHighlighted(*item);
    return false;
}

// ---- styles, skins, tray ----

void TVexaMainForm::ShowMainForm() {
    // The style is set while the window is hidden, so it appears at once in its final size and
    // state.
    ChangeMainFormStyle(VexaSystemConfig->SimpleStyle());
    show();
}

void TVexaMainForm::DoOnHideMainCategory(bool Hide) {
    categoryCollapsed_ = Hide;
    pageTool->setCurrentWidget(Hide ? tabLogo : sheetTool);
    pnlLogo->setFixedHeight(Hide ? 26 : 70);
    pnlBottomBar->setVisible(!Hide && !barBtTool->actions().isEmpty());
    // Collapsed, the category part shows only its tabs, standing on the left edge; a tab
    // under the pointer shows its page in the float window.
    pageCategory->setTabPosition(
        Hide || VexaSystemConfig->UICategoryPageLeftTab() ? QTabWidget::West : QTabWidget::North);
    // Collapsed, the tabs are the only way to the pages, so even a single one is shown.
    if (Hide)
        pageCategory->tabBar()->setVisible(pageCategory->count() > 0);
    else
        pageCategory->tabBar()->setVisible(pageCategory->count() > 1);
    // A width limit of 0 leaves only the tabs on the left edge; opening the part again lifts the
    // limit.
    for (int i = 0; i < pageCategory->count(); ++i)
        if (QWidget* page = pageCategory->widget(i))
            page->setMaximumWidth(Hide ? 0 : QWIDGETSIZE_MAX);
}

void TVexaMainForm::FullScrean(bool Full) {
    // While the left part is collapsed to its tabs, it stays visible whatever is asked.
    if (categoryCollapsed_)
        return;
    pnlLeft->setVisible(!Full);
}

void TVexaMainForm::ChangeMainFormStyle(bool Simple) {
    // styleKnown_ lets the very first call through, even when it asks for the style that
    // simpleStyle_ starts with, since nothing has been laid out by then.
    if (styleKnown_ && Simple == simpleStyle_)
        return;
    // The style changes while the window stays where it is: a window hidden and shown again at
    // once races the X window manager, which may still be withdrawing the old mapping and then
    // gives the new one the old size and state. A hidden window takes the style here and shows
    // it when it is shown.
    const bool shown = isVisible();
    ProcessMessages();
    if (Simple) {
        pnlModules->hide();
        // Undoes the fixed width of 45 set by the full style; otherwise the left side could not
        // fill the window.
        pnlLeft->setMinimumWidth(0);
        pnlLeft->setMaximumWidth(QWIDGETSIZE_MAX);
        DoOnHideMainCategory(false);
        ProcessMessages();
        // The layouts do not follow their contents at once (a hidden window's not until it
        // shows, a shown window's only once the requests that the hidden pages post from level
        // to level came through): the resize below would meet the full style's minimum (the
        // splitter's with the open page's, the status bar's) and the window would stay wider,
        // past the screen's right edge.
        if (layout() != nullptr) {
            for (QWidget* child : findChildren<QWidget*>())
                child->updateGeometry();
            layout()->activate();
        }
        const int width =
            VexaSystemConfig->SimpleStyleFWidth() > 0 ? VexaSystemConfig->SimpleStyleFWidth() : 324;
        const int height = VexaSystemConfig->SimpleStyleFHeight() > 0
                               ? VexaSystemConfig->SimpleStyleFHeight()
                               : 576;
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int screenWidth = screen != nullptr ? screen->geometry().width() : 1024;
        setWindowState(Qt::WindowNoState);
        resize(width, height);
        // Places the window 50 pixels from the right edge: on a screen 1920 wide a window of 324
        // starts at 1920 - 324 - 50 = 1546.
        move(screenWidth - width - 50, 100);
        if (shown)
            showNormal();
        // This text is also the state that StatusPanelStyleClick reads to choose the other style,
        // so it has to be set in both branches.
        StatusPanels[0]->setText(QString::fromUtf8(SimpleStyleText));
    } else {
        pnlModules->show();
        pnlLeft->setFixedWidth(45);
        DoOnHideMainCategory(true);
        ProcessMessages();
        // The normal geometry is the screen's as well: a window manager that restores the
        // window (a configure request that crossed the maximising) leaves it covering the
        // screen, not at the simple style's place.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
        if (shown)
            showMaximized();
        else
            setWindowState(Qt::WindowMaximized);
        // The left side gets its 45 pixels and the modules the rest, 1875 in a window 1920 wide,
        // but never less than 100.
        cxsplMain->setSizes({45, std::max(width() - 45, 100)});
        StatusPanels[0]->setText(QString::fromUtf8(FullStyleText));
    }
    simpleStyle_ = Simple;
    styleKnown_ = true;
    UpdateModuleHeader();
    emit StyleChanged(Simple);
}

void TVexaMainForm::StatusPanelStyleClick() {
    // The panel names the style in use; a click switches to the other one.
    ChangeMainFormStyle(StatusPanels[0]->text() != QString::fromUtf8(SimpleStyleText));
}

const std::string& TVexaMainForm::CurrentSkinName() {
    return currentSkin;
}

void TVexaMainForm::SelectSkinName(const std::string& Name) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr)
        return;
    // An empty name and "NONE" both take the style sheet away and leave the plain look.
    if (Name.empty() || Name == "NONE") {
        application->setStyleSheet(QString());
        currentSkin.clear();
        return;
    }
    QString sheet;
    // A skin file beside the program takes the place of the built-in one; the name is a bare
    // file name, never a path.
    if (Name.find_first_of("/\\") == std::string::npos && Name != "." && Name != "..") {
        QFile file(qtui::QText(VexaGlobals->RootPath + "bin/" + Name));
        if (file.open(QIODevice::ReadOnly))
            sheet = QString::fromUtf8(file.readAll());
        // The built-in skin is used when the file is missing and also when it is empty. A name
        // found in neither place results in an empty sheet, yet is still kept as the current skin.
        if (sheet.isEmpty()) {
            QFile builtIn(QStringLiteral(":/skins/") + qtui::QText(Name) + QStringLiteral(".qss"));
            if (builtIn.open(QIODevice::ReadOnly))
                sheet = QString::fromUtf8(builtIn.readAll());
        }
    }
    application->setStyleSheet(sheet);
    currentSkin = Name;
}

void TVexaMainForm::actChangeSkinExecute(int ModuleIndex) {
    TVexaModule* module = ModuleAt(ModuleIndex);
    if (module == nullptr)
        return;
    // For a skin entry the URL field holds the skin's name. It is stored under the setting that
    // the constructor reads at the next start.
    SelectSkinName(module->URL);
    VexaSystemConfig->SetGlobalValue("UI.DEFAULTSKINNAME", module->URL);
}

void TVexaMainForm::SetupTrayIcon() {
    // Without a tray TrayIcon stays null, and closeEvent then exits instead of hiding a window
    // nobody could bring back.
    if (!TrayAvailable())
        return;
    TrayIcon = new QSystemTrayIcon(windowIcon().isNull() ? qApp->windowIcon() : windowIcon(), this);
    TrayIcon->setToolTip(qtui::QText(ApplicationTitle).left(63));
    connect(TrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // The reasons are turned into Windows mouse messages, so WMTray has one set of
                // cases for real clicks and for those sent by PostTrayNotify.
                switch (reason) {
                case QSystemTrayIcon::Trigger:
                    WMTray(WM_LBUTTONDOWN);
                    break;
                case QSystemTrayIcon::DoubleClick:
                    WMTray(WM_LBUTTONDBLCLK);
                    break;
                case QSystemTrayIcon::Context:
                    WMTray(WM_RBUTTONDOWN);
                    break;
                default:
                    break;
                }
            });
    TrayIcon->show();
}

void TVexaMainForm::WMTray(int LParam) {
    QWidget* target = this;
    // Until someone is logged in the tray icon stands for the login window, afterwards for the
    // main window.
    if (!VexaGlobals->LoggedIn && VexaLoginForm)
        target = VexaLoginForm.data();
    switch (LParam) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A minimised window comes back as it was: the full style maximised (showing it normal
        // gave it its normal geometry, the whole screen, with the title bar above the screen).
        if (target->isMinimized())
            target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
        target->show();
        target->raise();
        target->activateWindow();
        break;
    case WM_RBUTTONDOWN:
        target->raise();
        target->activateWindow();
        ProcessMessages();
        // Which entries may show depends on the login state and on the help file, so it is settled
        // just before the menu opens.
        popTrayPopup();
        popTray->popup(QCursor::pos());
        break;
    default:
        break;
    }
}

void TVexaMainForm::PostTrayNotify(int LParam) {
    QTimer::singleShot(0, this, [this, LParam] { WMTray(LParam); });
}

void TVexaMainForm::popTrayPopup() {
    pmnuSystemConfig->setVisible(VexaSystemConfig->Configurable() && !VexaGlobals->LoggedIn);
    pmnuHelp->setVisible(QFileInfo::exists(qtui::QText(VexaGlobals->RootPath + "bin/help.chm")));
}

void TVexaMainForm::pmnuSystemConfigClick() {
    ShowSystemConfigForm();
}

void TVexaMainForm::pmnuVersionClick() {
    ShowAboutDialog(this, true);
}

void TVexaMainForm::actHelpAboutExecute() {
    ShowAboutDialog(this, false);
}

void TVexaMainForm::pmnuHelpClick() {
    const std::string help = VexaGlobals->RootPath + "bin/help.chm";
    if (QFileInfo::exists(qtui::QText(help)))
        ShellOpen(help);
}

void TVexaMainForm::imgLogoClick() {
    const std::string chosen = ChooseCustomLogo(this);
    if (chosen.empty())
        return;
    imgLogo->setIcon(QIcon(qtui::QText(chosen)));
    // Only the bare file name is stored; the constructor finds the folder again through
    // CustomImageFile.
    VexaSystemConfig->SetLogoFileName(std::filesystem::path(chosen).filename().string());
}

void TVexaMainForm::btnMenuClick() {
    dxBarPopupMainMenu->popup(mapToGlobal(QPoint(pnlLeft->width() - 112, pageCategory->y())));
}

void TVexaMainForm::TimerUpdateTimer() {
    // UpdateOver is polled once a second by TimerUpdate, so the mark follows the download with at
    // most about a second's delay.
    const bool downloading = !UpdateOver;
    StatusPanels[3]->setText(downloading ? QStringLiteral("⟳") : QString());
    StatusPanels[3]->setToolTip(downloading ? QStringLiteral("正在下载更新") : QString());
}

// ---- logout and exit ----

void TVexaMainForm::actLogoutExecute() {
    try {
        // Asked without force, so a page can keep the user logged in by refusing. Only after all
        // agreed does LogOut run and the login window come back.
        if (!DoBeforeCloseForm(false))
            return;
    } catch (const std::exception&) {
        // Any other error of a page does not keep the user logged in.
    }
    if (VexaLoginForm)
        VexaLoginForm->LogOut();
    ShowLoginInstead();
}

void TVexaMainForm::CloseToLogin() {
    try {
        // Forced, and the answer is not looked at: unlike the logout command, this way back to the
        // login window cannot be refused.
        DoBeforeCloseForm(true);
    } catch (const std::exception&) {
        // The login screen comes back whatever a page reports.
    }
    ShowLoginInstead();
}

void TVexaMainForm::ShowLoginInstead() {
    hide();
    if (!VexaLoginForm)
        return;
    // A password the user did not ask to remember does not wait in the box for the next one.
    if (!VexaLoginForm->chbRemberPwd->isChecked())
        VexaLoginForm->edtPassword->clear();
    VexaLoginForm->show();
}

bool TVexaMainForm::actSystemExitExecute() {
    if (VexaGlobals->LoggedIn) {
        // The question is asked only when somebody is logged in, and a running download changes
        // its text. Any answer but Yes leaves everything as it was.
        const std::string question = !UpdateOver ? "系统正在下载更新，确认要退出吗？"
                                                 : "确认退出" + ApplicationTitle + "吗？";
        if (ApplicationMessageBox(question, "确认信息", MB_ICONQUESTION | MB_YESNO, this) != IDYES)
            return false;
    }
    try {
        // The pages are closed before FreePluginHelper, since open frames may come from plugins.
        if (!DoBeforeCloseForm(true))
            return false;
        FreePluginHelper();
    } catch (const std::exception&) {
        // The exit goes on: only a page's refusal stops it.
    }
    TerminateApplication();
    return true;
}

void TVexaMainForm::EndSession() {
    // Nobody is there to answer a page that refuses: the session ends all the same.
    try {
        DoBeforeCloseForm(true);
        FreePluginHelper();
    } catch (const std::exception&) {
    }
    TerminateApplication();
}

void TVexaMainForm::showEvent(QShowEvent* Event) {
    TVexaCustomForm::showEvent(Event);
    // The title is set on each showing and so replaces the module's name given by ExecuteModule
    // with the label of the category.
    if (IsSubWindow() && WindowCategory != nullptr)
        setWindowTitle(qtui::QText(WindowCategory->Label));
}

void TVexaMainForm::closeEvent(QCloseEvent* Event) {
    // The close box: with CloseExits (or where no tray icon could bring the window back) the
    // exit command; otherwise the window hides into the tray.
    if (IsSubWindow() || TVexaCustomForm::ApplicationMainForm() != this) {
        TVexaCustomForm::closeEvent(Event);
        return;
    }
    // Refused first in any case: the window is either hidden, or the exit command ends the
    // application by itself once everybody has agreed.
    Event->ignore();
    if (closeExits_ || TrayIcon == nullptr)
        actSystemExitExecute();
    else
        hide();
}

void TVexaMainForm::keyPressEvent(QKeyEvent* Event) {
    // The main window is a dialog underneath: Esc would hide it and leave a client nobody sees.
    if (Event->key() == Qt::Key_Escape && !IsSubWindow()) {
        Event->accept();
        return;
    }
    TVexaCustomForm::keyPressEvent(Event);
}

bool TVexaMainForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Filters are installed while the controls are made; the status panels come last.
    if (StatusPanels.empty())
        return TVexaCustomForm::eventFilter(Watched, Event);
    if (Watched == StatusPanels[0] && Event->type() == QEvent::MouseButtonRelease) {
        StatusPanelStyleClick();
        return true;
    }
    if (Watched == pageCategory->tabBar() && Event->type() == QEvent::MouseMove &&
        categoryCollapsed_) {
        const auto* move = static_cast<QMouseEvent*>(Event);
        const int tab = pageCategory->tabBar()->tabAt(move->position().toPoint());
        // The pointer sends many moves over one tab; the float window opens only when the tab
        // changes. A place on the bar without a tab gives -1, so coming back to the same tab opens
        // it again.
        if (tab != hoverTab_) {
            hoverTab_ = tab;
            if (tab >= 0)
                ShowFloatForCategoryTab(tab);
        }
    }
    if (Watched == pagesMain->tabBar() && Event->type() == QEvent::MouseButtonDblClick) {
        pagesMainCanClose();
        return true;
    }
    return TVexaCustomForm::eventFilter(Watched, Event);
}

bool TVexaMainForm::event(QEvent* Event) {
    if (Event->type() == TWindowMessageEvent::EventType()) {
        const TMessage& message = static_cast<TWindowMessageEvent*>(Event)->Message;
        // The name is copied into the handler. Other window messages are taken as handled and have
        // no effect.
        if (message.Msg == WM_OPEN_MODULE)
            RunUIHandler([this, name = message.Text] { OpenModuleMessage(name); }, this);
        return true;
    }
    return TVexaCustomForm::event(Event);
}

void TVexaMainForm::ShowFloatForCategoryTab(int TabIndex) {
    QWidget* page = pageCategory->widget(TabIndex);
    if (page == nullptr)
        return;
    const QList<QWidget*> children = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (children.isEmpty())
        return;
    const QPoint at = pageCategory->mapToGlobal(QPoint(pageCategory->tabBar()->width(), 0));
    // The float window shows the page's first child, either the navigation bar or the module's
    // frame, just to the right of the tab strip.
    FloatControlShow(children.front(), at.x(), at.y());
}

void TVexaMainForm::AddLeftPanelWidget(QWidget* Widget) {
    // Put directly above the bottom toolbar. The cast holds because CreateControls gives pnlLeft a
    // vertical box layout.
    auto* layout = static_cast<QVBoxLayout*>(pnlLeft->layout());
    layout->insertWidget(layout->indexOf(pnlBottomBar), Widget);
}

// ---- user link modules ----

bool TVexaMainForm::PrepareModuleMenu(int ModuleIndex, int CategoryIndex) {
    // Everything starts disabled, so nothing stays usable from the previous click. The names must
    // match those given in CreateActions, because the results of FindAction are used directly.
    for (const char* name : {"actNewModule", "actDeleteModule", "actHideModule", "actEditModule",
                             "actActiveAllModules"})
        FindAction(name)->setEnabled(false);
    const TVexaModule* module = ModuleAt(ModuleIndex);
    if (module != nullptr) {
        const char* const forLinks[] = {"actDeleteModule", "actHideModule", "actEditModule"};
        // A user's own link (type 3) can be deleted, hidden and edited; a type 2 module can only
        // be hidden. The data then holds the module's index.
        if (module->ModuleType == 3)
            for (const char* name : forLinks) {
                FindAction(name)->setEnabled(true);
                FindAction(name)->setData(ModuleIndex);
            }
        else if (module->ModuleType == 2) {
            FindAction("actHideModule")->setEnabled(true);
            FindAction("actHideModule")->setData(ModuleIndex);
        }
    }
    const TVexaCategory* category = CategoryAt(CategoryIndex);
    // Adding and showing all concern the category, so these two carry the category's index
    // instead. A click that met neither a module nor a category opens no menu.
    if (category != nullptr && (category->CatType == 2 || category->CatType == 3))
        for (const char* name : {"actNewModule", "actActiveAllModules"}) {
            FindAction(name)->setEnabled(true);
            FindAction(name)->setData(CategoryIndex);
        }
    return module != nullptr || category != nullptr;
}

void TVexaMainForm::actNewModuleExecute() {
    AddNewModuleDialog(FindAction("actNewModule")->data().toInt(), this);
}

void TVexaMainForm::actEditModuleExecute() {
    if (TVexaModule* module = ModuleAt(FindAction("actEditModule")->data().toInt()))
        EditModuleDialog(*module);
}

void TVexaMainForm::actDeleteModuleExecute() {
    TVexaModule* module = ModuleAt(FindAction("actDeleteModule")->data().toInt());
    if (module == nullptr)
        return;
    const std::string question = "确定要删除功能“" + module->DisplayName() + "”吗？";
    if (ApplicationMessageBox(question, "信息提示", MB_ICONWARNING | MB_YESNO, this) != IDYES)
        return;
    const TModuleCloseAction action = CloseModule(module->ModuleIndex, true);
    if (action != mcaHide && action != mcaFree)
        return;
    if (module->PageIndex >= 0 && !module->TabSheet)
        FreeMainPage(module->PageIndex);
    // Noted before DeleteModule, after which the module must not be used any more.
    const int image = module->ImageIndex;
    VexaModuleHelper->DeleteModule(module->ModuleName);
    // AddNewModule numbers the icons it saves from 100 on, so only those files are removed: image
    // 104 deletes every "104.*" in the 16-pixel folder, while pictures below 100 stay.
    if (image >= 100) {
        const QDir icons(qtui::QText(VexaGlobals->RootPath + "images/icon16/"));
        for (const QString& file :
             icons.entryList({QString::number(image) + QStringLiteral(".*")}, QDir::Files))
            QFile::remove(icons.filePath(file));
    }
}

void TVexaMainForm::actHideModuleExecute() {
    VexaModuleHelper->SaveModuleActive(FindAction("actHideModule")->data().toInt(), false);
}

void TVexaMainForm::actActiveAllModulesExecute() {
    const TVexaCategory* category = CategoryAt(FindAction("actActiveAllModules")->data().toInt());
    if (category == nullptr)
        return;
    // Brings back only what was hidden in this category; a module that is not enabled stays
    // hidden.
    for (const auto& module : VexaModuleHelper->Modules())
        if (module->Category == category->Category && module->Enabled() && !module->Active())
            VexaModuleHelper->SaveModuleActive(module->ModuleIndex, true);
}

void TVexaMainForm::DropFiles(int CategoryIndex, const std::vector<std::string>& Files) {
    const TVexaCategory* category = CategoryAt(CategoryIndex);
    if (category == nullptr)
        return;
    // Categories of CatType 0 and 1 take no links, so the whole drop is turned down with one
    // message before any file is looked at.
    if (category->CatType <= 1) {
        ApplicationMessageBox("该栏目不支持拖放！", "信息提示", MB_ICONWARNING, this);
        return;
    }
    for (const std::string& file : Files)
        AddNewModule(file, CategoryIndex);
}

TVexaModule* TVexaMainForm::AddNewModule(const std::string& FileName, int CategoryIndex) {
    // A dropped file needs no more than its path; name, picture and action type are filled in by
    // the other overload.
    TVexaModule model;
    model.URL = FileName;
    return AddNewModule(&model, CategoryIndex);
}

TVexaModule* TVexaMainForm::AddNewModule(const TVexaModule* Template, int CategoryIndex) {
    if (Template == nullptr || Template->URL.empty())
        return nullptr;
    const TVexaCategory* category = CategoryAt(CategoryIndex);
    if (category == nullptr)
        return nullptr;
    std::string name = Template->DisplayName();
    int image = Template->ImageIndex;
    const QFileInfo file(qtui::QText(Template->URL));
    // Only an existing file lends its name and icon. A web address or a folder keeps what the
    // template says.
    if (file.exists() && file.isFile()) {
        if (name.empty())
            name = file.fileName().toStdString();
        if (image < 1) {
            // The file's icon as the desktop shows it, kept as a 16-pixel bitmap from 100 on.
            const int number = std::max(100, static_cast<int>(iml16_.Icons.size()));
            const QIcon icon = QFileIconProvider().icon(file);
            const std::string folder = VexaGlobals->RootPath + "images/icon16/";
            QDir().mkpath(qtui::QText(folder));
            const std::string bitmap = std::to_string(number) + ".bmp";
            QImage picture = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_Indexed8);
            // The new number counts only when the bitmap was saved and could be read back;
            // otherwise the image stays as it was.
            if (!picture.isNull() && picture.save(qtui::QText(folder + bitmap), "BMP") &&
                LoadIcon(iml16_, folder, bitmap))
                image = number;
        }
    }
    if (image < 0)
        image = VexaModuleHelper->GetModuleImageIndex();
    auto module = std::make_unique<TVexaModule>();
    module->Category = category->Category;
    module->SetDisplayName(name);
    module->URL = Template->URL;
    module->SetActive(true);
    module->SetEnabled(true);
    module->SetVisible(true);
    module->ModuleType = 3;
    module->ImageIndex = image;
    // A template without an action type gives a link of type 7, which ExecuteModule opens through
    // ShellOpen.
    module->ActionType = Template->ActionType > 0 ? Template->ActionType : 7;
    TVexaModule* added = nullptr;
    try {
        // The helper's list takes ownership, and from here on only the returned pointer may be
        // used. An exception means that nothing was added here, and the caller gets nullptr.
        added = VexaModuleHelper->AddNewModule(std::move(module));
    } catch (const std::exception&) {
        return nullptr;
    }
    added->Position = category->Position;
    // The window is already built, so the link is added by hand to the bar that shows the
    // category, without a run of Init.
    for (const auto& bar : navBars_)
        if (bar)
            if (TNavGroup* group = bar->GroupOfCategory(CategoryIndex)) {
                QToolButton* button =
                    group->AddItem(added->ModuleIndex, qtui::QText(added->DisplayName()),
                                   qtui::QText(added->Description), iml16_.At(image), false);
                auto item = std::make_unique<TButtonUIItem>(button);
                added->NavItem = item.get();
                uiItems_.push_back(std::move(item));
                // The group may have been hidden because it was empty until now.
                group->setVisible(true);
            }
    return added;
}

} // namespace vexa
