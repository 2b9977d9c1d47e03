// The data types of the tax workspace's two online services: a form's data as the data service
// stores and receives it, its receipt, the caller identity of the tax service and the taxpayer
// account it hands out. Each is named on the wire in the namespace "urn:VexaService" after
// itself, beside the core's service types.
#pragma once

#include "core/service/unitVexaServiceType.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vexa {

// One form's data: its identity, period, version, file and content.
class FormData : public SimpleServiceEntity {
    VEXA_REMOTABLE
public:
    std::string PID, bizDateBegin, bizDateEnd, buildNumber;
    soap::TByteDynArray fileContent;
    std::string fileName;
    std::int32_t formID = 0, formType = 0, localID = 0;
    std::optional<soap::TXSDateTime> modifiedDate;
    std::string versionNumber;
};

// The data service's answer to a submitted or queried form.
class FormDataResponse : public SimpleServiceEntity {
    VEXA_REMOTABLE
public:
    std::string PID, bizDateBegin, bizDateEnd;
    soap::TByteDynArray fileContent;
    std::string fileName;
    std::int32_t formType = 0;
    std::string opDate;
};

// The caller of the tax service: a principal with the taxpayer's ID and password.
class TaxPrincipal : public Principal {
    VEXA_REMOTABLE
public:
    std::string taxPayerID, taxPayerPwd;
};

// A taxpayer account as the tax service hands it out.
class Account : public ServiceEntity {
    VEXA_REMOTABLE
public:
    soap::TByteDynArray fileContent;
    std::string taxPayerID, taxPayerName;
};

} // namespace vexa
