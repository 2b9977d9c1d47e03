// Building blocks of the system's own XML library.
#include "core/xml/XUtils.h"

#include "platform/rtl/Encoding.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace vexa {

std::string EXmlError::Cp1251Message() const {
    return rtl::Utf8ToCp1251(message_);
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
bool MatchPredefinedEntity(std::string_view s, char& c, std::size_t& length) {
    static constexpr struct {
        std::string_view text;
        char c;
    } entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& e : entities)
        if (s.starts_with(e.text)) {
            c = e.c;
            length = e.text.size();
            return true;
        }
    return false;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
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
std::string DecodeReferences(std::string_view s, bool characterReferences) {
    std::size_t amp = s.find('&');
    if (amp == std::string_view::npos)
        return std::string(s);
    std::string out(s.substr(0, amp));
    out.reserve(s.size());
    for (std::size_t i = amp; i < s.size();) {
        if (s[i] == '&') {
            std::string_view rest = s.substr(i);
            char c;
            uint32_t cp;
            std::size_t length;
            if (MatchPredefinedEntity(rest, c, length)) {
                out += c;
                i += length;
                continue;
            }
            if (characterReferences && MatchCharacterReference(rest, cp, length)) {
                AppendUtf8(out, cp);
                i += length;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// Character-set names that stand for UTF-8, or for GBK and its subset and superset.
bool IsCharset(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [name](std::string_view n) {
        return std::equal(name.begin(), name.end(), n.begin(), n.end(),
                          [](char a, char b) { return std::toupper(a) == b; });
    });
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

uint32_t DecodeUtf8(std::string_view seq) {
    auto b = [&](std::size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(seq[i]));
    };
    switch (seq.size()) {
    case 2:
        return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
        return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4:
        return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default:
        return b(0);
    }
}

std::string CharsetName(std::string_view charset) {
    return IsCharset(charset, {"GB2312", "CP936", "GBK"}) ? "GBK" : std::string(charset);
}

} // namespace

std::string DecodeHtmlString(std::string_view s) {
    return DecodeReferences(s, false);
}

std::string DecodeXmlCharacters(std::string_view s) {
    return DecodeReferences(s, true);
}

std::string XmlBytesToUtf8(std::string_view bytes, std::string_view charset) {
    if (IsUtf8Charset(charset)) {
        if (!rtl::IsValidUtf8(bytes))
            throw EXmlError("XML: текст не соответствует кодировке \"" + std::string(charset) +
                            "\"");
        return std::string(bytes);
    }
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

std::string Utf8ToXmlBytes(std::string_view utf8, std::string_view charset) {
    if (IsUtf8Charset(charset))
        return std::string(utf8);
    rtl::TIconv converter = OpenConversion(CharsetName(charset), "UTF-8");
    std::string out;
    out.reserve(utf8.size());
    const char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    while (inLeft > 0) {
        converter.Run(in, inLeft, out);
        if (inLeft == 0)
            break;
        std::size_t length =
            std::min(rtl::Utf8SequenceLength(static_cast<unsigned char>(*in)), inLeft);
        std::string_view sequence(in, length);
        if (!rtl::IsValidUtf8(sequence)) {
            // A stray byte stands for one replacement character and swallows nothing after it.
            sequence = sequence.substr(0, 1);
            out += "&#65533;";
        } else {
            out += "&#" + std::to_string(DecodeUtf8(sequence)) + ";";
        }
        in += sequence.size();
        inLeft -= sequence.size();
    }
    return out;
}

const std::string_view Utf8Bom = "\xEF\xBB\xBF";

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

std::string DecodeXmlDocument(std::string bytes) {
    if (bytes.starts_with(Utf8Bom))
        return XmlBytesToUtf8(std::string_view(bytes).substr(Utf8Bom.size()), "UTF-8");
    std::string charset = DeclaredXmlEncoding(bytes);
    if (charset.empty())
        charset = rtl::IsValidUtf8(bytes) ? "UTF-8" : "GBK";
    return XmlBytesToUtf8(bytes, charset);
}

void TRefObject::Release(TRefObject* obj) {
    if (!obj)
        return;
    if (--obj->RefCount == 0) {
        // Counts taken and dropped while the object is destroyed must not destroy it again.
        obj->RefCount = 1;
        delete obj;
    }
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
