// The XML pull reader: a forward-only tokenizer that returns one construct of an XML text per
// call, with its name and value, keeping the names of the open elements to match end tags.
// It works on bytes: it neither validates, resolves entities nor decodes character sets.
#pragma once

#include "core/xml/XUtils.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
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

// The reader's byte source: a buffered reader over a stream and a stack of bytes given back.
class TXmlReaderStream {
public:
    // Reads stream in 4096-byte chunks; frees it at destruction when ownsStream.
    TXmlReaderStream(std::istream* stream, bool ownsStream);
    ~TXmlReaderStream();
    TXmlReaderStream(const TXmlReaderStream&) = delete;
    TXmlReaderStream& operator=(const TXmlReaderStream&) = delete;

    // The stream is freed with the reader stream.
    bool OwnsStream;

    // True when nothing was given back and the text reader is at its end.
    bool Eof() const { return putBack_.empty() && reader_.Eof(); }
    // The next byte (0 at the end); with remove false it stays available.
    char ReadChar(bool remove = true) {
        if (!putBack_.empty()) {
            char c = putBack_.back();
            if (remove)
                putBack_.pop_back();
            return c;
        }
        return remove ? reader_.ReadChar() : reader_.PeekChar();
    }
    // Gives one byte back: it is the next one read.
    void PutBack(char c) { putBack_ += c; }
    // Gives bytes back so that they are read again in their order.
    void PutBack(std::string_view s) { putBack_.append(s.rbegin(), s.rend()); }
    // Reads bytes while they equal s; on a difference gives back what was read and returns
    // false. When all matched, returns true, giving s back unless consume.
    bool Expect(std::string_view s, bool consume);
    // Consumes every byte of value 0x20 or below.
    void SkipBlanks() {
        while (!Eof() && static_cast<unsigned char>(ReadChar(false)) <= 0x20)
            ReadChar(true);
    }
    // Appends to out the bytes before the first byte that stop() accepts or the end, reading
    // at most limit bytes; the stop byte is not consumed. Returns the number of bytes appended.
    template <class Stop> std::size_t ReadUntil(std::string& out, std::size_t limit, Stop stop);

private:
    std::istream* stream_;
    TTextReader reader_;
    std::string putBack_;
};

// Forward-only pull tokenizer over a byte stream.
class TXmlReader {
public:
    TXmlReader() = default;
    ~TXmlReader() { Close(); }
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

    // Reads stream from its current position; frees it with the reader when ownsStream.
    void Open(std::istream* stream, bool ownsStream);
    // Reads the file FileName.
    void Open(const std::string& fileName);
    // Reads the bytes of text.
    void OpenXml(std::string text);
    // Drops the stream and the open elements.
    void Close();
    // Reads the next token and returns its kind.
    TXmlReaderTokenType ReadNextToken();
    // Number of open elements.
    int32_t ElementLevel() const { return static_cast<int32_t>(elements_.size()); }
    // Names of the open elements from the outermost, joined by "\".
    std::string ElementPath() const;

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
    // Appends bytes to Value in chunks up to a stop byte, where atStop() either takes one byte
    // and returns true or ends the value; true when the value was cut at MaxValueLength.
    template <class Stop, class AtStop>
    bool ReadValueChunks(Stop stop, AtStop atStop, std::size_t keepBack, TXmlReaderState cutState);
    // At a full chunk with MaxValueLength reached: gives keepBack bytes back, sets cutState.
    bool CutAtChunkEnd(std::size_t& chunk, std::size_t keepBack, TXmlReaderState cutState);

    std::vector<std::string> elements_;
    std::unique_ptr<TXmlReaderStream> stream_;
};

} // namespace vexa
