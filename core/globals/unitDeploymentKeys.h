// The deployment's keys and passwords, all in this one unit under one lock. Data written by
// earlier installations is protected under fixed values, so each key has that value as its
// default; an installation may replace them in <root>bin/deployment.ini, section [Keys],
// without a new build.
#pragma once

#include "platform/crypto/Lmd.h"

#include <string>
#include <string_view>

namespace vexa {

// ---- Defaults: the values existing data was written under -----------------------------------

// Passphrase from which the DES stream form derives its key.
inline constexpr std::string_view DefaultFilePassphrase = "PELK_TRVW_JU";
// Key text of the DES string form for encoded log lines and request encoding.
inline constexpr std::string_view DefaultCoreDesKey = "52937318";
// Password of directory zips and backups.
inline constexpr std::string_view DefaultDirZipPassword = "947205";
// Passphrase of form-data and template files.
inline constexpr std::string_view DefaultFormDataPassphrase = "WJX=HarpLakeSoil";
// Passphrase of the legacy password form of user rows.
inline constexpr std::string_view DefaultLegacyPasswordPassphrase = "Tall Geese!";

// The two session passwords with which databases of engines with table encryption were
// written. SQLite files are not encrypted, so they are added to the session and kept.
struct TVexaDBSettings {
    std::string SessionPassword = "KettleRunsBlueFox";
    std::string SecondSessionPassword = "KettleRunsBlueFoxAtSea";
};

// ---- Key derivation -------------------------------------------------------------------------
// Keys were always derived from the 8-bit (GBK) bytes of their texts. Every key of the system
// comes from these two routines, so a key text outside ASCII gives one key on every path.

// The DES key that the key generator derives from Passphrase's GBK bytes.
crypto::TKey64 PassphraseKey(std::string_view passphrase);
// The DES key of the string form: the first eight GBK bytes of KeyText, zero-padded.
crypto::TKey64 KeyFromText(std::string_view keyText);

// ---- The keys in force (safe from any thread) -----------------------------------------------

std::string FilePassphrase();
// The key of the DES stream form, derived from FilePassphrase.
crypto::TKey64 FileKey();
void SetFilePassphrase(std::string_view passphrase);

std::string CoreDesKey();
void SetCoreDesKey(std::string_view keyText);

std::string GetDirZipPassword();
void SetDirZipPassword(std::string_view password);

std::string FormDataPassphrase();
void SetFormDataPassphrase(std::string_view passphrase);

std::string LegacyPasswordPassphrase();
void SetLegacyPasswordPassphrase(std::string_view passphrase);

TVexaDBSettings SessionPasswords();

// Every key back to its default.
void ResetDeploymentKeys();

// Reads <root>bin/deployment.ini and sets every key it names; keys the file does not set keep
// their values. A missing file changes nothing.
void LoadDeploymentKeys(const std::string& rootPath);

} // namespace vexa
