// Conversions between the program's UTF-8 text and the 8-bit code pages that files and peers
// use: GBK (code page 936) for the client's own texts and code page 1251 for the Russian
// messages of the XML library. Backed by glibc iconv.
#pragma once

#include <string>
#include <string_view>

namespace vexa::rtl {

// UTF-8 to GBK; a character GBK cannot hold becomes "?", as the 8-bit conversions of the
// original client do. Invalid UTF-8 bytes become "?" too.
std::string Utf8ToGbk(std::string_view utf8);

// GBK to UTF-8; a byte sequence that is not GBK becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 to code page 1251 and back, with the same replacement rules.
std::string Utf8ToCp1251(std::string_view utf8);
std::string Cp1251ToUtf8(std::string_view cp1251);

// The number of bytes the text takes in GBK: the measure of every byte-length limit.
std::size_t GbkLength(std::string_view utf8);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

} // namespace vexa::rtl
