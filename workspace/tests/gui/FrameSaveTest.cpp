// Saving in the edit frame: the encrypted data file, the two XML copies of form types that
// later forms carry over, the automatic export files, a failed save that keeps the previous
// file, and the form-data packages of export and submission, opened by the core codec and by
// unzip.
#include "EditorFixture.h"

#include "core/utils/unitSystem_Codec.h"
#include "platform/rtl/Encoding.h"
#include "testsupport/TestFiles.h"

using namespace vexa;
using namespace vexa::editortest;

namespace {

std::string Shell(const std::string& command, int* status = nullptr) {
    return test::RunCommand(command + " 2>&1", status);
}

class FrameSave : public EditorFixture {
protected:
    std::string DataFile(const std::string& name) const { return (DataDir() / name).string(); }
};

TEST_F(FrameSave, SavingWritesTheDataFileAndBothXmlCopies) {
    SetFlags("SAMPLE_A", "10000000100"); // takes earlier data: keeps the copies
    TVexaEditFrame& frame = Open(NewQuarterForm(
        [](sheet::TWorkbook& book) { AddFormProperty(book, "FORM.PARTXMLCTRL", "0"); }));
    int saved = 0;
    frame.OnExtFormSaveData = [&] { ++saved; };
    Type("E7", "1500");
    ASSERT_TRUE(frame.IsModified());
    ASSERT_TRUE(frame.FormSave());
    EXPECT_FALSE(frame.IsModified());
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(frame.Template->GetFPValue("FORM.PARTXMLCTRL"), "0");
    for (const char* copy : {"predata_SAMPLE_A_1.xml", "SAMPLE_A_1.xml"}) {
        const std::string xml = rtl::GbkToUtf8(rtl::ReadFileBytes(DataFile(copy)));
        EXPECT_NE(xml.find("<yysr>1500</yysr>"), std::string::npos) << copy << "\n" << xml;
    }
    TTemplateBook reopened;
    TVexaTemplate form(reopened, DataFile("SAMPLE_A_1.vfd"), nullptr);
    EXPECT_EQ(reopened.Book().GetSheet(0).DisplayText(4, 6), "1,500.00")
        << "shown in its number format";
}

TEST_F(FrameSave, AFailedSaveRaisesAndKeepsThePreviousFileAndTheChanges) {
    TVexaEditFrame& frame = Open(NewQuarterForm());
    const std::string before = rtl::ReadFileBytes(DataFile("SAMPLE_A_1.vfd"));
    int saved = 0;
    frame.OnExtFormSaveData = [&] { ++saved; };
    Type("E7", "10");
    Page(0).SetString(1, 30, std::string(70000, 'x')); // more than a cell of the file holds
    try {
        frame.FormSave();
        ADD_FAILURE() << "the save must raise";
    } catch (const ESpreadSheetError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Save workbook failed(path=" + DataFile("SAMPLE_A_1.vfd") + ").");
    }
    EXPECT_TRUE(frame.IsModified());
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(rtl::ReadFileBytes(DataFile("SAMPLE_A_1.vfd")) == before);
}

TEST_F(FrameSave, TheAutomaticExportWritesItsFilesAndLogsWhatItCannot) {
    SetFlags("SAMPLE_A", "10000001000"); // exports XML on every save
    // Without export-flagged sheets: one file named by FORM.ExportFileNamePattern.
    TVexaEditFrame& frame = Open(NewQuarterForm());
    ASSERT_TRUE(frame.FormSave());
    const std::string xml = rtl::GbkToUtf8(rtl::ReadFileBytes(DataFile("A_20240401_20240630.xml")));
    EXPECT_NE(xml.find("<nsrmc>北京华信会计服务有限公司</nsrmc>"), std::string::npos) << xml;
    // A main sheet flagged for export holds no XML of its own: the save stands, the failed
    // export file is logged.
    TVexaEditFrame& flagged = Open(NewQuarterForm(
        [](sheet::TWorkbook& book) { book.FindSheet("控制")->SetString(9, 24, "1"); },
        "SAMPLE_A_2.vfd"));
    Type("E7", "1");
    ASSERT_TRUE(flagged.FormSave());
    EXPECT_FALSE(flagged.IsModified());
    EXPECT_FALSE(std::filesystem::exists(DataFile("A_main.xml.xml")));
    EXPECT_FALSE(ErrorLogLines("自动导出报表XML错误(A_main.xml)").empty());
}

TEST_F(FrameSave, ExportPackagesOpenWithTheCodecAndUnzip) {
    TVexaEditFrame& frame = Open(NewQuarterForm([](sheet::TWorkbook& book) {
        AddFormProperty(book, "FORM.DATA.SETTING", "1*0*1*0*2*0"); // export: plain zip
    }));
    Type("E7", "88");
    // Export: a plain zip of the workbook's encrypted file and the XML.
    const std::string path = DataFile("export.dat");
    ASSERT_TRUE(frame.FormExport(path, true, nullptr));
    int status = 0;
    const std::string listing = Shell("unzip -l '" + path + "'", &status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("SAMPLE_A_1.vfd"), std::string::npos) << listing;
    EXPECT_NE(listing.find("SAMPLE_A_1.xml"), std::string::npos) << listing;
    const std::string xml = Shell("unzip -p '" + path + "' SAMPLE_A_1.xml");
    EXPECT_NE(rtl::GbkToUtf8(xml).find("<yysr>88</yysr>"), std::string::npos) << xml;

    // Submission: DES over the zip; the workbook inside is the encrypted form file.
    const TVFDGenerator codec("SAMPLE_A_1.vfd", FormDataPassphrase());
    const std::string zip = codec.Decrypt(frame.VFDStream(true, true, -1));
    TVFDPKZipCompressor unzipper;
    const std::string workbook = codec.Decrypt(unzipper.Decompress(zip, "SAMPLE_A_1.vfd", ""));
    EXPECT_EQ(xls::LoadXls(workbook)->GetSheet(0).RawText(4, 6), "88");
    EXPECT_EQ(unzipper.Decompress(zip, "SAMPLE_A_1.xml", ""), frame.GetXMLStream(-1));
}

TEST_F(FrameSave, ExportFilesGoIntoTheFolderByTheirBareNames) {
    SetFlags("SAMPLE_A", "11000000000"); // exported XML is encrypted
    TVexaEditFrame& frame = Open(NewQuarterForm());
    TStringList files;
    files.AddObject("main.dat", std::make_shared<TVTIndexObject>(3));
    ASSERT_TRUE(frame.FormExport(DataDir().string(), false, &files));
    // Without a workbook the plain package of the default export setting is the XML itself.
    EXPECT_EQ(DESEncryptStream(rtl::ReadFileBytes(DataFile("main.dat")), false),
              frame.GetXMLStream(3));
    files.AddObject("../escape.dat", std::make_shared<TVTIndexObject>(3));
    EXPECT_THROW(frame.FormExport(DataDir().string(), false, &files), TVexaException);
    EXPECT_FALSE(std::filesystem::exists(root_ / "data" / "escape.dat"));
    EXPECT_FALSE(frame.FormExport((root_ / "missing" / "x.dat").string(), false, nullptr))
        << "a file that could not be written is no success";
    std::filesystem::create_directories(DataDir() / "taken.dat");
    EXPECT_FALSE(frame.FormExport(DataFile("taken.dat"), false, nullptr))
        << "something already at the target is no success either";
}

} // namespace
