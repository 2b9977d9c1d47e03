// libcurl is opened by the first transfer, not with the program: a client that makes no call
// never pays for loading it and its TLS, Kerberos and LDAP libraries.
#include "platform/soap/tests/SoapTestTypes.h"

#include "platform/soap/HTTPRIO.h"
#include "testsupport/LoadedLibraries.h"
#include "testsupport/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <string>

using namespace vexa;

namespace {

// Taken before any test runs: what the program's own start loaded.
const bool curlLoadedAtStart = testsupport::LibraryLoaded("libcurl");

} // namespace

TEST(CurlLoading, TheFirstCallOpensTheLibrary) {
    EXPECT_FALSE(curlLoadedAtStart);
    test::TLoopbackHttpServer server;
    server.Serve("/services/Echo", test::THttpReply::SoapString("echo", "urn:Echo", "回声"));
    soap::THTTPRIO rio;
    rio.URL = server.Url("/services/Echo");
    EXPECT_EQ(rio.Call<std::string>({"Echo", "urn:Echo"}, "echo",
                                    {soap::Arg("text", std::string("你好"))}),
              "回声");
    EXPECT_TRUE(testsupport::LibraryLoaded("libcurl"));
}
