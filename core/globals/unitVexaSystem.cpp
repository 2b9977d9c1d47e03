// Typed access to the settings table: reading, caching and writing the settings.
#include "core/globals/unitVexaSystem.h"

#include "core/database/dmSystem.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitProxySettingsObserver.h"
#include "core/utils/unitSystem_OS.h"
#include "core/utils/unitSystem_Text.h"
#include "platform/protect/Protect.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

namespace vexa {

namespace {

TVexaSytemConfig vexaSystemConfigInstance;

// Does nothing while no observer is set, which can happen during start-up because the core's parts
// load in no fixed order.
void NotifyProxyChanged() {
    if (ProxySettingsObserver != nullptr)
        ProxySettingsObserver();
}

// The two protected settings. Loading and storing both pass the key name along with the text, so
// both sides share these constants.
constexpr const char* LoginPasswordKey = "LOGIN.LOGINPASSWORD";
constexpr const char* ProxyPasswordKey = "PROXY.PASSWORD";

// Only "1", with blanks around it allowed, counts as true; empty text, "0" and "true" all read as
// false.
bool IsFlag(const std::string& text) {
    return rtl::Trim(text) == "1";
}

const char* FlagText(bool value) {
    return value ? "1" : "0";
}

// The stored form of a protected setting.
std::string Protect(const std::string& plain, const std::string& key) {
    return protect::ProtectText(plain, key);
}

} // namespace

// The address of a static object is a constant, so this pointer is set before any constructor
// runs. The object behind it is constructed only when this unit's own static objects are.
TVexaSytemConfig* VexaSystemConfig = &vexaSystemConfigInstance;

// ---- key access ------------------------------------------------------------------------------

std::string TVexaSytemConfig::CNCategory(const std::string& Key) {
    // Splits at the first point only: "UI.MAINTITLE" gives "UI" here and "MAINTITLE" in CNName,
    // and "A.B.C" gives "A" and "B.C". A key without a point has an empty category and is itself
    // the name.
    const std::size_t point = Key.find('.');
    return point == std::string::npos ? std::string() : Key.substr(0, point);
}

std::string TVexaSytemConfig::CNName(const std::string& Key) {
    const std::size_t point = Key.find('.');
    return point == std::string::npos ? Key : Key.substr(point + 1);
}

// The two directions mirror each other: storing turns "" into "nil", reading turns "nil" back into
// "". Other texts pass unchanged both ways.
std::string TVexaSytemConfig::ChangeNullString(const std::string& Value, bool ForStore) {
    if (ForStore)
        return Value.empty() ? "nil" : Value;
    return Value == "nil" ? std::string() : Value;
}

// Global settings are the rows of user 0.
std::string TVexaSytemConfig::GetGlobalValue(const std::string& Key) {
    return SystemDM->GetValueByUCN(0, CNCategory(Key), CNName(Key));
}

// Looks up the rows of whoever is logged in at the time of the call. With nobody logged in, the
// lookup is still made, with user ID -1.
std::string TVexaSytemConfig::GetUserValue(const std::string& Key) {
    return SystemDM->GetValueByUCN(VexaGlobals->CurrentUserID, CNCategory(Key), CNName(Key));
}

// Writes the table only. If the setting also has a cached member, that member keeps its old value
// until LoadGlobalConfig runs again; the typed setters update both.
void TVexaSytemConfig::SetGlobalValue(const std::string& Key, const std::string& Value) {
    SystemDM->SetValueByUCN(0, CNCategory(Key), CNName(Key), Value);
}

// The return is silent, so a user-scoped setter called with nobody logged in still changes its
// cached member although nothing was stored.
void TVexaSytemConfig::SetUserValue(const std::string& Key, const std::string& Value) {
    if (VexaGlobals->CurrentUserID < 0)
        return; // nobody is logged in: there is no user row to write
    SystemDM->SetValueByUCN(VexaGlobals->CurrentUserID, CNCategory(Key), CNName(Key), Value);
}

std::string TVexaSytemConfig::GetValueByUCN(int UserID, const std::string& Category,
                                            const std::string& Name) {
    return SystemDM->GetValueByUCN(UserID, Category, Name);
}

std::string TVexaSytemConfig::GetValueByCatName(const std::string& Category,
                                                const std::string& Name) {
    return SystemDM->GetValueByCatName(Category, Name);
}

void TVexaSytemConfig::SetValueByUCN(int UserID, const std::string& Category,
                                     const std::string& Name, const std::string& Value) {
    SystemDM->SetValueByUCN(UserID, Category, Name, Value);
}

void TVexaSytemConfig::SetUidValueByCN(int UserID, const std::string& Category,
                                       const std::string& Name, const std::string& Value) {
    SystemDM->SetUidValueByCN(UserID, Category, Name, Value);
}

dataset::TQuery& TVexaSytemConfig::SystemConfig(int UserID, const std::string& Category) {
    return SystemDM->SystemConfig(UserID, Category);
}

std::map<std::string, std::string>
TVexaSytemConfig::SystemConfigCategory(const std::string& Filter) {
    return SystemDM->SystemConfigCategory(Filter);
}

void TVexaSytemConfig::InitSystemConfig(int UserID) {
    SystemDM->InitUserSystemConfig(UserID);
}

// ---- path macros ----------------------------------------------------------------------------

namespace {

// Removes each "/.." step together with the folder before it, as long as that folder has a
// "/" before it that is not the first character.
std::string CollapseParentSteps(std::string text) {
    // Works from the left, one step per round. In "/opt/vexa/bin/../data" the step is found at 13
    // and the slash before "bin" at 9; erasing the 7 characters from 9 leaves "/opt/vexa/data".
    // "/opt/../x" stays as it is, because the slash before "opt" is the first character.
    for (;;) {
        const std::size_t step = text.find("/..");
        if (step == std::string::npos || step == 0)
            return text;
        // The search starts one character before the step, otherwise it would find the step's own
        // slash.
        const std::size_t folder = text.rfind('/', step - 1);
        if (folder == std::string::npos || folder == 0)
            return text;
        text.erase(folder, step + 3 - folder);
    }
}

} // namespace

std::string TVexaSytemConfig::RevertString(const std::string& Text) {
    std::string text = Text;
    // An inserted value may contain macros itself and is expanded in later rounds. The limit ends
    // the loop for a setting whose value names its own macro, which would otherwise never finish.
    for (int expansions = 0; expansions < MaxMacroExpansions && !text.empty(); ++expansions) {
        const std::size_t open = text.rfind('<');
        if (open == std::string::npos)
            break;
        const std::size_t close = text.find('>', open);
        // The shortest macro is measured in the 8-bit text, as stored addresses count it.
        if (close == std::string::npos ||
            rtl::GbkLength(std::string_view(text).substr(open + 1, close - open - 1)) < 4)
            break;
        // For "<GC:A.B>" open is 0 and close is 7, so the prefix is "GC:" and the key is the 3
        // characters "A.B". The length test above guarantees at least one character of key, since
        // a text never has more GBK bytes than UTF-8 bytes; without it the unsigned subtraction
        // could wrap around.
        const std::string prefix = text.substr(open + 1, 3);
        const std::string key = text.substr(open + 4, close - open - 4);
        // Stays empty when no branch matches, so an unknown macro is removed from the text.
        // Prefixes and the fixed keys ROOTPATH and CURRENTUSER must match in upper case.
        std::string value;
        if (prefix == "EV:" && key == "ROOTPATH")
            value = VexaGlobals->RootPath;
        else if (prefix == "GC:")
            value = GetGlobalValue(key);
        else if (prefix == "UC:")
            value = GetUserValue(key);
        else if (prefix == "UI:" && !rtl::SameText(key, "Password"))
            // The stored password form never leaves the user record: addresses and plug-ins
            // that ask for it get the empty text.
            value = VexaUserHelper->QueryUserString(VexaGlobals->CurrentUserID, key);
        else if (prefix == "US:" && key == "CURRENTUSER")
            value = std::to_string(VexaGlobals->CurrentUserID);
        else if (prefix == "RG:")
            value = ReadRegKeyValue(key);
        // Collapsing after each replacement lets a "/.." written behind a macro act on the folders
        // the macro supplied. The result is searched again from its end in the next round.
        text = CollapseParentSteps(text.substr(0, open) + value + text.substr(close + 1));
    }
    return text;
}

// ---- loading ---------------------------------------------------------------------------------

bool TVexaSytemConfig::ReadFlag(const std::string& Key, TScope Scope) {
    return IsFlag(Scope == TScope::Global ? GetGlobalValue(Key) : GetUserValue(Key));
}

int TVexaSytemConfig::ReadInt(const std::string& Key, int Default) {
    int value = Default;
    // Default is returned explicitly, so whatever a failed conversion leaves in value does not
    // matter. Missing numbers and unreadable ones thus end up the same.
    return rtl::TryDecimalToInt(GetGlobalValue(Key), value) ? value : Default;
}

// Undoes SetProxyText in reverse order: the protection comes off first, and only then can "nil" be
// recognised as the empty text.
std::string TVexaSytemConfig::ReadProxyText(const std::string& Key, bool Protected) {
    const std::string stored = GetGlobalValue(Key);
    return ChangeNullString(Protected ? protect::UnprotectStoredText(stored, Key) : stored, false);
}

// Refills the cached members from the rows of user 0. Most are assigned directly instead of
// through their setters, so loading does not write them back to the table. It can be run again at
// any time to pick up values that were written past the setters.
void TVexaSytemConfig::LoadGlobalConfig() {
    // The four service addresses go through their setters so that a changed address is marked in
    // ChangedSCs. As those setters store in user scope, loading while a user is logged in also
    // writes a changed address to that user's rows.
    SetVexaServiceURLSecurity(GetGlobalValue("SYSTEM.VEXASERVICEURLSECURITY"));
    mainAppID_ = GetGlobalValue("SYSTEM.VEXAMAINAPPID");
    mainVersionName_ = GetGlobalValue("SYSTEM.VEXAMAINVERSIONNAME");
    uiAboutTitle_ = GetGlobalValue("UI.ABOUTTITLE");
    uiLoginTitle_ = GetGlobalValue("UI.LOGINTITLE");
    uiLoginMemo_ = GetGlobalValue("UI.LOGINMEMO");
    uiLoginMemoSAM_ = GetGlobalValue("UI.LOGINMEMOSAM");
    uiAccountTitle_ = GetGlobalValue("UI.ACCOUNTTITLE");
    uiMainTitle_ = GetGlobalValue("UI.MAINTITLE");
    uiWizardMemo_ = GetGlobalValue("UI.WIZARDMEMO");
    uiWizardNewFormTitle_ = GetGlobalValue("UI.WIZARDNEWFORMTITLE");
    uiCategoryPageLeftTab_ = ReadFlag("UI.CATEGORYPAGELEFTTAB", TScope::Global);
    uiMultipleModuleTab_ = ReadFlag("UI.MULTIPLEMODULETAB", TScope::Global);
    singleUser_ = ReadFlag("SYSTEM.SINGLEUSER", TScope::Global);
    singleAccount_ = ReadFlag("SYSTEM.SINGLEACCOUNT", TScope::Global);
    allowOnlineTxn_ = ReadFlag("SYSTEM.ALLOWONLINETXN", TScope::Global);
    allowModifiedBizDate_ = ReadFlag("TAX.BIZDATEMODE", TScope::Global);
    checkCA_ = ReadFlag("SYSTEM.CHECKCA", TScope::Global);
    checkCAOnLogin_ = ReadFlag("SYSTEM.CHECKCAONLOGIN", TScope::Global);
    checkUpdateOnStartup_ = ReadFlag("SYSTEM.CHECKUPDATEONSTARTUP", TScope::Global);
    checkUpdateInterval_ = ReadInt("SYSTEM.CHECKUPDATEINTERVAL", 0);
    autoUpdate_ = ReadFlag("SYSTEM.AUTOUPDATE", TScope::Global);
    SetVexaServiceURLSupport(GetGlobalValue("SYSTEM.VEXASERVICEURLSUPPORT"));
    SetVexaServiceURLData(GetGlobalValue("SYSTEM.VEXASERVICEURLDATA"));
    SetVexaServiceURLTax(GetGlobalValue("SYSTEM.VEXASERVICEURLTAX"));
    remenberPassword_ = ReadFlag("LOGIN.REMENBERPASSWORD", TScope::Global);
    autoLogin_ = ReadFlag("LOGIN.AUTOLOGIN", TScope::Global);
    loginName_ = GetGlobalValue("LOGIN.LOGINNAME");
    loginPassword_ =
        protect::UnprotectStoredText(GetGlobalValue(LoginPasswordKey), LoginPasswordKey);
    loginType_ = ReadInt("LOGIN.LOGINTYPE", 0);
    queryWhenReplaceUser_ = ReadFlag("LOGIN.QUERYWHENREPLACEUSER", TScope::Global);
    commonVersion_ = GetGlobalValue("SYSTEM.COMMONVERSION");
    accountPwdEncryptType_ = GetGlobalValue("SYSTEM.ACCOUNTPWDENCRYPTTYPE");
    regionID_ = GetGlobalValue("SYSTEM.REGIONID");
    // The exception is caught here so that one bad date does not stop the settings below from
    // being loaded.
    try {
        lastUpdateDate_ = TryParseDateTime(GetGlobalValue("SYSTEM.LASTUPDATEDATE"));
    } catch (const rtl::EConvertError&) {
        // an unreadable date keeps the previous one
    }
    currentUpadteVersion_ = ReadInt("SYSTEM.CURRENTUPDATEVERSION", 0);
    loadBplPackages_ = GetGlobalValue("SYSTEM.LOADBPLPACKAGES");
    configurable_ = ReadFlag("SYSTEM.CONFIGURABLE", TScope::Global);
    proxyType_ = GetGlobalValue("PROXY.PROXYTYPE");
    // No stored type is treated as type "0", so the member is not empty after loading.
    if (proxyType_.empty())
        proxyType_ = "0";
    proxyHost_ = ReadProxyText("PROXY.HOST", false);
    proxyPort_ = ReadProxyText("PROXY.PORT", false);
    proxyUserName_ = ReadProxyText("PROXY.USERNAME", false);
    proxyPassword_ = ReadProxyText(ProxyPasswordKey, true);
    needProxyAuthentiation_ = ReadFlag("PROXY.NEEDPROXYAUTHENTICATION", TScope::Global);
    // Comes after the last proxy member is read, so that an observer looking at the settings sees
    // the new set complete and not a mix of old and new.
    NotifyProxyChanged();
    // Unlike the other flags this one is on by default: empty or blank text gives true, "1" gives
    // true, and anything else, such as "0", gives false. ReadFlag alone would turn a missing
    // setting into false.
    simpleStyle_ = rtl::Trim(GetGlobalValue("UI.SIMPLESTYLE")).empty() ||
                   ReadFlag("UI.SIMPLESTYLE", TScope::Global);
    simpleStyleFHeight_ = ReadInt("UI.SIMPLESTYLEHEIGHT", 576);
    simpleStyleFWidth_ = ReadInt("UI.SIMPLESTYLEWIDTH", 324);
    simpleStyleLCWidth_ = ReadInt("UI.SIMPLESTYLELCWIDTH", 315);
    logoFileName_ = GetGlobalValue("UI.LOGOFILENAME");
    taxEncryptPsw_ = GetGlobalValue("TAX.ENCRYPTPSW");
    realtimeValidateData_ = ReadFlag("TAX.REALTIMEVALIDATEDATA", TScope::Global);
    mainFormClassName_ = GetGlobalValue("UI.MAINFORMCLASSNAME");
    loginFormClassName_ = GetGlobalValue("UI.LOGINFORMCLASSNAME");
    runOnOSStartup_ = ReadFlag("SYSTEM.RUNONOSSTARTUP", TScope::Global);
}

// Needs CurrentUserID to be set first, because the values come from that user's rows. The members
// do not remember whose they are, so it must run again after a change of user; otherwise the
// setters would compare with the previous user's values and could skip a needed write.
void TVexaSytemConfig::LoadUserConfig() {
    dynaRow_ = ReadFlag("VFD.DYNAROW", TScope::User);
    taxUseWizard_ = ReadFlag("TAX.USEWIZARD", TScope::User);
    queryCreateAccount_ = ReadFlag("SYSTEM.QUERYCREATEACCOUNT", TScope::User);
}

// ---- setters ---------------------------------------------------------------------------------

void TVexaSytemConfig::Store(const std::string& Key, TScope Scope, const std::string& Text) {
    if (Scope == TScope::Global)
        SetGlobalValue(Key, Text);
    else
        SetUserValue(Key, Text);
}

// The common pattern of the setters: an unchanged value costs no database access, and the table is
// written before the member. If the write throws, the member keeps its old value, so the same call
// can be repeated and will try to store again. The comparison is with the member, not the table,
// so load the settings before using the setters.
void TVexaSytemConfig::SetText(std::string& Cache, const std::string& Value, const char* Key,
                               TScope Scope) {
    if (Cache == Value)
        return;
    Store(Key, Scope, Value);
    Cache = Value;
}

void TVexaSytemConfig::SetBool(bool& Cache, bool Value, const char* Key, TScope Scope) {
    if (Cache == Value)
        return;
    Store(Key, Scope, FlagText(Value));
    Cache = Value;
}

// Has no scope parameter: the integer settings are all global.
void TVexaSytemConfig::SetInt(int& Cache, int Value, const char* Key) {
    if (Cache == Value)
        return;
    Store(Key, TScope::Global, std::to_string(Value));
    Cache = Value;
}

// Marks just the one service whose address changed, where the proxy setters mark the full set. The
// mark is made before the write, so it remains even if the write throws. The address itself is
// stored for the logged-in user.
void TVexaSytemConfig::SetServiceURL(std::string& Cache, const std::string& Value, const char* Key,
                                     TVexaChangedSC Member) {
    if (Cache == Value)
        return;
    ChangedSCs.Include(Member);
    Store(Key, TScope::User, Value);
    Cache = Value;
}

// A changed proxy setting affects the connection to every service, so the whole set is marked. The
// table receives the "nil" form of an empty text, protected if asked, while the member keeps the
// plain Value that later calls are compared with.
void TVexaSytemConfig::SetProxyText(std::string& Cache, const std::string& Value, const char* Key,
                                    bool Protected) {
    if (Cache == Value)
        return;
    const std::string stored = ChangeNullString(Value, true);
    ChangedSCs = TVexaChangedSCs::All();
    Store(Key, TScope::Global, Protected ? Protect(stored, Key) : stored);
    Cache = Value;
    // Last on purpose: an observer that reads the settings back must find the new value in the
    // member.
    NotifyProxyChanged();
}

void TVexaSytemConfig::SetVexaServiceURLSecurity(const std::string& Value) {
    SetServiceURL(vexaServiceURLSecurity_, Value, "SYSTEM.VEXASERVICEURLSECURITY", scVSURLSecurity);
}
void TVexaSytemConfig::SetVexaServiceURLSupport(const std::string& Value) {
    SetServiceURL(vexaServiceURLSupport_, Value, "SYSTEM.VEXASERVICEURLSUPPORT", scVSURLSupport);
}
void TVexaSytemConfig::SetVexaServiceURLData(const std::string& Value) {
    SetServiceURL(vexaServiceURLData_, Value, "SYSTEM.VEXASERVICEURLDATA", scVSURLData);
}
void TVexaSytemConfig::SetVexaServiceURLTax(const std::string& Value) {
    SetServiceURL(vexaServiceURLTax_, Value, "SYSTEM.VEXASERVICEURLTAX", scVSURLTax);
}
void TVexaSytemConfig::SetMainVersionName(const std::string& Value) {
    SetText(mainVersionName_, Value, "SYSTEM.VEXAMAINVERSIONNAME", TScope::Global);
}
void TVexaSytemConfig::SetUIAboutTitle(const std::string& Value) {
    SetText(uiAboutTitle_, Value, "UI.ABOUTTITLE", TScope::Global);
}
void TVexaSytemConfig::SetUILoginTitle(const std::string& Value) {
    SetText(uiLoginTitle_, Value, "UI.LOGINTITLE", TScope::Global);
}
void TVexaSytemConfig::SetUILoginMemo(const std::string& Value) {
    SetText(uiLoginMemo_, Value, "UI.LOGINMEMO", TScope::Global);
}
void TVexaSytemConfig::SetUILoginMemoSAM(const std::string& Value) {
    SetText(uiLoginMemoSAM_, Value, "UI.LOGINMEMOSAM", TScope::Global);
}
void TVexaSytemConfig::SetUIAccountTitle(const std::string& Value) {
    SetText(uiAccountTitle_, Value, "UI.ACCOUNTTITLE", TScope::Global);
}
void TVexaSytemConfig::SetUIMainTitle(const std::string& Value) {
    SetText(uiMainTitle_, Value, "UI.MAINTITLE", TScope::Global);
}
void TVexaSytemConfig::SetUIWizardMemo(const std::string& Value) {
    SetText(uiWizardMemo_, Value, "UI.WIZARDMEMO", TScope::Global);
}
void TVexaSytemConfig::SetUIWizardNewFormTitle(const std::string& Value) {
    SetText(uiWizardNewFormTitle_, Value, "UI.WIZARDNEWFORMTITLE", TScope::Global);
}
void TVexaSytemConfig::SetUICategoryPageLeftTab(bool Value) {
    SetBool(uiCategoryPageLeftTab_, Value, "UI.CATEGORYPAGELEFTTAB", TScope::Global);
}
void TVexaSytemConfig::SetUIMultipleModuleTab(bool Value) {
    SetBool(uiMultipleModuleTab_, Value, "UI.MULTIPLEMODULETAB", TScope::Global);
}
void TVexaSytemConfig::SetSingleUser(bool Value) {
    SetBool(singleUser_, Value, "SYSTEM.SINGLEUSER", TScope::User);
}
void TVexaSytemConfig::SetSingleAccount(bool Value) {
    SetBool(singleAccount_, Value, "SYSTEM.SINGLEACCOUNT", TScope::User);
}
void TVexaSytemConfig::SetAllowOnlineTxn(bool Value) {
    SetBool(allowOnlineTxn_, Value, "SYSTEM.ALLOWONLINETXN", TScope::User);
}
void TVexaSytemConfig::SetALLowModifiedBizDate(bool Value) {
    SetBool(allowModifiedBizDate_, Value, "TAX.BIZDATEMODE", TScope::User);
}
void TVexaSytemConfig::SetCheckCA(bool Value) {
    SetBool(checkCA_, Value, "SYSTEM.CHECKCA", TScope::Global);
}
void TVexaSytemConfig::SetAutoUpdate(bool Value) {
    SetBool(autoUpdate_, Value, "SYSTEM.AUTOUPDATE", TScope::User);
}
void TVexaSytemConfig::SetRemenberPassword(bool Value) {
    SetBool(remenberPassword_, Value, "LOGIN.REMENBERPASSWORD", TScope::Global);
}
void TVexaSytemConfig::SetAutoLogin(bool Value) {
    SetBool(autoLogin_, Value, "LOGIN.AUTOLOGIN", TScope::Global);
}
void TVexaSytemConfig::SetLoginName(const std::string& Value) {
    SetText(loginName_, Value, "LOGIN.LOGINNAME", TScope::Global);
}
// Compares and caches the plain password; only the stored text is protected. An empty password is
// protected as it is, without the "nil" form of the proxy texts, and LoadGlobalConfig accordingly
// reads it without ChangeNullString.
void TVexaSytemConfig::SetLoginPassword(const std::string& Value) {
    if (loginPassword_ == Value)
        return;
    Store(LoginPasswordKey, TScope::Global, Protect(Value, LoginPasswordKey));
    loginPassword_ = Value;
}
void TVexaSytemConfig::SetLoginType(int Value) {
    SetInt(loginType_, Value, "LOGIN.LOGINTYPE");
}
void TVexaSytemConfig::SetQueryWhenReplaceUser(bool Value) {
    SetBool(queryWhenReplaceUser_, Value, "LOGIN.QUERYWHENREPLACEUSER", TScope::Global);
}
void TVexaSytemConfig::SetAccountPwdEncryptType(const std::string& Value) {
    SetText(accountPwdEncryptType_, Value, "SYSTEM.ACCOUNTPWDENCRYPTTYPE", TScope::Global);
}
// Stored as date text, which LoadGlobalConfig parses back with TryParseDateTime, so the two
// formats have to stay compatible.
void TVexaSytemConfig::SetLastUpdateDate(rtl::TDateTime Value) {
    if (lastUpdateDate_ == Value)
        return;
    Store("SYSTEM.LASTUPDATEDATE", TScope::Global, rtl::DateTimeToStr(Value));
    lastUpdateDate_ = Value;
}
// Repeats the steps of SetInt because Value is 64 bits wide and would not fit its int parameter.
void TVexaSytemConfig::SetCurrentUpadteVersion(std::int64_t Value) {
    if (currentUpadteVersion_ == Value)
        return;
    Store("SYSTEM.CURRENTUPDATEVERSION", TScope::Global, std::to_string(Value));
    currentUpadteVersion_ = Value;
}
void TVexaSytemConfig::SetLoadBplPackages(const std::string& Value) {
    SetText(loadBplPackages_, Value, "SYSTEM.LOADBPLPACKAGES", TScope::Global);
}
// Does not use SetProxyText because the type is stored as it is, without the "nil" form; an empty
// one becomes "0" at the next load. Marking the services and notifying the observer work as they
// do there.
void TVexaSytemConfig::SetProxyType(const std::string& Value) {
    if (proxyType_ == Value)
        return;
    ChangedSCs = TVexaChangedSCs::All();
    Store("PROXY.PROXYTYPE", TScope::Global, Value);
    proxyType_ = Value;
    NotifyProxyChanged();
}
void TVexaSytemConfig::SetProxyHost(const std::string& Value) {
    SetProxyText(proxyHost_, Value, "PROXY.HOST", false);
}
void TVexaSytemConfig::SetProxyPort(const std::string& Value) {
    SetProxyText(proxyPort_, Value, "PROXY.PORT", false);
}
void TVexaSytemConfig::SetProxyUserName(const std::string& Value) {
    SetProxyText(proxyUserName_, Value, "PROXY.USERNAME", false);
}
void TVexaSytemConfig::SetProxyPassword(const std::string& Value) {
    SetProxyText(proxyPassword_, Value, ProxyPasswordKey, true);
}
// The flag counterpart of SetProxyText. SetBool would store the value but neither mark the
// services nor tell the observer.
void TVexaSytemConfig::SetNeedProxyAuthentiation(bool Value) {
    if (needProxyAuthentiation_ == Value)
        return;
    ChangedSCs = TVexaChangedSCs::All();
    Store("PROXY.NEEDPROXYAUTHENTICATION", TScope::Global, FlagText(Value));
    needProxyAuthentiation_ = Value;
    NotifyProxyChanged();
}
void TVexaSytemConfig::SetSimpleStyle(bool Value) {
    SetBool(simpleStyle_, Value, "UI.SIMPLESTYLE", TScope::Global);
}
void TVexaSytemConfig::SetSimpleStyleFHeight(int Value) {
    SetInt(simpleStyleFHeight_, Value, "UI.SIMPLESTYLEHEIGHT");
}
void TVexaSytemConfig::SetSimpleStyleFWidth(int Value) {
    SetInt(simpleStyleFWidth_, Value, "UI.SIMPLESTYLEWIDTH");
}
void TVexaSytemConfig::SetSimpleStyleLCWidth(int Value) {
    SetInt(simpleStyleLCWidth_, Value, "UI.SIMPLESTYLELCWIDTH");
}
void TVexaSytemConfig::SetLogoFileName(const std::string& Value) {
    SetText(logoFileName_, Value, "UI.LOGOFILENAME", TScope::Global);
}
void TVexaSytemConfig::SetTaxEncryptPsw(const std::string& Value) {
    SetText(taxEncryptPsw_, Value, "TAX.ENCRYPTPSW", TScope::Global);
}
void TVexaSytemConfig::SetRealtimeValidateData(bool Value) {
    SetBool(realtimeValidateData_, Value, "TAX.REALTIMEVALIDATEDATA", TScope::Global);
}
void TVexaSytemConfig::SetRunOnOSStartup(bool Value) {
    SetBool(runOnOSStartup_, Value, "SYSTEM.RUNONOSSTARTUP", TScope::Global);
}
// This setter and the two below belong to the settings that LoadUserConfig reads, so their changes
// go to the logged-in user's rows and leave other users alone.
void TVexaSytemConfig::SetDynaRow(bool Value) {
    SetBool(dynaRow_, Value, "VFD.DYNAROW", TScope::User);
}
void TVexaSytemConfig::SetTaxUseWizard(bool Value) {
    SetBool(taxUseWizard_, Value, "TAX.USEWIZARD", TScope::User);
}
void TVexaSytemConfig::SetQueryCreateAccount(bool Value) {
    SetBool(queryCreateAccount_, Value, "SYSTEM.QUERYCREATEACCOUNT", TScope::User);
}

} // namespace vexa
