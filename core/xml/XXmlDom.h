// The system's own XML document model: a tree of nodes of twelve types, loaded through the
// tokenizer of the pull reader and written back as text. Text inside the model is UTF-8; a
// document is decoded from its declared character set when loaded and saved as GBK.
//
// Ownership: a document owns the nodes it loads or makes, in one store that is released in one
// step when the document goes. A node made on its own (by its constructor) owns a store of its
// own and is shared through counted references (TRef), as the node lists share it. A count on a
// document's node also keeps that document's store alive, so a node handed out stays valid for
// as long as it is held. Names are kept once per store; loaded values stay in the loaded text
// until they are changed.
#pragma once

#include "core/xml/XUtils.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// Node types, in the W3C DOM's order.
enum TXmlDNodeType : uint8_t {
    XMLDNODE_ELEMENT,
    XMLDNODE_ATTRIBUTE,
    XMLDNODE_TEXT,
    XMLDNODE_CDATA_SECTION,
    XMLDNODE_ENTITY_REFERENCE,
    XMLDNODE_ENTITY,
    XMLDNODE_PROCESSING_INSTRUCTION,
    XMLDNODE_COMMENT,
    XMLDNODE_DOCUMENT,
    XMLDNODE_DOCUMENT_TYPE,
    XMLDNODE_DOCUMENT_FRAGMENT,
    XMLDNODE_NOTATION
};

class TXmlDNode;
class TXmlDElement;
class TXmlDAttribute;
class TXmlDDocumentType;
class TXmlDNodeList;
class TXmlDNamedNodeMap;
class TXmlDStorage;
struct TXmlDNodeLists;

// What the text fields of the nodes share: they read like std::string (compare with, convert to
// and join with strings) while the bytes stay where the node's store keeps them.
template <class T> class TXmlDTextOps {
public:
    operator std::string() const { return std::string(Self().View()); }
    operator std::string_view() const { return Self().View(); }
    const char* data() const { return Self().View().data(); }
    std::size_t size() const { return Self().View().size(); }
    bool empty() const { return Self().View().empty(); }

    friend bool operator==(const T& a, const T& b) { return a.View() == b.View(); }
    friend bool operator==(const T& a, std::string_view b) { return a.View() == b; }
    friend bool operator==(const T& a, const char* b) { return a.View() == b; }
    friend std::string operator+(const T& a, const T& b) { return Join(a.View(), b.View()); }
    friend std::string operator+(const T& a, std::string_view b) { return Join(a.View(), b); }
    friend std::string operator+(std::string_view a, const T& b) { return Join(a, b.View()); }
    friend std::string operator+(const T& a, const char* b) { return Join(a.View(), b); }
    friend std::string operator+(const char* a, const T& b) { return Join(a, b.View()); }
    friend std::string operator+(const T& a, char b) { return Join(a.View(), {&b, 1}); }
    friend std::ostream& operator<<(std::ostream& out, const T& s) { return out << s.View(); }

private:
    const T& Self() const { return static_cast<const T&>(*this); }
    static std::string Join(std::string_view a, std::string_view b) {
        std::string out;
        out.reserve(a.size() + b.size());
        out.append(a).append(b);
        return out;
    }
};

// A name kept once in a store, with the parts before and after its first ":".
struct TXmlDNameEntry {
    const char* Data;
    uint32_t Size;
    uint32_t Hash;
    const TXmlDNameEntry* Prefix;
    const TXmlDNameEntry* Local;
};

// The empty name.
extern const TXmlDNameEntry XmlDEmptyName;

// A name field of a node. A text that is no kept name (a literal that a caller compares or
// chooses it with) may stand in for one.
class TXmlDName : public TXmlDTextOps<TXmlDName> {
public:
    TXmlDName() = default;
    explicit TXmlDName(const TXmlDNameEntry* entry) : bits_(reinterpret_cast<uintptr_t>(entry)) {}
    TXmlDName(const char* text) : bits_(reinterpret_cast<uintptr_t>(text) | LiteralBit) {}
    std::string_view View() const {
        if (bits_ & LiteralBit)
            return reinterpret_cast<const char*>(bits_ & ~LiteralBit);
        return {Entry()->Data, Entry()->Size};
    }
    // The kept name (the empty one for a literal).
    const TXmlDNameEntry* Entry() const {
        return bits_ & LiteralBit ? &XmlDEmptyName : reinterpret_cast<const TXmlDNameEntry*>(bits_);
    }

private:
    // Kept names are aligned, so the lowest bit of a pointer tells a literal.
    static constexpr uintptr_t LiteralBit = 1;
    uintptr_t bits_ = reinterpret_cast<uintptr_t>(&XmlDEmptyName);
};

// A value field of a node: bytes of the loaded text or of the node's store.
class TXmlDString : public TXmlDTextOps<TXmlDString> {
public:
    TXmlDString() = default;
    TXmlDString(const char* text) : TXmlDString(std::string_view(text)) {}
    explicit TXmlDString(std::string_view bytes)
        : data_(bytes.data()), size_(static_cast<uint32_t>(bytes.size())) {}
    std::string_view View() const { return {data_, size_}; }

private:
    const char* data_ = "";
    uint32_t size_ = 0;
};

// The Prefix and LocalName fields of a node: parts of its name, read from the name itself.
template <bool prefix> class TXmlDNamePart : public TXmlDTextOps<TXmlDNamePart<prefix>> {
public:
    TXmlDNamePart() = default;
    TXmlDNamePart(const TXmlDNamePart&) = delete;
    TXmlDNamePart& operator=(const TXmlDNamePart&) = delete;
    std::string_view View() const;
};

inline bool operator==(const TXmlDName& a, const TXmlDString& b) {
    return a.View() == b.View();
}

// List of nodes; a linking list sets its members' parent and sibling links. A node's children and
// attributes are linking lists, made when they are first asked for; a selection is a list of its
// own that counts its members.
class TXmlDNodeList : public TRefObject {
public:
    // A list of its own (linkNodes false), or a view of the owner's children.
    TXmlDNodeList(TXmlDNode* ownerNode, bool linkNodes);
    ~TXmlDNodeList() override;

    // The node whose list this is, or for which it was selected.
    TXmlDNode* OwnerNode;
    // Members get OwnerNode as parent and their neighbours as siblings.
    const bool LinkNodes;

    // Number of members.
    int32_t Count() const;
    // Member at index; std::out_of_range outside the list.
    TXmlDNode* Item(int32_t index) const;
    // Inserts node at index (-1: at the end); returns the index.
    int32_t Insert(TXmlDNode* node, int32_t index);
    // Removes the member at index.
    void Delete(int32_t index);
    // Removes node; returns its former index or -1.
    int32_t Remove(TXmlDNode* node);
    // Replaces the member at index by node.
    void Replace(TXmlDNode* node, int32_t index);
    // Removes every member.
    void Clear();
    // Index of node, -1 when absent.
    int32_t IndexOf(const TXmlDNode* node) const;

protected:
    TXmlDNodeList(TXmlDNode* ownerNode, bool linkNodes, bool attributes);
    // A linking list's members in order, gathered from the owner's links when first needed.
    const std::vector<TXmlDNode*>& Members() const;

private:
    friend class TXmlDNode;
    // Keeps the gathered members in step with a node appended to the owner's links.
    void Appended(TXmlDNode* node);
    void Changed() { indexed_ = false; }

    const bool attributes_ = false;
    mutable bool indexed_ = false;
    mutable std::vector<TXmlDNode*> members_;
};

// Node list addressed by NodeName.
class TXmlDNamedNodeMap : public TXmlDNodeList {
public:
    // The first member named exactly name with its index; null and -1 when none.
    TXmlDNode* FindNamedItem(std::string_view name, int32_t& index) const;
    // The first member named exactly name, or null.
    TXmlDNode* GetNamedItem(std::string_view name) const;
    // The first member named exactly name; raises when none.
    TXmlDNode* GetValidNamedItem(std::string_view name) const;
    // Replaces the member of node's name, or appends node; returns the index.
    int32_t SetNamedItem(TXmlDNode* node);
    // Removes the member named name; returns its index or -1.
    int32_t RemoveNamedItem(std::string_view name);

private:
    friend struct TXmlDNodeLists;
    explicit TXmlDNamedNodeMap(TXmlDNode* ownerNode) : TXmlDNodeList(ownerNode, true, true) {}
};

// The ChildNodes field of a node: its children as a linking list, made when first asked for.
class TXmlDChildNodes {
public:
    TXmlDChildNodes() = default;
    TXmlDChildNodes(const TXmlDChildNodes&) = delete;
    TXmlDChildNodes& operator=(const TXmlDChildNodes&) = delete;
    TXmlDNodeList* operator->() const { return List(); }
    TXmlDNodeList& operator*() const { return *List(); }
    operator TXmlDNodeList*() const { return List(); }

private:
    TXmlDNodeList* List() const;
};

// The Attributes field of a node: its attributes as a linking list, made when first asked for.
class TXmlDAttributes {
public:
    TXmlDAttributes() = default;
    TXmlDAttributes(const TXmlDAttributes&) = delete;
    TXmlDAttributes& operator=(const TXmlDAttributes&) = delete;
    TXmlDNamedNodeMap* operator->() const { return List(); }
    TXmlDNamedNodeMap& operator*() const { return *List(); }
    operator TXmlDNamedNodeMap*() const { return List(); }

private:
    TXmlDNamedNodeMap* List() const;
};

// An attribute as an element keeps it until its attribute nodes are asked for.
struct TXmlDAttributeRecord {
    const TXmlDNameEntry* Name;
    TXmlDString Value;
};

// A node of the document tree. Lists count their members; parent and sibling links count
// nothing.
class TXmlDNode : public TRefObject {
public:
    ~TXmlDNode() override;

    // The node's type, fixed at construction.
    const TXmlDNodeType NodeType;

private:
    uint8_t flags_ = 0;

public:
    // The four fields below take no room: each finds its node from its own address.
    // The children in order (a linking list).
    [[no_unique_address]] TXmlDChildNodes ChildNodes;
    // The attributes in order (a linking list; elements use it).
    [[no_unique_address]] TXmlDAttributes Attributes;
    // The part of NodeName before its first ":", empty when it has none.
    [[no_unique_address]] TXmlDNamePart<true> Prefix;
    // The part of NodeName after its first ":", all of it when it has none.
    [[no_unique_address]] TXmlDNamePart<false> LocalName;

private:
    TXmlDStorage* storage_;

public:
    // The node's name as its class defines it; refreshed by NodeNameChanged.
    TXmlDName NodeName;
    // The node whose linking list holds this node, or null.
    TXmlDNode* ParentNode = nullptr;
    // The previous neighbour in that list, or null.
    TXmlDNode* PreviousSibling = nullptr;
    // The next neighbour in that list, or null.
    TXmlDNode* NextSibling = nullptr;

    // The name that the class gives the node.
    virtual std::string InternalGetNodeName() const = 0;
    // The node's value by class.
    virtual std::string GetNodeValue() const = 0;
    // Sets the node's value; refused by classes without a value.
    virtual void SetNodeValue(const std::string& text) = 0;
    // The node's text by class.
    std::string GetText() const;
    // Sets the node's text; refused by classes without a text.
    virtual void SetText(const std::string& text) = 0;
    // The node's XML text.
    std::string GetXml() const;
    // A new node of the same class with the node's own fields, without attributes or children.
    virtual TRef<TXmlDNode> Clone() const = 0;

    // The first child, or null.
    TXmlDNode* FirstChild() const { return firstChild_; }
    // The last child, or null.
    TXmlDNode* LastChild() const { return lastChild_; }
    // True when the node has a child.
    bool HasChildNodes() const { return firstChild_ != nullptr; }
    // The type's text ("element", "text"...).
    std::string NodeTypeString() const;
    // Recomputes NodeName, Prefix and LocalName from InternalGetNodeName.
    void NodeNameChanged();
    // Returns the node; raises when it has no parent.
    TXmlDNode* CheckParentNode();
    // Index of node among the children, -1 when absent.
    int32_t IndexOfChild(const TXmlDNode* node) const;
    // Inserts node among the children at index (-1: after the last) under the insertion rules;
    // a document fragment gives its children instead. Returns the index used.
    int32_t InsertChild(TXmlDNode* node, int32_t index);
    // InsertChild(node, -1).
    int32_t AppendChild(TXmlDNode* node);
    // Puts newChild (when not null) in oldChild's place; returns oldChild's former index.
    int32_t ReplaceChild(TXmlDNode* newChild, TXmlDNode* oldChild);
    // Removes node from the children; returns its former index.
    int32_t RemoveChild(TXmlDNode* node);
    // Removes every child.
    void RemoveAllChildren();
    // Removes every attribute.
    void RemoveAllAttributes();
    // Clone, with copies of the attributes and, when deep, of the whole subtree.
    TRef<TXmlDNode> CloneNode(bool deep) const;
    // A new non-linking list of the direct children named exactly name; the caller owns it.
    std::unique_ptr<TXmlDNodeList> SelectNodes(std::string_view name);
    // The first direct child named exactly name, or null.
    TXmlDNode* SelectSingleNode(std::string_view name) const;

protected:
    // A node on its own, with a store of its own.
    explicit TXmlDNode(TXmlDNodeType nodeType);
    // A node that lives in store's memory and belongs to it.
    TXmlDNode(TXmlDNodeType nodeType, TXmlDStorage* storage);

    void Retained() override;
    void Dropped(bool last) override;

    // Raises the refused-value message.
    [[noreturn]] void RefuseNodeValue() const;
    // Raises the refused-text message.
    [[noreturn]] void RefuseText() const;
    // Sets the name field to entry (the name parts follow it).
    void SetNameFields(const TXmlDNameEntry* entry);
    // The name kept in the node's store.
    const TXmlDNameEntry* Intern(std::string_view name) const;
    // A value kept in the node's store.
    TXmlDString Keep(std::string_view bytes) const;
    TXmlDStorage* Storage() const { return storage_; }

private:
    friend class TXmlDNodeList;
    friend class TXmlDNamedNodeMap;
    friend class TXmlDChildNodes;
    friend class TXmlDAttributes;
    template <bool> friend class TXmlDNamePart;
    friend class TXmlDElement;
    friend class TXmlDDocument;
    friend class TXmlDStorage;
    friend class TXmlDLoader;
    friend class TXmlDWriter;

    enum TFlag : uint8_t {
        InStore = 1,         // lives in storage_'s memory and is not deleted on its own
        AttributeMember = 2, // a member of its parent's attributes, not of its children
        AttributeNodes = 4,  // the attributes are nodes (attrFirst_/attrLast_), not records
        HasLists = 8,        // the store keeps lists made for the node
    };
    bool Has(TFlag flag) const { return (flags_ & flag) != 0; }

    // The lists of the node, made on first use.
    TXmlDNodeLists& Lists() const;
    // The lists of the node when they were made, else null.
    TXmlDNodeLists* ExistingLists() const;
    // The attributes as nodes: records are turned into attribute nodes at the first need.
    void MakeAttributeNodes() const;
    // The links of the children or the attribute nodes.
    TXmlDNode*& First(bool attributes) { return attributes ? attrFirst_ : firstChild_; }
    TXmlDNode*& Last(bool attributes) { return attributes ? attrLast_ : lastChild_; }
    // Links node into the children or attributes before `before` (null: at the end) and counts it.
    void Link(bool attributes, TXmlDNode* node, TXmlDNode* before);
    // Unlinks a member and drops its count (which may destroy it).
    void Unlink(bool attributes, TXmlDNode* node);
    // Drops every member of the children or the attributes, the last first.
    void UnlinkAll(bool attributes);
    // True when a member's count is part of this node's store, not a count of its own.
    bool CountsInStore(const TXmlDNode* member) const {
        return member->Has(InStore) && member->storage_ == storage_;
    }

    TXmlDNode* firstChild_ = nullptr;
    TXmlDNode* lastChild_ = nullptr;
    // The attribute nodes, or while there are none yet the records (attrRecords_, counts).
    union {
        struct {
            TXmlDNode* attrFirst_;
            TXmlDNode* attrLast_;
        };
        struct {
            TXmlDAttributeRecord* attrRecords_;
            uint32_t attrCount_;
            uint32_t attrCapacity_;
        };
    };
};

// A node whose content is one string: comments, texts and CDATA sections.
class TXmlDCharacterData : public TXmlDNode {
public:
    // The node's content.
    TXmlDString Data;

    // Length of Data in bytes.
    int32_t Count() const { return static_cast<int32_t>(Data.size()); }
    // Up to count bytes from offset.
    std::string SubstringData(int32_t offset, int32_t count) const;
    // Appends s.
    void AppendData(const std::string& s);
    // Inserts s before the byte at offset.
    void InsertData(int32_t offset, const std::string& s);
    // Deletes up to count bytes from offset.
    void DeleteData(int32_t offset, int32_t count);
    // DeleteData, then InsertData at offset.
    void ReplaceData(int32_t offset, int32_t count, const std::string& s);

    std::string GetNodeValue() const override { return Data; }
    void SetNodeValue(const std::string& text) override { Data = Keep(text); }
    void SetText(const std::string& text) override { Data = Keep(text); }

protected:
    TXmlDCharacterData(TXmlDNodeType nodeType, std::string_view data);
    TXmlDCharacterData(TXmlDNodeType nodeType, TXmlDStorage* storage, TXmlDString data);
};

// The document: the root of the tree, and the owner of the nodes it loads.
class TXmlDDocument : public TXmlDNode {
public:
    TXmlDDocument();

    // Keep whitespace-only texts with line breaks when loading.
    bool PreserveWhiteSpace = false;

    // The first document-type child, or null.
    TXmlDDocumentType* Doctype() const;
    // The first element child, or null.
    TXmlDElement* DocumentElement() const;
    // Replaces the content with the document read from stream's current position; the bytes
    // are decoded from the character set that the document declares.
    void Load(std::istream& stream);
    // Loads the file fileName.
    void Load(const std::string& fileName);
    // Loads from program text.
    void LoadXML(const std::string& text);
    // Writes the GBK declaration line and the document, as GBK, in one write.
    void Save(std::ostream& stream) const;
    // Saves into fileName through a temporary file, so that a failed save leaves the old file.
    void Save(const std::string& fileName) const;
    // The bytes that Save writes.
    std::string SaveToBytes() const;

    std::string InternalGetNodeName() const override { return "#document"; }
    std::string GetNodeValue() const override { return ""; }
    void SetNodeValue(const std::string&) override { RefuseNodeValue(); }
    void SetText(const std::string&) override { RefuseText(); }
    TRef<TXmlDNode> Clone() const override;

private:
    // Builds the tree from UTF-8 document text.
    void LoadDecoded(std::string text);
};

// A document type declaration; only its name is kept.
class TXmlDDocumentType : public TXmlDNode {
public:
    explicit TXmlDDocumentType(std::string_view name);
    // The declared name.
    TXmlDName Name;
    // Sets Name and refreshes NodeName.
    void SetName(const std::string& name);

    std::string InternalGetNodeName() const override { return Name; }
    std::string GetNodeValue() const override { return ""; }
    void SetNodeValue(const std::string&) override { RefuseNodeValue(); }
    void SetText(const std::string&) override { RefuseText(); }
    TRef<TXmlDNode> Clone() const override;

private:
    friend class TXmlDStorage;
    TXmlDDocumentType(TXmlDStorage* storage, const TXmlDNameEntry* name);
};

// An element.
class TXmlDElement : public TXmlDNode {
public:
    explicit TXmlDElement(std::string_view tagName);
    // The element's name.
    TXmlDName TagName;
    // Sets TagName and refreshes NodeName.
    void SetTagName(const std::string& name);
    // The attribute node named name, or null.
    TXmlDAttribute* GetAttributeNode(std::string_view name) const;
    // The attribute's value, empty when absent.
    std::string GetAttributeValue(std::string_view name) const;
    // The attribute's value, or defaultValue when absent.
    std::string GetAttr(std::string_view name, const std::string& defaultValue) const;
    // The attribute's value; raises when absent.
    std::string NeedAttr(std::string_view name) const;
    // Sets the attribute's value, appending a new attribute when absent.
    void SetAttributeValue(std::string_view name, std::string_view value);
    // Attributes.SetNamedItem(attribute).
    int32_t SetAttributeNode(TXmlDAttribute* attribute);
    // Attributes.RemoveNamedItem(name).
    int32_t RemoveAttribute(std::string_view name);
    // Attributes.Remove(attribute).
    int32_t RemoveAttributeNode(TXmlDAttribute* attribute);

    std::string InternalGetNodeName() const override { return TagName; }
    std::string GetNodeValue() const override { return ""; }
    void SetNodeValue(const std::string&) override { RefuseNodeValue(); }
    // Replaces the children by one text node holding text.
    void SetText(const std::string& text) override;
    TRef<TXmlDNode> Clone() const override;

private:
    friend class TXmlDStorage;
    friend class TXmlDLoader;
    TXmlDElement(TXmlDStorage* storage, const TXmlDNameEntry* name);
    // The value of the attribute named name, or null.
    const TXmlDString* FindAttributeValue(std::string_view name) const;
};

// An attribute of an element.
class TXmlDAttribute : public TXmlDNode {
public:
    explicit TXmlDAttribute(std::string_view name, std::string_view value = {});
    // The attribute's name.
    TXmlDName Name;
    // The attribute's value.
    TXmlDString Value;
    // Sets Name and refreshes NodeName.
    void SetName(const std::string& name);

    std::string InternalGetNodeName() const override { return Name; }
    std::string GetNodeValue() const override { return Value; }
    void SetNodeValue(const std::string& text) override { Value = Keep(text); }
    void SetText(const std::string& text) override { Value = Keep(text); }
    TRef<TXmlDNode> Clone() const override;

private:
    friend class TXmlDStorage;
    TXmlDAttribute(TXmlDStorage* storage, const TXmlDNameEntry* name, TXmlDString value);
};

// A document fragment: a carrier of nodes that insertion unpacks.
class TXmlDDocumentFragment : public TXmlDNode {
public:
    TXmlDDocumentFragment();

    std::string InternalGetNodeName() const override { return "#document-fragment"; }
    std::string GetNodeValue() const override { return ""; }
    void SetNodeValue(const std::string&) override { RefuseNodeValue(); }
    void SetText(const std::string&) override { RefuseText(); }
    TRef<TXmlDNode> Clone() const override;

private:
    friend class TXmlDStorage;
    explicit TXmlDDocumentFragment(TXmlDStorage* storage);
};

// A comment.
class TXmlDComment : public TXmlDCharacterData {
public:
    explicit TXmlDComment(std::string_view data);

    std::string InternalGetNodeName() const override { return "#comment"; }
    TRef<TXmlDNode> Clone() const override;

private:
    friend class TXmlDStorage;
    TXmlDComment(TXmlDStorage* storage, TXmlDString data);
};

// Character data of an element.
class TXmlDText : public TXmlDCharacterData {
public:
    explicit TXmlDText(std::string_view data);
    // Moves the bytes from offset on into a new text node inserted right after this one.
    TXmlDText* SplitText(int32_t offset);

    std::string InternalGetNodeName() const override { return "#text"; }
    TRef<TXmlDNode> Clone() const override;

protected:
    TXmlDText(TXmlDNodeType nodeType, std::string_view data);
    TXmlDText(TXmlDNodeType nodeType, TXmlDStorage* storage, TXmlDString data);

private:
    friend class TXmlDStorage;
    TXmlDText(TXmlDStorage* storage, TXmlDString data);
};

// A CDATA section.
class TXmlDCDATASection : public TXmlDText {
public:
    explicit TXmlDCDATASection(std::string_view data);

    std::string InternalGetNodeName() const override { return "#cdata-section"; }
    TRef<TXmlDNode> Clone() const override;

private:
    friend class TXmlDStorage;
    TXmlDCDATASection(TXmlDStorage* storage, TXmlDString data);
};

// A processing instruction; the XML declaration of a loaded document is one.
class TXmlDProcessingInstruction : public TXmlDNode {
public:
    TXmlDProcessingInstruction(std::string_view target, std::string_view data);
    // The instruction's target.
    TXmlDName Target;
    // The rest of the instruction.
    TXmlDString Data;
    // Sets Target and refreshes NodeName.
    void SetTarget(const std::string& target);

    std::string InternalGetNodeName() const override { return Target; }
    std::string GetNodeValue() const override { return Data; }
    void SetNodeValue(const std::string& text) override { Data = Keep(text); }
    void SetText(const std::string& text) override { Data = Keep(text); }
    TRef<TXmlDNode> Clone() const override;

private:
    friend class TXmlDStorage;
    TXmlDProcessingInstruction(TXmlDStorage* storage, const TXmlDNameEntry* target,
                               TXmlDString data);
};

// Base of the nodes that stand for declarations: they hold no value or text of their own and
// write nothing when a document is saved.
class TXmlDDeclarationNode : public TXmlDNode {
public:
    std::string GetNodeValue() const override { return ""; }
    void SetNodeValue(const std::string&) override { RefuseNodeValue(); }
    void SetText(const std::string&) override { RefuseText(); }

protected:
    using TXmlDNode::TXmlDNode;
};

// An entity reference.
class TXmlDEntityReference : public TXmlDDeclarationNode {
public:
    explicit TXmlDEntityReference(std::string_view name);
    // The entity's name.
    TXmlDName Name;
    // Sets Name and refreshes NodeName.
    void SetName(const std::string& name);

    std::string InternalGetNodeName() const override { return Name; }
    TRef<TXmlDNode> Clone() const override;
};

// An entity declaration.
class TXmlDEntity : public TXmlDDeclarationNode {
public:
    TXmlDEntity();
    // Public identifier.
    std::string PublicId;
    // System identifier.
    std::string SystemId;
    // Notation name, which is the node's name.
    TXmlDName NotationName;
    // Sets NotationName and refreshes NodeName.
    void SetNotationName(const std::string& name);

    std::string InternalGetNodeName() const override { return NotationName; }
    TRef<TXmlDNode> Clone() const override;
};

// A notation declaration.
class TXmlDNotation : public TXmlDDeclarationNode {
public:
    TXmlDNotation();
    // Public identifier.
    std::string PublicId;
    // System identifier.
    std::string SystemId;

    std::string InternalGetNodeName() const override { return ""; }
    TRef<TXmlDNode> Clone() const override;
};

} // namespace vexa
