// The regional editor's declaration files over an annual return of three XML parts: the silent
// copies after every save, the export into the period folder with the companion forms' files
// (read back by xmllint, iconv and unzip), and the cases that end the export writing nothing.
#include "EitFormEditFixture.h"

#include "edition/common/unitEitDeclarationFiles.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/Encoding.h"
#include "testsupport/Screens.h"
#include "testsupport/TestFiles.h"

#include <QTreeWidget>

#include <fstream>

using namespace vexa;
using namespace vexa::korvantest;

namespace {

namespace fs = std::filesystem;
using vexa::testing::Put;
using vexa::testing::PutString;

// The number and the name must equal those that EitFormEditFixture gives its account, because the
// expected file and folder names are built from them.
constexpr const char* TaxPayer = "330106799812345";
constexpr const char* FullName = "杭州西溪数码科技有限公司";
// Stands for the three places of a part's name pattern, in the order begin, end, taxpayer number:
// ZCFZB_%s_%s_%s_V10 becomes ZCFZB_20230101_20231231_330106799812345_V10.
constexpr const char* Period = "_20230101_20231231_330106799812345";

// One XML part to be added to the template: its sheet, the pattern of its file name, the encoding
// its XML declaration states and its root element. The encoding is just text in the sheet here;
// the bytes are encoded when the program writes the file.
struct TPart {
    const char* Sheet;
    const char* Name;
    const char* Encoding;
    const char* Root;
};

// The annual return's template with the XML parts of its own sheets, each carrying the name of
// the main page's B4, so that the encoding of Chinese text shows.
std::unique_ptr<sheet::TWorkbook> TemplateWithParts(const std::vector<TPart>& parts) {
    auto book = samples::MakeTemplateA();
    sheet::TSheet& ctl = *book->FindSheet("控制");
    // One row per sheet, beginning with its name and index. The third cell of 附表一 is a formula
    // that gives 0 while D18 of the main page holds √ and 1 otherwise; the cells are therefore set
    // with SetText, as is the formula in the parts below.
    const std::vector<std::vector<std::string>> controls = {
        {"主表", "0", "1", "P", "100", "1", "", "-1", "", "0"},
        {"附表一", "1", "=IF(主表!D18=\"√\",\"0\",\"1\")", "P", "90", "1", "附表一（打印）", "-1",
         "", "0", "", "", "R1", "0", "0"},
        {"控制", "2", "0", "L", "100", "0", "", "-1"},
        {"XML", "3", "0", "L", "100", "0", "", "-1"}};
    int row = 69; // the sheet control range moves below the other ranges, with room for more
    for (const auto& cells : controls) {
        for (std::size_t col = 0; col < cells.size(); ++col)
            if (!cells[col].empty())
                ctl.SetText(static_cast<int>(col), row, cells[col]);
        ++row;
    }
    for (const TPart& part : parts) {
        // The sheet is added before its control row is put together, because the row holds the
        // index it receives. The sheets listed above take 0 to 3, so three parts get 4, 5 and 6,
        // the numbers seen later in F1_4.xml to F1_6.xml.
        sheet::TSheet& xml = book->AddSheet(part.Sheet);
        const std::vector<std::string> line = {
            part.Sheet, std::to_string(xml.Index()), "0", "L", "100", "0", "", "-1", "", "1",
            part.Name};
        for (std::size_t col = 0; col < line.size(); ++col)
            if (!line[col].empty())
                ctl.SetString(static_cast<int>(col), row, line[col]);
        ++row;
        // The part lies between the two marker rows. Its last line is spread over three cells, and
        // joined they read, for root nd, <nd><nsrmc>name</nsrmc></nd>.
        xml.SetString(0, 0, "XML_TEMPLATE");
        xml.SetString(0, 1,
                      std::string("<?xml version=\"1.0\" encoding=\"") + part.Encoding + "\"?>");
        xml.SetString(0, 2, std::string("<") + part.Root + "><nsrmc>");
        // A formula, so a change of B4 reaches the parts once the book is recalculated. Joining an
        // empty text keeps the result a text, where a bare reference to an empty cell would give
        // 0.
        xml.SetText(1, 2, "=主表!B4&\"\"");
        xml.SetString(2, 2, std::string("</nsrmc></") + part.Root + ">");
        xml.SetString(0, 3, "XML_TEMPLATE_END");
    }
    // The range has to cover the rows just written, or the parts would not be listed in it. With
    // three parts, rows 69 to 72 hold the sheets above and 73 to 75 the parts; row ends at 76,
    // hence row - 1. Columns 0 to 14 fit the longest row, that of 附表一, with its 15 cells.
    book->SetDefinedNameRange(book->FindDefinedName("CR_SHEET_CONTROL"), {0, 69, 14, row - 1});
    return book;
}

// Three parts: the balance sheet (GBK), the cash-flow statement (declared UTF-8) and the return
// itself (GBK).
std::string ThreePartTemplate() {
    auto book = TemplateWithParts({{"资产", "ZCFZB_%s_%s_%s_V10", "GBK", "zcfzb"},
                                   {"现金", "XJLLB_%s_%s_%s_V10", "UTF-8", "xjllb"},
                                   {"年报", "taxML_QYSDSND_%s_%s_%s", "GBK", "nd"}});
    // The summary filing's stop text and the account's filing mode.
    PutString(*book, "控制", "B21", "FORM.ZFJGDCTS");
    PutString(*book, "控制", "C21", "汇总纳税企业的总机构请到主管税务机关申报。");
    // Name in column B, value in column D. With 3 the export goes through; the test of the ending
    // cases changes it to 1, and the text in C21 is then what the later build shows.
    PutString(*book, "控制", "B8", "TAX.QYSDSND.QYSDSBS");
    PutString(*book, "控制", "D8", "3");
    // The formulas of the parts and of the sheet flag are computed before the book is turned into
    // bytes.
    book->Recalculate();
    return xls::SaveXls(*book);
}

// The folder as a tree of its folders and files, rendered for review.
void SaveListingScreen(const fs::path& Folder, const QString& Name) {
    QTreeWidget tree;
    tree.setHeaderLabel(qtui::QText(Folder.filename().string()));
    std::map<fs::path, QTreeWidgetItem*> items;
    std::vector<fs::path> entries{fs::recursive_directory_iterator(Folder),
                                  fs::recursive_directory_iterator()};
    // Sorting puts a folder ahead of what it contains, so the parent's item is already in the map
    // when a child looks for it. Entries directly under Folder find no parent, as Folder itself is
    // not in the map, and become top-level items.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        const auto parent = items.find(entry.parent_path());
        auto* item = parent == items.end() ? new QTreeWidgetItem(&tree)
                                           : new QTreeWidgetItem(parent->second);
        item->setText(0, qtui::QText(entry.filename().string()));
        items[entry] = item;
    }
    tree.expandAll();
    tree.resize(720, 360);
    testsupport::SaveScreen(tree, Name);
}

// AnnualReturn opens a fresh form of the three-part template with the folder dialog answered by
// out_ and the list of shown boxes emptied. A test then queues its answers, triggers the export,
// and compares Texts with the boxes and Listing with the files written.
class DeclarationFiles : public EitFormEditFixture {
protected:
    void SetUp() override {
        EitFormEditFixture::SetUp();
        out_ = root_ / "out";
        fs::create_directories(out_);
    }
    TEitFormEditForm& AnnualReturn() {
        TEitFormEditForm& editor = Editor(NewForm(
            1, rtl::EncodeDate(2023, 1, 1), rtl::EncodeDate(2023, 12, 31), ThreePartTemplate()));
        // Takes the place of the folder dialog: filling in the path and returning true is a
        // confirmed choice, returning false a cancelled one. A test that wants the latter replaces
        // this function after AnnualReturn has returned.
        editor.EditForm->FileDialogs.Folder = [this](std::string& Folder) {
            Folder = out_.string();
            return true;
        };
        // The sample's findings would ask whether to export all the same.
        editor.EditForm->Frame->ClearValidations();
        // Drops what opening the form may have shown, so a test sees just the boxes of its own
        // actions.
        boxes.Shown.clear();
        return editor;
    }
    // Puts a file beside the account's forms, byte for byte. The caller encodes it, which allows a
    // file whose declaration and actual bytes disagree.
    void Companion(const std::string& Name, const std::string& Bytes) {
        rtl::WriteFileAtomically(VexaFormDataDir(account_) + Name, Bytes);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes.Shown)
            texts.push_back(box.Text);
        return texts;
    }
    // Every file under the folder, relative to it, sorted.
    static std::vector<std::string> Listing(const fs::path& Folder) {
        std::vector<std::string> files;
        // With an error code, a folder that does not exist gives an empty list instead of an
        // exception; the tests that expect nothing written compare with such a list.
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(Folder, error))
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), Folder).string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // xmllint's verdict on the file in its declared encoding ("" when well-formed).
    static std::string Lint(const fs::path& File) {
        int status = -1;
        // The complaints come on the error stream, hence the redirection. A failure without output
        // is returned as the word failed, since an empty text would count as well-formed.
        const std::string out =
            test::RunCommand("xmllint --noout '" + File.string() + "' 2>&1", &status);
        return status == 0 ? "" : out.empty() ? "failed" : out;
    }

    fs::path out_;
};

TEST_F(DeclarationFiles, EverySaveLeavesOneCopyOfEachPartInItsDeclaredEncoding) {
    TEitFormEditForm& editor = AnnualReturn();
    editor.EditForm->Frame->SetIsModified(true);
    ASSERT_TRUE(editor.EditForm->SaveWorkbook(true));
    const fs::path folder = editor.PartCopyFolder();
    // The first form of a test is stored as F1.vfd, and the folder and the copies take that stem.
    // Paths are compared element by element, so the trailing slash is part of the expectation.
    EXPECT_EQ(folder, fs::path(VexaFormDataDir(account_)) / "F1/");
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"F1_4.xml", "F1_5.xml", "F1_6.xml"}));
    // The name is searched for as GBK bytes, since the file is read raw; the same name in UTF-8
    // would not match.
    const std::string gbk = rtl::ReadFileBytes((folder / "F1_4.xml").string());
    EXPECT_NE(gbk.find(rtl::Utf8ToGbk(std::string("<nsrmc>") + FullName)), std::string::npos);
    EXPECT_EQ(gbk.find("xjllb"), std::string::npos) << "each file holds its own part only";
    // Searching for the UTF-8 bytes fails both for a name left in GBK and for one converted twice.
    const std::string utf8 = rtl::ReadFileBytes((folder / "F1_5.xml").string());
    EXPECT_NE(utf8.find(std::string("<xjllb><nsrmc>") + FullName), std::string::npos)
        << "the UTF-8 part is written as UTF-8, once";
    for (const char* file : {"F1_4.xml", "F1_5.xml", "F1_6.xml"})
        EXPECT_EQ(Lint(folder / file), "") << file;
    EXPECT_TRUE(boxes.Shown.empty()) << "the silent copy shows nothing";
}

TEST_F(DeclarationFiles, TheExportWritesThePeriodFolderWithCompanionsAndTheBackup) {
    TEitFormEditForm& editor = AnnualReturn();
    fs::create_directories(root_ / "bin");
    // The note lies in bin before the export and is expected in the backup folder afterwards, next
    // to the archive.
    std::ofstream(root_ / "bin" / "表单备份文件(勿删)说明.txt") << "请勿删除本文件夹。";
    const std::string declaredUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tz>台帐</tz>";
    const std::string declaredGbk = "<?xml version=\"1.0\" encoding=\"GBK\"?><lrb>利润</lrb>";
    // Declaration and bytes agree here, so the export has to leave this file as it is; it is
    // compared byte for byte below.
    Companion(std::string("LRB") + Period + "_V10.xml", rtl::Utf8ToGbk(declaredGbk));
    // Only contains an accounting name: it keeps the label of the file before it.
    Companion(std::string("MZCFZB") + Period + "_V10.xml", "<m/>");
    // Declared UTF-8 but stored in GBK: converted once.
    Companion(std::string("taxML_TZ") + Period + "_V10.xml", rtl::Utf8ToGbk(declaredUtf8));
    Companion(std::string("other") + Period + ".xml", "<o/>");            // no rule takes it
    Companion("LRB_20220101_20221231_330106799812345_V10.xml", "<old/>"); // another period
    // Answers are used up in the order the questions come: first the companions, then the Excel
    // file.
    boxes.Answer(IDYES); // take the companions along
    boxes.Answer(IDNO);  // no Excel file
    editor.EditForm->actExportAsXML->trigger();

    const fs::path root = out_ / "所得税申报报盘文件";
    const fs::path period = root / (std::string(FullName) + "_2023-01-01-2023-12-31");
    ASSERT_EQ(Texts(),
              (std::vector<std::string>{
                  "您已填写“会计报表、台帐’，是否需要一起导出？", "是否同时生成Excel报盘文件?",
                  "已成功导出申报报盘文件到文件夹：\r\n" + period.string() + "/"}));
    const std::string n = std::string(Period) + "_V10.xml";
    // Three parts of the return and three companions; other and the 2022 file stay behind. The
    // MZCFZB file lies with LRB under 利润表, not under 资产负债表. Listing sorts by bytes, which gives
    // the folders this order.
    EXPECT_EQ(Listing(period),
              (std::vector<std::string>{"企业所得税年度纳税申报表（A类）/taxML_QYSDSND" +
                                            std::string(Period) + ".xml",
                                        "利润表/LRB" + n, "利润表/MZCFZB" + n, "台帐/taxML_TZ" + n,
                                        "现金流量表/XJLLB" + n, "资产负债表/ZCFZB" + n}));
    // Stored as GBK, declared as UTF-8: the copy is in the declared encoding.
    EXPECT_EQ(rtl::ReadFileBytes((period / "台帐" / ("taxML_TZ" + n)).string()), declaredUtf8);
    EXPECT_EQ(rtl::ReadFileBytes((period / "利润表" / ("LRB" + n)).string()),
              rtl::Utf8ToGbk(declaredGbk))
        << "byte for byte";
    for (const std::string& file : Listing(period))
        EXPECT_EQ(Lint(period / file), "") << file;
    // The GBK part reads back as GBK with the account's name.
    int status = -1;
    // An outside tool reads the file, so an error shared by the program's own encoder and decoder
    // would still show. It ends with a non-zero status on bytes that are not valid GBK.
    const std::string text = test::RunCommand(
        "iconv -f GBK -t UTF-8 '" + (period / "资产负债表" / ("ZCFZB" + n)).string() + "'",
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(text.find(FullName), std::string::npos);

    const fs::path backup = root / "表单备份文件(勿删)";
    const std::string archive = std::string(FullName) + "(" + TaxPayer +
                                ")-企业所得税年度纳税申报表（A类）(2023-01-01-2023-12-31).zip";
    EXPECT_EQ(Listing(backup), (std::vector<std::string>{archive, "表单备份文件(勿删)说明.txt"}));
    // Listing the archive proves that a common tool can open it; the status is that of this
    // command, as the variable is reused.
    const std::string listing =
        test::RunCommand("unzip -l '" + (backup / archive).string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("formdata.xml"), std::string::npos) << listing;
    // The two files beyond the period folder are the archive and the note. An Excel copy would lie
    // directly under the root and make it three.
    EXPECT_EQ(Listing(root).size(), Listing(period).size() + 2) << "no Excel copy after No";
    SaveListingScreen(root, "TEitFormEditForm_exportfolder");
}

// Yes to the Excel copy of a form type without the Excel template: the user is told that no
// copy was made, and the declaration files are written all the same.
TEST_F(DeclarationFiles, AnExcelCopyThatCannotBeMadeIsReported) {
    TEitFormEditForm& editor = AnnualReturn();
    // Without companions in the data folder the first question is the Excel one, so a single
    // answer is enough.
    boxes.Answer(IDYES);
    editor.EditForm->actExportAsXML->trigger();
    const fs::path root = out_ / "所得税申报报盘文件";
    // The copy would lie beside the period folder, not in it. The full path is needed because the
    // message quotes it.
    const std::string excel =
        (root /
         (std::string(FullName) + "-企业所得税年度纳税申报表（A类）(2023-01-01-2023-12-31).xls"))
            .string();
    const fs::path period = root / (std::string(FullName) + "_2023-01-01-2023-12-31");
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "是否同时生成Excel报盘文件?",
                           "未能生成Excel报盘文件：" + excel + "\r\n申报报盘文件照常导出。",
                           "已成功导出申报报盘文件到文件夹：\r\n" + period.string() + "/"}));
    EXPECT_FALSE(fs::exists(excel));
    EXPECT_FALSE(Listing(period).empty());
}

TEST_F(DeclarationFiles, TheEarlierBuildsCommandWritesThePeriodFolderAlone) {
    // Chosen before the editor is opened, so that opening, saving and exporting all run as the
    // earlier build, and kept until the end of the test.
    TUsingEdition earlier(EarlierEdition);
    TEitFormEditForm& editor = AnnualReturn();
    // The values written are the form's, as edited.
    editor.EditForm->Frame->Template->SetCellText(0, "B4", "岚州红枫贸易有限公司");
    editor.EditForm->Frame->Template->Book().Recalculate();
    editor.EditForm->Frame->SetIsModified(true);
    ASSERT_TRUE(editor.EditForm->SaveWorkbook(true));
    // Findings left after the save would bring a question of their own and take the one answer
    // queued below.
    editor.EditForm->Frame->ClearValidations();
    EXPECT_FALSE(fs::exists(editor.PartCopyFolder())) << "a save writes no copies";
    const std::string tz = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tz>台帐</tz>";
    const std::string gl = "<?xml version=\"1.0\" encoding=\"GBK\"?><gl>关联</gl>";
    // The earlier pattern puts the taxpayer number before the dates:
    // TaxMLJz_330106799812345_01_20230101_20231231, followed by the kind of file.
    const std::string early = std::string("TaxMLJz_") + TaxPayer + "_01_20230101_20231231";
    Companion(early + "_BDA0610068.xml", rtl::Utf8ToGbk(gl));
    Companion(early + "_taxML_TZ.xml", rtl::Utf8ToGbk(tz)); // declared UTF-8, stored in GBK
    Companion(std::string("taxML_TZ") + Period + "_V10.xml", "<later/>"); // the later name
    boxes.Answer(IDYES); // take the companions along
    // One answer suffices, since this build does not ask about an Excel file.
    editor.EditForm->actExportAsXML->trigger();

    // The period folder lies directly in the chosen folder, without the export root of the later
    // build. It bears the account's name, although B4 now holds another.
    const fs::path period = out_ / (std::string(FullName) + "_2023-01-01-2023-12-31");
    ASSERT_EQ(Texts(), (std::vector<std::string>{"您已填写“关联表、台帐’，是否需要一起导出？",
                                                 "已成功导出申报报盘文件到文件夹：\r\n" +
                                                     period.string() + "/"}));
    const std::string n = std::string(Period) + "_V10.xml";
    // The whole chosen folder is listed, not just the period folder, so anything written beside it
    // would show. The companion with the later name is left out.
    EXPECT_EQ(Listing(out_),
              (std::vector<std::string>{
                  period.filename().string() + "/企业所得税年度纳税申报表（A类）/taxML_QYSDSND" +
                      Period + ".xml",
                  period.filename().string() + "/关联业务往来报告表/" + early + "_BDA0610068.xml",
                  period.filename().string() + "/台帐/" + early + "_taxML_TZ.xml",
                  period.filename().string() + "/现金流量表/XJLLB" + n,
                  period.filename().string() + "/资产负债表/ZCFZB" + n}))
        << "no export root, backup or Excel copy";
    for (const std::string& file : Listing(period))
        EXPECT_EQ(Lint(period / file), "") << file;
    EXPECT_EQ(rtl::ReadFileBytes((period / "台帐" / (early + "_taxML_TZ.xml")).string()), tz);
    EXPECT_EQ(
        rtl::ReadFileBytes((period / "关联业务往来报告表" / (early + "_BDA0610068.xml")).string()),
        rtl::Utf8ToGbk(gl));
    const std::string gbk = rtl::ReadFileBytes((period / "资产负债表" / ("ZCFZB" + n)).string());
    // The closing tag is part of the search, so a name cut short or followed by other text would
    // not pass.
    EXPECT_NE(gbk.find(rtl::Utf8ToGbk("<nsrmc>岚州红枫贸易有限公司</nsrmc>")), std::string::npos)
        << "GBK bytes under the GBK declaration";
    const std::string utf8 = rtl::ReadFileBytes((period / "现金流量表" / ("XJLLB" + n)).string());
    EXPECT_NE(utf8.find("<nsrmc>岚州红枫贸易有限公司</nsrmc>"), std::string::npos);
    SaveListingScreen(out_, "TEitFormEditForm_exportfolder_earlier");
}

TEST_F(DeclarationFiles, CasesThatEndTheExportWriteNothing) {
    // Per build (later, earlier): the answers given and the last box shown; null where that
    // build exports all the same, "" where it ends without a word.
    struct TCase {
        const char* What;
        std::function<void(TEitFormEditForm&)> Prepare;
        // Index 0 is the later build and 1 the earlier, in step with EditionBuilds. An answer list
        // has to match the questions that build asks, in their order.
        std::vector<int> Answers[2];
        const char* LastText[2];
    };
    const std::vector<TCase> cases = {
        {"the summary filing's head office",
         [](TEitFormEditForm& e) {
             e.EditForm->Frame->Template->UpdateProValueByName("TAX.QYSDSND.QYSDSBS", "1", false);
         },
         {{}, {}},
         {"汇总纳税企业的总机构请到主管税务机关申报。", nullptr}},
        {"Cancel to the Excel question",
         [](TEitFormEditForm&) {},
         {{IDCANCEL}, {}},
         {"是否同时生成Excel报盘文件?", nullptr}},
        {"a cancelled folder dialog",
         [](TEitFormEditForm& e) {
             e.EditForm->FileDialogs.Folder = [](std::string&) { return false; };
         },
         {{IDYES}, {}},
         {"是否同时生成Excel报盘文件?", ""}},
        {"No to saving the modified form",
         [](TEitFormEditForm& e) { e.EditForm->Frame->SetIsModified(true); },
         {{IDNO}, {IDNO}},
         {"报表已修改，必须先保存才能继续，是否保存？",
          "报表已修改，必须先保存才能继续，是否保存？"}},
        {"No to the companions and a cancelled folder dialog",
         [this](TEitFormEditForm& e) {
             // Both namings are stored, so that each build finds a companion of its own. The files
             // stay in the account's folder after this case; a case added behind it would get the
             // companions' question too.
             Companion(std::string("taxML_TZ") + Period + "_V10.xml", "<a/>");
             Companion(std::string("TaxMLJz_") + TaxPayer + "_1_20230101_20231231_taxML_TZ.xml",
                       "<a/>");
             e.EditForm->FileDialogs.Folder = [](std::string&) { return false; };
         },
         {{IDNO, IDYES}, {IDNO}},
         {"是否同时生成Excel报盘文件?", "您已填写“台帐’，是否需要一起导出？"}},
    };
    for (const TCase& c : cases)
        for (std::size_t build = 0; build < 2; ++build) {
            if (c.LastText[build] == nullptr)
                continue;
            TUsingEdition using_(*EditionBuilds[build]);
            SCOPED_TRACE(std::string(EditionBuilds[build]->Package) + ": " + c.What);
            TEitFormEditForm& editor = AnnualReturn();
            // Comes after AnnualReturn, which would otherwise put its own folder dialog back and
            // lose the cancelled one.
            c.Prepare(editor);
            for (int answer : c.Answers[build])
                boxes.Answer(answer);
            editor.EditForm->actExportAsXML->trigger();
            // A run without a box counts as an empty text, which is how the earlier build ends
            // after a cancelled folder dialog.
            EXPECT_EQ(boxes.Shown.empty() ? "" : boxes.Shown.back().Text, c.LastText[build]);
            // The cases share one output folder, so a file written by one of them would make the
            // following ones fail as well.
            EXPECT_TRUE(Listing(out_).empty());
        }
}

TEST_F(DeclarationFiles, AFormWithoutDeclarationPartsIsRefusedWithEachBuildsWarning) {
    // Without parts the control range ends with the row of the sheet XML, so it lists no
    // declaration part.
    auto book = TemplateWithParts({});
    PutString(*book, "控制", "B23", "FORM.CANHASNOEXPORTFILE");
    PutString(*book, "控制", "C23", "1");
    book->Recalculate();
    const std::string workbook = xls::SaveXls(*book);
    const char* expected[] = {"该报表没有申报报盘文件, 不需要导出！",
                              "该报表不支持导出申报报盘文件！"};
    for (std::size_t build = 0; build < 2; ++build) {
        TUsingEdition using_(*EditionBuilds[build]);
        SCOPED_TRACE(EditionBuilds[build]->Package);
        // Each build gets a new form and a new editor, opened while that build is the chosen one.
        TEitFormEditForm& editor = Editor(
            NewForm(1, rtl::EncodeDate(2023, 1, 1), rtl::EncodeDate(2023, 12, 31), workbook));
        editor.EditForm->Frame->ClearValidations();
        editor.EditForm->FileDialogs.Folder = [this](std::string& Folder) {
            Folder = out_.string();
            return true;
        };
        boxes.Shown.clear();
        editor.EditForm->actExportAsXML->trigger();
        // Fatal, because the next line takes the first text and must not do so on an empty list.
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0], expected[build]);
        EXPECT_TRUE(Listing(out_).empty());
    }
}

TEST_F(DeclarationFiles, ABClassReturnWarnsOnExportAndWritesNothing) {
    const int fjmb = AddFormType("TAX_QYSDSND_FJMB", "非居民企业所得税年度纳税申报表（B类）", "3");
    TEitFormEditForm& editor =
        Editor(NewForm(fjmb, rtl::EncodeDate(2023, 1, 1), rtl::EncodeDate(2023, 12, 31)));
    editor.EditForm->FileDialogs.Folder = [this](std::string& Folder) {
        Folder = out_.string();
        return true;
    };
    boxes.Shown.clear();
    // Called on the editor itself, not through the action as in the other tests. The folder dialog
    // would confirm out_, so the empty folder is not owed to a cancelled choice.
    editor.doExportAsXML(false);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("暂不支持导出B类申报表文件"), std::string::npos);
    EXPECT_TRUE(Listing(out_).empty());
}

} // namespace
