// The workspace windows' test installation: the shell's (a fresh database, the message boxes
// answered by the recorder, the loopback server as the security and tax services) with a
// logged-in user, the income-tax property definitions and their code tables, form types with
// template files, and the package's classes registered.
#pragma once

#include "shell/tests/ShellFixture.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "platform/classreg/Package.h"
#include "platform/qtui/PropertyGrid.h"
#include "platform/qtui/QtDispatcher.h"
#include "shell/formMain.h"

#include <QTreeWidgetItem>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vexa::worktest {

// The income-tax property definitions: INFO (basic data) and QYSDSND (administration) with
// every editor kind, and the code tables their lists use.
inline const char* const PropertyDefinitions = R"sql(
INSERT INTO CodeTable (Name, Code, Description) VALUES
  ('CAT.TAX', 'TAX', '税务信息'), ('CAT.INFO', 'INFO', '企业基本信息'),
  ('CAT.QYSDSND', 'QYSDSND', '征收管理信息'),
  ('TAX.ZSFS', '1', '查账征收'), ('TAX.ZSFS', '2', '核定征收'),
  ('TAX.HDFS', '1', '核定应税所得率(能核算收入总额的)'), ('TAX.HDFS', '2', '核定应税所得率(能核算成本费用总额的)'),
  ('TAX.HDFS', '3', '核定应纳所得税额'),
  ('TAX.YJFS', '1', '按实际利润额'), ('TAX.YJFS', '2', '按上年平均额'), ('TAX.YJFS', '3', '其他方法'),
  ('TAX.QYLX', '0', '一般企业'), ('TAX.QYLX', '1', '银行'), ('TAX.QYLX', '2', '证券'), ('TAX.QYLX', '3', '保险'),
  ('TAX.BYKCJSFF', '1', '按比例扣除'), ('TAX.BYKCJSFF', '2', '据实扣除'),
  ('TAX.SYKJZD', '1', '企业会计制度'), ('TAX.SYKJZD', '2', '企业会计准则'),
  ('TAX.SYKJZD', '3', '小企业会计准则'), ('TAX.SYKJZD', '4', '银行会计准则'),
  ('TAX.SYKJZD', '5', '证券会计制度'), ('TAX.SYKJZD', '6', '保险会计准则'),
  ('TAX.QYSDSBS', '0', '独立纳税企业'), ('TAX.QYSDSBS', '1', '汇总纳税总机构'),
  ('TAX.QYSDSBS', '2', '汇总纳税分支机构'), ('TAX.QYSDSBS', '3', '其他'),
  ('TAX.SF', '0', '否'), ('TAX.SF', '1', '是'),
  ('TAX.SBLB', '0', '非汇总申报'), ('TAX.SBLB', '1', '本级申报'), ('TAX.SBLB', '2', '全辖申报');
INSERT INTO AccountPropDef (Category, SubCategory, Name, Label, DefaultValue, Description,
  Editable, Visible, CodeTable, FormEditable, EditType, Required, DataFormat) VALUES
  ('TAX', 'INFO', 'NSRSBH', '纳税人识别号', '', '税务登记证上的纳税人识别号', 1, 1, '', 1, '1', 1, ''),
  ('TAX', 'INFO', 'NSRMC', '纳税人名称', '', '', 1, 1, '', 1, '1', 1, ''),
  ('TAX', 'INFO', 'SCJYDZ', '生产经营地址', '', '', 1, 1, '', 0, '1', 0, ''),
  ('TAX', 'INFO', 'KYRQ', '开业日期', '', '', 1, 1, '', 0, '8', 0, ''),
  ('TAX', 'INFO', 'USER_TYPE', '用户类型', '1', '', 0, 1, '', 0, '1', 0, ''),
  ('TAX', 'QYSDSND', 'ZSFS', '征收方式', '1', '', 1, 1, 'TAX.ZSFS', 1, '1', 1, ''),
  ('TAX', 'QYSDSND', 'HDFS', '核定方式', '', '', 1, 1, 'TAX.HDFS', 1, '1', 0, ''),
  ('TAX', 'QYSDSND', 'HDSE', '核定税额', '0', '', 1, 1, '', 1, '6', 0, ''),
  ('TAX', 'QYSDSND', 'YSSDL', '应税所得率', '0.15', '', 1, 1, '', 1, '7', 0, '0.00%'),
  ('TAX', 'QYSDSND', 'YJFS', '预缴方式', '1', '', 1, 1, 'TAX.YJFS', 1, '3', 0, ''),
  ('TAX', 'QYSDSND', 'QYLX', '企业类型', '0', '', 1, 1, 'TAX.QYLX', 1, '1', 1, ''),
  ('TAX', 'QYSDSND', 'BYKCJSFF', '保险扣除计算方法', '', '', 1, 1, 'TAX.BYKCJSFF', 1, '1', 0, ''),
  ('TAX', 'QYSDSND', 'SYKJZD', '适用会计制度', '1', '', 1, 1, 'TAX.SYKJZD', 1, '1', 1, ''),
  ('TAX', 'QYSDSND', 'QYSDSBS', '企业所得税标识', '0', '', 1, 1, 'TAX.QYSDSBS', 1, '1', 1, ''),
  ('TAX', 'QYSDSND', 'KDQSSZYQY', '跨地区经营汇总纳税企业', '0', '', 1, 1, 'TAX.SF', 1, '1', 0, ''),
  ('TAX', 'QYSDSND', 'HJBZ', '汇缴标志', '0', '', 1, 1, '', 1, '2', 0, ''),
  ('TAX', 'QYSDSND', 'NDJDYJBL', '年度预缴比例', '0', '', 1, 1, '', 1, '7', 0, '0.00%'),
  ('TAX', 'QYSDSND', 'SBLB', '申报类别', '0', '', 1, 1, 'TAX.SBLB', 1, '1', 0, ''),
  ('TAX', 'QYSDSND', 'XWQY', '小型微利企业', '0', '', 1, 1, '', 1, '2', 0, '');
)sql";

class WorkspaceFixture : public shelltest::ShellServiceFixture {
protected:
    void SetUp() override {
        ShellServiceFixture::SetUp();
        savedTaxURL_ = VexaSystemConfig->VexaServiceURLTax();
        VexaSystemConfig->SetVexaServiceURLTax(server.Url(""));
        TVexaMainForm::SelectSkinName(DefaultSkinName);
        // The form types come from each test; the sample rows of a fresh database would mix in.
        dm_->dbMain.ExecuteScript(std::string("DELETE FROM FormType;") + PropertyDefinitions);
        user_ = VexaUserHelper->CreateUser("wangfang", "secret", "王芳", "wangfang@example.cn");
        VexaGlobals->CurrentUserID = user_;
        VexaGlobals->CurrentAccountID = -1;
        VexaGlobals->LoginType = 0;
        VexaGlobals->TaxLoginState = -1;
        VexaUserHelper->SetCurrentUserProfile(nullptr);
        bin_ = std::string(std::getenv("VEXA_STAGE_DIR")) + "/bin/";
        classreg::TPackageLoader::Instance().LoadPackage("vexa_tax", bin_);
    }
    void TearDown() override {
        classreg::TPackageLoader::Instance().UnloadPackage("vexa_tax");
        VexaSystemConfig->SetVexaServiceURLTax(savedTaxURL_);
        ShellServiceFixture::TearDown();
    }

    // A new account of the user with a few properties; returns its ID.
    int AddAccount(const std::string& FullName, const std::string& TaxPayerID,
                   const std::string& LoginName, const std::string& Password = "pw-1") {
        const int id =
            VexaAccountHelper->InsertAccount(FullName, TaxPayerID, Password, LoginName, "0");
        VexaAccountHelper->LinkUserAccount(user_, id);
        VexaAccountHelper->SaveAccountProp(id, "TAX", "INFO", "NSRSBH", TaxPayerID);
        VexaAccountHelper->SaveAccountProp(id, "TAX", "INFO", "NSRMC", FullName);
        return id;
    }
    // A form type with a template file of that name in template/.
    int AddFormType(const std::string& Name, const std::string& Description,
                    const std::string& BizDateType, const std::string& SubCategory = "QYSDSJD",
                    const std::string& Template = "") {
        const std::string file = Template.empty() ? Name + ".xls" : Template;
        WriteTemplate(root_ / "template" / file, "template of " + Name);
        dm_->Execute("INSERT INTO FormType (Category, SubCategory, Name, Description, TemplateURL, "
                     "Version, Build, BizDateType, PzzlDm, FtConfig, SortID) VALUES ('TAX', '" +
                     SubCategory + "', '" + Name + "', '" + Description + "', '" + file +
                     "', '2018', '3', '" + BizDateType + "', 'P" + Name + "', '1', 1)");
        return std::stoi(Sqlite("SELECT ID FROM FormType WHERE Name = '" + Name + "'"));
    }
    static void WriteTemplate(const std::filesystem::path& Path, const std::string& Bytes) {
        std::filesystem::create_directories(Path.parent_path());
        std::ofstream(Path, std::ios::binary) << Bytes;
    }

    // The row of a grid by its name; fails the test when missing.
    static QTreeWidgetItem* GridRow(qtui::TPropertyGrid* Grid, const std::string& Name) {
        QTreeWidgetItem* row = Grid->RowByName(QString::fromStdString(Name));
        EXPECT_NE(row, nullptr) << Name;
        return row;
    }
    // The texts of the boxes shown, in order.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const TMessageBoxRequest& box : boxes.Shown)
            texts.push_back(box.Text);
        return texts;
    }

    int user_ = -1;
    std::string bin_, savedTaxURL_;
    // Results of workers reach the windows through the event loop, also inside a modal wait.
    qtui::TQtMainThreadDispatcher dispatcher_{QCoreApplication::instance()};
};

} // namespace vexa::worktest
