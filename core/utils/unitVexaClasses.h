// The system's string-keyed lists: an ordered list of key texts with objects, and the keyed
// list of text values built on it. Objects in lists are shared: a list keeps each object it
// holds alive, an object held under several keys or in several lists is destroyed once when
// its last holder lets go, and nested lists go with their parent.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace vexa {

// Base of every object a list can hold.
class TObject {
public:
    virtual ~TObject() = default;
};

using TObjectPtr = std::shared_ptr<TObject>;

// The object when its class is exactly T (not a class derived from it), else null.
template <class T> T* ExactlyOf(const TObjectPtr& object) {
    return object && typeid(*object) == typeid(T) ? static_cast<T*>(object.get()) : nullptr;
}

// One text value held as a list object.
class TStringObject : public TObject {
public:
    explicit TStringObject(std::string value) : Value(std::move(value)) {}

    std::string Value; // the text held
};

// An ordered list of key texts, each with an optional object. Lookups compare keys without
// regard to case; the list is not sorted and a key may occur more than once.
class TStringList : public TObject {
public:
    // One line of the list.
    struct TEntry {
        std::string Key;   // the line's text
        TObjectPtr Object; // the object held with it, or null
    };

    // Number of lines.
    int Count() const { return static_cast<int>(entries_.size()); }
    // The text of line index (0-based); raises std::out_of_range outside the list.
    const std::string& Strings(int index) const;
    // The object of line index, or null; raises std::out_of_range outside the list.
    const TObjectPtr& Objects(int index) const;
    // Replaces the object of line index.
    void SetObject(int index, TObjectPtr object);
    // Appends a line without object; returns its index.
    int Add(std::string key);
    // Appends a line with an object; returns its index.
    int AddObject(std::string key, TObjectPtr object);
    // Index of the first line whose text equals key without regard to case; -1 when none.
    int IndexOf(std::string_view key) const;
    // Removes line index; raises std::out_of_range outside the list.
    void Delete(int index);
    // Removes every line, letting go of the objects.
    void Clear() { entries_.clear(); }
    // The lines in order, for iteration.
    const std::vector<TEntry>& Entries() const { return entries_; }

private:
    std::vector<TEntry> entries_;
};

// A string list of text values keyed by name (keys compared without regard to case).
// Values are held as TStringObject; any other object may be held under a key as well.
class TVexaList : public TStringList {
public:
    // ownsObjects: whether the creator hands the objects it adds over to the list. Objects
    // are shared, so the flag changes no lifetime: a list never leaves a dangling object.
    explicit TVexaList(bool ownsObjects) : OwnsObjects(ownsObjects) {}

    // Stores Value under Key: a new line when Key is absent; otherwise the first line of Key
    // gets the value (a non-text object there is replaced by the text).
    void AddString(std::string_view key, std::string value);
    // AddString for every text value of other, in order; null does nothing.
    void AddStrings(const TVexaList* other);
    // The object held under Key (first match); null when Key is absent.
    TObjectPtr GetObject(std::string_view key) const;
    // The text held under Key; empty when Key is absent or holds no text object.
    std::string GetString(std::string_view key) const;
    // GetString as a decimal integer; defaultValue when it is not one.
    int GetInteger(std::string_view key, int defaultValue) const;
    // True when Key is present.
    bool HasItem(std::string_view key) const { return IndexOf(key) >= 0; }

    const bool OwnsObjects; // the creator handed its objects over to the list
};

// Lets go of every object of the list and empties it; the list stays. Null does nothing.
void FreeAndClearObjectsInList(TStringList* list);

// Lets go of a list together with its objects and clears the caller's variable.
template <typename List> void FreeAndClearList(std::unique_ptr<List>& list) {
    list.reset();
}
template <typename List> void FreeAndClearList(std::shared_ptr<List>& list) {
    list.reset();
}

} // namespace vexa
