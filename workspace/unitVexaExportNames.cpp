/*
 * Builds the file names a form exports under, from a name pattern, the account's details and the
 * declaration period. ExportXmlList collects the form's sheets, or one entry for the whole form,
 * and resolves a name for each. ResolveExportName sends a text with a comma to the keyed format
 * and any other text to the date pattern. An unresolved name comes back empty, which tells
 * ExportXmlList to use its next choice. Every name passes CheckedExportFileName last, because
 * patterns, captions and account names can bring in characters a file name must not hold.
 */
#include "workspace/unitVexaExportNames.h"

#include "core/domain/unitVexaFormData.h"
#include "core/utils/unitSystem_Files.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/SysUtils.h"

namespace vexa {

namespace {

constexpr const char* NameKey = "NSRMC_SSSQ_XH";

bool IsLastDayOfMonth(const rtl::TDateTimeParts& date) {
    // The day after the given one fails to encode only when the month has ended: 30 April tries 31
    // April and fails, while 28 February 2024 finds the 29th and so is not the last day.
    rtl::TDateTime next = 0;
    return !rtl::TryEncodeDate(date.Year, date.Month, date.Day + 1, next);
}

std::string TwoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// The period text and number text of a keyed name.
void PeriodTexts(rtl::TDateTime begin, rtl::TDateTime end, std::string& period,
                 std::string& number) {
    const rtl::TDateTimeParts b = rtl::DecodeDateTime(begin);
    const rtl::TDateTimeParts e = rtl::DecodeDateTime(end);
    if (IsLastDayOfMonth(e) && b.Year == e.Year) {
        period = std::to_string(b.Year) + "年";
        if (b.Month == e.Month) {
            number = TwoDigits(b.Month);
            period += number + "月";
        } else if (b.Month < e.Month) {
            // Rounds the month up to its quarter: month 4 gives (4 + 2) / 3 = 2. The test below
            // admits only months 1, 4, 7 and 10 as a quarter's start, so April to June becomes
            // "第2季度" with the number "02".
            const int quarter = (b.Month + 2) / 3;
            if ((b.Month - 1) % 3 == 0 && e.Month == b.Month + 2) {
                number = "0" + std::to_string(quarter);
                period += "第" + std::to_string(quarter) + "季度";
            } else if (b.Month == 1 && e.Month == 12) {
                number = "01";
                period += "年度";
            }
        }
    }
    // Still empty when the end is not a month's last day or the years differ. 1 to 15 March 2024
    // then gives "20240301_20240315", and the number text stays empty.
    if (period.empty())
        period =
            rtl::FormatDateTime("yyyymmdd", begin) + "_" + rtl::FormatDateTime("yyyymmdd", end);
}

// The byte length of the longest start of Text that ends on a whole UTF-8 character and
// takes at most Max bytes.
std::size_t WholeCharacters(const std::string& text, std::size_t max) {
    std::size_t cut = std::min(max, text.size());
    // Steps back while the first byte left out is a UTF-8 continuation byte. For "年度" (two
    // characters of three bytes) and a limit of 4, the cut moves from 4 to 3 and keeps "年" whole.
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

std::string CheckedExportFileName(const std::string& Name) {
    std::string name = Name;
    // The cast matters: where char is signed, the bytes of Chinese characters are negative and
    // would all count as control characters.
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    // Also catches the empty name, so the result is never empty, "." or "..".
    if (name.find_first_not_of('.') == std::string::npos)
        return "_";
    if (name.size() <= MaxExportNameBytes)
        return name;
    // A tail counts as the extension only up to 16 bytes with its dot; a longer one is cut as part
    // of the stem. This also keeps the subtraction below from going under zero. With ".xml", the
    // stem keeps at most 196 of the 200 bytes.
    const std::size_t dot = name.rfind('.');
    const std::string ext =
        dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : std::string();
    const std::string stem = name.substr(0, name.size() - ext.size());
    return stem.substr(0, WholeCharacters(stem, MaxExportNameBytes - ext.size())) + ext;
}

std::string DefExportFileName(const std::string& Pattern, const std::string& Ext,
                              const TExportNameParts& Parts) {
    // The format lies between the first and second comma, and anything after the second is
    // ignored. "NSRMC_SSSQ_XH,%s_%s_%s" for April to June 2024 gives the full name, then
    // "_2024年第2季度_02" and Ext.
    const std::size_t comma = Pattern.find(',');
    if (Pattern.substr(0, comma) != NameKey || comma == std::string::npos)
        return {};
    const std::size_t second = Pattern.find(',', comma + 1);
    const std::string format = Pattern.substr(
        comma + 1, second == std::string::npos ? std::string::npos : second - comma - 1);
    std::string period;
    std::string number;
    PeriodTexts(Parts.Begin, Parts.End, period, number);
    try {
        return rtl::Format(format, {Parts.FullName, period, number}) + Ext;
    } catch (const std::exception&) {
        return {};
    }
}

std::string ResolveExportName(const std::string& Text, const std::string& Ext,
                              const TExportNameParts& Parts) {
    if (Text.find(',') != std::string::npos)
        return DefExportFileName(Text, Ext, Parts);
    return VexaExportedFileName(Text, Parts.TaxPayerID, Parts.Begin, Parts.End, Ext);
}

std::unique_ptr<TStringList> ExportXmlList(TVexaTemplate& Form, bool ByDataFile,
                                           const std::string& DataFileName,
                                           const TExportNameParts& Parts) {
    std::unique_ptr<TStringList> sheets;
    auto list = std::make_unique<TStringList>();
    if (ByDataFile) {
        // The prefix is checked before the form builds sheet names from it. Without sheets the
        // prefix alone stands for the whole form, and CheckCanHasNoExportFile is not asked on this
        // path.
        const std::string prefix = CheckedExportFileName(ExtractFileNameNoExt(DataFileName));
        Form.GetExportXMLFileList(prefix, sheets);
        if (sheets->Count() == 0)
            list->AddObject(prefix, std::make_shared<TVTIndexObject>(-1));
    } else {
        Form.GetExportXMLFileList(sheets);
        if (sheets->Count() == 0 && !Form.CheckCanHasNoExportFile()) {
            const std::string pattern = Form.GetExportFileNamePattern();
            std::string name = pattern.empty() ? "" : ResolveExportName(pattern, ".xml", Parts);
            if (name.empty())
                name = rtl::Format("%s_%s_%s", {Parts.Caption, rtl::DateTimeToStr(Parts.Begin),
                                                rtl::DateTimeToStr(Parts.End)}) +
                       ".xml";
            list->AddObject(CheckedExportFileName(name), std::make_shared<TVTIndexObject>(-1));
        }
    }
    // Sheet keys made from the data file are taken as they are. Otherwise the key is a pattern,
    // and one that does not resolve serves as the name itself. The entry's object goes along
    // unchanged, so the page index stays with its name.
    for (const auto& entry : sheets->Entries()) {
        const std::string name = ByDataFile ? "" : ResolveExportName(entry.Key, ".xml", Parts);
        list->AddObject(CheckedExportFileName(name.empty() ? entry.Key : name), entry.Object);
    }
    return list;
}

} // namespace vexa
