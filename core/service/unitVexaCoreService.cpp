/*
 * Turns each invoke call into a SOAP request for the "invoke" operation, sent through the
 * transport that RIO() holds. GetCoreService supplies that transport through BindServicePort and
 * hands it to the inherited constructor.
 */
#include "core/service/unitVexaCoreService.h"

#include "core/service/unitVexaBaseService.h"

namespace vexa {

const soap::TInterfaceInfo& CoreService::Info() {
    static const soap::TInterfaceInfo info{"CoreService", "urn:CoreService"};
    return info;
}

// Both overloads call the same operation name and differ only in their arguments: this one sends
// three, the other xml alone.
std::string CoreService::invoke(const std::string& xml, const std::string& encryptType,
                                const std::string& compressType) {
    return RIO().Call<std::string>(Info(), "invoke",
                                   {soap::Arg("xml", xml), soap::Arg("encryptType", encryptType),
                                    soap::Arg("compressType", compressType)});
}

std::string CoreService::invoke(const std::string& xml) {
    return RIO().Call<std::string>(Info(), "invoke", {soap::Arg("xml", xml)});
}

std::shared_ptr<CoreService> GetCoreService(bool UseWSDL, const std::string& Addr,
                                            std::shared_ptr<soap::THTTPRIO> HTTPRIO) {
    return std::make_shared<CoreService>(
        BindServicePort("CoreService", "", UseWSDL, Addr, std::move(HTTPRIO)));
}

} // namespace vexa
