// The companion forms' files of a period and their labels, and the encoding a declaration is
// written in, over files in a temporary folder.
#include "edition/common/unitEitDeclarationFiles.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

using namespace vexa;

namespace {

TEST(EitDeclarationFiles, CompanionFilesAreLabelledByTheirNames) {
    test::TTempDir folder;
    const std::string period = "_20230101_20231231_9133[01]*X";
    const std::vector<std::string> names = {
        "AXJLLB" + period + ".xml",             // only contains a statement: nothing before it
        "LRB" + period + ".xml",                // 利润表
        "NZCFZB" + period + ".xml",             // keeps 利润表
        "taxML_2007SYZQYBDB" + period + ".xml", // the standard's statement
        "taxML_QysdsGlqyNd" + period + ".XML",  // any case of the extension
        "taxML_Qysds2008HznsFzjgFpb" + period + ".xml",
        "taxML__sbbQysds2008FjmKjbgb" + period + ".xml",
        "taxML_TZ" + period + ".txt",                // not an XML file
        "taxML_TZ_20220101_20221231_9133[01]*X.xml", // another period
        "taxML_TZ_20230101_20231231_9133[01]zX.xml", // the taxpayer's "*" is literal
        "taxML_TZ_20230101_20231231_913301*X.xml"};  // and so is "["
    for (const std::string& name : names)
        rtl::WriteFileAtomically(folder.Path() + name, name);
    std::vector<std::string> groups;
    const std::vector<TDeclarationFile> files = ReadCompanionFiles(
        folder.Path(), "*" + MaskLiteral(period) + "*.xml", CompanionRules(), groups);
    std::vector<std::string> labelled;
    for (const TDeclarationFile& file : files) {
        labelled.push_back(file.Label + "/" + file.Name);
        EXPECT_EQ(file.Content, file.Name);
    }
    EXPECT_EQ(labelled, (std::vector<std::string>{
                            "利润表/LRB" + period + ".xml", "利润表/NZCFZB" + period + ".xml",
                            "所有者权益表_准则/taxML_2007SYZQYBDB" + period + ".xml",
                            "汇总纳税分支机构分配表/taxML_Qysds2008HznsFzjgFpb" + period + ".xml",
                            "关联业务往来报告表/taxML_QysdsGlqyNd" + period + ".XML",
                            "扣缴企业所得税报告表/taxML__sbbQysds2008FjmKjbgb" + period + ".xml"}));
    EXPECT_EQ(groups, (std::vector<std::string>{"关联表", "会计报表", "汇总纳税分支机构分配表",
                                                "扣缴企业所得税报告表"}));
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
