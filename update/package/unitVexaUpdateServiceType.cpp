/*
 * Describes the update service's data classes as tables of named properties, and converts single
 * properties to and from text through those tables. Each StaticClass builds its table on first
 * use. RemotablePropertyText and SetRemotablePropertyText find a field through the property's slot
 * and choose the C++ type from its kind, so one pair of functions serves every class described
 * here. When the program or package loads, the initialiser at the end registers the classes and
 * two array types with the SOAP registry, which also builds the tables.
 */
#include "update/package/unitVexaUpdateServiceType.h"

#include <charconv>

namespace vexa {

using soap::TDescribeClass;
using soap::TRemotableClass;

// The table is a function-local static: it is built once, on the first call, even if several
// threads arrive together, and the reference stays valid until static objects are destroyed. This
// also lets the registration below call it during loading without depending on initialisation
// order. The quoted names are what the XML-bean client looks up in a reply item, so a misspelt
// name raises no error there; the field just keeps its default.
const TRemotableClass& VexaModule::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<VexaModule>("VexaModule")
                                           .Add<&VexaModule::actionName>("actionName")
                                           .Add<&VexaModule::actionType>("actionType")
                                           .Add<&VexaModule::active>("active")
                                           .Add<&VexaModule::bizCategory>("bizCategory")
                                           .Add<&VexaModule::category>("category")
                                           .Add<&VexaModule::description>("description")
                                           .Add<&VexaModule::displayName>("displayName")
                                           .Add<&VexaModule::enableFilter>("enableFilter")
                                           .Add<&VexaModule::extProps>("extProps")
                                           .Add<&VexaModule::formTypeId>("formTypeId")
                                           .Add<&VexaModule::frameCanShare>("frameCanShare")
                                           .Add<&VexaModule::frameClassName>("frameClassName")
                                           .Add<&VexaModule::group>("group")
                                           .Add<&VexaModule::imageIndex>("imageIndex")
                                           .Add<&VexaModule::index>("index")
                                           .Add<&VexaModule::moduleId>("moduleId")
                                           .Add<&VexaModule::moduleType>("moduleType")
                                           .Add<&VexaModule::startupIndex>("startupIndex")
                                           .Add<&VexaModule::toolBarIndex>("toolBarIndex")
                                           .Add<&VexaModule::url>("url")
                                           .Add<&VexaModule::version>("version")
                                           .Add<&VexaModule::visibleFilter>("visibleFilter")
                                           .Add<&VexaModule::mainVersion>("mainVersion")
                                           .Add<&VexaModule::deleted>("deleted")
                                           .Add<&VexaModule::moduleName>("moduleName")
                                           .Build();
    return cls;
}

// Built in the same way as VexaModule's table. A new field is filled from replies only once it has
// an Add line here, because readers go through the table and not the C++ members.
const TRemotableClass& VexaCategory::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<VexaCategory>("VexaCategory")
                                           .Add<&VexaCategory::active>("active")
                                           .Add<&VexaCategory::categoryId>("categoryId")
                                           .Add<&VexaCategory::categoryName>("categoryName")
                                           .Add<&VexaCategory::categoryType>("categoryType")
                                           .Add<&VexaCategory::deleted>("deleted")
                                           .Add<&VexaCategory::description>("description")
                                           .Add<&VexaCategory::displayName>("displayName")
                                           .Add<&VexaCategory::enableFilter>("enableFilter")
                                           .Add<&VexaCategory::imageIndex>("imageIndex")
                                           .Add<&VexaCategory::imageIndex2>("imageIndex2")
                                           .Add<&VexaCategory::index>("index")
                                           .Add<&VexaCategory::level>("level")
                                           .Add<&VexaCategory::menuCaption>("menuCaption")
                                           .Add<&VexaCategory::menuIndex>("menuIndex")
                                           .Add<&VexaCategory::menuLevel>("menuLevel")
                                           .Add<&VexaCategory::mainVersion>("mainVersion")
                                           .Add<&VexaCategory::parentCategory>("parentCategory")
                                           .Add<&VexaCategory::version>("version")
                                           .Add<&VexaCategory::visibleFilter>("visibleFilter")
                                           .Build();
    return cls;
}

// The XML-bean client does not use this table to read a package; it fills these three fields by
// hand, since the digest arrives in a separate item and the bytes need Base64 decoding.
const TRemotableClass& PackageContentEntity::StaticClass() {
    static const TRemotableClass cls =
        TDescribeClass<PackageContentEntity>("PackageContentEntity")
            .Add<&PackageContentEntity::packageContent>("packageContent")
            .Add<&PackageContentEntity::packageMD5>("packageMD5")
            .Add<&PackageContentEntity::packageSignature>("packageSignature")
            .Build();
    return cls;
}

// Replies carry these records as items named PackageVersion_0, PackageVersion_1 and so on, whose
// entries are matched against the names below.
const TRemotableClass& PackageVersion::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<PackageVersion>("PackageVersion")
                                           .Add<&PackageVersion::buildNo>("buildNo")
                                           .Add<&PackageVersion::compressMode>("compressMode")
                                           .Add<&PackageVersion::createDate>("createDate")
                                           .Add<&PackageVersion::deleted>("deleted")
                                           .Add<&PackageVersion::dependVersion>("dependVersion")
                                           .Add<&PackageVersion::deployDate>("deployDate")
                                           .Add<&PackageVersion::displayName>("displayName")
                                           .Add<&PackageVersion::downloadMode>("downloadMode")
                                           .Add<&PackageVersion::fileMD5>("fileMD5")
                                           .Add<&PackageVersion::fileName>("fileName")
                                           .Add<&PackageVersion::fileSize>("fileSize")
                                           .Add<&PackageVersion::fileUrl>("fileUrl")
                                           .Add<&PackageVersion::localPath>("localPath")
                                           .Add<&PackageVersion::mainVersion>("mainVersion")
                                           .Add<&PackageVersion::needRestart>("needRestart")
                                           .Add<&PackageVersion::packageName>("packageName")
                                           .Add<&PackageVersion::packageType>("packageType")
                                           .Add<&PackageVersion::shellCommand>("shellCommand")
                                           .Add<&PackageVersion::sqlCommand>("sqlCommand")
                                           .Add<&PackageVersion::summary>("summary")
                                           .Add<&PackageVersion::updateOnly>("updateOnly")
                                           .Add<&PackageVersion::version>("version")
                                           .Add<&PackageVersion::versionId>("versionId")
                                           .Add<&PackageVersion::versionNo>("versionNo")
                                           .Build();
    return cls;
}

// Unlike the other tables, this one also names ServiceEntity to TDescribeClass. The three version
// lists are properties here, but the XML-bean client fills them from numbered items of the reply
// and not from text.
const TRemotableClass& UpdateEntity::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<UpdateEntity, ServiceEntity>("UpdateEntity")
                                           .Add<&UpdateEntity::categoryVersions>("categoryVersions")
                                           .Add<&UpdateEntity::description>("description")
                                           .Add<&UpdateEntity::currentVersion>("currentVersion")
                                           .Add<&UpdateEntity::lastUpdateDate>("lastUpdateDate")
                                           .Add<&UpdateEntity::mainVersionName>("mainVersionName")
                                           .Add<&UpdateEntity::moduleVersions>("moduleVersions")
                                           .Add<&UpdateEntity::packageVersions>("packageVersions")
                                           .Add<&UpdateEntity::recordsSignature>("recordsSignature")
                                           .Build();
    return cls;
}

namespace {

// Sets Value only when the whole text is a number that fits T; otherwise Value keeps what it had.
// For a 32-bit field, "42" gives 42 and "-7" gives -7, while "", "42x", " 42", "+42" and
// "2147483648" change nothing.
template <class T> void ParseNumber(const std::string& Text, T& Value) {
    T parsed = 0;
    const char* last = Text.data() + Text.size();
    // Parses into a separate variable because "42x" is a successful parse of 42 that merely stops
    // early; the test of result.ptr then rejects it before Value is touched.
    const auto result = std::from_chars(Text.data(), last, parsed);
    if (!Text.empty() && result.ec == std::errc() && result.ptr == last)
        Value = parsed;
}

} // namespace

std::string RemotablePropertyText(const soap::TRemotable& Object,
                                  const soap::TRemotableProperty& Property) {
    // The slot accessor takes a mutable object; nothing is written through it here.
    const void* slot = Property.Slot(const_cast<soap::TRemotable&>(Object));
    // The slot is an untyped pointer, so each cast must name the exact member type behind that
    // kind: std::string, std::int32_t, std::int64_t or bool. A wrong pairing would compile and
    // read the memory wrongly.
    switch (Property.Type->Kind) {
    case soap::TSoapKind::String:
    case soap::TSoapKind::AnsiString:
        return *static_cast<const std::string*>(slot);
    case soap::TSoapKind::Integer:
        return std::to_string(*static_cast<const std::int32_t*>(slot));
    case soap::TSoapKind::Int64:
        return std::to_string(*static_cast<const std::int64_t*>(slot));
    case soap::TSoapKind::Boolean:
        // These two words are also understood by SetRemotablePropertyText, so a boolean survives
        // the trip through text.
        return *static_cast<const bool*>(slot) ? "true" : "false";
    // Kinds without a case above, DateTime among them, give empty text, which a caller cannot tell
    // from an empty string property.
    default:
        return {};
    }
}

void SetRemotablePropertyText(soap::TRemotable& Object, const soap::TRemotableProperty& Property,
                              const std::string& Text) {
    // Writes straight into the object's field. The casts below must match the member types as in
    // RemotablePropertyText, and a new kind needs its own case before its text has any effect.
    void* slot = Property.Slot(Object);
    switch (Property.Type->Kind) {
    case soap::TSoapKind::String:
    case soap::TSoapKind::AnsiString:
        *static_cast<std::string*>(slot) = Text;
        break;
    case soap::TSoapKind::Integer:
        // Malformed or out-of-range text leaves the field as it was, so a caller gets no sign that
        // the text was refused.
        ParseNumber(Text, *static_cast<std::int32_t*>(slot));
        break;
    case soap::TSoapKind::Int64:
        ParseNumber(Text, *static_cast<std::int64_t*>(slot));
        break;
    // Exact, case-sensitive match: "true" and "1" give true, and everything else, such as "True"
    // or empty text, gives false. Unlike a number, a boolean is therefore overwritten even by text
    // that makes no sense.
    case soap::TSoapKind::Boolean:
        *static_cast<bool*>(slot) = Text == "true" || Text == "1";
        break;
    // The member is an optional, so a date that was never sent stays distinguishable from a real
    // one.
    case soap::TSoapKind::DateTime: {
        soap::TXSDateTime value;
        // Parsed into a local first, so that text which XSToNative refuses leaves the earlier
        // value, or the absence of one, in place.
        if (value.XSToNative(Text))
            *static_cast<std::optional<soap::TXSDateTime>*>(slot) = value;
        break;
    }
    // Other kinds are skipped silently; callers may pass any property of a table without checking
    // its kind first.
    default:
        break;
    }
}

namespace {

// Names the types on the wire when the update package loads.
[[maybe_unused]] const bool typesRegistered = [] {
    // The constant exists only so that this lambda runs during static initialisation; its value
    // carries no information. Each class is registered under its own ClassName, so a new data
    // class must be added to the list below to be known to the registry.
    auto& registry = soap::RemClassRegistry();
    for (const TRemotableClass* cls :
         {&VexaModule::StaticClass(), &VexaCategory::StaticClass(),
          &PackageContentEntity::StaticClass(), &PackageVersion::StaticClass(),
          &UpdateEntity::StaticClass()})
        registry.RegisterXSClass(*cls, VexaServiceNamespace, cls->ClassName);
    // Array names are spelled out because they cannot be derived from the class name alone: the
    // prefix is tns1 for modules and tns2 for package versions.
    registry.RegisterXSArray(VexaModule::StaticClass(), VexaServiceNamespace,
                             "ArrayOf_tns1_VexaModule");
    registry.RegisterXSArray(PackageVersion::StaticClass(), VexaServiceNamespace,
                             "ArrayOf_tns2_PackageVersion");
    return true;
}();

} // namespace

} // namespace vexa
