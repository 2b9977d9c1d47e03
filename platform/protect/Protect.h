// Per-user protection of secrets that the client must store and read back (remembered
// passwords): the stand-in for the desktop's data-protection service. A secret is sealed with
// AES-256-GCM under a random key that belongs to the user and lives in a 0600 file under
// $XDG_CONFIG_HOME/Vexa/ (created on first use); the purpose text is bound to the seal, so a
// protected value cannot be moved to another setting. Protected text is "VXP1:" followed by
// the Base64 of the 12-byte nonce, the cipher text and the 16-byte tag.
#pragma once

#include "platform/rtl/PlatformError.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace vexa::protect {

// Every failure: a key file that cannot be made or is unsafe (readable by others, not the
// user's, wrong size), and a protected text that is damaged or was sealed under another key or
// purpose.
class EProtectError : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

// The user's key file: protect.key in sys::UserConfigFolder() ($XDG_CONFIG_HOME/Vexa/, or
// ~/.config/Vexa/ when XDG_CONFIG_HOME is not set).
std::string KeyFilePath();

// Seals Plain for Purpose under the user's key (creating the key when the user has none).
// Raises EProtectError when the key cannot be read or made.
std::string ProtectText(std::string_view plain, std::string_view purpose);

// True when Text has the form ProtectText writes.
bool IsProtectedText(std::string_view text);

// Opens a text that ProtectText sealed for the same Purpose. Raises EProtectError when the
// text is damaged, belongs to another purpose or key, or the key cannot be read.
std::string UnprotectText(std::string_view text, std::string_view purpose);

// The plain text of a stored setting that may be protected: text not in the protected form is
// plain text from before protection and is taken as it is; a protected text that cannot be
// opened (another user's or a lost key, damage) reads as empty rather than as garbage.
std::string UnprotectStoredText(std::string_view stored, std::string_view purpose);

} // namespace vexa::protect
