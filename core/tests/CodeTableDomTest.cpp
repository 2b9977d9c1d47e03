// Tests of the cache of parsed code-table documents: one load per name in any letter case, a
// document that fails to parse reported and never cached, a good document kept over a bad one,
// and a session that used a code table ending cleanly.
#include "VexaDBFixture.h"

#include "core/domain/unitVexaMisc.h"
#include "core/globals/unitConsts.h"
#include "testsupport/TestFiles.h"

using namespace vexa;

namespace {

class CodeTableDomTest : public VexaDBFixture {
protected:
    void SetUp() override {
        VexaDBFixture::SetUp();
        VexaCodeTables.reset();
        savedHandler_ = VexaMiscHelper->OnCodeTableError;
        VexaMiscHelper->OnCodeTableError = [this](const std::string& message) {
            errors_.push_back(message);
        };
    }
    void TearDown() override {
        VexaMiscHelper->OnCodeTableError = savedHandler_;
        VexaCodeTables.reset();
        VexaDBFixture::TearDown();
    }

    void StoreXml(const std::string& name, const std::string& xml) {
        dataset::TParams params;
        params.CreateParam("n").SetAsString(name);
        params.CreateParam("x").SetAsString(xml);
        dm_->Execute("INSERT OR REPLACE INTO CodeTableXml (Name, CodeXml) VALUES (:n, :x)",
                     &params);
    }

    static std::string RootName(const TXmlDDocument* document) {
        return document != nullptr && document->DocumentElement() != nullptr
                   ? document->DocumentElement()->NodeName
                   : "";
    }

    std::vector<std::string> errors_;
    std::function<void(const std::string&)> savedHandler_;
};

TEST_F(CodeTableDomTest, ADocumentIsLoadedOncePerNameInAnyLetterCase) {
    StoreXml("TAX.HY", "<first><item code=\"1\"/></first>");
    TXmlDDocument* document = VexaMiscHelper->GetCodeTableXmlDom("TAX.HY");
    EXPECT_EQ(RootName(document), "first");
    StoreXml("TAX.HY", "<second/>");
    EXPECT_EQ(VexaMiscHelper->GetCodeTableXmlDom("tax.hy"), document);
    EXPECT_EQ(RootName(VexaMiscHelper->GetCodeTableXmlDom("TAX.HY")), "first");

    // SetCodeTable is how a changed table reaches the cache; the document handed out above
    // takes the new content and stays valid for whoever holds it.
    VexaMiscHelper->SetCodeTable("Tax.Hy", "<third/>");
    EXPECT_EQ(VexaMiscHelper->GetCodeTableXmlDom("TAX.HY"), document);
    EXPECT_EQ(RootName(document), "third");
    EXPECT_TRUE(errors_.empty());
}

TEST_F(CodeTableDomTest, ATableWithoutTextGivesNothingAndNoMessage) {
    EXPECT_EQ(VexaMiscHelper->GetCodeTableXmlDom("NOROW"), nullptr);
    VexaMiscHelper->SetCodeTable("NOROW", "");
    EXPECT_EQ(VexaMiscHelper->GetCodeTableXmlDom("NOROW"), nullptr);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(CodeTableDomTest, ABrokenDocumentIsReportedAndNeverCached) {
    StoreXml("BROKEN", "<a><b></a>");
    EXPECT_EQ(VexaMiscHelper->GetCodeTableXmlDom("BROKEN"), nullptr);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(errors_[0].starts_with("代码表报文解析错误: ")) << errors_[0];

    // Mended in the database, the next request finds the good document.
    StoreXml("BROKEN", "<mended/>");
    EXPECT_EQ(RootName(VexaMiscHelper->GetCodeTableXmlDom("BROKEN")), "mended");

    // A broken text never replaces a good cached document.
    VexaMiscHelper->SetCodeTable("BROKEN", "<x>");
    EXPECT_EQ(errors_.size(), 2u);
    EXPECT_EQ(RootName(VexaMiscHelper->GetCodeTableXmlDom("BROKEN")), "mended");
}

// The tests reset the cache themselves, so only a process of its own shows what the end of a
// session does: its static objects are destroyed when main returns.
TEST(CodeTableCache, ASessionThatUsedACodeTableEndsCleanly) {
    test::TTempDir root;
    std::filesystem::create_directories(root / "data");
    int exitCode = -1;
    const std::string output = test::RunCommand(
        std::string(VEXA_TEST_PROGRAM_DIR) + "vexa_test_codetable_exit '" + root.Path() + "' 2>&1",
        &exitCode);
    EXPECT_EQ(output, "cached\n");
    EXPECT_EQ(exitCode, 0) << "ended by a signal or an error";
}

} // namespace
