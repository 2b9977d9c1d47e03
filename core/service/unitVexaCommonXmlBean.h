// The XML-bean message model: the bean with its head (service and caller), the keyed item tree
// with its properties and property groups, request and response, and the mapping of items onto
// objects through a registry of published properties.
#pragma once

#include "core/utils/unitVexaClasses.h"
#include "core/utils/unitVexaException.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vexa {

// A name with a value, held in the extras of head and item nodes.
class TVexaNameValue : public TObject {
public:
    TVexaNameValue(std::string name, std::string value)
        : Name(std::move(name)), Value(std::move(value)) {}
    std::string Name;  // the pair's name
    std::string Value; // the pair's value
};

// Extras that any head or item node can carry beyond its fixed fields.
class TCommonNodeObject : public TObject {
public:
    // Extra child values, written as child elements (name compared without regard to case).
    TStringList NodeValues;
    // Extra attributes, written onto the node's element.
    TStringList Attributes;

    // Appends a pair to NodeValues; an existing pair of that name stays.
    void SetNodeValue(const std::string& name, const std::string& value);
    // Appends a pair to Attributes; an existing pair of that name stays.
    void SetAttributeValue(const std::string& name, const std::string& value);
    // The value of the first node-value pair of that name; empty when none.
    std::string GetNodeValue(const std::string& name) const;
    // The value of the first attribute pair of that name; empty when none.
    std::string GetAttributeValue(const std::string& name) const;
    // A node-value pair of that name exists.
    bool ExistsNode(const std::string& name) const { return NodeValues.IndexOf(name) >= 0; }
    // An attribute pair of that name exists.
    bool ExistsAttribute(const std::string& name) const { return Attributes.IndexOf(name) >= 0; }
    // Removes the first node-value pair of that name; false when none.
    bool DeleteNodeValue(const std::string& name);
    // Removes the first attribute pair of that name; false when none.
    bool DeleteAttributeValue(const std::string& name);
};

// The service head of a bean.
class TService : public TCommonNodeObject {
public:
    std::string Handler;      // the service's name
    std::string HandleTime;   // when the service handled the message
    std::string Action;       // the operation's name
    bool Synchronize = false; // callers set it to true
    std::string ReplyCode;    // the reply's code
    std::string ReplyMsg;     // the reply's message
    std::string LastGetTime;  // read from replies only

    // True when ReplyCode is blank or exactly "0".
    bool IsSucceed() const;
};

// The caller head of a bean.
class TUser : public TCommonNodeObject {
public:
    std::string UserId;            // the caller's id
    std::string LoginName;         // login name
    std::string Password;          // password as the service expects it
    std::string LoginType;         // kind of login
    std::string UserType;          // kind of user
    std::string EncryptedPassword; // encrypted password
};

// A named value of an item.
class TItemProperty : public TObject {
public:
    TItemProperty(std::string name = "", std::string text = "")
        : Name(std::move(name)), Text(std::move(text)) {}
    std::string Name;     // the property's name
    std::string DataType; // the dataType attribute of a grouped property
    std::string Value;    // the value attribute of a grouped property
    std::string Text;     // the element text
    // Extra properties, not written to XML.
    std::vector<std::pair<std::string, std::string>> ExtProperties;

    // Value when it is not empty, else Text.
    std::string GetValue() const { return Value.empty() ? Text : Value; }
    // Appends an extra pair.
    void SetExtProperty(const std::string& name, const std::string& value);
    // The value of the first extra pair of that name (case ignored); empty when none.
    std::string GetExtProperty(const std::string& name) const;
};

// An ordered list of keyed entries (keys compared without regard to case; keys may repeat).
class TItemEntries {
public:
    using TEntry = TStringList::TEntry;

    // Number of entries.
    int Count() const { return static_cast<int>(entries_.size()); }
    // Key of entry index; std::out_of_range outside the list.
    const std::string& Key(int index) const { return entries_.at(CheckIndex(index)).Key; }
    // Object of entry index; std::out_of_range outside the list.
    const TObjectPtr& Object(int index) const { return entries_.at(CheckIndex(index)).Object; }
    // Index of the first entry keyed key (case ignored); -1 when none.
    int IndexOf(std::string_view key) const;
    // Appends an entry; returns its index.
    int Add(std::string key, TObjectPtr object);
    // Inserts an entry at index (0..Count); std::out_of_range beyond.
    void Insert(int index, std::string key, TObjectPtr object);
    // Removes entry index; std::out_of_range outside the list.
    void Delete(int index);
    // Removes every entry.
    void Clear() { entries_.clear(); }
    // The entries in order.
    const std::vector<TEntry>& Entries() const { return entries_; }

private:
    std::size_t CheckIndex(int index) const;
    std::vector<TEntry> entries_;
};

class TVexaClassInfo;
class TVexaPublished;
// Instances made by the mapping, keyed by the position of the entry they were made from.
using TVexaObjectMap = std::map<int, std::shared_ptr<TVexaPublished>>;

// A node of the item tree. An entry is a sub-item (exactly TItem), a plain property
// (TItemProperty) or a property group (a TStringList of name/TItemProperty lines).
class TItem : public TCommonNodeObject {
public:
    TItem(std::string nodeName = "", std::string nameAttribute = "")
        : NodeName(std::move(nodeName)), NameAttribute(std::move(nameAttribute)) {}

    std::string NodeName;      // the element name of the item
    std::string NameAttribute; // the value of its name attribute
    TItemEntries Entries;      // the item's content

    // Appends a new sub-item named and keyed name; returns it.
    TItem* AddSubItem(const std::string& name = "item");
    // Appends item (ownership passes to this item), keyed by its NodeName; returns it.
    TItem* AddSubItem(std::shared_ptr<TItem> item);
    // Appends a new sub-item with a plain property per published property of object.
    TItem* AddSubItem(const std::string& name, const std::string& nameAttribute,
                      const TVexaPublished* object);
    // AddSubItem(name, nameAttribute, none), "item" for an empty name.
    TItem* AddItem(const std::string& name, const std::string& nameAttribute);
    // Inserts a new sub-item at position index over all entries.
    TItem* InsertSubItem(int index, const std::string& name);
    // The first sub-item whose NodeName equals name exactly; null when none.
    TItem* GetSubItem(const std::string& name) const;
    // The index-th sub-item; null when there are fewer.
    TItem* GetSubItem(int index) const;
    // The first sub-item whose NameAttribute equals value exactly; null when none.
    TItem* GetSubItemByAttr(const std::string& value) const;
    // Number of sub-items.
    int SubItemCount() const;
    // GetSubItem("items").
    TItem* GetListItem() const { return GetSubItem("items"); }
    // Removes the last sub-item named exactly name. Without freeIt the removed item is handed
    // back and lives on with the caller; with freeIt (or when there is none) the result is null.
    std::shared_ptr<TItem> DeleteSubItem(const std::string& name, bool freeIt);
    // Removes the entry at position index over all entries; nothing past the end.
    void DeleteSubItem(int index);
    // Appends a plain property keyed name.
    void AddProperty(const std::string& name, const std::string& text);
    // Adds the property to the group keyed group, appending the group when there is none.
    void AddProperty(const std::string& group, const std::string& name, const std::string& text);
    // Adds the property to the group at position index, or a new group keyed by its decimal text.
    void AddProperty(int index, const std::string& name, const std::string& text);
    // Appends an existing group with an empty key.
    void Add(std::shared_ptr<TStringList> group);
    // Inserts a plain property at position index over all entries (appends past the end).
    void InsertProperty(int index, const std::string& name, const std::string& text);
    // Sets the property keyed name, or appends a new plain property.
    void SetProperty(const std::string& name, const std::string& text);
    // GetValue of the first plain property named name; empty when none.
    std::string GetProperty(const std::string& name, bool caseInsensitive = false) const;
    // GetValue of the index-th plain property; empty when there are fewer.
    std::string GetProperty(int index) const;
    // Name of the index-th plain property; empty when there are fewer.
    std::string GetPropName(int index) const;
    // Number of plain properties.
    int PropertyCount() const;
    // Removes all entries.
    void Clear() { Entries.Clear(); }
    // Text unchanged: values come from the DOM, which resolved every reference.
    static std::string XML_UnEscapeChars(const std::string& text) { return text; }

    // One new instance of cls per entry, filled from that entry's plain properties.
    TVexaObjectMap GetItemsAsObjects(const TVexaClassInfo& cls) const;
    // The entry keyed name (case ignored) as an instance; a property that fails is passed over.
    std::shared_ptr<TVexaPublished>
    GetItemNodeAsObject(const std::string& name, const TVexaClassInfo& cls,
                        std::shared_ptr<TVexaPublished> instance = nullptr) const;
    // The entry keyed name as an instance, each property set from its Text.
    std::shared_ptr<TVexaPublished>
    GetSubItemNodeAsObject(const std::string& name, const TVexaClassInfo& cls,
                           std::shared_ptr<TVexaPublished> instance = nullptr) const;
    // Every entry keyed exactly the trimmed name as an instance.
    TVexaObjectMap GetSubItemNodeAsObjects(const std::string& name,
                                           const TVexaClassInfo& cls) const;
    // The item itself as an instance: extra attributes first, else plain properties.
    std::shared_ptr<TVexaPublished>
    GetAsObject(const TVexaClassInfo& cls,
                std::shared_ptr<TVexaPublished> instance = nullptr) const;

private:
    // The index-th entry of the exact class T; null when there are fewer.
    template <class T> T* NthOfKind(int index) const;
    template <class T> int CountOfKind() const;
};

// The request of a body.
class TRequest : public TItem {
public:
    TRequest() : TItem() {}
    // Simple properties, unique case-sensitive names in ascending byte order.
    std::map<std::string, std::string> SimpleProperties;
    // When not empty, written inside the request element instead of everything else.
    std::string RawXml;

    // Puts name to value, replacing an existing value.
    void AddSimpleProperty(const std::string& name, const std::string& value) {
        SimpleProperties[name] = value;
    }
    // The value stored under name (exact); empty when none.
    std::string GetSimpleProperty(const std::string& name) const;
};

// The response of a body.
class TResponse : public TRequest {};

// The message exchanged with the online services.
class TVexaCommonXmlBean {
public:
    // withHead: the bean has Service and User.
    explicit TVexaCommonXmlBean(bool withHead);

    std::unique_ptr<TService> Service;   // head service part, or null
    std::unique_ptr<TUser> User;         // head caller part, or null
    std::shared_ptr<TItem> Items;        // items below the body; may be Request or Response
    std::shared_ptr<TRequest> Request;   // the request
    std::shared_ptr<TResponse> Response; // the response
    int64_t CreateTime = 0;              // read from the head of a parsed bean

    // Replaces the response.
    void SetResponse(std::shared_ptr<TResponse> response);
    // The plain property keyed propName of the sub-item keyed itemName of the response.
    TItemProperty* GetPropFromResponeItems(const std::string& itemName,
                                           const std::string& propName) const;
    // The plain property keyed propName of the entry at position index of the response.
    TItemProperty* GetPropFromResponeItems(int index, const std::string& propName) const;
};

// ---- published properties of mapped classes ----

// Kinds of published property the mapping converts.
enum class TVexaPropKind { Integer, Int64, Enumeration, Float, DateTime, String };

// A property's value: an ordinal, a real number or a text.
using TVexaPropValue = std::variant<int64_t, double, std::string>;

// One published property: name, kind, range or element names, and typed access.
struct TVexaPropInfo {
    std::string Name;                   // the property's name
    TVexaPropKind Kind;                 // how texts convert to it
    int64_t MinValue = INT32_MIN;       // integer range
    int64_t MaxValue = INT32_MAX;       // integer range
    std::vector<std::string> EnumNames; // element names of an enumeration, by ordinal
    std::function<void(TVexaPublished&, const TVexaPropValue&)> Set; // typed setter
    std::function<TVexaPropValue(const TVexaPublished&)> Get;        // typed getter
};

// A class with published properties: its name, base, properties and factory.
class TVexaClassInfo {
public:
    std::string ClassName;                                    // the class's name
    const TVexaClassInfo* Parent = nullptr;                   // base class, or null
    std::vector<TVexaPropInfo> Properties;                    // declared properties, in order
    std::function<std::shared_ptr<TVexaPublished>()> Factory; // a new zero-valued instance

    // Every published property, inherited ones first.
    std::vector<const TVexaPropInfo*> AllProperties() const;
    // The first property whose name equals name, case ignored; null when none.
    const TVexaPropInfo* FindProperty(const std::string& name) const;
};

// Base of the objects that items map onto.
class TVexaPublished : public TObject {
public:
    // The object's class.
    virtual const TVexaClassInfo& ClassInfo() const = 0;
};

// Raised when a value lies outside the range of its property.
class ERangeError : public TVexaException {
public:
    explicit ERangeError(const std::string& message) : TVexaException(message) {}
};

// Appends the names of the published properties of cls, inherited ones first.
void GetClassProperties(const TVexaClassInfo& cls, std::vector<std::string>& list);
// Object's class has a published property named exactly name.
bool IsAPropExist(const TVexaPublished& object, const std::string& name);
// Assigns a text to the published property propName of object by its kind; nothing when
// there is no such property. Raises rtl::EConvertError or ERangeError.
void SetVexaPropValue(TVexaPublished& object, const std::string& propName,
                      const std::string& value);
// The property's current value as text.
std::string GetVexaPropText(const TVexaPublished& object, const TVexaPropInfo& prop);

} // namespace vexa
