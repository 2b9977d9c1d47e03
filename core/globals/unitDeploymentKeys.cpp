#include "core/globals/unitDeploymentKeys.h"

#include "platform/crypto/Lmd.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/IniFile.h"

#include <algorithm>
#include <mutex>

namespace vexa {
namespace {

constexpr std::string_view KeysSection = "Keys";

struct TDeploymentKeys {
    std::string filePassphrase{DefaultFilePassphrase};
    crypto::TKey64 fileKey = PassphraseKey(DefaultFilePassphrase);
    std::string coreDesKey{DefaultCoreDesKey};
    std::string dirZipPassword{DefaultDirZipPassword};
    std::string formDataPassphrase{DefaultFormDataPassphrase};
    std::string legacyPasswordPassphrase{DefaultLegacyPasswordPassphrase};
    TVexaDBSettings sessionPasswords;
};

std::mutex keysLock;

TDeploymentKeys& Keys() {
    static TDeploymentKeys keys;
    return keys;
}

template <typename T> T Read(T TDeploymentKeys::*field) {
    std::lock_guard guard(keysLock);
    return Keys().*field;
}

template <typename T> void Write(T TDeploymentKeys::*field, T value) {
    std::lock_guard guard(keysLock);
    Keys().*field = std::move(value);
}

struct TKeyName {
    std::string_view name;                   // the key's name in [Keys]
    void (*apply)(const std::string& value); // sets the key
};

const TKeyName keyNames[] = {
    {"FilePassphrase", [](const std::string& v) { SetFilePassphrase(v); }},
    {"CoreDesKey", [](const std::string& v) { SetCoreDesKey(v); }},
    {"DirZipPassword", [](const std::string& v) { SetDirZipPassword(v); }},
    {"FormDataPassphrase", [](const std::string& v) { SetFormDataPassphrase(v); }},
    {"SessionPassword",
     [](const std::string& v) {
         std::lock_guard guard(keysLock);
         Keys().sessionPasswords.SessionPassword = v;
     }},
    {"SecondSessionPassword",
     [](const std::string& v) {
         std::lock_guard guard(keysLock);
         Keys().sessionPasswords.SecondSessionPassword = v;
     }},
    {"LegacyPasswordPassphrase", [](const std::string& v) { SetLegacyPasswordPassphrase(v); }},
};

} // namespace

crypto::TKey64 PassphraseKey(std::string_view passphrase) {
    return crypto::GenerateLMDKey(rtl::Utf8ToGbk(passphrase));
}

crypto::TKey64 KeyFromText(std::string_view keyText) {
    const std::string bytes = rtl::Utf8ToGbk(keyText);
    crypto::TKey64 key{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), key.size()), key.begin());
    return key;
}

std::string FilePassphrase() {
    return Read(&TDeploymentKeys::filePassphrase);
}

crypto::TKey64 FileKey() {
    return Read(&TDeploymentKeys::fileKey);
}

void SetFilePassphrase(std::string_view passphrase) {
    const crypto::TKey64 key = PassphraseKey(passphrase);
    std::lock_guard guard(keysLock);
    Keys().filePassphrase = passphrase;
    Keys().fileKey = key;
}

std::string CoreDesKey() {
    return Read(&TDeploymentKeys::coreDesKey);
}

void SetCoreDesKey(std::string_view keyText) {
    Write(&TDeploymentKeys::coreDesKey, std::string(keyText));
}

std::string GetDirZipPassword() {
    return Read(&TDeploymentKeys::dirZipPassword);
}

void SetDirZipPassword(std::string_view password) {
    Write(&TDeploymentKeys::dirZipPassword, std::string(password));
}

std::string FormDataPassphrase() {
    return Read(&TDeploymentKeys::formDataPassphrase);
}

void SetFormDataPassphrase(std::string_view passphrase) {
    Write(&TDeploymentKeys::formDataPassphrase, std::string(passphrase));
}

std::string LegacyPasswordPassphrase() {
    return Read(&TDeploymentKeys::legacyPasswordPassphrase);
}

void SetLegacyPasswordPassphrase(std::string_view passphrase) {
    Write(&TDeploymentKeys::legacyPasswordPassphrase, std::string(passphrase));
}

TVexaDBSettings SessionPasswords() {
    return Read(&TDeploymentKeys::sessionPasswords);
}

void SetSessionPasswords(TVexaDBSettings passwords) {
    Write(&TDeploymentKeys::sessionPasswords, std::move(passwords));
}

void ResetDeploymentKeys() {
    std::lock_guard guard(keysLock);
    Keys() = TDeploymentKeys{};
}

void LoadDeploymentKeys(const std::string& rootPath) {
    const rtl::TIniFile ini(rootPath + "bin/deployment.ini");
    for (const auto& key : keyNames)
        if (ini.ValueExists(KeysSection, key.name))
            key.apply(ini.ReadString(KeysSection, key.name, ""));
}

} // namespace vexa
