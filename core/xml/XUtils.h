// Building blocks of the system's own XML library: entity escaping, the reference-counted object
// base with its counted-reference routines, pointer lists with insertion and removal hooks, the
// buffered byte reader under the pull reader, and the character-set conversions at the
// library's file boundary.
#pragma once

#include "core/utils/unitVexaException.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vexa {

// Base class of the XML library's exceptions. The message is kept as UTF-8; the library's texts
// are Russian and leave the program as code page 1251 bytes (`Cp1251Message`).
class EXmlError : public TVexaException {
public:
    explicit EXmlError(std::string message) : TVexaException(std::move(message)) {}
    // The message in code page 1251, the byte form in which the library's texts are written out.
    std::string Cp1251Message() const;
};

// Replaces "&", "<", ">", the double quote and "'" by their predefined entities.
std::string EncodeHtmlString(std::string_view s);

// Decodes the five predefined entities one level deep; every other reference stays as it is.
std::string DecodeHtmlString(std::string_view s);

// Decodes the five predefined entities and decimal or hexadecimal character references (to
// UTF-8) in one pass: what a document's loader applies to text and attribute values. A
// reference that names no valid character stays as it is.
std::string DecodeXmlCharacters(std::string_view s);

// DecodeXmlCharacters over the bytes themselves (a reference is never shorter than what it
// stands for); returns the decoded length.
std::size_t DecodeXmlCharactersInPlace(char* data, std::size_t size);

// Converts document bytes in the named character set to UTF-8. Raises EXmlError for a character
// set that the system cannot convert or bytes that are not in it.
std::string XmlBytesToUtf8(std::string_view bytes, std::string_view charset);

// Converts UTF-8 text to the named character set; a character that the set cannot hold is
// written as a decimal character reference so that nothing is lost.
std::string Utf8ToXmlBytes(std::string_view utf8, std::string_view charset);

// True when the bytes are UTF-8 by the system's rules (rtl::IsValidUtf8), checked with a fast
// path for runs of ASCII.
bool IsUtf8Text(std::string_view bytes);

// The character of the UTF-8 sequence at the start of s (which must not be empty) and its length
// in bytes; 0 for a byte that starts no complete sequence.
std::size_t DecodeUtf8Char(std::string_view s, uint32_t& cp);

// Appends the GBK bytes of the character cp; false, with nothing appended, when GBK cannot hold it.
bool AppendGbkChar(std::string& out, uint32_t cp);

// The encoding named by an XML declaration at the start of bytes; empty when there is none.
std::string DeclaredXmlEncoding(std::string_view bytes);

// Document bytes as UTF-8 text: UTF-16 (told by its byte-order mark, which is dropped, or by its
// first characters) is decoded; a UTF-8 byte-order mark is dropped; otherwise the declared
// encoding holds, and bytes without a declaration are in the undeclared character set; with
// none given, they are UTF-8 when they are valid UTF-8, else GBK, the system's legacy code page.
// Raises EXmlError for bytes not in the encoding.
std::string DecodeXmlDocument(std::string bytes, std::string_view undeclared = {});

// Object with a reference count. An object whose count falls from 1 to 0 destroys itself; an
// object at 0 that no counted reference holds belongs to its creator, who deletes it directly.
// The count is atomic, so that holders on several threads may take and drop counts.
class TRefObject {
public:
    TRefObject() = default;
    TRefObject(const TRefObject&) = delete;
    TRefObject& operator=(const TRefObject&) = delete;
    virtual ~TRefObject() = default;

    // Number of counted references.
    std::atomic<int32_t> RefCount = 0;

    // Takes one count; returns the object.
    TRefObject* AddRef() {
        RefCount.fetch_add(1, std::memory_order_relaxed);
        Retained();
        return this;
    }
    // Drops one count of obj (nothing on null); destroys it when the count reaches 0.
    static void Release(TRefObject* obj);
    // Hook run by RO_Free before its reference is dropped: breaks references the object holds.
    virtual void OnFree() {}

protected:
    // Runs after each count taken.
    virtual void Retained() {}
    // Runs after each count dropped, last when it was the last one: destroys the object then.
    // Objects whose memory belongs to a store of their own kind override both hooks.
    virtual void Dropped(bool last);
};

// Ref := obj, counting obj; true when obj is not null.
template <class T> bool RO_Init(T*& ref, T* obj) {
    ref = obj;
    if (obj)
        obj->AddRef();
    return obj != nullptr;
}

// Drops ref's count and clears it.
template <class T> void RO_Release(T*& ref) {
    if (ref) {
        T* old = ref;
        ref = nullptr;
        TRefObject::Release(old);
    }
}

// Replaces what ref holds by obj, the old object released before the new one is counted; false
// when ref already holds obj.
template <class T> bool RO_Replace(T*& ref, T* obj) {
    if (ref == obj)
        return false;
    TRefObject::Release(ref);
    ref = obj;
    if (obj)
        obj->AddRef();
    return true;
}

// Runs the object's OnFree while it is safely alive, then drops ref's count and clears it. When
// OnFree raises, the temporary count is still dropped and ref is left unchanged.
template <class T> void RO_Free(T*& ref) {
    if (!ref)
        return;
    ref->AddRef();
    try {
        ref->OnFree();
    } catch (...) {
        TRefObject::Release(ref);
        throw;
    }
    TRefObject::Release(ref);
    T* old = ref;
    ref = nullptr;
    TRefObject::Release(old);
}

// A counted reference as a value: holds one count of its object for as long as it lives.
template <class T> class TRef {
public:
    TRef() = default;
    // Takes a count of obj.
    TRef(T* obj) { RO_Init(ptr_, obj); }
    TRef(const TRef& other) { RO_Init(ptr_, other.ptr_); }
    TRef(TRef&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
    // Takes over a reference to a derived class.
    template <class U>
    requires std::is_convertible_v<U*, T*> TRef(TRef<U>&& other)
    noexcept : TRef(other.get()) { other = TRef<U>(); }
    TRef& operator=(TRef other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~TRef() { RO_Release(ptr_); }

    // The object, or null.
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

// Makes a new counted object held by a counted reference.
template <class T, class... Args> TRef<T> MakeRef(Args&&... args) {
    return TRef<T>(new T(std::forward<Args>(args)...));
}

// List of pointers (null entries allowed) with hooks on insertion and removal. A plain list
// frees its members on Clear and destruction, not on Delete, Remove or RemoveAll.
template <class T> class TXList {
public:
    TXList() = default;
    TXList(const TXList&) = delete;
    TXList& operator=(const TXList&) = delete;
    virtual ~TXList() { ClearEntries(); }

    // Number of entries.
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // Entry at index (std::out_of_range outside the list).
    T* Get(int32_t index) const { return items_.at(CheckIndex(index)); }
    // Sets the entry at index directly, without hooks.
    void Put(int32_t index, T* item) { items_.at(CheckIndex(index)) = item; }
    // Index of the first entry equal to item, -1 when absent.
    int32_t IndexOf(const T* item) const {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == item)
                return static_cast<int32_t>(i);
        return -1;
    }
    // Appends item; returns its index.
    int32_t Add(T* item) {
        items_.push_back(item);
        if (item)
            ItemInserted(item);
        return Count() - 1;
    }
    // Inserts item at index (0..Count).
    void Insert(int32_t index, T* item) {
        if (index < 0 || index > Count())
            throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
        items_.insert(items_.begin() + index, item);
        if (item)
            ItemInserted(item);
    }
    // Removes the first entry equal to item; returns its former index or -1.
    int32_t Remove(T* item) {
        int32_t index = IndexOf(item);
        if (index >= 0)
            Delete(index);
        return index;
    }
    // Removes the entry at index; returns it.
    T* Delete(int32_t index) {
        T* item = Get(index);
        items_.erase(items_.begin() + index);
        if (item)
            ItemRemoved(item);
        return item;
    }
    // Removes every entry from the last to the first, running ItemRemoved and ClearItem.
    virtual void Clear() { ClearEntries(); }
    // Removes every entry from the last to the first through Delete (no ClearItem).
    void RemoveAll() {
        while (!items_.empty())
            Delete(Count() - 1);
        items_.shrink_to_fit();
    }

protected:
    // Runs after a non-null item entered the list.
    virtual void ItemInserted(T* item) {}
    // Runs after a non-null item left the list.
    virtual void ItemRemoved(T* item) {}
    // Runs on Clear for each non-null item after ItemRemoved: frees it.
    virtual void ClearItem(T* item) { delete item; }

    std::vector<T*> items_;

private:
    std::size_t CheckIndex(int32_t index) const {
        if (index < 0 || index >= Count())
            throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
        return static_cast<std::size_t>(index);
    }
    // Destruction cannot reach the overridden hooks; ~TRefObjectList clears first.
    void ClearEntries() {
        while (!items_.empty()) {
            T* item = items_.back();
            items_.pop_back();
            if (item) {
                ItemRemoved(item);
                ClearItem(item);
            }
        }
        items_.shrink_to_fit();
    }
};

// Pointer list that holds one count of each non-null member.
class TRefObjectList : public TXList<TRefObject> {
public:
    ~TRefObjectList() override { Clear(); }
    // Runs RO_Free on every member from the first to the last, then clears the list.
    void FreeItems();

protected:
    void ItemInserted(TRefObject* item) override { item->AddRef(); }
    void ItemRemoved(TRefObject* item) override { TRefObject::Release(item); }
    void ClearItem(TRefObject*) override {}
};

// Buffered byte reader over a stream that it does not own.
class TTextReader {
public:
    // Reads the first chunk of bufSize bytes at once.
    TTextReader(std::istream& stream, uint16_t bufSize);
    TTextReader(const TTextReader&) = delete;
    TTextReader& operator=(const TTextReader&) = delete;

    // True when no unread byte is left.
    bool Eof() const { return current_ == end_; }
    // Advances to the next byte, reading the next chunk when this one is used up.
    void GotoNextChar() {
        if (current_ < end_ && ++current_ == end_)
            ReadChunk();
    }
    // The current byte (0 at the end), then advances.
    char ReadChar() {
        if (current_ == end_)
            return '\0';
        char c = buffer_[current_];
        GotoNextChar();
        return c;
    }
    // The current byte without advancing (0 at the end).
    char PeekChar() const { return current_ == end_ ? '\0' : buffer_[current_]; }
    // Appends to out the bytes before the first one that stop() accepts or the end, at most
    // limit bytes, scanning the buffer directly; the stop byte stays unread. Returns the count.
    template <class Stop> std::size_t AppendUntil(std::string& out, std::size_t limit, Stop stop) {
        std::size_t total = 0;
        while (total < limit && current_ < end_) {
            std::size_t start = current_;
            std::size_t last = current_ + std::min(end_ - current_, limit - total);
            while (current_ < last && !stop(buffer_[current_]))
                ++current_;
            out.append(buffer_.data() + start, current_ - start);
            total += current_ - start;
            if (current_ == end_)
                ReadChunk();
            else if (current_ < last)
                break;
        }
        return total;
    }
    // The bytes up to the next line end, which is consumed.
    std::string ReadLine();
    // As ReadLine into buf of at most len bytes plus a zero byte; a longer line is cut and its
    // rest returned by the next call. Returns the number of bytes stored.
    std::size_t ReadLineToBuf(char* buf, std::size_t len);
    // Stream offset of the current byte.
    int64_t GetPos() const;
    // Moves to stream offset p and reads a new chunk.
    void SetPos(int64_t p);

private:
    void ReadChunk();
    // Consumes the line end at the current byte (CR, LF, CR LF or LF CR); false when none.
    bool ConsumeLineEnd();

    std::istream& stream_;
    std::vector<char> buffer_;
    std::size_t end_ = 0;
    std::size_t current_ = 0;
};

} // namespace vexa
