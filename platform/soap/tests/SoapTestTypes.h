// Remotable classes that hold one value of every kind, for the tests and the fuzz target of
// the SOAP runtime, registered in the namespace "urn:SoapTest".
#pragma once

#include "platform/soap/Remotable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexa::soaptest {

inline constexpr const char* TestNamespace = "urn:SoapTest";

class TItem : public soap::TRemotable {
    // Declares StaticClass(), which each class must then define itself; the definitions stand
    // below the classes.
    VEXA_REMOTABLE
public:
    std::string name;
    std::int32_t count = 0;
};

class TDerivedItem : public TItem {
    VEXA_REMOTABLE
public:
    std::int64_t big = 0;
};

// The C++ type of a field decides its type on the wire: int32_t goes out as xsd:int, int64_t as
// xsd:long, and the byte array as xsd:base64Binary.
class TRecord : public soap::TRemotable {
    VEXA_REMOTABLE
public:
    std::string text;
    std::string ansi; // GBK bytes
    std::int32_t number = 0;
    std::int64_t big = 0;
    bool flag = false;
    double real = 0;
    // Without a value it is written as xsi:nil and read back as empty.
    std::optional<soap::TXSDateTime> when;
    soap::TByteDynArray bytes;
    soap::TWideStringDynArray names;
    std::unique_ptr<TItem> item;
    std::vector<std::unique_ptr<TItem>> items;
    // Holds any remotable class, so the object's own xsi:type must name a registered one.
    std::shared_ptr<soap::TRemotable> any;
    // Makes the class recursive, which lets the tests build deep, repeated and circular replies.
    std::unique_ptr<TRecord> next;
};

// The description is built on first use and lives until the program ends, so references to it stay
// valid and no order of start-up between source files matters.
inline const soap::TRemotableClass& TItem::StaticClass() {
    static const soap::TRemotableClass cls = soap::TDescribeClass<TItem>("TItem")
                                                 .Add<&TItem::name>("name")
                                                 .Add<&TItem::count>("count")
                                                 .Build();
    return cls;
}

// Only the added property is listed; the second template argument names the base, whose properties
// come along with it.
inline const soap::TRemotableClass& TDerivedItem::StaticClass() {
    static const soap::TRemotableClass cls =
        soap::TDescribeClass<TDerivedItem, TItem>("TDerivedItem")
            .Add<&TDerivedItem::big>("big")
            .Build();
    return cls;
}

// The order of the Add calls is the order of the elements in a request, which the envelope test
// compares as a whole. A new field needs a line here, or it is neither written nor read. AddAnsi
// marks the one string that holds GBK bytes.
inline const soap::TRemotableClass& TRecord::StaticClass() {
    static const soap::TRemotableClass cls = soap::TDescribeClass<TRecord>("TRecord")
                                                 .Add<&TRecord::text>("text")
                                                 .AddAnsi<&TRecord::ansi>("ansi")
                                                 .Add<&TRecord::number>("number")
                                                 .Add<&TRecord::big>("big")
                                                 .Add<&TRecord::flag>("flag")
                                                 .Add<&TRecord::real>("real")
                                                 .Add<&TRecord::when>("when")
                                                 .Add<&TRecord::bytes>("bytes")
                                                 .Add<&TRecord::names>("names")
                                                 .Add<&TRecord::item>("item")
                                                 .Add<&TRecord::items>("items")
                                                 .Add<&TRecord::any>("any")
                                                 .Add<&TRecord::next>("next")
                                                 .Build();
    return cls;
}

// Names the three classes, and the array of TItem as "ArrayOf_tns1_TItem", on the wire.
inline void RegisterTestTypes() {
    // One registry serves the whole program. The fixture and the fuzz target call this function
    // again and again, so it must stay repeatable.
    auto& registry = soap::RemClassRegistry();
    registry.RegisterXSClass(TItem::StaticClass(), TestNamespace, "TItem");
    registry.RegisterXSClass(TDerivedItem::StaticClass(), TestNamespace, "TDerivedItem");
    registry.RegisterXSClass(TRecord::StaticClass(), TestNamespace, "TRecord");
    // Takes the element's class, not the vector's type.
    registry.RegisterXSArray(TItem::StaticClass(), TestNamespace, "ArrayOf_tns1_TItem");
}

} // namespace vexa::soaptest
