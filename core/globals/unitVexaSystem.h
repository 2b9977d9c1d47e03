// Typed access to the settings table: the settings the program consults often, cached with
// their defaults, their setters, the set of service connections whose settings changed, and
// reading and writing any setting by its key "Category.Name" (keys match exactly).
#pragma once

#include "platform/dataset/DataSet.h"
#include "platform/rtl/DateTime.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace vexa {

// A service connection whose settings can change.
enum TVexaChangedSC { scVSURLData, scVSURLSupport, scVSURLSecurity, scVSURLMessage, scVSURLTax };

// A set of service connections, stored as one byte: scVSURLData 1, scVSURLSupport 2,
// scVSURLSecurity 4, scVSURLMessage 8, scVSURLTax 16. The settings mark members on the main
// thread while the service proxies of worker threads read and clear them, so every change is
// one atomic step.
class TVexaChangedSCs {
public:
    // The set of all five connections.
    static TVexaChangedSCs All() { return TVexaChangedSCs(0x1F); }
    // An empty set, or the set of the given bits.
    explicit TVexaChangedSCs(std::uint8_t bits = 0) : bits_(bits) {}
    TVexaChangedSCs(const TVexaChangedSCs& other) : bits_(other.Bits()) {}
    TVexaChangedSCs& operator=(const TVexaChangedSCs& other) {
        bits_.store(other.Bits());
        return *this;
    }
    // True when the connection is in the set.
    bool Contains(TVexaChangedSC sc) const { return (Bits() & Bit(sc)) != 0; }
    // Adds a connection.
    void Include(TVexaChangedSC sc) { bits_.fetch_or(Bit(sc)); }
    // Removes a connection.
    void Exclude(TVexaChangedSC sc) { bits_.fetch_and(static_cast<std::uint8_t>(~Bit(sc))); }
    // The stored byte.
    std::uint8_t Bits() const { return bits_.load(); }
    // True when both sets hold the same connections.
    bool operator==(const TVexaChangedSCs& other) const { return Bits() == other.Bits(); }

private:
    static std::uint8_t Bit(TVexaChangedSC sc) { return static_cast<std::uint8_t>(1u << sc); }
    std::atomic<std::uint8_t> bits_;
};

// The settings object. Fields hold false, 0 or "" until LoadGlobalConfig runs; the three user
// settings until LoadUserConfig runs. Setters do nothing when the value is unchanged; else
// they write the stored text (booleans "1"/"0", integers decimal, the four proxy texts with
// "nil" for empty, the two passwords in protected form) and cache the value.
class TVexaSytemConfig {
public:
    // ---- key access ----

    // The part of Key before its first "."; "" when Key has none.
    static std::string CNCategory(const std::string& Key);
    // The part of Key after its first "."; the whole Key when it has none.
    static std::string CNName(const std::string& Key);
    // ForStore: "" gives "nil", else Value. Otherwise: "nil" gives "", else Value.
    static std::string ChangeNullString(const std::string& Value, bool ForStore);
    // The effective value of the global row of Key; "" when there is none.
    std::string GetGlobalValue(const std::string& Key);
    // The effective value of the current user's row of Key; "" when there is none.
    std::string GetUserValue(const std::string& Key);
    // Sets the global row of Key, adding it when missing.
    void SetGlobalValue(const std::string& Key, const std::string& Value);
    // Sets the current user's row of Key, adding it when missing; nothing while no user is
    // logged in.
    void SetUserValue(const std::string& Key, const std::string& Value);
    // The effective value of the row of that user, category and name; "" when none.
    std::string GetValueByUCN(int UserID, const std::string& Category, const std::string& Name);
    // The effective value of the first row of that category and name, of any user (global
    // rows first); "" when none.
    std::string GetValueByCatName(const std::string& Category, const std::string& Name);
    // Sets Value of the row of that user, category and name, adding it when missing.
    void SetValueByUCN(int UserID, const std::string& Category, const std::string& Name,
                       const std::string& Value);
    // Sets Value and UserID of every row of that category and name (adding one when none).
    void SetUidValueByCN(int UserID, const std::string& Category, const std::string& Name,
                         const std::string& Value);
    // The open query of one user's rows of one category (owned by SystemDM, reopened by the
    // next call): Category, Name, Label, Description, DefaultValue, Value, Internal.
    dataset::TQuery& SystemConfig(int UserID, const std::string& Category);
    // The settings categories with their "SYSCAT." code-table descriptions; a non-empty Filter
    // is a comma-separated list of LIKE patterns a category must match one of.
    std::map<std::string, std::string> SystemConfigCategory(const std::string& Filter);
    // Gives a new user a copy of every settings row of user 1.
    void InitSystemConfig(int UserID);
    // Text with its macros "<EV:ROOTPATH>", "<GC:Category.Name>", "<UC:Category.Name>",
    // "<UI:Column>", "<US:CURRENTUSER>" and "<RG:Root,Key,Name>" replaced, the last "<" first,
    // and the "/.." steps after each replacement collapsed. Values that hold macros are
    // expanded in later passes, up to MaxMacroExpansions replacements.
    std::string RevertString(const std::string& Text);
    // The most macro replacements one RevertString makes: a setting whose value names itself
    // would otherwise expand for ever.
    static constexpr int MaxMacroExpansions = 1000;
    // Reads every cached global setting from the global rows.
    void LoadGlobalConfig();
    // Reads the three user settings from the current user's rows.
    void LoadUserConfig();

    // The service connections whose settings changed since their proxy last bound; a proxy
    // that rebinds removes its member.
    TVexaChangedSCs ChangedSCs;

    // ---- cached global settings, in the order LoadGlobalConfig reads them ----

    // SYSTEM.VEXASERVICEURLSECURITY: address of the security service.
    const std::string& VexaServiceURLSecurity() const { return vexaServiceURLSecurity_; }
    // Writes the user row and marks scVSURLSecurity.
    void SetVexaServiceURLSecurity(const std::string& Value);
    // SYSTEM.VEXAMAINAPPID: the main application's identity.
    const std::string& MainAppID() const { return mainAppID_; }
    // SYSTEM.VEXAMAINVERSIONNAME: the main version's name.
    const std::string& MainVersionName() const { return mainVersionName_; }
    // Writes the global row.
    void SetMainVersionName(const std::string& Value);
    // UI.ABOUTTITLE: caption of the about box.
    const std::string& UIAboutTitle() const { return uiAboutTitle_; }
    // Writes the global row.
    void SetUIAboutTitle(const std::string& Value);
    // UI.LOGINTITLE: caption of the login window.
    const std::string& UILoginTitle() const { return uiLoginTitle_; }
    // Writes the global row.
    void SetUILoginTitle(const std::string& Value);
    // UI.LOGINMEMO: note of the login window.
    const std::string& UILoginMemo() const { return uiLoginMemo_; }
    // Writes the global row.
    void SetUILoginMemo(const std::string& Value);
    // UI.LOGINMEMOSAM: note of the taxpayer login.
    const std::string& UILoginMemoSAM() const { return uiLoginMemoSAM_; }
    // Writes the global row.
    void SetUILoginMemoSAM(const std::string& Value);
    // UI.ACCOUNTTITLE: caption of the account window.
    const std::string& UIAccountTitle() const { return uiAccountTitle_; }
    // Writes the global row.
    void SetUIAccountTitle(const std::string& Value);
    // UI.MAINTITLE: caption of the main window.
    const std::string& UIMainTitle() const { return uiMainTitle_; }
    // Writes the global row.
    void SetUIMainTitle(const std::string& Value);
    // UI.WIZARDMEMO: note of the wizard.
    const std::string& UIWizardMemo() const { return uiWizardMemo_; }
    // Writes the global row.
    void SetUIWizardMemo(const std::string& Value);
    // UI.WIZARDNEWFORMTITLE: caption of the new-form wizard.
    const std::string& UIWizardNewFormTitle() const { return uiWizardNewFormTitle_; }
    // Writes the global row.
    void SetUIWizardNewFormTitle(const std::string& Value);
    // UI.CATEGORYPAGELEFTTAB: category page tabs on the left.
    bool UICategoryPageLeftTab() const { return uiCategoryPageLeftTab_; }
    // Writes the global row.
    void SetUICategoryPageLeftTab(bool Value);
    // UI.MULTIPLEMODULETAB: several module tabs.
    bool UIMultipleModuleTab() const { return uiMultipleModuleTab_; }
    // Writes the global row.
    void SetUIMultipleModuleTab(bool Value);
    // SYSTEM.SINGLEUSER: one local user only.
    bool SingleUser() const { return singleUser_; }
    // Writes the user row.
    void SetSingleUser(bool Value);
    // SYSTEM.SINGLEACCOUNT: one taxpayer account only.
    bool SingleAccount() const { return singleAccount_; }
    // Writes the user row.
    void SetSingleAccount(bool Value);
    // SYSTEM.ALLOWONLINETXN: online submission allowed.
    bool AllowOnlineTxn() const { return allowOnlineTxn_; }
    // Writes the user row.
    void SetAllowOnlineTxn(bool Value);
    // TAX.BIZDATEMODE: the declaration period may be changed.
    bool ALLowModifiedBizDate() const { return allowModifiedBizDate_; }
    // Writes the user row.
    void SetALLowModifiedBizDate(bool Value);
    // SYSTEM.CHECKCA: certificates are checked.
    bool CheckCA() const { return checkCA_; }
    // Writes the global row.
    void SetCheckCA(bool Value);
    // SYSTEM.CHECKCAONLOGIN: certificates are checked at login.
    bool CheckCAOnLogin() const { return checkCAOnLogin_; }
    // SYSTEM.CHECKUPDATEONSTARTUP: updates are checked at start-up.
    bool CheckUpdateOnStartup() const { return checkUpdateOnStartup_; }
    // SYSTEM.CHECKUPDATEINTERVAL: seconds between update checks (0 for non-numeric text).
    int CheckUpdateInterval() const { return checkUpdateInterval_; }
    // SYSTEM.AUTOUPDATE: the auto-update thread runs.
    bool AutoUpdate() const { return autoUpdate_; }
    // Writes the user row.
    void SetAutoUpdate(bool Value);
    // SYSTEM.VEXASERVICEURLSUPPORT: address of the support service.
    const std::string& VexaServiceURLSupport() const { return vexaServiceURLSupport_; }
    // Writes the user row and marks scVSURLSupport.
    void SetVexaServiceURLSupport(const std::string& Value);
    // SYSTEM.VEXASERVICEURLDATA: address of the data service.
    const std::string& VexaServiceURLData() const { return vexaServiceURLData_; }
    // Writes the user row and marks scVSURLData.
    void SetVexaServiceURLData(const std::string& Value);
    // SYSTEM.VEXASERVICEURLTAX: address of the tax service.
    const std::string& VexaServiceURLTax() const { return vexaServiceURLTax_; }
    // Writes the user row and marks scVSURLTax.
    void SetVexaServiceURLTax(const std::string& Value);
    // LOGIN.REMENBERPASSWORD: the login password is remembered.
    bool RemenberPassword() const { return remenberPassword_; }
    // Writes the global row.
    void SetRemenberPassword(bool Value);
    // LOGIN.AUTOLOGIN: log in automatically.
    bool AutoLogin() const { return autoLogin_; }
    // Writes the global row.
    void SetAutoLogin(bool Value);
    // LOGIN.LOGINNAME: the remembered login name.
    const std::string& LoginName() const { return loginName_; }
    // Writes the global row.
    void SetLoginName(const std::string& Value);
    // LOGIN.LOGINPASSWORD: the remembered login password, in plain text.
    const std::string& LoginPassword() const { return loginPassword_; }
    // Writes the global row in protected form.
    void SetLoginPassword(const std::string& Value);
    // LOGIN.LOGINTYPE: the remembered login type (0 for non-numeric text).
    int LoginType() const { return loginType_; }
    // Writes the global row.
    void SetLoginType(int Value);
    // LOGIN.QUERYWHENREPLACEUSER: ask before another user logs in.
    bool QueryWhenReplaceUser() const { return queryWhenReplaceUser_; }
    // Writes the global row.
    void SetQueryWhenReplaceUser(bool Value);
    // SYSTEM.COMMONVERSION: the common version text.
    const std::string& CommonVersion() const { return commonVersion_; }
    // SYSTEM.ACCOUNTPWDENCRYPTTYPE: how taxpayer passwords are stored.
    const std::string& AccountPwdEncryptType() const { return accountPwdEncryptType_; }
    // Writes the global row.
    void SetAccountPwdEncryptType(const std::string& Value);
    // SYSTEM.REGIONID: the region.
    const std::string& RegionID() const { return regionID_; }
    // SYSTEM.LASTUPDATEDATE: when the last update was installed (unparsable text keeps the
    // previous value, initially the zero date).
    rtl::TDateTime LastUpdateDate() const { return lastUpdateDate_; }
    // Writes the global row as the date-time text.
    void SetLastUpdateDate(rtl::TDateTime Value);
    // SYSTEM.CURRENTUPDATEVERSION: the installed update version (stored text that is not a
    // 32-bit decimal reads as 0).
    std::int64_t CurrentUpadteVersion() const { return currentUpadteVersion_; }
    // Writes the global row with all 64-bit digits.
    void SetCurrentUpadteVersion(std::int64_t Value);
    // SYSTEM.LOADBPLPACKAGES: comma list of the packages loaded at start-up.
    const std::string& LoadBplPackages() const { return loadBplPackages_; }
    // Writes the global row.
    void SetLoadBplPackages(const std::string& Value);
    // SYSTEM.CONFIGURABLE: the global settings may be edited before login.
    bool Configurable() const { return configurable_; }
    // PROXY.PROXYTYPE: the proxy type ("0" when empty).
    const std::string& ProxyType() const { return proxyType_; }
    // Writes the global row and marks every connection.
    void SetProxyType(const std::string& Value);
    // PROXY.HOST: the proxy host.
    const std::string& ProxyHost() const { return proxyHost_; }
    // Writes the global row ("nil" for empty) and marks every connection.
    void SetProxyHost(const std::string& Value);
    // PROXY.PORT: the proxy port.
    const std::string& ProxyPort() const { return proxyPort_; }
    // Writes the global row ("nil" for empty) and marks every connection.
    void SetProxyPort(const std::string& Value);
    // PROXY.USERNAME: the proxy user.
    const std::string& ProxyUserName() const { return proxyUserName_; }
    // Writes the global row ("nil" for empty) and marks every connection.
    void SetProxyUserName(const std::string& Value);
    // PROXY.PASSWORD: the proxy password, in plain text.
    const std::string& ProxyPassword() const { return proxyPassword_; }
    // Writes the global row ("nil" for empty) in protected form and marks every connection.
    void SetProxyPassword(const std::string& Value);
    // PROXY.NEEDPROXYAUTHENTICATION: the proxy needs a login.
    bool NeedProxyAuthentiation() const { return needProxyAuthentiation_; }
    // Writes the global row and marks every connection.
    void SetNeedProxyAuthentiation(bool Value);
    // UI.SIMPLESTYLE: the simple window style (true when empty or blank).
    bool SimpleStyle() const { return simpleStyle_; }
    // Writes the global row.
    void SetSimpleStyle(bool Value);
    // UI.SIMPLESTYLEHEIGHT: window height of the simple style (576 by default).
    int SimpleStyleFHeight() const { return simpleStyleFHeight_; }
    // Writes the global row.
    void SetSimpleStyleFHeight(int Value);
    // UI.SIMPLESTYLEWIDTH: window width of the simple style (324 by default).
    int SimpleStyleFWidth() const { return simpleStyleFWidth_; }
    // Writes the global row.
    void SetSimpleStyleFWidth(int Value);
    // UI.SIMPLESTYLELCWIDTH: left column width of the simple style (315 by default).
    int SimpleStyleLCWidth() const { return simpleStyleLCWidth_; }
    // Writes the global row.
    void SetSimpleStyleLCWidth(int Value);
    // UI.LOGOFILENAME: the logo image file.
    const std::string& LogoFileName() const { return logoFileName_; }
    // Writes the global row.
    void SetLogoFileName(const std::string& Value);
    // TAX.ENCRYPTPSW: encryption password of service requests.
    const std::string& TaxEncryptPsw() const { return taxEncryptPsw_; }
    // Writes the global row.
    void SetTaxEncryptPsw(const std::string& Value);
    // TAX.REALTIMEVALIDATEDATA: cells are validated while typing.
    bool RealtimeValidateData() const { return realtimeValidateData_; }
    // Writes the global row.
    void SetRealtimeValidateData(bool Value);
    // UI.MAINFORMCLASSNAME: class name of the main window.
    const std::string& MainFormClassName() const { return mainFormClassName_; }
    // UI.LOGINFORMCLASSNAME: class name of the login window.
    const std::string& LoginFormClassName() const { return loginFormClassName_; }
    // SYSTEM.RUNONOSSTARTUP: the client starts with the desktop session.
    bool RunOnOSStartup() const { return runOnOSStartup_; }
    // Writes the global row.
    void SetRunOnOSStartup(bool Value);

    // ---- cached user settings ----

    // VFD.DYNAROW: dynamic rows in form data.
    bool DynaRow() const { return dynaRow_; }
    // Writes the user row.
    void SetDynaRow(bool Value);
    // TAX.USEWIZARD: new forms are made with the wizard.
    bool TaxUseWizard() const { return taxUseWizard_; }
    // Writes the user row.
    void SetTaxUseWizard(bool Value);
    // SYSTEM.QUERYCREATEACCOUNT: ask before creating an account.
    bool QueryCreateAccount() const { return queryCreateAccount_; }
    // Writes the user row.
    void SetQueryCreateAccount(bool Value);

private:
    enum class TScope { Global, User };

    void Store(const std::string& Key, TScope Scope, const std::string& Text);
    void SetText(std::string& Cache, const std::string& Value, const char* Key, TScope Scope);
    void SetBool(bool& Cache, bool Value, const char* Key, TScope Scope);
    void SetInt(int& Cache, int Value, const char* Key);
    void SetServiceURL(std::string& Cache, const std::string& Value, const char* Key,
                       TVexaChangedSC Member);
    void SetProxyText(std::string& Cache, const std::string& Value, const char* Key,
                      bool Protected);
    bool ReadFlag(const std::string& Key, TScope Scope);
    int ReadInt(const std::string& Key, int Default);
    std::string ReadProxyText(const std::string& Key, bool Protected);

    std::string vexaServiceURLSecurity_, mainAppID_, mainVersionName_, uiAboutTitle_, uiLoginTitle_,
        uiLoginMemo_, uiLoginMemoSAM_, uiAccountTitle_, uiMainTitle_, uiWizardMemo_,
        uiWizardNewFormTitle_;
    bool uiCategoryPageLeftTab_ = false, uiMultipleModuleTab_ = false, singleUser_ = false,
         singleAccount_ = false, allowOnlineTxn_ = false, allowModifiedBizDate_ = false,
         checkCA_ = false, checkCAOnLogin_ = false, checkUpdateOnStartup_ = false;
    int checkUpdateInterval_ = 0;
    bool autoUpdate_ = false;
    std::string vexaServiceURLSupport_, vexaServiceURLData_, vexaServiceURLTax_;
    bool remenberPassword_ = false, autoLogin_ = false;
    std::string loginName_, loginPassword_;
    int loginType_ = 0;
    bool queryWhenReplaceUser_ = false;
    std::string commonVersion_, accountPwdEncryptType_, regionID_;
    rtl::TDateTime lastUpdateDate_ = 0;
    std::int64_t currentUpadteVersion_ = 0;
    std::string loadBplPackages_;
    bool configurable_ = false;
    std::string proxyType_, proxyHost_, proxyPort_, proxyUserName_, proxyPassword_;
    bool needProxyAuthentiation_ = false, simpleStyle_ = false;
    int simpleStyleFHeight_ = 0, simpleStyleFWidth_ = 0, simpleStyleLCWidth_ = 0;
    std::string logoFileName_, taxEncryptPsw_;
    bool realtimeValidateData_ = false;
    std::string mainFormClassName_, loginFormClassName_;
    bool runOnOSStartup_ = false;
    bool dynaRow_ = false, taxUseWizard_ = false, queryCreateAccount_ = false;
};

// The settings object, created empty when the core loads.
extern TVexaSytemConfig* VexaSystemConfig;

} // namespace vexa
