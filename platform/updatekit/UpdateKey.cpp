/*
 * Chooses the text of the public key, the installation's own setting before the built-in constant,
 * and parses it into 32 bytes.
 */
#include "platform/updatekit/UpdateKey.h"

#include "platform/rtl/IniFile.h"
#include "platform/updatekit/PackageError.h"

namespace vexa::updatekit {

// The release key; the build may name another one (VEXA_UPDATE_PUBLIC_KEY).
const std::string_view BuiltInUpdatePublicKey = VEXA_UPDATE_PUBLIC_KEY;

TEd25519PublicKey LoadUpdatePublicKey(const std::string& rootDir) {
    const rtl::TIniFile ini(rootDir + "bin/deployment.ini");
    const std::string configured = ini.ReadString("Keys", "UpdatePublicKey", "");
    try {
        return ParseKeyText<32>(configured.empty() ? BuiltInUpdatePublicKey : configured);
    } catch (const EPackageError&) {
        // The message repeats the configured text, so the bad entry can be found in the ini file.
        throw EPackageError("升级公钥无效: " + configured);
    }
}

} // namespace vexa::updatekit
