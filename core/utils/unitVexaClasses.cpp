// The system's string-keyed lists.
#include "core/utils/unitVexaClasses.h"

#include "platform/rtl/SysUtils.h"

#include <stdexcept>

namespace vexa {
namespace {

// Accepts 0 to count - 1, so an empty list refuses every index; with count 3, both -1 and 3 throw.
// Indexing the vector does no range check of its own.
void CheckIndex(int index, int count) {
    if (index < 0 || index >= count)
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

const std::string& TStringList::Strings(int index) const {
    CheckIndex(index, Count());
    return entries_[index].Key;
}

const TObjectPtr& TStringList::Objects(int index) const {
    CheckIndex(index, Count());
    return entries_[index].Object;
}

void TStringList::SetObject(int index, TObjectPtr object) {
    CheckIndex(index, Count());
    entries_[index].Object = std::move(object);
}

int TStringList::Add(std::string key) {
    return AddObject(std::move(key), nullptr);
}

int TStringList::AddObject(std::string key, TObjectPtr object) {
    entries_.push_back({std::move(key), std::move(object)});
    return Count() - 1;
}

// Scans from the front, so for a repeated key the keyed methods of TVexaList reach just the
// earliest line.
int TStringList::IndexOf(std::string_view key) const {
    for (int i = 0; i < Count(); ++i)
        if (rtl::SameText(entries_[i].Key, key))
            return i;
    return -1;
}

void TStringList::Delete(int index) {
    CheckIndex(index, Count());
    // Later lines move down by one: deleting 1 of 4 lines turns the old 2 and 3 into 1 and 2, so a
    // loop that deletes should run backwards.
    entries_.erase(entries_.begin() + index);
}

void TVexaList::AddString(std::string_view key, std::string value) {
    int index = IndexOf(key);
    if (index < 0) {
        AddObject(std::string(key), std::make_shared<TStringObject>(std::move(value)));
        return;
    }
    // The text object is changed in place, so other holders of the same object see the new value
    // too; SetObject below swaps the object of this line alone.
    if (auto text = std::dynamic_pointer_cast<TStringObject>(Objects(index)))
        text->Value = std::move(value);
    else
        SetObject(index, std::make_shared<TStringObject>(std::move(value)));
}

// Values are copied, so the two lists do not come to share text objects. When other repeats a key,
// the later value wins: "a" = 1 then "A" = 2 leaves 2.
void TVexaList::AddStrings(const TVexaList* other) {
    if (!other)
        return;
    for (const TEntry& entry : other->Entries())
        if (auto text = std::dynamic_pointer_cast<TStringObject>(entry.Object))
            AddString(entry.Key, text->Value);
}

TObjectPtr TVexaList::GetObject(std::string_view key) const {
    int index = IndexOf(key);
    return index < 0 ? nullptr : Objects(index);
}

std::string TVexaList::GetString(std::string_view key) const {
    auto text = std::dynamic_pointer_cast<TStringObject>(GetObject(key));
    return text ? text->Value : std::string();
}

int TVexaList::GetInteger(std::string_view key, int defaultValue) const {
    std::string text = GetString(key);
    // Decimal only: an optional sign and digits, nothing else.
    std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // digits is where the first digit must stand: "-12" gives 1 and passes, while "" (0) and "-"
    // (1) end right there and yield the default. Length is not limited, so a number too large for
    // int still reaches StrToIntDef.
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return defaultValue;
    return rtl::StrToIntDef(text, defaultValue);
}

void FreeAndClearObjectsInList(TStringList* list) {
    if (list)
        list->Clear();
}

} // namespace vexa
