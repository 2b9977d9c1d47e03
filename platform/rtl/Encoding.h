// Conversions between the program's UTF-8 text and the 8-bit code pages that files and peers
// use: GBK (code page 936) for the client's own texts and code page 1251 for the Russian
// messages of the XML library. Backed by glibc iconv.
#pragma once

#include "platform/rtl/PlatformError.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace vexa::rtl {

// The byte-order mark that may open a UTF-8 file.
inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// Raised when iconv knows no conversion between the two character sets.
class EUnsupportedCharset : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

// One iconv conversion between two character sets named as iconv names them.
class TIconv {
public:
    // Raises EUnsupportedCharset when iconv has no such conversion.
    TIconv(const std::string& to, const std::string& from);
    ~TIconv();
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    // Converts as much as it can, appending to out; stops at a sequence it cannot convert
    // (or a truncated one at the end), leaving in and inLeft on it.
    void Run(const char*& in, std::size_t& inLeft, std::string& out);
    // Returns the conversion to its initial shift state after a stop.
    void Reset();

private:
    void* handle_;
};

// Length of the UTF-8 sequence that the lead byte starts; 1 for a stray byte, so that a
// replacement skips exactly one byte of garbage.
std::size_t Utf8SequenceLength(unsigned char lead);

// Appends the UTF-8 form of the code point C (at most U+10FFFF; callers pass valid ones).
void AppendUtf8(std::string& out, char32_t c);

// UTF-8 to GBK; a character GBK cannot hold becomes "?", as the 8-bit conversions of the
// original client do. Invalid UTF-8 bytes become "?" too.
std::string Utf8ToGbk(std::string_view utf8);

// Utf8ToGbk appending to Out, without an intermediate copy of a long text.
void AppendUtf8AsGbk(std::string& out, std::string_view utf8);

// GBK to UTF-8; a byte sequence that is not GBK becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// The exact conversions, for bytes that a peer must receive unchanged: false (out unchanged)
// when a character has no GBK form or the input is not valid in its character set.
bool TryUtf8ToGbk(std::string_view utf8, std::string& gbk);
bool TryGbkToUtf8(std::string_view gbk, std::string& utf8);

// UTF-8 to code page 1251 and back, with the same replacement rules.
std::string Utf8ToCp1251(std::string_view utf8);
std::string Cp1251ToUtf8(std::string_view cp1251);

// The number of bytes the text takes in GBK: the measure of every byte-length limit.
std::size_t GbkLength(std::string_view utf8);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

} // namespace vexa::rtl
