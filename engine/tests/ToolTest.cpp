// The command-line tool end to end: sample templates written, several steps run on one open
// form and saved once on request, findings printed with every field, level by level, the exit
// status they give, rows added and deleted, the import table printed, the declaration XML
// checked by xmllint; and the tool runs without loading the deliverables or Qt.
#include "TemplateFixture.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

class TemplateTool : public ::testing::Test {
protected:
    // Runs the tool in the folder; its output (both streams) and exit status.
    std::string Run(const std::string& arguments, int expected = 0) {
        int status = 0;
        const std::string output = RunCommand(
            "cd " + Folder.Path.string() + " && " + VEXA_TEMPLATE_TOOL + " " + arguments, &status);
        EXPECT_EQ(status, expected) << arguments << "\n" << output;
        return output;
    }
    // Sample B with the levels of its three module rules.
    void WriteB(const std::string& name, const char* levels) {
        auto book = samples::MakeTemplateB();
        for (int i = 0; i < 3; ++i)
            Put(*book, "控制", "G" + std::to_string(33 + i), std::string(1, levels[i]));
        book->Recalculate();
        xls::SaveXlsFile(*book, Folder.File(name));
    }
    std::string Map() const { return SourceFile("dist/template/B_关联.xml"); }

    TempFolder Folder;
};

} // namespace

TEST_F(TemplateTool, StepsRunOnOneOpenFormThatIsSavedOnlyOnRequest) {
    Run("samples .");
    const std::string before = rtl::ReadFileBytes(Folder.File("B_关联.xls"));
    Run("B_关联.xls import " + Map() + " " + DataFile("B_data_5.xml") + " add-row 0 B6");
    EXPECT_TRUE(rtl::ReadFileBytes(Folder.File("B_关联.xls")) == before) << "nothing saved";

    Run("B_关联.xls import " + Map() + " " + DataFile("B_data_5.xml") +
        " add-row 0 B6 save b.vfd xml b.xml");
    EXPECT_EQ(XmlLintProblems(Folder, rtl::ReadFileBytes(Folder.File("b.xml"))), "");
    EXPECT_NE(Run("b.vfd ranges").find("block DR_1 sheet 0 A6:H11"), std::string::npos);

    // A row added, another added and deleted again; a row that may not go is refused, and
    // the steps after a failed one do not run.
    EXPECT_NE(Run("B_关联.xls add-row 0 B6 add-row 0 B6 delete-row 0 B8 ranges")
                  .find("block DR_1 sheet 0 A6:H7"),
              std::string::npos);
    EXPECT_NE(Run("B_关联.xls delete-row 0 B6 save never.xls", 1).find("B6 is no row that may be"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Folder.File("never.xls")));
    EXPECT_NE(Run("B_关联.xls add-row 0 A2", 1).find("no row block"), std::string::npos);
    // A damaged data file is reported and nothing is written.
    rtl::WriteFileAtomically(Folder.File("damaged.xml"), "<d><head><sbrq>20240131</sbrq>");
    EXPECT_NE(
        Run("B_关联.xls import " + Map() + " damaged.xml save d.xls", 1).find("vexa_template: "),
        std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Folder.File("d.xls")));

    EXPECT_EQ(Run("C_分支.xls add-page 1 save c.xls"), "6\n");
    EXPECT_NE(Run("c.xls ranges").find("block DR_5_6 sheet 6 A6:E6"), std::string::npos);
    Run("c.xls xml-sheet 5 c.xml");
    EXPECT_EQ(XmlLintProblems(Folder, rtl::ReadFileBytes(Folder.File("c.xml"))), "");
}

TEST_F(TemplateTool, ImportTableIsPrinted) {
    Run("samples .");
    const std::string table = Run("B_关联.xls import-map " + Map());
    EXPECT_NE(table.find("\\head\\nsrsbh\t0!B3\n"), std::string::npos) << table;
    EXPECT_NE(table.find("\\body\\glfs\\glf\\mc\tDR_1!0!B\n"), std::string::npos) << table;
    EXPECT_EQ(table.find("\\kz"), std::string::npos) << "a hidden sheet maps nothing";
    EXPECT_NE(Run("B_关联.xls import-map missing.xml", 1).find("no import map"), std::string::npos);
}

// Every finding with all its fields, errors first; the exit status follows the levels found,
// and findings of level 2 (which the editor does not show) count for nothing.
TEST_F(TemplateTool, FindingsLevelByLevelAndTheirExitStatus) {
    // Two rows alike with a bad identity number (rules 2 and 3) and an empty row added below
    // them, whose name is missing (rule 1).
    const std::string row = "<glf><mc>丙公司</mc><zjhm>12345</zjhm><je>300</je></glf>";
    rtl::WriteFileAtomically(Folder.File("alike.xml"),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><data><body><glfs>" + row +
                                 row + "</glfs></body></data>");
    const auto make = [&](const char* levels, const std::string& name) {
        WriteB("b.xls", levels);
        Run("b.xls import " + Map() + " alike.xml add-row 0 B6 save " + name);
    };
    make("102", "mixed.xls");
    const std::string all = Run("mixed.xls validate", 3);
    const size_t error =
        all.find("错误\t1\t0_1_7\t关联方!B8\t关联方名称\t关联方名称不能为空。\t\n");
    const size_t doubtful =
        all.find("疑点\t0\t0_1_5\t关联方!B6\t关联方\t申报项目重复: 丙公司,12345\t");
    const size_t hidden = all.find("不显示\t2\t0_2_5\t关联方!C6\t证件号码\t");
    ASSERT_NE(error, std::string::npos) << all;
    ASSERT_NE(doubtful, std::string::npos) << all;
    ASSERT_NE(hidden, std::string::npos) << all;
    EXPECT_LT(error, doubtful);
    EXPECT_LT(doubtful, hidden);

    // The same rules at other levels.
    make("002", "doubtful.xls");
    Run("doubtful.xls validate", 4);
    make("222", "hidden.xls");
    EXPECT_NE(Run("hidden.xls validate", 0).find("不显示\t2"), std::string::npos);
    // Module rules of one sheet: sheet 1 has none, so only the cell rules remain.
    EXPECT_EQ(Run("mixed.xls validate-sheet 1", 0), "");
    Run("mixed.xls validate-sheet 0", 3);
}

TEST_F(TemplateTool, CommandLineMistakesGiveTheUsage) {
    Run("samples .");
    for (const char* arguments : {"", "bogus", "B_关联.xls", "B_关联.xls bogus",
                                  "B_关联.xls add-row 0", "B_关联.xls validate-sheet x",
                                  "--account x B_关联.xls ranges", "--what B_关联.xls ranges"})
        EXPECT_NE(Run(arguments, 2).find("usage:"), std::string::npos) << arguments;
}

// The tool links what it uses: neither the deliverables' shared libraries nor Qt.
TEST_F(TemplateTool, StartsWithoutTheDeliverablesOrQt) {
    const std::string needed = RunCommand(std::string("readelf -d ") + VEXA_TEMPLATE_TOOL);
    EXPECT_NE(needed.find("NEEDED"), std::string::npos) << needed;
    for (const char* library : {"libvexa_core", "libvexa_tax", "libQt6"})
        EXPECT_EQ(needed.find(library), std::string::npos) << library << "\n" << needed;
}
