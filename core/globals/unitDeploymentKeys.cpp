/*
 * Holds the keys and passwords that protect stored data and lets an installation replace them from
 * an ini file. The values sit in one static record behind one mutex, and readers get copies made
 * under that lock, so a value in use is not disturbed when another thread replaces it.
 * LoadDeploymentKeys walks a table that pairs ini names with small functions, which go through the
 * public setters or, for the two session passwords, write the record directly. Passphrases become
 * DES keys through a generator, while key texts are copied byte by byte, so the two derivations
 * are not interchangeable.
 */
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
    std::string FilePassphrase{DefaultFilePassphrase};
    crypto::TKey64 FileKey = PassphraseKey(DefaultFilePassphrase);
    std::string CoreDesKey{DefaultCoreDesKey};
    std::string DirZipPassword{DefaultDirZipPassword};
    std::string FormDataPassphrase{DefaultFormDataPassphrase};
    std::string LegacyPasswordPassphrase{DefaultLegacyPasswordPassphrase};
    TVexaDBSettings SessionPasswords;
};

std::mutex keysLock;

// Built on first use, so a static object of another unit can already ask for a key during
// start-up. The caller must hold keysLock.
TDeploymentKeys& Keys() {
    static TDeploymentKeys keys;
    return keys;
}

template <typename T> T Read(T TDeploymentKeys::*field) {
    std::lock_guard guard(keysLock);
    return Keys().*field;
}

// Takes keysLock itself, and std::mutex is not recursive: calling this or Read with the lock held
// would deadlock.
template <typename T> void Write(T TDeploymentKeys::*field, T value) {
    std::lock_guard guard(keysLock);
    Keys().*field = std::move(value);
}

struct TKeyName {
    std::string_view Name;                   // the key's name in [Keys]
    void (*Apply)(const std::string& value); // sets the key
};

const TKeyName keyNames[] = {
    {"FilePassphrase", [](const std::string& v) { SetFilePassphrase(v); }},
    {"CoreDesKey", [](const std::string& v) { SetCoreDesKey(v); }},
    {"DirZipPassword", [](const std::string& v) { SetDirZipPassword(v); }},
    {"FormDataPassphrase", [](const std::string& v) { SetFormDataPassphrase(v); }},
    {"SessionPassword",
     [](const std::string& v) {
         std::lock_guard guard(keysLock);
         Keys().SessionPasswords.SessionPassword = v;
     }},
    {"SecondSessionPassword",
     [](const std::string& v) {
         std::lock_guard guard(keysLock);
         Keys().SessionPasswords.SecondSessionPassword = v;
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
    // "52937318" fills all eight bytes; "947" gives three bytes and five zeros; bytes after the
    // eighth are ignored.
    std::copy_n(bytes.begin(), std::min(bytes.size(), key.size()), key.begin());
    return key;
}

std::string FilePassphrase() {
    return Read(&TDeploymentKeys::FilePassphrase);
}

crypto::TKey64 FileKey() {
    return Read(&TDeploymentKeys::FileKey);
}

void SetFilePassphrase(std::string_view passphrase) {
    // Derived before locking to keep the lock short. Both fields then change under one lock, so
    // FileKey never belongs to another passphrase than the stored one.
    const crypto::TKey64 key = PassphraseKey(passphrase);
    std::lock_guard guard(keysLock);
    Keys().FilePassphrase = passphrase;
    Keys().FileKey = key;
}

std::string CoreDesKey() {
    return Read(&TDeploymentKeys::CoreDesKey);
}

void SetCoreDesKey(std::string_view keyText) {
    Write(&TDeploymentKeys::CoreDesKey, std::string(keyText));
}

std::string GetDirZipPassword() {
    return Read(&TDeploymentKeys::DirZipPassword);
}

void SetDirZipPassword(std::string_view password) {
    Write(&TDeploymentKeys::DirZipPassword, std::string(password));
}

std::string FormDataPassphrase() {
    return Read(&TDeploymentKeys::FormDataPassphrase);
}

void SetFormDataPassphrase(std::string_view passphrase) {
    Write(&TDeploymentKeys::FormDataPassphrase, std::string(passphrase));
}

std::string LegacyPasswordPassphrase() {
    return Read(&TDeploymentKeys::LegacyPasswordPassphrase);
}

void SetLegacyPasswordPassphrase(std::string_view passphrase) {
    Write(&TDeploymentKeys::LegacyPasswordPassphrase, std::string(passphrase));
}

TVexaDBSettings SessionPasswords() {
    return Read(&TDeploymentKeys::SessionPasswords);
}

void ResetDeploymentKeys() {
    std::lock_guard guard(keysLock);
    Keys() = TDeploymentKeys{};
}

void LoadDeploymentKeys(const std::string& rootPath) {
    const rtl::TIniFile ini(rootPath + "bin/deployment.ini");
    // The existence test keeps keys the file does not name from being overwritten with
    // ReadString's "" default.
    for (const auto& key : keyNames)
        if (ini.ValueExists(KeysSection, key.Name))
            key.Apply(ini.ReadString(KeysSection, key.Name, ""));
}

} // namespace vexa
