/*
 * Describes the workspace's data types to the SOAP runtime, pairing members with names and each
 * class with its parent. A description is built on the first request and then shared by reference
 * for the rest of the process. The static initialiser at the end requests them all and enters them
 * in the runtime's class registry under one namespace.
 */
#include "workspace/unitVexaTaxServiceType.h"

namespace vexa {

using soap::TDescribeClass;
using soap::TRemotableClass;

const TRemotableClass& FormData::StaticClass() {
    // The function-local static is built once, even if threads race for the first call. A member
    // added to the class also needs an Add line here, since the description lists members one by
    // one.
    static const TRemotableClass cls = TDescribeClass<FormData, SimpleServiceEntity>("FormData")
                                           .Add<&FormData::PID>("PID")
                                           .Add<&FormData::bizDateBegin>("bizDateBegin")
                                           .Add<&FormData::bizDateEnd>("bizDateEnd")
                                           .Add<&FormData::buildNumber>("buildNumber")
                                           .Add<&FormData::fileContent>("fileContent")
                                           .Add<&FormData::fileName>("fileName")
                                           .Add<&FormData::formID>("formID")
                                           .Add<&FormData::formType>("formType")
                                           .Add<&FormData::localID>("localID")
                                           .Add<&FormData::modifiedDate>("modifiedDate")
                                           .Add<&FormData::versionNumber>("versionNumber")
                                           .Build();
    return cls;
}

const TRemotableClass& FormDataResponse::StaticClass() {
    static const TRemotableClass cls =
        TDescribeClass<FormDataResponse, SimpleServiceEntity>("FormDataResponse")
            .Add<&FormDataResponse::PID>("PID")
            .Add<&FormDataResponse::bizDateBegin>("bizDateBegin")
            .Add<&FormDataResponse::bizDateEnd>("bizDateEnd")
            .Add<&FormDataResponse::fileContent>("fileContent")
            .Add<&FormDataResponse::fileName>("fileName")
            .Add<&FormDataResponse::formType>("formType")
            .Add<&FormDataResponse::opDate>("opDate")
            .Build();
    return cls;
}

const TRemotableClass& TaxPrincipal::StaticClass() {
    // The parent given here must stay in step with the C++ base: this type extends Principal, so
    // only the two taxpayer fields are added.
    static const TRemotableClass cls = TDescribeClass<TaxPrincipal, Principal>("TaxPrincipal")
                                           .Add<&TaxPrincipal::taxPayerID>("taxPayerID")
                                           .Add<&TaxPrincipal::taxPayerPwd>("taxPayerPwd")
                                           .Build();
    return cls;
}

const TRemotableClass& Account::StaticClass() {
    // Unlike the form types, this one descends from ServiceEntity, not SimpleServiceEntity.
    static const TRemotableClass cls = TDescribeClass<Account, ServiceEntity>("Account")
                                           .Add<&Account::fileContent>("fileContent")
                                           .Add<&Account::taxPayerID>("taxPayerID")
                                           .Add<&Account::taxPayerName>("taxPayerName")
                                           .Build();
    return cls;
}

namespace {

// Names the types on the wire when the tax package loads.
[[maybe_unused]] const bool typesRegistered = [] {
    // Calling StaticClass() builds a description that does not exist yet, so the loop needs no
    // earlier initialiser to have run. A new type must be added to this list to be registered.
    for (const TRemotableClass* cls : {&FormData::StaticClass(), &FormDataResponse::StaticClass(),
                                       &TaxPrincipal::StaticClass(), &Account::StaticClass()})
        soap::RemClassRegistry().RegisterXSClass(*cls, VexaServiceNamespace, cls->ClassName);
    // The value carries no information; it gives the constant an initialiser, which runs the loop
    // once during static initialisation.
    return true;
}();

} // namespace

} // namespace vexa
