// The XML-bean message model.
#include "core/service/unitVexaCommonXmlBean.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

#include <charconv>
#include <cmath>
#include <typeinfo>

namespace vexa {

namespace {

// Returns shared ownership rather than a bare pointer, so DeleteSubItem can erase the entry and
// still hand the item back alive. An object of a class derived from T fails the exact test and
// gives null.
template <class T> std::shared_ptr<T> ExactlyOfShared(const TObjectPtr& object) {
    return ExactlyOf<T>(object) ? std::static_pointer_cast<T>(object) : nullptr;
}

// Stores the name twice, as the list key that lookups use and inside the pair. PairValue casts
// without a check, so objects in NodeValues and Attributes must be TVexaNameValue.
void AppendPair(TStringList& list, const std::string& name, const std::string& value) {
    list.AddObject(name, std::make_shared<TVexaNameValue>(name, value));
}

// The first match wins: after appending a=1 and a=2, reading a gives 1, and once DeletePair has
// removed that pair it gives 2. A missing name and a stored empty value look the same.
std::string PairValue(const TStringList& list, const std::string& name) {
    int index = list.IndexOf(name);
    return index < 0 ? "" : static_cast<TVexaNameValue&>(*list.Objects(index)).Value;
}

bool DeletePair(TStringList& list, const std::string& name) {
    int index = list.IndexOf(name);
    if (index < 0)
        return false;
    list.Delete(index);
    return true;
}

} // namespace

// ---- head and extras ----

void TCommonNodeObject::SetNodeValue(const std::string& name, const std::string& value) {
    AppendPair(NodeValues, name, value);
}

void TCommonNodeObject::SetAttributeValue(const std::string& name, const std::string& value) {
    AppendPair(Attributes, name, value);
}

std::string TCommonNodeObject::GetNodeValue(const std::string& name) const {
    return PairValue(NodeValues, name);
}

std::string TCommonNodeObject::GetAttributeValue(const std::string& name) const {
    return PairValue(Attributes, name);
}

bool TCommonNodeObject::DeleteNodeValue(const std::string& name) {
    return DeletePair(NodeValues, name);
}

bool TCommonNodeObject::DeleteAttributeValue(const std::string& name) {
    return DeletePair(Attributes, name);
}

bool TService::IsSucceed() const {
    // Trimming applies to the blank test alone: a code of spaces counts as success, while "00" or
    // " 0" does not.
    return rtl::Trim(ReplyCode).empty() || ReplyCode == "0";
}

void TItemProperty::SetExtProperty(const std::string& name, const std::string& value) {
    ExtProperties.emplace_back(name, value);
}

std::string TItemProperty::GetExtProperty(const std::string& name) const {
    for (const auto& [key, value] : ExtProperties)
        if (rtl::SameText(key, name))
            return value;
    return "";
}

// ---- entries ----

std::size_t TItemEntries::CheckIndex(int index) const {
    // Delete passes the result straight to vector erase, which checks nothing itself, so this test
    // is what stops a bad index there. Testing for negatives before the cast matters because -1
    // would become a huge unsigned value.
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return static_cast<std::size_t>(index);
}

int TItemEntries::IndexOf(std::string_view key) const {
    for (int i = 0; i < Count(); ++i)
        if (rtl::SameText(entries_[i].Key, key))
            return i;
    return -1;
}

int TItemEntries::Add(std::string key, TObjectPtr object) {
    entries_.push_back({std::move(key), std::move(object)});
    return Count() - 1;
}

void TItemEntries::Insert(int index, std::string key, TObjectPtr object) {
    // CheckIndex is not used here because index == Count() is valid for an insertion and means
    // appending.
    if (index < 0 || index > Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    entries_.insert(entries_.begin() + index, {std::move(key), std::move(object)});
}

void TItemEntries::Delete(int index) {
    entries_.erase(entries_.begin() + CheckIndex(index));
}

// ---- items ----

template <class T> T* TItem::NthOfKind(int index) const {
    // The index counts matching entries, not positions, because it is decremented just when the
    // kind matches. With entries property, item, item, index 1 for TItem skips the first item and
    // returns the one at position 2. A negative index gives null.
    for (const auto& entry : Entries.Entries())
        if (T* found = ExactlyOf<T>(entry.Object); found && index-- == 0)
            return found;
    return nullptr;
}

template <class T> int TItem::CountOfKind() const {
    int count = 0;
    for (const auto& entry : Entries.Entries())
        if (ExactlyOf<T>(entry.Object))
            ++count;
    return count;
}

TItem* TItem::AddSubItem(const std::string& name) {
    return AddSubItem(name, "", nullptr);
}

TItem* TItem::AddSubItem(std::shared_ptr<TItem> item) {
    // Pointer and key are both taken before the item is moved into the list; item must not be
    // null. The key is a copy, so changing NodeName later leaves the entry under its old key:
    // GetSubItem follows NodeName, while lookups through Entries.IndexOf follow the key.
    TItem* added = item.get();
    std::string key = item->NodeName;
    Entries.Add(std::move(key), std::move(item));
    return added;
}

TItem* TItem::AddSubItem(const std::string& name, const std::string& nameAttribute,
                         const TVexaPublished* object) {
    auto item = std::make_shared<TItem>(name, nameAttribute);
    // The properties are copied as text at this moment, inherited ones first, so later changes to
    // object do not reach the item.
    if (object)
        for (const TVexaPropInfo* prop : object->ClassInfo().AllProperties())
            item->AddProperty(prop->Name, GetVexaPropText(*object, *prop));
    return AddSubItem(std::move(item));
}

TItem* TItem::AddItem(const std::string& name, const std::string& nameAttribute) {
    return AddSubItem(name.empty() ? "item" : name, nameAttribute, nullptr);
}

TItem* TItem::InsertSubItem(int index, const std::string& name) {
    auto item = std::make_shared<TItem>(name);
    // The entry shares ownership, so the returned pointer stays valid while the item remains in
    // Entries. Unlike InsertProperty, an index beyond the end raises std::out_of_range.
    Entries.Insert(index, name, item);
    return item.get();
}

TItem* TItem::GetSubItem(const std::string& name) const {
    for (const auto& entry : Entries.Entries())
        if (TItem* item = ExactlyOf<TItem>(entry.Object); item && item->NodeName == name)
            return item;
    return nullptr;
}

TItem* TItem::GetSubItem(int index) const {
    return NthOfKind<TItem>(index);
}

TItem* TItem::GetSubItemByAttr(const std::string& value) const {
    for (const auto& entry : Entries.Entries())
        if (TItem* item = ExactlyOf<TItem>(entry.Object); item && item->NameAttribute == value)
            return item;
    return nullptr;
}

int TItem::SubItemCount() const {
    return CountOfKind<TItem>();
}

std::shared_ptr<TItem> TItem::DeleteSubItem(const std::string& name, bool freeIt) {
    // Searching backwards removes the last match, whereas GetSubItem(name) returns the first, so
    // with repeated names the two reach different items. The local shared pointer keeps the item
    // alive across the erase; with freeIt it is dropped on return, and the item dies unless
    // someone else holds it.
    for (int i = Entries.Count() - 1; i >= 0; --i)
        if (auto item = ExactlyOfShared<TItem>(Entries.Object(i)); item && item->NodeName == name) {
            Entries.Delete(i);
            return freeIt ? nullptr : item;
        }
    return nullptr;
}

void TItem::DeleteSubItem(int index) {
    // The index is a position over all entries, unlike that of GetSubItem(int). With a property
    // followed by an item, GetSubItem(0) returns the item but DeleteSubItem(0) removes the
    // property.
    if (index < Entries.Count())
        Entries.Delete(index);
}

void TItem::AddProperty(const std::string& name, const std::string& text) {
    Entries.Add(name, std::make_shared<TItemProperty>(name, text));
}

namespace {

// Builds a group holding one line, keyed by the property's name, which is the shape both group
// overloads of AddProperty extend.
std::shared_ptr<TStringList> NewGroup(const std::string& name, const std::string& text) {
    auto group = std::make_shared<TStringList>();
    group->AddObject(name, std::make_shared<TItemProperty>(name, text));
    return group;
}

} // namespace

void TItem::AddProperty(const std::string& group, const std::string& name,
                        const std::string& text) {
    // The lookup takes the first entry with that key, ignoring case. When that entry is a sub-item
    // or plain property, it is left as it is and a new group is appended under the same key.
    int index = Entries.IndexOf(group);
    if (TStringList* found = index < 0 ? nullptr : ExactlyOf<TStringList>(Entries.Object(index)))
        found->AddObject(name, std::make_shared<TItemProperty>(name, text));
    else
        Entries.Add(group, NewGroup(name, text));
}

void TItem::AddProperty(int index, const std::string& name, const std::string& text) {
    TStringList* found = index >= 0 && index < Entries.Count()
                             ? ExactlyOf<TStringList>(Entries.Object(index))
                             : nullptr;
    // An index without a group does not become the new group's position: with two entries, index 5
    // appends a group at position 2 under the key "5".
    if (found)
        found->AddObject(name, std::make_shared<TItemProperty>(name, text));
    else
        Entries.Add(std::to_string(index), NewGroup(name, text));
}

void TItem::Add(std::shared_ptr<TStringList> group) {
    Entries.Add("", std::move(group));
}

void TItem::InsertProperty(int index, const std::string& name, const std::string& text) {
    auto property = std::make_shared<TItemProperty>(name, text);
    // Entries.Insert would reject an index beyond the count, so those are turned into an append:
    // with 3 entries, index 7 places the property at position 3. A negative index still raises
    // std::out_of_range.
    if (index >= Entries.Count())
        Entries.Add(name, std::move(property));
    else
        Entries.Insert(index, name, std::move(property));
}

void TItem::SetProperty(const std::string& name, const std::string& text) {
    int index = Entries.IndexOf(name);
    auto* property =
        index < 0 ? nullptr : dynamic_cast<TItemProperty*>(Entries.Object(index).get());
    // Covers both a missing key and a first match of another kind; the latter stays, and the
    // property is appended after it.
    if (!property) {
        AddProperty(name, text);
        return;
    }
    // The key matched without regard to case, so the name takes the caller's spelling, which the
    // exact comparison in GetProperty depends on. The entry's key keeps its earlier spelling.
    property->Name = name;
    property->Text = text;
}

std::string TItem::GetProperty(const std::string& name, bool caseInsensitive) const {
    // The wanted name is folded once, before the loop. The comparison uses each property's Name
    // rather than its entry key, and properties inside groups or sub-items are not searched.
    std::string wanted = caseInsensitive ? rtl::UpperCase(name) : name;
    for (const auto& entry : Entries.Entries()) {
        TItemProperty* property = ExactlyOf<TItemProperty>(entry.Object);
        if (property &&
            (caseInsensitive ? rtl::UpperCase(property->Name) : property->Name) == wanted)
            return XML_UnEscapeChars(property->GetValue());
    }
    return "";
}

std::string TItem::GetProperty(int index) const {
    TItemProperty* property = NthOfKind<TItemProperty>(index);
    return property ? XML_UnEscapeChars(property->GetValue()) : "";
}

std::string TItem::GetPropName(int index) const {
    // Counts plain properties just as GetProperty(int) does, so one index gives the name and value
    // of the same property.
    TItemProperty* property = NthOfKind<TItemProperty>(index);
    return property ? property->Name : "";
}

int TItem::PropertyCount() const {
    return CountOfKind<TItemProperty>();
}

std::string TRequest::GetSimpleProperty(const std::string& name) const {
    // Using find keeps a lookup from adding an empty entry, which operator[] would do.
    auto found = SimpleProperties.find(name);
    return found == SimpleProperties.end() ? "" : found->second;
}

// ---- the bean ----

TVexaCommonXmlBean::TVexaCommonXmlBean(bool withHead)
    : Items(std::make_shared<TItem>()), Request(std::make_shared<TRequest>()),
      Response(std::make_shared<TResponse>()) {
    // Without a head both pointers stay null, so code that reads Service or User must test them
    // first. Items starts as a tree of its own, separate from Request and Response.
    if (withHead) {
        Service = std::make_unique<TService>();
        User = std::make_unique<TUser>();
    }
}

void TVexaCommonXmlBean::SetResponse(std::shared_ptr<TResponse> response) {
    // Items may be the response itself. It must be compared and redirected before Response is
    // replaced, otherwise it would keep the old response alive and go on showing its items.
    if (Items == Response)
        Items = response;
    Response = std::move(response);
}

TItemProperty* TVexaCommonXmlBean::GetPropFromResponeItems(const std::string& itemName,
                                                           const std::string& propName) const {
    if (!Response)
        return nullptr;
    // Both steps look up entry keys ignoring case and take the first match. If that entry is of
    // another kind the result is null, even when a suitable one follows under the same key.
    int itemIndex = Response->Entries.IndexOf(itemName);
    TItem* item = itemIndex < 0 ? nullptr : ExactlyOf<TItem>(Response->Entries.Object(itemIndex));
    if (!item)
        return nullptr;
    int propIndex = item->Entries.IndexOf(propName);
    return propIndex < 0 ? nullptr : ExactlyOf<TItemProperty>(item->Entries.Object(propIndex));
}

TItemProperty* TVexaCommonXmlBean::GetPropFromResponeItems(int index,
                                                           const std::string& propName) const {
    if (!Response)
        return nullptr;
    // An index outside the entries raises std::out_of_range here, while an entry that is not an
    // item gives null. The cast also accepts classes derived from TItem, which the overload by
    // name does not.
    auto* item = dynamic_cast<TItem*>(Response->Entries.Object(index).get());
    if (!item)
        return nullptr;
    int propIndex = item->Entries.IndexOf(propName);
    return propIndex < 0 ? nullptr : ExactlyOf<TItemProperty>(item->Entries.Object(propIndex));
}

// ---- published properties ----

std::vector<const TVexaPropInfo*> TVexaClassInfo::AllProperties() const {
    // Recursion puts the root class's properties first. The pointers refer into each class's
    // Properties vector, so the class infos must outlive the result and must not gain or lose
    // properties while it is in use.
    std::vector<const TVexaPropInfo*> all =
        Parent ? Parent->AllProperties() : std::vector<const TVexaPropInfo*>();
    for (const auto& prop : Properties)
        all.push_back(&prop);
    return all;
}

const TVexaPropInfo* TVexaClassInfo::FindProperty(const std::string& name) const {
    // Since inherited properties come first, a base class's property hides one of the same name
    // declared further down.
    for (const TVexaPropInfo* prop : AllProperties())
        if (rtl::SameText(prop->Name, name))
            return prop;
    return nullptr;
}

void GetClassProperties(const TVexaClassInfo& cls, std::vector<std::string>& list) {
    for (const TVexaPropInfo* prop : cls.AllProperties())
        list.push_back(prop->Name);
}

bool IsAPropExist(const TVexaPublished& object, const std::string& name) {
    const TVexaPropInfo* prop = object.ClassInfo().FindProperty(name);
    // FindProperty ignores case, so the exact spelling is checked again: with a property Id,
    // asking for "ID" gives false although SetVexaPropValue would accept it.
    return prop && prop->Name == name;
}

namespace {

// A text as an integer truncated toward zero, within [min, max].
int64_t TextToOrdinal(const std::string& text, int64_t min, int64_t max) {
    std::string trimmed = rtl::Trim(text);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // The integer parse counts only if it consumed the whole text, which keeps large integers
    // exact. "12.9" stops at the point, goes through the floating-point route and becomes 12;
    // "-3.7" becomes -3.
    if (ec != std::errc() || end != trimmed.data() + trimmed.size()) {
        double real = std::trunc(rtl::StrToFloat(trimmed));
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // rejected as well.
        if (!(real >= static_cast<double>(min) && real <= static_cast<double>(max)))
            throw ERangeError("Range check error");
        value = static_cast<int64_t>(real);
    }
    // The integer route has so far been limited by int64_t alone: 3000000000 parses but exceeds
    // the default maximum of an Integer property and is refused here.
    if (value < min || value > max)
        throw ERangeError("Range check error");
    return value;
}

int64_t EnumOrdinal(const TVexaPropInfo& prop, const std::string& text) {
    // The position in EnumNames is the ordinal. Digits are not read as an ordinal, so "1" raises
    // unless an element has that name.
    for (std::size_t i = 0; i < prop.EnumNames.size(); ++i)
        if (rtl::SameText(prop.EnumNames[i], text))
            return static_cast<int64_t>(i);
    throw rtl::EConvertError("Invalid property element: " + text);
}

} // namespace

void SetVexaPropValue(TVexaPublished& object, const std::string& propName,
                      const std::string& value) {
    const TVexaPropInfo* prop = object.ClassInfo().FindProperty(propName);
    if (!prop)
        return;
    // Each branch must pass the variant alternative that the property's setter expects: int64_t
    // for ordinals, double for reals and dates, string for texts.
    switch (prop->Kind) {
    case TVexaPropKind::Integer:
        prop->Set(object, TextToOrdinal(value, prop->MinValue, prop->MaxValue));
        break;
    case TVexaPropKind::Int64:
        prop->Set(object, TextToOrdinal(value, INT64_MIN, INT64_MAX));
        break;
    case TVexaPropKind::Enumeration:
        prop->Set(object, EnumOrdinal(*prop, value));
        break;
    case TVexaPropKind::DateTime:
        // An empty text leaves the current date untouched, whereas an unreadable one overwrites it
        // with 0 instead of raising. Float shares the first rule, but its conversion errors reach
        // the caller.
        if (!value.empty()) {
            rtl::TDateTime when = 0;
            if (!rtl::TryStrToDateTime(value, when))
                when = 0;
            prop->Set(object, when);
        }
        break;
    case TVexaPropKind::Float:
        if (!value.empty())
            prop->Set(object, rtl::StrToFloat(value));
        break;
    case TVexaPropKind::String:
        prop->Set(object, value);
        break;
    }
}

std::string GetVexaPropText(const TVexaPublished& object, const TVexaPropInfo& prop) {
    // The getter must return the alternative that belongs to Kind, otherwise std::get throws
    // std::bad_variant_access.
    TVexaPropValue value = prop.Get(object);
    switch (prop.Kind) {
    case TVexaPropKind::Integer:
    case TVexaPropKind::Int64:
        return std::to_string(std::get<int64_t>(value));
    case TVexaPropKind::Enumeration: {
        auto ordinal = static_cast<std::size_t>(std::get<int64_t>(value));
        // An ordinal without a name is written as a number: 7 with three names gives "7", a text
        // that EnumOrdinal would not read back.
        return ordinal < prop.EnumNames.size() ? prop.EnumNames[ordinal] : std::to_string(ordinal);
    }
    case TVexaPropKind::Float:
        return rtl::FloatToStr(std::get<double>(value));
    case TVexaPropKind::DateTime:
        return rtl::DateTimeToStr(std::get<double>(value));
    case TVexaPropKind::String:
        return std::get<std::string>(value);
    }
    return "";
}

// ---- items to objects ----

namespace {

// Fills instance from the plain properties of an entry: each goes to the first published
// property whose name equals its trimmed name; with skipFailures a failed one is passed over.
void FillFromEntry(const TObjectPtr& entry, TVexaPublished& instance, bool useText,
                   bool skipFailures) {
    // A plain property or a group as the entry leaves the instance as it was.
    auto* item = dynamic_cast<TItem*>(entry.get());
    if (!item)
        return;
    const TVexaClassInfo& cls = instance.ClassInfo();
    for (const auto& sub : item->Entries.Entries()) {
        TItemProperty* property = ExactlyOf<TItemProperty>(sub.Object);
        if (!property)
            continue;
        const TVexaPropInfo* prop = cls.FindProperty(rtl::Trim(property->Name));
        if (!prop)
            continue;
        try {
            // With useText the element text is used even when the property has a Value; otherwise
            // GetValue prefers Value. For Value "5" and Text "6", an Integer property becomes 6 or
            // 5 accordingly.
            SetVexaPropValue(instance, prop->Name, useText ? property->Text : property->GetValue());
        } catch (const std::exception&) {
            // Rethrowing abandons the remaining properties, and those already assigned keep their
            // new values.
            if (!skipFailures)
                throw;
        }
    }
}

std::shared_ptr<TVexaPublished> InstanceOf(const TVexaClassInfo& cls,
                                           std::shared_ptr<TVexaPublished> instance) {
    // A supplied instance is filled in place, so properties without a counterpart in the item keep
    // their values; the factory is called just when none was given.
    return instance ? std::move(instance) : cls.Factory();
}

} // namespace

TVexaObjectMap TItem::GetItemsAsObjects(const TVexaClassInfo& cls) const {
    TVexaObjectMap map;
    for (int i = 0; i < Entries.Count(); ++i) {
        auto instance = cls.Factory();
        // Entries that are not items still get an instance, with its factory values, so the map
        // has one element for every position from 0 to Count() - 1.
        FillFromEntry(Entries.Object(i), *instance, false, false);
        map[i] = std::move(instance);
    }
    return map;
}

std::shared_ptr<TVexaPublished>
TItem::GetItemNodeAsObject(const std::string& name, const TVexaClassInfo& cls,
                           std::shared_ptr<TVexaPublished> instance) const {
    int index = Entries.IndexOf(name);
    if (index < 0)
        return nullptr;
    instance = InstanceOf(cls, std::move(instance));
    // The flags select GetValue and skip failures, so one bad value does not cost the rest of the
    // object.
    FillFromEntry(Entries.Object(index), *instance, false, true);
    return instance;
}

std::shared_ptr<TVexaPublished>
TItem::GetSubItemNodeAsObject(const std::string& name, const TVexaClassInfo& cls,
                              std::shared_ptr<TVexaPublished> instance) const {
    int index = Entries.IndexOf(name);
    if (index < 0)
        return nullptr;
    instance = InstanceOf(cls, std::move(instance));
    // In contrast to GetItemNodeAsObject, this reads Text and lets a conversion failure reach the
    // caller, even when a supplied instance is already partly filled.
    FillFromEntry(Entries.Object(index), *instance, true, false);
    return instance;
}

TVexaObjectMap TItem::GetSubItemNodeAsObjects(const std::string& name,
                                              const TVexaClassInfo& cls) const {
    TVexaObjectMap map;
    std::string key = rtl::Trim(name);
    for (int i = 0; i < Entries.Count(); ++i) {
        // Name is trimmed but the keys are not, and case counts here, unlike in the single-object
        // lookups. Matches at positions 1 and 4 yield map keys 1 and 4, so callers must not assume
        // consecutive keys.
        if (Entries.Key(i) != key)
            continue;
        auto instance = cls.Factory();
        FillFromEntry(Entries.Object(i), *instance, true, false);
        map[i] = std::move(instance);
    }
    return map;
}

std::shared_ptr<TVexaPublished> TItem::GetAsObject(const TVexaClassInfo& cls,
                                                   std::shared_ptr<TVexaPublished> instance) const {
    instance = InstanceOf(cls, std::move(instance));
    for (const TVexaPropInfo* prop : cls.AllProperties()) {
        // Presence decides, not content: an attribute that exists but is empty still hides a plain
        // property of the same name. Attribute names match without regard to case, whereas the
        // plain property must match exactly.
        bool fromAttribute = ExistsAttribute(prop->Name);
        std::string value =
            fromAttribute ? GetAttributeValue(prop->Name) : GetProperty(prop->Name, false);
        // An absent value leaves a number at its zero value instead of failing to convert.
        if (value.empty() && prop->Kind != TVexaPropKind::String && !fromAttribute)
            continue;
        // The names come from cls but the assignment goes by the instance's own class, so a name
        // that class does not publish is ignored. A failed conversion ends the loop with its
        // exception.
        SetVexaPropValue(*instance, prop->Name, value);
    }
    return instance;
}

} // namespace vexa
