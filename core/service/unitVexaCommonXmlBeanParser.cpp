// The XML-bean writer and parser.
#include "core/service/unitVexaCommonXmlBeanParser.h"

#include "platform/rtl/SysUtils.h"

#include <charconv>
#include <typeinfo>

namespace vexa {

namespace {

// Turns beans and item trees into XML text through a pugixml document, and reads such text back.
// Writing starts in GenerateXML, which fills this template's empty head and body, or in
// GenerateXmlItem, which starts from an empty document; both go through GenerateItemNodes and
// CommonNodeObjectToNode. Reading starts with LoadMessage, after which ParseItemNode walks the
// elements recursively. Document and RootNode are shared by both directions, so a new load or
// write replaces the tree that earlier node handles pointed into. Reading reports failure through
// a null result and LastError, while writing lets exceptions reach the caller.
const char* const BeanTemplate = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                 "<root identity=\"\" version=\"1.0\"><head></head><body></body>"
                                 "</root>";

// Item trees nested deeper than this are refused when read, so that a hostile reply cannot
// exhaust the stack.
constexpr int MaxItemDepth = 1000;

// Comments, texts and CDATA sections are not elements; everything else counts as one.
bool PassesElementTest(const pugi::xml_node& node) {
    std::string name = DomNodeName(node);
    return name != "#comment" && name != "#text" && name != "#cdata-section";
}

// Looks at direct children only. An element holding just text, such as <a>1</a>, gives false, and
// so does one holding just a comment.
bool HasElementChild(const pugi::xml_node& node) {
    for (pugi::xml_node child : node.children())
        if (PassesElementTest(child))
            return true;
    return false;
}

// The first child element named name; a child search that reads the name as data.
pugi::xml_node ChildNamed(const pugi::xml_node& node, const std::string& name) {
    return node.child(name.c_str());
}

// A missing child and an empty child both give an empty string, so callers cannot tell them apart.
std::string ChildText(const pugi::xml_node& node, const char* name) {
    pugi::xml_node child = node.child(name);
    return child ? DomNodeText(child) : "";
}

// The whole trimmed text must be one decimal number that fits in 64 bits; anything else gives 0. "
// 42 " gives 42, while "12a", "+5", an empty text and an overflowing number all give 0.
int64_t ParseInt64(const std::string& text) {
    int64_t value = 0;
    std::string trimmed = rtl::Trim(text);
    auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // from_chars stops quietly at the first character it cannot use, so the end pointer is
    // compared too; without that, "12a" would be read as 12.
    return ec == std::errc() && end == trimmed.data() + trimmed.size() ? value : 0;
}

} // namespace

// ---- writing ----

void TVexaXMLBeanParser::CommonNodeObjectToNode(pugi::xml_node element,
                                                const TCommonNodeObject& node) {
    for (const auto& entry : node.Attributes.Entries())
        SetAttribute(element, entry.Key, node.GetAttributeValue(entry.Key));
    for (const auto& entry : node.NodeValues.Entries()) {
        // The cast is unchecked, so every entry of NodeValues must hold a non-null TVexaNameValue.
        const auto& pair = static_cast<const TVexaNameValue&>(*entry.Object);
        std::string name = rtl::Trim(pair.Name);
        if (name.empty() || name == "#comment")
            continue;
        // A child that already has this name is reused and its text set to the extra's value.
        // Reading records a simple child both as an entry and as an extra, so always creating a
        // node here would write that child twice.
        pugi::xml_node child = ChildNamed(element, pair.Name);
        if (!child)
            child = CreateNode(element, pair.Name);
        SetDomNodeText(child, pair.Value);
    }
}

void TVexaXMLBeanParser::GenerateItemNodes(const TItemEntries& entries, pugi::xml_node element) {
    for (const auto& entry : entries.Entries()) {
        // The exact type of an entry decides its form: an item becomes a nested element, a
        // property a text element, and a string list an item element with prop children. An entry
        // matching none of the three is skipped.
        if (const TItem* item = ExactlyOf<TItem>(entry.Object)) {
            pugi::xml_node child = CreateNode(element, item->NodeName);
            if (!item->NameAttribute.empty())
                SetAttribute(child, "name", item->NameAttribute);
            // Entries are written before the extras, so that CommonNodeObjectToNode finds the
            // children already there and updates them instead of adding its own.
            GenerateItemNodes(item->Entries, child);
            CommonNodeObjectToNode(child, *item);
        } else if (const TItemProperty* property = ExactlyOf<TItemProperty>(entry.Object)) {
            // Names with a '#', such as "#text", stand for DOM nodes that are not elements and
            // cannot be used as element names.
            if (property->Name.find('#') != std::string::npos)
                continue;
            pugi::xml_node child = CreateNode(element, property->Name);
            SetDomNodeText(child, property->Text);
        } else if (const TStringList* group = ExactlyOf<TStringList>(entry.Object)) {
            // A group with key "g" becomes <item name="g">. ParseItemNode reads it back as a TItem
            // whose NameAttribute is "g", not as a string list.
            pugi::xml_node child = CreateNode(element, "item");
            SetAttribute(child, "name", entry.Key);
            for (const auto& line : group->Entries()) {
                // Lines whose object is null or not a property are left out; their text is not
                // written either.
                auto* grouped = dynamic_cast<const TItemProperty*>(line.Object.get());
                if (!grouped)
                    continue;
                pugi::xml_node prop = CreateNode(child, "prop");
                SetAttribute(prop, "name", grouped->Name);
                if (!grouped->Value.empty())
                    SetAttribute(prop, "value", grouped->Value);
                if (!grouped->DataType.empty())
                    SetAttribute(prop, "dataType", grouped->DataType);
                SetDomNodeText(prop, grouped->Text);
            }
        }
    }
}

void TVexaXMLBeanParser::GenerateSimplePropertyNodes(const std::map<std::string, std::string>& map,
                                                     pugi::xml_node element) {
    for (const auto& [name, value] : map)
        SetDomNodeText(CreateNode(element, name), value);
}

void TVexaXMLBeanParser::GenerateRequest(const TRequest& request, const char* name,
                                         pugi::xml_node body) {
    // RawXml takes precedence: when it is set, Entries and SimpleProperties of the request are not
    // written.
    if (!request.RawXml.empty()) {
        pugi::xml_document raw;
        // The wrapper gives the content a single document element, so RawXml may hold several
        // top-level elements: "<a/><b/>" for "request" becomes <request><a/><b/></request>.
        std::string text = std::string("<") + name + ">" + request.RawXml + "</" + name + ">";
        pugi::xml_parse_result result =
            raw.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!result)
            throw EVexaXmlDomError(std::string("The raw XML of the ") + name +
                                   " is not well-formed: " + result.description());
        // The copy is deep and belongs to the body's document, which matters because raw and its
        // nodes are destroyed on return.
        body.append_copy(raw.document_element());
        return;
    }
    // The element is created only once there is something to write. An empty request leaves no
    // trace in the body, and ParseXML relies on that absence when it decides whether to read the
    // body itself as items.
    pugi::xml_node element;
    if (request.Entries.Count() > 0) {
        element = CreateNode(body, name);
        GenerateItemNodes(request.Entries, CreateNode(element, "items"));
    }
    if (!request.SimpleProperties.empty()) {
        if (!element)
            element = CreateNode(body, name);
        GenerateSimplePropertyNodes(request.SimpleProperties, element);
    }
}

std::string TVexaXMLBeanParser::GenerateXML(const TVexaCommonXmlBean& bean) {
    LoadText(BeanTemplate);
    RootNode = Document->document_element();
    pugi::xml_node head = RootNode.child("head");
    pugi::xml_node body = RootNode.child("body");
    // Service and User may be null and are then left out, but Items, Request and Response are
    // dereferenced unchecked below and must exist.
    if (const TService* service = bean.Service.get()) {
        pugi::xml_node element = CreateNode(head, "service");
        const std::pair<const char*, const std::string*> fields[] = {
            {"handler", &service->Handler},
            {"handleTime", &service->HandleTime},
            {"action", &service->Action},
            {"replyCode", &service->ReplyCode},
            {"replyMsg", &service->ReplyMsg}};
        // Service fields are written even when empty, unlike the user fields below, where an empty
        // value produces no element.
        for (const auto& [name, value] : fields)
            SetDomNodeText(CreateNode(element, name), *value);
        SetDomNodeText(CreateNode(element, "synchronize"), service->Synchronize ? "true" : "false");
        // Runs after the fixed fields, so an extra named "action", for example, replaces the text
        // of the element written above instead of adding a second one.
        CommonNodeObjectToNode(element, *service);
    }
    if (const TUser* user = bean.User.get()) {
        pugi::xml_node element = CreateNode(head, "user");
        const std::pair<const char*, const std::string*> fields[] = {
            {"userId", &user->UserId},
            {"loginName", &user->LoginName},
            {"loginType", &user->LoginType},
            {"password", &user->Password},
            {"encryptedPassword", &user->EncryptedPassword},
            {"userType", &user->UserType}};
        for (const auto& [name, value] : fields)
            if (!value->empty())
                SetDomNodeText(CreateNode(element, name), *value);
        CommonNodeObjectToNode(element, *user);
    }
    GenerateItemNodes(bean.Items->Entries, body);
    GenerateRequest(*bean.Request, "request", body);
    GenerateRequest(*bean.Response, "response", body);
    return GetXMLDefinition();
}

std::string TVexaXMLBeanParser::GenerateXmlItem(const TItem& item) {
    // Starting from an empty document instead of the template is what keeps the declaration and
    // the root, head and body elements out of the text.
    Document->reset();
    pugi::xml_node element = CreateNode(*Document, item.NodeName);
    RootNode = element;
    GenerateItemNodes(item.Entries, element);
    CommonNodeObjectToNode(element, item);
    return GetXMLDefinition();
}

// ---- reading ----

void TVexaXMLBeanParser::NodeToCommonNodeObject(const pugi::xml_node& element,
                                                TCommonNodeObject& node) {
    for (pugi::xml_attribute attribute : element.attributes())
        node.SetAttributeValue(attribute.name(), attribute.value());
    for (pugi::xml_node child : element.children()) {
        std::string name = DomNodeName(child);
        if (name.find('#') != std::string::npos)
            continue;
        pugi::xml_node first = child.first_child();
        // Only a child that is empty or holds exactly one text node is recorded. <a>1</a> and <a/>
        // pass; <a><b/></a> and an element holding only a CDATA section do not. The child's own
        // attributes are not considered, so <a k="1">2</a> is recorded as well.
        if (first && (first.next_sibling() || DomNodeName(first) != "#text"))
            continue;
        node.SetNodeValue(name, DomNodeText(child));
    }
}

std::shared_ptr<TItemProperty>
TVexaXMLBeanParser::ParsePropertyNode(const pugi::xml_node& element) {
    auto property = std::make_shared<TItemProperty>();
    std::string nameAttribute = element.attribute("name").value();
    property->Text = DomNodeText(element);
    // <prop name="x" value="1">t</prop> gives a property named "x" with value "1" and text "t". A
    // prop without a name, like any other element, is named after its tag and its attributes are
    // not read.
    if (DomNodeName(element) == "prop" && !nameAttribute.empty()) {
        property->Name = nameAttribute;
        property->Value = element.attribute("value").value();
        property->DataType = element.attribute("dataType").value();
    } else {
        property->Name = DomNodeName(element);
    }
    return property;
}

std::shared_ptr<TItem> TVexaXMLBeanParser::ParseItemNode(const pugi::xml_node& element,
                                                         std::shared_ptr<TItem> item) {
    return ParseItemNode(element, std::move(item), 0);
}

std::shared_ptr<TItem> TVexaXMLBeanParser::ParseItemNode(const pugi::xml_node& element,
                                                         std::shared_ptr<TItem> item, int depth) {
    // The outermost element has depth 0, so depth 1000 is still read and 1001 raises. ParseXML and
    // ParseXmlItem turn the exception into a null result; direct callers of the public overload
    // receive it.
    if (depth > MaxItemDepth)
        throw EVexaXmlDomError("The item tree is nested too deeply");
    if (!item)
        item = std::make_shared<TItem>();
    // A passed item is filled in place: its NodeName and NameAttribute are overwritten, while its
    // Entries are not cleared, so new entries are added to those already there.
    item->NodeName = DomNodeName(element);
    item->NameAttribute = element.attribute("name").value();
    NodeToCommonNodeObject(element, *item);
    for (pugi::xml_node child : element.children()) {
        if (!PassesElementTest(child))
            continue;
        // A grouped property reads back as a plain property with its value and data type.
        bool groupedProperty = DomNodeName(child) == "prop" && !HasElementChild(child) &&
                               *child.attribute("name").value();
        // Element children or attributes make a child an item; otherwise it is a property.
        // <a>1</a> becomes a property, <a k="1">1</a> an item. The text of the latter survives as
        // an extra of the parent, recorded by NodeToCommonNodeObject above.
        if (!groupedProperty && (HasElementChild(child) || child.first_attribute())) {
            auto sub = ParseItemNode(child, nullptr, depth + 1);
            // <item name="g"> is stored under "g", while an element without a name attribute is
            // stored under its tag.
            std::string key = sub->NameAttribute.empty() ? sub->NodeName : sub->NameAttribute;
            item->Entries.Add(key, sub);
        } else {
            auto property = ParsePropertyNode(child);
            item->Entries.Add(property->Name, property);
        }
    }
    return item;
}

std::map<std::string, std::string>&
TVexaXMLBeanParser::ParseSimplePropertyNodes(std::map<std::string, std::string>& map,
                                             const pugi::xml_node& element) {
    if (!element.first_child())
        return map;
    // Old pairs are dropped once the element has any child, even if that child is only "items";
    // the map then ends up empty.
    map.clear();
    for (pugi::xml_node child : element.children()) {
        std::string name = DomNodeName(child);
        // "items" is left to ParseRequest, which reads it as a tree. When a name occurs twice, the
        // last text wins.
        if (name != "items")
            map[name] = DomNodeText(child);
    }
    return map;
}

bool TVexaXMLBeanParser::LoadMessage(const std::string& text) {
    LastError.clear();
    std::string trimmed = rtl::Trim(text);
    // load_buffer parses its own copy, so trimmed may go out of scope. The extra flags keep
    // comments, processing instructions and the declaration, which parse_default would drop; the
    // readers therefore have to expect nodes that are not elements.
    pugi::xml_parse_result result = Document->load_buffer(
        trimmed.data(), trimmed.size(),
        pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration,
        pugi::encoding_utf8);
    if (!result || !Document->document_element()) {
        // The offset counts from the start of the trimmed text, not of the text passed in.
        LastError = result ? "No document element"
                           : std::string(result.description()) + " at offset " +
                                 std::to_string(result.offset);
        Document->reset();
        // The reset frees the nodes, so RootNode is cleared with it; otherwise it would point into
        // a destroyed tree.
        RootNode = pugi::xml_node();
        return false;
    }
    RootNode = Document->document_element();
    return true;
}

bool TVexaXMLBeanParser::ParseRequest(const pugi::xml_node& element,
                                      const std::shared_ptr<TRequest>& request) {
    // Simple properties are read whether or not items are present, so a false result does not mean
    // that the request stayed empty.
    ParseSimplePropertyNodes(request->SimpleProperties, element);
    pugi::xml_node items = element.child("items");
    if (!items)
        return false;
    ParseItemNode(items, request);
    return true;
}

std::unique_ptr<TVexaCommonXmlBean> TVexaXMLBeanParser::ParseXML(const std::string& text) {
    if (!LoadMessage(text))
        return nullptr;
    try {
        pugi::xml_node head = RootNode.child("head");
        pugi::xml_node body = RootNode.child("body");
        // The code below dereferences Service, User, Items, Request and Response without a check,
        // so the bean has to be constructed with all of them in place.
        auto bean = std::make_unique<TVexaCommonXmlBean>(true);
        if (head) {
            if (pugi::xml_node service = head.child("service")) {
                TService& s = *bean->Service;
                s.Handler = ChildText(service, "handler");
                s.Action = ChildText(service, "action");
                s.HandleTime = ChildText(service, "handleTime");
                s.ReplyCode = ChildText(service, "replyCode");
                s.ReplyMsg = ChildText(service, "replyMsg");
                s.LastGetTime = ChildText(service, "lastGetTime");
                // Fields read above are simple children too, so they are recorded a second time as
                // extras, next to attributes and children that have no field of their own.
                NodeToCommonNodeObject(service, s);
            }
            if (pugi::xml_node user = head.child("user")) {
                TUser& u = *bean->User;
                u.UserId = ChildText(user, "userId");
                u.LoginName = ChildText(user, "loginName");
                u.LoginType = ChildText(user, "loginType");
                u.Password = ChildText(user, "password");
                u.UserType = ChildText(user, "userType");
                u.EncryptedPassword = ChildText(user, "encryptedPassword");
                NodeToCommonNodeObject(user, u);
            }
            std::string createTime = ChildText(head, "createTime");
            // Without a createTime the bean keeps its initial value, whereas a text that is not a
            // number sets it to 0.
            if (!createTime.empty())
                bean->CreateTime = ParseInt64(createTime);
        }
        if (body) {
            pugi::xml_node request = body.child("request");
            pugi::xml_node response = body.child("response");
            // Items then shares one object with Request, so a change through either is seen
            // through both. The response is handled second and wins when both carry items; when
            // neither does, Items stays as constructed.
            if (request && ParseRequest(request, bean->Request))
                bean->Items = bean->Request;
            if (response && ParseRequest(response, bean->Response))
                bean->Items = bean->Response;
            // The body is read as items only when it has neither element. A request without items
            // does not lead here, since its children would then be taken for entries.
            if (!request && !response)
                ParseItemNode(body, bean->Items);
        }
        return bean;
    } catch (const std::exception& e) {
        // The partly filled bean is released when the exception leaves the block, so callers get a
        // whole bean or null.
        LastError = e.what();
        return nullptr;
    }
}

std::shared_ptr<TItem> TVexaXMLBeanParser::ParseXmlItem(const std::string& text) {
    if (!LoadMessage(text))
        return nullptr;
    try {
        // Passing null makes ParseItemNode create the item; the document element may have any
        // name, which becomes its NodeName.
        return ParseItemNode(RootNode, nullptr);
    } catch (const std::exception& e) {
        LastError = e.what();
        return nullptr;
    }
}

// ---- class-level conversions ----

std::string TVexaXMLBeanParser::GenerateXMLFromBean(const TVexaCommonXmlBean& bean) {
    return TVexaXMLBeanParser().GenerateXML(bean);
}

std::unique_ptr<TVexaCommonXmlBean> TVexaXMLBeanParser::ParseXMLToBean(const std::string& text,
                                                                       std::string* error) {
    TVexaXMLBeanParser parser;
    auto bean = parser.ParseXML(text);
    // The error is assigned after a success as well, which clears any older text in the caller's
    // string.
    if (error)
        *error = parser.LastError;
    return bean;
}

std::string TVexaXMLBeanParser::GenerateXmlFromItem(const TItem& item) {
    return TVexaXMLBeanParser().GenerateXmlItem(item);
}

std::shared_ptr<TItem> TVexaXMLBeanParser::ParseXmlToItem(const std::string& text,
                                                          std::string* error) {
    TVexaXMLBeanParser parser;
    auto item = parser.ParseXmlItem(text);
    // It must be copied out here, because LastError is destroyed together with the local parser.
    if (error)
        *error = parser.LastError;
    return item;
}

} // namespace vexa
