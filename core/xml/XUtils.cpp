// Building blocks of the system's own XML library.
#include "core/xml/XUtils.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace vexa {

std::string EXmlError::Cp1251Message() const {
    return rtl::Utf8ToCp1251(Message());
}

std::string EncodeHtmlString(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {

// The character that a predefined entity at the start of s stands for, with the entity's length.
// Chosen by the byte after the "&", so that each entity is compared once, inline.
bool MatchPredefinedEntity(std::string_view s, char& c, std::size_t& length) {
    auto is = [&](std::string_view entity, char decoded) {
        if (!s.starts_with(entity))
            return false;
        c = decoded;
        length = entity.size();
        return true;
    };
    switch (s.size() > 1 ? s[1] : '\0') {
    case 'a':
        return is("&amp;", '&') || is("&apos;", '\'');
    case 'l':
        return is("&lt;", '<');
    case 'g':
        return is("&gt;", '>');
    case 'q':
        return is("&quot;", '"');
    default:
        return false;
    }
}

// A character XML allows in a document.
bool IsXmlChar(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Parses a character reference "&#N;" or "&#xH;" at the start of s.
bool MatchCharacterReference(std::string_view s, uint32_t& cp, std::size_t& length) {
    if (!s.starts_with("&#"))
        return false;
    std::size_t semicolon = s.find(';');
    if (semicolon == std::string_view::npos || semicolon > 12)
        return false;
    std::string_view digits = s.substr(2, semicolon - 2);
    int base = 10;
    if (!digits.empty() && digits[0] == 'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, base);
    if (ec != std::errc() || end != digits.data() + digits.size() || !IsXmlChar(cp))
        return false;
    length = semicolon + 1;
    return true;
}

// Decodes references in one left-to-right pass, so that a decoded "&" never starts another.
// The decoded bytes are written over data from its start: a reference is never shorter than
// what it decodes to. Returns the decoded length.
std::size_t DecodeReferencesInPlace(char* data, std::size_t size, bool characterReferences) {
    // Values are short and their references close: the first bytes of a run are walked inline,
    // and only a longer run is searched and moved by the C library.
    constexpr std::size_t near = 16;
    auto nextAmpersand = [&](std::size_t from) {
        const void* at = std::memchr(data + from, '&', size - from);
        return at == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(at) - data);
    };
    std::size_t out = 0;
    while (out < size && out < near && data[out] != '&')
        ++out;
    if (out == near)
        out = nextAmpersand(out);
    // Each turn takes the reference (or the lone "&") at i, then the run up to the next "&".
    for (std::size_t i = out; i < size;) {
        std::string_view rest(data + i, size - i);
        char c;
        uint32_t cp;
        std::size_t length;
        if (MatchPredefinedEntity(rest, c, length)) {
            data[out++] = c;
            i += length;
        } else if (characterReferences && MatchCharacterReference(rest, cp, length)) {
            std::string utf8;
            rtl::AppendUtf8(utf8, cp);
            std::memcpy(data + out, utf8.data(), utf8.size());
            out += utf8.size();
            i += length;
        } else {
            data[out++] = data[i++];
        }
        for (const std::size_t stop = std::min(size, i + near); i < stop && data[i] != '&'; ++i)
            data[out++] = data[i];
        if (i < size && data[i] != '&') {
            const std::size_t run = nextAmpersand(i) - i;
            std::memmove(data + out, data + i, run);
            out += run;
            i += run;
        }
    }
    return out;
}

std::string DecodeReferences(std::string_view s, bool characterReferences) {
    std::string out(s);
    out.resize(DecodeReferencesInPlace(out.data(), out.size(), characterReferences));
    return out;
}

// Character-set names that stand for UTF-8, or for GBK and its subset and superset. The name
// comes from the document: it is compared in ASCII only, so neither the locale nor bytes
// from 0x80 up can make another name match.
bool IsCharset(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [name](std::string_view n) { return rtl::SameText(name, n); });
}

bool IsUtf8Charset(std::string_view name) {
    return IsCharset(name, {"UTF-8", "UTF8"});
}

// A conversion between the program's UTF-8 and a document's declared character set.
rtl::TIconv OpenConversion(const std::string& to, const std::string& from) {
    try {
        return rtl::TIconv(to, from);
    } catch (const rtl::EUnsupportedCharset&) {
        throw EXmlError("XML: неподдерживаемая кодировка \"" + (to == "UTF-8" ? from : to) + "\"");
    }
}

bool IsGbkCharset(std::string_view charset) {
    return IsCharset(charset, {"GB2312", "CP936", "GBK"});
}

std::string CharsetName(std::string_view charset) {
    return IsGbkCharset(charset) ? "GBK" : std::string(charset);
}

// GBK through tables filled from iconv's own answers one character at a time, so that the bytes
// are exactly iconv's while a document costs a table look-up per character instead of a
// conversion call. Entries are atomic because documents load and save on several threads.
class TGbkTables {
public:
    static TGbkTables& Instance() {
        static TGbkTables tables;
        return tables;
    }

    // The character of the single byte b (>= 0x80), or Lead / Invalid.
    uint32_t SingleByte(unsigned char b) {
        uint32_t v = single_[b - 0x80].load(std::memory_order_relaxed);
        if (v == Unknown)
            v = FillSingle(b);
        return v;
    }
    // The character of the byte pair, or Invalid; Complex when the pair is not one character.
    uint32_t Pair(unsigned char lead, unsigned char trail) {
        std::size_t index = (static_cast<std::size_t>(lead) << 8) | trail;
        uint32_t v = pairs_[index].load(std::memory_order_relaxed);
        if (v == Unknown)
            v = FillPair(lead, trail);
        return v;
    }
    // The GBK code of cp (one byte below 0x100, else two), or Invalid.
    uint32_t Code(uint32_t cp) {
        if (cp > 0xFFFF)
            return Invalid; // GBK holds the basic plane only
        uint32_t v = codes_[cp].load(std::memory_order_relaxed);
        if (v == Unknown)
            v = FillCode(cp);
        return v;
    }

    static constexpr uint32_t Unknown = 0;
    static constexpr uint32_t Lead = 1;
    static constexpr uint32_t Invalid = 2;
    static constexpr uint32_t Complex = 3;

private:
    TGbkTables() : toUtf8_("UTF-8", "GBK"), fromUtf8_("GBK", "UTF-8") {}

    // What iconv makes of bytes: one character, or nothing.
    std::optional<uint32_t> OneCharacter(std::string_view bytes) {
        std::string out;
        const char* in = bytes.data();
        std::size_t left = bytes.size();
        toUtf8_.Reset();
        toUtf8_.Run(in, left, out);
        toUtf8_.Reset();
        uint32_t cp;
        if (left != 0 || out.empty() || DecodeUtf8Char(out, cp) != out.size())
            return std::nullopt;
        return cp;
    }

    uint32_t FillSingle(unsigned char b) {
        uint32_t v = Invalid;
        {
            std::lock_guard lock(mutex_);
            const char byte = static_cast<char>(b);
            if (std::optional<uint32_t> cp = OneCharacter(std::string_view(&byte, 1)))
                v = *cp;
        }
        // A byte that is no character on its own leads a pair when some second byte completes it.
        for (unsigned trail = 0x40; v == Invalid && trail <= 0xFE; ++trail)
            if (Pair(b, static_cast<unsigned char>(trail)) > Complex)
                v = Lead;
        single_[b - 0x80].store(v, std::memory_order_relaxed);
        return v;
    }

    uint32_t FillPair(unsigned char lead, unsigned char trail) {
        std::lock_guard lock(mutex_);
        const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        uint32_t v = Invalid;
        std::string out;
        const char* in = bytes;
        std::size_t left = 2;
        toUtf8_.Reset();
        toUtf8_.Run(in, left, out);
        toUtf8_.Reset();
        if (left == 0) {
            uint32_t cp;
            v = !out.empty() && DecodeUtf8Char(out, cp) == out.size() && cp > Complex ? cp
                                                                                      : Complex;
        }
        pairs_[(static_cast<std::size_t>(lead) << 8) | trail].store(v, std::memory_order_relaxed);
        return v;
    }

    uint32_t FillCode(uint32_t cp) {
        std::lock_guard lock(mutex_);
        std::string utf8;
        rtl::AppendUtf8(utf8, cp);
        std::string out;
        const char* in = utf8.data();
        std::size_t left = utf8.size();
        fromUtf8_.Reset();
        fromUtf8_.Run(in, left, out);
        fromUtf8_.Reset();
        uint32_t v = Invalid;
        if (left == 0 && out.size() == 1 && static_cast<unsigned char>(out[0]) > Complex)
            v = static_cast<unsigned char>(out[0]);
        else if (left == 0 && out.size() == 2)
            v = (static_cast<uint32_t>(static_cast<unsigned char>(out[0])) << 8) |
                static_cast<unsigned char>(out[1]);
        codes_[cp].store(v, std::memory_order_relaxed);
        return v;
    }

    std::mutex mutex_;
    rtl::TIconv toUtf8_;
    rtl::TIconv fromUtf8_;
    std::array<std::atomic<uint32_t>, 0x80> single_{};
    std::array<std::atomic<uint32_t>, 0x10000> pairs_{};
    std::array<std::atomic<uint32_t>, 0x10000> codes_{};
};

// GBK bytes as UTF-8 through the tables; nothing when a pair is not one character, which the
// caller then leaves to iconv whole. Raises for bytes that are not GBK.
std::optional<std::string> GbkToUtf8Fast(std::string_view bytes, std::string_view charset) {
    TGbkTables& tables = TGbkTables::Instance();
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    auto fail = [&]() -> std::optional<std::string> {
        throw EXmlError("XML: текст не соответствует кодировке \"" + std::string(charset) + "\"");
    };
    while (p < end) {
        const unsigned char* run = p;
        while (p < end && *p < 0x80)
            ++p;
        out.append(reinterpret_cast<const char*>(run), p - run);
        if (p == end)
            break;
        uint32_t v = tables.SingleByte(*p);
        if (v == TGbkTables::Lead) {
            if (p + 1 == end)
                return fail();
            v = tables.Pair(p[0], p[1]);
            if (v == TGbkTables::Complex)
                return std::nullopt;
            if (v == TGbkTables::Invalid)
                return fail();
            p += 2;
        } else if (v == TGbkTables::Invalid) {
            return fail();
        } else {
            ++p;
        }
        rtl::AppendUtf8(out, v);
    }
    return out;
}

} // namespace

std::string DecodeHtmlString(std::string_view s) {
    return DecodeReferences(s, false);
}

std::string DecodeXmlCharacters(std::string_view s) {
    return DecodeReferences(s, true);
}

std::size_t DecodeXmlCharactersInPlace(char* data, std::size_t size) {
    return DecodeReferencesInPlace(data, size, true);
}

namespace {

#ifdef __SSE2__
// 64 bytes of text in vector registers, sixteen bytes to a register.
struct TSse2Block {
    explicit TSse2Block(const unsigned char* p) {
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    }
    bool Ascii() const {
        const __m128i any = _mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]));
        return _mm_movemask_epi8(any) == 0;
    }
    // Bit 7 - shift of byte i as bit i: a shift of the 16-bit lanes brings it to the top of
    // each byte, where movemask takes it.
    uint64_t Bit(int shift) const {
        uint64_t out = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i moved = _mm_sll_epi16(v[k], _mm_cvtsi32_si128(shift));
            out |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(moved)))
                   << (16 * k);
        }
        return out;
    }
    __m128i v[4];
};

// The same 64 bytes, 32 to a register, where the processor has AVX2.
struct TAvx2Block {
    [[gnu::target("avx2")]] explicit TAvx2Block(const unsigned char* p) {
        for (int k = 0; k < 2; ++k)
            v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    }
    [[gnu::target("avx2")]] bool Ascii() const {
        return _mm256_movemask_epi8(_mm256_or_si256(v[0], v[1])) == 0;
    }
    [[gnu::target("avx2")]] uint64_t Bit(int shift) const {
        uint64_t out = 0;
        for (int k = 0; k < 2; ++k) {
            const __m256i moved = _mm256_sll_epi16(v[k], _mm_cvtsi32_si128(shift));
            out |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(moved)))
                   << (32 * k);
        }
        return out;
    }
    __m256i v[2];
};

// Checks whole blocks of 64 bytes at once and advances p past them. Bit i of each mask stands
// for byte i of a block: the text is UTF-8 where the continuation bytes are exactly the bytes
// that the lead bytes before them announce, and no byte is one no sequence starts with.
// Stops at the first block that fails, left to the byte-wise check to judge; on return p is
// at the start of a sequence. Inlined into each processor's own function below.
template <class Block>
[[gnu::always_inline]] inline void SkipUtf8BlocksWith(const unsigned char*& p,
                                                      const unsigned char* end) {
    uint64_t pending = 0; // continuation bytes announced into the next block
    for (; end - p >= 64; p += 64) {
        const Block block(p);
        if (block.Ascii()) {
            if (pending != 0)
                break;
            continue;
        }
        const uint64_t b7 = block.Bit(0), b6 = block.Bit(1), b5 = block.Bit(2), b4 = block.Bit(3);
        const uint64_t continuation = b7 & ~b6;        // 10xxxxxx
        const uint64_t leads = b7 & b6;                // 11xxxxxx
        const uint64_t longer = leads & b5;            // 111xxxxx: two or more to follow
        const uint64_t longest = longer & b4;          // 1111xxxx: three to follow
        const uint64_t wrong = longest & block.Bit(4); // 11111xxx starts nothing
        const uint64_t announced = pending | (leads << 1) | (longer << 2) | (longest << 3);
        if (wrong != 0 || announced != continuation)
            break;
        pending = (leads >> 63) | (longer >> 62) | (longest >> 61);
    }
    // A sequence that runs on past the blocks checked is judged from its lead byte.
    if (pending != 0)
        do
            --p;
        while ((*p & 0xC0) == 0x80);
}

void SkipUtf8BlocksSse2(const unsigned char*& p, const unsigned char* end) {
    SkipUtf8BlocksWith<TSse2Block>(p, end);
}

[[gnu::target("avx2")]] void SkipUtf8BlocksAvx2(const unsigned char*& p, const unsigned char* end) {
    SkipUtf8BlocksWith<TAvx2Block>(p, end);
}

void SkipUtf8Blocks(const unsigned char*& p, const unsigned char* end) {
    static const bool avx2 = [] {
        __builtin_cpu_init(); // may run before the C library asked the processor
        return __builtin_cpu_supports("avx2") != 0;
    }();
    (avx2 ? SkipUtf8BlocksAvx2 : SkipUtf8BlocksSse2)(p, end);
}
#endif

} // namespace

bool IsUtf8Text(std::string_view bytes) {
    // The same sequences as DecodeUtf8Char accepts: a lead byte and as many continuation bytes
    // as it announces.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
#ifdef __SSE2__
    SkipUtf8Blocks(p, end);
#endif
    auto continued = [&](std::size_t count) {
        if (static_cast<std::size_t>(end - p) <= count)
            return false;
        for (std::size_t k = 1; k <= count; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return false;
        p += count + 1;
        return true;
    };
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80)
            ++p;
        else if ((lead & 0xF0) == 0xE0   ? !continued(2)
                 : (lead & 0xE0) == 0xC0 ? !continued(1)
                 : (lead & 0xF8) == 0xF0 ? !continued(3)
                                         : true)
            return false;
    }
    return true;
}

std::size_t DecodeUtf8Char(std::string_view s, uint32_t& cp) {
    auto b = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[i])); };
    std::size_t n = rtl::Utf8SequenceLength(static_cast<unsigned char>(s[0]));
    if (n == 1) {
        cp = b(0);
        return cp < 0x80 ? 1 : 0;
    }
    if (n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((b(k) & 0xC0) != 0x80)
            return 0;
    static constexpr uint32_t leadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    cp = b(0) & leadMask[n];
    for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (b(k) & 0x3F);
    return n;
}

bool AppendGbkChar(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
        return true;
    }
    uint32_t code = TGbkTables::Instance().Code(cp);
    if (code == TGbkTables::Invalid)
        return false;
    if (code > 0xFF)
        out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
    return true;
}

std::string XmlBytesToUtf8(std::string_view bytes, std::string_view charset) {
    if (IsUtf8Charset(charset)) {
        if (!IsUtf8Text(bytes))
            throw EXmlError("XML: текст не соответствует кодировке \"" + std::string(charset) +
                            "\"");
        return std::string(bytes);
    }
    if (IsGbkCharset(charset))
        if (std::optional<std::string> text = GbkToUtf8Fast(bytes, charset))
            return std::move(*text);
    rtl::TIconv converter = OpenConversion("UTF-8", CharsetName(charset));
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    const char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    converter.Run(in, inLeft, out);
    if (inLeft != 0)
        throw EXmlError("XML: текст не соответствует кодировке \"" + std::string(charset) + "\"");
    return out;
}

namespace {

// Appends what cannot be written in the target as a character reference; a stray byte stands
// for one replacement character and swallows nothing after it. Returns the bytes used.
std::size_t AppendReference(std::string& out, std::string_view rest) {
    uint32_t cp;
    std::size_t n = DecodeUtf8Char(rest, cp);
    if (n == 0) {
        out += "&#65533;";
        return 1;
    }
    out += "&#" + std::to_string(cp) + ";";
    return n;
}

} // namespace

std::string Utf8ToXmlBytes(std::string_view utf8, std::string_view charset) {
    if (IsUtf8Charset(charset))
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    if (IsGbkCharset(charset)) {
        for (std::size_t i = 0; i < utf8.size();) {
            uint32_t cp;
            std::size_t n = DecodeUtf8Char(utf8.substr(i), cp);
            if (n != 0 && AppendGbkChar(out, cp))
                i += n;
            else
                i += AppendReference(out, utf8.substr(i));
        }
        return out;
    }
    rtl::TIconv converter = OpenConversion(CharsetName(charset), "UTF-8");
    const char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    while (inLeft > 0) {
        converter.Run(in, inLeft, out);
        if (inLeft == 0)
            break;
        std::size_t used = AppendReference(out, std::string_view(in, inLeft));
        in += used;
        inLeft -= used;
    }
    return out;
}

std::string DeclaredXmlEncoding(std::string_view bytes) {
    std::size_t start = 0;
    while (start < bytes.size() && static_cast<unsigned char>(bytes[start]) <= 0x20)
        ++start;
    bytes.remove_prefix(start);
    if (!bytes.starts_with("<?xml") || bytes.size() < 6 ||
        static_cast<unsigned char>(bytes[5]) > 0x20)
        return "";
    std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return "";
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos)
        return "";
    std::size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos)
        return "";
    return std::string(declaration.substr(at + 1, end - at - 1));
}

namespace {

// The byte order of a UTF-16 document, told by its byte-order mark (whose length markSize
// receives) or else by its first characters "<?", as XML readers tell the encodings whose
// declaration is no ASCII; empty for other bytes. Neither start is GBK or UTF-8.
std::string_view Utf16Charset(std::string_view bytes, std::size_t& markSize) {
    using namespace std::string_view_literals;
    markSize = 2;
    if (bytes.starts_with("\xFF\xFE"sv))
        return "UTF-16LE";
    if (bytes.starts_with("\xFE\xFF"sv))
        return "UTF-16BE";
    markSize = 0;
    if (bytes.starts_with("<\0?\0"sv))
        return "UTF-16LE";
    if (bytes.starts_with("\0<\0?"sv))
        return "UTF-16BE";
    return {};
}

} // namespace

std::string DecodeXmlDocument(std::string bytes, std::string_view undeclared) {
    std::size_t markSize;
    if (const std::string_view utf16 = Utf16Charset(bytes, markSize); !utf16.empty())
        return XmlBytesToUtf8(std::string_view(bytes).substr(markSize), utf16);
    std::string charset = "UTF-8";
    if (bytes.starts_with(rtl::Utf8ByteOrderMark))
        bytes.erase(0, rtl::Utf8ByteOrderMark.size());
    else if (charset = DeclaredXmlEncoding(bytes); charset.empty())
        charset = !undeclared.empty() ? std::string(undeclared)
                  : IsUtf8Text(bytes) ? "UTF-8"
                                      : "GBK";
    if (!IsUtf8Charset(charset))
        return XmlBytesToUtf8(bytes, charset);
    // UTF-8 stays where it was read.
    if (!IsUtf8Text(bytes))
        throw EXmlError("XML: текст не соответствует кодировке \"" + charset + "\"");
    return bytes;
}

void TRefObject::Release(TRefObject* obj) {
    if (!obj)
        return;
    bool last = obj->RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1;
    obj->Dropped(last);
}

void TRefObject::Dropped(bool last) {
    if (!last)
        return;
    // Counts taken and dropped while the object is destroyed must not destroy it again.
    RefCount.store(1, std::memory_order_relaxed);
    delete this;
}

void TRefObjectList::FreeItems() {
    for (auto& entry : items_) {
        if (!entry)
            continue;
        TRefObject* item = entry;
        entry = nullptr;
        RO_Free(item);
    }
    Clear();
}

TTextReader::TTextReader(std::istream& stream, uint16_t bufSize)
    : stream_(stream), buffer_(std::max<uint16_t>(bufSize, 1), '\0') {
    ReadChunk();
}

void TTextReader::ReadChunk() {
    current_ = 0;
    end_ = 0;
    if (!stream_.good())
        return;
    stream_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    end_ = static_cast<std::size_t>(stream_.gcount());
}

bool TTextReader::ConsumeLineEnd() {
    char c = PeekChar();
    if (c != '\r' && c != '\n')
        return false;
    GotoNextChar();
    char other = c == '\r' ? '\n' : '\r';
    if (PeekChar() == other)
        GotoNextChar();
    return true;
}

std::string TTextReader::ReadLine() {
    std::string line;
    while (!Eof() && PeekChar() != '\r' && PeekChar() != '\n')
        line += ReadChar();
    ConsumeLineEnd();
    return line;
}

std::size_t TTextReader::ReadLineToBuf(char* buf, std::size_t len) {
    std::size_t n = 0;
    while (n < len && !Eof() && PeekChar() != '\r' && PeekChar() != '\n')
        buf[n++] = ReadChar();
    buf[n] = '\0';
    if (n < len)
        ConsumeLineEnd();
    return n;
}

int64_t TTextReader::GetPos() const {
    std::istream& s = stream_;
    s.clear(s.rdstate() & ~std::ios::failbit & ~std::ios::eofbit);
    std::streamoff streamPos = s.tellg();
    return static_cast<int64_t>(streamPos) - static_cast<int64_t>(end_ - current_);
}

void TTextReader::SetPos(int64_t p) {
    if (p == GetPos())
        return;
    stream_.clear();
    stream_.seekg(p, std::ios::beg);
    ReadChunk();
}

} // namespace vexa
