// The XML pull reader.
#include "core/xml/XXml.h"

#include <fstream>
#include <sstream>

namespace vexa {

namespace {

constexpr uint16_t StreamChunkSize = 4096;
// Values are gathered in chunks of this size; the cut limit is tested after each full chunk.
constexpr std::size_t ValueChunkSize = 8191;

const std::string ErrorPrefix = "Ошибка в XML-документе: ";

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

[[noreturn]] void Fail(const char* text) {
    throw EXmlReader(ErrorPrefix + text);
}
[[noreturn]] void FailBase(const char* text) {
    throw EXmlError(ErrorPrefix + text);
}

} // namespace

TXmlReaderStream::TXmlReaderStream(std::istream* stream, bool ownsStream)
    : OwnsStream(ownsStream), stream_(stream), reader_(*stream, StreamChunkSize) {}

TXmlReaderStream::~TXmlReaderStream() {
    if (OwnsStream)
        delete stream_;
}

bool TXmlReaderStream::Expect(std::string_view s, bool consume) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (Eof()) {
            PutBack(s.substr(0, i));
            return false;
        }
        char c = ReadChar();
        if (c != s[i]) {
            PutBack(c);
            PutBack(s.substr(0, i));
            return false;
        }
    }
    if (!consume)
        PutBack(s);
    return true;
}

template <class Stop>
std::size_t TXmlReaderStream::ReadUntil(std::string& out, std::size_t limit, Stop stop) {
    std::size_t total = 0;
    while (total < limit && !putBack_.empty() && !stop(putBack_.back())) {
        out += putBack_.back();
        putBack_.pop_back();
        ++total;
    }
    if (!putBack_.empty())
        return total;
    return total + reader_.AppendUntil(out, limit - total, stop);
}

void TXmlReader::Open(std::istream* stream, bool ownsStream) {
    Close();
    stream_ = std::make_unique<TXmlReaderStream>(stream, ownsStream);
    TokenType = xrtEof;
    Eof = stream_->Eof();
    elements_.clear();
    State = xrsScan;
}

void TXmlReader::Open(const std::string& fileName) {
    auto file = std::make_unique<std::ifstream>(fileName, std::ios::binary);
    if (!file->is_open())
        throw EXmlError("Cannot open file \"" + fileName + "\"");
    Open(file.release(), true);
}

void TXmlReader::OpenXml(std::string text) {
    Open(new std::istringstream(std::move(text)), true);
}

void TXmlReader::Close() {
    stream_.reset();
    TokenType = xrtEof;
    Eof = true;
    elements_.clear();
}

std::string TXmlReader::ElementPath() const {
    std::string path;
    for (const auto& name : elements_) {
        if (!path.empty())
            path += '\\';
        path += name;
    }
    return path;
}

TXmlReaderTokenType TXmlReader::ReadNextToken() {
    Name.clear();
    Value.clear();
    IsFirstPart = true;
    IsLastPart = true;
    TXmlReaderTokenType result = xrtEof;
    if (!Eof && stream_ && !stream_->Eof()) {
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
    TokenType = result;
    return result;
}

TXmlReaderTokenType TXmlReader::Scan() {
    TXmlReaderStream& s = *stream_;
    if (elements_.empty()) {
        s.SkipBlanks();
        if (s.Eof())
            return xrtEof;
    }
    char c = s.ReadChar();
    if (c == '<') {
        if (s.Eof())
            FailBase("неожидаемое завершение текста");
        c = s.ReadChar();
        if (c == '!') {
            if (s.Expect("--", true))
                return ReadComment(false);
            if (s.Expect("[CDATA[", true))
                return ReadCData(false);
            if (s.Expect("DOCTYPE", true))
                return ReadDocumentType();
            FailBase("неизвестная специальная инструкция");
        }
        if (c == '/')
            return ReadEndTag();
        if (c == '?')
            return ReadProcessingInstruction();
        s.PutBack(c);
        return ReadStartTag();
    }
    s.PutBack(c);
    if (elements_.empty())
        FailBase("текст вне элемента");
    return ReadText(false);
}

TXmlReaderTokenType TXmlReader::ReadProcessingInstruction() {
    TXmlReaderStream& s = *stream_;
    s.SkipBlanks();
    s.ReadUntil(Name, SIZE_MAX, [](char c) { return IsBlank(c) || c == '>' || c == '?'; });
    if (!s.Eof() && IsBlank(s.ReadChar(false)))
        s.ReadChar();
    if (Name.empty())
        Fail("не задано имя в обрабатывающей инструкции");
    s.SkipBlanks();
    for (;;) {
        s.ReadUntil(Value, SIZE_MAX, [](char c) { return c == '?'; });
        if (s.Eof())
            Fail("ожидается \"?>\"");
        if (s.Expect("?>", true))
            break;
        Value += s.ReadChar();
    }
    State = xrsScan;
    return xrtProcessingInstruction;
}

TXmlReaderTokenType TXmlReader::ReadDocumentType() {
    TXmlReaderStream& s = *stream_;
    s.SkipBlanks();
    s.ReadUntil(Name, SIZE_MAX, [](char c) { return IsBlank(c) || c == '>'; });
    if (Name.empty())
        Fail("не задано имя в типе документа");
    s.SkipBlanks();
    int depth = 1;
    for (;;) {
        s.ReadUntil(Value, SIZE_MAX, [](char c) { return c == '<' || c == '>'; });
        if (s.Eof())
            Fail("ожидается \">\" для типа документа");
        char c = s.ReadChar();
        depth += c == '<' ? 1 : -1;
        if (depth == 0)
            break;
        Value += c;
    }
    State = xrsScan;
    return xrtDocumentType;
}

bool TXmlReader::CutAtChunkEnd(std::size_t& chunk, std::size_t keepBack, TXmlReaderState cutState) {
    if (chunk < ValueChunkSize)
        return false;
    chunk = 0;
    if (MaxValueLength <= 0 || Value.size() < static_cast<std::size_t>(MaxValueLength))
        return false;
    // The bytes kept back may begin the closing sequence.
    stream_->PutBack(std::string_view(Value).substr(Value.size() - keepBack));
    Value.resize(Value.size() - keepBack);
    IsLastPart = false;
    State = cutState;
    return true;
}

template <class Stop, class AtStop>
bool TXmlReader::ReadValueChunks(Stop stop, AtStop atStop, std::size_t keepBack,
                                 TXmlReaderState cutState) {
    std::size_t chunk = 0;
    for (;;) {
        chunk += stream_->ReadUntil(Value, ValueChunkSize - chunk, stop);
        if (chunk == ValueChunkSize) {
            if (CutAtChunkEnd(chunk, keepBack, cutState))
                return true;
            continue;
        }
        if (!atStop())
            return false;
        ++chunk;
        if (CutAtChunkEnd(chunk, keepBack, cutState))
            return true;
    }
}

TXmlReaderTokenType TXmlReader::ReadComment(bool continued) {
    TXmlReaderStream& s = *stream_;
    IsFirstPart = !continued;
    bool cut = ReadValueChunks([](char c) { return c == '-'; },
                               [&] {
                                   if (s.Eof())
                                       Fail("ожидается \"-->\"");
                                   if (s.Expect("-->", true))
                                       return false;
                                   Value += s.ReadChar();
                                   return true;
                               },
                               2, xrsReadComment);
    if (!cut)
        State = xrsScan;
    return xrtComment;
}

TXmlReaderTokenType TXmlReader::ReadCData(bool continued) {
    TXmlReaderStream& s = *stream_;
    IsFirstPart = !continued;
    bool cut = ReadValueChunks([](char c) { return c == ']'; },
                               [&] {
                                   if (s.Eof())
                                       Fail("ожидается \"]]\"");
                                   if (s.Expect("]]", true))
                                       return false;
                                   Value += s.ReadChar();
                                   return true;
                               },
                               1, xrsReadCData);
    if (cut)
        return xrtCData;
    s.SkipBlanks();
    if (s.Eof() || s.ReadChar() != '>')
        FailBase("ожидается \"]]>\"");
    State = xrsScan;
    return xrtCData;
}

TXmlReaderTokenType TXmlReader::ReadText(bool continued) {
    IsFirstPart = !continued;
    if (!ReadValueChunks([](char c) { return c == '<'; }, [] { return false; }, 1, xrsReadText))
        State = xrsScan;
    return xrtText;
}

TXmlReaderTokenType TXmlReader::ReadStartTag() {
    TXmlReaderStream& s = *stream_;
    s.SkipBlanks();
    s.ReadUntil(Name, SIZE_MAX, [](char c) { return IsBlank(c) || c == '/' || c == '>'; });
    if (s.Eof())
        Fail("ожидается \">\" для открывающего тэга элемента");
    char c = s.ReadChar();
    if (IsBlank(c)) {
        s.SkipBlanks();
        if (s.Eof())
            Fail("ожидается \">\" для открывающего тэга элемента");
        c = s.ReadChar();
    }
    if (c == '>') {
        State = xrsScan;
    } else {
        s.PutBack(c);
        State = xrsReadElement;
    }
    elements_.push_back(Name);
    if (Name.empty())
        Fail("не задано имя открывающего тэга элемента");
    return xrtElementBegin;
}

TXmlReaderTokenType TXmlReader::ReadAttributeOrEnd() {
    TXmlReaderStream& s = *stream_;
    s.SkipBlanks();
    if (!s.Eof() && s.ReadChar(false) == '/') {
        s.ReadChar();
        if (s.Eof() || s.ReadChar() != '>')
            Fail("ожидается \"/>\"");
        Name = elements_.back();
        elements_.pop_back();
        State = xrsScan;
        return xrtElementEnd;
    }
    s.ReadUntil(Name, SIZE_MAX, [](char c) { return IsBlank(c) || c == '=' || c == '>'; });
    char c = s.ReadChar();
    if (IsBlank(c)) {
        s.SkipBlanks();
        c = s.ReadChar();
    }
    if (c != '=')
        Fail("ожидается \"=\" для атрибута элемента");
    if (Name.empty())
        Fail("не задано имя атрибута элемента");
    s.SkipBlanks();
    if (s.Eof())
        Fail("не задано значение атрибута элемента");
    char quote = s.ReadChar();
    if (quote == '"' || quote == '\'') {
        s.ReadUntil(Value, SIZE_MAX, [quote](char c) { return c == quote; });
        if (s.Eof())
            Fail("ожидается атрибут элемента");
        s.ReadChar();
        if (s.Eof())
            Fail("ожидается атрибут элемента");
        c = s.ReadChar();
    } else {
        s.PutBack(quote);
        s.ReadUntil(Value, SIZE_MAX, [](char c) { return IsBlank(c) || c == '/' || c == '>'; });
        if (s.Eof())
            Fail("ожидается атрибут элемента");
        c = s.ReadChar();
    }
    if (IsBlank(c)) {
        s.SkipBlanks();
        if (s.Eof())
            Fail("ожидается атрибут элемента");
        c = s.ReadChar();
    }
    if (c == '>')
        State = xrsScan;
    else
        s.PutBack(c);
    return xrtElementAttribute;
}

TXmlReaderTokenType TXmlReader::ReadEndTag() {
    TXmlReaderStream& s = *stream_;
    s.SkipBlanks();
    s.ReadUntil(Name, SIZE_MAX, [](char c) { return IsBlank(c) || c == '>'; });
    char c = s.Eof() ? '\0' : s.ReadChar();
    if (IsBlank(c) && !s.Eof()) {
        s.SkipBlanks();
        c = s.Eof() ? '\0' : s.ReadChar();
    }
    if (c != '>')
        Fail("ожидается \">\" для закрывающего тэга элемента");
    if (elements_.empty() || elements_.back() != Name)
        FailBase("несоответствие имени закрывающего тэга имени открывающему");
    elements_.pop_back();
    if (Name.empty())
        Fail("не задано имя закрывающего тэга элемента");
    State = xrsScan;
    return xrtElementEnd;
}

} // namespace vexa
