// Default names of exported declaration files: the keyed names for month, quarter, year and
// other periods, the date patterns, and the check every export name passes.
#include "workspace/unitVexaExportNames.h"

#include <gtest/gtest.h>

using namespace vexa;

namespace {

// The tests feed sample name parts through three functions. DefExportFileName fills a keyed
// pattern with the full name, a text for the period and a number; ResolveExportName takes keyed
// patterns too, but fills one without a key with begin date, end date and taxpayer number.
// CheckedExportFileName then turns a result into a usable file name. A pattern that cannot be
// filled gives an empty string, without even the extension.
TExportNameParts Parts(rtl::TDateTime begin, rtl::TDateTime end,
                       const std::string& fullName = "北京华信会计服务有限公司") {
    TExportNameParts parts;
    parts.FullName = fullName;
    parts.TaxPayerID = "91110105MA01ABCD2X";
    parts.Caption = "季报";
    parts.Begin = begin;
    parts.End = end;
    return parts;
}

TEST(ExportNames, KeyedNamesByPeriod) {
    using rtl::EncodeDate;
    struct Case {
        rtl::TDateTime begin, end;
        const char* pattern;
        const char* expected;
    };
    // Format positions count from zero, so %1:s is the period and %2:s the number; the bars make
    // an empty number visible. A period counts as whole months only from a first day to a last
    // day: April 1 to June 30 is 第2季度 with 02, while April 2 to June 29 falls back to both dates.
    // Text after a second comma is dropped.
    const Case cases[] = {
        {EncodeDate(2019, 3, 1), EncodeDate(2019, 3, 31), "NSRMC_SSSQ_XH,%s_%s_%s",
         "北京华信会计服务有限公司_2019年03月_03.xml"},
        {EncodeDate(2019, 4, 1), EncodeDate(2019, 6, 30), "NSRMC_SSSQ_XH,%s_%s_%s",
         "北京华信会计服务有限公司_2019年第2季度_02.xml"},
        {EncodeDate(2019, 1, 1), EncodeDate(2019, 12, 31), "NSRMC_SSSQ_XH,%s_%s_%s",
         "北京华信会计服务有限公司_2019年年度_01.xml"},
        {EncodeDate(2019, 2, 1), EncodeDate(2019, 5, 31), "NSRMC_SSSQ_XH,%1:s|%2:s|",
         "2019年||.xml"}, // another span: the year alone, no number
        {EncodeDate(2019, 4, 2), EncodeDate(2019, 6, 29), "NSRMC_SSSQ_XH,%1:s|%2:s|",
         "20190402_20190629||.xml"}, // not a month end
        {EncodeDate(2019, 12, 1), EncodeDate(2020, 1, 31), "NSRMC_SSSQ_XH,%1:s",
         "20191201_20200131.xml"}, // across years
        {EncodeDate(2019, 3, 1), EncodeDate(2019, 3, 31), "NSRMC_SSSQ_XH,%s_%d", ""}, // bad
        {EncodeDate(2019, 3, 1), EncodeDate(2019, 3, 31), "OTHER,%s", ""},
        {EncodeDate(2019, 3, 1), EncodeDate(2019, 3, 31), "NSRMC_SSSQ_XH", ""},
        {EncodeDate(2019, 3, 1), EncodeDate(2019, 3, 31), "NSRMC_SSSQ_XH,%1:s,ignored",
         "2019年03月.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefExportFileName(c.pattern, ".xml", Parts(c.begin, c.end)), c.expected)
            << c.pattern;
}

TEST(ExportNames, DatePatternsAndTheirKind) {
    const TExportNameParts parts = Parts(rtl::EncodeDate(2024, 4, 1), rtl::EncodeDate(2024, 6, 30));
    EXPECT_EQ(ResolveExportName("%s_%s_%s", ".xml", parts),
              "20240401_20240630_91110105MA01ABCD2X.xml");
    EXPECT_EQ(ResolveExportName("%s_%d", ".xml", parts), "") << "a format error";
    // The key switches the meaning of the first argument from the begin date to the full name.
    EXPECT_EQ(ResolveExportName("NSRMC_SSSQ_XH,%s", ".xls", parts), "北京华信会计服务有限公司.xls");
}

TEST(ExportNames, HostileNamesStayBareAndBounded) {
    const TExportNameParts parts =
        Parts(rtl::EncodeDate(2019, 3, 1), rtl::EncodeDate(2019, 3, 31), "../../etc/passwd\n公司");
    const std::string name =
        CheckedExportFileName(DefExportFileName("NSRMC_SSSQ_XH,%s", ".xml", parts));
    // Each slash and the line break become one underscore, while dots inside a longer name stay.
    EXPECT_EQ(name, ".._.._etc_passwd_公司.xml");
    EXPECT_EQ(CheckedExportFileName(".."), "_");
    // The length is given because a plain literal would end at the zero byte; the name has seven
    // bytes with it.
    EXPECT_EQ(CheckedExportFileName(std::string("a\0b.xml", 7)), "a_b.xml");
    std::string long_;
    // One hundred characters of three bytes each make 300 bytes before the extension.
    for (int i = 0; i < 100; ++i)
        long_ += "税";
    const std::string cut = CheckedExportFileName(long_ + ".xml");
    EXPECT_LE(cut.size(), MaxExportNameBytes);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".xml");
    // What remains before the four bytes of .xml must be a multiple of three, or a character was
    // split.
    EXPECT_EQ((cut.size() - 4) % 3, 0u) << "cut between whole characters";
}

} // namespace
