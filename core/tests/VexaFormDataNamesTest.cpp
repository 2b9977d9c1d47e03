// Form-type capability flags, form directories, and the names of form-data and export files.
#include "core/domain/unitVexaFormData.h"
#include "core/globals/unitConsts.h"
#include "platform/rtl/DateTime.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

using namespace vexa;
namespace fs = std::filesystem;

namespace {

// Feeds fixed dates, codes and patterns to the naming functions and compares whole names, so that
// padding, order and separators are all pinned. The current time is passed in as an argument,
// which makes the results repeatable. Form types are checked through Flags, which turns the
// capability getters into one comparable string. The directory test works on the shared
// VexaGlobals and restores the account it changes, and the collision test uses a real directory
// because existing files affect the choice of name.
rtl::TDateTime Day(int year, int month, int day) {
    return rtl::EncodeDate(year, month, day);
}

// Date and time of day are parts of one number, so they are simply added; the milliseconds are 0.
rtl::TDateTime At(int year, int month, int day, int hour, int minute, int second) {
    return rtl::EncodeDate(year, month, day) + rtl::EncodeTime(hour, minute, second, 0);
}

// Every flag of the form type, position 1 first.
std::string Flags(const TVexaFormType& type) {
    // The order here is the contract: the getter in place i must answer for position i + 1 of
    // FtConfig. A getter that reads another position puts its digit in the wrong column.
    const bool flags[] = {
        type.SupportExportAsXml(),   type.SupportXmlEncrypt(),     type.SupportExportAsExcel(),
        type.SupportOnlineSubmit(),  type.SupportPreSubmitCheck(), type.SupportPostSubmitAction(),
        type.SupportImportXml(),     type.AutoExportXmlWhenSave(), type.SupportImportBeforeData(),
        type.SupportImportExtData(), type.SupportMutilData()};
    std::string text;
    for (bool flag : flags)
        text += flag ? '1' : '0';
    return text;
}

} // namespace

TEST(FormType, CapabilityFlagsReadOnePositionEach) {
    struct Case {
        const char* ftConfig;
        const char* flags;
    };
    // Positions past the end of the text are off, and characters past the eleventh are ignored.
    // Within the text anything but "0" is on: "0a0 " gives 0101, its trailing space counting as
    // set.
    for (const Case c : {Case{"", "00000000000"}, Case{"1101", "11010000000"},
                         Case{"00000000001", "00000000001"}, Case{"x", "10000000000"},
                         Case{"1111111111111", "11111111111"}, Case{"0a0 ", "01010000000"}}) {
        TVexaFormType type;
        type.FtConfig = c.ftConfig;
        EXPECT_EQ(Flags(type), c.flags) << '"' << c.ftConfig << '"';
    }
    TVexaFormType type;
    type.FtConfig = "11111111111";
    // Positions count from 1, so 0, negative numbers and 12 are outside this text of 11 characters
    // and answer false.
    EXPECT_FALSE(type.GetFtConfig(0));
    EXPECT_FALSE(type.GetFtConfig(-1));
    EXPECT_FALSE(type.GetFtConfig(12));
    EXPECT_TRUE(type.GetFtConfig(11));
}

TEST(FormDirectories, TemplateAndAccountDirectoriesHangBelowTheRoot) {
    const std::string root = VexaGlobals->RootPath;
    EXPECT_EQ(VexaTemplateDir(), root + "template/");
    // The result ends in a slash, so a file name can be appended directly. Account 0 is a valid
    // account; a negative one gives an empty string, not a path.
    EXPECT_EQ(VexaFormDataDir(7), root + "data/7/");
    EXPECT_EQ(VexaFormDataDir(0), root + "data/0/");
    EXPECT_EQ(VexaFormDataDir(-1), "");

    // Later tests share this global, so the account is put back at the end. The checks between are
    // non-fatal, so the restore is reached even when one fails.
    const int saved = VexaGlobals->CurrentAccountID;
    VexaGlobals->CurrentAccountID = -1;
    EXPECT_EQ(VexaFormDataDir(), "");
    VexaGlobals->CurrentAccountID = 7;
    EXPECT_EQ(VexaFormDataDir(), root + "data/7/");
    VexaGlobals->CurrentAccountID = saved;
}

TEST(FormDataFileName, CodePeriodAndTimeMakeTheName) {
    struct Case {
        const char* code;
        rtl::TDateTime begin, end, now;
        const char* name;
    };
    // The dates in the name are those of the period; only the time of day comes from now. Each
    // part is padded with zeros: 9:05:01 becomes 090501 and midnight 000000.
    const Case cases[] = {
        {"TAX_QYSDSJD_2018", Day(2019, 1, 1), Day(2019, 3, 31), At(2019, 4, 2, 10, 20, 30),
         "TAX_QYSDSJD_2018_20190101_20190331_102030.vfd"},
        {"11", Day(2019, 1, 1), Day(2019, 12, 31), At(2020, 1, 5, 9, 5, 1),
         "11_20190101_20191231_090501.vfd"},
        {"TAX_QYSDSND_2014_JMA", Day(2018, 1, 1), Day(2018, 12, 31), At(2019, 5, 31, 0, 0, 0),
         "TAX_QYSDSND_2014_JMA_20180101_20181231_000000.vfd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VexaFormDataFileName(c.code, c.begin, c.end, "", c.now), c.name);
}

TEST(FormDataFileName, FormsCreatedWithinOneSecondGetDifferentNames) {
    const fs::path dir = fs::temp_directory_path() / ("vexa-names-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string dirText = dir.string() + "/";
    // Two seconds before midnight, so that moving on to later seconds has to wrap around to
    // 000000.
    const rtl::TDateTime now = At(2019, 4, 2, 23, 59, 58);
    // A file of the next second already exists: it must never be handed out and overwritten.
    std::ofstream(dir / "Q_20190101_20190331_235959.vfd") << "existing";

    std::set<std::string> names;
    // The same time is passed three times. The first name gets 235958; 235959 exists on disk and
    // is skipped; then come 000000 and 000001. The test creates no file for a returned name, so
    // the function itself has to keep them apart. In the set a repeated name would leave fewer
    // than three.
    for (int i = 0; i < 3; ++i)
        names.insert(VexaFormDataFileName("Q", Day(2019, 1, 1), Day(2019, 3, 31), dirText, now));
    EXPECT_EQ(names, (std::set<std::string>{"Q_20190101_20190331_235958.vfd",
                                            "Q_20190101_20190331_000000.vfd",
                                            "Q_20190101_20190331_000001.vfd"}));
    std::ifstream existing(dir / "Q_20190101_20190331_235959.vfd");
    std::string content;
    existing >> content;
    EXPECT_EQ(content, "existing");
    fs::remove_all(dir);
}

TEST(ExportedFileName, PatternTakesTheDatesAndTheText) {
    struct Case {
        const char* pattern;
        const char* text;
        const char* ext;
        const char* name;
    };
    // The arguments are the begin date, the end date and the text, numbered from 0, so "%2:s_%0:s"
    // puts the text before the begin date. A pattern may use fewer of them, or none. Path
    // separators and colons become underscores one for one. A refused pattern gives an empty name
    // without even the extension.
    const Case cases[] = {
        {"taxML_TZ_%s_%s_%s_V10", "T1", ".xml", "taxML_TZ_20190101_20191231_T1_V10.xml"},
        {"taxML_QYSDS2008ND", "T1", ".dat", "taxML_QYSDS2008ND.dat"},
        {"ZCFZB_%s_%s_%s_V10", "91110000X", ".xml", "ZCFZB_20190101_20191231_91110000X_V10.xml"},
        {"%2:s_%0:s", "T1", "", "T1_20190101"},
        {"100%%_%s", "T1", ".x", "100%_20190101.x"},
        // The taxpayer number cannot lead the file into another directory.
        {"N_%s_%s_%s", "../../etc/x", ".xml", "N_20190101_20191231_.._.._etc_x.xml"},
        {"N_%s_%s_%s", "a\\b", ".xml", "N_20190101_20191231_a_b.xml"},
        // nor carry a ":" from the text or the pattern
        {"N_%s_%s_%s", "91:X", ".xml", "N_20190101_20191231_91_X.xml"},
        {"T:%2:s", "T1", ".xml", "T_T1.xml"},
        // Only text conversions, and no more than three.
        {"N_%d", "T1", ".xml", ""},
        {"N_%s_%s_%x", "T1", ".xml", ""},
        {"N_%s_%n", "T1", ".xml", ""},
        {"N_%s_%s_%s_%s", "T1", ".xml", ""},
        {"N_%*s", "T1", ".xml", ""},
        {"N_%", "T1", ".xml", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            VexaExportedFileName(c.pattern, c.text, Day(2019, 1, 1), Day(2019, 12, 31), c.ext),
            c.name)
            << c.pattern;
}
