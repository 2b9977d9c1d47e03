// The settings dialog: the global settings of the settings table (service addresses and the
// other visible settings) in a grid, the network proxy and the start with the desktop session,
// editable before a user logs in. Saving reads the global settings again, so a change takes
// effect at once.
#pragma once

#include "core/windows/formVexaCustom.h"

#include <QPointer>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vexa {

// One editor row of the settings grid, as the URL test reads it.
struct TConfigRow {
    std::string Name;    // Category + "_" + Name
    std::string Caption; // the setting's label
    std::string Value;
    bool Null = false;
};

// How the URL test reaches addresses.
struct TUrlTestProxy {
    bool Use = false;
    std::string HostPort, UserName, Password;
};

// The category and name of a row name: split at the first "_" only, so that names holding "_"
// keep it; false when there is no "_" or either part is empty.
bool SplitRowName(const std::string& RowName, std::string& Category, std::string& Name);

// The URL test over captured rows: the console lines go to Line; returns (tested, failed).
std::pair<int, int> TestAllURLs(const std::vector<TConfigRow>& Rows, const TUrlTestProxy& Proxy,
                                const std::function<void(const std::string&)>& Line);

// Caption "系统配置"; three pages and four buttons.
class TVexaSystemConfigForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TVexaSystemConfigForm(QWidget* Owner = nullptr);
    ~TVexaSystemConfigForm() override;

    void LoadSystemConfig();
    void SaveSystemConfig();
    void ClearLoadedRows();
    void LoadProxyConfig();
    // False (nothing stored) when the proxy page's input is not valid.
    bool SaveProxyConfig();
    bool ProxySettingValidate();
    void LoadCommonConfig();
    void SaveCommonConfig();
    // The proxy page's editable rows follow the connection type and "需要密码验证".
    void ApplyProxyRules();

    void FormShow();
    void btnApplyClick();
    void btnResetClick();
    // Starts the URL test; the console shows its lines and ends it.
    void btnTestClick();
    void btnExitClick();
    void cxPageControlSysConfigChange();

    // The editor rows of the settings grid with what they hold now.
    std::vector<TConfigRow> SettingRows() const;
    // The editor of the row of that name; nullptr when none.
    QLineEdit* SettingEditor(const std::string& RowName) const;
    // Waits for a running URL test (tests use it).
    void WaitForTest();

    QTabWidget* cxPageControlSysConfig;
    QTreeWidget* vgPrefs;
    QTreeWidget* cxVerticalGridProxy;
    QComboBox* vgPrefsNetworkConnType;
    QLineEdit* vgPrefsNetworkHost;
    QLineEdit* vgPrefsNetworkPort;
    QCheckBox* vgPrefsNetworkNeedPwd;
    QLineEdit* vgPrefsNetworkUsername;
    QLineEdit* vgPrefsNetworkPwd;
    QCheckBox* checkboxAutoRun;
    QPushButton* btnTest;
    QPushButton* btnApply;
    QPushButton* btnReset;
    QPushButton* btnExit;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QWidget* ShownPage() const;
    void LoadShownPage();

    std::thread test_;
};

extern QPointer<TVexaSystemConfigForm> VexaSystemConfigForm;
// The tray entry: made once (owned by the application); brought to the front when visible,
// else shown modally.
void ShowSystemConfigForm();

} // namespace vexa
