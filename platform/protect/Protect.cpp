// Sealing and opening of stored secrets, and the user's key file.
#include "platform/protect/Protect.h"

#include "platform/system/Paths.h"

#include <nettle/base64.h>
#include <nettle/gcm.h>
#include <nettle/memops.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vexa::protect {

namespace {

constexpr std::string_view Prefix = "VXP1:";
constexpr std::size_t KeySize = 32;
constexpr std::size_t NonceSize = 12;
constexpr std::size_t TagSize = GCM_DIGEST_SIZE;

using TKey = std::array<std::uint8_t, KeySize>;

[[noreturn]] void Fail(const std::string& what) {
    // Adds the system's error text only when errno is set, so callers clear errno before reporting
    // a failure that has no system cause.
    throw EProtectError(what + (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
}

void FillRandom(std::uint8_t* buffer, std::size_t size) {
    while (size > 0) {
        const ssize_t got = getrandom(buffer, size, 0);
        if (got < 0) {
            // A signal interrupted the call before any bytes came; a shorter result than asked for
            // is handled by advancing the buffer and going round again.
            if (errno == EINTR)
                continue;
            Fail("No random numbers for the protection key");
        }
        buffer += got;
        size -= static_cast<std::size_t>(got);
    }
}

std::string ConfigFolder() {
    if (std::getenv("XDG_CONFIG_HOME") == nullptr && std::getenv("HOME") == nullptr)
        throw EProtectError(
            "Neither XDG_CONFIG_HOME nor HOME is set: no place for the protection key");
    const std::string folder = sys::UserConfigFolder();
    // Cuts the trailing slash, so that "/x/Vexa/" becomes "/x/Vexa" and KeyFilePath can append
    // "/protect.key".
    return folder.substr(0, folder.size() - 1);
}

// Makes Folder and its missing parents; the folder of the key itself only for the user.
void MakeFolder(const std::string& folder) {
    // Starts at 1 to skip the root slash: for "/a/b/c" it makes "/a" and "/a/b". Results are
    // ignored, since parents mostly exist already; a parent that could not be made shows up as a
    // failure of the last mkdir.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0700);
    errno = 0;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        Fail("Cannot create the folder " + folder);
}

// Reads the key, refusing a file that other users could read or change.
bool ReadKey(const std::string& path, TKey& key) {
    errno = 0;
    // O_NOFOLLOW refuses a symbolic link in place of the key file, and O_CLOEXEC keeps the
    // descriptor from programs started by this process.
    const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) {
        // A missing file is the one case that returns false, which lets UserKey create a key;
        // other failures raise, so an existing key is not taken for a missing one.
        if (errno == ENOENT)
            return false;
        Fail("Cannot open the protection key " + path);
    }
    struct stat info {};
    // Checks the open descriptor and not the path, so the file examined is the file read. The mask
    // 077 covers group and others: 0600 gives 0 and passes, 0644 gives 044 and is refused.
    const bool safe = fstat(file, &info) == 0 && S_ISREG(info.st_mode) &&
                      info.st_uid == geteuid() && (info.st_mode & 077) == 0;
    const bool whole =
        safe && read(file, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    close(file);
    errno = 0;
    if (!safe)
        Fail("The protection key " + path +
             " must be a file of this user that no one else can access");
    // The read alone would accept a longer file: 40 bytes still fill the 32-byte key, and only the
    // size gives it away.
    if (!whole || info.st_size != static_cast<off_t>(KeySize))
        Fail("The protection key " + path + " is damaged");
    return true;
}

// Writes a new random key to a private temporary file and links it into place, so that a
// reader never sees a half-written key and two processes agree on one key.
void CreateKey(const std::string& path) {
    MakeFolder(path.substr(0, path.rfind('/')));
    // Made beside the key file, because a hard link cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    errno = 0;
    const int file = mkstemp(temporary.data());
    if (file < 0)
        Fail("Cannot create the protection key " + path);
    TKey key;
    FillRandom(key.data(), key.size());
    const bool written = fchmod(file, 0600) == 0 &&
                         write(file, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                         fsync(file) == 0;
    close(file);
    // link, unlike rename, does not replace an existing file. EEXIST means that another process
    // linked its key first; that counts as success and this key is dropped.
    const bool linked = written && (link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    // Saved because unlink may overwrite the errno that Fail reports.
    const int error = errno;
    unlink(temporary.c_str());
    errno = error;
    if (!linked)
        Fail("Cannot write the protection key " + path);
}

TKey UserKey(bool create) {
    const std::string path = KeyFilePath();
    TKey key;
    if (ReadKey(path, key))
        return key;
    if (!create) {
        errno = 0;
        Fail("There is no protection key " + path);
    }
    CreateKey(path);
    // Read back from the file rather than returned by CreateKey, since the key in place may be the
    // one another process made.
    if (!ReadKey(path, key))
        Fail("Cannot read the protection key " + path);
    return key;
}

// Prepares the context for either direction; the callers encrypt or decrypt afterwards. The
// purpose goes in as associated data, which GCM authenticates without storing, so it must be given
// before the text and be the same on opening.
void Seal(const TKey& key, const std::uint8_t* nonce, std::string_view purpose,
          gcm_aes256_ctx& context) {
    gcm_aes256_set_key(&context, key.data());
    gcm_aes256_set_iv(&context, NonceSize, nonce);
    gcm_aes256_update(&context, purpose.size(),
                      reinterpret_cast<const std::uint8_t*>(purpose.data()));
}

} // namespace

std::string KeyFilePath() {
    return ConfigFolder() + "/protect.key";
}

std::string ProtectText(std::string_view plain, std::string_view purpose) {
    const TKey key = UserKey(true);
    // Nonce, cipher text and tag lie in one buffer. "secret" takes 12 + 6 + 16 = 34 bytes, which
    // is 48 Base64 characters, or 53 with the prefix.
    std::vector<std::uint8_t> sealed(NonceSize + plain.size() + TagSize);
    // A new nonce for each text, since GCM loses its protection when a nonce repeats under the
    // same key.
    FillRandom(sealed.data(), NonceSize);
    gcm_aes256_ctx context;
    Seal(key, sealed.data(), purpose, context);
    gcm_aes256_encrypt(&context, plain.size(), sealed.data() + NonceSize,
                       reinterpret_cast<const std::uint8_t*>(plain.data()));
    gcm_aes256_digest(&context, TagSize, sealed.data() + NonceSize + plain.size());
    std::string text(Prefix);
    std::string encoded(BASE64_ENCODE_RAW_LENGTH(sealed.size()), '\0');
    base64_encode_raw(encoded.data(), sealed.size(), sealed.data());
    return text + encoded;
}

bool IsProtectedText(std::string_view text) {
    // Looks at the prefix alone, so "VXP1:!!" passes here and fails only when it is decoded.
    return text.substr(0, Prefix.size()) == Prefix;
}

std::string UnprotectText(std::string_view text, std::string_view purpose) {
    if (!IsProtectedText(text))
        throw EProtectError("The text is not a protected value");
    const std::string_view encoded = text.substr(Prefix.size());
    std::vector<std::uint8_t> sealed(BASE64_DECODE_LENGTH(encoded.size()));
    base64_decode_ctx decoder;
    base64_decode_init(&decoder);
    std::size_t size = sealed.size();
    // size holds the count of decoded bytes from here on. At least 28 are needed, which is an
    // empty text; fewer would make the subtraction below wrap round.
    if (!base64_decode_update(&decoder, &size, sealed.data(), encoded.size(), encoded.data()) ||
        !base64_decode_final(&decoder) || size < NonceSize + TagSize)
        throw EProtectError("The protected value is damaged");
    const std::size_t plainSize = size - NonceSize - TagSize;
    // No key is created here: a new one could not open a text sealed earlier.
    const TKey key = UserKey(false);
    gcm_aes256_ctx context;
    Seal(key, sealed.data(), purpose, context);
    std::string plain(plainSize, '\0');
    gcm_aes256_decrypt(&context, plainSize, reinterpret_cast<std::uint8_t*>(plain.data()),
                       sealed.data() + NonceSize);
    std::array<std::uint8_t, TagSize> tag;
    gcm_aes256_digest(&context, TagSize, tag.data());
    // The text is already decrypted at this point but leaves the function only if the tag matches.
    // memeql_sec takes the same time wherever the bytes differ.
    if (!memeql_sec(tag.data(), sealed.data() + NonceSize + plainSize, TagSize))
        throw EProtectError(
            "The protected value was altered or belongs to another user or setting");
    return plain;
}

std::string UnprotectStoredText(std::string_view stored, std::string_view purpose) {
    if (!IsProtectedText(stored))
        return std::string(stored);
    try {
        return UnprotectText(stored, purpose);
    } catch (const EProtectError&) {
        // A caller cannot tell this from a secret that was sealed empty.
        return {};
    }
}

} // namespace vexa::protect
