// The XML pull reader.
#include "core/xml/XXml.h"

#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"

#include <iterator>
#include <memory>

namespace vexa {

namespace {

const std::string ErrorPrefix = "Ошибка в XML-документе: ";

} // namespace

// Keeps only pointers into bytes, copying nothing, so the caller's buffer must stay in place and
// unchanged while tokens are read. Empty input sets Eof at once, and the first Next then reports
// the end.
void TXmlScanner::Reset(std::string_view bytes) {
    cur_ = bytes.data();
    end_ = bytes.data() + bytes.size();
    Open.clear();
    Eof = bytes.empty();
    State = xrsScan;
}

void TXmlScanner::Fail(const char* text) {
    throw EXmlReader(ErrorPrefix + text);
}

void TXmlScanner::FailBase(const char* text) {
    throw EXmlError(ErrorPrefix + text);
}

void TXmlReader::Open(std::istream* stream, bool ownsStream) {
    // Takes ownership before reading, so an owned stream is freed even when the read or OpenXml
    // throws.
    std::unique_ptr<std::istream> owned(ownsStream ? stream : nullptr);
    OpenXml(std::string(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>()));
}

void TXmlReader::Open(const std::string& fileName) {
    try {
        OpenXml(rtl::ReadFileBytes(fileName));
    } catch (const rtl::EInOutError& error) {
        // Rethrown so that callers meet file failures as the library's own exception type.
        throw EXmlError(error.what());
    }
}

void TXmlReader::OpenXml(std::string text) {
    bytes_ = std::move(text);
    const std::size_t size = bytes_.size();
    // Must precede Reset, since growing the string may move its bytes. The size taken beforehand
    // keeps the zeros out of the scanned text.
    bytes_.append(xmlscan::Padding, '\0');
    scanner_.Reset(std::string_view(bytes_).substr(0, size));
    TokenType = xrtEof;
    Eof = scanner_.Eof;
    State = xrsScan;
}

void TXmlReader::Close() {
    bytes_.clear();
    // Also drops the open-element names, which are views into the bytes just cleared.
    scanner_.Reset({});
    TokenType = xrtEof;
    Eof = true;
}

std::string TXmlReader::ElementPath() const {
    std::string path;
    // With item open inside root the result is root\item.
    for (std::string_view name : scanner_.Open) {
        if (!path.empty())
            path += '\\';
        path += name;
    }
    return path;
}

// Lends the public fields to the scanner for one step and copies the outcome back. With
// MaxValueLength 100, a text of 10000 bytes comes as 8190 bytes (first part, not last), then 1810
// (last, not first).
TXmlReaderTokenType TXmlReader::ReadNextToken() {
    // The token as the scanner hands it over, copied into the reader's fields once read whole.
    struct TTokenSink {
        // Stays as it is when Next hands over nothing, which makes the end of the text return
        // xrtEof with empty Name and Value.
        TXmlReaderTokenType Type = xrtEof;
        std::string_view Name;
        std::string_view Value;
        void Take(TXmlReaderTokenType type, std::string_view name, std::string_view value) {
            Type = type;
            Name = name;
            Value = value;
        }
        void ProcessingInstruction(std::string_view name, std::string_view value) {
            Take(xrtProcessingInstruction, name, value);
        }
        void DocumentType(std::string_view name, std::string_view value) {
            Take(xrtDocumentType, name, value);
        }
        void Comment(std::string_view value) { Take(xrtComment, {}, value); }
        void CData(std::string_view value) { Take(xrtCData, {}, value); }
        void ElementBegin(std::string_view name) { Take(xrtElementBegin, name, {}); }
        void Attribute(std::string_view name, std::string_view value) {
            Take(xrtElementAttribute, name, value);
        }
        void ElementEnd(std::string_view name) { Take(xrtElementEnd, name, {}); }
        void Text(std::string_view value) { Take(xrtText, {}, value); }
    } token;
    scanner_.MaxValueLength = MaxValueLength;
    scanner_.Eof = Eof;
    scanner_.State = State;
    try {
        scanner_.Next(token);
    } catch (...) {
        // A failing step may already have changed the state, and the next call copies this field
        // back into the scanner. Name, Value and TokenType still describe the previous token.
        State = scanner_.State;
        throw;
    }
    // Copies, because the views die with bytes_ on the next open or Close.
    Name.assign(token.Name);
    Value.assign(token.Value);
    IsFirstPart = scanner_.IsFirstPart;
    IsLastPart = scanner_.IsLastPart;
    Eof = scanner_.Eof;
    State = scanner_.State;
    TokenType = token.Type;
    return token.Type;
}

} // namespace vexa
