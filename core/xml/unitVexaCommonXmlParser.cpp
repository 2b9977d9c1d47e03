// One platform DOM document with access by name and selection expression.
#include "core/xml/unitVexaCommonXmlParser.h"

#include "core/xml/XUtils.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vexa {

namespace {

// What the document keeps besides elements and texts, as the platform DOM does.
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                  pugi::parse_declaration | pugi::parse_doctype;

// Bytes from 0x80 up are accepted without decoding, so a letter such as "é" (C3 A9 in UTF-8)
// passes byte by byte. The parameter is unsigned because std::isalpha is undefined for negative
// values.
bool IsNameStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80;
}

// Digits, hyphen and point are allowed after the first character but not as the first: "a1-b.c" is
// a name, "1a" is not.
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || std::isdigit(c) || c == '-' || c == '.';
}

// Walks depth first, so texts join in document order. Comments and processing instructions match
// neither branch and add nothing: <a>x<b>y</b><!--c-->z</a> gives "xyz".
void AppendText(const pugi::xml_node& node, std::string& out) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
        else if (child.type() == pugi::node_element)
            AppendText(child, out);
    }
}

} // namespace

// pugixml gives texts, CDATA sections, comments and the document an empty name, so the DOM's fixed
// names are supplied here. A null node falls to the default and yields "".
std::string DomNodeName(const pugi::xml_node& node) {
    switch (node.type()) {
    case pugi::node_pcdata:
        return "#text";
    case pugi::node_cdata:
        return "#cdata-section";
    case pugi::node_comment:
        return "#comment";
    case pugi::node_document:
        return "#document";
    default:
        return node.name();
    }
}

std::string DomNodeText(const pugi::xml_node& node) {
    // Leaf nodes carry their text as their own value, so a comment returns its content here
    // although AppendText skips comments inside an element.
    if (node.type() != pugi::node_element && node.type() != pugi::node_document)
        return node.value();
    std::string out;
    AppendText(node, out);
    return out;
}

// The node is a light handle passed by value; changes made through it reach the document itself.
void SetDomNodeText(pugi::xml_node node, const std::string& text) {
    if (node.type() != pugi::node_element) {
        node.set_value(text.c_str());
        return;
    }
    // Child elements go as well as texts, and handles to them are invalid afterwards. Taking the
    // first child anew each time avoids stepping on from a removed node.
    while (node.first_child())
        node.remove_child(node.first_child());
    // For the empty text the element is left without children, and NodeLocate then passes over it.
    if (!text.empty())
        node.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// pugixml stores names unchecked, so a bad one would surface only as unreadable XML. The empty
// name is ruled out before name[0] is read, and the loop stops at the first bad character: "a b"
// fails at index 1.
void CheckXmlName(const std::string& name) {
    bool valid = !name.empty() && IsNameStart(static_cast<unsigned char>(name[0]));
    for (std::size_t i = 1; valid && i < name.size(); ++i)
        valid = IsNameChar(static_cast<unsigned char>(name[i]));
    if (!valid)
        throw EVexaXmlDomError("Invalid XML name \"" + name + "\"");
}

TVexaXMLParser::TVexaXMLParser() : Document(std::make_unique<pugi::xml_document>()) {}

// Delegating first means Document exists before anything can fail. A file that cannot be opened or
// parsed raises nothing: the object stays usable with an empty document, and callers tell by the
// null RootNode.
TVexaXMLParser::TVexaXMLParser(const std::string& fileName) : TVexaXMLParser() {
    std::ifstream file(fileName, std::ios::binary);
    if (!file.is_open())
        return;
    // Binary mode keeps the bytes as stored, which the decoding needs in order to judge the
    // encoding.
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    try {
        if (LoadText(DecodeXmlDocument(std::move(bytes))))
            RootNode = Document->document_element();
    } catch (const EXmlError&) {
        // Bytes that are not in their declared encoding count as a failed load.
        Document->reset();
    }
}

// pugixml copies the buffer, so text may be a temporary. UTF-8 is forced because the text is
// already decoded, whatever its declaration names. Loading invalidates earlier handles and leaves
// RootNode alone, so the caller must set it afterwards.
bool TVexaXMLParser::LoadText(const std::string& text) {
    pugi::xml_parse_result result =
        Document->load_buffer(text.data(), text.size(), ParseOptions, pugi::encoding_utf8);
    // After a parse error pugixml keeps the part it has read; the reset drops it, so a failed load
    // leaves an empty document.
    if (!result || !Document->document_element()) {
        Document->reset();
        return false;
    }
    return true;
}

// The name is checked before the append, so an invalid one leaves the tree unchanged.
pugi::xml_node TVexaXMLParser::CreateNode(pugi::xml_node parent, const std::string& name) {
    CheckXmlName(name);
    return parent.append_child(name.c_str());
}

// A relative expression starts at node, one beginning with "/" at the document. An expression that
// selects an attribute gives null here; GetNodeValue handles that case.
pugi::xml_node TVexaXMLParser::GetNode(const pugi::xml_node& node,
                                       const std::string& expression) const {
    return node.select_node(expression.c_str()).node();
}

pugi::xpath_node_set TVexaXMLParser::GetNodeList(const pugi::xml_node& node,
                                                 const std::string& expression) const {
    return node.select_nodes(expression.c_str());
}

pugi::xml_node TVexaXMLParser::GetNodeByAttribute(const pugi::xml_node& node,
                                                  const std::string& nodeName,
                                                  const std::string& attrName,
                                                  const std::string& attrValue) const {
    // The value is compared as data: pasted into an expression, a quote in it would change
    // what is selected.
    for (pugi::xml_node child : node.children(nodeName.c_str())) {
        pugi::xml_attribute attribute = child.attribute(attrName.c_str());
        // pugixml reads a missing attribute as "", so without the first test an empty attrValue
        // would match children that lack the attribute.
        if (attribute && attrValue == attribute.value())
            return child;
    }
    return pugi::xml_node();
}

std::string TVexaXMLParser::GetNodeValue(const pugi::xml_node& node,
                                         const std::string& expression) const {
    if (!node)
        return "";
    pugi::xpath_node found = node.select_node(expression.c_str());
    // For a selected attribute node() is null, so the attribute is tested first: "@id" returns its
    // value, "item" the collected text of the element.
    if (found.attribute())
        return found.attribute().value();
    return found.node() ? DomNodeText(found.node()) : "";
}

std::string TVexaXMLParser::GetAttribute(const pugi::xml_node& node,
                                         const std::string& name) const {
    return node.attribute(name.c_str()).value();
}

TVexaAttributeList TVexaXMLParser::GetAttributeList(const pugi::xml_node& node) const {
    TVexaAttributeList list;
    for (pugi::xml_attribute attribute : node.attributes())
        list.emplace_back(attribute.name(), attribute.value());
    return list;
}

void TVexaXMLParser::SetAttribute(pugi::xml_node node, const std::string& name,
                                  const std::string& value) {
    pugi::xml_attribute attribute = node.attribute(name.c_str());
    if (!attribute) {
        // Only a new attribute needs the check. An existing one is changed in place and keeps its
        // position.
        CheckXmlName(name);
        attribute = node.append_attribute(name.c_str());
    }
    attribute.set_value(value.c_str());
}

// Without this overload a string literal would convert to bool rather than to std::string and be
// written as "true". value must not be null.
void TVexaXMLParser::SetAttribute(pugi::xml_node node, const std::string& name, const char* value) {
    SetAttribute(node, name, std::string(value));
}

void TVexaXMLParser::SetAttribute(pugi::xml_node node, const std::string& name, int64_t value) {
    SetAttribute(node, name, std::to_string(value));
}

void TVexaXMLParser::SetAttribute(pugi::xml_node node, const std::string& name, bool value) {
    SetAttribute(node, name, std::string(value ? "true" : "false"));
}

// Attributes that the list does not name stay. An invalid new name raises midway, with the pairs
// before it already set.
void TVexaXMLParser::SetAttributeList(pugi::xml_node node, const TVexaAttributeList& list) {
    for (const auto& [name, value] : list)
        SetAttribute(node, name, value);
}

// name serves first as an expression and then as an element name. A path such as "a/b" can
// therefore change an existing node, but when nothing matches CreateNode rejects it because of the
// slash.
void TVexaXMLParser::SetNodeValue(pugi::xml_node node, const std::string& name,
                                  const std::string& value) {
    pugi::xml_node target = node.select_node(name.c_str()).node();
    if (!target)
        target = CreateNode(node, name);
    SetDomNodeText(target, value);
}

void TVexaXMLParser::SetNodeValue(pugi::xml_node node, const std::string& name, const char* value) {
    SetNodeValue(node, name, std::string(value));
}

void TVexaXMLParser::SetNodeValue(pugi::xml_node node, const std::string& name, int64_t value) {
    SetNodeValue(node, name, std::to_string(value));
}

void TVexaXMLParser::SetNodeValue(pugi::xml_node node, const std::string& name, bool value) {
    SetNodeValue(node, name, std::string(value ? "true" : "false"));
}

std::string TVexaXMLParser::GetXMLDefinition() const {
    std::ostringstream out;
    // Raw format adds no indentation that would become text on the next load. The second flag
    // stops pugixml from adding a declaration of its own; one that the document holds is still
    // written.
    Document->save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

void TVexaXMLParser::SaveToFile(const std::string& fileName) const {
    std::string text = GetXMLDefinition();
    std::string charset = DeclaredXmlEncoding(text);
    try {
        // The text is UTF-8 whatever it declares, so it is converted to the declared encoding to
        // keep bytes and declaration in agreement. The conversion runs before the write starts, so
        // its failure leaves the file as it was.
        rtl::WriteFileAtomically(fileName,
                                 Utf8ToXmlBytes(text, charset.empty() ? "UTF-8" : charset));
    } catch (const rtl::EInOutError& error) {
        throw EVexaXmlDomError(error.what());
    }
}

// Searches two levels down: for <doc><body><x>1</x></body></doc> and node doc, it looks among the
// children of body. The first child counts whatever its kind, and a comment there has no children,
// so the result is null.
pugi::xml_node TVexaXMLParser::NodeLocate(const pugi::xml_node& node,
                                          const std::string& name) const {
    pugi::xml_node first = node.first_child();
    if (!first)
        return pugi::xml_node();
    // A child without content is skipped even when its name fits, so <x/> is not found and a later
    // <x>1</x> is.
    for (pugi::xml_node child = first.first_child(); child; child = child.next_sibling())
        if (child.first_child() && DomNodeName(child) == name)
            return child;
    return pugi::xml_node();
}

} // namespace vexa
