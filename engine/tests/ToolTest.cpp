// The command-line tool end to end: sample templates written, data imported, rows and a page
// added, the form validated and its XML written, checked by xmllint.
#include "TemplateFixture.h"

using namespace vexa;
using namespace vexa::testing;

TEST(TemplateTool, CommandsFromSamplesToDeclarationXml) {
    TempFolder folder;
    auto run = [&](const std::string& arguments, int expected = 0) {
        int status = 0;
        const std::string output = RunCommand(
            "cd " + folder.Path.string() + " && " + VEXA_TEMPLATE_TOOL + " " + arguments, &status);
        EXPECT_EQ(status, expected) << arguments << "\n" << output;
        return output;
    };
    run("samples .");
    run("import B_关联.xls " + SourceFile("dist/template/B_关联.xml") + " " +
        DataFile("B_data_5.xml") + " b.xls");
    // A damaged data file is reported and nothing is written.
    rtl::WriteFileAtomically(folder.File("damaged.xml"), "<d><head><sbrq>20240131</sbrq>");
    EXPECT_NE(
        run("import B_关联.xls " + SourceFile("dist/template/B_关联.xml") + " damaged.xml d.xls", 1)
            .find("vexa_template: "),
        std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder.File("d.xls")));
    run("add-row b.xls 0 B6 b.vfd");
    EXPECT_NE(run("add-row b.vfd 0 A2 c.vfd", 1).find("no row block"), std::string::npos);
    EXPECT_EQ(run("add-page C_分支.xls 1 c.xls"), "6\n");
    const std::string problems = run("validate b.vfd", 3);
    EXPECT_NE(problems.find("错误 关联方!B11 关联方名称"), std::string::npos) << problems;
    run("xml b.vfd b.xml");
    EXPECT_EQ(XmlLintProblems(folder, rtl::ReadFileBytes(folder.File("b.xml"))), "");
    EXPECT_NE(run("ranges c.xls").find("block DR_5_6 sheet 6 A6:E6"), std::string::npos);
    EXPECT_NE(run("bogus", 2).find("usage:"), std::string::npos);
}
