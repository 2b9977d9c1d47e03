/*
 * Turns typed argument slots into a SOAP request and a reply's XML back into a typed slot, walking
 * nested values recursively by the kind that a TSoapType gives. WriteRequest builds the envelope
 * and hands its arguments to one TWriter, so namespace prefixes are shared between them.
 * ReadResponse parses the reply, raises a Fault before anything else, and then lets a TReader over
 * the whole Body fill the slot. The reader's id table, visit budget and set of open elements hold
 * for one reply. Slots are untyped pointers, so the type passed with a slot must describe exactly
 * what it points at.
 */
#include "platform/soap/Envelope.h"

#include "platform/crypto/Base64.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/soap/SoapErrors.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace vexa::soap {

namespace {

[[noreturn]] void Fail(const std::string& message) {
    throw ESOAPDomConvertError(message);
}

// The result is a view into the node's own name, so it must not outlive the document. "soap:Body"
// gives "Body"; callers that compare it accept whatever prefix the service chose.
std::string_view LocalName(const char* qualified) {
    const char* colon = std::strchr(qualified, ':');
    return colon != nullptr ? std::string_view(colon + 1) : std::string_view(qualified);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ---- writing ----

// Refuses text that XML 1.0 cannot carry: bytes that are not UTF-8, and control characters
// other than tab and line ends.
void CheckXmlText(std::string_view text, const std::string& name) {
    if (!rtl::IsValidUtf8(text))
        Fail("the text of " + name + " is not UTF-8");
    // The bytes are read as unsigned: where char is signed, the bytes of a multi-byte UTF-8
    // character would be negative and be refused as control characters.
    for (const unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            Fail("the text of " + name + " holds a control character that XML cannot carry");
}

// XML Schema spells the special values NaN, INF and -INF, so they are written by hand. For the
// rest, to_chars without a precision gives the shortest text that reads back to the same double,
// whatever the locale: 0.1 becomes "0.1". That text fits well within 32 characters, so the error
// code is not looked at.
std::string DoubleText(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end);
}

class TWriter {
public:
    // Literal: values go out without types (document/literal).
    TWriter(pugi::xml_node operation, const std::string& interfaceNamespace, bool literal)
        : operation_(operation), literal_(literal) {
        // WriteRequest declares NS1 itself for the RPC style. Seeding it here keeps TypeName from
        // declaring it again and makes NS2 the first prefix it hands out.
        prefixes_[interfaceNamespace] = "NS1";
    }

    // Appends one element for the value and recurses for array items and object properties.
    // WriteRequest starts at depth 1. The depth limit also ends the recursion when objects point
    // back at each other, which would otherwise never stop.
    void Value(pugi::xml_node parent, const std::string& name, const TSoapType& type,
               const void* slot, int depth) {
        if (depth > MaxValueDepth)
            Fail("the values of " + name + " nest too deeply");
        pugi::xml_node element = parent.append_child(name.c_str());
        switch (type.Kind) {
        case TSoapKind::String: {
            const auto& text = *static_cast<const std::string*>(slot);
            CheckXmlText(text, name);
            Typed(element, "xsd:string", text);
            break;
        }
        case TSoapKind::AnsiString: {
            // String and AnsiString slots are both std::string; the kind alone tells that this one
            // holds GBK. The XML check must come after the conversion, since it expects UTF-8.
            const std::string text = rtl::GbkToUtf8(*static_cast<const std::string*>(slot));
            CheckXmlText(text, name);
            Typed(element, "xsd:string", text);
            break;
        }
        case TSoapKind::Integer:
            Typed(element, "xsd:int", std::to_string(*static_cast<const std::int32_t*>(slot)));
            break;
        case TSoapKind::Int64:
            Typed(element, "xsd:long", std::to_string(*static_cast<const std::int64_t*>(slot)));
            break;
        case TSoapKind::Boolean:
            Typed(element, "xsd:boolean", *static_cast<const bool*>(slot) ? "true" : "false");
            break;
        case TSoapKind::Double:
            Typed(element, "xsd:double", DoubleText(*static_cast<const double*>(slot)));
            break;
        case TSoapKind::DateTime: {
            // An empty optional is written as nil rather than as an empty text, which would not be
            // a valid xsd:dateTime.
            const auto& value = *static_cast<const std::optional<TXSDateTime>*>(slot);
            if (value)
                Typed(element, "xsd:dateTime", value->NativeToXS());
            else
                Nil(element);
            break;
        }
        case TSoapKind::Bytes: {
            const auto& bytes = *static_cast<const TByteDynArray*>(slot);
            Typed(element, "xsd:base64Binary",
                  crypto::Base64Encode(
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
            break;
        }
        case TSoapKind::StringArray: {
            const auto& items = *static_cast<const TWideStringDynArray*>(slot);
            // The RPC style states the item count in the type, so three strings give
            // "xsd:string[3]". The document style leaves both attributes out and the items speak
            // for themselves.
            if (!literal_) {
                element.append_attribute("xsi:type") = "SOAP-ENC:Array";
                element.append_attribute("SOAP-ENC:arrayType") =
                    ("xsd:string[" + std::to_string(items.size()) + "]").c_str();
            }
            // Items go through Value again, so each gets the same text check and type attribute as
            // a single string.
            for (const std::string& item : items)
                Value(element, "item", SoapTypeOf<std::string>(), &item, depth + 1);
            break;
        }
        case TSoapKind::Object:
        case TSoapKind::AnyObject:
            // The element already counts for this depth, so Object gets the same number and adds
            // one for its properties.
            if (const TRemotable* object = type.Get(slot))
                Object(element, *object, depth);
            else
                Nil(element);
            break;
        case TSoapKind::ObjectArray: {
            const TRemotableClass& cls = type.Element();
            const std::size_t count = type.Count(slot);
            // The array takes the name registered for its element class, or the generic
            // SOAP-ENC:Array when there is none. ClassTypeName runs even for an empty array, so an
            // unregistered element class fails here with no items present.
            if (!literal_) {
                const auto arrayName = RemClassRegistry().ArrayName(cls);
                element.append_attribute("xsi:type") =
                    (arrayName ? TypeName(*arrayName) : std::string("SOAP-ENC:Array")).c_str();
                element.append_attribute("SOAP-ENC:arrayType") =
                    (ClassTypeName(cls) + "[" + std::to_string(count) + "]").c_str();
            }
            // A null item still gets an element, marked nil, so that positions are kept and the
            // number of items agrees with the count in arrayType.
            for (std::size_t i = 0; i < count; ++i) {
                pugi::xml_node item = element.append_child("item");
                if (const TRemotable* object = type.Item(slot, i))
                    Object(item, *object, depth + 1);
                else
                    Nil(item);
            }
            break;
        }
        }
    }

private:
    void Typed(pugi::xml_node element, const char* xsdType, const std::string& text) const {
        if (!literal_)
            element.append_attribute("xsi:type") = xsdType;
        // c_str() ends at the first NUL; string values cannot lose text that way because
        // CheckXmlText has already refused that character.
        element.text().set(text.c_str());
    }

    // A nil element carries no xsi:type in either style. The xsi prefix it uses is declared on the
    // envelope.
    static void Nil(pugi::xml_node element) { element.append_attribute("xsi:nil") = "true"; }

    // The class comes from the object itself, not from the slot's declared type, so an object of a
    // derived class is written under its own name and with its own property list.
    void Object(pugi::xml_node element, const TRemotable& object, int depth) {
        const TRemotableClass& cls = object.RemotableClass();
        if (!literal_)
            element.append_attribute("xsi:type") = ClassTypeName(cls).c_str();
        // The slots are only read here.
        auto& readable = const_cast<TRemotable&>(object);
        for (const TRemotableProperty* property : cls.AllProperties())
            Value(element, property->Name, *property->Type, property->Slot(readable), depth + 1);
    }

    // Reached only in the RPC style. The document style writes no type names, so an unregistered
    // class goes unnoticed there.
    std::string ClassTypeName(const TRemotableClass& cls) {
        const auto name = RemClassRegistry().ClassName(cls);
        if (!name)
            Fail("the class " + cls.ClassName + " is not registered");
        return TypeName(*name);
    }

    // The qualified name, its namespace declared on the operation element on first use.
    std::string TypeName(const TXmlTypeName& name) {
        // Entries are never removed, so the map's size plus one is a fresh number: with just NS1
        // present, the next namespace becomes NS2. Declaring it on the operation element puts it
        // in scope for all arguments, including those written later.
        auto found = prefixes_.find(name.Namespace);
        if (found == prefixes_.end()) {
            const std::string prefix = "NS" + std::to_string(prefixes_.size() + 1);
            operation_.append_attribute(("xmlns:" + prefix).c_str()) = name.Namespace.c_str();
            found = prefixes_.emplace(name.Namespace, prefix).first;
        }
        return found->second + ":" + name.Name;
    }

    // A handle into the caller's document, which must outlive the writer.
    pugi::xml_node operation_;
    bool literal_;
    // Maps a namespace to its prefix.
    std::map<std::string, std::string> prefixes_;
};

// ---- reading ----

bool IsElement(pugi::xml_node node) {
    return node.type() == pugi::node_element;
}

pugi::xml_node FirstElement(pugi::xml_node parent) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (IsElement(child))
            return child;
    return {};
}

pugi::xml_node NextElement(pugi::xml_node node) {
    for (node = node.next_sibling(); node; node = node.next_sibling())
        if (IsElement(node))
            return node;
    return {};
}

pugi::xml_node ChildByLocalName(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (IsElement(child) && LocalName(child.name()) == name)
            return child;
    return {};
}

// The text directly inside an element.
std::string Text(pugi::xml_node element) {
    std::string text;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

// The namespace a prefix ("" for the default) stands for at an element; "" when undeclared.
std::string NamespaceOf(pugi::xml_node element, std::string_view prefix) {
    const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    // The walk goes outwards from the element, so the nearest declaration wins, as XML namespaces
    // require.
    for (pugi::xml_node node = element; node; node = node.parent())
        if (pugi::xml_attribute declared = node.attribute(attribute.c_str()))
            return declared.value();
    return {};
}

// The attribute of that local name in the namespace; empty when absent.
pugi::xml_attribute AttributeNS(pugi::xml_node element, std::string_view ns,
                                std::string_view name) {
    for (pugi::xml_attribute attribute : element.attributes()) {
        const std::string_view qualified = attribute.name();
        const std::size_t colon = qualified.find(':');
        // An attribute without a prefix is in no namespace, even where a default one is declared,
        // so it cannot match.
        if (colon == std::string_view::npos || qualified.substr(colon + 1) != name)
            continue;
        const std::string_view prefix = qualified.substr(0, colon);
        // Names such as xmlns:type are declarations, not attributes of a namespace. The prefix is
        // looked up rather than compared with "xsi", since a reply may bind any prefix to that
        // namespace.
        if (prefix != "xmlns" && NamespaceOf(element, prefix) == ns)
            return attribute;
    }
    return {};
}

// An absent attribute has an empty value and so counts as false.
bool IsTrueText(std::string_view text) {
    text = rtl::TrimSet(text);
    return text == "true" || text == "1";
}

// The number of elements below root, counted without recursion.
std::size_t CountElements(pugi::xml_node root) {
    std::size_t count = 0;
    pugi::xml_node node = root.first_child();
    while (node) {
        count += IsElement(node);
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs to the nearest ancestor with a further sibling. Stopping at root matters: going
        // on would leave the subtree and count what follows it.
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node == root)
            break;
        node = node.next_sibling();
    }
    return count;
}

template <class T> T ParseNumber(std::string_view text, const char* xsdType) {
    text = rtl::TrimSet(text);
    // XML Schema allows a leading plus sign, but from_chars does not.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12x" fails, as does a number outside the range of T,
    // such as 3000000000 for a 32-bit integer. The message quotes at most 40 bytes of the reply.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        Fail("'" + std::string(text.substr(0, 40)) + "' is not a valid " + xsdType);
    return value;
}

// Accepts the special spellings that DoubleText writes and leaves the rest to ParseNumber.
double ParseDouble(std::string_view text) {
    text = rtl::TrimSet(text);
    if (text == "INF")
        return HUGE_VAL;
    if (text == "-INF")
        return -HUGE_VAL;
    if (text == "NaN")
        return std::nan("");
    return ParseNumber<double>(text, "xsd:double");
}

class TReader {
public:
    // A Body with 10 elements below it allows 36 visits. Only direct children of Body are entered
    // as reference targets, and when two share an id the first is kept.
    explicit TReader(pugi::xml_node body)
        // Every element may be read twice (once through a shared reference), no more.
        : budget_(2 * static_cast<long long>(CountElements(body)) + 16) {
        // Independent elements (multiRef) are the children of Body.
        for (pugi::xml_node child = body.first_child(); child; child = child.next_sibling())
            if (pugi::xml_attribute id = child.attribute("id"))
                ids_.emplace(id.value(), child);
    }

    void Value(pugi::xml_node element, const TSoapType& type, void* slot, int depth) {
        // Lives until this call returns, so the element stays marked while everything nested in it
        // is read.
        const TVisit visit(*this, element, depth);
        if (!visit.Node) {
            Clear(type, slot);
            return;
        }
        const pugi::xml_node node = visit.Node;
        switch (type.Kind) {
        case TSoapKind::String:
            *static_cast<std::string*>(slot) = Text(node);
            break;
        case TSoapKind::AnsiString:
            *static_cast<std::string*>(slot) = rtl::Utf8ToGbk(Text(node));
            break;
        case TSoapKind::Integer:
            *static_cast<std::int32_t*>(slot) = ParseNumber<std::int32_t>(Text(node), "xsd:int");
            break;
        case TSoapKind::Int64:
            *static_cast<std::int64_t*>(slot) = ParseNumber<std::int64_t>(Text(node), "xsd:long");
            break;
        case TSoapKind::Boolean: {
            // The string needs a name of its own because the trimmed view points into it.
            const std::string whole = Text(node);
            const std::string_view text = rtl::TrimSet(whole);
            if (text != "true" && text != "false" && text != "1" && text != "0")
                Fail("'" + std::string(text.substr(0, 40)) + "' is not a valid xsd:boolean");
            *static_cast<bool*>(slot) = text == "true" || text == "1";
            break;
        }
        case TSoapKind::Double:
            *static_cast<double*>(slot) = ParseDouble(Text(node));
            break;
        case TSoapKind::DateTime: {
            TXSDateTime value;
            const std::string text = Text(node);
            // The slot is assigned only after the text has parsed, so a bad date leaves its
            // earlier value alone.
            if (!value.XSToNative(text))
                Fail("'" + text.substr(0, 40) + "' is not a valid xsd:dateTime");
            *static_cast<std::optional<TXSDateTime>*>(slot) = value;
            break;
        }
        case TSoapKind::Bytes: {
            std::string text = Text(node);
            // Senders often break Base64 over several lines, so blanks are removed before
            // decoding.
            std::erase_if(text, IsBlank);
            try {
                const std::string bytes = crypto::Base64Decode(text);
                static_cast<TByteDynArray*>(slot)->assign(bytes.begin(), bytes.end());
            } catch (const crypto::EBase64Error&) {
                // Turned into the conversion error that the other malformed values raise, so
                // callers need not know about the Base64 library's own exception.
                Fail("a xsd:base64Binary value is not Base64");
            }
            break;
        }
        case TSoapKind::StringArray: {
            auto& items = *static_cast<TWideStringDynArray*>(slot);
            items.clear();
            // A nil item leaves the new string empty but keeps its place. The reference from
            // emplace_back stays valid during the call, since reading a string adds nothing to
            // this array.
            for (pugi::xml_node child = FirstElement(node); child; child = NextElement(child))
                Value(child, SoapTypeOf<std::string>(), &items.emplace_back(), depth + 1);
            break;
        }
        case TSoapKind::Object:
        case TSoapKind::AnyObject:
            // Object gets the resolved node, so the type and the properties come from the
            // referenced element and not from the one holding the href.
            type.Set(slot, Object(node, type, depth));
            break;
        case TSoapKind::ObjectArray:
            for (pugi::xml_node child = FirstElement(node); child; child = NextElement(child)) {
                // Object opens no visit of its own, so each item is resolved, counted and marked
                // here. A nil item is appended as null to keep its position.
                const TVisit item(*this, child, depth + 1);
                type.Append(slot, item.Node ? Object(item.Node, type, depth + 1) : nullptr);
            }
            break;
        }
    }

private:
    // An element being read: the element its reference leads to (empty for a nil value),
    // marked as under way until the visit ends, so that a value that contains itself is
    // caught.
    struct TVisit {
        // The order matters. Depth and budget are charged before any reference is followed, and
        // nil is tested on the target, so a reference to a nil element is nil too.
        TVisit(TReader& reader, pugi::xml_node element, int depth) : Reader(reader) {
            if (depth > MaxValueDepth)
                Fail("the reply nests values more than " + std::to_string(MaxValueDepth) + " deep");
            if (--reader.budget_ < 0)
                Fail("the reply's references repeat more values than it holds");
            const pugi::xml_node target = reader.Resolve(element);
            if (IsTrueText(AttributeNS(target, XsiNamespace, "nil").value()))
                return;
            // The internal pointer identifies the element however it was reached. If an element
            // with id "1" contains a reference to "#1", the second insert fails. Two siblings
            // sharing a target are fine, as the first visit has ended by then. A throw here skips
            // the destructor, so the outer visit's mark stays in place.
            if (!reader.active_.insert(target.internal_object()).second)
                Fail("the reply's references form a cycle");
            Node = target;
        }
        ~TVisit() {
            if (Node)
                Reader.active_.erase(Node.internal_object());
        }
        // A copy would remove the mark while the original visit is still under way.
        TVisit(const TVisit&) = delete;
        TVisit& operator=(const TVisit&) = delete;
        TReader& Reader;
        pugi::xml_node Node;
    };

    // The element a reference leads to; the element itself when it is no reference.
    pugi::xml_node Resolve(pugi::xml_node element) {
        // Follows references that lead to further references. A loop made only of references never
        // reaches the set of open elements, so the hop count has to end it.
        for (int hops = 0; hops <= MaxValueDepth; ++hops) {
            const pugi::xml_attribute href = element.attribute("href");
            if (!href)
                return element;
            const std::string_view target = href.value();
            // Only references within the same document, such as "#id3", are followed; that one is
            // looked up as "id3".
            if (target.empty() || target.front() != '#')
                Fail("the reply refers to a value outside itself");
            const auto found = ids_.find(std::string(target.substr(1)));
            if (found == ids_.end())
                Fail("the reply refers to a value it does not hold");
            element = found->second;
        }
        Fail("the reply's references form a cycle");
    }

    // Only object and date slots can express the absence of a value. Other kinds keep what they
    // held before.
    static void Clear(const TSoapType& type, void* slot) {
        if (type.Kind == TSoapKind::Object || type.Kind == TSoapKind::AnyObject)
            type.Set(slot, nullptr);
        else if (type.Kind == TSoapKind::DateTime)
            static_cast<std::optional<TXSDateTime>*>(slot)->reset();
    }

    // The class an element's xsi:type names, when it is registered.
    static const TRemotableClass* NamedClass(pugi::xml_node element) {
        const std::string_view qualified = AttributeNS(element, XsiNamespace, "type").value();
        if (qualified.empty())
            return nullptr;
        const std::size_t colon = qualified.find(':');
        // A type name without a prefix belongs to the default namespace, which NamespaceOf finds
        // from the empty prefix.
        const std::string_view prefix =
            colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
        const std::string_view name =
            colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
        return RemClassRegistry().FindClass({NamespaceOf(element, prefix), std::string(name)});
    }

    std::unique_ptr<TRemotable> Object(pugi::xml_node element, const TSoapType& type, int depth) {
        const bool any = type.Kind == TSoapKind::AnyObject;
        const TRemotableClass& declared = type.Element();
        const TRemotableClass* named = NamedClass(element);
        // The reply may pick a more derived class but not an unrelated one: if it names a class
        // that does not inherit from the declared one, the declared class is made instead. A slot
        // for any object accepts every registered class.
        const TRemotableClass* cls =
            named != nullptr && (any || named->InheritsFrom(declared)) ? named : &declared;
        if (any && named == nullptr)
            return nullptr; // no class of ours: nothing to make
        if (cls->Create == nullptr)
            Fail("no object of class " + cls->ClassName + " can be made");
        // Held by a unique_ptr, so the half-filled object is freed when a property fails to read.
        std::unique_ptr<TRemotable> object = cls->Create();
        const std::vector<const TRemotableProperty*> properties = cls->AllProperties();
        // Elements are matched by local name in whatever order they come. Unknown ones are skipped
        // without a visit, and properties the reply leaves out keep what Create gave them.
        for (pugi::xml_node child = FirstElement(element); child; child = NextElement(child))
            if (const TRemotableProperty* property = Find(properties, LocalName(child.name())))
                Value(child, *property->Type, property->Slot(*object), depth + 1);
        return object;
    }

    static const TRemotableProperty* Find(const std::vector<const TRemotableProperty*>& properties,
                                          std::string_view name) {
        for (const TRemotableProperty* property : properties)
            if (property->Name == name)
                return property;
        return nullptr;
    }

    long long budget_;
    // Holds handles into the parsed document, which must outlive the reader.
    std::unordered_map<std::string, pugi::xml_node> ids_;
    // The elements open on the current recursion path, not all those read so far.
    std::unordered_set<const void*> active_;
};

// A missing child yields an empty string, since pugixml lets null nodes be read. From detail only
// its first direct text is taken, not the content of nested elements.
[[noreturn]] void ThrowFault(pugi::xml_node fault) {
    throw ERemotableException(Text(ChildByLocalName(fault, "faultstring")),
                              Text(ChildByLocalName(fault, "faultcode")),
                              Text(ChildByLocalName(fault, "faultactor")),
                              ChildByLocalName(fault, "detail").child_value());
}

} // namespace

std::string WriteRequest(const TInterfaceInfo& Interface, const std::string& Operation,
                         const std::vector<TSoapArg>& Args) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = Interface.Encoding.c_str();
    pugi::xml_node envelope = document.append_child("SOAP-ENV:Envelope");
    envelope.append_attribute("xmlns:SOAP-ENV") = SoapEnvelopeNamespace;
    envelope.append_attribute("xmlns:xsd") = XsdNamespace;
    envelope.append_attribute("xmlns:xsi") = XsiNamespace;
    envelope.append_attribute("xmlns:SOAP-ENC") = SoapEncodingNamespace;
    pugi::xml_node body = envelope.append_child("SOAP-ENV:Body");
    const bool literal = Interface.Style == TSoapStyle::Document;
    pugi::xml_node operation;
    // The operation element needs its namespace before the writer starts. In the document style
    // the unprefixed values inherit the default namespace; in the RPC style only the operation has
    // a prefix and its arguments stay in no namespace.
    if (literal) {
        // The wrapper element and its parts are in the interface's namespace, as the default.
        operation = body.append_child(Operation.c_str());
        operation.append_attribute("xmlns") = Interface.Namespace.c_str();
    } else {
        body.append_attribute("SOAP-ENV:encodingStyle") = SoapEncodingNamespace;
        operation = body.append_child(("NS1:" + Operation).c_str());
        operation.append_attribute("xmlns:NS1") = Interface.Namespace.c_str();
    }
    TWriter writer(operation, Interface.Namespace, literal);
    for (const TSoapArg& arg : Args)
        writer.Value(operation, arg.Name, *arg.Type, arg.Slot, 1);
    std::ostringstream text;
    // Raw format adds no line breaks or indentation between the elements.
    document.save(text, "", pugi::format_raw, pugi::encoding_utf8);
    return text.str();
}

void ReadResponse(std::string_view Xml, const TSoapType* ResultType, void* Slot) {
    pugi::xml_document document;
    // load_buffer works on its own copy, and pugixml converts the text to UTF-8 whatever encoding
    // it detects.
    const pugi::xml_parse_result parsed =
        document.load_buffer(Xml.data(), Xml.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
        Fail(std::string("the reply is not well-formed XML: ") + parsed.description());
    const pugi::xml_node envelope = document.document_element();
    const pugi::xml_node body = ChildByLocalName(envelope, "Body");
    if (LocalName(envelope.name()) != "Envelope" || !body)
        Fail("the reply is not a SOAP envelope");
    // The Fault test comes before the ResultType test so that a caller expecting no value still
    // gets the service's error. THTTPRIO::Exchange relies on this when it passes a null type for a
    // status 500 reply.
    pugi::xml_node response = FirstElement(body);
    if (response && LocalName(response.name()) == "Fault")
        ThrowFault(response);
    if (ResultType == nullptr)
        return;
    // The response element is the first one that is not a multiRef marked as no root.
    while (response &&
           AttributeNS(response, SoapEncodingNamespace, "root").value() == std::string_view("0"))
        response = NextElement(response);
    // Also covers a Body without a response element, because the first element of a null node is
    // null.
    const pugi::xml_node value = FirstElement(response);
    if (!value)
        Fail("the reply holds no return value");
    // The reader gets the whole Body, not just the response, because referenced elements are
    // siblings of the response: a return value with href "#id0" is found in the element beside it
    // whose id is "id0".
    TReader(body).Value(value, *ResultType, Slot, 0);
}

} // namespace vexa::soap
