// Byte-level forms that the system stores, sends or compares: conversions between streams,
// byte arrays and strings, unpadded Base64, the UTF-8 file form and plain UTF-8 text files, zlib
// and raw-deflate string forms, MD5 and SHA-1 text, and the DES stream and string forms.
//
// Streams are byte buffers held in std::string; byte arrays are TBytes. Base64, compression,
// digests and the DES forms work on the bytes they are given: a caller whose peer expects the
// GBK bytes of a text converts the text before calling. File routines raise rtl::EInOutError
// when a file cannot be read or written.
#pragma once

#include "core/globals/unitDeploymentKeys.h" // the keys in force

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// A byte array.
using TBytes = std::vector<std::uint8_t>;

// ---- Streams, byte arrays and strings -------------------------------------------------------

// A new stream holding a copy of the bytes.
std::string OSByteArrayToStream(const TBytes& bytes);
// A new stream over the text's bytes.
std::string OSStringToStream(std::string_view text);
// The bytes as an 8-bit string.
std::string OSByteArrayToString(const TBytes& bytes);
// The text's bytes as a byte array.
TBytes OSStringToByteArray(std::string_view text);
// The whole stream as a byte array.
TBytes OSStreamToByteArray(std::string_view stream);
// The whole stream as a string; in unpadded Base64 when asBase64 is set.
std::string OSStreamToString(std::string_view stream, bool asBase64);

// ---- Base64 ---------------------------------------------------------------------------------

// Unpadded Base64 of the text's bytes: no "=" and no line breaks; "" for "".
std::string OSBase64Encode(std::string_view text);
// The bytes of unpadded or padded Base64 text. The first character outside the alphabet ends
// the decoding and leftover bits are dropped, so bad input shortens the result, never throws.
std::string OSBase64Decode(std::string_view text);

// ---- UTF-8 files ----------------------------------------------------------------------------

// Writes the text in the UTF-8 file form: EF BB BF, then MIME Base64 of its UTF-8 bytes.
void SaveUTF8EncodeFile(std::string_view text, const std::string& fileName);
// The text of a file in the UTF-8 file form; "" when its bytes are not UTF-8. Throws when the
// file cannot be read or its Base64 is malformed.
std::string LoadUTF8EncodeFile(const std::string& fileName);
// Writes the text's UTF-8 bytes, preceded by EF BB BF when withMark is set.
void SaveUTF8File(std::string_view text, const std::string& fileName, bool withMark);
// The file's text after its first three bytes, whatever they are; "" when not valid UTF-8.
std::string LoadUTF8File(const std::string& fileName);
// The file's text after a byte-order mark, if any; bytes that are not UTF-8 are read as GBK.
std::string ReadTextFile(const std::string& fileName);

// ---- Compression ----------------------------------------------------------------------------

// Compress set: appends the whole of *source to *dest as a zlib stream. Compress clear: appends
// what the zlib stream *source inflates to. Nothing happens when either is missing.
void Zip(const std::string* source, std::string* dest, bool compress);
// Compress set: the zlib form of the text (unpadded Base64 when base64 is set). Compress clear:
// the text (first decoded from unpadded Base64 when base64 is set) inflated. "" for "".
std::string Zip(std::string_view text, bool compress, bool base64);
// The text's bytes as raw deflate data; unpadded Base64 when asBase64 is set.
std::string OSZipString(std::string_view text, bool asBase64);
// What raw deflate data (first decoded from unpadded Base64 when fromBase64 is set) inflates to.
std::string OSUnZipString(std::string_view text, bool fromBase64);

// ---- Digests --------------------------------------------------------------------------------

// MD5 of the text's bytes as 32 upper-case hexadecimal digits.
std::string EncryptWithMD5(std::string_view text);
// MD5 text of the stream's bytes.
std::string EncryptStreamWithMD5(std::string_view stream);
// MD5 text of the whole file.
std::string EncryptFileWithMD5(const std::string& fileName);
// SHA-1 of the text's bytes as 20 upper-case hexadecimal pairs joined by ":".
std::string EncryptWithSHA1(std::string_view text);

// ---- DES ------------------------------------------------------------------------------------

// A new stream with the stream in the DES stream form under the file passphrase's key
// (encrypt), or decrypted from it. Decrypting throws crypto::ECipherException ("Invalid file
// format") for fewer than 8 bytes or a final block that claims more than 7 data bytes.
std::string DESEncryptStream(std::string_view stream, bool encrypt);
// Passes the file Source through DESEncryptStream into Dest (which may be Source); the previous
// Dest stays intact when anything fails. Returns 0 on completion.
int EncryptFile(const std::string& source, const std::string& dest, bool encrypt);
// EncryptFile with encrypt clear.
int DecryptFile(const std::string& source, const std::string& dest);
// The DES string form of the text under the key made from the first 8 bytes of keyText.
std::string OSDesEncode(std::string_view keyText, std::string_view text);
// The text a DES string form decodes to under that key. Throws when the input is not padded
// Base64 without line breaks or does not decrypt to the stream form.
std::string OSDesDecode(std::string_view keyText, std::string_view text);

} // namespace vexa
