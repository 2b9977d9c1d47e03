// The data types of the online services, which other subsystems extend: name/value pairs,
// the entities every reply carries, the caller identity, versions, update packages, event
// logs, the custom service's entity, users, regions, messages and customers. Each is a
// remotable class named on the wire in the namespace "urn:VexaService" after itself; its
// properties go on the wire in declaration order, inherited ones first. Texts are UTF-8 except
// VexaUser's taxNO and ntaxNO, which hold GBK bytes and travel as UTF-8.
#pragma once

#include "platform/soap/Remotable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexa {

// The namespace of the service types.
inline constexpr const char* VexaServiceNamespace = "urn:VexaService";

// A name with a text value.
class ExtendedProperty : public soap::TRemotable {
    VEXA_REMOTABLE
public:
    ExtendedProperty() = default;
    ExtendedProperty(std::string name, std::string value)
        : name(std::move(name)), value(std::move(value)) {}
    std::string name, value;
};
using ArrayOfExtendedProperty = std::vector<std::unique_ptr<ExtendedProperty>>;

// A name with an object of any registered class; the value is shared, so freeing attributes
// leaves a value that someone else holds alive.
class Attribute : public soap::TRemotable {
    VEXA_REMOTABLE
public:
    std::string name;
    std::shared_ptr<soap::TRemotable> value;
};
using ArrayOfAttribute = std::vector<std::unique_ptr<Attribute>>;

// The fields every service reply carries: an error code, its message and named texts.
class SimpleServiceEntity : public soap::TRemotable {
    VEXA_REMOTABLE
public:
    std::string errCode; // the reply's error code
    std::string errMsg;  // the reply's error message
    ArrayOfExtendedProperty props;

    // The value of the first property named exactly Name; "" when none.
    std::string getProperty(const std::string& Name) const;
    // Sets the value of the first property named Name, or appends a new property.
    void setProperty(const std::string& Name, const std::string& Value);
};

// A reply with attributes besides its named texts.
class ServiceEntity : public SimpleServiceEntity {
    VEXA_REMOTABLE
public:
    ArrayOfAttribute attributes;

    // The value object of the first attribute named exactly Name; null when none.
    soap::TRemotable* getAttribute(const std::string& Name) const;
};

// The identity of a caller.
class Principal : public SimpleServiceEntity {
    VEXA_REMOTABLE
public:
    std::string PID, email, loginName, password, loginParam;
};

// One version of a module of the product.
class Version : public SimpleServiceEntity {
    VEXA_REMOTABLE
public:
    std::string build;
    std::optional<soap::TXSDateTime> deployDate;
    std::int32_t moduleID = 0;
    std::string moduleName, moduleType, summary;
    std::int32_t upID = 0;
    std::string version, viewName, region;
};
using ArrayOfVersion = std::vector<std::unique_ptr<Version>>;

// An update of a module, with its file or where to fetch it.
class UpdatePackage : public SimpleServiceEntity {
    VEXA_REMOTABLE
public:
    std::int32_t downloadMode = 0;
    std::string downloadURL;
    soap::TByteDynArray fileContent;
    std::string fileName;
    std::int32_t upID = 0;
    std::unique_ptr<Version> version;
};

// An event the client reports.
class EventLog : public ServiceEntity {
    VEXA_REMOTABLE
public:
    std::string category, content;
    std::int32_t eventID = 0, formType = 0;
    std::optional<soap::TXSDateTime> logDate;
    std::string subCategory, taxpayerID;
};

// The request and result of the custom service: bytes.
class CustomEntity : public SimpleServiceEntity {
    VEXA_REMOTABLE
public:
    soap::TByteDynArray content;
};

// A user as the user service sends it.
class UserEntity : public SimpleServiceEntity {
    VEXA_REMOTABLE
public:
    std::int32_t userID = 0;
    std::string userName, name, userType, password, region;
    bool enabled = false;
    std::string mobile, email, company, address, postCode, workPhone, fax, industry, taxPayerID;
};

// A region of the service.
class RegionEntity : public soap::TRemotable {
    VEXA_REMOTABLE
public:
    std::string CODE, ID, INPUT_MAN;
    std::optional<soap::TXSDateTime> INPUT_TIME;
    std::string NAME, PID, REMARK, RTYPE, USE_STATE;
};
using ArrayOfRegionEntity = std::vector<std::unique_ptr<RegionEntity>>;

// A notice of the message service.
class MessageEntity : public soap::TRemotable {
    VEXA_REMOTABLE
public:
    std::string action, actionType;
    std::optional<soap::TXSDateTime> createDate;
    std::int32_t level = 0;
    std::string message, source;
};
using ArrayOfMessageEntity = std::vector<std::unique_ptr<MessageEntity>>;

// The service's record of a user.
class VexaUser : public soap::TRemotable {
    VEXA_REMOTABLE
public:
    std::string address;
    std::optional<soap::TXSDateTime> birthday;
    std::string company, customerCode, email;
    bool enabled = false;
    std::string fax;
    std::int32_t gender = 0;
    std::string mobile, name, password, postCode;
    std::int32_t userId = 0;
    std::string userName, userType, workPhone, region;
    bool admin = false;
    std::string taxNO, ntaxNO; // GBK bytes
};

// A customer of the service with its administrator.
class Customer : public soap::TRemotable {
    VEXA_REMOTABLE
public:
    std::unique_ptr<VexaUser> adminUser;
    std::int32_t adminUserId = 0;
    std::string customerAddress, customerCode, customerDegreeCode, customerEName, customerEmail,
        customerFax, customerID, customerMobile, customerName, customerPostcode, customerShortName,
        customerTel, customerWeb, customerWebLink, industryId, ntaxNO;
    std::int32_t priority = 0;
    std::string property_; // "property" on the wire
    std::string regionId, registerDate;
    soap::TWideStringDynArray superiors;
    std::string taxNO, useState, zone;
};

// A user of an outside system that a registration links.
class VexaExternalUser : public soap::TRemotable {
    VEXA_REMOTABLE
public:
    std::string vexaUserName, userName, userNameType, password, userType, regionId;
};

} // namespace vexa
