// The XML pull reader.
#include "core/xml/XXml.h"

#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"

#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vexa {

namespace {

// Values are gathered in chunks of this size; the cut limit is tested after each full chunk.
constexpr std::size_t ValueChunkSize = 8191;

const std::string ErrorPrefix = "Ошибка в XML-документе: ";

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

[[noreturn]] void FailReading(const char* text) {
    throw EXmlReader(ErrorPrefix + text);
}
[[noreturn]] void FailBase(const char* text) {
    throw EXmlError(ErrorPrefix + text);
}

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

constexpr TStops PiNameStops("?>");
constexpr TStops DocTypeNameStops(">");
constexpr TStops StartTagStops("/>");
constexpr TStops AttributeNameStops("=>");
constexpr TStops BareValueStops("/>");
constexpr TStops EndTagStops(">");

// The offset of the first byte c in data from from on, or size when there is none.
std::size_t FindByte(const char* data, std::size_t from, std::size_t size, char c) {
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

} // namespace

void TXmlScanner::Reset(std::string_view bytes) {
    data_ = bytes.data();
    size_ = bytes.size();
    pos_ = 0;
    Open.clear();
    Name = Value = {};
    Eof = size_ == 0;
    State = xrsScan;
}

std::string_view TXmlScanner::TakeUntil(const bool* stops) {
    std::size_t start = pos_;
    while (pos_ < size_ && !stops[static_cast<unsigned char>(data_[pos_])])
        ++pos_;
    return std::string_view(data_ + start, pos_ - start);
}

bool TXmlScanner::TakeValue(std::size_t end, std::size_t keepBack, TXmlReaderState cutState) {
    if (MaxValueLength > 0) {
        // The first full chunk at which the value holds at least MaxValueLength bytes.
        std::size_t limit = static_cast<std::size_t>(MaxValueLength);
        std::size_t cut = (limit + ValueChunkSize - 1) / ValueChunkSize * ValueChunkSize;
        if (pos_ + cut <= end) {
            Value = std::string_view(data_ + pos_, cut - keepBack);
            pos_ += cut - keepBack;
            IsLastPart = false;
            State = cutState;
            return true;
        }
    }
    Value = std::string_view(data_ + pos_, end - pos_);
    pos_ = end;
    return false;
}

TXmlReaderTokenType TXmlScanner::Next() {
    Name = Value = {};
    IsFirstPart = true;
    IsLastPart = true;
    TXmlReaderTokenType result = xrtEof;
    if (!Eof && !AtEnd()) {
        switch (State) {
        case xrsReadText:
            result = ReadText(true);
            break;
        case xrsReadElement:
            result = ReadAttributeOrEnd();
            break;
        case xrsReadComment:
            result = ReadComment(true);
            break;
        case xrsReadCData:
            result = ReadCData(true);
            break;
        case xrsScan:
            result = Scan();
            break;
        }
    }
    if (result == xrtEof)
        Eof = true;
    return result;
}

TXmlReaderTokenType TXmlScanner::Scan() {
    if (Open.empty()) {
        SkipBlanks();
        if (AtEnd())
            return xrtEof;
    }
    if (data_[pos_] == '<') {
        ++pos_;
        if (AtEnd())
            FailBase("неожидаемое завершение текста");
        char c = data_[pos_++];
        if (c == '!') {
            if (Expect("--"))
                return ReadComment(false);
            if (Expect("[CDATA["))
                return ReadCData(false);
            if (Expect("DOCTYPE"))
                return ReadDocumentType();
            FailBase("неизвестная специальная инструкция");
        }
        if (c == '/')
            return ReadEndTag();
        if (c == '?')
            return ReadProcessingInstruction();
        --pos_;
        return ReadStartTag();
    }
    if (Open.empty())
        FailBase("текст вне элемента");
    return ReadText(false);
}

TXmlReaderTokenType TXmlScanner::ReadProcessingInstruction() {
    SkipBlanks();
    Name = TakeUntil(PiNameStops.Stop.data());
    if (!AtEnd() && IsBlank(data_[pos_]))
        ++pos_;
    if (Name.empty())
        FailReading("не задано имя в обрабатывающей инструкции");
    SkipBlanks();
    std::size_t end = Find("?>");
    if (end == size_)
        FailReading("ожидается \"?>\"");
    Value = std::string_view(data_ + pos_, end - pos_);
    pos_ = end + 2;
    State = xrsScan;
    return xrtProcessingInstruction;
}

TXmlReaderTokenType TXmlScanner::ReadDocumentType() {
    SkipBlanks();
    Name = TakeUntil(DocTypeNameStops.Stop.data());
    if (Name.empty())
        FailReading("не задано имя в типе документа");
    SkipBlanks();
    std::size_t start = pos_;
    for (int depth = 1;; ++pos_) {
        if (AtEnd())
            FailReading("ожидается \">\" для типа документа");
        if (data_[pos_] == '<')
            ++depth;
        else if (data_[pos_] == '>' && --depth == 0)
            break;
    }
    Value = std::string_view(data_ + start, pos_ - start);
    ++pos_;
    State = xrsScan;
    return xrtDocumentType;
}

TXmlReaderTokenType TXmlScanner::ReadComment(bool continued) {
    IsFirstPart = !continued;
    std::size_t end = Find("-->");
    if (TakeValue(end, 2, xrsReadComment))
        return xrtComment;
    if (AtEnd())
        FailReading("ожидается \"-->\"");
    pos_ += 3;
    State = xrsScan;
    return xrtComment;
}

TXmlReaderTokenType TXmlScanner::ReadCData(bool continued) {
    IsFirstPart = !continued;
    std::size_t end = Find("]]");
    if (TakeValue(end, 1, xrsReadCData))
        return xrtCData;
    if (AtEnd())
        FailReading("ожидается \"]]\"");
    pos_ += 2;
    SkipBlanks();
    if (AtEnd() || data_[pos_++] != '>')
        FailBase("ожидается \"]]>\"");
    State = xrsScan;
    return xrtCData;
}

TXmlReaderTokenType TXmlScanner::ReadText(bool continued) {
    IsFirstPart = !continued;
    std::size_t end = FindByte(data_, pos_, size_, '<');
    if (!TakeValue(end, 1, xrsReadText))
        State = xrsScan;
    return xrtText;
}

TXmlReaderTokenType TXmlScanner::ReadStartTag() {
    SkipBlanks();
    Name = TakeUntil(StartTagStops.Stop.data());
    if (AtEnd())
        FailReading("ожидается \">\" для открывающего тэга элемента");
    char c = data_[pos_++];
    if (IsBlank(c)) {
        SkipBlanks();
        if (AtEnd())
            FailReading("ожидается \">\" для открывающего тэга элемента");
        c = data_[pos_++];
    }
    if (c == '>') {
        State = xrsScan;
    } else {
        --pos_;
        State = xrsReadElement;
    }
    Open.push_back(Name);
    if (Name.empty())
        FailReading("не задано имя открывающего тэга элемента");
    return xrtElementBegin;
}

TXmlReaderTokenType TXmlScanner::ReadAttributeOrEnd() {
    SkipBlanks();
    if (!AtEnd() && data_[pos_] == '/') {
        ++pos_;
        if (AtEnd() || data_[pos_++] != '>')
            FailReading("ожидается \"/>\"");
        Name = Open.back();
        Open.pop_back();
        State = xrsScan;
        return xrtElementEnd;
    }
    Name = TakeUntil(AttributeNameStops.Stop.data());
    SkipBlanks();
    // The end of the text right after a name: the value is missing rather than the "=".
    if (AtEnd())
        FailReading("не задано значение атрибута элемента");
    if (data_[pos_++] != '=')
        FailReading("ожидается \"=\" для атрибута элемента");
    if (Name.empty())
        FailReading("не задано имя атрибута элемента");
    SkipBlanks();
    if (AtEnd())
        FailReading("не задано значение атрибута элемента");
    char quote = data_[pos_++];
    if (quote == '"' || quote == '\'') {
        std::size_t end = FindByte(data_, pos_, size_, quote);
        if (end == size_)
            FailReading("ожидается атрибут элемента");
        Value = std::string_view(data_ + pos_, end - pos_);
        pos_ = end + 1;
    } else {
        --pos_;
        Value = TakeUntil(BareValueStops.Stop.data());
    }
    if (AtEnd())
        FailReading("ожидается атрибут элемента");
    char c = data_[pos_++];
    if (IsBlank(c)) {
        SkipBlanks();
        if (AtEnd())
            FailReading("ожидается атрибут элемента");
        c = data_[pos_++];
    }
    if (c == '>')
        State = xrsScan;
    else
        --pos_;
    return xrtElementAttribute;
}

TXmlReaderTokenType TXmlScanner::ReadEndTag() {
    SkipBlanks();
    Name = TakeUntil(EndTagStops.Stop.data());
    char c = ReadChar();
    if (IsBlank(c) && !AtEnd()) {
        SkipBlanks();
        c = ReadChar();
    }
    if (c != '>')
        FailReading("ожидается \">\" для закрывающего тэга элемента");
    if (Open.empty() || Open.back() != Name)
        FailBase("несоответствие имени закрывающего тэга имени открывающему");
    Open.pop_back();
    if (Name.empty())
        FailReading("не задано имя закрывающего тэга элемента");
    State = xrsScan;
    return xrtElementEnd;
}

void TXmlReader::Open(std::istream* stream, bool ownsStream) {
    std::unique_ptr<std::istream> owned(ownsStream ? stream : nullptr);
    OpenXml(std::string(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>()));
}

void TXmlReader::Open(const std::string& fileName) {
    try {
        OpenXml(rtl::ReadFileBytes(fileName));
    } catch (const rtl::EInOutError& error) {
        throw EXmlError(error.what());
    }
}

void TXmlReader::OpenXml(std::string text) {
    bytes_ = std::move(text);
    scanner_.Reset(bytes_);
    TokenType = xrtEof;
    Eof = scanner_.Eof;
    State = xrsScan;
}

void TXmlReader::Close() {
    bytes_.clear();
    scanner_.Reset({});
    TokenType = xrtEof;
    Eof = true;
}

std::string TXmlReader::ElementPath() const {
    std::string path;
    for (std::string_view name : scanner_.Open) {
        if (!path.empty())
            path += '\\';
        path += name;
    }
    return path;
}

TXmlReaderTokenType TXmlReader::ReadNextToken() {
    scanner_.MaxValueLength = MaxValueLength;
    scanner_.Eof = Eof;
    scanner_.State = State;
    TXmlReaderTokenType result;
    try {
        result = scanner_.Next();
    } catch (...) {
        State = scanner_.State;
        throw;
    }
    Name.assign(scanner_.Name);
    Value.assign(scanner_.Value);
    IsFirstPart = scanner_.IsFirstPart;
    IsLastPart = scanner_.IsLastPart;
    Eof = scanner_.Eof;
    State = scanner_.State;
    TokenType = result;
    return result;
}

} // namespace vexa
