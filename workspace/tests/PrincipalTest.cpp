// The principal: the caller identity of the selected account and of the logged-in user, the
// signing hooks with this class (which signs nothing) and with a signing module's class that
// takes its place by name, the certificate choice with its retry question, and the signed
// fields of an XML-bean request.
#include "core/tests/VexaDBFixture.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "testsupport/MessageBoxRecorder.h"
#include "workspace/unitVexaPrincipal.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace vexa;

namespace {

// What a signing module does: signatures that show what was signed, certificates it knows.
class TSigningPrincipal : public TVexaPrincipal {
public:
    // Text and key stay readable in the result, so an expected value such as "SIG(S3cret|nsr001)"
    // also proves which key the base class passed.
    std::string SignText(const std::string& Text, const std::string& Key) override {
        return "SIG(" + Text + "|" + Key + ")";
    }
    // Each call uses up one pick, and a failing one is removed before the throw, so a retry moves
    // on to the next. With no picks left the result is empty, which stands for no certificate
    // chosen.
    std::string GetSignerDN() override {
        if (Picks.empty())
            return {};
        const std::string pick = Picks.front();
        Picks.erase(Picks.begin());
        if (pick == "!")
            throw std::runtime_error("证书读取失败");
        return pick;
    }
    using TVexaPrincipal::CheckSignerDNByLoginName;
    // A certificate belongs to a login name when it is exactly "CN=" plus that name; the third
    // argument plays no part. The using line above keeps the base class's other overloads visible,
    // which this override would hide.
    bool CheckSignerDNByLoginName(const std::string& DN, const std::string& LoginName,
                                  bool) override {
        return DN == "CN=" + LoginName;
    }
    std::vector<std::string> Picks; // what the user picks, in order; "!" fails
};

class PrincipalTest : public VexaDBFixture {
protected:
    void SetUp() override {
        // The base fixture goes first, since the configuration and the account below are stored
        // through it.
        VexaDBFixture::SetUp();
        VexaSystemConfig->LoadGlobalConfig();
        account_ = VexaAccountHelper->InsertAccount("北京某某科技有限公司", "110108700000001",
                                                    "S3cret", "nsr001", "0");
        // This account property is what the principal later returns as loginParam.
        VexaAccountHelper->SaveAccountProp(account_, "TAX", "INFO", "USER_TYPE", "2");
        VexaGlobals->CurrentAccountID = account_;
    }
    // Account selection and certificate checking are shared state, so both are reset before the
    // base fixture shuts down.
    void TearDown() override {
        VexaGlobals->CurrentAccountID = -1;
        VexaSystemConfig->SetCheckCA(false);
        VexaDBFixture::TearDown();
    }

    // A request bean as the submission makes it.
    static TVexaCommonXmlBean RequestBean() {
        TVexaCommonXmlBean bean(true);
        bean.User->LoginName = "nsr001";
        bean.User->Password = "S3cret";
        return bean;
    }

    int account_ = -1;
    testsupport::TMessageBoxRecorder boxes_;
};

TEST_F(PrincipalTest, TheCurrentPrincipalIsTheSelectedAccountSignedByTheHooks) {
    TVexaPrincipal plain;
    const std::unique_ptr<Principal> current = plain.GetCurrentPrincipal();
    EXPECT_EQ(current->PID, "110108700000001");
    EXPECT_EQ(current->loginName, "nsr001");
    EXPECT_EQ(current->password, "S3cret");
    EXPECT_EQ(current->loginParam, "2");
    // No principal in, none out: signing does not make one up.
    EXPECT_EQ(plain.GetSignedPrincipal(nullptr), nullptr);

    TSigningPrincipal signing;
    const std::unique_ptr<Principal> signed_ = signing.GetCurrentSignedPrincipal();
    // Exactly two properties are added, and both are signed with the login name as key.
    ASSERT_EQ(signed_->props.size(), 2u);
    EXPECT_EQ(signed_->getProperty("SignLoginName"), "SIG(nsr001|nsr001)");
    EXPECT_EQ(signed_->getProperty("SignPwd"), "SIG(S3cret|nsr001)");
    // The plain class goes the same way, but its hook signs nothing, so the property reads as
    // empty.
    EXPECT_EQ(plain.GetCurrentSignedPrincipal()->getProperty("SignPwd"), "");
    EXPECT_EQ(signing.SignStream("表单", "k"), "SIG(表单|k)");
    // Custom content is signed with an empty key, hence nothing after the bar.
    EXPECT_EQ(signing.GetSignedCustomEntity("内容")->getProperty("SignContent"), "SIG(内容|)");

    // Without a logged-in user the user's principal is empty.
    EXPECT_EQ(plain.GetCurrentUserPrincipal()->loginName, "");
    // The user becomes current only through this global ID; creating the user is not enough for
    // the principal.
    VexaGlobals->CurrentUserID = VexaUserHelper->CreateUser("1000123", "123456", "李文静", "");
    const TVexaUserProfile* profile = VexaUserHelper->GetCurrentUserProfile();
    ASSERT_NE(profile, nullptr);
    const std::unique_ptr<Principal> user = plain.GetCurrentUserPrincipal();
    EXPECT_EQ(user->loginName, "1000123");
    // The password is handed over in its stored form, not as the text typed at creation.
    EXPECT_EQ(user->password, profile->password);
    EXPECT_EQ(user->password, "E1DB6F0379E148A24BE84916D1457BD0") << "the stored form";
    EXPECT_EQ(user->loginParam, profile->userType);
    VexaUserHelper->SetCurrentUserProfile(nullptr);
}

// Three runs separate the conditions: a signing class with checking off, the plain class with
// checking on, and both together. Only the last may add fields.
TEST_F(PrincipalTest, SignUserInfoAddsOnlyNonBlankSignedFieldsWithCertificateChecking) {
    TVexaPrincipal plain;
    TSigningPrincipal signing;
    signing.CaDN = "CN=nsr001";
    // Two spaces, not an empty string, so that the test covers blank values and not just missing
    // ones.
    signing.CaSN = "  ";

    // Each run gets a fresh bean, because the node count must start at zero.
    TVexaCommonXmlBean off = RequestBean();
    signing.SignUserInfo(off);
    EXPECT_EQ(off.User->NodeValues.Count(), 0) << "SYSTEM.CHECKCA off: unchanged";

    VexaSystemConfig->SetCheckCA(true);
    TVexaCommonXmlBean base = RequestBean();
    plain.SignUserInfo(base);
    EXPECT_EQ(base.User->NodeValues.Count(), 0) << "nothing signed, no certificate";

    TVexaCommonXmlBean bean = RequestBean();
    // Comparing addresses shows that the caller's own bean is changed and returned, not a copy.
    EXPECT_EQ(&signing.SignUserInfo(bean), &bean);
    EXPECT_EQ(bean.User->GetNodeValue("signedLoginName"), "SIG(nsr001|nsr001)");
    EXPECT_EQ(bean.User->GetNodeValue("signedPassword"), "SIG(S3cret|nsr001)");
    EXPECT_EQ(bean.User->GetNodeValue("cadn"), "CN=nsr001");
    EXPECT_FALSE(bean.User->ExistsNode("casn")) << "a blank serial number is left out";
}

TEST_F(PrincipalTest, TryGetSignerDNTakesAKnownCertificateOrAsksUntilOnePasses) {
    TSigningPrincipal signing;
    // The first entry fails the check and the second passes, so the list is searched to the end
    // and no pick or box is needed.
    signing.SignerDNs = {"CN=other", "CN=nsr001"};
    EXPECT_EQ(signing.TryGetSignerDN("nsr001"), "CN=nsr001");
    EXPECT_TRUE(boxes_.Shown.empty());

    // Unknown: the user picks until one belongs to the login name; a failed pick asks.
    signing.SignerDNs.clear();
    // Three rounds: CN=other is read but belongs to someone else and is skipped without a box, "!"
    // throws and brings up the question, and after Retry the third pick passes. That makes one box
    // in all.
    signing.Picks = {"CN=other", "!", "CN=nsr001"};
    // The answer is set beforehand because the box appears inside the call below.
    boxes_.Answer(IDRETRY);
    EXPECT_EQ(signing.TryGetSignerDN("nsr001"), "CN=nsr001");
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Caption, "选择证书");
    EXPECT_EQ(boxes_.Shown[0].Text, "证书读取失败，请点击＂重试＂重新选择或取消");
    EXPECT_EQ(boxes_.Shown[0].Flags, MB_RETRYCANCEL | MB_ICONERROR);

    // The second pick would pass, so an empty result proves that Cancel ends the search before it.
    signing.Picks = {"!", "CN=nsr001"};
    boxes_.Answer(IDCANCEL);
    EXPECT_EQ(signing.TryGetSignerDN("nsr001"), "") << "Cancel gives up";
    // Replaces the pick left over from the cancelled run. CN=any would fail the check against an
    // empty login name, so its return shows that no check is made.
    signing.Picks = {"CN=any"};
    EXPECT_EQ(signing.TryGetSignerDN(""), "CN=any") << "no login name: the first pick";
    EXPECT_EQ(TVexaPrincipal().TryGetSignerDN("nsr001"), "") << "nothing to pick";
}

TEST_F(PrincipalTest, ASigningModuleTakesThePlaceOfThePrincipalByName) {
    ASSERT_NE(VexaPrincipal, nullptr) << "made when the tax package loaded";
    // typeid compares the exact class; a dynamic_cast to the base would also accept a signing
    // subclass.
    EXPECT_EQ(typeid(*VexaPrincipal), typeid(TVexaPrincipal));
    // Registered under the base class's name, which is the name the principal is created by.
    classreg::RegisterClass<TSigningPrincipal>("TVexaPrincipal");
    CreateVexaPrincipal();
    EXPECT_EQ(typeid(*VexaPrincipal), typeid(TVexaPrincipal)) << "a bound principal stays";
    // Registering alone changes nothing for a principal already made; it has to be freed and
    // created again.
    FreeVexaPrincipal();
    CreateVexaPrincipal();
    EXPECT_NE(dynamic_cast<TSigningPrincipal*>(VexaPrincipal), nullptr);
    // The registration is taken back and the principal rebuilt, so that the test class does not
    // stay bound for later tests.
    classreg::UnRegisterClass("TVexaPrincipal");
    FreeVexaPrincipal();
    CreateVexaPrincipal();
    EXPECT_EQ(typeid(*VexaPrincipal), typeid(TVexaPrincipal));

    // All three certificate fields are filled first, so that the clearing below has something to
    // remove from each.
    VexaPrincipal->SignerDNs = {"CN=a"};
    VexaPrincipal->CaDN = "CN=a";
    VexaPrincipal->CaSN = "01";
    VexaPrincipal->ClearAllSingers();
    EXPECT_TRUE(VexaPrincipal->SignerDNs.empty());
    EXPECT_EQ(VexaPrincipal->CaDN + VexaPrincipal->CaSN, "");
}

} // namespace
