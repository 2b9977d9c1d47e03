// The public key that update packages must be signed with. It is built in; an installation
// may replace it with "UpdatePublicKey" in section [Keys] of <root>bin/deployment.ini, where
// the client's other deployment keys live too.
#pragma once

#include "platform/updatekit/Ed25519.h"

#include <string>
#include <string_view>

namespace vexa::updatekit {

// The built-in key, as Base64 text.
extern const std::string_view BuiltInUpdatePublicKey;

// The key of the installation whose root directory (with its trailing "/") is given. Raises
// EPackageError when deployment.ini names a key that is not one: no package is then trusted,
// rather than falling back to a key the installation replaced on purpose.
TEd25519PublicKey LoadUpdatePublicKey(const std::string& rootDir);

} // namespace vexa::updatekit
