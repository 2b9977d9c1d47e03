// The companion forms' files of a period and their labels, and the encoding a declaration is
// written in, over files in a temporary folder.
#include "edition/common/unitEitDeclarationFiles.h"

#include "edition/common/unitEditionVariant.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

using namespace vexa;

namespace {

// The files of each build's mask, labelled by its rules ("Label/Name"), and the groups its
// question names.
struct TCompanionCase {
    const TEditionVariant* Build;
    std::vector<std::string> Names;
    std::vector<std::string> Labelled;
    std::vector<std::string> Groups;
};

TEST(EitDeclarationFiles, CompanionFilesAreTakenAndLabelledByEachBuildsRules) {
    const std::string tpid = "9133[01]*X"; // wild-card characters in a taxpayer ID are literal
    const std::string period = "_20230101_20231231_" + tpid;
    const std::string early = "TaxMLJz_" + tpid + "_", days = "_20230101_20231231";
    const TCompanionCase cases[] = {
        {&LaterEdition,
         {"AXJLLB" + period + ".xml", // only contains a statement: nothing before it
          "LRB" + period + ".xml",    // 利润表
          "NZCFZB" + period + ".xml", // keeps 利润表
          "taxML_2007SYZQYBDB" + period + ".xml",
          "taxML_QysdsGlqyNd" + period + ".XML", // any case of the extension
          "taxML_Qysds2008HznsFzjgFpb" + period + ".xml",
          "taxML__sbbQysds2008FjmKjbgb" + period + ".xml",
          "taxML_TZ" + period + ".txt",                // not an XML file
          "taxML_TZ_20220101_20221231_9133[01]*X.xml", // another period
          "taxML_TZ_20230101_20231231_9133[01]zX.xml", // the taxpayer's "*" is literal
          "taxML_TZ_20230101_20231231_913301*X.xml",   // and so is "["
          early + "1" + days + "_BDA0610068.xml"},     // the earlier build's name
         {"利润表/LRB" + period + ".xml", "利润表/NZCFZB" + period + ".xml",
          "所有者权益表_准则/taxML_2007SYZQYBDB" + period + ".xml",
          "汇总纳税分支机构分配表/taxML_Qysds2008HznsFzjgFpb" + period + ".xml",
          "关联业务往来报告表/taxML_QysdsGlqyNd" + period + ".XML",
          "扣缴企业所得税报告表/taxML__sbbQysds2008FjmKjbgb" + period + ".xml"},
         {"关联表", "会计报表", "汇总纳税分支机构分配表", "扣缴企业所得税报告表"}},
        {&EarlierEdition,
         {early + "1" + days + "_BDA0610068.xml",
          "LRB_" + early + "2" + days + ".xml",    // begins with a statement
          "MZCFZB_" + early + "3" + days + ".xml", // only contains one: keeps 利润表
          early + "4" + days + "_taxML_TZ.XML", early + "5" + days + "_BDA0610134.xml",
          early + "6" + days + "_other.xml",                 // no rule takes it
          early + "7_20220101_20221231_BDA0610068.xml",      // another period
          "TaxMLJz_9133[01]zX_8" + days + "_BDA0610068.xml", // another taxpayer
          "taxML_TZ" + period + ".xml"},                     // the later build's name
         {"利润表/LRB_" + early + "2" + days + ".xml",
          "利润表/MZCFZB_" + early + "3" + days + ".xml",
          "关联业务往来报告表/" + early + "1" + days + "_BDA0610068.xml",
          "台帐/" + early + "4" + days + "_taxML_TZ.XML",
          "扣缴企业所得税报告表/" + early + "5" + days + "_BDA0610134.xml"},
         {"关联表", "会计报表", "台帐", "扣缴企业所得税报告表"}},
    };
    for (const TCompanionCase& c : cases) {
        SCOPED_TRACE(c.Build->Package);
        test::TTempDir folder;
        for (const std::string& name : c.Names)
            rtl::WriteFileAtomically(folder.Path() + name, name);
        std::vector<std::string> groups;
        const std::vector<TDeclarationFile> files = ReadCompanionFiles(
            folder.Path(), CompanionFileMask(c.Build->CompanionMask, "20230101", "20231231", tpid),
            c.Build->CompanionRules, groups);
        std::vector<std::string> labelled;
        for (const TDeclarationFile& file : files) {
            labelled.push_back(file.Label + "/" + file.Name);
            EXPECT_EQ(file.Content, file.Name);
        }
        EXPECT_EQ(labelled, c.Labelled);
        EXPECT_EQ(groups, c.Groups);
    }
}

TEST(EitDeclarationFiles, ADeclarationIsWrittenInTheEncodingItDeclaresOnce) {
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>岚州</a>";
    const std::string gbk = "<?xml version=\"1.0\" encoding=\"GBK\"?><a>岚州</a>";
    const std::string none = "<a>岚州</a>";
    EXPECT_EQ(DeclaredEncodingOfText(utf8), utf8);
    EXPECT_EQ(DeclaredEncodingOfText(gbk), rtl::Utf8ToGbk(gbk));
    EXPECT_EQ(DeclaredEncodingOfText(none), rtl::Utf8ToGbk(none));
    EXPECT_EQ(DeclaredEncodingOfBytes(rtl::Utf8ToGbk(utf8)), utf8) << "stored in GBK";
    EXPECT_EQ(DeclaredEncodingOfBytes(utf8), utf8) << "already UTF-8: not again";
    EXPECT_EQ(DeclaredEncodingOfBytes(rtl::Utf8ToGbk(gbk)), rtl::Utf8ToGbk(gbk));
}

TEST(EitDeclarationFiles, AFileLandsInItsLabelsFolderOnlyUnderABareName) {
    test::TTempDir folder;
    const std::string period = folder.Path() + "期/";
    EXPECT_EQ(WriteDeclarationFile(period, {"利润表", "LRB.xml", "<a/>"}),
              period + "利润表/LRB.xml");
    EXPECT_EQ(rtl::ReadFileBytes(period + "利润表/LRB.xml"), "<a/>");
    EXPECT_ANY_THROW(WriteDeclarationFile(period, {"..", "x.xml", "<a/>"}));
    EXPECT_ANY_THROW(WriteDeclarationFile(period, {"利润表", "../x.xml", "<a/>"}));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "x.xml"));
}

} // namespace
