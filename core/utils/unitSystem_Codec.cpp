// Byte-level forms of the general routines: Base64, UTF-8 files, compression, digests and the
// DES forms, over the crypto platform layer.
#include "core/utils/unitSystem_Codec.h"

#include "core/globals/unitDeploymentKeys.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Des.h"
#include "platform/crypto/Digest.h"
#include "platform/crypto/Lmd.h"
#include "platform/crypto/Zlib.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"

#include <algorithm>

namespace vexa {

namespace {

// ---- Text

std::string Utf8OrEmpty(std::string_view bytes) {
    // Callers cannot tell invalid bytes from an empty text by this result; ReadTextFile takes ""
    // as its cue to try GBK.
    return rtl::IsValidUtf8(bytes) ? std::string(bytes) : std::string();
}

std::string HexUpper(std::string_view bytes, std::string_view separator) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned so that the shift yields 0 to 15: 0xA7 gives digits[10] and
    // digits[7], "A7". A signed char of 0x80 or above would give a negative index.
    for (unsigned char b : bytes) {
        // Nothing has been written only before the first byte, so separators fall between pairs
        // and never at either end.
        if (!out.empty()) {
            out += separator;
        }
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace

std::string OSByteArrayToStream(const TBytes& bytes) {
    // The iterator pair copies by length, so zero bytes inside the array survive.
    return {bytes.begin(), bytes.end()};
}

std::string OSStringToStream(std::string_view text) {
    return std::string(text);
}

std::string OSByteArrayToString(const TBytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

TBytes OSStringToByteArray(std::string_view text) {
    return {text.begin(), text.end()};
}

TBytes OSStreamToByteArray(std::string_view stream) {
    return {stream.begin(), stream.end()};
}

std::string OSStreamToString(std::string_view stream, bool asBase64) {
    return asBase64 ? OSBase64Encode(stream) : std::string(stream);
}

std::string OSBase64Encode(std::string_view text) {
    std::string padded = crypto::Base64Encode(text);
    // For "TQ==" the last other character is at 1, so erasing from 2 leaves "TQ". For an empty
    // string the search returns npos, and npos + 1 wraps to 0, a valid position to erase from.
    padded.erase(padded.find_last_not_of('=') + 1);
    return padded;
}

std::string OSBase64Decode(std::string_view text) {
    return crypto::Base64DecodePrefix(text);
}

void SaveUTF8EncodeFile(std::string_view text, const std::string& fileName) {
    rtl::WriteFileAtomically(fileName,
                             std::string(rtl::Utf8ByteOrderMark) + crypto::Base64EncodeMime(text));
}

std::string LoadUTF8EncodeFile(const std::string& fileName) {
    // The three mark bytes are still in front when the data reaches the decoder, so reading back
    // what SaveUTF8EncodeFile wrote relies on the decoder passing over them.
    return Utf8OrEmpty(crypto::Base64DecodeMime(rtl::ReadFileBytes(fileName)));
}

void SaveUTF8File(std::string_view text, const std::string& fileName, bool withMark) {
    rtl::WriteFileAtomically(fileName, withMark
                                           ? std::string(rtl::Utf8ByteOrderMark) + std::string(text)
                                           : std::string(text));
}

std::string LoadUTF8File(const std::string& fileName) {
    const std::string bytes = rtl::ReadFileBytes(fileName);
    // The minimum keeps substr from throwing on a file shorter than three bytes, which reads as
    // "". This is the counterpart of SaveUTF8File with withMark set.
    return Utf8OrEmpty(std::string_view(bytes).substr(std::min<std::size_t>(bytes.size(), 3)));
}

std::string ReadTextFile(const std::string& fileName) {
    const std::string bytes = rtl::ReadFileBytes(fileName);
    std::string_view rest = bytes;
    if (rest.starts_with("\xFF\xFE") || rest.starts_with("\xFE\xFF")) {
        rest.remove_prefix(2);
    } else if (rest.starts_with("\xEF\xBB")) {
        // Only two bytes of the mark were tested, so rest may be just two long; removing more than
        // it holds would be undefined.
        rest.remove_prefix(std::min<std::size_t>(rest.size(), 3));
    }
    std::string text = Utf8OrEmpty(rest);
    // The view still points into bytes, which must therefore live until this conversion is done.
    return text.empty() ? rtl::GbkToUtf8(rest) : text;
}

void Zip(const std::string* source, std::string* dest, bool compress) {
    if (source == nullptr || dest == nullptr) {
        return;
    }
    *dest += compress ? crypto::ZlibCompress(*source) : crypto::ZlibDecompress(*source);
}

std::string Zip(std::string_view text, bool compress, bool base64) {
    // Both directions need this shortcut to agree: zlib turns empty input into a non-empty stream,
    // and an empty string is no valid stream to inflate.
    if (text.empty()) {
        return {};
    }
    if (compress) {
        std::string zlib = crypto::ZlibCompress(text);
        return base64 ? OSBase64Encode(zlib) : zlib;
    }
    return crypto::ZlibDecompress(base64 ? OSBase64Decode(text) : std::string(text));
}

std::string OSZipString(std::string_view text, bool asBase64) {
    // Raw deflate has no zlib header or checksum, so this output is for OSUnZipString and cannot
    // be given to Zip for inflating.
    std::string deflated = crypto::DeflateRaw(text);
    return asBase64 ? OSBase64Encode(deflated) : deflated;
}

std::string OSUnZipString(std::string_view text, bool fromBase64) {
    return crypto::InflateRaw(fromBase64 ? OSBase64Decode(text) : std::string(text));
}

std::string EncryptWithMD5(std::string_view text) {
    return HexUpper(crypto::HashMD5(text), "");
}

std::string EncryptStreamWithMD5(std::string_view stream) {
    return EncryptWithMD5(stream);
}

std::string EncryptFileWithMD5(const std::string& fileName) {
    return EncryptWithMD5(rtl::ReadFileBytes(fileName));
}

std::string EncryptWithSHA1(std::string_view text) {
    // The 20 digest bytes make 40 digits and 19 colons, 59 characters in all.
    return HexUpper(crypto::HashSHA1(text), ":");
}

std::string DESEncryptStream(std::string_view stream, bool encrypt) {
    return crypto::DESEncryptStream(stream, FileKey(), encrypt);
}

int EncryptFile(const std::string& source, const std::string& dest, bool encrypt) {
    // The source is read and transformed completely before the write begins, which is why both
    // names may be the same file and a failed decryption leaves dest untouched.
    rtl::WriteFileAtomically(dest, DESEncryptStream(rtl::ReadFileBytes(source), encrypt));
    // Failures leave as exceptions, so a caller that tests only the result will not notice them.
    return 0;
}

int DecryptFile(const std::string& source, const std::string& dest) {
    return EncryptFile(source, dest, false);
}

std::string OSDesEncode(std::string_view keyText, std::string_view text) {
    // The key comes first in this function but second in the call; both are string views, so
    // swapping them would still compile.
    return crypto::DESEncryptStringEx(text, KeyFromText(keyText), true);
}

std::string OSDesDecode(std::string_view keyText, std::string_view text) {
    return crypto::DESEncryptStringEx(text, KeyFromText(keyText), false);
}

} // namespace vexa
