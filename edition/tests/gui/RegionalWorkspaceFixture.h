// The regional windows' installation: the shipped initial data (property definitions, the
// workspace's module), a user with accounts, form types of the region with template files, and
// helpers that store forms and their files.
#pragma once

#include "KorvanFixture.h"

#include "core/database/dmFormData.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaFormData.h"
#include "core/domain/unitVexaUser.h"
#include "platform/rtl/DateTime.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace vexa::korvantest {

inline rtl::TDateTime D(int Year, int Month, int Day) {
    return rtl::EncodeDate(Year, Month, Day);
}

class RegionalWorkspaceFixture : public KorvanFixture {
protected:
    void SetUp() override {
        KorvanFixture::SetUp();
        ApplyInstallationSeed();
        Sql("DELETE FROM FormType");
        user_ = VexaUserHelper->CreateUser("zhaomin", "secret", "赵敏", "zhaomin@example.cn");
        VexaGlobals->CurrentUserID = user_;
        VexaGlobals->CurrentAccountID = -1;
    }

    // A new account of the user; returns its ID.
    int AddAccount(const std::string& FullName, const std::string& TaxPayerID) {
        const int id = VexaAccountHelper->InsertAccount(FullName, TaxPayerID, "", "", "0");
        VexaAccountHelper->LinkUserAccount(user_, id);
        return id;
    }
    void SetProp(int Account, const std::string& Name, const std::string& Value) {
        VexaAccountHelper->SaveAccountProp(Account, "TAX", "QYSDSND", Name, Value);
    }
    // A form type of category TAX with a template file in template/.
    int AddFormType(const std::string& Name, const std::string& Description,
                    const std::string& BizDateType, const std::string& SubCategory = "QYSDSND",
                    const std::string& Version = "2015", int SortID = 1) {
        const std::string file = Name + ".xls";
        std::filesystem::create_directories(root_ / "template");
        std::ofstream(root_ / "template" / file, std::ios::binary) << "template of " << Name;
        Sql("INSERT INTO FormType (Category, SubCategory, Name, Description, TemplateURL, Version, "
            "Build, BizDateType, PzzlDm, FtConfig, SortID) VALUES ('TAX', '" +
            SubCategory + "', '" + Name + "', '" + Description + "', '" + file + "', '" + Version +
            "', '1', '" + BizDateType + "', '', '1', " + std::to_string(SortID) + ")");
        return FormDataDM->QueryFormTypeIDByName(Name);
    }
    // A stored form of the account with its data file (URL empty: none).
    int AddForm(int Account, int Type, rtl::TDateTime Begin, rtl::TDateTime End,
                const std::string& URL, const std::string& SBBH = "-") {
        const rtl::TDateTime created = rtl::EncodeDate(2024, 3, 1);
        const int id = VexaFormHelper->InsertForm(Account, Type, "2015", "1", user_, created,
                                                  created + 1, URL, Begin, End,
                                                  FormDataDM->QueryFormTypeByID(Type)->BizDateType);
        if (SBBH != "-")
            VexaFormHelper->UpdateFormSBBH(id, SBBH);
        if (!URL.empty())
            Touch(VexaFormDataDir(Account) + URL);
        return id;
    }
    static void Touch(const std::string& Path) {
        std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
        std::ofstream(Path, std::ios::binary) << "x";
    }
    int FormCount() { return std::stoi(Sqlite("SELECT COUNT(*) FROM Form")); }

    int user_ = -1;
};

} // namespace vexa::korvantest
