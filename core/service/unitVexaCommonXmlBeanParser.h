// The XML-bean writer and parser: turns a bean or a single item tree into message text and
// message text back into a bean or an item tree, on one platform DOM document.
#pragma once

#include "core/service/unitVexaCommonXmlBean.h"
#include "core/xml/unitVexaCommonXmlParser.h"

#include <map>
#include <memory>
#include <string>

namespace vexa {

// Writer and parser of XML-bean messages. Text is UTF-8 and written text declares UTF-8.
class TVexaXMLBeanParser : public TVexaXMLParser {
public:
    using TVexaXMLParser::TVexaXMLParser;

    // Why the last ParseXML or ParseXmlItem gave nothing; empty after a success.
    std::string LastError;

    // The message text of bean. Raises EVexaXmlDomError for names that are not XML names and
    // RawXml that is not well-formed content.
    std::string GenerateXML(const TVexaCommonXmlBean& bean);
    // A new bean read from text; null when text is not a well-formed bean (LastError says why).
    std::unique_ptr<TVexaCommonXmlBean> ParseXML(const std::string& text);
    // The XML text of one item tree, without declaration.
    std::string GenerateXmlItem(const TItem& item);
    // A new item read from the document element of text; null on failure (LastError says why).
    std::shared_ptr<TItem> ParseXmlItem(const std::string& text);
    // Writes entries below element.
    void GenerateItemNodes(const TItemEntries& entries, pugi::xml_node element);
    // Reads element into item, or into a new item when item is null; returns the item.
    std::shared_ptr<TItem> ParseItemNode(const pugi::xml_node& element,
                                         std::shared_ptr<TItem> item);
    // A new plain property read from element.
    std::shared_ptr<TItemProperty> ParsePropertyNode(const pugi::xml_node& element);
    // Records element's attributes and simple children as node's extras.
    void NodeToCommonNodeObject(const pugi::xml_node& element, TCommonNodeObject& node);
    // Writes node's extras onto element.
    void CommonNodeObjectToNode(pugi::xml_node element, const TCommonNodeObject& node);
    // Appends one element per pair of map, in its order.
    void GenerateSimplePropertyNodes(const std::map<std::string, std::string>& map,
                                     pugi::xml_node element);
    // Reads element's children into map (unchanged when element has no child); returns map.
    std::map<std::string, std::string>&
    ParseSimplePropertyNodes(std::map<std::string, std::string>& map,
                             const pugi::xml_node& element);

    // GenerateXML through a parser of its own.
    static std::string GenerateXMLFromBean(const TVexaCommonXmlBean& bean);
    // ParseXML through a parser of its own; error, when given, receives the reason of a failure.
    static std::unique_ptr<TVexaCommonXmlBean> ParseXMLToBean(const std::string& text,
                                                              std::string* error = nullptr);
    // GenerateXmlItem through a parser of its own.
    static std::string GenerateXmlFromItem(const TItem& item);
    // ParseXmlItem through a parser of its own; error, when given, receives the reason.
    static std::shared_ptr<TItem> ParseXmlToItem(const std::string& text,
                                                 std::string* error = nullptr);

private:
    // Loads trimmed text; sets LastError and returns false when it is not well-formed.
    bool LoadMessage(const std::string& text);
    // Writes a request or response below body.
    void GenerateRequest(const TRequest& request, const char* name, pugi::xml_node body);
    // Reads a request or response element into request; true when it carried items.
    bool ParseRequest(const pugi::xml_node& element, const std::shared_ptr<TRequest>& request);
    std::shared_ptr<TItem> ParseItemNode(const pugi::xml_node& element, std::shared_ptr<TItem> item,
                                         int depth);
};

} // namespace vexa
