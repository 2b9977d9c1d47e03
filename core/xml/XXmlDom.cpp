// The system's own XML document model.
#include "core/xml/XXmlDom.h"

#include "core/xml/XXml.h"
#include "platform/rtl/Encoding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace vexa {

namespace {

// Nesting deeper than this is refused on loading, so that hostile input cannot exhaust the
// stack of the recursive tree operations.
constexpr std::size_t MaxLoadDepth = 1000;

const char* const SavedDeclaration = "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n";
const char* const SavedCharset = "GBK";

[[noreturn]] void Fail(const std::string& text) {
    throw EXmlError("XML: " + text);
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

const char* TypeText(TXmlDNodeType type) {
    static const char* const texts[] = {"element",
                                        "attribute",
                                        "text",
                                        "cdatasection",
                                        "entityreference",
                                        "entity",
                                        "processinginstruction",
                                        "comment",
                                        "document",
                                        "documenttype",
                                        "documentfragment",
                                        "notation"};
    return texts[type];
}

enum class ChildRule { Accepted, Refused, NoChildren };

// Whether a parent of one type may hold a child of another.
ChildRule CheckChildType(TXmlDNodeType parent, TXmlDNodeType child) {
    switch (parent) {
    case XMLDNODE_ELEMENT:
    case XMLDNODE_DOCUMENT_FRAGMENT:
        return child == XMLDNODE_ATTRIBUTE || child == XMLDNODE_ENTITY ||
                       child == XMLDNODE_DOCUMENT || child == XMLDNODE_DOCUMENT_TYPE ||
                       child == XMLDNODE_NOTATION
                   ? ChildRule::Refused
                   : ChildRule::Accepted;
    case XMLDNODE_DOCUMENT:
        return child == XMLDNODE_ELEMENT || child == XMLDNODE_PROCESSING_INSTRUCTION ||
                       child == XMLDNODE_COMMENT || child == XMLDNODE_DOCUMENT_TYPE ||
                       child == XMLDNODE_DOCUMENT_FRAGMENT
                   ? ChildRule::Accepted
                   : ChildRule::Refused;
    case XMLDNODE_ENTITY_REFERENCE:
    case XMLDNODE_ENTITY:
    case XMLDNODE_DOCUMENT_TYPE:
        return ChildRule::Accepted;
    default:
        return ChildRule::NoChildren;
    }
}

std::size_t ClampOffset(int32_t offset, std::size_t size) {
    return offset < 0 ? 0 : std::min(static_cast<std::size_t>(offset), size);
}

} // namespace

// ---- TXmlDNode ----

TXmlDNode::TXmlDNode(TXmlDNodeType nodeType)
    : NodeType(nodeType), childList_(this, true), attributeList_(this, true) {
    // The node holds its lists' count for its whole life.
    childList_.AddRef();
    attributeList_.AddRef();
}

TXmlDNode::~TXmlDNode() = default;

std::string TXmlDNode::GetText() const {
    std::string out;
    AppendText(out);
    return out;
}

std::string TXmlDNode::GetXml() const {
    std::string out;
    AppendXml(out);
    return out;
}

TXmlDNode* TXmlDNode::FirstChild() const {
    return ChildNodes->Count() ? ChildNodes->Item(0) : nullptr;
}

TXmlDNode* TXmlDNode::LastChild() const {
    return ChildNodes->Count() ? ChildNodes->Item(ChildNodes->Count() - 1) : nullptr;
}

bool TXmlDNode::HasChildNodes() const {
    return ChildNodes->Count() > 0;
}

std::string TXmlDNode::NodeTypeString() const {
    return TypeText(NodeType);
}

void TXmlDNode::NodeNameChanged() {
    NodeName = InternalGetNodeName();
    std::size_t colon = NodeName.find(':');
    if (colon == std::string::npos) {
        Prefix.clear();
        LocalName = NodeName;
    } else {
        Prefix = NodeName.substr(0, colon);
        LocalName = NodeName.substr(colon + 1);
    }
}

TXmlDNode* TXmlDNode::CheckParentNode() {
    if (!ParentNode)
        Fail("у узла не установлен родительский узел");
    return this;
}

int32_t TXmlDNode::IndexOfChild(const TXmlDNode* node) const {
    return ChildNodes->IndexOf(node);
}

int32_t TXmlDNode::InsertChild(TXmlDNode* node, int32_t index) {
    switch (CheckChildType(NodeType, node->NodeType)) {
    case ChildRule::Refused:
        Fail("узел " + Quoted(NodeTypeString()) + " не может содержать подузел " +
             Quoted(node->NodeTypeString()));
    case ChildRule::NoChildren:
        Fail("узел " + Quoted(NodeTypeString()) + " не может содержать подузлы");
    case ChildRule::Accepted:
        break;
    }
    TRef<TXmlDNode> hold(node);
    if (node->ParentNode)
        node->ParentNode->RemoveChild(node);
    if (index < 0)
        index = ChildNodes->Count();
    if (node->NodeType == XMLDNODE_DOCUMENT_FRAGMENT) {
        int32_t at = index;
        while (node->HasChildNodes())
            InsertChild(node->FirstChild(), at++);
        return index;
    }
    return ChildNodes->Insert(node, index);
}

int32_t TXmlDNode::AppendChild(TXmlDNode* node) {
    return InsertChild(node, -1);
}

int32_t TXmlDNode::ReplaceChild(TXmlDNode* newChild, TXmlDNode* oldChild) {
    int32_t index = IndexOfChild(oldChild);
    if (index < 0)
        Fail("Не найден подузел для замены");
    TRef<TXmlDNode> hold(oldChild);
    if (newChild && newChild != oldChild) {
        InsertChild(newChild, index);
        index = IndexOfChild(oldChild);
        RemoveChild(oldChild);
        return index;
    }
    if (!newChild)
        RemoveChild(oldChild);
    return index;
}

int32_t TXmlDNode::RemoveChild(TXmlDNode* node) {
    int32_t index = ChildNodes->Remove(node);
    if (index < 0)
        Fail("Не найден подузел для удаления");
    return index;
}

void TXmlDNode::RemoveAllChildren() {
    ChildNodes->Clear();
}

void TXmlDNode::RemoveAllAttributes() {
    Attributes->Clear();
}

TRef<TXmlDNode> TXmlDNode::CloneNode(bool deep) const {
    TRef<TXmlDNode> copy = Clone();
    for (int32_t i = 0; i < Attributes->Count(); ++i)
        copy->Attributes->Insert(Attributes->Item(i)->CloneNode(deep).get(), -1);
    if (deep)
        for (int32_t i = 0; i < ChildNodes->Count(); ++i)
            copy->ChildNodes->Insert(ChildNodes->Item(i)->CloneNode(true).get(), -1);
    return copy;
}

std::unique_ptr<TXmlDNodeList> TXmlDNode::SelectNodes(const std::string& name) {
    auto list = std::make_unique<TXmlDNodeList>(this, false);
    for (int32_t i = 0; i < ChildNodes->Count(); ++i) {
        TXmlDNode* child = ChildNodes->Item(i);
        if (child->NodeName == name)
            list->Insert(child, -1);
    }
    return list;
}

TXmlDNode* TXmlDNode::SelectSingleNode(const std::string& name) const {
    for (int32_t i = 0; i < ChildNodes->Count(); ++i)
        if (ChildNodes->Item(i)->NodeName == name)
            return ChildNodes->Item(i);
    return nullptr;
}

void TXmlDNode::RefuseNodeValue() const {
    Fail("Нельзя изменять значение узла " + Quoted(NodeTypeString()));
}

void TXmlDNode::RefuseText() const {
    Fail("Нельзя изменять текст узла " + Quoted(NodeTypeString()));
}

void TXmlDNode::AppendChildrenText(std::string& out) const {
    for (int32_t i = 0; i < ChildNodes->Count(); ++i) {
        TXmlDNode* child = ChildNodes->Item(i);
        if (child->NodeType == XMLDNODE_ELEMENT || child->NodeType == XMLDNODE_TEXT ||
            child->NodeType == XMLDNODE_CDATA_SECTION)
            child->AppendText(out);
    }
}

void TXmlDNode::AppendChildrenXml(std::string& out) const {
    for (int32_t i = 0; i < ChildNodes->Count(); ++i)
        ChildNodes->Item(i)->AppendXml(out);
}

// ---- TXmlDNodeList ----

int32_t TXmlDNodeList::IndexOf(const TXmlDNode* node) const {
    return items_.IndexOf(node);
}

TXmlDNode* TXmlDNodeList::Item(int32_t index) const {
    return static_cast<TXmlDNode*>(items_.Get(index));
}

TXmlDNodeList::~TXmlDNodeList() {
    Clear();
}

int32_t TXmlDNodeList::Insert(TXmlDNode* node, int32_t index) {
    if (LinkNodes && node->ParentNode)
        Fail("Нельзя добавлять узел в два списка");
    if (index < 0)
        index = Count();
    items_.Insert(index, node);
    if (LinkNodes) {
        node->ParentNode = OwnerNode;
        node->PreviousSibling = index > 0 ? Item(index - 1) : nullptr;
        node->NextSibling = index + 1 < Count() ? Item(index + 1) : nullptr;
        if (node->PreviousSibling)
            node->PreviousSibling->NextSibling = node;
        if (node->NextSibling)
            node->NextSibling->PreviousSibling = node;
    }
    return index;
}

void TXmlDNodeList::Delete(int32_t index) {
    TRef<TXmlDNode> hold(Item(index));
    TXmlDNode* node = hold.get();
    if (LinkNodes) {
        node->ParentNode = nullptr;
        if (node->PreviousSibling)
            node->PreviousSibling->NextSibling = node->NextSibling;
        if (node->NextSibling)
            node->NextSibling->PreviousSibling = node->PreviousSibling;
        node->PreviousSibling = nullptr;
        node->NextSibling = nullptr;
    }
    items_.Delete(index);
}

int32_t TXmlDNodeList::Remove(TXmlDNode* node) {
    int32_t index = IndexOf(node);
    if (index >= 0)
        Delete(index);
    return index;
}

void TXmlDNodeList::Replace(TXmlDNode* node, int32_t index) {
    if (LinkNodes && node->ParentNode)
        Fail("Нельзя добавлять подузел в два списка");
    Delete(index);
    Insert(node, index);
}

void TXmlDNodeList::Clear() {
    while (Count() > 0)
        Delete(Count() - 1);
}

// ---- TXmlDNamedNodeMap ----

TXmlDNode* TXmlDNamedNodeMap::FindNamedItem(const std::string& name, int32_t& index) const {
    for (index = 0; index < Count(); ++index)
        if (Item(index)->NodeName == name)
            return Item(index);
    index = -1;
    return nullptr;
}

TXmlDNode* TXmlDNamedNodeMap::GetNamedItem(const std::string& name) const {
    int32_t index;
    return FindNamedItem(name, index);
}

TXmlDNode* TXmlDNamedNodeMap::GetValidNamedItem(const std::string& name) const {
    TXmlDNode* node = GetNamedItem(name);
    if (!node)
        Fail("в списке не найден узел с именем " + Quoted(name));
    return node;
}

int32_t TXmlDNamedNodeMap::SetNamedItem(TXmlDNode* node) {
    int32_t index;
    if (FindNamedItem(node->NodeName, index)) {
        Replace(node, index);
        return index;
    }
    return Insert(node, -1);
}

int32_t TXmlDNamedNodeMap::RemoveNamedItem(const std::string& name) {
    int32_t index;
    if (FindNamedItem(name, index))
        Delete(index);
    return index;
}

// ---- character data ----

TXmlDCharacterData::TXmlDCharacterData(TXmlDNodeType nodeType, std::string data)
    : TXmlDNode(nodeType), Data(std::move(data)) {}

std::string TXmlDCharacterData::SubstringData(int32_t offset, int32_t count) const {
    return Data.substr(ClampOffset(offset, Data.size()), count < 0 ? 0 : count);
}

void TXmlDCharacterData::InsertData(int32_t offset, const std::string& s) {
    Data.insert(ClampOffset(offset, Data.size()), s);
}

void TXmlDCharacterData::DeleteData(int32_t offset, int32_t count) {
    Data.erase(ClampOffset(offset, Data.size()), count < 0 ? 0 : count);
}

void TXmlDCharacterData::ReplaceData(int32_t offset, int32_t count, const std::string& s) {
    DeleteData(offset, count);
    InsertData(offset, s);
}

TXmlDComment::TXmlDComment(std::string data)
    : TXmlDCharacterData(XMLDNODE_COMMENT, std::move(data)) {
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDComment::Clone() const {
    return MakeRef<TXmlDComment>(Data);
}

void TXmlDComment::AppendXml(std::string& out) const {
    out += "<!--";
    out += Data;
    out += "-->";
}

TXmlDText::TXmlDText(std::string data) : TXmlDText(XMLDNODE_TEXT, std::move(data)) {}

TXmlDText::TXmlDText(TXmlDNodeType nodeType, std::string data)
    : TXmlDCharacterData(nodeType, std::move(data)) {
    NodeNameChanged();
}

TXmlDText* TXmlDText::SplitText(int32_t offset) {
    CheckParentNode();
    std::size_t at = ClampOffset(offset, Data.size());
    TRef<TXmlDText> rest = MakeRef<TXmlDText>(Data.substr(at));
    Data.resize(at);
    ParentNode->InsertChild(rest.get(), ParentNode->IndexOfChild(this) + 1);
    return rest.get();
}

TRef<TXmlDNode> TXmlDText::Clone() const {
    return MakeRef<TXmlDText>(Data);
}

void TXmlDText::AppendXml(std::string& out) const {
    out += EncodeHtmlString(Data);
}

TXmlDCDATASection::TXmlDCDATASection(std::string data)
    : TXmlDText(XMLDNODE_CDATA_SECTION, std::move(data)) {
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDCDATASection::Clone() const {
    return MakeRef<TXmlDCDATASection>(Data);
}

void TXmlDCDATASection::AppendXml(std::string& out) const {
    out += "<![CDATA[";
    out += Data;
    out += "]]>";
}

// ---- the other node classes ----

TXmlDDocumentType::TXmlDDocumentType(std::string name)
    : TXmlDNode(XMLDNODE_DOCUMENT_TYPE), Name(std::move(name)) {
    NodeNameChanged();
}

void TXmlDDocumentType::SetName(const std::string& name) {
    Name = name;
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDDocumentType::Clone() const {
    return MakeRef<TXmlDDocumentType>(Name);
}

void TXmlDDocumentType::AppendXml(std::string& out) const {
    out += "<!DOCTYPE ";
    out += Name;
    out += " [";
    AppendChildrenXml(out);
    out += "]>";
}

TXmlDElement::TXmlDElement(std::string tagName)
    : TXmlDNode(XMLDNODE_ELEMENT), TagName(std::move(tagName)) {
    NodeNameChanged();
}

void TXmlDElement::SetTagName(const std::string& name) {
    TagName = name;
    NodeNameChanged();
}

TXmlDAttribute* TXmlDElement::GetAttributeNode(const std::string& name) const {
    return static_cast<TXmlDAttribute*>(Attributes->GetNamedItem(name));
}

std::string TXmlDElement::GetAttributeValue(const std::string& name) const {
    return GetAttr(name, "");
}

std::string TXmlDElement::GetAttr(const std::string& name, const std::string& defaultValue) const {
    TXmlDAttribute* attribute = GetAttributeNode(name);
    return attribute ? attribute->Value : defaultValue;
}

std::string TXmlDElement::NeedAttr(const std::string& name) const {
    TXmlDAttribute* attribute = GetAttributeNode(name);
    if (!attribute)
        throw EXmlError("Не задан атрибут " + Quoted(name) + " у элемента " + Quoted(NodeName) +
                        ".");
    return attribute->Value;
}

void TXmlDElement::SetAttributeValue(const std::string& name, const std::string& value) {
    if (TXmlDAttribute* attribute = GetAttributeNode(name)) {
        attribute->Value = value;
        return;
    }
    Attributes->Insert(MakeRef<TXmlDAttribute>(name, value).get(), -1);
}

int32_t TXmlDElement::SetAttributeNode(TXmlDAttribute* attribute) {
    return Attributes->SetNamedItem(attribute);
}

int32_t TXmlDElement::RemoveAttribute(const std::string& name) {
    return Attributes->RemoveNamedItem(name);
}

int32_t TXmlDElement::RemoveAttributeNode(TXmlDAttribute* attribute) {
    return Attributes->Remove(attribute);
}

void TXmlDElement::SetText(const std::string& text) {
    RemoveAllChildren();
    AppendChild(MakeRef<TXmlDText>(text).get());
}

TRef<TXmlDNode> TXmlDElement::Clone() const {
    return MakeRef<TXmlDElement>(TagName);
}

void TXmlDElement::AppendXml(std::string& out) const {
    out += '<';
    out += TagName;
    for (int32_t i = 0; i < Attributes->Count(); ++i) {
        out += ' ';
        Attributes->Item(i)->AppendXml(out);
    }
    if (!HasChildNodes()) {
        out += "/>";
        return;
    }
    out += '>';
    AppendChildrenXml(out);
    out += "</";
    out += TagName;
    out += '>';
}

TXmlDAttribute::TXmlDAttribute(std::string name, std::string value)
    : TXmlDNode(XMLDNODE_ATTRIBUTE), Name(std::move(name)), Value(std::move(value)) {
    NodeNameChanged();
}

void TXmlDAttribute::SetName(const std::string& name) {
    Name = name;
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDAttribute::Clone() const {
    return MakeRef<TXmlDAttribute>(Name, Value);
}

void TXmlDAttribute::AppendXml(std::string& out) const {
    out += Name;
    out += "=\"";
    out += EncodeHtmlString(Value);
    out += '"';
}

TXmlDDocumentFragment::TXmlDDocumentFragment() : TXmlDNode(XMLDNODE_DOCUMENT_FRAGMENT) {
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDDocumentFragment::Clone() const {
    return MakeRef<TXmlDDocumentFragment>();
}

TXmlDProcessingInstruction::TXmlDProcessingInstruction(std::string target, std::string data)
    : TXmlDNode(XMLDNODE_PROCESSING_INSTRUCTION), Target(std::move(target)), Data(std::move(data)) {
    NodeNameChanged();
}

void TXmlDProcessingInstruction::SetTarget(const std::string& target) {
    Target = target;
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDProcessingInstruction::Clone() const {
    return MakeRef<TXmlDProcessingInstruction>(Target, Data);
}

void TXmlDProcessingInstruction::AppendXml(std::string& out) const {
    out += "<?";
    out += Target;
    out += ' ';
    out += Data;
    out += "?>";
}

TXmlDEntityReference::TXmlDEntityReference(std::string name)
    : TXmlDDeclarationNode(XMLDNODE_ENTITY_REFERENCE), Name(std::move(name)) {
    NodeNameChanged();
}

void TXmlDEntityReference::SetName(const std::string& name) {
    Name = name;
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDEntityReference::Clone() const {
    return MakeRef<TXmlDEntityReference>(Name);
}

TXmlDEntity::TXmlDEntity() : TXmlDDeclarationNode(XMLDNODE_ENTITY) {
    NodeNameChanged();
}

void TXmlDEntity::SetNotationName(const std::string& name) {
    NotationName = name;
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDEntity::Clone() const {
    TRef<TXmlDEntity> copy = MakeRef<TXmlDEntity>();
    copy->PublicId = PublicId;
    copy->SystemId = SystemId;
    copy->SetNotationName(NotationName);
    return TRef<TXmlDNode>(copy.get());
}

TXmlDNotation::TXmlDNotation() : TXmlDDeclarationNode(XMLDNODE_NOTATION) {
    NodeNameChanged();
}

TRef<TXmlDNode> TXmlDNotation::Clone() const {
    TRef<TXmlDNotation> copy = MakeRef<TXmlDNotation>();
    copy->PublicId = PublicId;
    copy->SystemId = SystemId;
    return TRef<TXmlDNode>(copy.get());
}

// ---- TXmlDDocument ----

namespace {

const std::string_view Utf8Bom = "\xEF\xBB\xBF";

// Whitespace-only text with a line break is layout, dropped unless whitespace is preserved.
bool IsLayoutText(const std::string& value) {
    if (value.find_first_of("\r\n") == std::string::npos)
        return false;
    for (char c : value)
        if (static_cast<unsigned char>(c) > 0x20)
            return false;
    return true;
}

} // namespace

TXmlDDocument::TXmlDDocument() : TXmlDNode(XMLDNODE_DOCUMENT) {
    NodeNameChanged();
}

TXmlDDocumentType* TXmlDDocument::Doctype() const {
    for (int32_t i = 0; i < ChildNodes->Count(); ++i)
        if (ChildNodes->Item(i)->NodeType == XMLDNODE_DOCUMENT_TYPE)
            return static_cast<TXmlDDocumentType*>(ChildNodes->Item(i));
    return nullptr;
}

TXmlDElement* TXmlDDocument::DocumentElement() const {
    for (int32_t i = 0; i < ChildNodes->Count(); ++i)
        if (ChildNodes->Item(i)->NodeType == XMLDNODE_ELEMENT)
            return static_cast<TXmlDElement*>(ChildNodes->Item(i));
    return nullptr;
}

void TXmlDDocument::Load(std::istream& stream) {
    RemoveAllChildren();
    RemoveAllAttributes();
    std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    LoadDecoded(DecodeXmlDocument(std::move(bytes)));
}

void TXmlDDocument::Load(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file.is_open())
        throw EXmlError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    Load(file);
}

void TXmlDDocument::LoadXML(const std::string& text) {
    RemoveAllChildren();
    RemoveAllAttributes();
    // Program text is UTF-8 whatever it declares; other bytes are decoded as a file would be.
    if (rtl::IsValidUtf8(text))
        LoadDecoded(text.starts_with(Utf8Bom) ? text.substr(Utf8Bom.size()) : text);
    else
        LoadDecoded(DecodeXmlDocument(text));
}

void TXmlDDocument::LoadDecoded(std::string text) {
    TXmlReader reader;
    reader.OpenXml(std::move(text));
    // The open elements, innermost last; the document when none is open.
    std::vector<TXmlDElement*> open;
    auto parent = [&]() -> TXmlDNode* {
        return open.empty() ? static_cast<TXmlDNode*>(this) : open.back();
    };
    for (;;) {
        TXmlReaderTokenType token = reader.ReadNextToken();
        if (open.empty() && token != xrtProcessingInstruction && token != xrtDocumentType &&
            token != xrtComment && token != xrtElementBegin && token != xrtEof)
            Fail("неправильная конструкция в XML-документе");
        switch (token) {
        case xrtProcessingInstruction:
            parent()->AppendChild(
                MakeRef<TXmlDProcessingInstruction>(reader.Name, reader.Value).get());
            break;
        case xrtDocumentType:
            parent()->AppendChild(MakeRef<TXmlDDocumentType>(reader.Name).get());
            break;
        case xrtComment:
            parent()->AppendChild(MakeRef<TXmlDComment>(reader.Value).get());
            break;
        case xrtCData:
            parent()->AppendChild(MakeRef<TXmlDCDATASection>(reader.Value).get());
            break;
        case xrtElementBegin: {
            if (open.size() >= MaxLoadDepth)
                Fail("слишком глубокая вложенность элементов");
            TRef<TXmlDElement> element = MakeRef<TXmlDElement>(reader.Name);
            parent()->AppendChild(element.get());
            open.push_back(element.get());
            break;
        }
        case xrtElementAttribute:
            open.back()->SetAttributeValue(reader.Name, DecodeXmlCharacters(reader.Value));
            break;
        case xrtText:
            if (PreserveWhiteSpace || !IsLayoutText(reader.Value))
                parent()->AppendChild(MakeRef<TXmlDText>(DecodeXmlCharacters(reader.Value)).get());
            break;
        case xrtElementEnd:
            if (reader.Name != open.back()->TagName)
                Fail("Имена открывающего и закрывающего тэгов не совпадают");
            open.pop_back();
            break;
        case xrtEof:
            // A document cut off inside an element is damaged, not complete.
            if (!open.empty())
                throw EXmlError("Ошибка в XML-документе: неожидаемое завершение текста");
            return;
        }
    }
}

std::string TXmlDDocument::SaveToBytes() const {
    std::string xml;
    for (int32_t i = 0; i < ChildNodes->Count(); ++i) {
        TXmlDNode* child = ChildNodes->Item(i);
        // The fixed declaration line replaces a declaration kept from loading.
        if (child->NodeType == XMLDNODE_PROCESSING_INSTRUCTION && child->NodeName == "xml")
            continue;
        child->AppendXml(xml);
    }
    return SavedDeclaration + Utf8ToXmlBytes(xml, SavedCharset);
}

void TXmlDDocument::Save(std::ostream& stream) const {
    std::string bytes = SaveToBytes();
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TXmlDDocument::Save(const std::string& fileName) const {
    std::string bytes = SaveToBytes();
    std::string temporary = fileName + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file.is_open())
            throw EXmlError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            throw EXmlError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
        }
    }
    if (std::rename(temporary.c_str(), fileName.c_str()) != 0) {
        int error = errno;
        std::remove(temporary.c_str());
        throw EXmlError("Cannot create file \"" + fileName + "\". " + std::strerror(error));
    }
}

TRef<TXmlDNode> TXmlDDocument::Clone() const {
    TRef<TXmlDDocument> copy = MakeRef<TXmlDDocument>();
    copy->PreserveWhiteSpace = PreserveWhiteSpace;
    return TRef<TXmlDNode>(copy.get());
}

} // namespace vexa
