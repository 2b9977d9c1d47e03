/*
 * Builds and runs the settings dialog: a page of stored settings built from query rows, a fixed
 * proxy page and a page with the autostart box. Each show reads all three pages from
 * VexaSystemConfig into the editors; saving or resetting then works on the page in front only. A
 * setting row carries its stored name beside its label, and saving and testing split that name to
 * find the setting again. The address test copies the rows on the calling thread, checks them on
 * the form's own thread and queues its output to the console, so that thread must be joined before
 * it is replaced or destroyed.
 */
#include "shell/formSystemConfig.h"

#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVSCU.h"
#include "core/service/unitVexaProxy.h"
#include "core/utils/unitSystem_OS.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/dataset/DataSet.h"
#include "platform/dispatch/MainThread.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "shell/unitShellUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace vexa {

// A QPointer turns null by itself when the form is destroyed, which is how ShowSystemConfigForm
// learns that it has to make a new one.
QPointer<TVexaSystemConfigForm> VexaSystemConfigForm;

namespace {

const char* const SystemConfigCaption = "系统配置";
const char* const ProxyCaption = "系统提示";
// Column 0 shows the setting's label; its stored name "Category_Name" lies under this role.
// SettingRows and SettingEditor identify a row by it, so labels may change or repeat freely.
const int NameRole = Qt::UserRole;
// Rows that TestAllURLs tests whatever their value begins with; other rows are tested only when
// the value looks like a web address. The entries must equal the names LoadSystemConfig builds,
// category, "_" and name, letter for letter.
const char* const ServiceRows[] = {"SYSTEM_VEXASERVICEURLTAX", "SYSTEM_VEXASERVICEURLDATA",
                                   "SYSTEM_VEXASERVICEURLSUPPORT", "SYSTEM_VEXASERVICEURLSECURITY"};

QTreeWidget* Grid(QWidget* Parent) {
    auto* grid = new QTreeWidget(Parent);
    grid->setColumnCount(2);
    grid->setHeaderHidden(true);
    grid->setRootIsDecorated(true);
    grid->setAlternatingRowColors(true);
    grid->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    grid->header()->setStretchLastSection(true);
    grid->setColumnWidth(0, 190);
    return grid;
}

// The item is made with the tree as its parent because spanning the first column is a property of
// the view and has no effect on an item outside a tree.
QTreeWidgetItem* CategoryRow(QTreeWidget* Grid, const QString& Caption) {
    auto* row = new QTreeWidgetItem(Grid, {Caption});
    QFont bold = row->font(0);
    bold.setBold(true);
    row->setFont(0, bold);
    row->setFirstColumnSpanned(true);
    row->setExpanded(true);
    return row;
}

// Returns the editor, not the row, so that the caller keeps the editor's own type. The category
// must already be in a tree, since its treeWidget() is used here. The editors come without a
// parent: setItemWidget hands them to the tree, which deletes them together with their rows.
template <class TEditor>
TEditor* EditorRow(QTreeWidgetItem* Category, const QString& Caption, TEditor* Editor) {
    auto* row = new QTreeWidgetItem(Category, {Caption});
    Category->treeWidget()->setItemWidget(row, 1, Editor);
    return Editor;
}

bool IsWebAddress(const std::string& Value) {
    return Value.rfind("http://", 0) == 0;
}

} // namespace

// With "NET_A_B" the first "_" is at 3, giving "NET" and "A_B". "NET_" fails because 3 + 1 reaches
// the size of 4, and "_A" fails because the "_" is at 0. Category and Name stay untouched when the
// result is false. The first part must therefore be a category that holds no "_" itself.
bool SplitRowName(const std::string& RowName, std::string& Category, std::string& Name) {
    const std::size_t underscore = RowName.find('_');
    if (underscore == std::string::npos || underscore == 0 || underscore + 1 >= RowName.size())
        return false;
    Category = RowName.substr(0, underscore);
    Name = RowName.substr(underscore + 1);
    return true;
}

// Runs on the test thread, so it works only on the copied rows and reports through Line instead of
// touching widgets. An empty row gets a message but counts neither as tested nor as failed. With
// one empty row, one reachable address, one unreachable address and one plain text value the
// result is (2, 1).
std::pair<int, int> TestAllURLs(const std::vector<TConfigRow>& Rows, const TUrlTestProxy& Proxy,
                                const std::function<void(const std::string&)>& Line) {
    int tested = 0;
    int failed = 0;
    for (const TConfigRow& row : Rows) {
        if (row.Null) {
            Line("配置项[" + row.Caption + "]不能为空，请输入！");
            continue;
        }
        std::string category, name;
        if (!SplitRowName(row.Name, category, name))
            continue;
        const bool service = std::any_of(std::begin(ServiceRows), std::end(ServiceRows),
                                         [&](const char* n) { return row.Name == n; });
        if (!service && !IsWebAddress(row.Value))
            continue;
        ++tested;
        Line("正在测试[" + row.Caption + "]：");
        Line(row.Value);
        bool reachable = false;
        // An exception from the check counts as an unreachable address, so one bad row does not
        // end the test of the rows after it. It also must not leave the thread function, where it
        // would terminate the program.
        try {
            reachable = Proxy.Use
                            ? CheckUrl(row.Value, Proxy.HostPort, Proxy.UserName, Proxy.Password)
                            : CheckUrl(row.Value);
        } catch (const std::exception&) {
            reachable = false;
        }
        if (reachable) {
            Line("测试成功。");
        } else {
            Line("测试失败，无法连接地址！");
            ++failed;
        }
        Line("");
    }
    return {tested, failed};
}

// The pages are added in the order settings, proxy, common. FormShow, LoadShownPage, btnApplyClick
// and the visibility of the test button go by these indexes 0, 1 and 2, so a page put in between
// means changing all of them.
TVexaSystemConfigForm::TVexaSystemConfigForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setWindowTitle(QString::fromUtf8(SystemConfigCaption));
    auto* root = new QVBoxLayout(this);
    cxPageControlSysConfig = new QTabWidget(this);
    root->addWidget(cxPageControlSysConfig, 1);

    auto* service = new QWidget;
    auto* serviceLayout = new QVBoxLayout(service);
    serviceLayout->addWidget(new QLabel(QStringLiteral("在下表中编辑各项系统配置。"), service));
    vgPrefs = Grid(service);
    serviceLayout->addWidget(vgPrefs, 1);
    cxPageControlSysConfig->addTab(service, QStringLiteral("服务配置"));

    auto* proxy = new QWidget;
    auto* proxyLayout = new QVBoxLayout(proxy);
    proxyLayout->addWidget(new QLabel(QStringLiteral("从下表中选择和编辑各类系统属性。"), proxy));
    cxVerticalGridProxy = Grid(proxy);
    proxyLayout->addWidget(cxVerticalGridProxy, 1);
    QTreeWidgetItem* network = CategoryRow(cxVerticalGridProxy, QStringLiteral("网络代理设置"));
    vgPrefsNetworkConnType = EditorRow(network, QStringLiteral("连接方式"), new QComboBox);
    // The position in this list is the stored value: SaveProxyConfig writes the index as text and
    // LoadProxyConfig reads it back. Index 0 (direct) and 5 (browser settings) need no host of
    // their own and are tested for by number in several methods, so new entries cannot simply be
    // inserted.
    vgPrefsNetworkConnType->addItems(
        {QStringLiteral("直接连接"), QStringLiteral("使用Socks4代理"),
         QStringLiteral("使用Socks4a代理"), QStringLiteral("使用Socks5代理"),
         QStringLiteral("使用HTTP代理"), QStringLiteral("使用浏览器设置")});
    vgPrefsNetworkHost = EditorRow(network, QStringLiteral("地址"), new QLineEdit);
    vgPrefsNetworkPort = EditorRow(network, QStringLiteral("端口"), new QLineEdit);
    // Lets only digits be typed. An empty field is still possible while editing, so
    // ProxySettingValidate checks for that case when saving.
    vgPrefsNetworkPort->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d+")), vgPrefsNetworkPort));
    vgPrefsNetworkNeedPwd = EditorRow(network, QStringLiteral("需要密码验证"), new QCheckBox);
    vgPrefsNetworkUsername = EditorRow(network, QStringLiteral("用户名"), new QLineEdit);
    vgPrefsNetworkPwd = EditorRow(network, QStringLiteral("密码"), new QLineEdit);
    vgPrefsNetworkPwd->setEchoMode(QLineEdit::Password);
    cxPageControlSysConfig->addTab(proxy, QStringLiteral("代理配置"));

    auto* common = new QWidget;
    auto* commonLayout = new QVBoxLayout(common);
    checkboxAutoRun = new QCheckBox(QStringLiteral("  开机自动运行程序"), common);
    commonLayout->addWidget(checkboxAutoRun);
    commonLayout->addStretch(1);
    cxPageControlSysConfig->addTab(common, QStringLiteral("常规设置"));

    auto* buttons = new QHBoxLayout;
    btnTest = new QPushButton(QStringLiteral("测试"), this);
    btnApply = new QPushButton(QStringLiteral("保存"), this);
    btnApply->setDefault(true);
    btnReset = new QPushButton(QStringLiteral("重置"), this);
    btnExit = new QPushButton(QStringLiteral("退出"), this);
    buttons->addWidget(btnTest);
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnReset);
    buttons->addWidget(btnExit);
    root->addLayout(buttons);

    connect(btnApply, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnApplyClick(); }, this); });
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
    // Connected only now because adding the first tab already emits currentChanged, and the
    // handler uses btnTest, which did not exist at that moment.
    connect(cxPageControlSysConfig, &QTabWidget::currentChanged, this,
            [this] { cxPageControlSysConfigChange(); });
    // Filling the empty combo box also changed its index, from -1 to 0. Connecting after all
    // editors are made keeps ApplyProxyRules from reaching editors that are not there yet.
    connect(vgPrefsNetworkConnType, &QComboBox::currentIndexChanged, this,
            [this] { ApplyProxyRules(); });
    connect(vgPrefsNetworkNeedPwd, &QCheckBox::toggled, this, [this] { ApplyProxyRules(); });
    resize(560, 440);
}

// Destroying a std::thread that is still joinable terminates the program, so closing down waits
// here until the running test has gone through its remaining rows.
TVexaSystemConfigForm::~TVexaSystemConfigForm() {
    WaitForTest();
}

// Blocks the caller until the thread function has returned. After the join the thread is no longer
// joinable, so a further call, or one made before the first test, returns at once.
void TVexaSystemConfigForm::WaitForTest() {
    if (test_.joinable())
        test_.join();
}

// ---- the settings grid ----

void TVexaSystemConfigForm::ClearLoadedRows() {
    vgPrefs->clear();
}

// Rebuilds the grid from the stored settings, so edits not yet saved are lost. A default is shown
// like a stored value, and SaveSystemConfig later cannot tell the two apart: saving the page
// writes the shown default as the setting's value.
void TVexaSystemConfigForm::LoadSystemConfig() {
    ClearLoadedRows();
    for (const auto& [category, description] : VexaSystemConfig->SystemConfigCategory("")) {
        dataset::TQuery& settings = VexaSystemConfig->SystemConfig(0, category);
        QTreeWidgetItem* categoryRow = nullptr;
        for (settings.First(); !settings.Eof(); settings.Next()) {
            if (settings.FieldByName("Internal").AsBoolean())
                continue;
            // The heading is made with the first visible row. A category whose rows are all
            // internal therefore leaves no heading, and FormShow can take an empty top level to
            // mean that there is nothing to edit.
            if (categoryRow == nullptr)
                categoryRow = CategoryRow(vgPrefs, qtui::QText(description));
            // An empty value is no value, as the settings object reads it: the default shows.
            const std::string value = settings.FieldByName("Value").AsString();
            const std::string shown =
                value.empty() ? settings.FieldByName("DefaultValue").AsString() : value;
            auto* editor = EditorRow(
                categoryRow, qtui::QText(settings.FieldByName("Label").AsString()), new QLineEdit);
            editor->setText(qtui::QText(shown));
            const std::string name = settings.FieldByName("Category").AsString() + "_" +
                                     settings.FieldByName("Name").AsString();
            // EditorRow gives back the editor, so the row it has just appended is fetched as the
            // category's last child.
            QTreeWidgetItem* row = categoryRow->child(categoryRow->childCount() - 1);
            row->setData(0, NameRole, qtui::QText(name));
            if (!settings.FieldByName("Description").IsNull())
                row->setToolTip(0, qtui::QText(settings.FieldByName("Description").AsString()));
        }
        // The query is reached by reference through the settings object, so it is closed here once
        // its rows have been copied into the grid.
        settings.Close();
    }
}

// Returns plain strings with no tie to the widgets. This is what lets btnTestClick hand the rows
// to another thread, and it includes edits that have not been saved.
std::vector<TConfigRow> TVexaSystemConfigForm::SettingRows() const {
    std::vector<TConfigRow> rows;
    for (int c = 0; c < vgPrefs->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = vgPrefs->topLevelItem(c);
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem* row = category->child(r);
            const auto* editor = qobject_cast<QLineEdit*>(vgPrefs->itemWidget(row, 1));
            TConfigRow config;
            config.Name = row->data(0, NameRole).toString().toStdString();
            config.Caption = row->text(0).toStdString();
            config.Value = editor != nullptr ? editor->text().toStdString() : std::string();
            // An empty editor holds no value.
            config.Null = config.Value.empty();
            rows.push_back(std::move(config));
        }
    }
    return rows;
}

QLineEdit* TVexaSystemConfigForm::SettingEditor(const std::string& RowName) const {
    for (int c = 0; c < vgPrefs->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = vgPrefs->topLevelItem(c);
        for (int r = 0; r < category->childCount(); ++r)
            if (category->child(r)->data(0, NameRole).toString().toStdString() == RowName)
                return qobject_cast<QLineEdit*>(vgPrefs->itemWidget(category->child(r), 1));
    }
    return nullptr;
}

// Rows with an empty editor are passed over, so clearing an editor leaves the stored value as it
// was. The other rows are written whether or not they were changed, under the two parts of the row
// name and the same 0 that LoadSystemConfig reads with.
void TVexaSystemConfigForm::SaveSystemConfig() {
    for (const TConfigRow& row : SettingRows()) {
        std::string category, name;
        if (row.Null || !SplitRowName(row.Name, category, name))
            continue;
        VexaSystemConfig->SetValueByUCN(0, category, name, row.Value);
    }
}

// ---- the proxy ----

void TVexaSystemConfigForm::ApplyProxyRules() {
    const int type = vgPrefsNetworkConnType->currentIndex();
    const bool proxy = type != 0 && type != 5;
    vgPrefsNetworkHost->setEnabled(proxy);
    vgPrefsNetworkPort->setEnabled(proxy);
    vgPrefsNetworkNeedPwd->setEnabled(proxy);
    const bool credentials = proxy && vgPrefsNetworkNeedPwd->isChecked();
    vgPrefsNetworkUsername->setEnabled(credentials);
    vgPrefsNetworkPwd->setEnabled(credentials);
    if (!proxy) {
        // Clearing the box would emit toggled and call this method again from within itself.
        const QSignalBlocker block(vgPrefsNetworkNeedPwd);
        vgPrefsNetworkHost->clear();
        vgPrefsNetworkPort->clear();
        vgPrefsNetworkUsername->clear();
        vgPrefsNetworkPwd->clear();
        vgPrefsNetworkNeedPwd->setChecked(false);
    }
}

// Both signals are blocked while loading, since each would run ApplyProxyRules on a half-filled
// page. The one call at the end does it with all values in place. For stored type 0 or 5 that call
// empties the fields again, so a stored host is not shown then.
void TVexaSystemConfigForm::LoadProxyConfig() {
    const QSignalBlocker blockType(vgPrefsNetworkConnType);
    const QSignalBlocker blockNeed(vgPrefsNetworkNeedPwd);
    bool number = false;
    const int type = qtui::QText(VexaSystemConfig->ProxyType()).toInt(&number);
    // A type that is no number or lies outside 0 to 5 falls back to 0, the direct connection: "3"
    // selects 3, while "7" and an empty text select 0.
    vgPrefsNetworkConnType->setCurrentIndex(number && type >= 0 && type <= 5 ? type : 0);
    vgPrefsNetworkHost->setText(qtui::QText(VexaSystemConfig->ProxyHost()));
    vgPrefsNetworkPort->setText(qtui::QText(VexaSystemConfig->ProxyPort()));
    vgPrefsNetworkNeedPwd->setChecked(VexaSystemConfig->NeedProxyAuthentiation());
    vgPrefsNetworkUsername->setText(qtui::QText(VexaSystemConfig->ProxyUserName()));
    vgPrefsNetworkPwd->setText(qtui::QText(VexaSystemConfig->ProxyPassword()));
    ApplyProxyRules();
}

// Stops at the first missing input, reports it and puts the focus there. Input of blanks only
// counts as missing. Types 0 and 5 pass at once because ApplyProxyRules has emptied and disabled
// their fields.
bool TVexaSystemConfigForm::ProxySettingValidate() {
    const int type = vgPrefsNetworkConnType->currentIndex();
    if (type == 0 || type == 5)
        return true;
    auto fail = [this](const char* message, QLineEdit* edit) {
        ApplicationMessageBox(message, ProxyCaption, MB_ICONWARNING, this);
        edit->setFocus();
        return false;
    };
    if (qtui::TrimmedText(vgPrefsNetworkHost).empty())
        return fail("请输入地址", vgPrefsNetworkHost);
    if (qtui::TrimmedText(vgPrefsNetworkPort).empty())
        return fail("请输入端口", vgPrefsNetworkPort);
    if (vgPrefsNetworkNeedPwd->isChecked()) {
        if (qtui::TrimmedText(vgPrefsNetworkUsername).empty())
            return fail("请输入用户名", vgPrefsNetworkUsername);
        if (qtui::TrimmedText(vgPrefsNetworkPwd).empty())
            return fail("请输入密码", vgPrefsNetworkPwd);
    }
    return true;
}

// The check comes before the first setter so that a refused page does not leave a mix of old and
// new proxy settings.
bool TVexaSystemConfigForm::SaveProxyConfig() {
    if (!ProxySettingValidate())
        return false;
    VexaSystemConfig->SetProxyType(std::to_string(vgPrefsNetworkConnType->currentIndex()));
    VexaSystemConfig->SetProxyHost(vgPrefsNetworkHost->text().toStdString());
    VexaSystemConfig->SetProxyPort(vgPrefsNetworkPort->text().toStdString());
    VexaSystemConfig->SetNeedProxyAuthentiation(vgPrefsNetworkNeedPwd->isChecked());
    VexaSystemConfig->SetProxyUserName(vgPrefsNetworkUsername->text().toStdString());
    VexaSystemConfig->SetProxyPassword(vgPrefsNetworkPwd->text().toStdString());
    return true;
}

// ---- start with the desktop session ----

void TVexaSystemConfigForm::LoadCommonConfig() {
    checkboxAutoRun->setChecked(VexaSystemConfig->RunOnOSStartup());
}

// The choice goes to two places: the settings object, from which LoadCommonConfig reads it back,
// and the free function that applies it to the operating system. Both must get the same value, or
// the box would show something else than what happens at the next start.
void TVexaSystemConfigForm::SaveCommonConfig() {
    VexaSystemConfig->SetRunOnOSStartup(checkboxAutoRun->isChecked());
    SetRunOnOSStartup(checkboxAutoRun->isChecked());
}

// ---- pages and buttons ----

void TVexaSystemConfigForm::FormShow() {
    cxPageControlSysConfig->setCurrentIndex(0);
    LoadSystemConfig();
    LoadProxyConfig();
    LoadCommonConfig();
    const bool settings = vgPrefs->topLevelItemCount() > 0;
    cxPageControlSysConfig->setTabVisible(0, settings);
    if (!settings)
        cxPageControlSysConfig->setCurrentIndex(1);
    cxPageControlSysConfigChange();
}

// The form object is kept between openings, so loading belongs here and not in the constructor:
// each opening starts from the stored settings. It runs before the base class handles the event.
void TVexaSystemConfigForm::showEvent(QShowEvent* Event) {
    FormShow();
    TVexaCustomForm::showEvent(Event);
}

QWidget* TVexaSystemConfigForm::ShownPage() const {
    return cxPageControlSysConfig->currentWidget();
}

// The test reads the rows of the settings grid, so its button is offered on that page alone.
void TVexaSystemConfigForm::cxPageControlSysConfigChange() {
    btnTest->setVisible(cxPageControlSysConfig->currentIndex() == 0);
}

// Reads back the page in front only; the other two keep what is in their editors.
void TVexaSystemConfigForm::LoadShownPage() {
    switch (cxPageControlSysConfig->currentIndex()) {
    case 0:
        LoadSystemConfig();
        break;
    case 1:
        LoadProxyConfig();
        break;
    default:
        LoadCommonConfig();
        break;
    }
}

// Stores the page in front; edits on the other pages stay in their editors unsaved. When the proxy
// input is refused, the method returns before the reload and the success message.
void TVexaSystemConfigForm::btnApplyClick() {
    switch (cxPageControlSysConfig->currentIndex()) {
    case 0:
        SaveSystemConfig();
        break;
    case 1:
        if (!SaveProxyConfig())
            return;
        break;
    default:
        SaveCommonConfig();
        break;
    }
    // The order counts: the settings object has to hold the new values before VexaProxy fetches
    // its proxy setting.
    VexaSystemConfig->LoadGlobalConfig();
    // The services connect through what was just saved, not through what was read at start.
    VexaProxy->GetProxySetting();
    ApplicationMessageBox("系统配置保存成功。", SystemConfigCaption, MB_ICONINFORMATION, this);
}

void TVexaSystemConfigForm::btnResetClick() {
    if (ApplicationMessageBox("放弃所有未保存的修改？", SystemConfigCaption,
                              MB_ICONWARNING | MB_YESNO, this) != IDYES)
        return;
    LoadShownPage();
    ApplicationMessageBox("系统配置已恢复为上次保存的状态。", SystemConfigCaption,
                          MB_ICONINFORMATION, this);
}

void TVexaSystemConfigForm::btnExitClick() {
    // The result is set before closing, so the modal call ends with a cancel. If the form is no
    // longer visible after that, there is nothing left to close.
    SetModalResult(mrCancel);
    if (!isVisible())
        return;
    close();
}

// Tests the addresses as they stand in the editors, saved or not, but reaches them through the
// proxy settings that are stored.
void TVexaSystemConfigForm::btnTestClick() {
    // Assigning to test_ while it is still joinable would terminate the program, so an earlier
    // test is waited for first.
    WaitForTest();
    const std::vector<TConfigRow> rows = SettingRows();
    TUrlTestProxy proxy;
    const std::string type = VexaSystemConfig->ProxyType();
    // An explicit proxy is used only for a stored type other than empty, "0" and "5" and with a
    // host present. Type "1" with host "proxy" and port "8080" gives "proxy:8080"; type "1"
    // without a host tests directly.
    proxy.Use =
        !type.empty() && type != "0" && type != "5" && !VexaSystemConfig->ProxyHost().empty();
    proxy.HostPort = VexaSystemConfig->ProxyHost() + ":" + VexaSystemConfig->ProxyPort();
    proxy.UserName = VexaSystemConfig->ProxyUserName();
    proxy.Password = VexaSystemConfig->ProxyPassword();

    VSCU->CreateConsole(this, true);
    QPointer<TVSCUConsoleForm> console = VSCU->Console;
    console->setWindowTitle(QStringLiteral("测试系统配置"));
    console->ShowProgress();
    console->btnClose->setEnabled(false);
    // The thread gets copies of the rows, the proxy and the guarded console pointer, so it uses
    // nothing of the form. Widgets may be used only on the main thread, so each line is queued
    // there, and the pointer is checked when the queued call runs because the console may be gone
    // by then.
    test_ = std::thread([rows, proxy, console] {
        const auto line = [console](const std::string& text) {
            dispatch::Queue([console, text] {
                if (console)
                    console->AddInfo(text);
            });
        };
        const auto [tested, failed] = TestAllURLs(rows, proxy, line);
        // The counts are captured under new names because structured bindings cannot be captured
        // directly before C++20. This last call also gives the console its close button back,
        // which was disabled before the thread started.
        dispatch::Queue([console, tested = tested, failed = failed] {
            if (!console)
                return;
            console->HideProgress();
            console->btnClose->setEnabled(true);
            console->AddInfo("测试完成，共测试" + std::to_string(tested) + "项。");
            if (failed > 0)
                console->AddInfo("有" + std::to_string(failed) +
                                 "项测试失败，请仔细检查是否填写有误！");
        });
    });
    VSCU->ShowConsole();
}

// A visible form is only raised, since running it modally a second time would nest one modal loop
// in another.
void ShowSystemConfigForm() {
    if (!VexaSystemConfigForm) {
        VexaSystemConfigForm = new TVexaSystemConfigForm;
        OwnByApplication(VexaSystemConfigForm);
    }
    if (VexaSystemConfigForm->isVisible()) {
        VexaSystemConfigForm->raise();
        VexaSystemConfigForm->activateWindow();
        return;
    }
    VexaSystemConfigForm->ShowModal();
}

} // namespace vexa
