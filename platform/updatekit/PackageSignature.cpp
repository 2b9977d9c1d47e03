/*
 * Writes and checks a small text that ties a package file to its name, size and SHA-256 digest.
 * The text is a header line, one key=value line per field and a closing signature line;
 * SignatureText builds it and ReadSignature takes it apart. The Fields table drives both
 * directions, so writer and parser agree on the keys and on which are required. VerifyPackage
 * checks the signature first, then the file name, and reads the package itself last.
 */
#include "platform/updatekit/PackageSignature.h"

#include "platform/updatekit/PackageError.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace vexa::updatekit {
namespace {

constexpr std::string_view Header = "vexa-package-signature 1\n";
constexpr std::string_view SignatureKey = "signature=";
constexpr char HexDigits[] = "0123456789abcdef";
constexpr char EscapeDigits[] = "0123456789ABCDEF";

// The descriptor's fields in the order they are written; a field that is empty and optional
// is left out.
struct TField {
    std::string_view Key;
    std::string TPackageDescriptor::*Text; // null for the length
    bool Required;
};
// ParseFields refuses a key that is not listed here, so a text with a new field cannot be read by
// a program built with the shorter table.
const TField Fields[] = {
    {"file", &TPackageDescriptor::File, true},
    {"size", nullptr, true},
    {"sha256", &TPackageDescriptor::Sha256, true},
    {"package", &TPackageDescriptor::Package, false},
    {"version", &TPackageDescriptor::Version, false},
    {"folder", &TPackageDescriptor::Folder, false},
    {"mode", &TPackageDescriptor::Mode, false},
    {"sql", &TPackageDescriptor::Sql, false},
    {"command", &TPackageDescriptor::Commands, false},
};

[[noreturn]] void Malformed() {
    throw EPackageError("签名文件格式无效");
}

// Escaping line breaks keeps a value on its line, and escaping '%' keeps the text reversible: a
// newline becomes "%0A", "5%" becomes "5%25". Bytes from 0x80 up, and so UTF-8 text, pass as they
// are.
std::string Escaped(std::string_view value) {
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '%') {
            out += '%';
            out += EscapeDigits[byte >> 4];
            out += EscapeDigits[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte < 0x20 || byte == 0x7f)
            Malformed();
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        // Both digits must be there: in "%0A" at i = 0, 2 < 3 holds and 0 * 16 + 10 gives a
        // newline, while "%4" fails the test and is malformed.
        const int high = i + 2 < value.size() ? HexValue(value[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(value[i + 2]) : -1;
        if (low < 0)
            Malformed();
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Lower case is required because VerifyPackage compares this text with the output of HexText
// character by character.
bool IsDigestText(std::string_view text) {
    return text.size() == 64 && text.find_first_not_of(HexDigits) == std::string_view::npos;
}

std::string HexText(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += HexDigits[bytes[i] >> 4];
        text += HexDigits[bytes[i] & 15];
    }
    return text;
}

// Reads the "key=value" lines of the signed part into the descriptor; every key at most once
// and known.
TPackageDescriptor ParseFields(std::string_view body) {
    TPackageDescriptor descriptor;
    std::vector<std::string_view> seen;
    while (!body.empty()) {
        // ReadSignature keeps the line break at the end of the signed part, so each line here has
        // one and end is not npos.
        const std::size_t end = body.find('\n');
        const std::string_view line = body.substr(0, end);
        body.remove_prefix(end + 1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            Malformed();
        const std::string_view key = line.substr(0, equals);
        const std::string value = Unescaped(line.substr(equals + 1));
        const TField* field = nullptr;
        for (const auto& candidate : Fields)
            if (candidate.Key == key)
                field = &candidate;
        if (field == nullptr || std::find(seen.begin(), seen.end(), key) != seen.end())
            Malformed();
        seen.push_back(key);
        if (field->Text != nullptr) {
            descriptor.*(field->Text) = value;
            continue;
        }
        // The number must fill the whole value: "12x" leaves parsed.ptr at the x, and a number too
        // large for Size sets parsed.ec.
        const char* last = value.data() + value.size();
        const auto parsed = std::from_chars(value.data(), last, descriptor.Size);
        if (value.empty() || parsed.ec != std::errc() || parsed.ptr != last)
            Malformed();
    }
    for (const auto& field : Fields)
        if (field.Required && std::find(seen.begin(), seen.end(), field.Key) == seen.end())
            Malformed();
    // A required line may be present yet empty, which the loop above does not catch.
    if (descriptor.File.empty() || !IsDigestText(descriptor.Sha256))
        Malformed();
    return descriptor;
}

} // namespace

std::string SignatureFileName(std::string_view packageFileName) {
    return std::string(packageFileName) + ".sig";
}

std::string SignatureText(const TPackageDescriptor& descriptor, const TEd25519SecretKey& secret) {
    std::string text(Header);
    for (const auto& field : Fields) {
        const std::string value =
            field.Text != nullptr ? descriptor.*(field.Text) : std::to_string(descriptor.Size);
        if (field.Required || !value.empty())
            text += std::string(field.Key) + "=" + Escaped(value) + "\n";
    }
    // The signature covers the text up to and including the last field's line break, the same
    // bytes ReadSignature cuts out as signedPart.
    return text + std::string(SignatureKey) + KeyText(Sign(secret, text)) + "\n";
}

TPackageDescriptor ReadSignature(std::string_view text, const TEd25519PublicKey& key) {
    if (!text.starts_with(Header))
        Malformed();
    const std::size_t signatureLine = text.find(std::string("\n") + std::string(SignatureKey));
    if (signatureLine == std::string_view::npos)
        Malformed();
    // With the line break at 200, the signed part is 201 bytes long and the signature starts at
    // 211, after the 10 characters of the key.
    const std::string_view signedPart = text.substr(0, signatureLine + 1);
    std::string_view signatureText = text.substr(signedPart.size() + SignatureKey.size());
    // A single closing line break is optional, but nothing may follow the signature line, as the
    // signature would not cover it.
    if (signatureText.ends_with('\n'))
        signatureText.remove_suffix(1);
    if (signatureText.find('\n') != std::string_view::npos)
        Malformed();
    TEd25519Signature signature{};
    try {
        signature = ParseKeyText<64>(signatureText);
    } catch (const EPackageError&) {
        Malformed();
    }
    // The fields are parsed after this check, so their values come from signed bytes.
    if (!Verify(key, signedPart, signature))
        throw EPackageError("签名无效");
    return ParseFields(signedPart.substr(Header.size()));
}

TFileDigest DigestFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EPackageError("无法读取文件 " + path);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    sha256_ctx context;
    sha256_init(&context);
    TFileDigest digest;
    // Read in blocks of 1 MiB, so memory use does not grow with the package.
    std::vector<std::uint8_t> buffer(1 << 20);
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            throw EPackageError("无法读取文件 " + path);
        }
        if (n == 0)
            break;
        sha256_update(&context, static_cast<std::size_t>(n), buffer.data());
        digest.Size += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    std::uint8_t bytes[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof bytes, bytes);
    digest.Sha256 = HexText(bytes, sizeof bytes);
    return digest;
}

TPackageDescriptor VerifyPackage(const std::string& path, std::string_view expectedName,
                                 std::string_view signatureText, const TEd25519PublicKey& key) {
    TPackageDescriptor descriptor = ReadSignature(signatureText, key);
    // The signed name is compared too, so a valid signature of one file does not pass for another.
    if (descriptor.File != expectedName)
        throw EPackageError("签名所属的文件是 " + descriptor.File);
    const TFileDigest digest = DigestFile(path);
    if (digest.Size != descriptor.Size || digest.Sha256 != descriptor.Sha256)
        throw EPackageError("文件内容与签名不符");
    return descriptor;
}

} // namespace vexa::updatekit
