// The XML pull reader: a forward-only tokenizer that returns one construct of an XML text per
// call, with its name and value, keeping the names of the open elements to match end tags.
// It works on bytes: it neither validates, resolves entities nor decodes character sets. The
// text is read once into memory and scanned in place.
#pragma once

#include "core/xml/XUtils.h"

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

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

// The tokenizer under the reader and the document loader: scans bytes that stay in memory
// while it runs, and gives names and values as views into them.
class TXmlScanner {
public:
    // Scans bytes from the start; the open elements are forgotten.
    void Reset(std::string_view bytes);
    // Reads the next token; Name and Value are views into the bytes.
    TXmlReaderTokenType Next();

    // Length at which text, comment and CDATA values are cut into parts; 0 never cuts.
    int32_t MaxValueLength = 0;
    std::string_view Name;
    std::string_view Value;
    bool IsFirstPart = true;
    bool IsLastPart = true;
    // The end was reported.
    bool Eof = true;
    TXmlReaderState State = xrsScan;
    // Names of the open elements, the innermost last.
    std::vector<std::string_view> Open;

private:
    TXmlReaderTokenType Scan();
    TXmlReaderTokenType ReadProcessingInstruction();
    TXmlReaderTokenType ReadDocumentType();
    TXmlReaderTokenType ReadComment(bool continued);
    TXmlReaderTokenType ReadCData(bool continued);
    TXmlReaderTokenType ReadStartTag();
    TXmlReaderTokenType ReadAttributeOrEnd();
    TXmlReaderTokenType ReadEndTag();
    TXmlReaderTokenType ReadText(bool continued);
    // Takes the value from pos_ to end (where its closing sequence starts, or the end of the
    // bytes); true when it was cut at MaxValueLength, keepBack bytes before the cut being left
    // for the next part (they may begin the closing sequence).
    bool TakeValue(std::size_t end, std::size_t keepBack, TXmlReaderState cutState);
    // The bytes from pos_ up to the first one that the stop table marks, consumed.
    std::string_view TakeUntil(const bool* stops);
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

    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
};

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
