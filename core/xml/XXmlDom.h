// The system's own XML document model: a tree of reference-counted nodes of twelve types, loaded
// through the pull reader and written back as text. Text inside the model is UTF-8; a document
// is decoded from its declared character set when loaded and saved as GBK.
#pragma once

#include "core/xml/XUtils.h"

#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace vexa {

// Node types, in the W3C DOM's order.
enum TXmlDNodeType {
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
class TXmlDDocumentType;

// List of nodes; a linking list sets its members' parent and sibling links.
class TXmlDNodeList : public TRefObject {
public:
    TXmlDNodeList(TXmlDNode* ownerNode, bool linkNodes)
        : OwnerNode(ownerNode), LinkNodes(linkNodes) {}
    ~TXmlDNodeList() override;

    // The node whose list this is, or for which it was selected.
    TXmlDNode* OwnerNode;
    // Members get OwnerNode as parent and their neighbours as siblings.
    const bool LinkNodes;

    // Number of members.
    int32_t Count() const { return items_.Count(); }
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

private:
    TRefObjectList items_;
};

// Node list addressed by NodeName.
class TXmlDNamedNodeMap : public TXmlDNodeList {
public:
    using TXmlDNodeList::TXmlDNodeList;

    // The first member named exactly name with its index; null and -1 when none.
    TXmlDNode* FindNamedItem(const std::string& name, int32_t& index) const;
    // The first member named exactly name, or null.
    TXmlDNode* GetNamedItem(const std::string& name) const;
    // The first member named exactly name; raises when none.
    TXmlDNode* GetValidNamedItem(const std::string& name) const;
    // Replaces the member of node's name, or appends node; returns the index.
    int32_t SetNamedItem(TXmlDNode* node);
    // Removes the member named name; returns its index or -1.
    int32_t RemoveNamedItem(const std::string& name);
};

// A node of the document tree. Its lists count their members; parent and sibling links count
// nothing.
class TXmlDNode : public TRefObject {
public:
    ~TXmlDNode() override;

    // The node's type, fixed at construction.
    const TXmlDNodeType NodeType;
    // The node's name as its class defines it; refreshed by NodeNameChanged.
    std::string NodeName;
    // The part of NodeName before its first ":", empty when it has none.
    std::string Prefix;
    // The part of NodeName after its first ":", all of it when it has none.
    std::string LocalName;

private:
    // The node's own lists live inside it: a node is built with one allocation, not three.
    TXmlDNodeList childList_;
    TXmlDNamedNodeMap attributeList_;

public:
    // The children in order (a linking list).
    TXmlDNodeList* const ChildNodes = &childList_;
    // The attributes in order (a linking list; elements use it).
    TXmlDNamedNodeMap* const Attributes = &attributeList_;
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
    TXmlDNode* FirstChild() const;
    // The last child, or null.
    TXmlDNode* LastChild() const;
    // True when the node has a child.
    bool HasChildNodes() const;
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
    std::unique_ptr<TXmlDNodeList> SelectNodes(const std::string& name);
    // The first direct child named exactly name, or null.
    TXmlDNode* SelectSingleNode(const std::string& name) const;

    // Appends the node's text (by class) to out.
    virtual void AppendText(std::string& out) const = 0;
    // Appends the node's XML text to out.
    virtual void AppendXml(std::string& out) const = 0;

protected:
    explicit TXmlDNode(TXmlDNodeType nodeType);
    // Raises the refused-value message.
    [[noreturn]] void RefuseNodeValue() const;
    // Raises the refused-text message.
    [[noreturn]] void RefuseText() const;
    // Appends the Text of the element, text and CDATA children.
    void AppendChildrenText(std::string& out) const;
    // Appends the Xml of every child.
    void AppendChildrenXml(std::string& out) const;
};

// A node whose content is one string: comments, texts and CDATA sections.
class TXmlDCharacterData : public TXmlDNode {
public:
    // The node's content.
    std::string Data;

    // Length of Data in bytes.
    int32_t Count() const { return static_cast<int32_t>(Data.size()); }
    // Up to count bytes from offset.
    std::string SubstringData(int32_t offset, int32_t count) const;
    // Appends s.
    void AppendData(const std::string& s) { Data += s; }
    // Inserts s before the byte at offset.
    void InsertData(int32_t offset, const std::string& s);
    // Deletes up to count bytes from offset.
    void DeleteData(int32_t offset, int32_t count);
    // DeleteData, then InsertData at offset.
    void ReplaceData(int32_t offset, int32_t count, const std::string& s);

    std::string GetNodeValue() const override { return Data; }
    void SetNodeValue(const std::string& text) override { Data = text; }
    void SetText(const std::string& text) override { Data = text; }
    void AppendText(std::string& out) const override { out += Data; }

protected:
    TXmlDCharacterData(TXmlDNodeType nodeType, std::string data);
};

// The document: the root of the tree.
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
    void AppendText(std::string& out) const override { AppendChildrenText(out); }
    void AppendXml(std::string& out) const override { AppendChildrenXml(out); }

private:
    // Builds the tree from UTF-8 document text.
    void LoadDecoded(std::string text);
};

// A document type declaration; only its name is kept.
class TXmlDDocumentType : public TXmlDNode {
public:
    explicit TXmlDDocumentType(std::string name);
    // The declared name.
    std::string Name;
    // Sets Name and refreshes NodeName.
    void SetName(const std::string& name);

    std::string InternalGetNodeName() const override { return Name; }
    std::string GetNodeValue() const override { return ""; }
    void SetNodeValue(const std::string&) override { RefuseNodeValue(); }
    void SetText(const std::string&) override { RefuseText(); }
    TRef<TXmlDNode> Clone() const override;
    void AppendText(std::string&) const override {}
    void AppendXml(std::string& out) const override;
};

// An element.
class TXmlDElement : public TXmlDNode {
public:
    explicit TXmlDElement(std::string tagName);
    // The element's name.
    std::string TagName;
    // Sets TagName and refreshes NodeName.
    void SetTagName(const std::string& name);
    // The attribute node named name, or null.
    class TXmlDAttribute* GetAttributeNode(const std::string& name) const;
    // The attribute's value, empty when absent.
    std::string GetAttributeValue(const std::string& name) const;
    // The attribute's value, or defaultValue when absent.
    std::string GetAttr(const std::string& name, const std::string& defaultValue) const;
    // The attribute's value; raises when absent.
    std::string NeedAttr(const std::string& name) const;
    // Sets the attribute's value, appending a new attribute when absent.
    void SetAttributeValue(const std::string& name, const std::string& value);
    // Attributes.SetNamedItem(attribute).
    int32_t SetAttributeNode(TXmlDAttribute* attribute);
    // Attributes.RemoveNamedItem(name).
    int32_t RemoveAttribute(const std::string& name);
    // Attributes.Remove(attribute).
    int32_t RemoveAttributeNode(TXmlDAttribute* attribute);

    std::string InternalGetNodeName() const override { return TagName; }
    std::string GetNodeValue() const override { return ""; }
    void SetNodeValue(const std::string&) override { RefuseNodeValue(); }
    // Replaces the children by one text node holding text.
    void SetText(const std::string& text) override;
    TRef<TXmlDNode> Clone() const override;
    void AppendText(std::string& out) const override { AppendChildrenText(out); }
    void AppendXml(std::string& out) const override;
};

// An attribute of an element.
class TXmlDAttribute : public TXmlDNode {
public:
    explicit TXmlDAttribute(std::string name, std::string value = "");
    // The attribute's name.
    std::string Name;
    // The attribute's value.
    std::string Value;
    // Sets Name and refreshes NodeName.
    void SetName(const std::string& name);

    std::string InternalGetNodeName() const override { return Name; }
    std::string GetNodeValue() const override { return Value; }
    void SetNodeValue(const std::string& text) override { Value = text; }
    void SetText(const std::string& text) override { Value = text; }
    TRef<TXmlDNode> Clone() const override;
    void AppendText(std::string& out) const override { out += Value; }
    void AppendXml(std::string& out) const override;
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
    void AppendText(std::string& out) const override { AppendChildrenText(out); }
    void AppendXml(std::string& out) const override { AppendChildrenXml(out); }
};

// A comment.
class TXmlDComment : public TXmlDCharacterData {
public:
    explicit TXmlDComment(std::string data);

    std::string InternalGetNodeName() const override { return "#comment"; }
    TRef<TXmlDNode> Clone() const override;
    void AppendXml(std::string& out) const override;
};

// Character data of an element.
class TXmlDText : public TXmlDCharacterData {
public:
    explicit TXmlDText(std::string data);
    // Moves the bytes from offset on into a new text node inserted right after this one.
    TXmlDText* SplitText(int32_t offset);

    std::string InternalGetNodeName() const override { return "#text"; }
    TRef<TXmlDNode> Clone() const override;
    void AppendXml(std::string& out) const override;

protected:
    TXmlDText(TXmlDNodeType nodeType, std::string data);
};

// A CDATA section.
class TXmlDCDATASection : public TXmlDText {
public:
    explicit TXmlDCDATASection(std::string data);

    std::string InternalGetNodeName() const override { return "#cdata-section"; }
    TRef<TXmlDNode> Clone() const override;
    void AppendXml(std::string& out) const override;
};

// A processing instruction; the XML declaration of a loaded document is one.
class TXmlDProcessingInstruction : public TXmlDNode {
public:
    TXmlDProcessingInstruction(std::string target, std::string data);
    // The instruction's target.
    std::string Target;
    // The rest of the instruction.
    std::string Data;
    // Sets Target and refreshes NodeName.
    void SetTarget(const std::string& target);

    std::string InternalGetNodeName() const override { return Target; }
    std::string GetNodeValue() const override { return Data; }
    void SetNodeValue(const std::string& text) override { Data = text; }
    void SetText(const std::string& text) override { Data = text; }
    TRef<TXmlDNode> Clone() const override;
    void AppendText(std::string& out) const override { out += Data; }
    void AppendXml(std::string& out) const override;
};

// Base of the nodes that stand for declarations: they hold no value or text of their own and
// write nothing when a document is saved.
class TXmlDDeclarationNode : public TXmlDNode {
public:
    std::string GetNodeValue() const override { return ""; }
    void SetNodeValue(const std::string&) override { RefuseNodeValue(); }
    void SetText(const std::string&) override { RefuseText(); }
    void AppendText(std::string&) const override {}
    void AppendXml(std::string&) const override {}

protected:
    using TXmlDNode::TXmlDNode;
};

// An entity reference.
class TXmlDEntityReference : public TXmlDDeclarationNode {
public:
    explicit TXmlDEntityReference(std::string name);
    // The entity's name.
    std::string Name;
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
    std::string NotationName;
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
