// The XML pull reader: a forward-only tokenizer that returns one construct of an XML text per
// call, with its name and value, keeping the names of the open elements to match end tags.
// It works on bytes: it neither validates, resolves entities nor decodes character sets. The
// text is read once into memory and scanned in place.
#pragma once

#include "core/xml/XUtils.h"

#include <array>
#include <bit>
#include <cstdint>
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

// A table of the bytes that end a name: the blanks (every byte up to 0x20) and the given ones.
struct TStops {
    constexpr TStops(std::string_view extra) : Stop{} {
        for (int c = 0; c <= 0x20; ++c)
            Stop[c] = true;
        for (char c : extra)
            Stop[static_cast<unsigned char>(c)] = true;
    }
    std::array<bool, 256> Stop;
};

inline constexpr TStops PiNameStops("?>");
inline constexpr TStops DocTypeNameStops(">");
inline constexpr TStops StartTagStops("/>");
inline constexpr TStops AttributeNameStops("=>");
inline constexpr TStops BareValueStops("/>");
inline constexpr TStops EndTagStops(">");

inline bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// The offset of the first byte c in data from from on, or size when there is none.
inline std::size_t FindByte(const char* data, std::size_t from, std::size_t size, char c) {
    // Runs of text and values are short: sixteen bytes at a time inline, where a call to
    // memchr would cost more than the search.
    std::size_t at = from;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(c);
    for (; size - at >= 16; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        if (const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))
            return at + std::countr_zero(static_cast<unsigned>(hits));
    }
#endif
    while (at < size && data[at] != c)
        ++at;
    return at;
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
    // Scans bytes from the start; the open elements are forgotten.
    void Reset(std::string_view bytes);
    // Reads the next token and gives it to sink; false, giving nothing, at the end.
    template <class Sink> bool Next(Sink& sink);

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
    template <class Sink> bool Scan(Sink& sink);
    template <class Sink> void ReadProcessingInstruction(Sink& sink);
    template <class Sink> void ReadDocumentType(Sink& sink);
    template <class Sink> void ReadComment(Sink& sink, bool continued);
    template <class Sink> void ReadCData(Sink& sink, bool continued);
    template <class Sink> void ReadStartTag(Sink& sink);
    template <class Sink> void ReadAttributeOrEnd(Sink& sink);
    template <class Sink> void ReadEndTag(Sink& sink);
    template <class Sink> void ReadText(Sink& sink, bool continued);
    // Takes the value from pos_ to end (where its closing sequence starts, or the end of the
    // bytes); true when it was cut at MaxValueLength, keepBack bytes before the cut being left
    // for the next part (they may begin the closing sequence).
    bool TakeValue(std::size_t end, std::size_t keepBack, TXmlReaderState cutState,
                   std::string_view& value) {
        if (MaxValueLength > 0) {
            // The first full chunk at which the value holds at least MaxValueLength bytes.
            std::size_t limit = static_cast<std::size_t>(MaxValueLength);
            std::size_t cut = (limit + ValueChunkSize - 1) / ValueChunkSize * ValueChunkSize;
            if (pos_ + cut <= end) {
                value = std::string_view(data_ + pos_, cut - keepBack);
                pos_ += cut - keepBack;
                IsLastPart = false;
                State = cutState;
                return true;
            }
        }
        value = std::string_view(data_ + pos_, end - pos_);
        pos_ = end;
        return false;
    }
    // Values are gathered in chunks of this size; the cut limit is tested after each full chunk.
    static constexpr std::size_t ValueChunkSize = 8191;
    // The bytes from pos_ up to the first one that the stop table marks, consumed.
    std::string_view TakeUntil(const xmlscan::TStops& stops) {
        std::size_t start = pos_;
        while (pos_ < size_ && !stops.Stop[static_cast<unsigned char>(data_[pos_])])
            ++pos_;
        return std::string_view(data_ + start, pos_ - start);
    }
    void SkipBlanks() {
        while (pos_ < size_ && static_cast<unsigned char>(data_[pos_]) <= 0x20)
            ++pos_;
    }
    bool AtEnd() const { return pos_ == size_; }
    // The next byte, consumed; 0 at the end, which consumes nothing.
    char ReadChar() { return pos_ < size_ ? data_[pos_++] : '\0'; }
    // True, consuming s, when the bytes at pos_ are s.
    bool Expect(std::string_view s) {
        if (std::string_view(data_ + pos_, size_ - pos_).starts_with(s)) {
            pos_ += s.size();
            return true;
        }
        return false;
    }
    std::size_t Find(std::string_view s) const {
        std::size_t at = std::string_view(data_, size_).find(s, pos_);
        return at == std::string_view::npos ? size_ : at;
    }
    // The failures, raised as EXmlReader or, for the text's own faults, as EXmlError.
    [[noreturn]] static void Fail(const char* text);
    [[noreturn]] static void FailBase(const char* text);

    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
};

// ---- the tokenizer's steps ----

template <class Sink> bool TXmlScanner::Next(Sink& sink) {
    IsFirstPart = true;
    IsLastPart = true;
    if (!Eof && !AtEnd()) {
        switch (State) {
        case xrsReadText:
            ReadText(sink, true);
            return true;
        case xrsReadElement:
            ReadAttributeOrEnd(sink);
            return true;
        case xrsReadComment:
            ReadComment(sink, true);
            return true;
        case xrsReadCData:
            ReadCData(sink, true);
            return true;
        case xrsScan:
            if (Scan(sink))
                return true;
            break;
        }
    }
    Eof = true;
    return false;
}

template <class Sink> bool TXmlScanner::Scan(Sink& sink) {
    if (Open.empty()) {
        SkipBlanks();
        if (AtEnd())
            return false;
    }
    if (data_[pos_] != '<') {
        if (Open.empty())
            FailBase("текст вне элемента");
        ReadText(sink, false);
        return true;
    }
    ++pos_;
    if (AtEnd())
        FailBase("неожидаемое завершение текста");
    switch (data_[pos_++]) {
    case '!':
        if (Expect("--"))
            ReadComment(sink, false);
        else if (Expect("[CDATA["))
            ReadCData(sink, false);
        else if (Expect("DOCTYPE"))
            ReadDocumentType(sink);
        else
            FailBase("неизвестная специальная инструкция");
        return true;
    case '/':
        ReadEndTag(sink);
        return true;
    case '?':
        ReadProcessingInstruction(sink);
        return true;
    default:
        --pos_;
        ReadStartTag(sink);
        return true;
    }
}

template <class Sink> void TXmlScanner::ReadProcessingInstruction(Sink& sink) {
    SkipBlanks();
    const std::string_view name = TakeUntil(xmlscan::PiNameStops);
    if (!AtEnd() && xmlscan::IsBlank(data_[pos_]))
        ++pos_;
    if (name.empty())
        Fail("не задано имя в обрабатывающей инструкции");
    SkipBlanks();
    std::size_t end = Find("?>");
    if (end == size_)
        Fail("ожидается \"?>\"");
    const std::string_view value(data_ + pos_, end - pos_);
    pos_ = end + 2;
    State = xrsScan;
    sink.ProcessingInstruction(name, value);
}

template <class Sink> void TXmlScanner::ReadDocumentType(Sink& sink) {
    SkipBlanks();
    const std::string_view name = TakeUntil(xmlscan::DocTypeNameStops);
    if (name.empty())
        Fail("не задано имя в типе документа");
    SkipBlanks();
    std::size_t start = pos_;
    for (int depth = 1;; ++pos_) {
        if (AtEnd())
            Fail("ожидается \">\" для типа документа");
        if (data_[pos_] == '<')
            ++depth;
        else if (data_[pos_] == '>' && --depth == 0)
            break;
    }
    const std::string_view value(data_ + start, pos_ - start);
    ++pos_;
    State = xrsScan;
    sink.DocumentType(name, value);
}

template <class Sink> void TXmlScanner::ReadComment(Sink& sink, bool continued) {
    IsFirstPart = !continued;
    std::string_view value;
    if (!TakeValue(Find("-->"), 2, xrsReadComment, value)) {
        if (AtEnd())
            Fail("ожидается \"-->\"");
        pos_ += 3;
        State = xrsScan;
    }
    sink.Comment(value);
}

template <class Sink> void TXmlScanner::ReadCData(Sink& sink, bool continued) {
    IsFirstPart = !continued;
    std::string_view value;
    if (!TakeValue(Find("]]"), 1, xrsReadCData, value)) {
        if (AtEnd())
            Fail("ожидается \"]]\"");
        pos_ += 2;
        SkipBlanks();
        if (AtEnd() || data_[pos_++] != '>')
            FailBase("ожидается \"]]>\"");
        State = xrsScan;
    }
    sink.CData(value);
}

template <class Sink> void TXmlScanner::ReadText(Sink& sink, bool continued) {
    IsFirstPart = !continued;
    std::string_view value;
    if (!TakeValue(xmlscan::FindByte(data_, pos_, size_, '<'), 1, xrsReadText, value))
        State = xrsScan;
    sink.Text(value);
}

template <class Sink> void TXmlScanner::ReadStartTag(Sink& sink) {
    SkipBlanks();
    const std::string_view name = TakeUntil(xmlscan::StartTagStops);
    if (AtEnd())
        Fail("ожидается \">\" для открывающего тэга элемента");
    char c = data_[pos_++];
    if (xmlscan::IsBlank(c)) {
        SkipBlanks();
        if (AtEnd())
            Fail("ожидается \">\" для открывающего тэга элемента");
        c = data_[pos_++];
    }
    if (c == '>') {
        State = xrsScan;
    } else {
        --pos_;
        State = xrsReadElement;
    }
    Open.push_back(name);
    if (name.empty())
        Fail("не задано имя открывающего тэга элемента");
    sink.ElementBegin(name);
}

template <class Sink> void TXmlScanner::ReadAttributeOrEnd(Sink& sink) {
    SkipBlanks();
    if (!AtEnd() && data_[pos_] == '/') {
        ++pos_;
        if (AtEnd() || data_[pos_++] != '>')
            Fail("ожидается \"/>\"");
        const std::string_view name = Open.back();
        Open.pop_back();
        State = xrsScan;
        sink.ElementEnd(name);
        return;
    }
    const std::string_view name = TakeUntil(xmlscan::AttributeNameStops);
    SkipBlanks();
    // The end of the text right after a name: the value is missing rather than the "=".
    if (AtEnd())
        Fail("не задано значение атрибута элемента");
    if (data_[pos_++] != '=')
        Fail("ожидается \"=\" для атрибута элемента");
    if (name.empty())
        Fail("не задано имя атрибута элемента");
    SkipBlanks();
    if (AtEnd())
        Fail("не задано значение атрибута элемента");
    std::string_view value;
    const char quote = data_[pos_++];
    if (quote == '"' || quote == '\'') {
        std::size_t end = xmlscan::FindByte(data_, pos_, size_, quote);
        if (end == size_)
            Fail("ожидается атрибут элемента");
        value = std::string_view(data_ + pos_, end - pos_);
        pos_ = end + 1;
    } else {
        --pos_;
        value = TakeUntil(xmlscan::BareValueStops);
    }
    if (AtEnd())
        Fail("ожидается атрибут элемента");
    char c = data_[pos_++];
    if (xmlscan::IsBlank(c)) {
        SkipBlanks();
        if (AtEnd())
            Fail("ожидается атрибут элемента");
        c = data_[pos_++];
    }
    if (c == '>')
        State = xrsScan;
    else
        --pos_;
    sink.Attribute(name, value);
}

template <class Sink> void TXmlScanner::ReadEndTag(Sink& sink) {
    SkipBlanks();
    const std::string_view name = TakeUntil(xmlscan::EndTagStops);
    char c = ReadChar();
    if (xmlscan::IsBlank(c) && !AtEnd()) {
        SkipBlanks();
        c = ReadChar();
    }
    if (c != '>')
        Fail("ожидается \">\" для закрывающего тэга элемента");
    if (Open.empty() || Open.back() != name)
        FailBase("несоответствие имени закрывающего тэга имени открывающему");
    Open.pop_back();
    if (name.empty())
        Fail("не задано имя закрывающего тэга элемента");
    State = xrsScan;
    sink.ElementEnd(name);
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
