// SOAP 1.1 envelopes: the request of one operation, RPC/encoded (xsi:type on every value and
// SOAP-ENC arrays) or document/literal, and the reply read back into typed values, following href
// references to multiRef elements. Replies are outside input: the reader never sizes anything
// from a declared array length, refuses reference cycles, limits nesting, and materialises at
// most a bounded number of values per reply element, so shared references cannot multiply.
#pragma once

#include "platform/soap/Remotable.h"

#include <string>
#include <string_view>
#include <vector>

namespace vexa::soap {

inline constexpr const char* SoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* SoapEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char* XsdNamespace = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* XsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// The deepest nesting of values a reply may have.
inline constexpr int MaxValueDepth = 64;

// How an interface's messages are written: RPC/encoded (the operation element in the
// interface's namespace under a prefix, every value typed with xsi:type) or document/literal in
// the wrapped form (the operation element and every value in the interface's namespace as the
// default one, no types, no encoding style).
enum class TSoapStyle { Rpc, Document };

// An invokable interface: its name, namespace, message encoding and SOAP action.
struct TInterfaceInfo {
    TInterfaceInfo(std::string name, std::string ns)
        : Name(std::move(name)), Namespace(std::move(ns)) {}
    std::string Name;
    std::string Namespace;
    std::string Encoding = "UTF-8";
    std::string SOAPAction; // sent as the SOAPAction header, quoted
    TSoapStyle Style = TSoapStyle::Rpc;
};

// One argument of an operation: its element name and value.
struct TSoapArg {
    std::string Name;
    const TSoapType* Type;
    const void* Slot;
};

// An argument of any type that has a kind (objects are passed as pointers, null allowed).
template <class T> TSoapArg Arg(std::string Name, const T& Value) {
    return {std::move(Name), &SoapTypeOf<T>(), &Value};
}
// An 8-bit GBK text argument; it travels as UTF-8.
inline TSoapArg AnsiArg(std::string Name, const std::string& Value) {
    return {std::move(Name), &AnsiStringType(), &Value};
}

// The request envelope of Operation of Interface with Args, UTF-8, in the interface's style. Raises
// ESOAPDomConvertError for text that XML cannot hold and for unregistered classes.
std::string WriteRequest(const TInterfaceInfo& Interface, const std::string& Operation,
                         const std::vector<TSoapArg>& Args);

// Reads a reply envelope of either style: a Fault raises ERemotableException with its
// faultstring; otherwise the return value (the first element of the response) is read into Slot, a
// value of ResultType (nothing is read when ResultType is null). Raises ESOAPDomConvertError when
// the text is not such a reply.
void ReadResponse(std::string_view Xml, const TSoapType* ResultType, void* Slot);

} // namespace vexa::soap
