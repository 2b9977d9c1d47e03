// One platform DOM document (pugixml) with access to its nodes, attributes and node texts by
// name or selection expression: the base of the XML-bean writer and parser.
#pragma once

#include "core/utils/unitVexaException.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vexa {

// A failure of the DOM: an invalid element or attribute name, a document that cannot be written.
class EVexaXmlDomError : public TVexaException {
public:
    explicit EVexaXmlDomError(const std::string& message) : TVexaException(message) {}
};

// Attribute names with their texts, in document order.
using TVexaAttributeList = std::vector<std::pair<std::string, std::string>>;

// The DOM's name of a node: "#text", "#cdata-section", "#comment", "#document" or its name.
std::string DomNodeName(const pugi::xml_node& node);
// The DOM's text of a node: all text below it, concatenated.
std::string DomNodeText(const pugi::xml_node& node);
// Replaces the node's content by one text (none for the empty text).
void SetDomNodeText(pugi::xml_node node, const std::string& text);
// Raises EVexaXmlDomError when name is not a valid XML name.
void CheckXmlName(const std::string& name);

// One DOM document with access by name and selection expression.
class TVexaXMLParser {
public:
    // Creates the empty document.
    TVexaXMLParser();
    // Creates the document and loads the file; RootNode stays null when that fails.
    explicit TVexaXMLParser(const std::string& fileName);
    virtual ~TVexaXMLParser() = default;
    TVexaXMLParser(const TVexaXMLParser&) = delete;
    TVexaXMLParser& operator=(const TVexaXMLParser&) = delete;

    // The document element after a successful load; null otherwise.
    pugi::xml_node RootNode;
    // The document.
    std::unique_ptr<pugi::xml_document> Document;

    // Appends a new element named name to parent; returns it.
    pugi::xml_node CreateNode(pugi::xml_node parent, const std::string& name);
    // The first node that expression selects below node, or null.
    pugi::xml_node GetNode(const pugi::xml_node& node, const std::string& expression) const;
    // Every node that expression selects below node.
    pugi::xpath_node_set GetNodeList(const pugi::xml_node& node,
                                     const std::string& expression) const;
    // The first child element nodeName whose attribute attrName equals attrValue, compared as
    // data.
    pugi::xml_node GetNodeByAttribute(const pugi::xml_node& node, const std::string& nodeName,
                                      const std::string& attrName,
                                      const std::string& attrValue) const;
    // The text of the first node that expression selects below node; empty when none.
    std::string GetNodeValue(const pugi::xml_node& node, const std::string& expression) const;
    // The text of node's attribute name; empty when there is none.
    std::string GetAttribute(const pugi::xml_node& node, const std::string& name) const;
    // Node's attributes with their texts, in order.
    TVexaAttributeList GetAttributeList(const pugi::xml_node& node) const;
    // Sets the text of node's attribute name, adding the attribute when absent.
    void SetAttribute(pugi::xml_node node, const std::string& name, const std::string& value);
    // Same, with a C string.
    void SetAttribute(pugi::xml_node node, const std::string& name, const char* value);
    // Same, with the decimal text of value.
    void SetAttribute(pugi::xml_node node, const std::string& name, int64_t value);
    // Same, with the decimal text of value.
    void SetAttribute(pugi::xml_node node, const std::string& name, int value) {
        SetAttribute(node, name, static_cast<int64_t>(value));
    }
    // Same, with "true" or "false".
    void SetAttribute(pugi::xml_node node, const std::string& name, bool value);
    // SetAttribute for each pair of list in order.
    void SetAttributeList(pugi::xml_node node, const TVexaAttributeList& list);
    // Sets the text of the node that name selects below node, or of a new child element name.
    void SetNodeValue(pugi::xml_node node, const std::string& name, const std::string& value);
    // Same, with a C string.
    void SetNodeValue(pugi::xml_node node, const std::string& name, const char* value);
    // Same, with the decimal text of value.
    void SetNodeValue(pugi::xml_node node, const std::string& name, int64_t value);
    // Same, with the decimal text of value.
    void SetNodeValue(pugi::xml_node node, const std::string& name, int value) {
        SetNodeValue(node, name, static_cast<int64_t>(value));
    }
    // Same, with "true" or "false".
    void SetNodeValue(pugi::xml_node node, const std::string& name, bool value);
    // The whole document's XML text (UTF-8).
    std::string GetXMLDefinition() const;
    // Writes the document to fileName in the encoding its declaration names (UTF-8 without one).
    void SaveToFile(const std::string& fileName) const;
    // Among the children of node's first child, the first with children named exactly name.
    pugi::xml_node NodeLocate(const pugi::xml_node& node, const std::string& name) const;

protected:
    // Loads program text into the document; false when it is not well-formed.
    bool LoadText(const std::string& text);
};

} // namespace vexa
