/*
 * Converts text between UTF-8 and the GBK and 1251 code pages through iconv, with some UTF-8
 * helpers that work on bytes directly. The replacing conversions go through AppendReplacing, which
 * alternates TIconv::Run with skipping a bad sequence, while the exact ones go through
 * ConvertExactly and give up at the first stop. Converters are thread_local: an iconv descriptor
 * carries conversion state, so threads must not share one, and opening it once per thread spares a
 * new iconv_open on every call.
 */
#include "platform/rtl/Encoding.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace vexa::rtl {
// Looks at the high bits of the lead byte alone: 0xE4 is 1110 0100, so the length is 3. Callers
// check the continuation bytes themselves.
std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

TIconv::TIconv(const std::string& to, const std::string& from)
    : handle_(iconv_open(to.c_str(), from.c_str())) {
    // iconv_open reports failure as -1, not null. Throwing here means the destructor does not run,
    // so iconv_close never sees that value.
    if (handle_ == reinterpret_cast<iconv_t>(-1))
        throw EUnsupportedCharset("iconv cannot convert from " + from + " to " + to);
}

TIconv::~TIconv() {
    iconv_close(handle_);
}

// Each pass refills the same 8192-byte buffer. iconv moves in and inLeft forward itself, so after
// E2BIG the next pass continues where the last one ended.
void TIconv::Run(const char*& in, std::size_t& inLeft, std::string& out) {
    char buffer[8192];
    for (;;) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t rc = iconv(handle_, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
        // Appended before the result is looked at, because a call that stops with an error may
        // already have converted the bytes ahead of the bad sequence.
        out.append(buffer, outPtr - buffer);
        if (rc != static_cast<std::size_t>(-1) || errno != E2BIG)
            return;
    }
}

void TIconv::Reset() {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Converts the whole input, appending to out; on a sequence that cannot be converted, appends
// the replacement and skips as many input bytes as skipLength says.
template <typename SkipLength>
void AppendReplacing(TIconv& converter, std::string_view input, std::string_view replacement,
                     SkipLength skipLength, std::string& out) {
    const char* in = input.data();
    std::size_t inLeft = input.size();
    // Every round that does not finish skips at least one byte, since both skip rules return 1 or
    // more; that is what ends the loop.
    while (inLeft > 0) {
        converter.Run(in, inLeft, out);
        if (inLeft == 0)
            break;
        // EILSEQ or EINVAL (truncated sequence at the end): replace and move on.
        std::size_t skip = std::min(skipLength(static_cast<unsigned char>(*in)), inLeft);
        // One replacement stands for the whole skipped sequence: the four bytes of U+1F600, which
        // GBK lacks, become a single "?".
        out.append(replacement);
        in += skip;
        inLeft -= skip;
        converter.Reset();
    }
}

std::string ToUtf8(TIconv& converter, std::string_view bytes, bool doubleByte) {
    std::string out;
    out.reserve(bytes.size() * 2);
    AppendReplacing(
        converter, bytes, "\xEF\xBF\xBD",
        [doubleByte](unsigned char lead) {
            // A GBK lead byte, 0x81 to 0xFE, is skipped together with its trail byte; 0x80, 0xFF
            // and single-byte code pages skip one. The caller limits the skip to what is left,
            // which covers a lead byte at the very end.
            return doubleByte && lead >= 0x81 && lead != 0xFF ? std::size_t{2} : std::size_t{1};
        },
        out);
    return out;
}

// An 8-bit code page never needs more bytes than the UTF-8 text it comes from.
std::string FromUtf8(TIconv& converter, std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    AppendReplacing(converter, utf8, "?", Utf8SequenceLength, out);
    return out;
}

TIconv& Utf8ToGbkConverter() {
    thread_local TIconv converter("GBK", "UTF-8");
    return converter;
}

// Converts the whole input, or nothing when any sequence cannot be converted.
bool ConvertExactly(TIconv& converter, std::string_view input, std::string& output) {
    std::string out;
    const char* in = input.data();
    std::size_t inLeft = input.size();
    converter.Run(in, inLeft, out);
    // Reset before the test, so that a failed conversion leaves the thread's converter ready for
    // its next call.
    converter.Reset();
    if (inLeft != 0)
        return false;
    // Assigned only on success, which keeps the caller's string unchanged on failure.
    output = std::move(out);
    return true;
}

} // namespace

bool TryUtf8ToGbk(std::string_view utf8, std::string& gbk) {
    thread_local TIconv converter("GBK", "UTF-8");
    return ConvertExactly(converter, utf8, gbk);
}

bool TryGbkToUtf8(std::string_view gbk, std::string& utf8) {
    thread_local TIconv converter("UTF-8", "GBK");
    return ConvertExactly(converter, gbk, utf8);
}

std::string Utf8ToGbk(std::string_view utf8) {
    return FromUtf8(Utf8ToGbkConverter(), utf8);
}

// Splits the code point into groups of six bits from the low end, each behind a 10 prefix, with
// the rest in the lead byte: U+4E2D becomes E4 B8 AD. The value is not checked here.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf8AsGbk(std::string& out, std::string_view utf8) {
    // Reserving may move out's buffer, so utf8 must not be a view into out.
    out.reserve(out.size() + utf8.size());
    AppendReplacing(Utf8ToGbkConverter(), utf8, "?", Utf8SequenceLength, out);
}

std::string GbkToUtf8(std::string_view gbk) {
    thread_local TIconv converter("UTF-8", "GBK");
    return ToUtf8(converter, gbk, true);
}

std::string Utf8ToCp1251(std::string_view utf8) {
    thread_local TIconv converter("CP1251", "UTF-8");
    return FromUtf8(converter, utf8);
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
    thread_local TIconv converter("UTF-8", "CP1251");
    return ToUtf8(converter, cp1251, false);
}

// Performs the full conversion to count its bytes, so a character without a GBK form counts as the
// one byte of its "?".
std::size_t GbkLength(std::string_view utf8) {
    return Utf8ToGbk(utf8).size();
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = Utf8SequenceLength(lead);
        // Utf8SequenceLength returns 1 both for ASCII and for a stray byte; the high bit tells
        // them apart.
        if (length == 1 && lead >= 0x80)
            return false;
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

} // namespace vexa::rtl
