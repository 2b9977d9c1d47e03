// The web pages of service modules: the portal page posts the user's login afresh on each
// activation, and only over https to the configured security service's host.
#include "core/tests/VexaDBFixture.h"

#include "core/domain/unitVexaUser.h"
#include "core/globals/unitVexaSystem.h"
#include "modules/frameBrowserZorla.h"
#include "modules/frameServiceSite.h"

using namespace vexa;

namespace {

class WebPagesTest : public VexaDBFixture {
protected:
    void SetUp() override {
        VexaDBFixture::SetUp();
        // The service address is a setting that outlives the page, so it is remembered here and
        // put back in TearDown() while the database fixture is still up.
        savedService_ = VexaSystemConfig->VexaServiceURLSecurity();
        VexaSystemConfig->SetVexaServiceURLSecurity("https://127.0.0.1:1/services/security");
        // The profile is dropped after the id is set, so the next read loads the new user.
        VexaGlobals->CurrentUserID =
            VexaUserHelper->CreateUser("wangfang", "old-pass", "王芳", "wangfang@example.cn");
        VexaUserHelper->SetCurrentUserProfile(nullptr);
    }
    void TearDown() override {
        VexaSystemConfig->SetVexaServiceURLSecurity(savedService_);
        VexaUserHelper->SetCurrentUserProfile(nullptr);
        VexaDBFixture::TearDown();
    }
    std::string savedService_;
};

TEST_F(WebPagesTest, PortalPostsTheLoginOncePerActivationAndOnlyWhereItMayGo) {
    TVexaModule module;
    // Same scheme and host as the security service set in SetUp(), so the login may be sent here.
    module.URL = "https://127.0.0.1:1/portal";
    TBrowserZorlaFrame page;
    page.SetModule(&module);
    // Activated twice on purpose: fields added to the old ones would give eight pairs instead of
    // the four expected below.
    page.SetActive(true);
    page.SetActive(false);
    page.SetActive(true);
    const std::string stored = VexaUserHelper->GetCurrentUserProfile()->password;
    // What is posted is the stored form of the password, not the text the user types.
    EXPECT_NE(stored, "old-pass");
    using TFields = std::vector<std::pair<std::string, std::string>>;
    // Name and password are each sent under two field names, and the order counts in this
    // comparison.
    EXPECT_EQ(page.PostParameters(), (TFields{{"loginName", "wangfang"},
                                              {"loginPassword", stored},
                                              {"loginname", "wangfang"},
                                              {"password", stored}}));
    EXPECT_EQ(page.URL(), module.URL);

    page.SetActive(false);
    // Only the scheme differs from the address above. The page still opens, but the fields from
    // the last activation must be gone.
    module.URL = "http://127.0.0.1:1/portal";
    page.SetActive(true);
    EXPECT_TRUE(page.PostParameters().empty());
    EXPECT_EQ(page.URL(), module.URL);
}

TEST_F(WebPagesTest, ModulesWithoutAddressOpenAnEmptyAddress) {
    // A module as constructed, with no URL set. Both frames must cope with that, and the portal
    // must not attach the login.
    TVexaModule module;
    TServiceSiteFrame site;
    site.SetModule(&module);
    site.SetActive(true);
    EXPECT_EQ(site.URL(), "");
    TBrowserZorlaFrame portal;
    portal.SetModule(&module);
    portal.SetActive(true);
    EXPECT_EQ(portal.URL(), "");
    EXPECT_TRUE(portal.PostParameters().empty());
}

} // namespace
