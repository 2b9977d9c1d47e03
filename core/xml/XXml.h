// The XML pull reader: a forward-only tokenizer that returns one construct of an XML text per
// call, with its name and value, keeping the names of the open elements to match end tags.
// It works on bytes: it neither validates, resolves entities nor decodes character sets. The
// text is read once into memory and scanned in place.
#pragma once

#include "core/xml/XUtils.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vexa {

// Kinds of token.
enum TXmlReaderTokenType {
    xrtProcessingInstruction,
    xrtDocumentType,
    xrtComment,
    xrtCData,
    xrtElementBegin,
    xrtElementEnd,
    xrtElementAttribute,
    xrtText,
    xrtEof
};

// Where the next call continues: between constructs, inside a start tag, or in a value that was
// cut into parts.
enum TXmlReaderState { xrsScan, xrsReadText, xrsReadElement, xrsReadComment, xrsReadCData };

// The reader's own exception class.
class EXmlReader : public EXmlError {
public:
    using EXmlError::EXmlError;
};

// Helpers of the tokenizer, inline so that its loops are compiled into each of its users.
namespace xmlscan {

// Zero bytes that must follow the bytes a scanner reads, so that it may read sixteen bytes at
// once anywhere in them.
inline constexpr std::size_t Padding = 16;

inline bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// The first byte c from p on before end, or end when there is none. Runs of text are short:
// sixteen bytes at a time inline, reading on into the padding, where a call to memchr would
// cost more than the search.
inline const char* FindByte(const char* p, const char* end, char c) {
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(c);
    for (; p < end; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))) {
            const char* at = p + std::countr_zero(static_cast<unsigned>(hits));
            return at < end ? at : end;
        }
    }
    return end;
#else
    while (p < end && *p != c)
        ++p;
    return p;
#endif
}

// FindByte for runs that are mostly shorter than sixteen bytes, such as the values of
// attributes: their first bytes one at a time, where a loop that the processor predicts runs
// ahead of a vector search, whose result each next step waits for.
inline const char* FindByteNear(const char* p, const char* end, char c) {
    for (const char* near = p + 16; p < end && p < near; ++p)
        if (*p == c)
            return p;
    return FindByte(p, end, c);
}

// a == b for the names of tags, which lie in padded bytes: eight bytes at a time, where a call
// to memcmp would cost more than the comparison.
inline bool SameBytes(std::string_view a, std::string_view b) {
    static_assert(std::endian::native == std::endian::little, "the first bytes are the low ones");
    if (a.size() != b.size())
        return false;
    for (std::size_t at = 0; at < a.size(); at += 8) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + at, 8);
        std::memcpy(&y, b.data() + at, 8);
        const std::size_t left = a.size() - at;
        const uint64_t differ = x ^ y;
        if ((left >= 8 ? differ : differ << (64 - 8 * left)) != 0)
            return false;
    }
    return true;
}

} // namespace xmlscan

// The tokenizer under the reader and the document loader: scans bytes that stay in memory
// while it runs, and hands each token to a sink, with its name and value as views into them.
// A sink has a member for each kind of token: ProcessingInstruction(name, value),
// DocumentType(name, value), Comment(value), CData(value), ElementBegin(name),
// Attribute(name, value), ElementEnd(name) and Text(value). The tokenizer is compiled into each
// kind of sink, so that the loader builds its nodes in the tokenizer's own loop.
class TXmlScanner {
public:
    // Scans bytes from the start; the open elements are forgotten. xmlscan::Padding zero bytes
    // must follow the bytes.
    void Reset(std::string_view bytes);
    // Reads the next token and gives it to sink; false, giving nothing, at the end.
    template <class Sink> bool Next(Sink& sink);
    // Reads every token up to the end, as calls of Next would, the position kept in a register
    // rather than read back after each token.
    template <class Sink> void ReadAll(Sink& sink);
    // Where the next token starts; a token that fails leaves it where it was.
    const char* Position() const { return cur_; }

    // Length at which text, comment and CDATA values are cut into parts; 0 never cuts.
    int32_t MaxValueLength = 0;
    bool IsFirstPart = true;
    bool IsLastPart = true;
    // The end was reported.
    bool Eof = true;
    TXmlReaderState State = xrsScan;
    // Names of the open elements, the innermost last.
    std::vector<std::string_view> Open;

private:
    // Reads the token at p; false, giving nothing, at the end. p moves past the token.
    template <class Sink> bool Step(Sink& sink, const char*& p);
    // Each step reads on from p, the position where it starts, stores the position after its
    // token before it hands the token over, and returns that position (Scan: null at the end).
    template <class Sink> const char* Scan(Sink& sink, const char* p);
    template <class Sink> const char* ReadProcessingInstruction(Sink& sink, const char* p);
    template <class Sink> const char* ReadDocumentType(Sink& sink, const char* p);
    template <class Sink> const char* ReadComment(Sink& sink, const char* p, bool continued);
    template <class Sink> const char* ReadCData(Sink& sink, const char* p, bool continued);
    template <class Sink> const char* ReadStartTag(Sink& sink, const char* p);
    template <class Sink> const char* ReadAttributeOrEnd(Sink& sink, const char* p);
    template <class Sink> const char* ReadEndTag(Sink& sink, const char* p);
    template <class Sink> const char* ReadText(Sink& sink, const char* p, bool continued);

    // Takes the value from p to end (where its closing sequence starts, or the end of the
    // bytes) and moves p past it; true when it was cut at MaxValueLength, keepBack bytes before
    // the cut being left for the next part (they may begin the closing sequence).
    bool TakeValue(const char*& p, const char* end, std::size_t keepBack, TXmlReaderState cutState,
                   std::string_view& value) {
        if (MaxValueLength > 0) {
            // The first full chunk at which the value holds at least MaxValueLength bytes.
            std::size_t limit = static_cast<std::size_t>(MaxValueLength);
            std::size_t cut = (limit + ValueChunkSize - 1) / ValueChunkSize * ValueChunkSize;
            if (static_cast<std::size_t>(end - p) >= cut) {
                value = std::string_view(p, cut - keepBack);
                p += cut - keepBack;
                IsLastPart = false;
                State = cutState;
                return true;
            }
        }
        value = std::string_view(p, end - p);
        p = end;
        return false;
    }
    // Values are gathered in chunks of this size; the cut limit is tested after each full chunk.
    static constexpr std::size_t ValueChunkSize = 8191;

    // The bytes from p up to the first blank (any byte up to 0x20), stop or otherStop; p moves
    // past them. The padding's zero bytes end the last name.
    template <char stop, char otherStop = stop> static std::string_view TakeName(const char*& p) {
        // One look-up a byte: names are short, and a loop that the processor predicts well
        // runs ahead of a vector search, whose end each next step waits for.
        static constexpr std::array<bool, 256> ends = [] {
            std::array<bool, 256> table{};
            for (int c = 0; c < 256; ++c)
                table[c] = c <= 0x20 || c == static_cast<unsigned char>(stop) ||
                           c == static_cast<unsigned char>(otherStop);
            return table;
        }();
        const char* start = p;
        while (!ends[static_cast<unsigned char>(*p)])
            ++p;
        return std::string_view(start, p - start);
    }
    // The name of an end tag, which is mostly the innermost open element's: that one is
    // compared a word at a time, and only another is looked for a byte at a time.
    std::string_view TakeEndTagName(const char*& p) const {
        if (!Open.empty()) {
            const std::string_view open = Open.back();
            const std::string_view here(p, open.size());
            if (static_cast<std::size_t>(end_ - p) > open.size() &&
                xmlscan::SameBytes(open, here) &&
                (xmlscan::IsBlank(p[open.size()]) || p[open.size()] == '>')) {
                p += open.size();
                return here;
            }
        }
        return TakeName<'>'>(p);
    }
    const char* SkipBlanks(const char* p) const {
        const char* end = end_;
        while (p < end && xmlscan::IsBlank(*p))
            ++p;
        return p;
    }
    // The byte after a name or a value and the blanks that may follow it; the text must not end
    // before it.
    [[gnu::always_inline]] char TakeByteAfterBlanks(const char*& p, const char* missing) const {
        if (p == end_)
            Fail(missing);
        char c = *p++;
        if (xmlscan::IsBlank(c)) {
            p = SkipBlanks(p);
            if (p == end_)
                Fail(missing);
            c = *p++;
        }
        return c;
    }
    // The byte at p, moving p past it; 0 at the end, which moves nothing.
    char ReadChar(const char*& p) const { return p < end_ ? *p++ : '\0'; }
    // True, moving p past s, when the bytes at p are s.
    bool Expect(const char*& p, std::string_view s) const {
        if (!std::string_view(p, end_ - p).starts_with(s))
            return false;
        p += s.size();
        return true;
    }
    // The first s from p on, or the end.
    const char* Find(const char* p, std::string_view s) const {
        std::size_t at = std::string_view(p, end_ - p).find(s);
        return at == std::string_view::npos ? end_ : p + at;
    }
    // The failures, raised as EXmlReader or, for the text's own faults, as EXmlError.
    [[noreturn]] static void Fail(const char* text);
    [[noreturn]] static void FailBase(const char* text);

    const char* end_ = nullptr;
    // The position where the next token starts.
    const char* cur_ = nullptr;
};

// ---- the tokenizer's steps ----

template <class Sink> [[gnu::always_inline]] inline bool TXmlScanner::Next(Sink& sink) {
    const char* p = cur_;
    return Step(sink, p);
}

template <class Sink> void TXmlScanner::ReadAll(Sink& sink) {
    const char* p = cur_;
    if (MaxValueLength != 0) {
        while (Step(sink, p)) {
        }
        return;
    }
    // Uncut, a token ends between constructs or inside a start tag.
    while (!Eof && p != end_) {
        if (State == xrsReadElement)
            p = ReadAttributeOrEnd(sink, p);
        else if (const char* after = Scan(sink, p))
            p = after;
        else
            break;
    }
    Eof = true;
}

template <class Sink>
[[gnu::always_inline]] inline bool TXmlScanner::Step(Sink& sink, const char*& p) {
    IsFirstPart = true;
    IsLastPart = true;
    if (!Eof && p != end_) {
        switch (State) {
        case xrsReadText:
            p = ReadText(sink, p, true);
            return true;
        case xrsReadElement:
            p = ReadAttributeOrEnd(sink, p);
            return true;
        case xrsReadComment:
            p = ReadComment(sink, p, true);
            return true;
        case xrsReadCData:
            p = ReadCData(sink, p, true);
            return true;
        case xrsScan:
            if (const char* after = Scan(sink, p)) {
                p = after;
                return true;
            }
            break;
        }
    }
    Eof = true;
    return false;
}

template <class Sink>
[[gnu::always_inline]] inline const char* TXmlScanner::Scan(Sink& sink, const char* p) {
    if (Open.empty()) {
        p = SkipBlanks(p);
        if (p == end_) {
            cur_ = p;
            return nullptr;
        }
    }
    if (*p != '<') {
        if (Open.empty())
            FailBase("текст вне элемента");
        return ReadText(sink, p, false);
    }
    if (++p == end_)
        FailBase("неожидаемое завершение текста");
    switch (*p++) {
    case '!':
        if (Expect(p, "--"))
            return ReadComment(sink, p, false);
        if (Expect(p, "[CDATA["))
            return ReadCData(sink, p, false);
        if (Expect(p, "DOCTYPE"))
            return ReadDocumentType(sink, p);
        FailBase("неизвестная специальная инструкция");
    case '/':
        return ReadEndTag(sink, p);
    case '?':
        return ReadProcessingInstruction(sink, p);
    default:
        return ReadStartTag(sink, p - 1);
    }
}

template <class Sink>
const char* TXmlScanner::ReadProcessingInstruction(Sink& sink, const char* p) {
    p = SkipBlanks(p);
    const std::string_view name = TakeName<'?', '>'>(p);
    if (p != end_ && xmlscan::IsBlank(*p))
        ++p;
    if (name.empty())
        Fail("не задано имя в обрабатывающей инструкции");
    p = SkipBlanks(p);
    const char* close = Find(p, "?>");
    if (close == end_)
        Fail("ожидается \"?>\"");
    const std::string_view value(p, close - p);
    p = close + 2;
    cur_ = p;
    State = xrsScan;
    sink.ProcessingInstruction(name, value);
    return p;
}

template <class Sink> const char* TXmlScanner::ReadDocumentType(Sink& sink, const char* p) {
    p = SkipBlanks(p);
    const std::string_view name = TakeName<'>'>(p);
    if (name.empty())
        Fail("не задано имя в типе документа");
    p = SkipBlanks(p);
    const char* start = p;
    // Literals, comments and processing instructions of the declarations may hold "<" and ">".
    for (int depth = 1; *p != '>' || --depth != 0; ++p) {
        if (p == end_)
            Fail("ожидается \">\" для типа документа");
        if (*p == '"' || *p == '\'')
            p = Find(p + 1, std::string_view(p, 1));
        else if (Expect(p, "<!--"))
            p = Find(p, "-->") + 2;
        else if (Expect(p, "<?"))
            p = Find(p, "?>") + 1;
        else if (*p == '<')
            ++depth;
        if (p >= end_)
            Fail("ожидается \">\" для типа документа");
    }
    const std::string_view value(start, p - start);
    cur_ = ++p;
    State = xrsScan;
    sink.DocumentType(name, value);
    return p;
}

template <class Sink>
const char* TXmlScanner::ReadComment(Sink& sink, const char* p, bool continued) {
    IsFirstPart = !continued;
    std::string_view value;
    if (!TakeValue(p, Find(p, "-->"), 2, xrsReadComment, value)) {
        if (p == end_)
            Fail("ожидается \"-->\"");
        p += 3;
        State = xrsScan;
    }
    cur_ = p;
    sink.Comment(value);
    return p;
}

template <class Sink>
const char* TXmlScanner::ReadCData(Sink& sink, const char* p, bool continued) {
    IsFirstPart = !continued;
    std::string_view value;
    if (!TakeValue(p, Find(p, "]]"), 1, xrsReadCData, value)) {
        if (p == end_)
            Fail("ожидается \"]]\"");
        p = SkipBlanks(p + 2);
        if (p == end_ || *p++ != '>')
            FailBase("ожидается \"]]>\"");
        State = xrsScan;
    }
    cur_ = p;
    sink.CData(value);
    return p;
}

template <class Sink>
[[gnu::always_inline]] inline const char* TXmlScanner::ReadText(Sink& sink, const char* p,
                                                                bool continued) {
    IsFirstPart = !continued;
    std::string_view value;
    if (!TakeValue(p, xmlscan::FindByte(p, end_, '<'), 1, xrsReadText, value))
        State = xrsScan;
    cur_ = p;
    sink.Text(value);
    return p;
}

template <class Sink>
[[gnu::always_inline]] inline const char* TXmlScanner::ReadStartTag(Sink& sink, const char* p) {
    p = SkipBlanks(p);
    const std::string_view name = TakeName<'/', '>'>(p);
    const char c = TakeByteAfterBlanks(p, "ожидается \">\" для открывающего тэга элемента");
    if (c == '>') {
        State = xrsScan;
    } else {
        --p;
        State = xrsReadElement;
    }
    Open.push_back(name);
    if (name.empty())
        Fail("не задано имя открывающего тэга элемента");
    cur_ = p;
    sink.ElementBegin(name);
    return p;
}

template <class Sink>
[[gnu::always_inline]] inline const char* TXmlScanner::ReadAttributeOrEnd(Sink& sink,
                                                                          const char* p) {
    p = SkipBlanks(p);
    if (p != end_ && *p == '/') {
        if (++p == end_ || *p++ != '>')
            Fail("ожидается \"/>\"");
        const std::string_view name = Open.back();
        Open.pop_back();
        State = xrsScan;
        cur_ = p;
        sink.ElementEnd(name);
        return p;
    }
    const std::string_view name = TakeName<'=', '>'>(p);
    p = SkipBlanks(p);
    // The end of the text right after a name: the value is missing rather than the "=".
    if (p == end_)
        Fail("не задано значение атрибута элемента");
    if (*p++ != '=')
        Fail("ожидается \"=\" для атрибута элемента");
    if (name.empty())
        Fail("не задано имя атрибута элемента");
    p = SkipBlanks(p);
    if (p == end_)
        Fail("не задано значение атрибута элемента");
    std::string_view value;
    const char quote = *p++;
    if (quote == '"' || quote == '\'') {
        const char* close = xmlscan::FindByteNear(p, end_, quote);
        if (close == end_)
            Fail("ожидается атрибут элемента");
        value = std::string_view(p, close - p);
        p = close + 1;
    } else {
        value = TakeName<'/', '>'>(--p);
    }
    const char c = TakeByteAfterBlanks(p, "ожидается атрибут элемента");
    if (c == '>')
        State = xrsScan;
    else
        --p;
    cur_ = p;
    sink.Attribute(name, value);
    return p;
}

template <class Sink>
[[gnu::always_inline]] inline const char* TXmlScanner::ReadEndTag(Sink& sink, const char* p) {
    p = SkipBlanks(p);
    const std::string_view name = TakeEndTagName(p);
    char c = ReadChar(p);
    if (xmlscan::IsBlank(c) && p != end_) {
        p = SkipBlanks(p);
        c = ReadChar(p);
    }
    if (c != '>')
        Fail("ожидается \">\" для закрывающего тэга элемента");
    if (Open.empty() || !xmlscan::SameBytes(Open.back(), name))
        FailBase("несоответствие имени закрывающего тэга имени открывающему");
    Open.pop_back();
    if (name.empty())
        Fail("не задано имя закрывающего тэга элемента");
    State = xrsScan;
    cur_ = p;
    sink.ElementEnd(name);
    return p;
}

// Forward-only pull tokenizer over a byte stream.
class TXmlReader {
public:
    TXmlReader() = default;
    TXmlReader(const TXmlReader&) = delete;
    TXmlReader& operator=(const TXmlReader&) = delete;

    // Length at which text, comment and CDATA values are cut into parts; 0 never cuts.
    int32_t MaxValueLength = 0;
    // Kind of the last token.
    TXmlReaderTokenType TokenType = xrtEof;
    // Name of the last token.
    std::string Name;
    // Value of the last token.
    std::string Value;
    // The value is the first part of its construct.
    bool IsFirstPart = true;
    // The value is the last part of its construct.
    bool IsLastPart = true;
    // The end was reported; true until a stream is opened.
    bool Eof = true;
    // Where the next call continues.
    TXmlReaderState State = xrsScan;

    // Reads stream from its current position; frees it when ownsStream.
    void Open(std::istream* stream, bool ownsStream);
    // Reads the file FileName.
    void Open(const std::string& fileName);
    // Reads the bytes of text.
    void OpenXml(std::string text);
    // Drops the text and the open elements.
    void Close();
    // Reads the next token and returns its kind.
    TXmlReaderTokenType ReadNextToken();
    // Number of open elements.
    int32_t ElementLevel() const { return static_cast<int32_t>(scanner_.Open.size()); }
    // Names of the open elements from the outermost, joined by "\".
    std::string ElementPath() const;

private:
    std::string bytes_;
    TXmlScanner scanner_;
};

} // namespace vexa
