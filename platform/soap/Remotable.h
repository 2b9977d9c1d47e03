// The data side of the SOAP runtime: remotable classes with their properties in wire order,
// the kinds of value they hold, the xsd:dateTime value, and the registry that names each class
// (and each array of a class) on the wire by namespace and XML type name.
//
// A remotable class describes itself once, in declaration order (inherited properties come
// first on the wire):
//
//     const soap::TRemotableClass& Principal::StaticClass() {
//         static const soap::TRemotableClass cls =
//             soap::DescribeClass<Principal, SimpleServiceEntity>("Principal")
//                 .Add<&Principal::PID>("PID")
//                 .Add<&Principal::email>("email")
//                 .Build();
//         return cls;
//     }
//
// The kind of a property follows from its member type: std::string (UTF-8 text; AddAnsi for
// 8-bit GBK text), std::int32_t, std::int64_t, bool, double, std::optional<TXSDateTime>,
// TByteDynArray, TWideStringDynArray, std::unique_ptr<T> and std::vector<std::unique_ptr<T>>
// of a remotable T (owned), and std::shared_ptr<TRemotable> (any registered class, shared).
#pragma once

#include "platform/rtl/DateTime.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vexa::soap {

class TRemotable;
class TRemotableClass;

using TByteDynArray = std::vector<std::uint8_t>;
using TWideStringDynArray = std::vector<std::string>;

// An xsd:dateTime: a local date-time value that travels with its offset from UTC.
class TXSDateTime {
public:
    TXSDateTime() = default;
    explicit TXSDateTime(rtl::TDateTime local) : value_(local) {}

    rtl::TDateTime AsDateTime() const { return value_; }
    void SetAsDateTime(rtl::TDateTime local) { value_ = local; }

    // "yyyy-mm-ddThh:nn:ss.zzz" and the local offset ("+08:00", "Z" for UTC).
    std::string NativeToXS() const;
    // Reads "[-]yyyy-mm-ddThh:nn:ss[.fraction][Z|(+|-)hh:mm]" (an xsd:date alone too) into
    // local time; a text without offset is taken as local. False when the text is not one.
    bool XSToNative(std::string_view text);

    bool operator==(const TXSDateTime& other) const { return value_ == other.value_; }

private:
    rtl::TDateTime value_ = 0;
};

// What a value is on the wire.
enum class TSoapKind {
    String,      // xsd:string, UTF-8 inside the program
    AnsiString,  // xsd:string, GBK bytes inside the program
    Integer,     // xsd:int
    Int64,       // xsd:long
    Boolean,     // xsd:boolean
    Double,      // xsd:double
    DateTime,    // xsd:dateTime, absent when empty
    Bytes,       // xsd:base64Binary
    StringArray, // SOAP-ENC:Array of xsd:string
    Object,      // one remotable object, owned; absent when null
    ObjectArray, // SOAP-ENC:Array of remotable objects, owned
    AnyObject,   // any registered remotable class, shared; absent when null
};

// How to reach a value of one C++ type through an untyped slot (the address of the value).
struct TSoapType {
    TSoapKind Kind;
    // The declared class of Object, ObjectArray and AnyObject values.
    const TRemotableClass& (*Element)() = nullptr;
    // Object and AnyObject slots: the object held (null when none) and storing a new one (of
    // the declared class or one derived from it).
    const TRemotable* (*Get)(const void* slot) = nullptr;
    void (*Set)(void* slot, std::unique_ptr<TRemotable> value) = nullptr;
    // ObjectArray slots: the number of items, one item, appending an item.
    std::size_t (*Count)(const void* slot) = nullptr;
    const TRemotable* (*Item)(const void* slot, std::size_t index) = nullptr;
    void (*Append)(void* slot, std::unique_ptr<TRemotable> value) = nullptr;
};

// One property of a remotable class.
struct TRemotableProperty {
    std::string Name;                  // the element name on the wire
    const TSoapType* Type;             // how its value is held
    void* (*Slot)(TRemotable& object); // the address of its value in an object
};

// Base of every remotable class.
class TRemotable {
public:
    virtual ~TRemotable();
    // The object's own class (a derived class reports itself).
    virtual const TRemotableClass& RemotableClass() const = 0;
};

// A remotable class: its name, base, own properties in declaration order and factory.
class TRemotableClass {
public:
    std::string ClassName;                      // the C++ class name
    const TRemotableClass* Base = nullptr;      // the remotable base class, or null
    std::vector<TRemotableProperty> Properties; // own properties, in declaration order
    std::unique_ptr<TRemotable> (*Create)() = nullptr;

    // Every property, inherited ones first: the wire order.
    std::vector<const TRemotableProperty*> AllProperties() const;
    // True when this class is Other or derives from it.
    bool InheritsFrom(const TRemotableClass& Other) const;
};

// ---- the types of values ----

namespace detail {

template <class T> const TRemotable* GetOwned(const void* slot) {
    return static_cast<const std::unique_ptr<T>*>(slot)->get();
}
template <class T> void SetOwned(void* slot, std::unique_ptr<TRemotable> value) {
    static_cast<std::unique_ptr<T>*>(slot)->reset(static_cast<T*>(value.release()));
}
template <class T> std::size_t CountOwned(const void* slot) {
    return static_cast<const std::vector<std::unique_ptr<T>>*>(slot)->size();
}
template <class T> const TRemotable* ItemOwned(const void* slot, std::size_t index) {
    return (*static_cast<const std::vector<std::unique_ptr<T>>*>(slot))[index].get();
}
template <class T> void AppendOwned(void* slot, std::unique_ptr<TRemotable> value) {
    static_cast<std::vector<std::unique_ptr<T>>*>(slot)->emplace_back(
        static_cast<T*>(value.release()));
}
template <class T> const TRemotable* GetRaw(const void* slot) {
    return *static_cast<T* const*>(slot);
}
const TRemotableClass& AnyClass();
// The declared class of values of T; any registered class for TRemotable itself.
template <class T> const TRemotableClass& ClassOf() {
    if constexpr (std::is_same_v<std::remove_const_t<T>, TRemotable>)
        return AnyClass();
    else
        return T::StaticClass();
}
const TRemotable* GetShared(const void* slot);
void SetShared(void* slot, std::unique_ptr<TRemotable> value);

template <class T> struct TTypeOf; // no kind for other types

template <TSoapKind K> struct TScalar {
    static const TSoapType& Type() {
        static const TSoapType type{K};
        return type;
    }
};
template <> struct TTypeOf<std::string> : TScalar<TSoapKind::String> {};
template <> struct TTypeOf<std::int32_t> : TScalar<TSoapKind::Integer> {};
template <> struct TTypeOf<std::int64_t> : TScalar<TSoapKind::Int64> {};
template <> struct TTypeOf<bool> : TScalar<TSoapKind::Boolean> {};
template <> struct TTypeOf<double> : TScalar<TSoapKind::Double> {};
template <> struct TTypeOf<std::optional<TXSDateTime>> : TScalar<TSoapKind::DateTime> {};
template <> struct TTypeOf<TByteDynArray> : TScalar<TSoapKind::Bytes> {};
template <> struct TTypeOf<TWideStringDynArray> : TScalar<TSoapKind::StringArray> {};
template <class T> struct TTypeOf<std::unique_ptr<T>> {
    static const TSoapType& Type() {
        static const TSoapType type{TSoapKind::Object, &ClassOf<T>, &GetOwned<T>, &SetOwned<T>};
        return type;
    }
};
template <class T> struct TTypeOf<std::vector<std::unique_ptr<T>>> {
    static const TSoapType& Type() {
        static const TSoapType type{TSoapKind::ObjectArray, &ClassOf<T>,   nullptr,        nullptr,
                                    &CountOwned<T>,         &ItemOwned<T>, &AppendOwned<T>};
        return type;
    }
};
// An object passed by pointer: an argument, written only.
template <class T> struct TTypeOf<T*> {
    static const TSoapType& Type() {
        static const TSoapType type{TSoapKind::Object, &ClassOf<std::remove_const_t<T>>,
                                    &GetRaw<T>};
        return type;
    }
};
template <> struct TTypeOf<std::shared_ptr<TRemotable>> {
    static const TSoapType& Type() {
        static const TSoapType type{TSoapKind::AnyObject, &AnyClass, &GetShared, &SetShared};
        return type;
    }
};

template <class M> struct TMemberOf;
template <class C, class V> struct TMemberOf<V C::*> {
    using TOwner = C;
    using TValue = V;
};

template <auto Member> void* MemberSlot(TRemotable& object) {
    using TOwner = typename TMemberOf<decltype(Member)>::TOwner;
    return &(static_cast<TOwner&>(object).*Member);
}

} // namespace detail

// The type of values of C++ type T.
template <class T> const TSoapType& SoapTypeOf() {
    return detail::TTypeOf<std::remove_cvref_t<T>>::Type();
}
// 8-bit GBK text, which travels as UTF-8.
const TSoapType& AnsiStringType();

// Builds the description of class T (derived from Base, or directly from TRemotable when Base
// is TRemotable).
template <class T, class Base = TRemotable> class TDescribeClass {
public:
    explicit TDescribeClass(std::string className) {
        class_.ClassName = std::move(className);
        if constexpr (!std::is_same_v<Base, TRemotable>)
            class_.Base = &Base::StaticClass();
        if constexpr (!std::is_abstract_v<T>)
            class_.Create = [] { return std::unique_ptr<TRemotable>(new T()); };
    }
    // A property held in Member, named Name on the wire.
    template <auto Member> TDescribeClass&& Add(std::string name) && {
        using TValue = typename detail::TMemberOf<decltype(Member)>::TValue;
        return std::move(*this).AddTyped(std::move(name), &SoapTypeOf<TValue>(),
                                         &detail::MemberSlot<Member>);
    }
    // An 8-bit GBK text held in Member.
    template <auto Member> TDescribeClass&& AddAnsi(std::string name) && {
        using TValue = typename detail::TMemberOf<decltype(Member)>::TValue;
        static_assert(std::is_same_v<TValue, std::string>);
        return std::move(*this).AddTyped(std::move(name), &AnsiStringType(),
                                         &detail::MemberSlot<Member>);
    }
    TRemotableClass Build() && { return std::move(class_); }

private:
    TDescribeClass&& AddTyped(std::string name, const TSoapType* type,
                              void* (*slot)(TRemotable&)) && {
        class_.Properties.push_back({std::move(name), type, slot});
        return std::move(*this);
    }
    TRemotableClass class_;
};

// Declares the class hooks of a remotable class inside its definition.
#define VEXA_REMOTABLE                                                                             \
public:                                                                                            \
    static const ::vexa::soap::TRemotableClass& StaticClass();                                     \
    const ::vexa::soap::TRemotableClass& RemotableClass() const override {                         \
        return StaticClass();                                                                      \
    }

// ---- the registry ----

// A name on the wire: namespace URI and local name.
struct TXmlTypeName {
    std::string Namespace;
    std::string Name;
    bool operator<(const TXmlTypeName& other) const {
        return std::tie(Namespace, Name) < std::tie(other.Namespace, other.Name);
    }
};

// The names of the remotable classes and of the arrays of them. Safe to use from any thread.
class TRemClassRegistry {
public:
    // Names Cls on the wire; a second registration of the class replaces its name.
    void RegisterXSClass(const TRemotableClass& Cls, const std::string& Namespace,
                         const std::string& XmlTypeName);
    // Names the array of Element on the wire.
    void RegisterXSArray(const TRemotableClass& Element, const std::string& Namespace,
                         const std::string& XmlTypeName);
    // The wire name of Cls; nullopt when it is not registered.
    std::optional<TXmlTypeName> ClassName(const TRemotableClass& Cls) const;
    // The wire name of the array of Element; nullopt when it is not registered.
    std::optional<TXmlTypeName> ArrayName(const TRemotableClass& Element) const;
    // The class registered under Name; null when none.
    const TRemotableClass* FindClass(const TXmlTypeName& Name) const;

private:
    mutable std::mutex mutex_;
    std::map<const TRemotableClass*, TXmlTypeName> classNames_, arrayNames_;
    std::map<TXmlTypeName, const TRemotableClass*> classes_;
};

// The registry of the process.
TRemClassRegistry& RemClassRegistry();

} // namespace vexa::soap
