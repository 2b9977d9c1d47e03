/*
 * Describes the service's data classes to the SOAP layer and gives the entities lookup by name in
 * their property and attribute lists. Each StaticClass builds one description on its first call,
 * listing members in wire order beside their wire names, and afterwards returns that same object;
 * C++ makes this first build of a local static thread-safe. When the core loads, an initialiser at
 * the end collects descriptions and registers them under the service namespace, followed by three
 * array types. A new field therefore needs both its member in the header and an Add at the
 * matching place here.
 */
#include "core/service/unitVexaServiceType.h"

#include <algorithm>

namespace vexa {

using soap::TDescribeClass;
using soap::TRemotableClass;

// Scans from the front, skipping null entries, and returns a copy, so the caller may keep the text
// after the entity has changed. The comparison is exact, case included. A property that is present
// with an empty value and one that is absent both give "", so a caller that must tell them apart
// has to look through props itself.
std::string SimpleServiceEntity::getProperty(const std::string& Name) const {
    for (const auto& property : props)
        if (property != nullptr && property->name == Name)
            return property->value;
    return {};
}

// Stops at the first match, the same entry getProperty reads, so a get after a set returns the new
// value even when names repeat. With props a=1, a=2, setting a to 3 leaves a=3, a=2, and
// getProperty("a") gives 3.
void SimpleServiceEntity::setProperty(const std::string& Name, const std::string& Value) {
    for (const auto& property : props)
        if (property != nullptr && property->name == Name) {
            property->value = Value;
            return;
        }
    // Reached only when no entry matched, so this method never adds a second property of the same
    // name. Growing the vector moves only the owning pointers; the ExtendedProperty objects stay
    // where they are.
    props.push_back(std::make_unique<ExtendedProperty>(Name, Value));
}

// Returns a plain pointer that the attribute's shared_ptr still owns: the caller must not delete
// it, and it stays valid only while some shared_ptr holds the object. Null has two meanings, no
// such attribute or a first match without a value; the search does not go on to a later attribute
// of the same name. Callers have to check for null and cast to the class they expect.
soap::TRemotable* ServiceEntity::getAttribute(const std::string& Name) const {
    for (const auto& attribute : attributes)
        if (attribute != nullptr && attribute->name == Name)
            return attribute->value.get();
    return nullptr;
}

// The string given to Add is the wire name and the template argument is the member it stands for,
// so renaming a member is harmless to peers as long as the string stays.
const TRemotableClass& ExtendedProperty::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<ExtendedProperty>("ExtendedProperty")
                                           .Add<&ExtendedProperty::name>("name")
                                           .Add<&ExtendedProperty::value>("value")
                                           .Build();
    return cls;
}

// Here value is an object, not a text as in ExtendedProperty; the member's static type is only the
// base class soap::TRemotable, and the actual class varies from one attribute to the next.
const TRemotableClass& Attribute::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<Attribute>("Attribute")
                                           .Add<&Attribute::name>("name")
                                           .Add<&Attribute::value>("value")
                                           .Build();
    return cls;
}

// These three properties lead the wire order of the classes that name SimpleServiceEntity as their
// base below, so inserting or moving one here shifts the layout of those classes too.
const TRemotableClass& SimpleServiceEntity::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<SimpleServiceEntity>("SimpleServiceEntity")
                                           .Add<&SimpleServiceEntity::errCode>("errCode")
                                           .Add<&SimpleServiceEntity::errMsg>("errMsg")
                                           .Add<&SimpleServiceEntity::props>("props")
                                           .Build();
    return cls;
}

// The second template argument names the base class, whose properties come first. The full order
// is errCode, errMsg, props, attributes, which is why the inherited three are not added again.
const TRemotableClass& ServiceEntity::StaticClass() {
    static const TRemotableClass cls =
        TDescribeClass<ServiceEntity, SimpleServiceEntity>("ServiceEntity")
            .Add<&ServiceEntity::attributes>("attributes")
            .Build();
    return cls;
}

// Five own properties follow the three inherited ones, so PID is the fourth on the wire and
// loginParam the eighth.
const TRemotableClass& Principal::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<Principal, SimpleServiceEntity>("Principal")
                                           .Add<&Principal::PID>("PID")
                                           .Add<&Principal::email>("email")
                                           .Add<&Principal::loginName>("loginName")
                                           .Add<&Principal::password>("password")
                                           .Add<&Principal::loginParam>("loginParam")
                                           .Build();
    return cls;
}

// Region stands last, after viewName, although the names before it run alphabetically; sorting the
// list would change the wire order. An unset deployDate is distinct from any date, whereas
// moduleID and upID are plain integers that start at 0 and cannot show that they were never set.
const TRemotableClass& Version::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<Version, SimpleServiceEntity>("Version")
                                           .Add<&Version::build>("build")
                                           .Add<&Version::deployDate>("deployDate")
                                           .Add<&Version::moduleID>("moduleID")
                                           .Add<&Version::moduleName>("moduleName")
                                           .Add<&Version::moduleType>("moduleType")
                                           .Add<&Version::summary>("summary")
                                           .Add<&Version::upID>("upID")
                                           .Add<&Version::version>("version")
                                           .Add<&Version::viewName>("viewName")
                                           .Add<&Version::region>("region")
                                           .Build();
    return cls;
}

// The version property is a nested Version object that the package owns, or null, while the
// property of the same name inside Version is a text.
const TRemotableClass& UpdatePackage::StaticClass() {
    static const TRemotableClass cls =
        TDescribeClass<UpdatePackage, SimpleServiceEntity>("UpdatePackage")
            .Add<&UpdatePackage::downloadMode>("downloadMode")
            .Add<&UpdatePackage::downloadURL>("downloadURL")
            .Add<&UpdatePackage::fileContent>("fileContent")
            .Add<&UpdatePackage::fileName>("fileName")
            .Add<&UpdatePackage::upID>("upID")
            .Add<&UpdatePackage::version>("version")
            .Build();
    return cls;
}

// Inherits through two levels: errCode, errMsg and props from SimpleServiceEntity, attributes from
// ServiceEntity, then its own seven, so category is the fifth property and taxpayerID the
// eleventh. XML names are case-sensitive, and taxpayerID here is not spelled like taxPayerID in
// UserEntity.
const TRemotableClass& EventLog::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<EventLog, ServiceEntity>("EventLog")
                                           .Add<&EventLog::category>("category")
                                           .Add<&EventLog::content>("content")
                                           .Add<&EventLog::eventID>("eventID")
                                           .Add<&EventLog::formType>("formType")
                                           .Add<&EventLog::logDate>("logDate")
                                           .Add<&EventLog::subCategory>("subCategory")
                                           .Add<&EventLog::taxpayerID>("taxpayerID")
                                           .Build();
    return cls;
}

// The content property holds raw bytes here, unlike the text property of the same name in
// EventLog.
const TRemotableClass& CustomEntity::StaticClass() {
    static const TRemotableClass cls =
        TDescribeClass<CustomEntity, SimpleServiceEntity>("CustomEntity")
            .Add<&CustomEntity::content>("content")
            .Build();
    return cls;
}

// Spellings differ from VexaUser, which has userId where this class has userID, so a list copied
// from one to the other would carry wrong wire names. The order also differs: here userID comes
// first, right after the inherited properties.
const TRemotableClass& UserEntity::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<UserEntity, SimpleServiceEntity>("UserEntity")
                                           .Add<&UserEntity::userID>("userID")
                                           .Add<&UserEntity::userName>("userName")
                                           .Add<&UserEntity::name>("name")
                                           .Add<&UserEntity::userType>("userType")
                                           .Add<&UserEntity::password>("password")
                                           .Add<&UserEntity::region>("region")
                                           .Add<&UserEntity::enabled>("enabled")
                                           .Add<&UserEntity::mobile>("mobile")
                                           .Add<&UserEntity::email>("email")
                                           .Add<&UserEntity::company>("company")
                                           .Add<&UserEntity::address>("address")
                                           .Add<&UserEntity::postCode>("postCode")
                                           .Add<&UserEntity::workPhone>("workPhone")
                                           .Add<&UserEntity::fax>("fax")
                                           .Add<&UserEntity::industry>("industry")
                                           .Add<&UserEntity::taxPayerID>("taxPayerID")
                                           .Build();
    return cls;
}

// No base is named, so a region carries no errCode, errMsg or props of its own. The upper-case
// strings are the wire names and must keep their case.
const TRemotableClass& RegionEntity::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<RegionEntity>("RegionEntity")
                                           .Add<&RegionEntity::CODE>("CODE")
                                           .Add<&RegionEntity::ID>("ID")
                                           .Add<&RegionEntity::INPUT_MAN>("INPUT_MAN")
                                           .Add<&RegionEntity::INPUT_TIME>("INPUT_TIME")
                                           .Add<&RegionEntity::NAME>("NAME")
                                           .Add<&RegionEntity::PID>("PID")
                                           .Add<&RegionEntity::REMARK>("REMARK")
                                           .Add<&RegionEntity::RTYPE>("RTYPE")
                                           .Add<&RegionEntity::USE_STATE>("USE_STATE")
                                           .Build();
    return cls;
}

// Like RegionEntity this has no entity base, so action is the first property on the wire. The
// createDate property may be unset; level starts at 0.
const TRemotableClass& MessageEntity::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<MessageEntity>("MessageEntity")
                                           .Add<&MessageEntity::action>("action")
                                           .Add<&MessageEntity::actionType>("actionType")
                                           .Add<&MessageEntity::createDate>("createDate")
                                           .Add<&MessageEntity::level>("level")
                                           .Add<&MessageEntity::message>("message")
                                           .Add<&MessageEntity::source>("source")
                                           .Build();
    return cls;
}

// The first eighteen properties go through Add. The two tax numbers go through AddAnsi because
// their members hold GBK bytes while the wire carries UTF-8; with plain Add those bytes would be
// taken for UTF-8 and any non-ASCII text in them would be garbled.
const TRemotableClass& VexaUser::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<VexaUser>("VexaUser")
                                           .Add<&VexaUser::address>("address")
                                           .Add<&VexaUser::birthday>("birthday")
                                           .Add<&VexaUser::company>("company")
                                           .Add<&VexaUser::customerCode>("customerCode")
                                           .Add<&VexaUser::email>("email")
                                           .Add<&VexaUser::enabled>("enabled")
                                           .Add<&VexaUser::fax>("fax")
                                           .Add<&VexaUser::gender>("gender")
                                           .Add<&VexaUser::mobile>("mobile")
                                           .Add<&VexaUser::name>("name")
                                           .Add<&VexaUser::password>("password")
                                           .Add<&VexaUser::postCode>("postCode")
                                           .Add<&VexaUser::userId>("userId")
                                           .Add<&VexaUser::userName>("userName")
                                           .Add<&VexaUser::userType>("userType")
                                           .Add<&VexaUser::workPhone>("workPhone")
                                           .Add<&VexaUser::region>("region")
                                           .Add<&VexaUser::admin>("admin")
                                           .AddAnsi<&VexaUser::taxNO>("taxNO")
                                           .AddAnsi<&VexaUser::ntaxNO>("ntaxNO")
                                           .Build();
    return cls;
}

// The member property_ differs from its wire name "property", so the string must not be made to
// follow the member. The texts taxNO and ntaxNO use Add and are UTF-8, unlike those of VexaUser:
// copying a non-ASCII value between the two classes needs a conversion. The adminUser property is
// a nested, owned object that may be null, and registerDate is a text rather than a date type.
const TRemotableClass& Customer::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<Customer>("Customer")
                                           .Add<&Customer::adminUser>("adminUser")
                                           .Add<&Customer::adminUserId>("adminUserId")
                                           .Add<&Customer::customerAddress>("customerAddress")
                                           .Add<&Customer::customerCode>("customerCode")
                                           .Add<&Customer::customerDegreeCode>("customerDegreeCode")
                                           .Add<&Customer::customerEName>("customerEName")
                                           .Add<&Customer::customerEmail>("customerEmail")
                                           .Add<&Customer::customerFax>("customerFax")
                                           .Add<&Customer::customerID>("customerID")
                                           .Add<&Customer::customerMobile>("customerMobile")
                                           .Add<&Customer::customerName>("customerName")
                                           .Add<&Customer::customerPostcode>("customerPostcode")
                                           .Add<&Customer::customerShortName>("customerShortName")
                                           .Add<&Customer::customerTel>("customerTel")
                                           .Add<&Customer::customerWeb>("customerWeb")
                                           .Add<&Customer::customerWebLink>("customerWebLink")
                                           .Add<&Customer::industryId>("industryId")
                                           .Add<&Customer::ntaxNO>("ntaxNO")
                                           .Add<&Customer::priority>("priority")
                                           .Add<&Customer::property_>("property")
                                           .Add<&Customer::regionId>("regionId")
                                           .Add<&Customer::registerDate>("registerDate")
                                           .Add<&Customer::superiors>("superiors")
                                           .Add<&Customer::taxNO>("taxNO")
                                           .Add<&Customer::useState>("useState")
                                           .Add<&Customer::zone>("zone")
                                           .Build();
    return cls;
}

// Carries two separate names, vexaUserName and userName, with userNameType directly after the
// latter; the order is that of the header.
const TRemotableClass& VexaExternalUser::StaticClass() {
    static const TRemotableClass cls = TDescribeClass<VexaExternalUser>("VexaExternalUser")
                                           .Add<&VexaExternalUser::vexaUserName>("vexaUserName")
                                           .Add<&VexaExternalUser::userName>("userName")
                                           .Add<&VexaExternalUser::userNameType>("userNameType")
                                           .Add<&VexaExternalUser::password>("password")
                                           .Add<&VexaExternalUser::userType>("userType")
                                           .Add<&VexaExternalUser::regionId>("regionId")
                                           .Build();
    return cls;
}

namespace {

// Names the types on the wire when the core loads.
[[maybe_unused]] const bool typesRegistered = [] {
    // This runs during static initialisation, where an exception that escapes ends the program
    // through std::terminate, since no caller can catch it.
    auto& registry = soap::RemClassRegistry();
    // Calling each StaticClass builds its description on demand, so the order of this list does
    // not depend on which class derives from which. The wire name is taken from ClassName;
    // Version, for example, is registered as "Version" in "urn:VexaService".
    for (const TRemotableClass* cls :
         {&ExtendedProperty::StaticClass(), &SimpleServiceEntity::StaticClass(),
          &ServiceEntity::StaticClass(), &Principal::StaticClass(), &Version::StaticClass(),
          &UpdatePackage::StaticClass(), &EventLog::StaticClass(), &CustomEntity::StaticClass(),
          &UserEntity::StaticClass(), &RegionEntity::StaticClass(), &MessageEntity::StaticClass(),
          &Attribute::StaticClass(), &VexaUser::StaticClass(), &Customer::StaticClass()})
        registry.RegisterXSClass(*cls, VexaServiceNamespace, cls->ClassName);
    // Arrays are registered by the class of their elements under a name of their own, which has to
    // be spelled out because it is not the element's ClassName.
    registry.RegisterXSArray(ExtendedProperty::StaticClass(), VexaServiceNamespace,
                             "ArrayOf_tns1_ExtendedProperty");
    registry.RegisterXSArray(Version::StaticClass(), VexaServiceNamespace, "ArrayOf_tns1_Version");
    registry.RegisterXSArray(Attribute::StaticClass(), VexaServiceNamespace,
                             "ArrayOf_tns1_Attribute");
    // The value only gives the constant an initialiser; the registration is the lambda's side
    // effect.
    return true;
}();

} // namespace

} // namespace vexa
