// The caller identity and the signing hooks of every online request of the tax workspace. This
// class signs nothing: an outside signing module takes its place by registering a class derived
// from it under the name "TVexaPrincipal" before the tax package loads, and then provides the
// certificates, signatures and certificate checks through the virtual operations below.
#pragma once

#include "core/service/unitVexaCommonXmlBean.h"
#include "core/service/unitVexaServiceType.h"
#include "platform/classreg/ClassRegistry.h"

#include <memory>
#include <string>
#include <vector>

namespace vexa {

class TVexaPrincipal : public classreg::TPersistent {
public:
    // The known certificate subject names, and the active certificate's subject name and
    // serial number.
    std::vector<std::string> SignerDNs;
    std::string CaDN, CaSN;

    // The certificate the user picks; "" here.
    virtual std::string GetSignerDN();
    // Whether the certificate may be used; true here.
    virtual bool CheckSignerDN(const std::string& DN);
    // A new principal of the selected account: taxpayer ID, login name, stored password and
    // the account's user type (loginParam).
    virtual std::unique_ptr<Principal> GetCurrentPrincipal();
    // GetSignedPrincipal(GetCurrentPrincipal()).
    virtual std::unique_ptr<Principal> GetCurrentSignedPrincipal();
    // Null for null; else P with its properties replaced by the signed login name
    // ("SignLoginName") and password ("SignPwd"), each signed with the login name.
    virtual std::unique_ptr<Principal> GetSignedPrincipal(std::unique_ptr<Principal> P);
    // The signature of Text under the key; "" here.
    virtual std::string SignText(const std::string& Text, const std::string& Key);
    // SignText of the stream's bytes.
    virtual std::string SignStream(const std::string& Stream, const std::string& Key);
    // A new custom entity whose properties are the signature of Text ("SignContent"); a
    // failure is shown in a plain box and the entity returned as far as it was built.
    virtual std::unique_ptr<CustomEntity> GetSignedCustomEntity(const std::string& Text);
    // A certificate for the login name: the first known one that passes the check, else
    // the ones the user picks until one passes; "" when the user gives up (below).
    virtual std::string TryGetSignerDN(const std::string& LoginName);
    // Whether the certificate belongs to the login name (showing why not when asked); true
    // here.
    virtual bool CheckSignerDNByLoginName(const std::string& DN, const std::string& LoginName,
                                          bool ShowMsg);
    virtual bool CheckSignerDNByLoginName(const std::string& LoginName, bool ShowMsg);
    // Forgets the known and the active certificate.
    virtual void ClearAllSingers();
    // Removes the installed certificates; nothing here.
    virtual void DeleteAllSingers();
    // The login names a certificate stands for; "" here.
    virtual std::string GetLoginNameFromActiveDN();
    virtual std::string GetLoginNameFromDN(const std::string& DN);

    // With certificate checking on (SYSTEM.CHECKCA), adds to the bean's user part the signed
    // login name and password and the certificate's subject name and serial number, each only
    // when it is not blank. Returns Bean.
    TVexaCommonXmlBean& SignUserInfo(TVexaCommonXmlBean& Bean);
    // A new principal of the logged-in user (login name, stored password, user type); empty
    // when nobody is logged in.
    std::unique_ptr<Principal> GetCurrentUserPrincipal();
};

// The principal of the process, made when the tax package loads.
extern TVexaPrincipal* VexaPrincipal;

// Makes VexaPrincipal when there is none: an object of the class registered under the name
// "TVexaPrincipal" when a package registered one, else a TVexaPrincipal.
void CreateVexaPrincipal();
// Frees VexaPrincipal.
void FreeVexaPrincipal();

} // namespace vexa
