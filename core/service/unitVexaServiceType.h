// Data types of the online services that the local user records build on: the service's user
// record and the user entity it sends back.
#pragma once

#include "platform/rtl/DateTime.h"

#include <cstdint>
#include <string>

namespace vexa {

// The fields every service reply carries: an error code and its message.
struct SimpleServiceEntity {
    virtual ~SimpleServiceEntity() = default;
    std::string errCode; // the reply's error code
    std::string errMsg;  // the reply's error message
};

// A user as the user service sends it.
struct UserEntity : SimpleServiceEntity {
    std::int32_t userID = 0;
    std::string userName, name, userType, password, region;
    bool enabled = false;
    std::string mobile, email, company, address, postCode, workPhone, fax, industry, taxPayerID;
};

// The service's record of a user. Texts are UTF-8; taxNO and ntaxNO are the GBK bytes of the
// taxpayer numbers (the service exchanges them as 8-bit texts).
struct VexaUser {
    virtual ~VexaUser() = default;
    std::string address;
    rtl::TDateTime birthday = 0;
    std::string company, customerCode, email;
    bool enabled = false;
    std::string fax;
    std::int32_t gender = 0;
    std::string mobile, name, password, postCode;
    std::int32_t userId = 0;
    std::string userName, userType, workPhone, region;
    bool admin = false;
    std::string taxNO, ntaxNO;
};

} // namespace vexa
