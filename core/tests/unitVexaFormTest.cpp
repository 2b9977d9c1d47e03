// Tests of the form facade and the submission records: GUIDs of new forms, deleting an
// account's forms with their files, hostile stored URLs that must not reach outside the
// account's folder, and the form-type lookups.
#include "VexaDBFixture.h"

#include "core/domain/unitVexaForm.h"
#include "platform/rtl/FileIO.h"

#include <filesystem>
#include <regex>

using namespace vexa;
namespace fs = std::filesystem;

namespace {

class VexaFormTest : public VexaDBFixture {
protected:
    void SetUp() override {
        VexaDBFixture::SetUp();
        // A fresh database offers the sample form types; these tests number their own.
        dm_->Execute("DELETE FROM FormType");
        dm_->Execute("DELETE FROM sqlite_sequence WHERE name = 'FormType'");
        dm_->Execute("INSERT INTO FormType (Category, SubCategory, Name, Description, TemplateURL) "
                     "VALUES ('TAX', 'JD', 'TAX_JD', '季度预缴', 'jd.xls')");
        fs::create_directories(root_ / "data/1");
    }

    int AddForm(const std::string& url, int account = 1) {
        return VexaFormHelper->InsertForm(account, 1, "1.0", "7", 1, 45000, 45000, url, 43466,
                                          43555, "Q");
    }

    // Writes a file (its name relative to the root) and returns its path.
    std::string Touch(const std::string& relative) {
        const std::string path = (root_ / relative).string();
        rtl::WriteFileAtomically(path, "data");
        return path;
    }
};

TEST_F(VexaFormTest, EachNewFormGetsItsOwnIDAndGUID) {
    const int first = AddForm("a.vfd");
    const int second = AddForm("a.vfd");
    EXPECT_NE(first, second);
    const std::string guid1 = VexaFormHelper->QueryForm(first)->GUID;
    const std::string guid2 = VexaFormHelper->QueryForm(second)->GUID;
    EXPECT_NE(guid1, guid2);
    EXPECT_TRUE(std::regex_match(guid1, std::regex("[0-9A-F]{32}"))) << guid1;
    EXPECT_EQ(Sqlite("SELECT GUID FROM Form WHERE ID = " + std::to_string(first)), guid1);
}

TEST_F(VexaFormTest, DeletingAnAccountsFormsTakesTheirFilesAndRows) {
    VexaFormHelper->DeleteAccountForm(1); // no forms: nothing happens
    const std::string kept = Touch("data/1/kept.vfd");
    const int keptForm = AddForm("kept.vfd");
    VexaFormHelper->DeleteForm(keptForm);
    EXPECT_TRUE(fs::exists(kept)) << "DeleteForm leaves the data file";

    const std::string file = Touch("data/1/a.vfd");
    AddForm("a.vfd");
    AddForm("missing.vfd");
    const std::string other = Touch("data/1/b.vfd");
    AddForm("b.vfd", 2);
    VexaFormHelper->DeleteAccountForm(1);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(Sqlite("SELECT group_concat(URL) FROM Form"), "b.vfd");
}

TEST_F(VexaFormTest, HostileStoredUrlsNeitherDeleteNorReadOutsideTheAccountFolder) {
    const std::string outside = Touch("data/victim.vfd");
    const std::string absolute = Touch("victim2.vfd");
    fs::create_directories(root_ / "data/1/sub");
    const int form = AddForm("placeholder.vfd");
    // Rows written by other means than the facade (a restored backup, another tool).
    auto storeUrl = [&](const std::string& url) {
        dataset::TParams params;
        params.CreateParam("u").SetAsString(url);
        dm_->Execute("UPDATE Form SET URL = :u WHERE ID = " + std::to_string(form), &params);
    };
    for (const std::string& url : {std::string("../victim.vfd"), absolute, std::string(".."),
                                   std::string("sub/../../victim.vfd")}) {
        storeUrl(url);
        EXPECT_EQ(VexaFormHelper->QueryFormDataPath(1, form), "") << url;
    }
    AddForm("sub"); // a folder inside the account's folder is not a data file
    VexaFormHelper->DeleteAccountForm(1);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(absolute));
    EXPECT_TRUE(fs::is_directory(root_ / "data/1/sub"));
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form"), "0");

    // And the facade never stores such a URL.
    EXPECT_THROW(AddForm("../victim.vfd"), std::exception);
    EXPECT_THROW(AddForm(absolute), std::exception);
}

TEST_F(VexaFormTest, FormTypeFieldsAndDeclarationNumbers) {
    EXPECT_EQ(VexaFormHelper->QueryFormTypeDescription(1), "季度预缴");
    EXPECT_EQ(VexaFormHelper->QueryFormTypeTemplateURL(1), "jd.xls");
    EXPECT_EQ(VexaFormHelper->QueryFormTypeTemplateName(1), "TAX_JD");
    EXPECT_EQ(VexaFormHelper->QueryFormTypeDescription(9), "");
    EXPECT_EQ(VexaFormHelper->QueryFormTypeTemplateURLByName("TAX_JD"), "jd.xls");
    EXPECT_EQ(VexaFormHelper->QueryFormType("TAX_JD")->ID, 1);
    EXPECT_EQ(VexaFormHelper->QueryFormTypes("TAX", "").size(), 1u);
    EXPECT_TRUE(VexaFormHelper->QueryFormTypes("TAX", "", {"X"}).empty());

    const int form = AddForm("a.vfd");
    VexaFormHelper->UpdtaeFormDeclareID(form, "DECL-1");
    EXPECT_EQ(VexaFormHelper->QueryForm(form)->SBBH, "DECL-1");
    const int response = VexaFormResponseHelper->InsertFormResponse(form, 45000.5, 0);
    EXPECT_EQ(response, 1);
    EXPECT_EQ(Sqlite("SELECT FormID || ',' || State FROM FormResponse"),
              std::to_string(form) + ",0");
}

} // namespace
