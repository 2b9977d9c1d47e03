/*
 * Holds the one principal of the process and the default behaviour of its signing hooks. A static
 * object creates it at load and frees it at unload, choosing a registered class over the plain
 * one. The composite operations, such as GetSignedPrincipal and SignUserInfo, gather the login
 * data and pass it through the virtual SignText, so a derived class changes their results by
 * overriding that hook. Here SignText returns an empty text and the certificate checks accept
 * whatever they are given.
 */
#include "workspace/unitVexaPrincipal.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/rtl/SysUtils.h"

namespace vexa {

namespace {

constexpr const char* PrincipalClassName = "TVexaPrincipal";

std::unique_ptr<TVexaPrincipal> principal;

// Binds the principal when the tax package loads and frees it when it unloads.
struct TPrincipalLifetime {
    // Runs during static initialization, so a replacement class must be registered by then.
    // VexaPrincipal is defined further down, but its null is a constant initializer set before any
    // constructor runs, so it does not overwrite the pointer stored here.
    TPrincipalLifetime() { CreateVexaPrincipal(); }
    ~TPrincipalLifetime() { FreeVexaPrincipal(); }
} principalLifetime;

} // namespace

TVexaPrincipal* VexaPrincipal = nullptr;

void CreateVexaPrincipal() {
    // A second call keeps the existing object, so pointers already handed out stay valid.
    if (VexaPrincipal != nullptr)
        return;
    principal =
        classreg::IsClassRegistered(PrincipalClassName)
            ? classreg::CreateClassAs<TVexaPrincipal>(PrincipalClassName, PrincipalClassName)
            : std::make_unique<TVexaPrincipal>();
    VexaPrincipal = principal.get();
}

void FreeVexaPrincipal() {
    // The global pointer is cleared first, so code run by the object's destructor finds null and
    // not a half-destroyed principal.
    VexaPrincipal = nullptr;
    principal.reset();
}

std::string TVexaPrincipal::GetSignerDN() {
    return {};
}

bool TVexaPrincipal::CheckSignerDN(const std::string&) {
    return true;
}

std::unique_ptr<Principal> TVexaPrincipal::GetCurrentPrincipal() {
    // The account is read once, so all four fields belong to the same account even if the
    // selection changes meanwhile.
    const int account = VexaGlobals->CurrentAccountID;
    auto result = std::make_unique<Principal>();
    result->PID = VexaAccountHelper->QueryAccountTaxPayerID(account);
    result->loginName = VexaAccountHelper->QueryAccountTaxPayerLoginName(account);
    result->password = VexaAccountHelper->QueryAccountTaxPayerPWD(account);
    result->loginParam = VexaAccountHelper->GetUserType(account);
    return result;
}

std::unique_ptr<Principal> TVexaPrincipal::GetCurrentSignedPrincipal() {
    return GetSignedPrincipal(GetCurrentPrincipal());
}

// Takes ownership of P and returns the same object. Earlier properties are dropped, and the login
// name is the key for both signatures, the password's included.
std::unique_ptr<Principal> TVexaPrincipal::GetSignedPrincipal(std::unique_ptr<Principal> P) {
    if (P == nullptr)
        return nullptr;
    const std::string loginName = P->loginName;
    P->props.clear();
    P->setProperty("SignLoginName", SignText(loginName, loginName));
    P->setProperty("SignPwd", SignText(P->password, loginName));
    return P;
}

std::string TVexaPrincipal::SignText(const std::string&, const std::string&) {
    return {};
}

std::string TVexaPrincipal::SignStream(const std::string& Stream, const std::string& Key) {
    return SignText(Stream, Key);
}

std::unique_ptr<CustomEntity> TVexaPrincipal::GetSignedCustomEntity(const std::string& Text) {
    auto entity = std::make_unique<CustomEntity>();
    try {
        // When SignText throws, setProperty is not reached, so the caller gets an entity without
        // "SignContent", never null.
        entity->setProperty("SignContent", SignText(Text, ""));
    } catch (const std::exception& e) {
        MessageBoxPresenter().Show({"", e.what(), MB_OK});
    }
    return entity;
}

std::string TVexaPrincipal::TryGetSignerDN(const std::string& LoginName) {
    // Known certificates are tried silently, in list order. With an empty login name there is
    // nothing to match, so the list is skipped and the user's first pick is accepted below.
    if (!LoginName.empty())
        for (const std::string& dn : SignerDNs)
            if (CheckSignerDNByLoginName(dn, LoginName, false))
                return dn;
    // Repeats without a limit until a pick passes, the pick is empty, or the user leaves the error
    // box. A pick that fails the check leads straight to the next one, since the check was asked
    // to show the reason itself; only an exception brings up the retry box.
    for (;;) {
        try {
            const std::string dn = GetSignerDN();
            if (dn.empty() || LoginName.empty() || CheckSignerDNByLoginName(dn, LoginName, true))
                return dn;
        } catch (const std::exception& e) {
            const int answer = MessageBoxPresenter().Show(
                {"选择证书", std::string(e.what()) + "，请点击＂重试＂重新选择或取消",
                 MB_RETRYCANCEL | MB_ICONERROR});
            if (answer != IDRETRY)
                return {};
        }
    }
}

bool TVexaPrincipal::CheckSignerDNByLoginName(const std::string&, const std::string&, bool) {
    return true;
}

bool TVexaPrincipal::CheckSignerDNByLoginName(const std::string&, bool) {
    return true;
}

// Clears only what this object remembers; removing installed certificates is left to
// DeleteAllSingers.
void TVexaPrincipal::ClearAllSingers() {
    SignerDNs.clear();
    CaDN.clear();
    CaSN.clear();
}

void TVexaPrincipal::DeleteAllSingers() {}

std::string TVexaPrincipal::GetLoginNameFromActiveDN() {
    return {};
}

std::string TVexaPrincipal::GetLoginNameFromDN(const std::string&) {
    return {};
}

TVexaCommonXmlBean& TVexaPrincipal::SignUserInfo(TVexaCommonXmlBean& Bean) {
    if (!VexaSystemConfig->CheckCA() || Bean.User == nullptr)
        return Bean;
    TUser& user = *Bean.User;
    const std::string loginName = user.LoginName;
    const std::pair<const char*, std::string> fields[] = {
        {"signedLoginName", SignText(loginName, loginName)},
        {"signedPassword", SignText(user.Password, loginName)},
        {"cadn", CaDN},
        {"casn", CaSN},
    };
    // A blank value writes no node. As SignText is empty here, the plain class adds at most the
    // certificate's subject name and serial number.
    for (const auto& [name, value] : fields)
        if (!rtl::Trim(value).empty())
            user.SetNodeValue(name, value);
    return Bean;
}

std::unique_ptr<Principal> TVexaPrincipal::GetCurrentUserPrincipal() {
    auto result = std::make_unique<Principal>();
    // Without a profile the principal is returned with these fields unset, so callers need no null
    // check. PID is not filled here, unlike in GetCurrentPrincipal.
    if (const TVexaUserProfile* profile = VexaUserHelper->GetCurrentUserProfile()) {
        result->loginName = profile->userName;
        result->password = profile->password;
        result->loginParam = profile->userType;
    }
    return result;
}

} // namespace vexa
